/*
 * Implements the variables of a running script and the table that finds them by name and level. A
 * variable is written by one of three paths: SetSymValue converts to the declared type,
 * SetRawValue stores with few checks, and Call serves a symbol used with arguments, such as an
 * array element or a character of a string. Reads, writes and calls on an alias work on the symbol
 * that Self() gives. The table takes a new generation number with each change, and a symbol
 * leaving it goes through LeaveTable, which breaks reference cycles that nothing outside can
 * reach.
 */
#include "script/engine/symbol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <unordered_map>
#include <vector>

#include "foundation/clock.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/com/variant_ops.h"
#include "platform/reflect/published.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/engine/qv_ref_of.h"
#include "script/engine/type_lib_list.h"

namespace qv {

namespace {

bool OneOf(const std::string& text, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (SameText(text, name)) return true;
  }
  return false;
}

bool StartsWithText(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The indexes given: the position of the last one that is not missing.
std::size_t IndexCount(std::span<const Variant> indexes) {
  // Only trailing gaps are cut off: (2, missing, missing) counts 1, but (missing, 5, missing)
  // counts 2 and the gap is then treated as an index like the others.
  std::size_t count = indexes.size();
  while (count > 0 && indexes[count - 1].IsMissing()) --count;
  return count;
}

// Takes at most three indexes. Places past count keep what the caller put there, so the caller
// must pass on just the first count of them.
void ElementIndexes(std::span<const Variant> indexes, std::size_t count, std::array<LONG, 3>& out) {
  if (count > out.size()) throw Exception("The wrong number of array indexes were supplied.");
  for (std::size_t i = 0; i < count; ++i) out[i] = indexes[i].ToInt();
}

// Returns the array inside the value, not a copy, so a PutElement on it changes the variable in
// place. The reference is good only while the value keeps that array.
SafeArray& ArrayOf(const Variant& value) {
  const Variant& v = value.Deref();
  if (!v.IsArray() || v.parray() == nullptr) throw Exception("Variable is not an array");
  return *v.parray();
}

// SameText for the names of a table, made here: most names differ in their length or their
// first letters.
inline bool SameName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // Setting bit 0x20 folds ASCII case: 'A' is 0x41 and becomes 0x61, the code of 'a'. The range
    // test is needed because other pairs differ in that bit too: '[' (0x5B) and '{' (0x7B) would
    // otherwise count as equal. Bytes outside the ASCII letters must match exactly.
    if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')) return false;
  }
  return true;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool KEEP_SYMBOL_STORAGE = false;  // the sanitizer sees every use after a free
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool KEEP_SYMBOL_STORAGE = false;
#else
constexpr bool KEEP_SYMBOL_STORAGE = true;
#endif
#else
constexpr bool KEEP_SYMBOL_STORAGE = true;
#endif

// The storage of freed symbols a thread keeps. It has no destructor, so that symbols freed
// while the thread's other objects go still find it; once the thread's keeper has gone it
// keeps nothing more.
struct TKeptSymbolStorage {
  // At most this many blocks wait per thread; a symbol freed beyond that goes straight back to the
  // heap.
  static constexpr std::size_t SIZE = 32;
  void* Blocks[SIZE];
  std::size_t Count;
  bool Closed;
};
// Constant initialization and the lack of a destructor let this be used at any moment of the
// thread's life, even after other thread_local objects have been destroyed.
constinit thread_local TKeptSymbolStorage kept_symbol_storage{{}, 0, false};

// Frees what the thread kept when it ends.
struct TKeptSymbolStorageEnd {
  bool Armed = false;
  ~TKeptSymbolStorageEnd() {
    TKeptSymbolStorage& kept = kept_symbol_storage;
    // Closed is set before the blocks are freed, so a symbol deleted later in the thread's end
    // goes to the heap and not into a store nobody empties again.
    kept.Closed = true;
    while (kept.Count > 0) ::operator delete(kept.Blocks[--kept.Count]);
  }
};
thread_local TKeptSymbolStorageEnd kept_symbol_storage_end;

}  // namespace

// Takes the block freed last, if there is one. The size test keeps a derived class with members of
// its own from receiving a block that is too small.
void* TSymbol::operator new(std::size_t size) {
  TKeptSymbolStorage& kept = kept_symbol_storage;
  if (KEEP_SYMBOL_STORAGE && size == sizeof(TSymbol) && kept.Count > 0) return kept.Blocks[--kept.Count];
  return ::operator new(size);
}

// A block joins the store of the thread that frees it, which need not be the thread that allocated
// it. Both come from the global operator new, so either thread may hand it back.
void TSymbol::operator delete(void* storage, std::size_t size) noexcept {
  TKeptSymbolStorage& kept = kept_symbol_storage;
  if (KEEP_SYMBOL_STORAGE && size == sizeof(TSymbol) && !kept.Closed && kept.Count < TKeptSymbolStorage::SIZE) {
    // Touching the thread_local object is what constructs it and registers its destructor. Without
    // this write the kept blocks would not be freed when the thread ends.
    if (kept.Count == 0 && !kept_symbol_storage_end.Armed) kept_symbol_storage_end.Armed = true;
    kept.Blocks[kept.Count++] = storage;
    return;
  }
  ::operator delete(storage);
}

// Turns a declared type name into the variant type that assignments convert to. A name with a
// leading '~' must be found in the type libraries or be a well-formed GUID in braces, else this
// throws; any other unknown name quietly becomes VT_VARIANT.
std::int32_t ResolveType(const std::string& type_name, const TTypeLibList* type_libs) {
  const std::string& t = type_name;
  if (!t.empty() && t[0] == '~') {
    const std::string rest = t.substr(1);
    GUID iid;
    VARTYPE vt = VT_EMPTY;
    // The type found in a library is passed on as it is, so a '~' name need not end up as
    // VT_DISPATCH.
    if (type_libs != nullptr && type_libs->FindDispInterface(rest, iid, vt)) return vt;
    if (!rest.empty() && rest[0] == '{' && ParseGuid(rest).has_value()) return VT_DISPATCH;
    throw Exception("Undefined variable type of '" + rest + "'.");
  }
  // The type of most variables a run makes (arguments, Params) first.
  if (SameText(t, "Variant")) return VT_VARIANT;
  if (OneOf(t, {"Byte", "Char"})) return VT_UI1;
  if (OneOf(t, {"ShortInt", "SmallInt", "Word", "WideChar"})) return VT_I2;
  if (OneOf(t, {"Integer", "Int"})) return VT_I4;
  if (OneOf(t, {"String", "Str", "OleStr", "BSTR"})) return VT_BSTR;
  if (OneOf(t, {"Money", "Currency"})) return VT_CY;
  if (OneOf(t, {"Boolean", "Bool", "WordBool", "ByteBool", "LongBool"})) return VT_BOOL;
  if (OneOf(t, {"Single"})) return VT_R4;
  if (OneOf(t, {"Number", "Double", "Float", "Real"})) return VT_R8;
  if (OneOf(t, {"Date", "DateTime", "TDateTime", "Time"})) return VT_DATE;
  if (OneOf(t, {"TColumn",
                "Column",
                "IColumn",
                "TGrid",
                "Grid",
                "IGrid",
                "TSection",
                "NotebookSection",
                "INotebookSection",
                "ISection",
                "TNotebook",
                "Notebook",
                "INotebook",
                "TForm",
                "Form",
                "IForm",
                "Application",
                "TApplication",
                "IApplication",
                "TObject",
                "Object",
                "IObject",
                "Obj",
                "IObj",
                "IDispatch",
                "TCSVFile",
                "CSVFile",
                "ICSVFile"}))
    return VT_DISPATCH;
  // These are matched by prefix because the text after it varies: "TDataSet[Orders]" and
  // "TDataSet[Items]" both give VT_DISPATCH.
  if (StartsWithText(t, "TDataSet[") || StartsWithText(t, "DataSet[") || StartsWithText(t, "IDataSet"))
    return VT_DISPATCH;
  return VT_VARIANT;
}

