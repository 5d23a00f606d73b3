#include "script/engine/ovra_eval.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <typeinfo>

#include "foundation/system_utils.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/com/variant_ops.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_integer_ops.h"
#include "script/engine/ovra_tokens.h"

namespace qv {

namespace {

// The name of an error's class as the script sees it (EXCEPTION.ClassName_).
std::string ErrorClassName(const std::exception& e) {
  if (auto* ev = dynamic_cast<const EvaluateException*>(&e)) return ev->OriginalClass;
  if (dynamic_cast<const OvraException*>(&e)) return "OvraException";
  if (dynamic_cast<const OvraLowLevelException*>(&e)) return "OvraLowLevelException";
  if (dynamic_cast<const EVariantError*>(&e)) return "EVariantError";
  if (dynamic_cast<const EOleException*>(&e)) return "EOleException";
  if (dynamic_cast<const EOleSysError*>(&e)) return "EOleSysError";
  return "Exception";
}

DWORD HelpContextOf(const std::exception& e) {
  if (auto* ole = dynamic_cast<const EOleException*>(&e)) return ole->HelpContext();
  return 0;
}

// Variant comparison with the unordered outcome for Null.
HRESULT Compare(const Variant& left, const Variant& right) {
  if (left.vt() == VT_I4 && right.vt() == VT_I4) {
    return left.lVal() < right.lVal() ? VARCMP_LT : left.lVal() == right.lVal() ? VARCMP_EQ : VARCMP_GT;
  }
  const HRESULT hr = VarCmp(left, right);
  if (hr != VARCMP_LT && hr != VARCMP_EQ && hr != VARCMP_GT && hr != VARCMP_NULL) throw EVariantError(hr);
  return hr;
}

bool Equal(const Variant& left, const Variant& right) { return Compare(left, right) == VARCMP_EQ; }

// Two plain Integers: the cases the evaluator computes itself, with the Variant library's
// results (an overflowing sum or product falls back to the library, which widens it).
bool BothInt(const Variant& a, const Variant& b) { return a.vt() == VT_I4 && b.vt() == VT_I4; }

bool IsVector(const Variant& v) { return v.IsArray() && v.parray() != nullptr && v.parray()->Dims() == 1; }

}  // namespace

std::string OvraErrorMessage(const std::exception& error) {
  if (auto* ex = dynamic_cast<const Exception*>(&error)) return ex->Message();
  return error.what();
}

std::string UnknownNameMessage(const std::string& name) {
  return "No item (method, function, column, ...) with the name '" + name + "' was found.";
}

bool IsUnknownNameError(const std::exception& error, const std::string& name) {
  // The script site reports the run's error under its own class name: the text tells.
  return SameText(OvraErrorMessage(error), UnknownNameMessage(name));
}

EvaluateException OvraWrapError(const std::exception& error) {
  return EvaluateException(OvraErrorMessage(error), ErrorClassName(error), HelpContextOf(error));
}

TOvraProcessState& OvraProcessState() {
  static TOvraProcessState state;
  return state;
}

bool ValueInArray(const Variant& element, const Variant& container) {
  const Variant& c = container.Deref();
  if (!c.IsArray() || c.parray() == nullptr) return false;
  const SafeArray& a = *c.parray();
  const LONG low = a.LBound(1);
  const LONG high = a.UBound(1);
  std::array<LONG, 3> at{};
  const unsigned dims = a.Dims() > 3 ? 1 : a.Dims();
  for (unsigned d = 1; d < dims; ++d) at[d] = a.LBound(d + 1);
  for (LONG i = low; i <= high; ++i) {
    at[0] = i;
    Variant item;
    if (FAILED(a.GetElement(std::span<const LONG>(at.data(), dims), item))) continue;
    if (Equal(element.Deref(), item.Deref())) return true;
  }
  return false;
}

Variant OvraAdd(const Variant& left, const Variant& right) {
  const bool lv = IsVector(left);
  const bool rv = IsVector(right);
  if (!lv && !rv) return left + right;
  if (lv && rv) {
    std::unique_ptr<SafeArray> result = left.parray()->Copy();
    const SafeArray& r = *right.parray();
    const LONG hl = result->UBound(1);
    const LONG lr = r.LBound(1);
    const LONG hr = r.UBound(1);
    const LONG nr = hr - lr + 1;
    SAFEARRAYBOUND bound = result->Bound(1);
    bound.cElements += static_cast<ULONG>(nr);
    CheckVariantResult(result->Redim(bound));
    for (LONG i = 0; i < nr; ++i) result->Put({hl + 1 + i}, r.Get({lr + i}));
    return Variant::FromArray(std::move(result));
  }
  if (rv) {
    std::unique_ptr<SafeArray> result = right.parray()->Copy();
    const LONG lr = result->LBound(1);
    const LONG hr = result->UBound(1);
    SAFEARRAYBOUND bound = result->Bound(1);
    bound.cElements += 1;
    CheckVariantResult(result->Redim(bound));
    for (LONG i = hr; i >= lr; --i) result->Put({i + 1}, result->Get({i}));
    result->Put({lr}, left);
    return Variant::FromArray(std::move(result));
  }
  std::unique_ptr<SafeArray> result = left.parray()->Copy();
  const LONG hl = result->UBound(1);
  SAFEARRAYBOUND bound = result->Bound(1);
  bound.cElements += 1;
  CheckVariantResult(result->Redim(bound));
  result->Put({hl + 1}, right);
  return Variant::FromArray(std::move(result));
}

bool TOvra::TryFastAssign(TNode* node, Variant& result) {
  const TNode* left = node->Child(0);
  const TNode* right = node->Child(1);
  if (left == nullptr || right == nullptr) return false;
  if (left->Kind != nkName) return left->Kind == nkIndex && TryFastElementAssign(left, right, result);
  TSymbol* local = CachedLocal(left);
  TFastScalar fast;
  if (local == nullptr || !FastExpression(right, fast) || fast.Boolean || !local->TryPutInteger(fast.Integer))
    return false;
  SetIntegerValue(result, fast.Integer);
  return true;
}

bool TOvra::TryFastElementAssign(const TNode* left, const TNode* right, Variant& result) {
  // An element of a local Integer array that is not declared as an object.
  const TSymbol* array =
      left->Child(0) != nullptr && left->Child(0)->Kind == nkName ? CachedLocal(left->Child(0)) : nullptr;
  if (array == nullptr || (array->VarType() & VT_TYPEMASK) == VT_DISPATCH) return false;
  std::int32_t* element = FastElement(left, 0);
  TFastScalar fast;
  if (element == nullptr || !TryFastScalar(right, fast) || fast.Boolean) return false;
  *element = fast.Integer;
  SetIntegerValue(result, fast.Integer);
  return true;
}

void TOvra::FastBlock(TNode* node, Variant& result) {
  struct Depth {
    std::int32_t& depth;
    ~Depth() { --depth; }
  } nested{++depth_};
  result.Clear();
  Block(node, result);
}

bool TOvra::TryFastIf(TNode* node, Variant& result) {
  TFastScalar condition;
  if (node->Child(0) == nullptr || !FastExpression(node->Child(0), condition) || !condition.Boolean) return false;
  struct Depth {
    std::int32_t& depth;
    ~Depth() { --depth; }
  } nested{++depth_};
  result.Clear();
  TNode* chosen = condition.Integer != 0 ? node->Child(1) : node->Child(2);
  if (chosen != nullptr) Evaluate(chosen, result);
  return true;
}

void TOvra::StepLimitReached() {
  throw CancelException("The script stopped after " + std::to_string(StepLimit) + " steps.");
}

void TOvra::Evaluate(TNode* node, Variant& result) {
  if (deferred_scopes_ != 0) [[unlikely]]
    OpenDeferredScopes();
  // Nodes whose own work cannot fail need no frame of their own: an Integer assignment to a
  // local, a block (its statements keep their frames) and its end marker, an IF over an
  // Integer comparison; none under a debugger, which may stop at any node.
  if (node != nullptr && depth_ < OVRA_MAX_EVALUATION_DEPTH && FastPathsAllowed(Engine)) {
    switch (node->Kind) {
      case nkOperation:
        if (node->Token == tkAssign && TryFastAssign(node, result)) return;
        break;
      case nkEmpty:
      case nkEndMarker: result.Clear(); return;
      // Blocks and IFs nest: near the end of the machine stack they take the framed way,
      // which stops the run.
      case nkBlock:
        if (OvraEvaluationStackLow()) break;
        FastBlock(node, result);
        return;
      case nkStatement:
        if (node->Token == tkIf && !OvraEvaluationStackLow() && TryFastIf(node, result)) return;
        break;
      default: break;
    }
  }
  EvaluateFramed(node, result);
}

void TOvra::EvaluateFramed(TNode* node, Variant& result, const TCompiledStatement* compiled, TSlotFrame* frame) {
  const TOvraNodeFrame framed(stack_, node, depth_);
  if (compiled == nullptr && deferred_scopes_ != 0) OpenDeferredScopes();
  result.Clear();
  if (node == nullptr) return;
  try {
    if (depth_ > OVRA_MAX_EVALUATION_DEPTH || OvraEvaluationStackLow())
      throw OvraLowLevelException("Script nesting too deep.");
    CountStep();
    if (compiled != nullptr) {
      CompiledStatement(compiled, *frame, result);
      return;
    }
    if (Engine != nullptr && Engine->Debugger != nullptr && node->Kind != nkBlock) StepHook(node);
    EvaluateNode(node, result);
  } catch (const ControlException&) {
    throw;
  } catch (const EvaluateException&) {
    throw;
  } catch (const AbortException&) {
    throw;
  } catch (const std::exception& e) {
    ReportRuntimeError(node, e);
    throw OvraWrapError(e);
  }
}

// The Integer a constant or a cached local holds.
inline bool TOvra::FastLeaf(const TNode* node, std::int32_t& out) const noexcept {
  if (node->Kind == nkConstant) {
    if (node->Value.vt() != VT_I4) return false;
    out = node->Value.lVal();
    return true;
  }
  if (node->Kind != nkName) return false;
  const TSymbol* symbol = CachedLocal(node);
  if (symbol == nullptr || symbol->Value().vt() != VT_I4) return false;
  out = symbol->Value().lVal();
  return true;
}

std::int32_t* TOvra::FastElement(const TNode* node, std::int32_t depth) const noexcept {
  const TNode* x = node->Child(0);
  const TNode* index = node->Child(1);
  if (x == nullptr || x->Kind != nkName || index == nullptr || index->Next != nullptr) return nullptr;
  const TSymbol* symbol = CachedLocal(x);
  if (symbol == nullptr) return nullptr;
  const Variant& v = symbol->Value();
  if (v.vt() != (VT_ARRAY | VT_I4) || v.parray() == nullptr || v.parray()->Dims() != 1) return nullptr;
  TFastScalar at;
  if (!TryFastScalar(index, at, depth + 1) || at.Boolean) return nullptr;
  const SafeArray& array = *v.parray();
  LONG low = 0;
  LONG high = 0;
  if (FAILED(array.GetLBound(1, low)) || FAILED(array.GetUBound(1, high)) || at.Integer < low || at.Integer > high)
    return nullptr;
  return static_cast<std::int32_t*>(array.Data()) + (at.Integer - low);
}

// An Integer operand: constants and cached locals are read here, anything else recurses.
inline bool TOvra::FastOperand(const TNode* node, std::int32_t& out, std::int32_t depth) const noexcept {
  if (node->Kind == nkConstant || node->Kind == nkName) return FastLeaf(node, out);
  TFastScalar value;
  if (!TryFastScalar(node, value, depth) || value.Boolean) return false;
  out = value.Integer;
  return true;
}

bool TOvra::TryFastScalar(const TNode* node, TFastScalar& out, std::int32_t depth) const noexcept {
  switch (node->Kind) {
    case nkConstant:
    case nkName: out.Boolean = false; return FastLeaf(node, out.Integer);
    case nkIndex: {
      const std::int32_t* element = depth > 32 ? nullptr : FastElement(node, depth);
      if (element == nullptr) return false;
      out = TFastScalar{false, *element};
      return true;
    }
    case nkOperation: break;
    default: return false;
  }
  std::uint8_t op = node->FastOperator;
  if (op == foUnknown) node->FastOperator = op = ClassifyFastOperator(node);
  // Deep trees go the framed way, which guards the machine stack.
  if (op == foNone || depth > 32) return false;
  std::int32_t a = 0;
  if (!FastOperand(node->Children[0], a, depth + 1)) return false;
  if (op == foNegate) {
    if (a == INT32_MIN) return false;
    out = TFastScalar{false, -a};
    return true;
  }
  std::int32_t b = 0;
  if (!FastOperand(node->Children[1], b, depth + 1)) return false;
  return ApplyFastOperator(op, a, b, out.Boolean, out.Integer);
}

inline bool TOvra::FastExpression(const TNode* node, TFastScalar& out) const noexcept {
  // An operator over two leaves, already classified, is computed here without a call.
  if (node->Kind == nkOperation && node->FastOperator > foNegate) {
    const TNode* l = node->Children[0];
    const TNode* r = node->Children[1];
    if ((l->Kind == nkConstant || l->Kind == nkName) && (r->Kind == nkConstant || r->Kind == nkName)) {
      std::int32_t a = 0;
      std::int32_t b = 0;
      return FastLeaf(l, a) && FastLeaf(r, b) && ApplyFastOperator(node->FastOperator, a, b, out.Boolean, out.Integer);
    }
  }
  return TryFastScalar(node, out);
}

void TOvra::EvaluateValue(TNode* node, Variant& result) {
  if (deferred_scopes_ != 0) [[unlikely]]
    OpenDeferredScopes();
  // Leaves that cannot fail are read directly: a constant, and a local variable's value;
  // Integer arithmetic and comparisons over them are computed without a frame of their own;
  // not under a debugger, which may stop at any node.
  if (node != nullptr && FastPathsAllowed(Engine)) {
    if (node->Kind == nkConstant) {
      AssignVariant(result, node->Value);
      return;
    }
    if (node->Kind == nkName) {
      if (TSymbol* symbol = CachedLocal(node)) {
        const Variant& value = symbol->Value();
        AssignVariant(result, value.IsByRef() ? value.Deref() : value);
        if (result.IsObject()) ResolveDefaultProperty(result, false);
        return;
      }
    }
    if (node->Kind == nkOperation) {
      TFastScalar fast;
      if (TryFastScalar(node, fast)) {
        if (fast.Boolean) {
          result = Variant(fast.Integer != 0);
        } else {
          SetIntegerValue(result, fast.Integer);
        }
        return;
      }
    }
  }
  Evaluate(node, result);
  if (result.IsObject()) {
    ResolveDefaultProperty(result, false);
  } else if (result.IsByRef()) {
    result = Variant(result.Deref());
  }
}

bool TOvra::Truth(TNode* node) {
  TFastScalar fast;
  if (node != nullptr && node->Kind == nkOperation && FastPathsAllowed(Engine) && FastExpression(node, fast) &&
      fast.Boolean)
    return fast.Integer != 0;
  Variant v;
  EvaluateValue(node, v);
  return v.ToBool();
}

std::int32_t TOvra::IntegerOf(TNode* node) {
  TFastScalar fast;
  if (node != nullptr && FastPathsAllowed(Engine) && TryFastScalar(node, fast) && !fast.Boolean) return fast.Integer;
  Variant v;
  EvaluateValue(node, v);
  return v.ToInt();
}

void TOvra::Run(TNode* tree, Variant& result) {
  // Names are remembered for one run: looked up afresh in the next one, and after a nested
  // run, in the rest of this one; outside a run nothing is remembered.
  struct TRunMemos {
    TOvra& ovra;
    // They go with the compiled form: the walk alone remembers nothing.
    explicit TRunMemos(TOvra& o) : ovra(o) {
      ++ovra.runs_;
      ovra.run_serial_ = OvraCompiledFormEnabled() ? NextTableGeneration() : 0;
    }
    TRunMemos(const TRunMemos&) = delete;
    TRunMemos& operator=(const TRunMemos&) = delete;
    ~TRunMemos() { ovra.run_serial_ = --ovra.runs_ == 0 || !OvraCompiledFormEnabled() ? 0 : NextTableGeneration(); }
  } memos(*this);
  try {
    if (tree != nullptr && OvraCompiledFormEnabled() && FastPathsAllowed(Engine)) {
      if (!tree->Compiled) tree->Compiled = std::make_shared<const TOvraCompiledTree>(tree);
      RunCompiled(*tree->Compiled, tree, result);
    } else {
      Evaluate(tree, result);
    }
  } catch (ExitException& e) {
    result = std::move(e.Result);
  } catch (const CancelException&) {
    throw;
  } catch (const ControlException&) {}
}

void TOvra::ReportRuntimeError(TNode* node, const std::exception& error) {
  const TOvraProcessState& state = OvraProcessState();
  if ((state.TryDepth > 0 && !state.ReportInTry) || !ReportErrors) return;
  if (stack_ != nullptr) {
    if (TOvraStackEntry* top = stack_->Top()) top->CurrentNode = node;
  }
  TOvraRuntimeError report;
  report.Message = OvraErrorMessage(error);
  report.Line = static_cast<std::int32_t>(node->Line);
  report.Start = node->Start == NODE_NO_SPAN ? -1 : static_cast<std::int32_t>(node->Start);
  report.Length = node->Length;
  ErrorInfo = TOvraErrorInfo{"Ovra Script", report.Message, E_FAIL};
  IOvraDebugHook* debugger = nullptr;
  if (Engine != nullptr) debugger = Engine->Debugger != nullptr ? Engine->Debugger : Engine->DebugSite;
  if (debugger == nullptr) {
    if (OnScriptError) OnScriptError(report);
    return;
  }
  bool call_on_script_error = false;
  StepAction = debugger->HandleRuntimeError(*this, report, call_on_script_error);
  if (call_on_script_error && OnScriptError) OnScriptError(report);
  if (StepAction == OVRA_STEP_ABORT) {
    LastStepLine = -1;
    StepAction = OVRA_STEP_CONTINUE;
    throw AbortException();
  }
}

void TOvra::EvaluateNode(TNode* node, Variant& result) {
  switch (node->Kind) {
    case 0: throw OvraLowLevelException("Invalid Instruction.");
    case nkToken:
      if (node->Token == tkNil) {
        result = Variant(0);
      } else if (node->Token == tkNull) {
        result = Variant::Null();
      } else {
        std::string name;
        TokenDisplayName(node->Token, name);
        result = Variant(name);
      }
      return;
    case nkName:
      if (TSymbol* symbol = LookupLocal(node)) {
        result = symbol->AsDispatch();
      } else {
        LookupInScope(node->Value.ToString(), node, result, nullptr, nullptr);
      }
      return;
    case nkSpecial: HostValue(node, result); return;
    case nkConstant: AssignVariant(result, node->Value); return;
    case nkPropDecl:
    case nkPropSection:
    case nkConstDecl:
    case nkGlobalDecl:
    case nkVarDecl:
    case nkTypeDecl:  // a chain that starts with TYPE entries goes on with the others
      Declare(node);
      return;
    case nkArray: ArrayConstructor(node, result); return;
    case nkOperation: Operation(node, result); return;
    case nkStatement: Statement(node, result); return;
    case nkCall:
    case nkIndex: Call(node, result); return;
    case nkReference: Reference(node, result); return;
    case nkDereference: Dereference(node, result); return;
    case nkMember: {
      Variant target;
      Evaluate(node->Child(0), target);
      const std::string name = node->Child(1) != nullptr ? node->Child(1)->Value.ToString() : std::string();
      ResolveValue(target, name, result, nullptr, nullptr);
      return;
    }
    case nkBlock: Block(node, result); return;
    case nkDebug: OvraProcessState().ReportInTry = Truth(node->Child(1)); return;
    case nkRaise: Raise(node); return;
    case nkException: CurrentExceptionObject(result); return;
    default: return;
  }
}

void TOvra::ArrayConstructor(TNode* node, Variant& result) {
  std::size_t count = 0;
  for (TNode* e = node->Child(0); e != nullptr; e = e->Next) ++count;
  if (count == 0) return;
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
  LONG i = 0;
  for (TNode* e = node->Child(0); e != nullptr; e = e->Next, ++i) {
    Variant v;
    Evaluate(e, v);
    array->Put({i}, v);
  }
  result = Variant::FromArray(std::move(array));
}

void TOvra::Operation(TNode* node, Variant& result) {
  TNode* l = node->Child(0);
  TNode* r = node->Child(1);
  Variant a;
  Variant b;
  switch (node->Token) {
    case '+':
      if (r == nullptr) {
        Evaluate(l, result);
        return;
      }
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      if (BothInt(a, b)) {
        std::int32_t sum;
        if (!__builtin_add_overflow(a.lVal(), b.lVal(), &sum)) {
          result = Variant(sum);
          return;
        }
      }
      result = OvraAdd(a, b);
      return;
    case '-':
      EvaluateValue(l, a);
      if (r == nullptr) {
        result = -a;
        return;
      }
      EvaluateValue(r, b);
      if (BothInt(a, b)) {
        std::int32_t difference;
        if (!__builtin_sub_overflow(a.lVal(), b.lVal(), &difference)) {
          result = Variant(difference);
          return;
        }
      }
      result = a - b;
      return;
    case '*':
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      if (BothInt(a, b)) {
        std::int32_t product;
        if (!__builtin_mul_overflow(a.lVal(), b.lVal(), &product)) {
          result = Variant(product);
          return;
        }
      }
      result = a * b;
      return;
    case '/':
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      CheckVariantResult(VarDiv(a, b, result));
      return;
    case tkDiv:
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      if (BothInt(a, b) && b.lVal() != 0 && !(b.lVal() == -1 && a.lVal() == INT32_MIN)) {
        result = Variant(a.lVal() / b.lVal());
        return;
      }
      CheckVariantResult(VarIdiv(a, b, result));
      return;
    case tkMod:
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      if (BothInt(a, b) && b.lVal() != 0 && b.lVal() != -1) {
        result = Variant(a.lVal() % b.lVal());
        return;
      }
      CheckVariantResult(VarMod(a, b, result));
      return;
    case tkShl:
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      CheckVariantResult(VarShl(a, b, result));
      return;
    case tkShr:
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      CheckVariantResult(VarShr(a, b, result));
      return;
    case tkBitAnd:
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      result = Variant(a.ToInt() & b.ToInt());
      return;
    case tkBitOr:
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      result = Variant(a.ToInt() | b.ToInt());
      return;
    case tkXor:
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      result = Variant(a.ToInt() ^ b.ToInt());
      return;
    case tkAnd:
      if (!Truth(l)) {
        result = Variant(false);
        return;
      }
      EvaluateValue(r, result);
      return;
    case tkOr:
      if (Truth(l)) {
        result = Variant(true);
        return;
      }
      EvaluateValue(r, result);
      return;
    case tkNot:
      EvaluateValue(l, a);
      result = Variant(a.IsNull() ? true : !a.ToBool());
      return;
    case tkEqual:
    case tkLike:
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      result = Variant(Compare(a, b) == VARCMP_EQ);
      return;
    case tkNotEqual:
    case tkLess:
    case tkLessEqual:
    case tkGreater:
    case tkGreaterEqual: {
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      const HRESULT c = Compare(a, b);
      bool outcome = false;
      switch (node->Token) {
        case tkNotEqual: outcome = c != VARCMP_EQ; break;
        case tkLess: outcome = c == VARCMP_LT; break;
        case tkLessEqual: outcome = c == VARCMP_LT || c == VARCMP_EQ; break;
        case tkGreater: outcome = c == VARCMP_GT || c == VARCMP_NULL; break;
        default: outcome = c != VARCMP_LT; break;
      }
      result = Variant(outcome);
      return;
    }
    case tkIn:
      EvaluateValue(r, b);
      EvaluateValue(l, a);
      result = Variant(ValueInArray(a, b));
      return;
    case tkSoundsLike: {
      EvaluateValue(l, a);
      EvaluateValue(r, b);
      const std::string c1 = Soundex(a.ToString());
      const std::string c2 = Soundex(b.ToString());
      std::size_t i = 0;
      while (i < c1.size() && i < c2.size() && (c1[i] == c2[i] || c1[i] == '0' || c2[i] == '0')) ++i;
      result = Variant(i >= c1.size());
      return;
    }
    case '?': {
      EvaluateValue(l, a);
      const bool first = !a.IsNull() && a.ToBool();
      EvaluateValue(first ? r : node->Child(2), result);
      return;
    }
    case tkAssign: Assign(node, result); return;
    case tkStart: StartWindow(node, result); return;
    default: {
      throw OvraLowLevelException("Operator " + std::to_string(node->Token) + " not implemented!");
    }
  }
}

void TOvra::Chain(TNode* first, Variant& result) {
  for (TNode* s = first; s != nullptr; s = s->Next) Evaluate(s, result);
}

void TOvra::BlockDeclarations(TNode* node) {
  TNode* declarations = node->Child(0);
  if (declarations == nullptr) return;
  // The declaration node runs its whole chain, at the enclosing level.
  SuppressStepping();
  --ScopeLevel;
  try {
    Variant ignored;
    Evaluate(declarations, ignored);
  } catch (...) {
    ResumeStepping();
    ++ScopeLevel;
    throw;
  }
  ResumeStepping();
  ++ScopeLevel;
}

void TOvra::Block(TNode* node, Variant& result) {
  EnterScope();
  try {
    BlockDeclarations(node);
    Chain(node->Child(1), result);
  } catch (const LeaveException&) {
  } catch (...) {
    LeaveScope();
    throw;
  }
  LeaveScope();
}

void TOvra::Statement(TNode* node, Variant& result) {
  switch (node->Token) {
    case tkIf:
      if (Truth(node->Child(0))) {
        Evaluate(node->Child(1), result);
      } else if (node->Child(2) != nullptr) {
        Evaluate(node->Child(2), result);
      }
      return;
    case tkWhile:
      try {
        while (Truth(node->Child(0))) {
          try {
            Evaluate(node->Child(1), result);
          } catch (const ContinueException&) {}
          NextRound();
        }
      } catch (const BreakException&) {
        result.Clear();
      }
      return;
    case tkRepeat:
      try {
        for (;;) {
          try {
            Evaluate(node->Child(1), result);
          } catch (const ContinueException&) {
          } catch (const LeaveException&) {}
          NextRound();
          if (Truth(node->Child(0))) break;
        }
      } catch (const BreakException&) {
        result.Clear();
      }
      return;
    case tkFor: For(node); return;
    case tkCase: Case(node); return;
    case tkWith: With(node); return;
    case tkTry: Try(node, result); return;
    case tkBreak: throw BreakException();
    case tkContinue: throw ContinueException();
    case tkLeave: throw LeaveException();
    case tkExit: {
      TOvraStackEntry* top = stack_ != nullptr ? stack_->Top() : nullptr;
      throw ExitException(top != nullptr ? top->Result : Variant());
    }
    case tkClose:
    case tkInvoke:
    case tkRestart: HostStatement(node); return;
    case tkYield:
      if (Engine == nullptr) {
        OvraDefaultPumpMessages();
      } else if (Engine->PumpMessages) {
        Engine->PumpMessages();
      }
      return;
    case tkDialog: Dialog(node); return;
    default: throw OvraLowLevelException("Operator " + std::to_string(node->Token) + " not implemented!");
  }
}

void TOvra::For(TNode* node, const TCompiledStatement* compiled_body, TSlotFrame* frame) {
  try {
    const std::int32_t start = IntegerOf(node->Child(1));
    const std::int32_t limit = IntegerOf(node->Child(2));
    TNode* step_node = node->Child(3);
    std::int32_t step = 1;
    if (step_node != nullptr && step_node->Kind != nkEmpty) {
      step = IntegerOf(step_node);
      // A DOWNTO loop counts down by the size of its step, whatever its sign.
      if (node->Value.vt() == VT_BOOL && node->Value.ToBool()) step = step < 0 ? step : -step;
    }
    TNode* var_node = node->Child(0);
    const std::string name = var_node != nullptr ? var_node->Value.ToString() : std::string();
    MakePendingArguments();
    TSymbol* variable = var_node != nullptr && var_node->Kind == nkName ? Locals.Lookup(ScopeLevel, name) : nullptr;
    if (variable == nullptr || variable->Kind() == SYM_GLOBAL)
      throw OvraLowLevelException("Loop control variable '" + name + "' was never defined.");
    // The body may delete the variable from its table (SymDelete); the loop still counts in it.
    const TSymbolRef keep(variable);
    variable->MutableValue() = Variant(start);
    std::int64_t i = start;
    // A negative step with equal bounds runs once, as an ascending loop does.
    const bool up = step >= 0 && start <= limit;
    const bool down = step <= 0 && (step < 0 ? start >= limit : start > limit);
    if (frame != nullptr) {
      CompiledForLoop(TForRange{variable, i, limit, step, up, down}, compiled_body, *frame);
      return;
    }
    TNode* body = node->Child(4);
    Variant ignored;
    while ((up && i <= limit) || (down && i >= limit)) {
      try {
        Evaluate(body, ignored);
      } catch (const ContinueException&) {}
      NextRound();
      i += step;
      SetIntegerValue(variable->MutableValue(), static_cast<std::int32_t>(i));
    }
  } catch (const BreakException&) {}
}

void TOvra::Case(TNode* node) {
  Variant selector;
  EvaluateValue(node->Child(0), selector);
  TNode* chosen = nullptr;
  // An Integer selector meets Integer constant labels without evaluating them.
  const bool integer_selector = selector.vt() == VT_I4 && FastPathsAllowed(Engine);
  auto matches = [&](TNode* label) {
    if (integer_selector && label != nullptr && label->Kind == nkConstant && label->Value.vt() == VT_I4)
      return label->Value.lVal() == selector.lVal();
    Variant v;
    EvaluateValue(label, v);
    return Equal(v, selector);
  };
  SuppressStepping();
  try {
    for (TNode* arm = node->Child(1); arm != nullptr && chosen == nullptr; arm = arm->Next) {
      if (arm->Kind != nkCaseArm) continue;
      TNode* label = arm->Child(0);
      bool match = matches(label);
      if (!match) {
        for (TNode* more = label != nullptr ? label->Next : nullptr; more != nullptr; more = more->Next) {
          if (matches(more)) match = true;
        }
      }
      if (match) chosen = arm;
    }
  } catch (...) {
    ResumeStepping();
    throw;
  }
  ResumeStepping();
  Variant ignored;
  if (chosen != nullptr) {
    Evaluate(chosen->Child(1), ignored);
  } else if (node->Child(2) != nullptr) {
    Evaluate(node->Child(2), ignored);
  }
}

void TOvra::With(TNode* node) {
  const std::size_t with_count = WithObjects.size();
  try {
    for (TNode* e = node->Child(0); e != nullptr; e = e->Next) {
      Variant v;
      Evaluate(e, v);
      DerefVariant(v);
      if (AnswersInterface(v, ISymbol::kIID)) {
        // A variable stands for the object it holds.
        bool got = false;
        IgnoreFailure("a value without a default property ends the walk",
                      [&] { got = TryResolveDefaultProperty(v, false); });
        if (!got) break;
      }
      const Variant& d = v.Deref();
      if (d.vt() == VT_DISPATCH && d.pdispVal() != nullptr) WithObjects.insert(WithObjects.begin(), d);
    }
    Variant ignored;
    Evaluate(node->Child(1), ignored);
  } catch (...) {
    while (WithObjects.size() > with_count) WithObjects.erase(WithObjects.begin());
    throw;
  }
  while (WithObjects.size() > with_count) WithObjects.erase(WithObjects.begin());
}

void TOvra::Try(TNode* node, Variant& result) {
  TOvraProcessState& state = OvraProcessState();
  const std::int32_t saved = state.TryDepth;
  struct RestoreDepth {
    TOvraProcessState& state;
    std::int32_t saved;
    ~RestoreDepth() { state.TryDepth = saved; }
  } restore{state, saved};
  TNode* except_part = node->Child(1);
  TNode* finally_part = node->Child(2);
  Variant ignored;
  std::shared_ptr<EvaluateException> handled;
  // What a FINALLY after a handled error raises again: the error itself, so that a debugger
  // stop stays a stop and is not turned into a run-time error.
  std::exception_ptr original;
  ++state.TryDepth;
  try {
    Evaluate(node->Child(0), result);
  } catch (const ControlException&) {
    state.TryDepth = saved;
    if (finally_part != nullptr) Evaluate(finally_part, ignored);
    throw;
  } catch (const EvaluateException& e) {
    handled = std::make_shared<EvaluateException>(e);
    original = std::current_exception();
  } catch (const AbortException& e) {
    handled = std::make_shared<EvaluateException>(e.Message(), "AbortException", e.HelpContext(), -1);
    original = std::current_exception();
  } catch (const std::exception& e) {
    handled = std::make_shared<EvaluateException>(OvraErrorMessage(e), ErrorClassName(e), HelpContextOf(e), -1);
    original = std::current_exception();
  }
  state.TryDepth = saved;
  if (!handled) {
    if (finally_part != nullptr) Evaluate(finally_part, ignored);
    return;
  }
  state.CurrentException = handled;
  if (except_part != nullptr) {
    try {
      Evaluate(except_part, ignored);
    } catch (...) {
      state.CurrentException.reset();
      if (finally_part != nullptr) Evaluate(finally_part, ignored);
      throw;
    }
  }
  state.CurrentException.reset();
  if (finally_part != nullptr) {
    Evaluate(finally_part, ignored);
    std::rethrow_exception(original);
  }
}

void TOvra::Raise(TNode* node) {
  TNode* first = node->Child(1);
  TNode* second = node->Child(2);
  if (first == nullptr) {
    const auto& current = OvraProcessState().CurrentException;
    if (!current) throw Exception("You cannot use a plain raise when there is no except block!");
    throw EvaluateException(*current);
  }
  if (second == nullptr) {
    Variant message;
    EvaluateValue(first, message);
    throw OvraException(message.ToString(), -1);
  }
  // RAISE code, message: the parser keeps the message first; it is evaluated first.
  Variant message;
  EvaluateValue(first, message);
  const std::int32_t code = IntegerOf(second);
  throw OvraException(message.ToString(), code);
}

}  // namespace qv
