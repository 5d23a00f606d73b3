// Name resolution and late-bound calls of the Ovra evaluator: identifiers, member access,
// calls and indexing, assignment, @ and ^, and the EXCEPTION object.
//
// Local variables are the evaluator's own symbols: they are called directly, with the same
// outcome as a call through the script object's dispatch, and without building DISPPARAMS.

#include <array>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/ovra_script.h"
#include "script/engine/qv_exception.h"
#include "script/engine/qv_ref_of.h"

namespace qv {

namespace {

// The argument slots of one call: 32 values and one beyond, to tell a call that has too many.
using TArgumentSlots = std::array<Variant, OVRA_MAX_ARGUMENTS + 1>;

[[noreturn]] void TooManyArguments() {
  throw OvraLowLevelException("A call can pass at most " + std::to_string(OVRA_MAX_ARGUMENTS) +
                              " values (the assigned value included).");
}

// Rebuilds the engine exception that a called script object sent back as an OLE error.
[[noreturn]] void RethrowCallError(const EOleException& e) {
  if (!IsScriptExceptionCode(e.ErrorCode())) throw;
  RaiseScriptException(e.ErrorCode(), e.Message(), e.Source(), e.HelpFile(), e.HelpContext());
}

bool IsPassThrough(const std::exception& e) {
  return dynamic_cast<const OvraException*>(&e) != nullptr || dynamic_cast<const EvaluateException*>(&e) != nullptr ||
         dynamic_cast<const ControlException*>(&e) != nullptr || dynamic_cast<const AbortException*>(&e) != nullptr;
}

}  // namespace

bool IsScriptExceptionCode(HRESULT code) {
  switch (static_cast<std::uint32_t>(code)) {
    case 0x80000000u:
    case 0x80000001u:
    case 0x80000002u:
    case 0x80004004u:
    case 0x80000004u: return true;
    default: return false;
  }
}

[[noreturn]] void RaiseScriptException(HRESULT code, const std::string& message, const std::string& source,
                                       const std::string& help_file, DWORD help_context) {
  switch (static_cast<std::uint32_t>(code)) {
    case 0x80000000u: throw CancelException(message, source);
    case 0x80000001u:
      throw EvaluateException(message, source, help_context, static_cast<std::int32_t>(help_context), code);
    case 0x80000002u: throw OvraException(message, static_cast<std::int32_t>(help_context));
    case 0x80004004u: throw AbortException();
    case 0x80000004u: throw ControlException(message, code, source);
    default: throw EOleException(message, code, source, help_file, help_context);
  }
}

std::string ToggleTrailingUnderscore(const std::string& name) {
  if (!name.empty() && name.back() == '_') return name.substr(0, name.size() - 1);
  return name + "_";
}

namespace {

// Whether `object` works on variables itself: the host globals, script objects and the debug
// utilities get a variable as it is, every other object gets its value.
bool TakesVariablesAsTheyAre(IDispatch* object) {
  const Variant self(object);
  return AnswersInterface(self, IQvOvraGlobals::kIID) || AnswersInterface(self, IID_IOvraInternal) ||
         AnswersInterface(self, IID_OvraDebugUtilsMarker);
}

void InvokeWith(IDispatch* object, bool as_is, DISPID id, WORD flags, Variant* result, std::span<Variant> args) {
  if (args.size() > OVRA_MAX_ARGUMENTS) TooManyArguments();
  // One keeper per variable reached through references; a chain may reach any number.
  std::vector<ComPtr<IPointerKeeper>> keepers;
  if (!as_is) {
    for (Variant& argument : args) {
      if (!argument.IsObject() || argument.punkVal() == nullptr) continue;
      // A reference passes the variable it reaches as a cell; a chain of references ends at
      // the variable at its end.
      Variant examined = argument;
      int steps = 0;
      while (AnswersInterface(examined, IQvRefOf::kIID)) {
        CountDefaultPropertyStep(steps);
        if (!TryResolveDefaultProperty(examined, false)) break;
        argument = examined;
        ComPtr<ISymbolInternal> internal = QueryValue<ISymbolInternal>(argument);
        if (!internal || !AnswersInterface(argument, ISymbol::kIID)) break;
        Variant cell;
        ComPtr<IPointerKeeper> keeper;
        OleCheck(internal->MakeByRefArgument(&cell, keeper.Put()));
        examined.Clear();
        OleCheck(internal->ValueForArgument(&examined));
        argument = std::move(cell);
        keepers.push_back(std::move(keeper));
      }
      if (argument.IsObject() && AnswersInterface(argument, ISymbol::kIID)) {
        ComPtr<ISymbolInternal> internal = QueryValue<ISymbolInternal>(argument);
        if (internal) {
          Variant value;
          OleCheck(internal->ValueForArgument(&value));
          argument = std::move(value);
        }
      }
    }
  }
  InvokeByDispId(object, id, flags, args, result);  // a failure drops the keepers unwritten
  for (std::size_t kept = keepers.size(); kept > 0;) OleCheck(keepers[--kept]->WriteBack());
}

}  // namespace

void InvokeWithArguments(IDispatch* object, DISPID id, WORD flags, Variant* result, std::span<Variant> args) {
  InvokeWith(object, TakesVariablesAsTheyAre(object), id, flags, result, args);
}

std::int32_t TOvra::PendingArgument(std::string_view name) const noexcept {
  if (name.size() != 2 || name[0] != '@' || name[1] < '1' || name[1] > '9') return -1;
  const auto index = static_cast<std::size_t>(name[1] - '1');
  return index < pending_arguments_.Count ? static_cast<std::int32_t>(index) : -1;
}

void TOvra::SetPendingArguments(std::span<const Variant> arguments, std::int32_t level) {
  if (HasPendingArguments()) MakePendingArguments();
  if (arguments.size() > OVRA_PENDING_ARGUMENTS) throw Exception("Too many pending arguments.");
  try {
    for (std::size_t i = 0; i < arguments.size(); ++i) pending_arguments_.Values[i] = OvraPlainValue(arguments[i]);
  } catch (...) {
    for (Variant& value : pending_arguments_.Values) value.Clear();
    throw;
  }
  pending_arguments_.Count = arguments.size();
  pending_arguments_.Level = level;
  Locals.Touch();
}

void TOvra::MakePendingArguments() {
  static const std::string names[OVRA_PENDING_ARGUMENTS] = {"@1", "@2", "@3", "@4", "@5", "@6", "@7", "@8", "@9"};
  static const std::string object_type = "Object";
  static const std::string variant_type = "Variant";
  const std::size_t count = pending_arguments_.Count;
  if (count == 0) return;
  pending_arguments_.Count = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Variant& value = pending_arguments_.Values[i];
    const bool object = value.IsObject();
    Locals
        .Add(pending_arguments_.Level, names[i], object ? object_type : variant_type, object ? VT_DISPATCH : VT_VARIANT)
        ->SetRawValue(value);
    value.Clear();
  }
  Locals.Touch();
}

