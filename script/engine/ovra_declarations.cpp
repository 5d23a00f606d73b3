// Declarations of Ovra (GLOBAL, CONST, VAR, TYPE, PROPS) and the variables interface of a
// script object, plus the link between a script and its engine (globals, stack).

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {

namespace {

// Element type of a declared array: objects and Variants are held as Variants.
VARTYPE ElementVarType(std::int32_t resolved) {
  switch (resolved & VT_TYPEMASK) {
    case VT_DISPATCH:
    case VT_VARIANT: return VT_VARIANT;
    default: return static_cast<VARTYPE>(resolved & VT_TYPEMASK);
  }
}

std::string NameOf(const TNode* node) { return node != nullptr ? node->Value.ToString() : std::string(); }

}  // namespace

Variant OvraPlainValue(const Variant& value) {
  ComPtr<ISymbol> symbol = QueryValue<ISymbol>(value);
  if (!symbol) return value.Deref();
  const Variant missing = Variant::Missing();
  Variant plain;
  OleCheck(symbol->Get_SymValue(missing, missing, missing, &plain));
  return plain;
}

TOvra::TOvra(TOvraEngineCore* engine) : Engine(engine), stack_(engine != nullptr ? &engine->Stack : nullptr) {
  if (Engine != nullptr) {
    Engine->AddScript(this);
    Locals.TypeLibs = &Engine->TypeLibs;
  }
}

TOvra::~TOvra() {
  if (Engine != nullptr) Engine->RemoveScript(this);
}

TSymbolTable& TOvra::GlobalTable() noexcept {
  if (Host != nullptr) {
    if (TSymbolTable* globals = Host->Globals()) return *globals;
  }
  if (Engine != nullptr) return Engine->Globals;
  if (!own_globals_) own_globals_ = std::make_unique<TSymbolTable>();
  return *own_globals_;
}

void TOvra::Declare(TNode* node) {
  for (TNode* d = node; d != nullptr; d = d->Next) {
    try {
      switch (d->Kind) {
        case nkGlobalDecl:
        case nkConstDecl: DeclareGlobal(d); break;
        case nkVarDecl: DeclareVariables(d); break;
        case nkPropSection:
          DeclareProperties(d);
          // The section's further entries follow it in the chain and were declared with it.
          while (d->Next != nullptr && d->Next->Kind == nkPropDecl) d = d->Next;
          break;
        case nkPropDecl: DeclareProperty(d); break;
        default: break;  // TYPE names are read where a variable's type is resolved
      }
    } catch (const ControlException&) {
      throw;
    } catch (const EvaluateException&) {
      throw;
    } catch (const OvraException&) {
      throw;
    } catch (const AbortException&) {
      throw;
    } catch (const std::exception& e) {
      ReportRuntimeError(d, e);
      throw OvraWrapError(e);
    }
  }
}

void TOvra::DeclareGlobal(TNode* node) {
  const std::string name = NameOf(node->Child(0));
  const TOvraDeclaredType type = GetDeclaredType(node->Child(1));
  // A second run finds the global made by the first and keeps its current value.
  if (GlobalExists(name)) return;
  TSymbol* symbol = NewSymbol(true, name, type.TypeName, type.Bounds);
  if (!type.Initial.IsMissing()) {
    symbol->SetRawValue(type.Initial);
  } else if (TNode* initializer = node->Child(2)) {
    Variant value;
    EvaluateValue(initializer, value);
    symbol->SetSymValue(value);
  }
}

void TOvra::DeclareVariables(TNode* node) {
  for (TNode* name = node->Child(0); name != nullptr; name = name->Next) {
    const TOvraDeclaredType type = GetDeclaredType(node->Child(1));
    TSymbol* symbol = NewSymbol(false, NameOf(name), type.TypeName, type.Bounds);
    if (!type.Initial.IsMissing()) symbol->SetRawValue(type.Initial);
  }
}

void TOvra::DeclareProperties(TNode* section) {
  struct ClearTarget {
    Variant& target;
    ~ClearTarget() { target.Clear(); }
  } clear{PropsTarget};
  Variant target;
  Evaluate(section->Child(0), target);
  // A variable that holds the object stands for the object.
  target = OvraPlainValue(target);
  const Variant& object = target.Deref();
  if (object.vt() != VT_DISPATCH) throw OvraLowLevelException("Properties can only be defined for objects.");
  PropsTarget = object;
  if (object.pdispVal() == nullptr) throw OvraLowLevelException("Properties can not be attached to a nil object.");
  DeclareProperty(section->Child(1));
  for (TNode* d = section->Next; d != nullptr && d->Kind == nkPropDecl; d = d->Next) DeclareProperty(d);
}

TOvraDeclaredType TOvra::GetDeclaredType(TNode* type) {
  TOvraDeclaredType result;
  if (type == nullptr) return result;
  switch (type->Kind) {
    case nkName:
    case nkConstant: result.TypeName = type->Value.ToString(); return result;
    case nkArrayType: {
      std::size_t count = 0;
      for (TNode* range = type->Child(0); range != nullptr; range = range->Next) ++count;
      if (count > 3) throw OvraLowLevelException("Only three dimensional arrays are supported by Ovra.");
      std::size_t slot = 0;
      for (TNode* range = type->Child(0); range != nullptr; range = range->Next) {
        if (range->Kind != nkRange) throw OvraLowLevelException("Array dimensions must be ranges.");
        EvaluateValue(range->Child(0), result.Bounds[slot++]);
        EvaluateValue(range->Child(1), result.Bounds[slot++]);
      }
      TNode* element = type->Child(1);
      if (element == nullptr || element->Kind != nkName)
        throw OvraLowLevelException("Arrays of complex types are not supported by Ovra.");
      result.TypeName = element->Value.ToString();
      return result;
    }
    case nkDataSetType: {
      Variant key;
      EvaluateValue(type->Child(0), key);
      result.TypeName = key.IsString() ? "TDataSet['" + key.ToString() + "']" : "TDataSet[" + key.ToString() + "]";
      IQvOvraGlobals* host = HostGlobals();
      result.Initial.Clear();
      if (host != nullptr) {
        IDispatch* component = nullptr;
        OleCheck(host->LoadComponentDispatch(key, -1, &component));
        result.Initial = Variant(component);
        if (component != nullptr) component->Release();
      }
      const Variant& component = result.Initial.Deref();
      if (host == nullptr) throw EVariantError(DISP_E_TYPEMISMATCH, "Invalid variant operation");
      if (component.vt() != VT_DISPATCH || component.pdispVal() == nullptr)
        throw OvraLowLevelException("No data set component was found for " + result.TypeName + ".");
      CallByName(component.pdispVal(), "Active", DISPATCH_PROPERTYPUT, {Variant(true)});
      return result;
    }
    default: throw OvraLowLevelException("Unknown variable type.");
  }
}

TSymbol* TOvra::NewSymbol(bool global, const std::string& name, const std::string& type_name,
                          std::span<const Variant, 6> bounds) {
  // The bounds are checked before the symbol exists, so that a refused call leaves nothing.
  const bool is_array = !bounds[0].IsMissing();
  std::vector<SAFEARRAYBOUND> dims;
  if (is_array) {
    for (std::size_t d = 0; d < 3; ++d) {
      const Variant& low = bounds[2 * d];
      const Variant& high = bounds[2 * d + 1];
      if (low.IsMissing()) break;
      if (high.IsMissing()) throw OvraLowLevelException("Array limits must be specified in pairs.");
      const std::int32_t lo = low.ToInt();
      const std::int32_t hi = high.ToInt();
      if (hi < lo - 1) throw OvraLowLevelException("Invalid array bounds for '" + name + "'.");
      dims.push_back(SAFEARRAYBOUND{static_cast<ULONG>(static_cast<std::int64_t>(hi) - lo + 1), lo});
    }
  }
  if (!global) MakePendingArguments();
  TSymbolTable& table = global ? GlobalTable() : Locals;
  TSymbol* symbol = table.Add(global ? 0 : ScopeLevel, name, type_name);
  if (symbol == nullptr) throw OvraLowLevelException("Out of memory allocating variable '" + name + "'.");
  symbol->SetMadeByInterface();
  if (is_array) {
    std::unique_ptr<SafeArray> array;
    const HRESULT hr = SafeArray::Create(ElementVarType(symbol->VarType()), dims, array);
    if (FAILED(hr)) {
      table.Remove(symbol);
      throw EVariantError(hr);
    }
    symbol->SetRawValue(Variant::FromArray(std::move(array)));
    symbol->SetArrayFlag();
  }
  return symbol;
}

void TOvra::DeleteGlobal(const std::string& name) {
  TSymbolTable& table = GlobalTable();
  TSymbol* symbol = table.Lookup(0, name);
  if (symbol == nullptr) throw Exception("Variable '" + name + "' was not found for deletion.");
  if (!symbol->MadeByInterface()) throw Exception("Variable '" + name + "' was not allocated with NewGlobalXXXSymbol.");
  table.Remove(symbol);
}

void TOvra::DeleteVariable(const std::string& name) {
  MakePendingArguments();
  TSymbol* symbol = Locals.Lookup(ScopeLevel, name);
  if (symbol == nullptr) throw Exception("Variable '" + name + "' was not found for deletion.");
  if (!symbol->MadeByInterface()) throw Exception("Variable '" + name + "' was not allocated with NewLocalXXXSymbol.");
  Locals.Remove(symbol);
}

TSymbol* TOvra::Variable(const std::string& name) const {
  const_cast<TOvra*>(this)->MakePendingArguments();
  TSymbol* symbol = Locals.Lookup(ScopeLevel, name);
  if (symbol == nullptr) throw Exception("Local variable '" + name + "' not found.");
  return symbol;
}

TSymbol* TOvra::Global(const std::string& name) const {
  TSymbol* symbol = GlobalTable().Lookup(0, name);
  if (symbol == nullptr) throw Exception("Global variable '" + name + "' not found.");
  return symbol;
}

TSymbol* TOvra::Sym(const std::string& name) const {
  const_cast<TOvra*>(this)->MakePendingArguments();
  TSymbol* symbol = Locals.Lookup(ScopeLevel, name);
  if (symbol == nullptr) symbol = GlobalTable().Lookup(0, name);
  if (symbol == nullptr) throw Exception("Global or Local variable '" + name + "' not found.");
  return symbol;
}

bool TOvra::VariableExists(const std::string& name) const {
  const_cast<TOvra*>(this)->MakePendingArguments();
  return Locals.Lookup(ScopeLevel, name) != nullptr;
}

bool TOvra::GlobalExists(const std::string& name) const { return GlobalTable().Lookup(0, name) != nullptr; }

Variant TOvra::GetResult() const {
  const TOvraStackEntry* top = stack_ != nullptr ? stack_->Top() : nullptr;
  if (top == nullptr) throw Exception("Result is only available while a script runs.");
  return top->Result;
}

void TOvra::SetResult(const Variant& value) {
  TOvraStackEntry* top = stack_ != nullptr ? stack_->Top() : nullptr;
  if (top == nullptr) throw Exception("Result is only available while a script runs.");
  top->Result = OvraPlainValue(value);
}

void TOvra::SetIntegerResult(std::int32_t value) {
  TOvraStackEntry* top = stack_ != nullptr ? stack_->Top() : nullptr;
  if (top == nullptr) throw Exception("Result is only available while a script runs.");
  SetIntegerValue(top->Result, value);
}

}  // namespace qv