TSymbol::TSymbol(TSymbolTable* table, std::int32_t level, std::string name, std::string type_name, std::uint8_t kind)
    : level_(level), table_(table), name_(std::move(name)), type_name_(std::move(type_name)), kind_(kind) {
  // Resolved from the member, since the type_name parameter has been moved from by now. An unknown
  // '~' type throws here, so no symbol comes into being.
  var_type_ = ResolveType(type_name_, table != nullptr ? table->TypeLibs : nullptr);
}

// Takes var_type as given, without resolving or checking the type name against it.
TSymbol::TSymbol(TSymbolTable* table, std::int32_t level, const std::string& name, const std::string& type_name,
                 std::uint8_t kind, std::int32_t var_type)
    : level_(level), table_(table), name_(name), type_name_(type_name), kind_(kind), var_type_(var_type) {}

// Makes an alias. kind_ is read from target before target is moved into target_, so kind_ has to
// be declared ahead of target_ in the class.
TSymbol::TSymbol(TSymbolTable* table, std::int32_t level, TSymbolRef target)
    : level_(level), table_(table), kind_(target->Kind()), target_(std::move(target)) {
  // The target's own Self() is stored, so an alias of an alias reaches the real symbol in one
  // step. The plain pointer stays valid because target_ holds the target, which holds its own
  // target in turn.
  final_ = &target_->Self();
  name_ = target_->Name();
  type_name_ = target_->TypeName();
  var_type_ = target_->VarType();
}

// Without indexes the whole value is returned, even when it is an array. With (2, missing,
// missing) one index is left, and element 2 of a one-dimensional array is read; indexes on a value
// that is not an array throw.
Variant TSymbol::SymValue(std::span<const Variant> indexes) const {
  const TSymbol& self = Self();
  const std::size_t count = IndexCount(indexes);
  if (count == 0) return self.value_;
  std::array<LONG, 3> at{};
  ElementIndexes(indexes, count, at);
  Variant element;
  const HRESULT hr = ArrayOf(self.value_).GetElement(std::span<const LONG>(at.data(), count), element);
  if (FAILED(hr)) throw EVariantError(hr);
  return element;
}

// The assignment of a script variable. Object variables either hand a plain value to the object
// they hold or take a new object; other variables first reduce an object to its default value and
// then convert to the declared type.
void TSymbol::SetSymValue(const Variant& value, std::span<const Variant> indexes) {
  TSymbol& self = Self();
  // This comes before the indexes are looked at, so the elements of a declared array are written
  // through Call or SetRawValue instead.
  if ((self.var_type_ & SYM_ARRAY_FLAG) != 0) throw Exception("Cannot reassign an array type.");
  const std::int32_t base = self.var_type_ & VT_TYPEMASK;
  if (base == VT_DISPATCH) {
    const Variant& v = value.Deref();
    const Variant& held = self.value_.Deref();
    // Empty and Null are left out here because they clear the variable. An integer 0 is not: while
    // an object is held, 0 goes to its default member, and only without one does it mean nil
    // further down.
    if (held.IsObject() && held.punkVal() != nullptr && !v.IsObject() && !v.IsEmpty() && !v.IsNull()) {
      // A value for the held object: its default member takes it.
      // The last object the default properties lead to takes the value.
      Variant target = self.SymValue(indexes);
      int steps = 0;
      IgnoreFailure("a value without a default property ends the walk", [&] {
        // Example: the variable holds A, A's default property is the object B, and B's is 7. The
        // walk moves target from A to B and stops at 7, so B's default member receives the value.
        // The step limit ends a chain that leads round in a circle.
        for (Variant next = target;
             TryResolveDefaultProperty(next, false) && next.IsObject() && next.punkVal() != nullptr;) {
          target = next;
          if (steps == MAX_DEFAULT_PROPERTY_STEPS) break;
          ++steps;
        }
      });
      // Called outside IgnoreFailure, so that an exception it raises reaches the script and is not
      // swallowed with the ordinary end of the walk.
      if (steps == MAX_DEFAULT_PROPERTY_STEPS) CountDefaultPropertyStep(steps);
      ComPtr<IDispatch> object = DispatchOf(target);
      if (!object) throw Exception("Invalid type cast to object");
      Variant args[1] = {v};
      InvokeByDispId(object.Get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, args, nullptr);
      return;
    }
    // Empty, Null, integer 0 and, below, a null object pointer are all stored as Null, so nil has
    // one form however it was assigned.
    if (v.IsEmpty() || v.IsNull() || (v.vt() == VT_I4 && v.lVal() == 0)) {
      self.SetRawValue(Variant::Null(), indexes);
      return;
    }
    if (v.IsArray()) {
      self.SetRawValue(v, indexes);
      return;
    }
    if (!v.IsObject()) throw Exception("Invalid type cast to object");
    if (v.punkVal() == nullptr) {
      self.SetRawValue(Variant::Null(), indexes);
      return;
    }
    Variant object = v;
    // Another variable is replaced by what it holds, so the two do not become linked. One step is
    // taken here; SetRawValue goes on if the result is a symbol again.
    if (AnswersInterface(object, ISymbol::kIID)) TryResolveDefaultProperty(object, false);
    self.SetRawValue(object, indexes);
    return;
  }
  // The pointer avoids a copy in the common case; only an object needs the local variant that its
  // default value is resolved into.
  const Variant* source = &value.Deref();
  Variant resolved;
  if (source->IsObject()) {
    resolved = *source;
    ResolveDefaultProperty(resolved, true);
    source = &resolved;
  }
  const Variant& v = *source;
  // Empty, Null and error values are stored unconverted whatever the declared type, and a Variant
  // variable takes any value as it comes.
  if (v.IsEmpty() || v.IsNull() || v.vt() == VT_ERROR || base == VT_VARIANT) {
    // Only a Variant variable uses the indexes here, to put one element of the array it holds;
    // without indexes its whole value is replaced.
    if (IndexCount(indexes) == 0 || base != VT_VARIANT) {
      AssignVariant(self.value_, v);
    } else {
      self.SetRawValue(v, indexes);
    }
    return;
  }
  if (v.vt() == base) {
    AssignVariant(self.value_, v);
  } else {
    // The conversion runs before the store, so a value that cannot be converted throws and leaves
    // the old one in place.
    self.value_ = ChangeType(v, static_cast<VARTYPE>(base));
  }
}