void TOvra::DropPendingArguments() noexcept {
  if (pending_arguments_.Count == 0) return;
  for (std::size_t i = 0; i < pending_arguments_.Count; ++i) pending_arguments_.Values[i].Clear();
  pending_arguments_.Count = 0;
  Locals.Touch();
}

TSymbol* TOvra::LookupLocalAfresh(const TNode* name_node) const {
  // The table's state and the level decide a lookup, so a name that is no local (a named
  // item, a global, a member of the host's context) is kept as such too.
  if (pending_arguments_.Count != 0 && PendingArgument(name_node->Value.StrView()) >= 0) {
    // The walk names an argument the run has not made yet (it hides any of an outer run): made
    // now, as the run would have made it (the lookup changes only what the table holds).
    const_cast<TOvra*>(this)->MakePendingArguments();
  }
  TSymbol* symbol = Locals.Lookup(ScopeLevel, name_node->Value.StrView());
  name_node->ResolvedGeneration = Locals.Generation();
  name_node->ResolvedLevel = ScopeLevel;
  name_node->ResolvedSymbol = symbol;
  return symbol;
}

namespace {

// What a name that is no local stood for in a run (TNameMemo::Kind).
enum TNameMemoKind : std::uint8_t {
  nmItem = 1,          // the named item at Id
  nmScript = 2,        // the running script's own member Id (Result, NewVariable, ...)
  nmGlobalMember = 3,  // a member of the global-members item at Id
};

bool AnswersDispatchEx(IDispatch* object) {
  ComPtr<IDispatchEx> dynamic;
  return SUCCEEDED(object->QueryInterface(IDispatchEx::kIID, dynamic.PutVoid())) && dynamic;
}

// Whether a global-members item before `end` has members that come and go: a name found
// beyond them may be found in them later in the same run.
bool GlobalMembersMayChange(std::span<const TOvraNamedItem> items, std::size_t end) {
  for (std::size_t i = 0; i < items.size() && i < end; ++i) {
    const TOvraNamedItem& item = items[i];
    if ((item.Flags & SCRIPTITEM_GLOBALMEMBERS) != 0 && item.Object && AnswersDispatchEx(item.Object.Get()))
      return true;
  }
  return false;
}

bool IsInternalScriptId(DISPID id) {
  return !(id >= OVRA_DISPID_GLOBAL_BASE && id < OVRA_DISPID_LOCAL_BASE + OVRA_DISPID_RANGE_SIZE) &&
         !(id >= OVRA_DISPID_ITEM_BASE && id < OVRA_DISPID_ITEM_BASE + OVRA_DISPID_RANGE_SIZE);
}

}  // namespace

TNameMemo* TOvra::RememberedName(const TNode* name_node) const {
  TNameMemo* memo = name_node->NameMemo.get();
  if (memo == nullptr || run_serial_ == 0 || Host == nullptr) return nullptr;
  const std::span<const TOvraNamedItem> items = Host->NamedItems();
  if (memo->Kind == nmScript) {
    // The script's own members are a fixed set, found while no global and no visible named
    // item has the name: also in later runs.
    const TSymbolTable* globals = Host->Globals();
    if ((globals != nullptr ? globals->Generation() : 0) != memo->Globals || Host->ScriptDispatch() != memo->Object)
      return nullptr;
    const std::string_view name = name_node->Value.StrView();
    for (const TOvraNamedItem& item : items) {
      if ((item.Flags & SCRIPTITEM_ISVISIBLE) != 0 && SameText(item.Name, name)) return nullptr;
    }
    return memo;
  }
  if (memo->Run != run_serial_) return nullptr;
  if (static_cast<const void*>(items.data()) != memo->Items || items.size() != memo->ItemCount) return nullptr;
  const TSymbolTable* globals = Host->Globals();
  if ((globals != nullptr ? globals->Generation() : 0) != memo->Globals) return nullptr;
  if (memo->AfterWith && !WithObjects.empty()) return nullptr;
  return items[static_cast<std::size_t>(memo->Id)].Object.Get() == memo->Object ? memo : nullptr;
}

