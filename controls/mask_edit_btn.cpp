/*
 * Reads the button edit's text through its mask and makes Delete empty the whole field.
 */
#include "controls/mask_edit_btn.h"

#include <QKeyEvent>

namespace qv {

TMaskEditWithBtn::TMaskEditWithBtn(TQvBaseControl* owner, TQvConfiguration* configuration)
    : TEditWithBtn(owner, configuration) {}

std::string TMaskEditWithBtn::MaskedText() const {
  const TEditMask& mask = masked_.Mask();
  if (mask.Empty()) return text().toStdString();
  return FromCodePoints(mask.SavedText(masked_.EditText()));
}

void TMaskEditWithBtn::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && !isReadOnly() && !text().isEmpty()) {
    // The base class still gets the key afterwards, by then with no text left to delete.
    masked_.SetEditText(std::u32string());
    setModified(true);
  }
  TEditWithBtn::keyPressEvent(event);
}

}  // namespace qv
