/*
 * Completes typed web addresses and opens them with the desktop. The button in the field sends the
 * edit's current text through GetDataProc and ShowProc, the button in a grid cell sends the stored
 * text, and both end in Browse. Browse has BrowseTarget check and translate the address before it
 * goes to ShellOpenDocument. In a web grid outside its query state, ExitField completes the
 * address with NormalizeUrl and stops the user from leaving when that fails.
 */
#include "controls/qv_web_button.h"

#include <QUrl>

#include "controls/document_link.h"
#include "controls/web_grid_face.h"
#include "foundation/modal_message.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"
#include "platform/shell/program_runner.h"
#include "script/engine/ovra_eval.h"
#include "script/host/shell_open_document.h"

namespace qv {

// The order decides the result, as the first scheme that gives a valid URL wins: an ordinary host
// name gets the first one.
const char* const kUrlSchemes[7] = {"http://", "https://", "ftp://", "file://", "news://", "mailto://", "gopher://"};

namespace {

constexpr const char* kBrowseFailed = "There was a problem browsing to the location.";
constexpr std::string_view kFileScheme = "file://";

TInstalledHook<TWebGridTest>& InstalledWebGridTest() {
  // A local static is built at its first use, so the test can be installed during start-up
  // whatever the order of the other statics.
  static TInstalledHook<TWebGridTest> test;
  return test;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since it would be found at every position.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The scheme of an address ("scheme:" at its start), or empty.
std::string SchemeOf(const std::string& address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  if (!std::isalpha(static_cast<unsigned char>(address[0]))) return {};
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(address[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return address.substr(0, colon);
}

}  // namespace

TWebGridTest SetWebGridTest(TWebGridTest test) { return InstalledWebGridTest().Set(std::move(test)); }

// Without a grid or an installed test the answer is false, and the field then behaves as in an
// ordinary grid.
bool IsWebGrid(const TGridManager* grid) {
  if (!grid) return false;
  const TWebGridTest test = InstalledWebGridTest().Get();
  return test && test(*grid);
}

std::string NormalizeUrl(const std::string& text) {
  // A completed address holds a ":" and so comes back unchanged, which lets ExitField run this on
  // every exit.
  if (text.empty() || text.front() == '/' || text.front() == '\\' || text.find(':') != std::string::npos) return text;
  // "intranet/a b" becomes "intranet/a%20b" before the schemes are tried, as a strict parse
  // refuses blanks.
  const std::string spaced = ReplaceAll(text, " ", "%20");
  for (const char* scheme : kUrlSchemes) {
    const bool file = std::string_view(scheme) == kFileScheme;
    // A file link's backslashes are its separators.
    const std::string candidate = std::string(scheme) + (file ? ReplaceAll(spaced, "\\", "/") : spaced);
    const QUrl url(QString::fromStdString(candidate), QUrl::StrictMode);
    // A valid parse is not enough for the network schemes: a candidate without a host is passed
    // over. A file path needs no host.
    if (!url.isValid() || (!file && url.host().isEmpty())) continue;
    return candidate;
  }
  throw Exception("Invalid URL");
}

// --- TWebBtn ------------------------------------------------------------------------------------

TWebBtn::TWebBtn(TQvBaseControl* owner, TQvConfiguration* configuration) : TEditWithBtn(owner, configuration) {
  setReadOnly(true);
  SetIcon("WEBBROWSE");
}

void TWebBtn::DropDown(const QPoint&) {
  // Both hooks are empty until the field's CreateControl sets them. Without GetDataProc the text
  // is empty, which Browse ignores.
  const std::string text = GetDataProc ? GetDataProc() : std::string();
  if (ShowProc) ShowProc(text);
}

// --- TQvWebButton -------------------------------------------------------------------------------

TQvWebButton::TQvWebButton(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvEditWithBtn(column, configuration) {
  SetButtonIcon("WEBBROWSE");
  // The cell button works from the stored text and needs no inner edit.
  OnCellButtonClick = [this](QObject*, int, int, int, const TRect&, QWidget*, const std::string& stored_text) {
    Browse(stored_text);
  };
}

TOurEdit* TQvWebButton::MakeEdit() { return new TWebBtn(this, Configuration()); }

TWebBtn* TQvWebButton::WebEdit() const { return dynamic_cast<TWebBtn*>(inner_.data()); }

bool TQvWebButton::CreateControl() {
  SetUpdating(true);
  struct TRestore {
    TQvWebButton& editor;
    ~TRestore() { editor.SetUpdating(false); }
  } restore{*this};
  const bool made = TQvEditWithBtn::CreateControl();
  // The hooks capture this field alone, so setting them again on a later call changes nothing.
  if (TWebBtn* edit = WebEdit()) {
    edit->ShowProc = [this](const std::string& url) { Browse(url); };
    edit->GetDataProc = [this] { return GetValueText(); };
  }
  return made;
}

std::string TQvWebButton::GetValueText() {
  QLineEdit* edit = InnerEdit();
  return edit ? edit->text().toStdString() : std::string();
}

void TQvWebButton::SetInnerReadOnly(bool read_only) {
  TQvEditWithBtn::SetInnerReadOnly(read_only);
  // The edit follows the field's ReadOnly(), not the argument.
  if (TWebBtn* edit = WebEdit()) edit->setReadOnly(ReadOnly());
}

void TQvWebButton::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  SendCtrlAndGridKeys(sender, key, shift);
}

// A file link loses its scheme and gets its blanks back, so the rest "/tmp/a%20b" is checked as
// "/tmp/a b"; other percent codes stay. A text beginning with "/" is checked as a path as it
// stands. Anything else is taken as an address. Refusals are exceptions, which Browse catches.
std::string TQvWebButton::BrowseTarget(const std::string& url) {
  std::string target;
  if (url.compare(0, kFileScheme.size(), kFileScheme) == 0) {
    target = ReplaceAll(url.substr(kFileScheme.size()), "%20", " ");
    CheckOpenableDocument(target);
  } else if (!url.empty() && url.front() == '/') {
    CheckOpenableDocument(url);
    target = url;
  } else {
    target = SchemeOf(url).empty() ? NormalizeUrl(url) : url;
    // Read again from the completed text, because NormalizeUrl can also return a scheme that is
    // not opened here, such as "news".
    const std::string scheme = SchemeOf(target);
    if (!(SameText(scheme, "http") || SameText(scheme, "https") || SameText(scheme, "ftp") ||
          SameText(scheme, "mailto")))
      throw Exception("Only web and mail addresses and file links are opened: " + url);
  }
  // The desktop would start a program of that name instead of opening it.
  if (!desktop::FindProgram(target).empty()) throw Exception("A program is not opened from a link: " + target);
  return target;
}

void TQvWebButton::Browse(const std::string& url) {
  if (url.empty()) return;
  TGridManager* grid = GetGridManager();
  // In the query state the field holds a search criterion, not an address to open.
  if (IsWebGrid(grid) && grid->State() == gmQuery) return;
  try {
    // BrowseTarget runs inside the try, so a refused address gives the same warning as a failed
    // opening, without its reason.
    ShellOpenDocument(Configuration(), BrowseTarget(url), Variant::Missing(), false, Variant::Missing(),
                      Variant::Missing(), Variant(std::string("open")));
  } catch (const std::exception&) {
    ModalMessageDlg(kBrowseFailed, mtWarning, MsgDlgButton(mbOK));
  }
}

void TQvWebButton::ExitField(QWidget* sender) {
  if (!inner_) CreateControl();
  TGridManager* grid = GetGridManager();
  QLineEdit* edit = InnerEdit();
  if (edit && IsWebGrid(grid) && grid->State() != gmQuery) {
    try {
      const std::string completed = NormalizeUrl(edit->text().toStdString());
      // Writing an unchanged text back would clear the edit's modified flag.
      if (completed != edit->text().toStdString()) edit->setText(QString::fromStdString(completed));
    } catch (const std::exception& e) {
      ModalShowMessage(e.what());
      edit->setModified(true);
      // Leaves before the base's ExitField, so the exit is not carried out and the refused text,
      // still marked modified, stays in the edit.
      throw CancelException("Restart Editor", "qvdesk");
    }
  }
  TQvEditWithBtn::ExitField(sender);
}

}  // namespace qv