// Stores without converting to the declared type. An array replaces the whole value, whatever the
// type and the indexes; object variables still accept only objects and the forms of nil.
void TSymbol::SetRawValue(const Variant& value, std::span<const Variant> indexes) {
  TSymbol& self = Self();
  const Variant& v = value.Deref();
  if (v.IsArray()) {
    self.value_ = v;
    return;
  }
  if ((self.var_type_ & VT_TYPEMASK) == VT_DISPATCH) {
    self.value_.Clear();
    if (v.IsEmpty() || v.IsNull()) {
      self.value_ = v;
    } else if (v.vt() == VT_I4 || v.vt() == VT_I2 || v.vt() == VT_UI1) {
      // Integer 0 stands for nil; any other number is no object. Three integer types are accepted
      // here, while SetSymValue turns only a VT_I4 zero into Null itself.
      if (v.ToInt() != 0) throw Exception("Invalid object type assignment.");
      self.value_ = Variant::Null();
    } else if (v.IsObject()) {
      Variant object = v;
      int steps = 0;
      // A symbol may hold another symbol, so unwrapping repeats until something else is found,
      // with each step counted.
      while (AnswersInterface(object, ISymbol::kIID) && TryResolveDefaultProperty(object, false)) {
        CountDefaultPropertyStep(steps);
      }
      // What the last symbol gave must be an object or one of the empty values; a text or a number
      // ends in the exception.
      if (!object.IsObject() && !object.IsEmpty() && !object.IsNull())
        throw Exception("Invalid object type assignment.");
      self.value_ = std::move(object);
    } else {
      throw Exception("Invalid object type assignment.");
    }
    return;
  }
  const std::size_t count = IndexCount(indexes);
  if (count == 0) {
    self.value_ = v;
    return;
  }
  std::array<LONG, 3> at{};
  ElementIndexes(indexes, count, at);
  // PutElement copies into the variable's own array, since ArrayOf gives a reference to it.
  const HRESULT hr = ArrayOf(self.value_).PutElement(std::span<const LONG>(at.data(), count), v);
  if (FAILED(hr)) throw EVariantError(hr);
}

// Adds to an Integer variable and returns the new value. A missing amount counts as 1, and an
// object given as the amount is reduced to its default value first.
std::int32_t TSymbol::Inc(const Variant& amount) {
  TSymbol& self = Self();
  if ((self.var_type_ & VT_TYPEMASK) != VT_I4) throw Exception("Inc will only work for variables of type Integer.");
  Variant step = amount.IsMissing() ? Variant(1) : amount.Deref();
  ResolveDefaultProperty(step, true);
  // The sum becomes an Integer before it is stored: the variable keeps its type, and an
  // overflow leaves its value as it was.
  const std::int32_t sum = (self.value_ + step).ToInt();
  SetIntegerValue(self.value_, sum);
  return sum;
}

std::int32_t TSymbol::Dec(const Variant& amount) {
  TSymbol& self = Self();
  if ((self.var_type_ & VT_TYPEMASK) != VT_I4) throw Exception("Dec will only work for variables of type Integer.");
  Variant step = amount.IsMissing() ? Variant(1) : amount.Deref();
  ResolveDefaultProperty(step, true);
  // Computed in full before the store, as in Inc: 5 less 2 gives 3, while a result outside the
  // Integer range throws and the variable stays at 5.
  const std::int32_t difference = (self.value_ - step).ToInt();
  SetIntegerValue(self.value_, difference);
  return difference;
}

// Works on this symbol and not on Self(), so deleting an alias leaves its target alone. A symbol
// that has left its table has no table_ any more, and a second Delete throws.
void TSymbol::Delete() {
  if (table_ == nullptr) throw Exception("Invalid object passed to RemoveVariable.");
  table_->Remove(this);
}

// Builds a text for display, such as "Var(n: Integer)" for a variable and "alias to Var(n:
// Integer)" for an alias of it. A property also names its owner class, or "<unknown>" when the
// table has none.
std::string TSymbol::ClassName_() const {
  if (target_) return "alias to " + target_->ClassName_();
  const std::string a = (var_type_ & SYM_ARRAY_FLAG) != 0 ? " array of " : "";
  const std::string body = name_ + ": " + a + type_name_;
  switch (kind_) {
    case SYM_GLOBAL: return "Glob(" + body + ")";
    case SYM_VARIABLE: return "Var(" + body + ")";
    case SYM_PROPERTY: {
      const std::string owner =
          table_ != nullptr && !table_->OwnerClass().empty() ? table_->OwnerClass() : std::string("<unknown>");
      return "Prop(" + body + ", " + owner + ")";
    }
    default: return "Sym(" + body + ")";
  }
}

namespace {

// GetIDsOfNames searches these rows from the top. A new member needs both a row here and a case in
// Invoke, which works by id alone.
const struct {
  const char* Name;
  DISPID Id;
} kSymbolMembers[] = {
    {"SymValue", SYMBOL_DISPID_VALUE},
    {"SymName", SYMBOL_DISPID_NAME},
    {"SymTypeName", SYMBOL_DISPID_TYPE_NAME},
    {"SymVarType", SYMBOL_DISPID_VAR_TYPE},
    {"IsSymEmpty", SYMBOL_DISPID_IS_EMPTY},
    {"IsSymGlobal", SYMBOL_DISPID_IS_GLOBAL},
    {"IsSymProperty", SYMBOL_DISPID_IS_PROPERTY},
    {"IsSymVariable", SYMBOL_DISPID_IS_VARIABLE},
    {"SymDelete", SYMBOL_DISPID_DELETE},
    {"_SymValue", SYMBOL_DISPID_RAW_VALUE},
    {"SymType", SYMBOL_DISPID_TYPE},
    {"Inc", SYMBOL_DISPID_INC},
    {"Dec", SYMBOL_DISPID_DEC},
    {"SetSymEmpty", SYMBOL_DISPID_SET_EMPTY},
    {"IsSymNull", SYMBOL_DISPID_IS_NULL},
    {"ClassName_", SYMBOL_DISPID_CLASS_NAME},
};

constexpr const char* kSymbolSource = "OvraSymbol";

// VARIANT_TRUE is -1, not 1, so a C++ bool cannot simply be cast.
VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Arguments of DISPPARAMS in source order (they are stored last first).
std::size_t SourceOrder(const DISPPARAMS* params, std::array<Variant, 33>& out) {
  if (params == nullptr) return 0;
  if (params->cArgs > out.size()) throw Exception("Too many arguments.");
  // With three arguments out[0] comes from rgvarg[2] and out[2] from rgvarg[0]. In a property put
  // the new value is rgvarg[0], so it ends up last, where the callers look for it.
  for (UINT i = 0; i < params->cArgs; ++i) out[i] = params->rgvarg[params->cArgs - 1 - i];
  return params->cArgs;
}

// Index i (0-based, source order) of an indexed property call, missing when not given.
const Variant& IndexArg(std::span<const Variant> args, std::size_t i) {
  // The static object gives the returned reference something to refer to when the argument is
  // absent; otherwise it refers into args and lasts no longer than they do.
  static const Variant missing = Variant::Missing();
  return i < args.size() ? args[i] : missing;
}

// The first `count` arguments as indexes, in `few` when they fit (scripts make arrays of up
// to three dimensions; objects may supply more).
std::span<const LONG> IndexesOf(std::span<Variant> args, std::size_t count, std::array<LONG, 3>& few,
                                std::vector<LONG>& many) {
  // The span points into few or many, both owned by the caller, so they have to outlive its use.
  // Only more than three indexes cost an allocation.
  LONG* at = few.data();
  if (count > few.size()) {
    many.resize(count);
    at = many.data();
  }
  for (std::size_t i = 0; i < count; ++i) at[i] = args[i].Deref().ToInt();
  return std::span<const LONG>(at, count);
}

}  // namespace

