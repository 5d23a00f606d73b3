/*
 * Gives the script host its helpers for shared libraries, phone calls, menu items and the screen
 * size. qvLoadLibrary tries dlopen in a loop; IsMissingLibrary sorts a failure, which is then
 * either logged or put to the user through AskRetry. AskRetry takes the installed prompt or falls
 * back on DefaultPrompt. The prompt and the telephony library are kept in function-local statics,
 * made on first use and shared by the whole process.
 */
#include "script/host/standard_unit.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/program_errors.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"
#include "shell/message_form.h"

namespace qv {
namespace {

// A function-local static is built on the first call, so a prompt can be installed without
// depending on the order in which other globals are initialised.
TInstalledHook<TLoadLibraryPrompt>& InstalledPrompt() {
  static TInstalledHook<TLoadLibraryPrompt> prompt;
  return prompt;
}

// Qt widgets may be used only on the application's GUI thread. From another thread, or without a
// QApplication, the message goes to standard error and the answer is false, which ends the loop in
// qvLoadLibrary.
bool DefaultPrompt(const std::string& message) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    WriteProgramErrorToStderr(message);
    return false;
  }
  // The program's own box (Retry is its default): it wraps a long text and keeps within the screen.
  return CustomMessageDlg(message, mtError, MsgDlgButton(mbRetry) | MsgDlgButton(mbCancel), 0) == mrRetry;
}

bool AskRetry(const std::string& message) {
  // The local copy makes sure that the prompt tested is the one called, even if another is
  // installed in between.
  const TLoadLibraryPrompt prompt = InstalledPrompt().Get();
  return prompt ? prompt(message) : DefaultPrompt(message);
}

// Whether the failed load was for want of a file: the library itself or one it needs.
bool IsMissingLibrary(const std::string& file, const std::string& message) {
  // Only a name with a path can be checked with stat; a bare name is searched for by the loader. A
  // file that does exist goes on to the text check, since a library it needs may be the missing
  // one.
  if (file.find('/') != std::string::npos) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
  }
  // dlopen reports failures as text only, so the system's own wording for ENOENT is looked for
  // inside the message.
  return message.find(std::strerror(ENOENT)) != std::string::npos;
}

// The bytes of `text` up to `limit`, not cutting a UTF-8 character in two.
std::string CutText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text[end] is the first byte dropped; while it is a continuation byte, the cut would split a
  // character. "abcé" is 5 bytes: with limit 4 the dropped byte is the second of "é", so `end`
  // moves back to 3 and "abc" remains.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// The telephony library and its call procedure, bound by name on first use.
class TTelephony {
public:
  using TRequestMakeCall = long (*)(const char*, const char*, const char*, const char*);

  // The load is tried once per process: a failed one is not repeated by later calls.
  static TTelephony& Instance() {
    static TTelephony telephony;
    return telephony;
  }
  TRequestMakeCall RequestMakeCall() const { return request_make_call_; }

  ~TTelephony() {
    if (library_ != nullptr) dlclose(library_);
  }

private:
  TTelephony() {
    // If the library or the procedure is not found, request_make_call_ stays null, which
    // DialPhoneNumber takes as a reason to do nothing.
    library_ = dlopen("tapi32.dll", RTLD_NOW | RTLD_LOCAL);
    if (library_ != nullptr)
      request_make_call_ = reinterpret_cast<TRequestMakeCall>(dlsym(library_, "tapiRequestMakeCall"));
  }

  void* library_ = nullptr;
  TRequestMakeCall request_make_call_ = nullptr;
};

}  // namespace

std::string SystemErrorText(int error_code, std::string_view insert) {
  char buffer[256];
  // This form of strerror_r returns a pointer that need not point into `buffer`, so the returned
  // pointer is the one to read.
  const char* text = strerror_r(error_code, buffer, sizeof buffer);
  std::string message = text ? text : "";
  // The C library answers a number it does not know with text such as "Unknown error 9999"; that
  // counts as no text.
  if (message.rfind("Unknown error", 0) == 0) return "";
  if (const std::size_t at = message.find("%1"); at != std::string::npos) message.replace(at, 2, insert);
  return message;
}

TLoadLibraryPrompt SetLoadLibraryPrompt(TLoadLibraryPrompt prompt) { return InstalledPrompt().Set(std::move(prompt)); }

void* qvLoadLibrary(const std::string& file, bool ask_when_missing) {
  const std::string prefix = "qvLoadLibrary(" + file + "): ";
  if (file.empty()) {
    ShowProgramError(prefix + "No library name was given.", true);
    return nullptr;
  }
  // "libx.so" and "/opt/libx.so" pass; "plugins/libx.so" is refused.
  if (file.find('/') != std::string::npos && file.front() != '/') {
    // A relative path would be taken from the working folder, which is not the program's.
    ShowProgramError(prefix + "A library is loaded by its name or its full path, not by a relative path.", true);
    return nullptr;
  }
  while (true) {
    // Clears any error left by an earlier call, so that the text read after dlopen belongs to this
    // attempt.
    dlerror();
    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* error = dlerror();
    const std::string message = error ? error : SystemErrorText(ENOENT, file);
    if (!ask_when_missing && IsMissingLibrary(file, message)) {
      ShowProgramError(prefix + message, true);
      return nullptr;
    }
    if (!AskRetry(message + " (file: " + file + ")")) return nullptr;
  }
}

void DialPhoneNumber(std::string_view number, std::string_view application_name, std::string_view called_party,
                     std::string_view comment) {
  if (number.empty()) return;
  const TTelephony::TRequestMakeCall request_make_call = TTelephony::Instance().RequestMakeCall();
  if (request_make_call == nullptr) return;
  // The cut texts are temporaries that live until the end of this statement, so their pointers
  // hold only during the call.
  request_make_call(CutText(number, 80).c_str(), CutText(application_name, 40).c_str(),
                    CutText(called_party, 40).c_str(), CutText(comment, 80).c_str());
}

QAction* NewMenuItem(QObject* owner, const std::string& caption, bool enabled, std::function<void()> on_click) {
  auto* item = new QAction(QString::fromStdString(caption), owner);  // owned by `owner`
  if (caption == "-") {
    item->setText(QString());
    item->setSeparator(true);
  }
  item->setEnabled(enabled);
  // With `item` as the context object, the connection ends when the item is destroyed. An empty
  // handler is not connected, as calling it would throw.
  if (on_click) QObject::connect(item, &QAction::triggered, item, [handler = std::move(on_click)] { handler(); });
  return item;
}

void GetScreenSize(int& width, int& height) {
  width = 0;
  height = 0;
  // A process with only a QCoreApplication has no screens to ask about; primaryScreen can also be
  // null when there is a GUI.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    width = screen->geometry().width();
    height = screen->geometry().height();
  }
}

}  // namespace qv
