#pragma once
// TQvWebButton: the field editor of "web" and "webbutton" columns, a web address or a file link
// with a browse button. The button (in the field or in the grid cell) opens the address with
// the desktop's handler of it; in a web grid the address typed into the field is completed to
// a full URL when the user leaves the field, and one that cannot be made valid keeps the user
// in the field.
//
// Browsing opens only what a link names: an address of the http, https, ftp or mailto schemes
// (an address without a scheme is completed first), or a file link to a document that exists
// and is not a program (no execute permission, no desktop entry). Nothing is ever started.

#include <functional>
#include <string>

#include "controls/edit_with_btn.h"

namespace qv {

// The schemes tried to complete an address, in order.
extern const char* const kUrlSchemes[7];

// The completed URL of a typed address: unchanged when empty, beginning with "/" or "\" or
// holding a ":"; else blanks become "%20" and the first scheme of kUrlSchemes whose candidate
// (scheme + text) parses strictly as a URL (with a host, except for "file://") gives the
// result, whose "\" become "/" for "file://". Raises Exception "Invalid URL" when no scheme
// gives a valid URL.
std::string NormalizeUrl(const std::string& text);

// The inner edit: a button edit whose button hands the field's text to ShowProc.
class TWebBtn : public TEditWithBtn {
public:
  TWebBtn(TQvBaseControl* owner, TQvConfiguration* configuration);
  std::function<void(const std::string& url)> ShowProc;
  std::function<std::string()> GetDataProc;
  void DropDown(const QPoint& screen_point) override;
};

class TQvWebButton : public TQvEditWithBtn {
public:
  TQvWebButton(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  // Opens `url` for the field's session; any failure shows "There was a problem browsing to
  // the location." as a warning. Nothing for an empty text or in a web grid in its query state.
  void Browse(const std::string& url);
  TWebBtn* WebEdit() const;

protected:
  TOurEdit* MakeEdit() override;
  std::string GetValueText() override;
  void SetInnerReadOnly(bool read_only) override;
  // In a web grid: completes the address, or keeps the user in the field.
  void ExitField(QWidget* sender) override;

private:
  // The document the desktop is to open for `url`; raises when it is not to be opened.
  std::string BrowseTarget(const std::string& url);
};

}  // namespace qv