// Handles the symbol used like a function or an array: name(args), or name(args) := value when
// flags hold a put. args are in source order with the new value last. What happens depends on the
// value held at the moment: an array is indexed, a string gives or takes a character, and an
// object receives the call.
void TSymbol::Call(WORD flags, std::span<Variant> args, Variant& result) {
  if (args.empty()) {
    // With no arguments the symbol itself is the result, not its value, so the caller can go on
    // working with the variable.
    result = AsDispatch();
    return;
  }
  TSymbol& self = Self();
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // For a[2] := 5 the arguments are {2, 5}: two in all, of which one is an index.
  const std::size_t count = args.size() - (put ? 1 : 0);
  const std::int32_t base = self.var_type_ & VT_TYPEMASK;
  Variant& held = self.value_;
  if (held.IsArray() && held.parray() != nullptr) {
    SafeArray& array = *held.parray();
    Variant value;
    if (put) {
      value = args.back();
      // For object elements only variables are unwrapped, because resolving further would turn the
      // object itself into its default value. Elements of other types want exactly that value.
      if (base == VT_DISPATCH || base == VT_UNKNOWN) {
        DerefVariant(value);
        int steps = 0;
        while (AnswersInterface(value, ISymbol::kIID) && TryResolveDefaultProperty(value, false)) {
          CountDefaultPropertyStep(steps);
        }
      } else {
        ResolveDefaultProperty(value, true);
      }
      if (base != VT_VARIANT && base != VT_DISPATCH && base != VT_UNKNOWN && !value.IsEmpty() && !value.IsNull() &&
          value.vt() != VT_ERROR && value.vt() != base) {
        value = ChangeType(value, static_cast<VARTYPE>(base));
      }
      // In an object array Empty and Null clear the element. Integers are a type mismatch, 0
      // included, and everything else must be a non-null object.
      if (base == VT_DISPATCH) {
        if (value.IsEmpty() || value.IsNull()) {
          value.Clear();
        } else if (value.vt() == VT_I4 || value.vt() == VT_I2 || value.vt() == VT_UI1) {
          throw EVariantError(DISP_E_TYPEMISMATCH);
        } else if (!value.IsObject() || value.punkVal() == nullptr) {
          throw Exception("Invalid data type to assign to object variable.");
        }
      }
    }
    if (count > 0) {
      // The number of indexes must match the dimensions exactly; there is no access to a partial
      // row.
      if (count != array.Dims()) throw Exception("The wrong number of array indexes were supplied.");
      std::array<LONG, 3> few{};
      std::vector<LONG> many;
      const std::span<const LONG> where = IndexesOf(args, count, few, many);
      if (put) {
        const VARTYPE element = array.ElementType();
        // The array's own element type can differ from the variable's declared type, as when a
        // Variant variable holds an array of doubles, so a second conversion may be needed.
        if (element != VT_VARIANT && value.vt() != element && !value.IsEmpty() && !value.IsNull())
          value = ChangeType(value, element);
        CheckVariantResult(array.PutElement(where, value));
      } else {
        Variant element;
        CheckVariantResult(array.GetElement(where, element));
        // A by-reference element is copied out, so the result does not point at storage that may
        // change or go away.
        result = element.IsByRef() ? Variant(element.Deref()) : std::move(element);
      }
      return;
    }
    if (!put) {
      result = held;
    } else if ((self.var_type_ & SYM_ARRAY_FLAG) != 0) {
      throw Exception("Declared arrays may not be reassigned.");
    } else {
      // A variable not declared as an array merely happens to hold one, so the whole value may be
      // replaced.
      held = std::move(value);
    }
    return;
  }
  if (held.IsString()) {
    if (!put) {
      if (count > 1) throw Exception("Strings are not multidimensional.");
      // Characters count from 0. In "abc" index 0 reads "a", while index 3 or a negative one reads
      // an empty string; the write below throws in those cases instead.
      const std::int32_t i = args[0].Deref().ToInt();
      const std::string_view text = held.StrView();
      result = i >= 0 && static_cast<std::size_t>(i) < text.size()
                   ? Variant(std::string(1, text[static_cast<std::size_t>(i)]))
                   : Variant(std::string());
      return;
    }
    if (count == 0) {
      self.SetSymValue(args.back());
      return;
    }
    if (count > 1) throw Exception("Strings are not multidimensional.");
    std::string text = held.ToString();
    const std::int32_t i = args[0].Deref().ToInt();
    // For a text of 3 characters index 2 passes, as 2 + 1 is not above 3, and index 3 is refused:
    // a write cannot lengthen the string.
    if (i < 0 || static_cast<std::size_t>(i) + 1 > text.size())
      throw Exception("out of range assigning character into string");
    Variant put_value = args.back();
    ResolveDefaultProperty(put_value, true);
    const std::string replacement = put_value.ToString();
    // Only the first character of the new text is used: putting "XY" at index 1 of "abc" gives
    // "aXc". An empty text changes nothing.
    if (!replacement.empty()) text[static_cast<std::size_t>(i)] = replacement[0];
    self.SetSymValue(Variant(text));
    return;
  }
  // From here on the value is neither an array nor a string, so a put without indexes is a plain
  // assignment.
  if (put && count == 0) {
    if ((self.var_type_ & SYM_ARRAY_FLAG) != 0) throw Exception("Arrays cannot be assigned to.");
    self.SetSymValue(args.back());
    return;
  }
  if (base == VT_DISPATCH) {
    const Variant& v = held.Deref();
    // Empty or Null is told apart from an object that offers no IDispatch, so that the script gets
    // the fitting message with the variable's name.
    if (v.IsEmpty() || v.IsNull()) RaiseDispatchError(nullptr, "method of Null object", self.name_, put);
    ComPtr<IDispatch> object = DispatchOf(v);
    if (!object) RaiseDispatchError(nullptr, "method of nil object", self.name_, put);
    // The arguments and flags go on unchanged, so in a put the new value is still the last
    // argument.
    InvokeByDispId(object.Get(), DISPID_VALUE, flags, args, &result);
    return;
  }
  throw Exception("method or array index of non-object");
}

