/*
 * Hands scripts report components through two replaceable callbacks that another layer installs.
 * The callbacks are shared by all threads and guarded by one mutex; each call copies them under
 * the lock and runs the copy after releasing it.
 */
#include "script/ovra/crpe_builtins.h"

#include <mutex>
#include <utility>

#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"

namespace qv::ovra {

namespace {

std::mutex hooks_lock;

// Built on first use, so installing hooks during static initialization works too. Callers must
// hold hooks_lock while they use the reference.
TCrpeHooks& Hooks() {
  static TCrpeHooks hooks;
  return hooks;
}

// The copy keeps the callables alive if they are replaced during a call, and lets a hook call
// SetCrpeHooks without deadlock.
TCrpeHooks CopyOfHooks() {
  std::lock_guard lock(hooks_lock);
  return Hooks();
}

Variant CrpeFn(TOvraCall& call) { return Variant(CurrentCrpe(call.host).Get()); }

Variant CreateCrpeFn(TOvraCall& call) {
  // The connect text carries the main database's login: a sandboxed script gets no component,
  // as it gets no login.
  if (call.host.RunningSandboxedScript()) throw EOleSysError(HResultText(E_ACCESSDENIED), E_ACCESSDENIED);
  TQvConfiguration* session = call.host.Session();
  if (!session) throw Exception("There is no session.");
  const TCrpeHooks hooks = CopyOfHooks();
  if (!hooks.create) throw Exception("Report components are not available.");
  return Variant(hooks.create(*session).Get());
}

constexpr const char* kCreateCrpe[] = {"aDatabaseName"};
constexpr std::span<const char* const> kNone;

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;
constexpr TOvraMemberKind kG = TOvraMemberKind::kGetProperty;

constexpr TOvraBuiltin kRows[] = {
    {"CRPE", 0x6F, kG, kNone, 0, &CrpeFn},
    {"CrystalRPE", 0x70, kG, kNone, 0, &CrpeFn},
    {"CreateCRPE", 0x119, kM, kCreateCrpe, 0, &CreateCrpeFn},
};

}  // namespace

std::span<const TOvraBuiltin> CrpeBuiltins() { return kRows; }

// Does not wait for running calls: one that copied the old hooks may still use them after this
// returns.
TCrpeHooks SetCrpeHooks(TCrpeHooks hooks) {
  std::lock_guard lock(hooks_lock);
  return std::exchange(Hooks(), std::move(hooks));
}

ComPtr<IDispatch> CurrentCrpe(IOvraBuiltinHost& host) {
  const TCrpeHooks hooks = CopyOfHooks();
  return hooks.current ? hooks.current(host) : ComPtr<IDispatch>();
}

}  // namespace qv::ovra
