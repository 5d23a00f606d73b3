#include "script/host/shell_open_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "config/qv_configuration.h"
#include "database/connection/session_window.h"
#include "foundation/program_errors.h"
#include "platform/rtl/command_line.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/shell/desktop_opener.h"

namespace qv {

namespace {

std::string TextOf(const Variant& value) { return value.Deref().ToString(); }

bool StartsWithText(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// "scheme:" at the start: a letter, then letters, digits, "+", "-" or ".".
bool HasScheme(const std::string& document) {
  const std::size_t colon = document.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(document[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(document[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// What the desktop's handler is looked up by: the scheme before "://", else the extension of
// the last path component with its dot; empty when there is neither.
std::string AssociationKey(const std::string& target) {
  const std::size_t scheme_end = target.find("://");
  if (scheme_end != std::string::npos) return target.substr(0, scheme_end);
  const std::size_t slash = target.rfind('/');
  const std::size_t dot = target.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return target.substr(dot);
}

// Whether the desktop would give `target` to its web browser, the one the hosting browser
// stands for: its scheme's or extension's handler is the handler of "http".
bool OpensInWebBrowser(const std::string& target) {
  const std::string key = AssociationKey(target);
  if (key.empty()) return false;
  desktop::IDesktopOpener& opener = desktop::DesktopOpener();
  const std::string handler = opener.HandlerOf(key);
  if (handler.empty()) return false;
  return handler == (SameText(key, "http") ? handler : opener.HandlerOf("http"));
}

// The navigation inside the hosting browser; true when it started.
bool NavigateInHost(ISessionWindow& window, const std::string& document) {
  std::string target = document;
  if (target.find(':') == std::string::npos && (target.empty() || target.front() != '/')) target = "http://" + target;
  if (!OpensInWebBrowser(target)) return false;
  // A navigation that fails later goes to the desktop, once; its failure is shown as a program
  // error, there being no caller left to raise to.
  return window.NavigateHost(target, [document] {
    try {
      ShellOpenDocument(nullptr, document, Variant::Missing(), true, Variant::Missing(), Variant::Missing(),
                        Variant::Missing());
    } catch (const std::exception& e) {
      ShowProgramError(e.what());
    }
  });
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) RaiseLastOSError(errno);
  return std::string(buffer.data()) + "/" + path;
}

void OpenWithDesktop(const std::string& document, const Variant& start_folder, const Variant& parameters) {
  desktop::IDesktopOpener& opener = desktop::DesktopOpener();
  int error = 0;
  struct stat info {};
  if (!document.empty() && !desktop::FindProgram(document).empty()) {
    const std::vector<std::string> arguments =
        parameters.IsMissing() ? std::vector<std::string>() : SplitCommandLine(TextOf(parameters));
    error = opener.Start(document, arguments, start_folder.IsMissing() ? std::string() : TextOf(start_folder));
  } else if (!document.empty() && ::stat(document.c_str(), &info) == 0) {
    error = opener.Open(AbsolutePath(document));
  } else if (HasScheme(document)) {
    error = opener.Open(document);
  } else if (StartsWithText(document, "www.")) {
    error = opener.Open("http://" + document);
  } else if (StartsWithText(document, "ftp.")) {
    error = opener.Open("ftp://" + document);
  } else {
    error = ENOENT;
  }
  if (error != 0) RaiseLastOSError(error);
}

}  // namespace

void ShellOpenDocument(TQvConfiguration* configuration, const std::string& document, const Variant& /*show*/,
                       bool no_navigation, const Variant& start_folder, const Variant& parameters,
                       const Variant& verb) {
  const std::string verb_text = verb.IsMissing() ? std::string("open") : TextOf(verb);
  const bool opens = SameText(verb_text, "open") || SameText(verb_text, "opennew");
  if (parameters.IsMissing() && opens && !no_navigation && configuration) {
    ISessionWindow* window = configuration->MainWindow();
    if (window && window->HostedInControl() && NavigateInHost(*window, document)) return;
  }
  if (!opens)
    throw Exception("The desktop has no action \"" + verb_text + "\" for documents: they can only be opened.");
  OpenWithDesktop(document, start_folder, parameters);
}

}  // namespace qv