void TOvra::RememberName(const TNode* name_node, std::uint8_t kind, std::int32_t id, const void* object,
                         bool after_with) {
  if (name_node == nullptr || run_serial_ == 0 || !FastPathsAllowed(Engine)) return;
  // The script's dispatch answers the names of its variables first: only its own are known
  // not to be there.
  if (Host->ScriptDispatch() != nullptr && Host->ScriptOwner() != this) return;
  if (!name_node->NameMemo) name_node->NameMemo = std::make_unique<TNameMemo>();
  TNameMemo& memo = *name_node->NameMemo;
  const std::span<const TOvraNamedItem> items = Host->NamedItems();
  const TSymbolTable* globals = Host->Globals();
  // Member goes with the tree and stays.
  memo.AsIs = -1;
  memo.Symbol = -1;
  memo.Typed = -1;
  memo.MemberId = TMemberIdHint{};
  memo.Run = run_serial_;
  memo.Globals = globals != nullptr ? globals->Generation() : 0;
  memo.Items = items.data();
  memo.ItemCount = items.size();
  memo.Object = object;
  memo.Id = id;
  memo.Kind = kind;
  memo.AfterWith = after_with;
}

bool TOvra::CallRememberedName(const TNode* name_node, const std::string& name, Variant& result, TNode* value_node,
                               TNode* arguments) {
  if (!FastPathsAllowed(Engine)) return false;
  TNameMemo* memo = RememberedName(name_node);
  if (memo == nullptr) return false;
  switch (memo->Kind) {
    case nmItem:
      CallNamedItem(Host->NamedItems()[static_cast<std::size_t>(memo->Id)], result, value_node, arguments);
      return true;
    case nmScript: {
      IDispatch* script = Host->ScriptDispatch();
      // The script's Result is its own frame's: read and written here as the script's member
      // would, while a frame is there to hold it.
      TOvra* owner = Host->ScriptOwner();
      if (memo->Id == OVRA_DISPID_RESULT && arguments == nullptr && owner != nullptr && owner->stack_ != nullptr &&
          owner->stack_->Top() != nullptr) {
        if (value_node == nullptr) {
          result = owner->GetResult();
          return true;
        }
        Variant assigned;
        if (!FastValue(value_node, assigned)) Evaluate(value_node, assigned);
        owner->SetResult(assigned.Deref());
        result = std::move(assigned);
        return true;
      }
      CallAtOnce(script, memo->Id, name, result, value_node, arguments);
      return true;
    }
    case nmGlobalMember:
      // A member that is gone takes the whole search again.
      return InvokeMember(Host->NamedItems()[static_cast<std::size_t>(memo->Id)].Object.Get(), name, result, value_node,
                          arguments);
    default: return false;
  }
}

bool TOvra::ResultRemembered(const TNode* name_node) const {
  if (!FastPathsAllowed(Engine)) return false;
  const TNameMemo* memo = RememberedName(name_node);
  if (memo == nullptr || memo->Kind != nmScript || memo->Id != OVRA_DISPID_RESULT) return false;
  const TOvra* owner = Host->ScriptOwner();
  return owner != nullptr && owner->stack_ != nullptr && owner->stack_->Top() != nullptr;
}

bool TOvra::FastValue(TNode* node, Variant& out) {
  if (node->Kind != nkOperation || !FastPathsAllowed(Engine) || run_serial_ == 0) return false;
  // The locals of an operation over leaves, looked up when this run has not met them yet.
  for (const TNode* operand : node->Children) {
    if (operand != nullptr && operand->Kind == nkName) LookupLocal(operand);
  }
  TFastScalar fast;
  if (!TryFastScalar(node, fast)) return false;
  if (fast.Boolean) {
    out = Variant(fast.Integer != 0);
  } else {
    SetIntegerValue(out, fast.Integer);
  }
  return true;
}

std::size_t TOvra::EvaluateArguments(TNode* arguments, TNode* value_node, std::span<Variant> slots) {
  std::size_t count = 0;
  for (TNode* a = arguments; a != nullptr; a = a->Next) {
    if (count == OVRA_MAX_ARGUMENTS) TooManyArguments();
    Evaluate(a, slots[count++]);
  }
  if (value_node != nullptr) {
    if (count == OVRA_MAX_ARGUMENTS) TooManyArguments();
    Evaluate(value_node, slots[count++]);
  }
  return count;
}

void TOvra::SplitTarget(TNode* node, std::int32_t depth, std::string& name, TTarget& target, TNode*& arguments) {
  if (depth < 1) name.clear();
  if (node == nullptr) return;
  switch (node->Kind) {
    case nkMember:
      target.InScope = false;
      Evaluate(node->Child(0), target.Value);
      name = node->Child(1) != nullptr ? node->Child(1)->Value.ToString() : std::string();
      return;
    case nkCall:
    case nkIndex: {
      if (depth < 1) {
        target.InScope = false;
        Evaluate(node, target.Value);
        return;
      }
      TNode* x = node->Child(0);
      name = x != nullptr && x->Kind == nkName ? x->Value.ToString() : std::string();
      SplitTarget(x, depth - 1, name, target, arguments);
      arguments = node->Child(1);
      return;
    }
    case nkName:
      name = node->Value.ToString();
      target.InScope = true;
      target.NameNode = node;
      target.Value.Clear();
      return;
    default:
      if (depth < 1) {
        target.InScope = false;
        Evaluate(node, target.Value);
        return;
      }
      SplitTarget(node->Child(0), depth - 1, name, target, arguments);
      return;
  }
}

void TOvra::Resolve(TTarget& target, const std::string& name, Variant& result, TNode* value_node, TNode* arguments) {
  if (target.InScope) {
    LookupInScope(name, target.NameNode, result, value_node, arguments);
    return;
  }
  ResolveValue(target.Value, name, result, value_node, arguments);
}

