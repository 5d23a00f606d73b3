#pragma once

// The built-in members of the host object "Ovra", group by group.
//
// Every group (values and strings, dates, numbers, diagnostics, ciphers, encoding and files, ...)
// is a table of rows: the member's name, its dispatch id and parameter names as the program's type
// library declares them, and the function that carries the call out. The host object dispatches a
// known id to its row; tests call the rows directly through a small host double.
//
// A member's function receives its arguments in the script's order (the dispatch layer's reversed
// order undone). An optional argument the script left out is the missing-argument value (VT_ERROR
// holding DISP_E_PARAMNOTFOUND); a script variable passed for a by-reference parameter arrives as a
// by-reference Variant. The function answers the member's result, or raises one of the program's
// exceptions with the member's own text; the host object turns that into the failure result of the
// call (a safe call), and clears the result before every call.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

class TOvraEnvironment;
class TQvConfiguration;
struct IDebugApplication;

namespace ovra {

struct TOvraHostState;

// What a built-in may ask of the host object that calls it: the narrowest view of the session.
// The host object implements it; tests use a double. Groups add what they need here.
class IOvraBuiltinHost {
public:
  virtual ~IOvraBuiltinHost() = default;
  // True while the session runs a sandboxed script.
  virtual bool RunningSandboxedScript() const = 0;
  // The session's script environment; null when there is none (tests).
  virtual TOvraEnvironment* Environment() const = 0;
  // The session whose error report the diagnostic members write to; null when there is none.
  virtual TQvConfiguration* Session() const = 0;
  // Lets the application process its pending messages, so that a window just shown can paint.
  virtual void ProcessMessages() = 0;
  // The process's script debug application; null when script debugging never started.
  virtual IDebugApplication* DebugApplication() const = 0;
  // Runs `code` as immediate Ovra code in the session with `args` (ExecuteOvra: missing ones
  // are left out) and answers the code's result; the code's errors raise. A host without a
  // script environment cannot run code and raises.
  virtual Variant ExecuteOvraCode(const std::string& code, std::span<const Variant> args);

  // --- For the object, session and version members
  // The host object itself as scripts see it (OvraObject); null for a host without one.
  virtual ComPtr<IDispatch> HostDispatch() { return nullptr; }
  // The program's version: major and minor in the high half, release and build in the low
  // (the build's version unless the host says otherwise).
  virtual std::uint32_t ProgramVersionMS() const;
  virtual std::uint32_t ProgramVersionLS() const;
  // What the host keeps for its members from call to call (one font, one picture, the network
  // login); made on first use, freed with the host.
  TOvraHostState& HostState();

private:
  std::shared_ptr<TOvraHostState> host_state_;
};

struct TOvraCall {
  IOvraBuiltinHost& host;
  std::span<Variant> args;
  // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT as the caller asked.
  uint16_t flags = 0;

  std::size_t Count() const { return args.size(); }
  // True when argument i was passed (not left out and not the missing-argument value).
  bool Has(std::size_t i) const;
  // Argument i, or the missing-argument value when the script left it out.
  const Variant& Arg(std::size_t i) const;
};

using TOvraBuiltinFn = Variant (*)(TOvraCall& call);

enum class TOvraMemberKind : uint8_t {
  kMethod,       // called with arguments
  kGetProperty,  // read-only property
  kProperty,     // property that can also be written (the put value is the last argument)
};

struct TOvraBuiltin {
  const char* name;
  int32_t dispid;
  TOvraMemberKind kind;
  std::span<const char* const> params;  // parameter names of the type library, in order
  int required;                         // how many leading parameters the script must pass
  TOvraBuiltinFn fn;
};

}  // namespace ovra
}  // namespace qv