// Prepares the variable for a by-reference parameter: argument is made to point into the keeper,
// which also holds a reference to the symbol. The keeper must live until the call is over and
// WriteBack has stored the result. An alias passes the request to its target, whose value is the
// one to change.
ComPtr<IPointerKeeper> TSymbol::MakeByRef(Variant& argument) {
  if (target_) return target_->MakeByRef(argument);
  return ComPtr<IPointerKeeper>(MakeComObject<TPointerKeeper>(TSymbolRef(this), argument).Get());
}

// Passes a request for another interface on to the object the variable holds. The pointer given
// out belongs to that object and not to the symbol; without an object the answer is E_NOINTERFACE.
HRESULT TSymbol::QueryOtherInterface(REFIID iid, void** object) {
  // The object's dynamic dispatch hands out the object's member ids, which a call through the
  // symbol's own dispatch would take for the symbol's: callers reach the object's members by
  // its value instead.
  if (iid == IDispatchEx::kIID) return E_NOINTERFACE;
  const Variant& v = Self().value_.Deref();
  if (!v.IsObject() || v.punkVal() == nullptr) return E_NOINTERFACE;
  return v.punkVal()->QueryInterface(iid, object);
}

HRESULT TSymbol::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TSymbol::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

// Looks each name up separately in kSymbolMembers. Its slot is set to DISPID_UNKNOWN before the
// search, so a name without a row does not leave the caller's old content behind.
HRESULT TSymbol::GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  HRESULT hr = count == 0 ? DISP_E_UNKNOWNNAME : S_OK;
  for (UINT n = 0; n < count; ++n) {
    ids[n] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
    for (const auto& member : kSymbolMembers) {
      if (SameText(names[n], member.Name)) {
        ids[n] = member.Id;
        hr = S_OK;
        break;
      }
    }
  }
  return hr;
}

// Serves the symbol's own members by id. Calling or indexing the variable itself goes through the
// overload without a DISPID, which uses Call.
HRESULT TSymbol::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                        UINT*) {
  try {
    // A plain read of the value, the evaluator's most frequent call, needs no argument copies.
    if (id == SYMBOL_DISPID_VALUE && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) == 0 &&
        (params == nullptr || params->cArgs == 0)) {
      Variant out = SymValue({});
      if (result != nullptr) *result = std::move(out);
      return S_OK;
    }
    std::array<Variant, 33> args;
    const std::size_t count = SourceOrder(params, args);
    const std::span<const Variant> given(args.data(), count);
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    Variant out;
    switch (id) {
      case SYMBOL_DISPID_VALUE:
      case SYMBOL_DISPID_RAW_VALUE: {
        if (put) {
          if (count == 0) return DISP_E_BADPARAMCOUNT;
          // The last argument is the new value and those before it are indexes: {1, 4, 9} puts 9
          // at (1, 4).
          const std::span<const Variant> indexes = given.first(count - 1);
          Variant value = given.back();
          if (id == SYMBOL_DISPID_VALUE) {
            SetSymValue(value, indexes);
          } else {
            SetRawValue(value, indexes);
          }
          return S_OK;
        }
        // The raw value can only be written; reads go through SYMBOL_DISPID_VALUE.
        if (id == SYMBOL_DISPID_RAW_VALUE) return DISP_E_MEMBERNOTFOUND;
        out = SymValue(given);
        break;
      }
      case SYMBOL_DISPID_NAME: out = Variant(Name()); break;
      case SYMBOL_DISPID_TYPE_NAME: out = Variant(TypeName()); break;
      case SYMBOL_DISPID_VAR_TYPE: out = Variant(VarType()); break;
      case SYMBOL_DISPID_IS_EMPTY: out = Variant(IsSymEmpty()); break;
      case SYMBOL_DISPID_IS_GLOBAL: out = Variant(IsSymGlobal()); break;
      case SYMBOL_DISPID_IS_PROPERTY: out = Variant(IsSymProperty()); break;
      case SYMBOL_DISPID_IS_VARIABLE: out = Variant(IsSymVariable()); break;
      case SYMBOL_DISPID_IS_NULL: out = Variant(IsSymNull()); break;
      // Delete and MakeEmpty give nothing back, so out stays Empty and that is what the result
      // receives.
      case SYMBOL_DISPID_DELETE: Delete(); break;
      case SYMBOL_DISPID_TYPE: out = Variant(static_cast<std::int32_t>(Kind())); break;
      case SYMBOL_DISPID_INC: out = Variant(Inc(IndexArg(given, 0))); break;
      case SYMBOL_DISPID_DEC: out = Variant(Dec(IndexArg(given, 0))); break;
      case SYMBOL_DISPID_SET_EMPTY: MakeEmpty(); break;
      case SYMBOL_DISPID_CLASS_NAME: out = Variant(ClassName_()); break;
      default: return DISP_E_MEMBERNOTFOUND;
    }
    if (result != nullptr) *result = std::move(out);
    return S_OK;
  } catch (...) {
    return ExceptionToExcepInfo(kSymbolSource, excep_info);
  }
}

namespace {

// Runs body and turns whatever it throws into a result code, since no exception may cross the
// interface. The getters that only copy a field do without it.
template <class F>
HRESULT SafeCall(F&& body) {
  try {
    body();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(kSymbolSource, ISymbol::kIID);
  }
}

// Makes one row of the three index parameters; IndexCount later drops the missing ones at the end.
// The temporary lives until the calling expression ends, which covers the span made from it.
std::array<Variant, 3> Indexes3(const Variant& x, const Variant& y, const Variant& z) { return {x, y, z}; }

}  // namespace

HRESULT TSymbol::Get_SymValue(const Variant& x, const Variant& y, const Variant& z, Variant* result) {
  if (result == nullptr) return E_POINTER;
  return SafeCall([&] { *result = SymValue(Indexes3(x, y, z)); });
}
HRESULT TSymbol::Set_SymValue(const Variant& x, const Variant& y, const Variant& z, const Variant& value) {
  return SafeCall([&] { SetSymValue(value, Indexes3(x, y, z)); });
}
HRESULT TSymbol::Set__SymValue(const Variant& x, const Variant& y, const Variant& z, const Variant& value) {
  return SafeCall([&] { SetRawValue(value, Indexes3(x, y, z)); });
}
HRESULT TSymbol::Get_SymName(std::string* result) {
  if (result == nullptr) return E_POINTER;
  *result = Name();
  return S_OK;
}
HRESULT TSymbol::Get_SymTypeName(std::string* result) {
  if (result == nullptr) return E_POINTER;
  *result = TypeName();
  return S_OK;
}
HRESULT TSymbol::Get_SymVarType(std::int32_t* result) {
  if (result == nullptr) return E_POINTER;
  *result = VarType();
  return S_OK;
}
HRESULT TSymbol::IsSymEmpty(VARIANT_BOOL* result) {
  if (result == nullptr) return E_POINTER;
  *result = AsVariantBool(IsSymEmpty());
  return S_OK;
}
HRESULT TSymbol::IsSymGlobal(VARIANT_BOOL* result) {
  if (result == nullptr) return E_POINTER;
  *result = AsVariantBool(IsSymGlobal());
  return S_OK;
}
HRESULT TSymbol::IsSymProperty(VARIANT_BOOL* result) {
  if (result == nullptr) return E_POINTER;
  *result = AsVariantBool(IsSymProperty());
  return S_OK;
}
HRESULT TSymbol::IsSymVariable(VARIANT_BOOL* result) {
  if (result == nullptr) return E_POINTER;
  *result = AsVariantBool(IsSymVariable());
  return S_OK;
}
HRESULT TSymbol::IsSymNull(VARIANT_BOOL* result) {
  if (result == nullptr) return E_POINTER;
  *result = AsVariantBool(IsSymNull());
  return S_OK;
}
HRESULT TSymbol::SymDelete() {
  return SafeCall([&] { Delete(); });
}
HRESULT TSymbol::Get_SymType(std::int32_t* result) {
  if (result == nullptr) return E_POINTER;
  *result = Kind();
  return S_OK;
}
HRESULT TSymbol::Inc(const Variant& amount, std::int32_t* result) {
  if (result == nullptr) return E_POINTER;
  return SafeCall([&] { *result = Inc(amount); });
}
HRESULT TSymbol::Dec(const Variant& amount, std::int32_t* result) {
  if (result == nullptr) return E_POINTER;
  return SafeCall([&] { *result = Dec(amount); });
}
HRESULT TSymbol::SetSymEmpty() {
  MakeEmpty();
  return S_OK;
}
HRESULT TSymbol::Get_ClassName_(std::string* result) {
  if (result == nullptr) return E_POINTER;
  return SafeCall([&] { *result = ClassName_(); });
}