void TOvra::ResolveValue(Variant& target, const std::string& name, Variant& result, TNode* value_node,
                         TNode* arguments) {
  result.Clear();
  Variant& t = target.Deref();
  const bool put = value_node != nullptr;
  if (t.IsString()) {
    if (put)
      throw OvraLowLevelException(
          "Characters in strings are readonly.\r\n\toccurred trying to write a character in a string.");
    if (arguments != nullptr) {
      if (arguments->Next != nullptr)
        throw OvraLowLevelException(
            "A string is a single dimensional array of characters.\r\n\toccurred trying to access a character in a "
            "string.");
      const std::int32_t position = IntegerOf(arguments);
      const std::string_view text = t.StrView();
      if (position < 0 || static_cast<std::size_t>(position) >= text.size())
        throw OvraLowLevelException("Out of bounds.\r\n\toccurred trying to access the " + std::to_string(position) +
                                    " character within a string of length " + std::to_string(text.size()) + ".");
      result = Variant(std::string(1, text[static_cast<std::size_t>(position)]));
      return;
    }
    if (!name.empty()) throw OvraLowLevelException("A string can not have a methods. Not even " + name);
    return;
  }
  if (t.IsArray() && t.parray() != nullptr) {
    SafeArray& array = *t.parray();
    std::size_t count = 0;
    for (TNode* a = arguments; a != nullptr; a = a->Next) ++count;
    if (count != array.Dims())
      throw OvraLowLevelException("Array does not have " + std::to_string(count) + " dimensions (it has " +
                                  std::to_string(array.Dims()) + ".\r\n  occurred getting array item of VarArray.");
    std::array<LONG, 3> at{};
    std::size_t i = 0;
    for (TNode* a = arguments; a != nullptr && i < at.size(); a = a->Next) at[i++] = IntegerOf(a);
    const std::span<const LONG> where(at.data(), count < 3 ? count : 3);
    if (put) {
      Variant value;
      EvaluateValue(value_node, value);
      CheckVariantResult(array.PutElement(where, value));
    }
    Variant element;
    CheckVariantResult(array.GetElement(where, element));
    result = element.IsByRef() ? Variant(element.Deref()) : std::move(element);
    return;
  }
  if (t.IsObject()) {
    ComPtr<IDispatch> original = DispatchOf(t);
    if (!original) RaiseDispatchError(nullptr, "method of nil object", name, put);
    const bool is_symbol = AnswersInterface(t, ISymbol::kIID);
    Variant current = t;
    if (is_symbol) {
      if (InvokeMember(original.Get(), name, result, value_node, arguments)) return;
      try {
        if (!TryResolveDefaultProperty(current, false)) current.Clear();
      } catch (const std::exception&) {
        current.Clear();
      }
    }
    int steps = 0;
    // Until a default property is taken, an object that is no variable is the one at hand.
    bool at_target = !is_symbol;
    while (current.IsObject() && current.punkVal() != nullptr) {
      ComPtr<IDispatch> object = at_target ? original : DispatchOf(current);
      at_target = false;
      if (!object) break;
      if (InvokeMember(object.Get(), name, result, value_node, arguments)) return;
      CountDefaultPropertyStep(steps);
      bool stepped = false;
      IgnoreFailure("a value without a default property ends the walk",
                    [&] { stepped = TryResolveDefaultProperty(current, false); });
      if (!stepped) break;
    }
    if (current.IsArray()) {
      ResolveValue(current, name, result, value_node, arguments);
      return;
    }
    if (is_symbol && InvokeMember(original.Get(), name, result, value_node, arguments)) return;
    RaiseDispatchError(original.Get(), "method not found", name, put);
  }
  if (name.empty()) throw OvraLowLevelException("Evaluation of array operator on non-object.");
  throw OvraLowLevelException("Evaluation of method of non-object with the name '" + name + "'.");
}

void TOvra::EvaluateForVariable(TNode* node, Variant& slot) {
  // A local that holds no object gives the same to a variable as its symbol would: indexes
  // and assigned values are resolved to values there.
  if (node != nullptr && node->Kind == nkOperation) {
    TFastScalar fast;
    if (TryFastScalar(node, fast)) {
      if (fast.Boolean) {
        slot = Variant(fast.Integer != 0);
      } else {
        SetIntegerValue(slot, fast.Integer);
      }
      return;
    }
  }
  if (node != nullptr && node->Kind == nkName) {
    if (TSymbol* named = LookupLocal(node)) {
      const Variant& v = named->Value();
      if (!v.IsObject()) {
        AssignVariant(slot, v.IsByRef() ? v.Deref() : v);
        return;
      }
    }
  }
  Evaluate(node, slot);
}

void TOvra::CallSymbol(TSymbol* symbol, Variant& result, TNode* value_node, TNode* arguments) {
  std::size_t count = value_node != nullptr ? 1 : 0;
  for (TNode* a = arguments; a != nullptr; a = a->Next) ++count;
  if (count > OVRA_MAX_ARGUMENTS) TooManyArguments();
  std::array<Variant, 4> few;
  std::unique_ptr<TArgumentSlots> many;
  Variant* slots = few.data();
  if (count > few.size()) {
    many = std::make_unique<TArgumentSlots>();
    slots = many->data();
  }
  // A counted reference keeps the symbol alive while its arguments are evaluated and the call
  // runs (either may delete it from its table).
  TSymbolRef keep(symbol);
  auto argument = [&](TNode* a, Variant& slot) { EvaluateForVariable(a, slot); };
  std::size_t i = 0;
  for (TNode* a = arguments; a != nullptr; a = a->Next) argument(a, slots[i++]);
  if (value_node != nullptr) argument(value_node, slots[i++]);
  const WORD flags = value_node != nullptr
                         ? DISPATCH_PROPERTYPUT
                         : (AllowMethodCalls ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_PROPERTYGET);
  if (value_node != nullptr) {
    Variant ignored;
    symbol->Call(flags, std::span<Variant>(slots, count), ignored);
    result = std::move(slots[count - 1]);
    return;
  }
  symbol->Call(flags, std::span<Variant>(slots, count), result);
}

