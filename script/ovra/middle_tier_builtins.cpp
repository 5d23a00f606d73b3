/*
 * Turns script calls into work on the session that the call's host gives. Functions that cannot
 * work without a session get it from `SessionOf`, which raises when there is none, while the
 * window commands use `MainWindowOf` and quietly do nothing without a window. `kRows` ties the
 * functions to their script names and dispatch ids, and `MiddleTierBuiltins` hands that table out.
 */
#include "script/ovra/middle_tier_builtins.h"

#include <vector>

#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/data_config.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/connection/session_window.h"
#include "database/middle_tier/middle_tier_stub.h"
#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {

const char* const kNoMiddleTier = "You are not using a middle tier connection.";
const char* const kNotAnArrayOfKeys = "This function only accepts an array of component keys.";

namespace {

constexpr int kLoadArguments = 8;

TQvConfiguration& SessionOf(const TOvraCall& call) {
  TQvConfiguration* session = call.host.Session();
  if (!session) throw Exception("There is no session.");
  return *session;
}

// Null without a session, so callers test the result where `SessionOf` would raise.
ISessionWindow* MainWindowOf(const TOvraCall& call) {
  TQvConfiguration* session = call.host.Session();
  return session ? session->MainWindow() : nullptr;
}

Variant MiddleTierConnectionFn(TOvraCall& call) {
  TQvConfiguration* session = call.host.Session();
  return Variant(session != nullptr && session->GetHasMiddleTier());
}

Variant AlwaysFalseFn(TOvraCall&) { return Variant(false); }

Variant MiddleTierFn(TOvraCall& call) {
  TQvDatabase* database = SessionOf(call).ConfigDatabase();
  // A missing configuration database and a missing stub end in the same failure text; a missing
  // session has already raised its own in `SessionOf`.
  ComPtr<IMiddleTier> stub = database ? GetMiddleTierStub(*database) : nullptr;
  if (!stub) throw Exception(kNoMiddleTier);
  return Variant(static_cast<IDispatch*>(stub.Get()));
}

Variant MiddleTierLoadFn(TOvraCall& call) {
  const std::string script = TextArg(call.Arg(0));
  Variant args[kLoadArguments];
  for (int i = 0; i < kLoadArguments; ++i) {
    // Argument 0 is the script, so slot i takes argument i + 1. A call with the script and two
    // values fills slots 0 and 1 and marks slots 2 to 7 as missing.
    const std::size_t at = static_cast<std::size_t>(i) + 1;
    args[i] = call.Has(at) ? Resolved(call.Arg(at)) : Variant::Missing();
  }
  TQvDatabase* database = SessionOf(call).ConfigDatabase();
  Variant result;
  if (!database || !InvokeMiddleTierLoad(*database, script, args, result)) throw Exception(kNoMiddleTier);
  return result;
}

Variant FlushFieldDefsCacheFn(TOvraCall& call) {
  SessionOf(call).DataConfig().ClearFieldDefsCache();
  return {};
}

Variant InvokeMenuFn(TOvraCall& call) {
  int group = 0;
  int item = 0;
  if (call.Has(1)) {
    group = IntArg(call.Arg(0));
    item = IntArg(call.Arg(1));
  } else {
    // A menu item's tag: group * 100 + item + 1.
    const std::int32_t tag = IntArg(call.Arg(0));
    // Tag 305 gives group 3 and item 4. Only items 0 to 98 fit this form: item 99 of group 3 would
    // make 400, which splits into group 4 and item -1.
    group = tag / 100;
    item = tag % 100 - 1;
  }
  if (ISessionWindow* window = MainWindowOf(call)) window->DispatchCodedCommand(group, item);
  return {};
}

Variant ReloadComponentsFn(TOvraCall& call) {
  const Variant keys = Resolved(call.Arg(0));
  if (!keys.IsArray() || keys.parray() == nullptr || keys.parray()->Dims() != 1) throw Exception(kNotAnArrayOfKeys);
  const SafeArray& array = *keys.parray();
  std::vector<std::int32_t> list;
  // The bounds come from the array because a SAFEARRAY need not start at 0. Every key is converted
  // before the session is touched, so a bad element raises before anything is loaded.
  for (LONG i = array.LBound(1); i <= array.UBound(1); ++i) list.push_back(IntArg(array.Get({i})));
  TQvConfiguration& session = SessionOf(call);
  if (!session.Templates()) session.ComponentsConfig().LoadComponentTemplates(session, false);
  // The list is asked for again because the load above may just have created it.
  if (TQvComponentTemplateList* templates = session.Templates()) templates->LoadFromDatabase(session, &list);
  return {};
}

Variant ReloadMenusFn(TOvraCall& call) {
  if (ISessionWindow* window = MainWindowOf(call)) window->RebuildMenus();
  return {};
}

constexpr const char* kLoad[] = {"Script", "a", "b", "c", "d", "e", "f", "g", "h"};
constexpr const char* kInvokeMenu[] = {"menuOrCommandID", "itemIndex"};
constexpr const char* kReloadComponents[] = {"aComponentIDs"};
constexpr std::span<const char* const> kNone;

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;
constexpr TOvraMemberKind kG = TOvraMemberKind::kGetProperty;

// The number after the parameter names counts the arguments a call must give: InvokeMenu names two
// and needs one, which is why its function tests `Has(1)`.
constexpr TOvraBuiltin kRows[] = {
    {"InvokeMenu", 0x143, kM, kInvokeMenu, 1, &InvokeMenuFn},
    {"ReloadComponents", 0x15A, kM, kReloadComponents, 1, &ReloadComponentsFn},
    {"ReloadMenus", 0x15B, kM, kNone, 0, &ReloadMenusFn},
    {"MiddleTierExecution", 0x15D, kG, kNone, 0, &AlwaysFalseFn},
    {"MiddleTierLoad", 0x15E, kM, kLoad, 1, &MiddleTierLoadFn},
    {"WebConnection", 0x163, kG, kNone, 0, &AlwaysFalseFn},
    {"FlushFieldDefsCache", 0x164, kM, kNone, 0, &FlushFieldDefsCacheFn},
    {"MiddleTier", 0x167, kG, kNone, 0, &MiddleTierFn},
    {"MiddleTierConnection", 0x16B, kG, kNone, 0, &MiddleTierConnectionFn},
};

}  // namespace

std::span<const TOvraBuiltin> MiddleTierBuiltins() { return kRows; }

}  // namespace qv::ovra