// Calls the variable itself, as in name(args). With no arguments out becomes the symbol, whereas
// reading SYMBOL_DISPID_VALUE gives the value.
HRESULT TSymbol::Invoke(REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info, UINT*) {
  try {
    std::array<Variant, 33> args;
    const std::size_t count = SourceOrder(params, args);
    Variant out;
    Call(flags, std::span<Variant>(args.data(), count), out);
    if (result != nullptr) *result = std::move(out);
    return S_OK;
  } catch (...) {
    return ExceptionToExcepInfo(kSymbolSource, excep_info);
  }
}

HRESULT TSymbol::MakeByRefArgument(Variant* argument, IPointerKeeper** keeper) {
  if (argument == nullptr || keeper == nullptr) return E_POINTER;
  *keeper = nullptr;
  // Detach hands the keeper's reference to the caller. If MakeByRef throws, keeper stays null from
  // the line above.
  return SafeCall([&] { *keeper = MakeByRef(*argument).Detach(); });
}

HRESULT TSymbol::ValueForArgument(Variant* argument) {
  if (argument == nullptr) return E_POINTER;
  return SafeCall([&] { *argument = ArgumentValue(); });
}

// Gives a called method storage of the declared type to write into, since it cannot write into a
// variable whose variant may hold something else. argument points into this object, so the keeper
// must stay where it is for the whole call.
TPointerKeeper::TPointerKeeper(TSymbolRef symbol, Variant& argument) : symbol_(std::move(symbol)) {
  copy_ = symbol_->Value();
  DerefVariant(copy_);
  const VARTYPE declared = static_cast<VARTYPE>(symbol_->VarType() & VT_TYPEMASK);
  const bool array = (symbol_->VarType() & SYM_ARRAY_FLAG) != 0;
  // A typed cell starts with the held value when it converts, else with the type's zero.
  auto start = [&](auto convert, auto zero) {
    try {
      if (!copy_.IsEmpty() && !copy_.IsNull()) return convert();
    } catch (const Exception&) {}
    return zero;
  };
  // An array, and any type without a case of its own, is passed as a reference to the variant
  // copy.
  switch (array ? VT_VARIANT : declared) {
    case VT_I2:
      cell_.small_ = start([&] { return static_cast<std::int16_t>(ChangeType(copy_, VT_I2).iVal()); },
                           static_cast<std::int16_t>(0));
      cell_type_ = VT_I2;
      argument = Variant::ByRef(VT_I2, &cell_.small_);
      return;
    case VT_I4:
      cell_.integer_ = start([&] { return copy_.ToInt(); }, 0);
      cell_type_ = VT_I4;
      argument = Variant::ByRef(VT_I4, &cell_.integer_);
      return;
    case VT_R4:
      cell_.single_ = start([&] { return static_cast<float>(copy_.ToDouble()); }, 0.0f);
      cell_type_ = VT_R4;
      argument = Variant::ByRef(VT_R4, &cell_.single_);
      return;
    case VT_R8:
      cell_.double_ = start([&] { return copy_.ToDouble(); }, 0.0);
      cell_type_ = VT_R8;
      argument = Variant::ByRef(VT_R8, &cell_.double_);
      return;
    case VT_DATE:
      // Unlike the other types nothing is converted here: a value that is not yet a date starts
      // with what ClockNow gives.
      cell_.double_ = copy_.vt() == VT_DATE ? copy_.date() : static_cast<double>(ClockNow());
      cell_type_ = VT_DATE;
      argument = Variant::ByRef(VT_DATE, &cell_.double_);
      return;
    case VT_BSTR:
      text_ = copy_.IsString() ? copy_.bstrVal() : BStr(start([&] { return copy_.ToString(); }, std::string()));
      cell_type_ = VT_BSTR;
      argument = Variant::ByRef(VT_BSTR, &text_);
      return;
    case VT_BOOL:
      cell_.boolean_ = start([&] { return AsVariantBool(copy_.ToBool()); }, VARIANT_FALSE);
      cell_type_ = VT_BOOL;
      argument = Variant::ByRef(VT_BOOL, &cell_.boolean_);
      return;
    default:
      cell_type_ = VT_VARIANT;
      argument = Variant::ByRef(&copy_);
      return;
  }
}

// Copies the cell back into the variable after the call: an Integer 5 starts the cell with 5, the
// method writes 7, and the variable becomes 7. The store replaces whatever the variable was given
// in the meantime.
HRESULT TPointerKeeper::WriteBack() {
  try {
    Variant value;
    switch (cell_type_) {
      case VT_I2: value = Variant(cell_.small_); break;
      case VT_I4: value = Variant(cell_.integer_); break;
      case VT_R4: value = Variant(cell_.single_); break;
      case VT_R8: value = Variant(cell_.double_); break;
      // The cell shares double_ with VT_R8, so the date must be made explicitly or the variable
      // would end up holding a plain number.
      case VT_DATE: value = Variant::FromDate(TDateTime(cell_.double_)); break;
      case VT_BSTR: value = Variant(text_); break;
      case VT_BOOL: value = Variant(cell_.boolean_ != VARIANT_FALSE); break;
      default: value = copy_; break;
    }
    // Stored directly and not through SetSymValue: a typed cell already has the declared type, and
    // for an object variable the value would otherwise go to the default member of the object
    // held.
    symbol_->MutableValue() = std::move(value);
    return S_OK;
  } catch (...) {
    return HandleSafeCallException("OvraSymbol");
  }
}

