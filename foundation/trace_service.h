#pragma once
// The process-wide trace service as every layer sees it: timed sections that nest, an
// exception trail that grows while an exception travels out of them, and trace outputs.
//
// Layering rule: this header is the whole contract that foundation, database and
// configuration code may use. The service itself (TDebugging) lives in the shell, which
// installs it at start-up with SetDebugging and removes it when it is freed. Until then, or in
// a process that never creates one, Debugging() is null and the helpers below do nothing,
// so low-level code brackets its work the same way whether a trace service exists or not.
//
// Used from the GUI thread.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace qv {

class Variant;

// How trace texts show a Variant argument. The script host installs its display text at
// start-up ("Integer(5)", "Str('ab')"); until then a value is shown as its plain text.
using TTraceVariantText = std::function<std::string(const Variant& value)>;
// Installs `text` (empty: the plain text) and returns the one before.
TTraceVariantText SetTraceVariantText(TTraceVariantText text);

// The class name of a dynamic type without its namespace, as the class library names its
// classes: "TDataGrid" for a qv::TDataGrid; a template keeps its arguments as they are.
std::string ClassNameOf(const std::type_info& type);

// One argument of a trace text's %1..%9 placeholders, converted to text the way the trace
// prints it: integers in decimal, Booleans by name, characters and texts as they are,
// floating values in general format, objects by their class name.
class TTraceArg {
public:
  TTraceArg(int value) : text_(std::to_string(value)) {}
  TTraceArg(long value) : text_(std::to_string(value)) {}
  TTraceArg(long long value) : text_(std::to_string(value)) {}
  TTraceArg(unsigned value) : text_(std::to_string(value)) {}
  TTraceArg(unsigned long value) : text_(std::to_string(value)) {}
  TTraceArg(unsigned long long value) : text_(std::to_string(value)) {}
  TTraceArg(bool value) : text_(value ? "True" : "False") {}
  TTraceArg(char value) : text_(1, value) {}
  TTraceArg(double value);
  TTraceArg(const char* value) : text_(value ? value : "") {}
  TTraceArg(std::string value) : text_(std::move(value)) {}
  TTraceArg(std::string_view value) : text_(value) {}
  // A value as the installed display text shows it (see SetTraceVariantText).
  TTraceArg(const Variant& value);

  // The class name of an object ("TDataGrid" for a qv::TDataGrid), as the trace prints objects.
  template <class T>
  static TTraceArg ClassOf(const T& object) {
    return TTraceArg(ClassNameOf(typeid(object)));
  }

  const std::string& Text() const { return text_; }

private:
  std::string text_;
};

using TTraceArgs = std::span<const TTraceArg>;

// What the trace service offers. None of its operations fails.
class ITraceService {
public:
  virtual ~ITraceService() = default;

  // Opens a timed section (one level deeper); the result identifies it for StopTimer.
  virtual int NewTimer(std::string_view format, TTraceArgs args) = 0;
  // Closes the section opened last; format and arguments are those given to NewTimer.
  virtual void StopTimer(int timer_id, std::string_view format, TTraceArgs args) = 0;
  // Records the message of an exception that is leaving the current section.
  virtual void AddException(const std::string& message) = 0;
  // Records an error a script logged on purpose: it joins the trail as AddException does,
  // but ClearException keeps it, so that it is shown although the run that logged it ends
  // well.
  virtual void AddLoggedError(const std::string& message) { AddException(message); }
  // Forgets a pending exception trail (for callers that handle the exception themselves);
  // errors logged on purpose (AddLoggedError) stay.
  virtual void ClearException() = 0;
  // True while an exception trail waits for its outermost section to end.
  virtual bool ExceptionPending() const = 0;
  // True when the user's options hide the "Program and Configuration Errors" window.
  virtual bool DontShowDebugLog() const { return false; }

  // Trace outputs: attached to the current section or written to the trace windows. A
  // service without trace windows leaves them empty.
  virtual void AddComment(const std::string& /*text*/) {}
  virtual void AddAction(std::string_view /*format*/, TTraceArgs /*args*/) {}
  virtual void AddDebug(const std::string& /*text*/) {}
  virtual void AddTimerSQL(const std::vector<std::string>& /*sql*/) {}
  virtual void AddDebugSQL(const std::vector<std::string>& /*sql*/) {}
  virtual void AddDML(const std::vector<std::string>& /*sql*/) {}
  virtual void AddSelect(const std::vector<std::string>& /*sql*/) {}
  virtual void ShowWindows() {}
  virtual void HideWindows() {}
};

// The process's trace service, null when none exists.
ITraceService* Debugging();
// Installs (or, with null, removes) the process's trace service; returns the one before.
ITraceService* SetDebugging(ITraceService* service);

// Records an exception message in the trail when a trace service exists.
void TraceException(const std::string& message);
// Forgets a pending trail when a trace service exists.
void TraceClearException();

// A timed section for the lifetime of the object: NewTimer now, StopTimer at the end with the
// same text and arguments. A caller that catches an exception inside calls Fail (or
// TraceException) before letting it go on.
class TTraceSection {
public:
  TTraceSection(std::string_view format, std::initializer_list<TTraceArg> args = {});
  ~TTraceSection();
  TTraceSection(const TTraceSection&) = delete;
  TTraceSection& operator=(const TTraceSection&) = delete;

  // Records the message into the exception trail of this section.
  void Fail(const std::string& message) { TraceException(message); }

private:
  ITraceService* service_;
  std::string format_;
  std::vector<TTraceArg> args_;
  int timer_id_ = 0;
};

// Runs fn inside a timed section; an exception leaving fn is recorded in the trail with its
// message and raised again.
template <class F>
decltype(auto) Traced(std::string_view format, std::initializer_list<TTraceArg> args, F&& fn) {
  TTraceSection section(format, args);
  try {
    return std::forward<F>(fn)();
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

}  // namespace qv