void TOvra::CallNamedItem(const TOvraNamedItem& item, Variant& result, TNode* value_node, TNode* arguments) {
  if (!item.Object) RaiseDispatchError(nullptr, "method of nil object", item.Name, value_node != nullptr);
  if (value_node == nullptr && arguments == nullptr) {
    result = Variant(item.Object.Get());
    return;
  }
  CallAtOnce(item.Object.Get(), DISPID_VALUE, item.Name, result, value_node, arguments);
}

std::size_t TOvra::EvaluateArgumentValues(TNode* arguments, TNode* value_node, std::span<Variant> slots) {
  // A local passes its value; it is read when every argument has been evaluated, as the
  // call reads a variable it is given (a later argument may change it). Constants and
  // locals alone change nothing while they are read: then the values are taken at once.
  bool at_once = value_node == nullptr;
  for (TNode* a = arguments; a != nullptr && at_once; a = a->Next)
    at_once = a->Kind == nkConstant || (a->Kind == nkName && LookupLocal(a) != nullptr);
  std::array<TSymbol*, OVRA_MAX_ARGUMENTS> locals;
  std::size_t count = 0;
  auto evaluate = [&](TNode* a) {
    if (count == OVRA_MAX_ARGUMENTS) TooManyArguments();
    Variant& slot = slots[count];
    locals[count] = nullptr;
    ++count;
    if (a->Kind == nkConstant) {
      AssignVariant(slot, a->Value);
      return;
    }
    if (a->Kind == nkName) {
      if (TSymbol* local = LookupLocal(a)) {
        if (at_once && !local->Value().Deref().IsObject()) {
          AssignVariant(slot, local->Value());
          return;
        }
        locals[count - 1] = local;
        slot = local->AsDispatch();  // keeps the variable while the others are evaluated
        return;
      }
    }
    if (a->Kind == nkOperation) {
      TFastScalar fast;
      if (TryFastScalar(a, fast)) {
        if (fast.Boolean) {
          slot = Variant(fast.Integer != 0);
        } else {
          SetIntegerValue(slot, fast.Integer);
        }
        return;
      }
    }
    Evaluate(a, slot);
  };
  for (TNode* a = arguments; a != nullptr; a = a->Next) evaluate(a);
  if (value_node != nullptr) {
    // The assigned value is also the assignment's own value: it is evaluated as it is.
    if (count == OVRA_MAX_ARGUMENTS) TooManyArguments();
    locals[count] = nullptr;
    Evaluate(value_node, slots[count++]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    // A variable that holds an object (a reference among them) takes the general way.
    if (locals[i] != nullptr && !locals[i]->Value().Deref().IsObject()) slots[i] = locals[i]->ArgumentValue();
  }
  return count;
}

void TOvra::CallMember(IDispatch* object, DISPID id, Variant& result, TNode* value_node, TNode* arguments,
                       std::int8_t* as_is_memo) {
  std::size_t given = value_node != nullptr ? 1 : 0;
  for (TNode* a = arguments; a != nullptr && given <= OVRA_MAX_ARGUMENTS; a = a->Next) ++given;
  std::array<Variant, 4> few;
  std::unique_ptr<TArgumentSlots> many;
  std::span<Variant> slots(few);
  if (given > few.size()) {
    many = std::make_unique<TArgumentSlots>();
    slots = std::span<Variant>(*many);
  }
  bool as_is = false;
  if (as_is_memo != nullptr && *as_is_memo >= 0) {
    as_is = *as_is_memo != 0;
  } else {
    as_is = TakesVariablesAsTheyAre(object);
    if (as_is_memo != nullptr) *as_is_memo = as_is ? 1 : 0;
  }
  const std::size_t count = as_is || !FastPathsAllowed(Engine) ? EvaluateArguments(arguments, value_node, slots)
                                                               : EvaluateArgumentValues(arguments, value_node, slots);
  const std::span<Variant> args(slots.data(), count);
  try {
    if (value_node != nullptr) {
      Variant assigned = slots[count - 1];
      InvokeWith(object, as_is, id, DISPATCH_PROPERTYPUT, nullptr, args);
      result = std::move(assigned);
      return;
    }
    const WORD flags = AllowMethodCalls ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_PROPERTYGET;
    InvokeWith(object, as_is, id, flags, &result, args);
  } catch (const ControlException&) {
    throw;
  } catch (const EvaluateException&) {
    throw;
  } catch (const OvraException&) {
    throw;
  } catch (const AbortException&) {
    throw;
  } catch (const EOleException& e) {
    RethrowCallError(e);
  }
}

void TOvra::CallAtOnce(IDispatch* object, DISPID id, const std::string& name, Variant& result, TNode* value_node,
                       TNode* arguments) {
  try {
    CallMember(object, id, result, value_node, arguments);
  } catch (const std::exception& e) {
    if (IsPassThrough(e)) throw;
    RaiseDispatchError(object, OvraErrorMessage(e), name, value_node != nullptr);
  }
}

bool TOvra::InvokeMember(IDispatch* object, const std::string& name, Variant& result, TNode* value_node,
                         TNode* arguments, std::int8_t* as_is, std::int8_t* typed) {
  if (name.empty()) {
    try {
      CallMember(object, DISPID_VALUE, result, value_node, arguments);
      return true;
    } catch (const ControlException&) {
      throw;  // jumps and a cancel are not failures of the call
    } catch (const AbortException&) {
      throw;
    } catch (const std::exception&) {
      result.Clear();
      return false;
    }
  }
  DISPID id = DISPID_UNKNOWN;
  if (run_serial_ != 0
          ? !member_ids_.Find(object, name, id, typed)
          : !GetDispIdOfName(object, name, id) && !GetDispIdOfName(object, ToggleTrailingUnderscore(name), id))
    return false;
  try {
    CallMember(object, id, result, value_node, arguments, as_is);
  } catch (const std::exception& e) {
    if (IsPassThrough(e)) throw;
    RaiseDispatchError(object, OvraErrorMessage(e), name, value_node != nullptr);
  }
  return true;
}

bool TOvra::SearchHostContext(const std::string& name, Variant& result, TNode* value_node, TNode* arguments) {
  IQvOvraGlobals* globals = Host->HostGlobals();
  using TGetter = HRESULT (IQvOvraGlobals::*)(IDispatch**);
  auto context = [&](TGetter getter) {
    ComPtr<IDispatch> object;
    OleCheck((globals->*getter)(object.Put()));
    return object;
  };
  auto member_of = [&](TGetter getter) {
    ComPtr<IDispatch> object = context(getter);
    return object && InvokeMember(object.Get(), name, result, value_node, arguments);
  };
  if (member_of(&IQvOvraGlobals::SelfDispatch)) return true;
  ComPtr<IDispatch> grid = context(&IQvOvraGlobals::GridDispatch);
  if (grid) {
    DISPID id = DISPID_UNKNOWN;
    if (GetDispIdOfName(grid.Get(), name, id) && id >= OVRA_DISPID_GRID_RUNTIME_FIRST &&
        id <= OVRA_DISPID_GRID_RUNTIME_LAST) {
      CallAtOnce(grid.Get(), id, name, result, value_node, arguments);
      return true;
    }
  }
  if (ComPtr<IDispatch> control = context(&IQvOvraGlobals::ControlDispatch)) {
    if (InvokeMember(control.Get(), name, result, value_node, arguments)) return true;
    DISPID id = DISPID_UNKNOWN;
    if (GetDispIdOfName(control.Get(), "OleInterface", id)) {
      Variant inner;
      InvokeByDispId(control.Get(), id, DISPATCH_PROPERTYGET, {}, &inner);
      ComPtr<IDispatch> ole = DispatchOf(inner);
      if (ole && InvokeMember(ole.Get(), name, result, value_node, arguments)) return true;
    }
  }
  if (member_of(&IQvOvraGlobals::ColumnDispatch)) return true;
  if (grid && InvokeMember(grid.Get(), name, result, value_node, arguments)) return true;
  for (TGetter getter :
       {&IQvOvraGlobals::NotebookDispatch, &IQvOvraGlobals::ReportDispatch, &IQvOvraGlobals::CRPEDispatch,
        &IQvOvraGlobals::WindowDispatch, &IQvOvraGlobals::ApplicationDispatch}) {
    if (member_of(getter)) return true;
  }
  return InvokeMember(globals, name, result, value_node, arguments);
}

void TOvra::LookupInScope(const std::string& name, const TNode* name_node, Variant& result, TNode* value_node,
                          TNode* arguments) {
  result.Clear();
  // 1. The script's own names: locals at once; a global or a plain named item later.
  if (name_node == nullptr) MakePendingArguments();
  TSymbol* local = name_node != nullptr ? LookupLocal(name_node) : Locals.Lookup(ScopeLevel, name);
  if (local != nullptr) {
    CallSymbol(local, result, value_node, arguments);
    return;
  }
  // What the name stood for earlier in this run, found again without the search.
  if (name_node != nullptr && CallRememberedName(name_node, name, result, value_node, arguments)) return;
  TSymbol* global = nullptr;
  const TOvraNamedItem* kept_item = nullptr;
  bool known = false;
  if (Host != nullptr) {
    if (TSymbolTable* globals = Host->Globals()) global = globals->Lookup(0, name);
    known = global != nullptr;
    if (!known) {
      const std::span<const TOvraNamedItem> items = Host->NamedItems();
      for (const TOvraNamedItem& item : items) {
        if ((item.Flags & SCRIPTITEM_ISVISIBLE) == 0 || !SameText(item.Name, name)) continue;
        known = true;
        if ((item.Flags & (SCRIPTITEM_CODEONLY | SCRIPTITEM_GLOBALMEMBERS)) != 0) {
          RememberName(name_node, nmItem, static_cast<std::int32_t>(&item - items.data()), item.Object.Get(), false);
          CallNamedItem(item, result, value_node, arguments);
          return;
        }
        kept_item = &item;
        break;
      }
    }
    if (!known) {
      if (IDispatch* script = Host->ScriptDispatch()) {
        DISPID id = DISPID_UNKNOWN;
        if (GetDispIdOfName(script, name, id)) {
          // The script's own members are a fixed set; its variables are not remembered.
          if (IsInternalScriptId(id) && Host->ScriptOwner() == this)
            RememberName(name_node, nmScript, id, script, false);
          CallAtOnce(script, id, name, result, value_node, arguments);
          return;
        }
      }
    }
  }
  // 2. The WITH objects, innermost first.
  for (std::size_t i = 0; i < WithObjects.size(); ++i) {
    ComPtr<IDispatch> object = DispatchOf(WithObjects[i]);
    if (object && InvokeMember(object.Get(), name, result, value_node, arguments)) return;
  }
  if (Host != nullptr) {
    const std::span<const TOvraNamedItem> items = Host->NamedItems();
    // 3. The members of named items that lend their members to every script.
    if (!known) {
      for (const TOvraNamedItem& item : items) {
        if ((item.Flags & SCRIPTITEM_GLOBALMEMBERS) == 0 || !item.Object) continue;
        // Remembered as things stand before the call, which may change them.
        const auto at = static_cast<std::size_t>(&item - items.data());
        const bool remember = name_node != nullptr && WithObjects.empty() && !GlobalMembersMayChange(items, at + 1);
        if (remember) RememberName(name_node, nmGlobalMember, static_cast<std::int32_t>(at), item.Object.Get(), true);
        if (InvokeMember(item.Object.Get(), name, result, value_node, arguments)) return;
        if (remember && name_node->NameMemo) name_node->NameMemo->Kind = 0;
      }
    }
    // 4. The host's current context.
    const bool context = Host->HostGlobals() != nullptr && !Host->Optimized();
    if (context && SearchHostContext(name, result, value_node, arguments)) return;
    // 5. A global variable or a plain named item.
    if (global != nullptr) {
      CallSymbol(global, result, value_node, arguments);
      return;
    }
    if (kept_item != nullptr) {
      // Without context objects nothing else could answer the name in this run.
      if (name_node != nullptr && !context && WithObjects.empty() && !GlobalMembersMayChange(items, items.size()))
        RememberName(name_node, nmItem, static_cast<std::int32_t>(kept_item - items.data()), kept_item->Object.Get(),
                     true);
      CallNamedItem(*kept_item, result, value_node, arguments);
      return;
    }
    // 6. An enumeration constant of the type libraries, for a plain read.
    if (value_node == nullptr && arguments == nullptr && Host->FindConstant(name, result)) return;
  }
  throw OvraLowLevelException(UnknownNameMessage(name));
}

bool TOvra::CallItemMember(TNode* member, TNode* arguments, Variant& result) {
  // Item.Member(...) where Item is a named item this run has met: the item's object is the
  // target, as the walk would evaluate it, without a frame for the name (reading it cannot
  // fail while the item has its object).
  TNode* owner = member->Child(0);
  TNode* member_name = member->Child(1);
  if (owner == nullptr || owner->Kind != nkName || member_name == nullptr || !FastPathsAllowed(Engine) ||
      depth_ >= OVRA_MAX_EVALUATION_DEPTH || OvraEvaluationStackLow() || LookupLocal(owner) != nullptr)
    return false;
  TNameMemo* memo = RememberedName(owner);
  if (memo == nullptr || memo->Kind != nmItem || memo->Object == nullptr) return false;
  // Held while the call runs, as the walk holds the value it evaluated.
  const ComPtr<IDispatch> object(const_cast<IDispatch*>(static_cast<const IDispatch*>(memo->Object)));
  // A variable as the target takes the general way.
  if (memo->Symbol < 0) memo->Symbol = AnswersInterface(Variant(object.Get()), ISymbol::kIID) ? 1 : 0;
  if (memo->Symbol != 0) return false;
  if (deferred_scopes_ != 0) OpenDeferredScopes();
  if (memo->Member.empty()) memo->Member = member_name->Value.ToString();
  const std::string& name = memo->Member;
  result.Clear();
  if (InvokeMember(object.Get(), name, result, nullptr, arguments, &memo->AsIs, &memo->Typed)) return true;
  // No such member: the default properties are tried, as the walk tries them.
  Variant target(object.Get());
  ResolveValue(target, name, result, nullptr, arguments);
  return true;
}

namespace {

// The argument values of a compiled member call, in the callee's order; only as many are made
// as the call passes.
class TSiteArguments {
public:
  TSiteArguments() = default;
  TSiteArguments(const TSiteArguments&) = delete;
  TSiteArguments& operator=(const TSiteArguments&) = delete;
  ~TSiteArguments() {
    for (std::size_t i = count_; i > 0;) Data()[--i].~Variant();
  }
  // The values made; the storage's address (no value there) when none was.
  Variant* Data() noexcept {
    return count_ == 0 ? reinterpret_cast<Variant*>(storage_) : std::launder(reinterpret_cast<Variant*>(storage_));
  }
  // The values of the site's constants and locals, as EvaluateArgumentValues takes them; false
  // at a name that is no local or a local that holds an object.
  bool Read(const TCompiledCallSite& site, const TCompiledSlots& frame) {
    for (std::size_t i = 0; i < site.Count; ++i) {
      const TCompiledArgument& argument = site.Arguments[i];
      const Variant* value = nullptr;
      if (argument.Constant != nullptr) {
        value = &argument.Constant->Value;
      } else {
        const auto slot = static_cast<std::size_t>(argument.Slot);
        if (frame.Slots[slot] == nullptr) return false;
        value = frame.Values[slot];
        const Variant& held = value->vt() == (VT_BYREF | VT_VARIANT) ? value->Deref() : *value;
        if (held.IsObject()) return false;
      }
      void* at = storage_ + i * sizeof(Variant);
      if (value->vt() == VT_I4) {
        new (at) Variant(value->lVal());
      } else {
        new (at) Variant(*value);
      }
      ++count_;
    }
    return true;
  }

private:
  alignas(Variant) unsigned char storage_[sizeof(Variant) * OVRA_CALL_SITE_ARGUMENTS];
  std::size_t count_ = 0;
};

}  // namespace

bool TOvra::CallAtSite(const TCompiledCallSite& site, const TSlotFrame& frame, Variant& result) {
  // What CallItemMember asks before it calls, with the locals read from the slots (bound for
  // the table's current state and the level).
  if (!FastPathsAllowed(Engine) || depth_ + 1 >= OVRA_MAX_EVALUATION_DEPTH || OvraEvaluationStackLow()) return false;
  const auto owner_slot = static_cast<std::size_t>(site.OwnerSlot);
  if (frame.Slots[owner_slot] != nullptr || frame.Values[owner_slot] != nullptr) return false;
  TNameMemo* memo = RememberedName(site.Owner);
  if (memo == nullptr || memo->Kind != nmItem || memo->Object == nullptr || memo->Symbol != 0 || memo->AsIs != 0 ||
      memo->Member.empty())
    return false;
  // Held while the call runs, as the walk holds the value it evaluated.
  const ComPtr<IDispatch> object(const_cast<IDispatch*>(static_cast<const IDispatch*>(memo->Object)));
  TNode* call = site.Call;
  const TOvraNodeFrame framed(stack_, call, depth_);
  if (deferred_scopes_ != 0) OpenDeferredScopes();
  result.Clear();
  try {
    CountStep();
    const std::string& name = memo->Member;
    DISPID id = DISPID_UNKNOWN;
    if (!member_ids_.Find(object.Get(), name, id, &memo->Typed, &memo->MemberId)) {
      // No such member: the default properties are tried, as the walk tries them.
      Variant target(object.Get());
      ResolveValue(target, name, result, nullptr, call->Child(1));
      return true;
    }
    // The arguments are read after the member's id was asked, as the walk reads them. A name
    // that is no local (an argument still waiting for its variable among them) or a local that
    // holds an object (a reference among them) takes the general way.
    TSiteArguments values;
    try {
      if (Locals.Generation() != frame.Generation || ScopeLevel != frame.Level || !values.Read(site, frame)) {
        CallMember(object.Get(), id, result, nullptr, call->Child(1), &memo->AsIs);
        return true;
      }
      DISPPARAMS params;
      params.rgvarg = values.Data();
      params.cArgs = static_cast<UINT>(site.Count);
      const WORD flags = AllowMethodCalls ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_PROPERTYGET;
      EXCEPINFO info;
      try {
        CheckInvokeResult(object->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, flags, &params, &result, &info, nullptr), info);
      } catch (const ControlException&) {
        throw;
      } catch (const EvaluateException&) {
        throw;
      } catch (const OvraException&) {
        throw;
      } catch (const AbortException&) {
        throw;
      } catch (const EOleException& e) {
        RethrowCallError(e);
      }
    } catch (const std::exception& e) {
      if (IsPassThrough(e)) throw;
      RaiseDispatchError(object.Get(), OvraErrorMessage(e), name, false);
    }
  } catch (const ControlException&) {
    throw;
  } catch (const EvaluateException&) {
    throw;
  } catch (const AbortException&) {
    throw;
  } catch (const std::exception& e) {
    ReportRuntimeError(call, e);
    throw OvraWrapError(e);
  }
  return true;
}