namespace {

// The references held by the symbols and reference objects reachable from a symbol that is
// leaving its table, to tell which of them only their own references keep alive: those are
// cycles that nothing can reach any more. Other objects are opaque; what they hold is not
// followed, so what they keep alive counts as held from outside.
class TReferenceGraph {
public:
  explicit TReferenceGraph(TSymbol* start) {
    NodeOf(static_cast<ISymbol*>(start));
    // nodes_ grows while it is walked, so this visits everything reachable. Adding a node may move
    // the vector, so the reference node must not be used after an edge has been added.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      TNodeInfo& node = nodes_[i];
      if (node.Symbol != nullptr) {
        // An alias keeps only its target alive and a TQvRefOf only its object, so each of them has
        // a single edge.
        if (TSymbol* target = node.Symbol->AliasTarget()) {
          Edge(i, static_cast<ISymbol*>(target));
        } else {
          Edges(i, node.Symbol->Value());
        }
      } else if (IDispatch* object = node.Ref->Object()) {
        Edge(i, object);
      }
    }
  }

  // The symbols whose values nothing outside the graph can reach; `start` has one reference
  // held by its caller, which lets it go.
  std::vector<TSymbolRef> Unreachable() {
    // A node is live when its count exceeds the references found inside the graph. Example for x
    // := @x: the symbol counts 2, the caller's and the TQvRefOf's; less the caller's this is 1,
    // equal to Internal. The TQvRefOf counts 1, held by the symbol. Neither is live, so x is
    // returned. If a host also held the TQvRefOf, its count of 2 would make it live, and x with
    // it.
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      ULONG held = nodes_[i].Held;
      if (i == 0 && held > 0) --held;
      // More references found than the object counts: unsure, so held from outside.
      if (held != nodes_[i].Internal) live.push_back(i);
    }
    std::vector<bool> reached(nodes_.size(), false);
    for (std::size_t i : live) reached[i] = true;
    // Whatever a live node refers to is live as well, so the mark is spread along the edges until
    // no new node turns up.
    while (!live.empty()) {
      const std::size_t i = live.back();
      live.pop_back();
      for (std::size_t to : nodes_[i].Out) {
        if (!reached[to]) {
          reached[to] = true;
          live.push_back(to);
        }
      }
    }
    std::vector<TSymbolRef> result;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      TSymbol* symbol = nodes_[i].Symbol;
      // Clearing symbol values is enough to break the cycles, because the target of an alias and
      // the object of a TQvRefOf are fixed when they are made. An alias has no value of its own to
      // clear.
      if (!reached[i] && symbol != nullptr && !symbol->IsAlias()) result.emplace_back(symbol);
    }
    return result;
  }

private:
  struct TNodeInfo {
    TSymbol* Symbol = nullptr;
    TQvRefOf* Ref = nullptr;
    ULONG Held = 0;      // the object's own count of references
    ULONG Internal = 0;  // references to it held inside the graph
    // The same target appears once for each reference to it, in step with its Internal count.
    std::vector<std::size_t> Out;
  };

  static constexpr std::size_t OPAQUE = static_cast<std::size_t>(-1);

  // Release returns the count that is left after the added reference has gone again, which is the
  // count before the pair. NodeOf calls this only for the two classes it knows.
  static ULONG CountOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
  }

  std::size_t NodeOf(IUnknown* object) {
    TSymbol* symbol = dynamic_cast<TSymbol*>(object);
    TQvRefOf* ref = symbol == nullptr ? dynamic_cast<TQvRefOf*>(object) : nullptr;
    // One object can be reached through several interface pointers with different addresses, so
    // the key is the address of the class found by the cast.
    const void* key = symbol != nullptr ? static_cast<const void*>(symbol) : static_cast<const void*>(ref);
    if (key == nullptr) return OPAQUE;
    const auto [it, added] = index_.emplace(key, nodes_.size());
    if (added) {
      TNodeInfo node;
      node.Symbol = symbol;
      node.Ref = ref;
      // The graph keeps plain pointers, so its own nodes do not add to the counts it compares.
      node.Held = CountOf(object);
      nodes_.push_back(std::move(node));
    }
    return it->second;
  }

  void Edge(std::size_t from, IUnknown* object) {
    if (object == nullptr) return;
    const std::size_t to = NodeOf(object);
    if (to == OPAQUE) return;
    ++nodes_[to].Internal;
    nodes_[from].Out.push_back(to);
  }

  // The objects a value holds itself, in arrays too (a by-reference value holds nothing).
  void Edges(std::size_t from, const Variant& start) {
    // A work list takes the place of recursion, so arrays nested deeply in arrays do not use up
    // the stack.
    std::vector<const Variant*> values{&start};
    while (!values.empty()) {
      const Variant& v = *values.back();
      values.pop_back();
      if (v.IsObject()) {
        Edge(from, v.punkVal());
      } else if (v.IsArray() && !v.IsByRef() && v.parray() != nullptr) {
        const SafeArray& a = *v.parray();
        if (a.ElementType() == VT_VARIANT) {
          // The elements are read in place: copying them would add references and falsify the
          // counts.
          const auto* items = static_cast<const Variant*>(a.Data());
          for (std::size_t i = 0; i < a.ElementCount(); ++i) {
            if (items[i].IsObject() || items[i].IsArray()) values.push_back(&items[i]);
          }
        } else if (a.ElementType() == VT_DISPATCH || a.ElementType() == VT_UNKNOWN) {
          auto* const* items = static_cast<IUnknown* const*>(a.Data());
          for (std::size_t i = 0; i < a.ElementCount(); ++i) Edge(from, items[i]);
        }
      }
    }
  }

  std::vector<TNodeInfo> nodes_;
  std::unordered_map<const void*, std::size_t> index_;
};

}  // namespace

namespace {

// Whether the value holds an object, itself or in its arrays (what the reference graph
// follows). Most values a run leaves behind hold none: nothing is left to look at.
bool HoldsObjects(const Variant& start) {
  std::vector<const Variant*> values{&start};
  while (!values.empty()) {
    const Variant& v = *values.back();
    values.pop_back();
    if (v.IsObject()) return true;
    if (!v.IsArray() || v.IsByRef() || v.parray() == nullptr) continue;
    const SafeArray& a = *v.parray();
    if (a.ElementType() == VT_DISPATCH || a.ElementType() == VT_UNKNOWN) {
      // Null elements are not looked for; the answer may be yes for an array full of them, and the
      // graph then simply finds no edges.
      if (a.ElementCount() > 0) return true;
      continue;
    }
    if (a.ElementType() != VT_VARIANT) continue;
    const auto* items = static_cast<const Variant*>(a.Data());
    for (std::size_t i = 0; i < a.ElementCount(); ++i) {
      if (items[i].IsObject()) return true;
      if (items[i].IsArray()) values.push_back(&items[i]);
    }
  }
  return false;
}

}  // namespace