namespace qv {

void TOvra::DeclareProperty(TNode* node) {
  const Variant& target = PropsTarget.Deref();
  if (target.vt() != VT_DISPATCH || target.pdispVal() == nullptr)
    throw OvraLowLevelException("Properties can not be attached to a nil object.");
  IDispatch* object = target.pdispVal();
  const std::string name = NameOf(node->Child(0));
  TNode* type_node = node->Child(1);
  TNode* initializer = node->Child(2);
  // "p = value" brings its value in the type's place; only a class reference ("~...")
  // is a type written as a constant.
  if (initializer == nullptr && type_node != nullptr && type_node->Kind == nkConstant &&
      !(type_node->Value.IsString() && type_node->Value.StrView().starts_with("~"))) {
    initializer = type_node;
    type_node = nullptr;
  }
  const bool exists =
      CallByName(object, "PropertyExists", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(name)}).ToBool();
  Variant made;
  TOvraDeclaredType type;
  if (!exists) {
    type = GetDeclaredType(type_node);
    const auto& b = type.Bounds;
    made = CallByName(object, "NewProperty", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                      {Variant(name), Variant(type.TypeName), b[0], b[1], b[2], b[3], b[4], b[5]});
  } else {
    made = CallByName(object, "Property", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(name)});
  }
  // Only the engine's own symbols implement ISymbolInternal, so the object is a TSymbol.
  ComPtr<ISymbolInternal> internal = QueryValue<ISymbolInternal>(made);
  TSymbol* added = nullptr;
  if (internal) {
    TSymbolRef property(static_cast<TSymbol*>(internal.Get()));
    MakePendingArguments();
    added = Locals.AddAlias(ScopeLevel, property);
  }
  if (added == nullptr) throw OvraLowLevelException("Was unable to create a new local variable.");
  if (exists) return;
  if (!type.Initial.IsMissing()) {
    added->SetSymValue(type.Initial);
  } else if (initializer != nullptr) {
    Variant value;
    EvaluateValue(initializer, value);
    added->SetSymValue(value);
  }
}

}  // namespace qv
