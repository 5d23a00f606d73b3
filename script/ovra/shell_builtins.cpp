#include "script/ovra/shell_builtins.h"

#include "foundation/modal_prompt.h"
#include "foundation/system_utils.h"
#include "platform/com/error_info.h"
#include "platform/com/moniker.h"
#include "platform/rtl/exceptions.h"
#include "platform/shell/program_runner.h"
#include "script/host/ovra_environment.h"
#include "script/host/shell_open_document.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {
namespace {

// An optional argument as the member hands it on: resolved when given, missing otherwise.
Variant Optional(const TOvraCall& call, std::size_t i) {
  return call.Has(i) ? Resolved(call.Arg(i)) : Variant::Missing();
}

Variant ShellOpenFn(TOvraCall& call) {
  ShellOpenDocument(call.host.Session(), TextArg(call.Arg(0)), Optional(call, 1), false, Optional(call, 4),
                    Optional(call, 3), Optional(call, 2));
  return {};
}

Variant RedirectToURLFn(TOvraCall& call) {
  ShellOpenDocument(call.host.Session(), TextArg(call.Arg(0)), Variant::Missing(), false, Variant::Missing(),
                    Variant::Missing(), Variant::Missing());
  return {};
}

Variant ExecuteFn(TOvraCall& call) {
  const std::string command = TextArg(call.Arg(0));
  const pid_t pid = RunProgram(command);
  if (pid <= 0) throw Exception("Error executing: " + command + "\r\n" + ShellErrorText());
  // The script gets the id; nobody waits for the process, so it is reaped when it ends.
  desktop::ReapWhenDone(pid);
  return Variant(static_cast<std::int32_t>(pid));
}

Variant BindFileFn(TOvraCall& call) {
  const std::string name = TextArg(call.Arg(0));
  ComPtr<IBindCtx> context;
  OleCheck(CreateBindCtx(0, context.Put()));
  ComPtr<IMoniker> moniker;
  ULONG eaten = 0;
  OleCheck(MkParseDisplayName(context.Get(), name, &eaten, moniker.Put()));
  ComPtr<IDispatch> object;
  OleCheck(moniker->BindToObject(context.Get(), nullptr, IDispatch::kIID, object.PutVoid()));
  // Its constants and types become known to the session's scripts.
  if (TOvraEnvironment* environment = call.host.Environment()) environment->TypeLibs().AddFromDispatch(object.Get());
  return Variant(object.Get());
}

Variant ShowHelpFn(TOvraCall& call) {
  ShowHelpTopic(TextArg(call.Arg(0)), IntArg(call.Arg(1)));
  return {};
}

constexpr const char* kShellOpen[] = {"path", "aShow", "aVerb", "aAppParams", "aStartPath"};
constexpr const char* kRedirect[] = {"url", "newWindow"};
constexpr const char* kPath[] = {"path"};
constexpr const char* kShowHelp[] = {"helpPath", "context"};

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;

constexpr TOvraBuiltin kRows[] = {
    {"ShellOpen", 0x122, kM, kShellOpen, 1, &ShellOpenFn},
    {"BindFile", 0x123, kM, kPath, 1, &BindFileFn},
    {"Execute", 0x126, kM, kPath, 1, &ExecuteFn},
    {"ShowHelp", 0x13D, kM, kShowHelp, 2, &ShowHelpFn},
    {"RedirectToURL", 0x17F, kM, kRedirect, 1, &RedirectToURLFn},
};

}  // namespace

std::span<const TOvraBuiltin> ShellBuiltins() { return kRows; }

}  // namespace qv::ovra