// Called when the table has given the symbol up and the caller holds exactly the one reference
// that Unreachable subtracts. If values reachable from here form a cycle that nothing else holds,
// they are cleared, since counting alone would not free them.
void TSymbol::LeaveTable() noexcept {
  table_ = nullptr;
  // An alias has no value of its own, and plain numbers and texts cannot be part of a cycle, so
  // most symbols leave without building a graph.
  if (target_ || !(value_.IsObject() || value_.IsArray())) return;
  if (!HoldsObjects(value_)) return;
  try {
    // The symbols are held while their values are cleared, since clearing one may free another.
    const std::vector<TSymbolRef> unreachable = TReferenceGraph(this).Unreachable();
    for (const TSymbolRef& symbol : unreachable) symbol->MutableValue().Clear();
  } catch (const std::bad_alloc&) {
    // Too little memory to look: the values stay as they are.
  }
}

QV_PUBLISH(TSymbolTable) {}

// Symbols may outlive the table when others hold them, so each has its table_ reset through
// LeaveTable before the table goes.
TSymbolTable::~TSymbolTable() { Clear(); }

// Only the same level counts: a name may appear again at another level, where it hides the outer
// one.
void TSymbolTable::CheckRedefinition(std::int32_t level, const std::string& name) const {
  for (const TSymbolRef& s : symbols_) {
    if (s->Level() == level && SameName(s->Name(), name)) throw Exception("Redefining Variable at the same scope.");
  }
}

// A name already used at this level throws, since that check is outside the try, but a type that
// cannot be resolved gives null. The generation may have moved on even then, which costs no more
// than a needless fresh lookup.
TSymbol* TSymbolTable::Add(std::int32_t level, const std::string& name, const std::string& type_name) {
  CheckRedefinition(level, name);
  try {
    generation_ = NextTableGeneration();
    symbols_.push_back(MakeComObject<TSymbol>(this, level, name, type_name, SYM_VARIABLE));
    if (level > highest_level_) highest_level_ = level;
  } catch (const Exception&) {
    return nullptr;
  }
  return symbols_.back().Get();
}

// With the type already known nothing has to be resolved, and no exception is caught here.
TSymbol* TSymbolTable::Add(std::int32_t level, const std::string& name, const std::string& type_name,
                           std::int32_t var_type) {
  CheckRedefinition(level, name);
  generation_ = NextTableGeneration();
  symbols_.push_back(MakeComObject<TSymbol>(this, level, name, type_name, SYM_VARIABLE, var_type));
  if (level > highest_level_) highest_level_ = level;
  return symbols_.back().Get();
}

// Enters the target under its own name at the given level, so a lookup there finds the alias and
// works on the target's value.
TSymbol* TSymbolTable::AddAlias(std::int32_t level, const TSymbolRef& target) {
  if (!target) return nullptr;
  CheckRedefinition(level, target->Name());
  generation_ = NextTableGeneration();
  symbols_.push_back(MakeComObject<TSymbol>(this, level, target));
  if (level > highest_level_) highest_level_ = level;
  return symbols_.back().Get();
}

// Properties live at level 0. Unlike in Add, the redefinition check is inside the try, so a
// duplicate name gives null as well.
TSymbol* TSymbolTable::AddProperty(const std::string& name, const std::string& type_name) {
  try {
    CheckRedefinition(0, name);
    generation_ = NextTableGeneration();
    symbols_.push_back(MakeComObject<TSymbol>(this, 0, name, type_name, SYM_PROPERTY));
  } catch (const Exception&) {
    return nullptr;
  }
  return symbols_.back().Get();
}

void TSymbolTable::Remove(const TSymbol* symbol) {
  auto it = std::find_if(symbols_.begin(), symbols_.end(), [&](const TSymbolRef& s) { return s.Get() == symbol; });
  if (it == symbols_.end()) throw Exception("Invalid object passed to RemoveVariable.");
  generation_ = NextTableGeneration();
  // The symbol leaves the list before LeaveTable runs, because releasing its values can run other
  // code that looks at the table. keep is then the one reference LeaveTable expects, and it also
  // keeps the symbol alive during the call.
  TSymbolRef keep = std::move(*it);
  symbols_.erase(it);
  keep->LeaveTable();
}

// Gives numbers that differ across all tables and threads, so an equal number means an unchanged
// table. Between threads a higher number need not be the later one, so they serve for tests of
// equality only.
std::uint64_t NextTableGeneration() noexcept {
  // Each thread takes a block of generations at a time, so that most cost no atomic step.
  constexpr std::uint64_t BLOCK = 1024;
  static std::atomic<std::uint64_t> taken{0};
  constinit thread_local std::uint64_t next = 0;
  constinit thread_local std::uint64_t end = 0;
  if (next == end) {
    // The first block runs from 1 to 1024 and the next from 1025 to 2048, so 0 is not handed out
    // at the start. Both counters begin at 0, which makes a thread's first call take a block.
    // Relaxed order is enough, as only the distinct numbers matter.
    next = taken.fetch_add(BLOCK, std::memory_order_relaxed) + 1;
    end = next + BLOCK;
  }
  return next++;
}

TSymbol* TSymbolTable::Lookup(std::int32_t level, std::string_view name) const {
  std::int32_t index = -1;
  return LookupIndex(level, name, index);
}

// Finds the symbol of that name with the highest level not above the given one. With x at levels 0
// and 2, a lookup at level 1 gives the outer x and one at level 3 the inner. index is its place in
// the table, or -1 with a null result, and holds only until the table changes.
TSymbol* TSymbolTable::LookupIndex(std::int32_t level, std::string_view name, std::int32_t& index) const {
  TSymbol* best = nullptr;
  index = -1;
  for (std::size_t i = 0; i < symbols_.size(); ++i) {
    TSymbol* s = symbols_[i].Get();
    // The levels are compared first because that is cheaper than the names. On equal levels the
    // earlier entry stays.
    if (s->Level() > level || (best != nullptr && s->Level() <= best->Level())) continue;
    if (!SameName(s->Name(), name)) continue;
    best = s;
    index = static_cast<std::int32_t>(i);
  }
  return best;
}

// Turns the uncounted pointer a lookup returns into a counted reference; a symbol that is not in
// this table gives null.
TSymbolRef TSymbolTable::Share(const TSymbol* symbol) const {
  for (const TSymbolRef& s : symbols_) {
    if (s.Get() == symbol) return s;
  }
  return nullptr;
}

void TSymbolTable::DropEntriesAbove(std::int32_t level) {
  highest_level_ = level;
  // Walks from the end, so erasing an entry does not move those still to be visited, and the
  // newest variables go first.
  for (std::size_t i = symbols_.size(); i-- > 0;) {
    if (symbols_[i]->Level() > level) {
      generation_ = NextTableGeneration();
      TSymbolRef keep = std::move(symbols_[i]);
      symbols_.erase(symbols_.begin() + static_cast<std::ptrdiff_t>(i));
      // If a and b refer to each other, the table still holds b when a leaves, so nothing is
      // cleared yet. When b follows, both have only each other and the cycle is broken.
      keep->LeaveTable();
    }
  }
}

void TSymbolTable::Clear() {
  generation_ = NextTableGeneration();
  // Each symbol is taken off the list before it is let go of, so the loop stays correct even if a
  // release reaches back into the table.
  while (!symbols_.empty()) {
    TSymbolRef keep = std::move(symbols_.back());
    symbols_.pop_back();
    keep->LeaveTable();
  }
}

}  // namespace qv
