#include "controls/qv_pcdocs_button.h"

#include <dlfcn.h>

#include <QTimer>

#include "foundation/wait_cursor.h"
#include "script/host/standard_unit.h"

namespace qv {

namespace {

constexpr const char* kDocsLibrary = "DocsAP32.dll";
// The client's other entry points, looked up with the one that opens documents.
constexpr const char* kOtherEntryPoints[6] = {"DOCSOpenSelectedDoc", "DOCSOpenDocument",
                                              "DOCSCloseDocument",   "DOCSAppExit",
                                              "DOCSAssignFileACL",   "DOCSReleaseReadOnlyDocument"};

}  // namespace

TDocsClient::~TDocsClient() {
  if (library_) dlclose(library_);
}

void TDocsClient::Load() {
  tried_ = true;
  library_ = qvLoadLibrary(kDocsLibrary, false);
  if (!library_) return;
  open_selected_document_ = reinterpret_cast<TOpenSelectedDocument>(dlsym(library_, "DOCSOpenSelectedDocument"));
  for (int i = 0; i < 6; ++i) entry_points_[i] = dlsym(library_, kOtherEntryPoints[i]);
}

void TDocsClient::OpenSelectedDocument(const std::string& document, const std::string& library) {
  if (!tried_) Load();
  if (!open_selected_document_) return;
  TWaitCursor busy;
  char result[256] = {};
  // What the client answers is its own business.
  (void)open_selected_document_(document.c_str(), library.c_str(), "", result);
}

TDocsClient& DocsClient() {
  static TDocsClient client;
  return client;
}

// --- TPCDocsBtn ---------------------------------------------------------------------------------

TPCDocsBtn::TPCDocsBtn(TQvBaseControl* owner, TQvConfiguration* configuration) : TEditWithBtn(owner, configuration) {
  ButtonFollowsState = false;
  SetIcon("PCDOCS");
}

void TPCDocsBtn::DropDown(const QPoint&) { DocsClient().OpenSelectedDocument(text().toStdString(), Library); }

void TPCDocsBtn::focusInEvent(QFocusEvent* event) {
  TEditWithBtn::focusInEvent(event);
  // After the edit's own placing of the cursor.
  QTimer::singleShot(0, this, [this] { selectAll(); });
}

// --- TQvPCDocsButton ----------------------------------------------------------------------------

TQvPCDocsButton::TQvPCDocsButton(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvEditWithBtn(column, configuration) {
  SetButtonIcon("PCDOCS");
  OnCellButtonClick = [this](QObject*, int, int, int, const TRect&, QWidget*, const std::string& stored_text) {
    if (!stored_text.empty() && ColumnComponent())
      DocsClient().OpenSelectedDocument(stored_text, ColumnComponent()->EditSortColumn());
  };
}

TOurEdit* TQvPCDocsButton::MakeEdit() { return new TPCDocsBtn(this, Configuration()); }

TPCDocsBtn* TQvPCDocsButton::DocsEdit() const { return dynamic_cast<TPCDocsBtn*>(inner_.data()); }

bool TQvPCDocsButton::CreateControl() {
  SetUpdating(true);
  struct TRestore {
    TQvPCDocsButton& editor;
    ~TRestore() { editor.SetUpdating(false); }
  } restore{*this};
  const bool made = TQvEditWithBtn::CreateControl();
  if (TPCDocsBtn* edit = DocsEdit()) {
    edit->setReadOnly(ReadOnly());
    if (ColumnComponent()) edit->Library = ColumnComponent()->EditSortColumn();
  }
  return made;
}

void TQvPCDocsButton::SetInnerReadOnly(bool read_only) {
  TQvEditWithBtn::SetInnerReadOnly(read_only);
  if (TPCDocsBtn* edit = DocsEdit()) edit->setReadOnly(ReadOnly());
}

void TQvPCDocsButton::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  SendCtrlAndGridKeys(sender, key, shift);
}

}  // namespace qv
