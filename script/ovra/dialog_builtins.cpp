#include "script/ovra/dialog_builtins.h"

#include "config/qv_configuration.h"
#include "database/connection/session_window.h"
#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"
#include "platform/com/error_info.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "script/engine/late_binding.h"
#include "script/engine/symbol_interfaces.h"
#include "script/host/field_script_depth.h"
#include "script/ovra/builtin_values.h"

namespace qv::ovra {
namespace {

constexpr int kBooleanType = VT_BOOL;
constexpr int kTypeMask = 0x0FFF;

// The type a prompt converts its answer to: a code whose kind is 0 asks for text.
int PromptType(std::int32_t type) { return (type & kTypeMask) == 0 ? (type | VT_BSTR) : type; }

// The script variable a member reads and writes: the symbol the script passed, or the
// by-reference cell bound to it.
class TScriptVariable {
public:
  explicit TScriptVariable(const Variant& argument) : argument_(argument), symbol_(QueryValue<ISymbol>(argument)) {
    if (!symbol_ && !argument.IsByRef()) throw Exception("Interface not supported");
  }
  Variant Read() const {
    if (!symbol_) return Plain(argument_);
    Variant value;
    OleCheck(symbol_->Get_SymValue(Variant::Missing(), Variant::Missing(), Variant::Missing(), &value));
    return value;
  }
  void Write(const Variant& value) const {
    if (symbol_)
      OleCheck(symbol_->Set_SymValue(Variant::Missing(), Variant::Missing(), Variant::Missing(), value));
    else
      CheckVariantResult(VariantStoreByRef(argument_, value, FormatSettings()));
  }

private:
  const Variant& argument_;
  ComPtr<ISymbol> symbol_;
};

bool AskYesNo(const std::string& prompt) { return ModalMessageDlg(prompt, mtConfirmation, mbYesNo, 0) == mrYes; }

Variant DialogFn(TOvraCall& call) {
  const std::string text = TextArg(call.Arg(0));
  if (!ScriptMessagesDeferred()) {
    ModalShowMessage(text);
    return {};
  }
  // A box now would take the focus from the field being entered or left: the session's main
  // window shows it once that work is done.
  TQvConfiguration* session = call.host.Session();
  if (ISessionWindow* window = session ? session->MainWindow() : nullptr) window->PostShowText(text);
  return {};
}

Variant AskFn(TOvraCall& call) { return Variant(AskYesNo(TextArg(call.Arg(0)))); }

Variant GetFn(TOvraCall& call) {
  const std::string prompt = TextArg(call.Arg(0));
  const TScriptVariable variable(call.Arg(1));
  const int type = PromptType(IntArg(call.Arg(2)));
  Variant value = variable.Read();
  const bool confirmed = PromptTypedValue(prompt, value, type);
  variable.Write(value);
  return Variant(confirmed);
}

Variant GetPathFn(TOvraCall& call) {
  TOpenFileOptions options;
  if (call.Has(0)) options.title = TextArg(call.Arg(0));
  if (call.Has(1)) options.filter = TextArg(call.Arg(1));
  if (call.Has(2)) options.default_ext = TextArg(call.Arg(2));
  if (call.Has(3)) options.initial_dir = TextArg(call.Arg(3));
  return Variant(ChooseOpenFile(options));
}

Variant GetUsingResponderFn(TOvraCall& call) {
  const std::string prompt = TextArg(call.Arg(0));
  const int type = IntArg(call.Arg(2));
  const std::string responder = TextArg(call.Arg(3));
  const Variant& parameter = call.Arg(4);
  if (type == kBooleanType) {
    const Variant answer(AskYesNo(prompt));
    const Variant args[] = {answer, parameter};
    call.host.ExecuteOvraCode(responder, args);
    return {};
  }
  Variant value = Plain(call.Arg(1));
  if (!PromptTypedValue(prompt, value, PromptType(type))) return {};
  const Variant args[] = {value, parameter};
  call.host.ExecuteOvraCode(responder, args);
  // The member answers nothing of its own: the responder's result is not its result.
  return {};
}

constexpr const char* kDialog[] = {"aPrompt"};
constexpr const char* kAsk[] = {"prompt", "aDefault"};
constexpr const char* kGet[] = {"prompt", "aValue", "aType", "aDefault"};
constexpr const char* kGetPath[] = {"title", "filter", "defaultExt", "initialDir"};
constexpr const char* kResponder[] = {"prompt", "originalValue", "aType", "responderScript", "responderParam"};

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;

constexpr TOvraBuiltin kRows[] = {
    {"GetPath", 0xFF, kM, kGetPath, 0, &GetPathFn},
    {"Get", 0x124, kM, kGet, 3, &GetFn},
    {"Ask", 0x125, kM, kAsk, 1, &AskFn},
    {"Dialog", 0x144, kM, kDialog, 1, &DialogFn},
    {"GetUsingResponder", 0x17E, kM, kResponder, 4, &GetUsingResponderFn},
};

}  // namespace

std::span<const TOvraBuiltin> DialogBuiltins() { return kRows; }

}  // namespace qv::ovra