void TOvra::Call(TNode* node, Variant& result) {
  TNode* x = node->Child(0);
  if (x != nullptr && x->Kind == nkName) {
    if (TSymbol* local = LookupLocal(x)) {
      CallSymbol(local, result, nullptr, node->Child(1));
      return;
    }
  }
  if (x != nullptr && x->Kind == nkMember && CallItemMember(x, node->Child(1), result)) return;
  std::string name;
  TTarget target;
  TNode* arguments = nullptr;
  SplitTarget(node, 1, name, target, arguments);
  Resolve(target, name, result, nullptr, node->Child(1));
}

void TOvra::Assign(TNode* node, Variant& result) {
  TNode* left = node->Child(0);
  TNode* right = node->Child(1);
  if (left != nullptr && left->Kind == nkName) {
    if (TSymbol* local = LookupLocal(left)) {
      // The common case, without argument slots: the same as a put through the script. The
      // right side may delete the variable (SymDelete) unless it is a constant.
      TSymbolRef keep;
      if (right == nullptr || right->Kind != nkConstant) keep = TSymbolRef(local);
      Variant value[1];
      // An object variable is given what the right side is, a variable as itself: it treats
      // a variable differently from the value the variable holds.
      if ((local->VarType() & VT_TYPEMASK) == VT_DISPATCH) {
        Evaluate(right, value[0]);
      } else {
        EvaluateForVariable(right, value[0]);
      }
      if (!local->TryPutPlain(value[0])) {
        Variant ignored;
        if (!keep) keep = TSymbolRef(local);
        local->Call(DISPATCH_PROPERTYPUT, value, ignored);
      }
      result = std::move(value[0]);
      return;
    }
  }
  if (left != nullptr && left->Kind == nkIndex && left->Child(0) != nullptr && left->Child(0)->Kind == nkName) {
    if (TSymbol* local = LookupLocal(left->Child(0))) {
      CallSymbol(local, result, right, left->Child(1));
      return;
    }
  }
  std::string name;
  TTarget target;
  TNode* arguments = nullptr;
  SplitTarget(left, 1, name, target, arguments);
  Resolve(target, name, result, right, arguments);
}

void TOvra::Reference(TNode* node, Variant& result) {
  Variant value;
  Evaluate(node->Child(0), value);
  result = MakeRefOf(value);
}

void TOvra::Dereference(TNode* node, Variant& result) {
  Variant value;
  Evaluate(node->Child(0), value);
  DerefVariant(value);
  if (!value.IsObject()) throw OvraLowLevelException("Dereferencing of non-object is not possible.");
  ComPtr<IQvRefOf> ref = QueryValue<IQvRefOf>(value);
  if (!ref) throw OvraLowLevelException("Dereferencing of non-pointer is not possible.");
  OleCheck(ref->Get_RefValue(&result));
}

void TOvra::CurrentExceptionObject(Variant& result) {
  const auto& current = OvraProcessState().CurrentException;
  if (!current) {
    result.Clear();
    return;
  }
  ComPtr<TQvException> object = MakeComObject<TQvException>(current->Message(), current->OriginalClass, current->Level);
  result = Variant(static_cast<IDispatch*>(static_cast<IQvException*>(object.Get())));
}

}  // namespace qv
