#pragma once
// TSymbol and TSymbolTable: every Ovra variable, constant, global and custom property is a
// symbol holding a name, a declared type and a Variant value (optionally an array). A symbol
// is a counted automation object (ISymbol, ISymbolInternal): the table holds one reference,
// scripts, hosts and by-reference argument cells may hold more, so a variable can be handed
// out by reference. A table is a flat list in which each symbol carries the scope level of its
// declaration; lookup finds the innermost visible declaration.

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/variant.h"
#include "platform/reflect/reflected.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {

class TSymbolTable;
class TTypeLibList;
class TSymbol;
using TSymbolRef = ComPtr<TSymbol>;

// `to` := the Integer `value`, in place.
inline void SetIntegerValue(Variant& to, std::int32_t value) noexcept {
  to.Clear();  // nothing left to release: a new value may be built over it
  new (&to) Variant(value);
}

// `to` := `from`, without the general copy for the Integers that scripts count with.
inline void AssignVariant(Variant& to, const Variant& from) {
  if (from.vt() == VT_I4) {
    SetIntegerValue(to, from.lVal());
  } else {
    to = from;
  }
}

// Kinds of symbols (TSymbol::Kind).
constexpr std::uint8_t SYM_GLOBAL = 0;
constexpr std::uint8_t SYM_VARIABLE = 1;
constexpr std::uint8_t SYM_PROPERTY = 2;

// Set in VarType when the symbol was declared as an array.
constexpr std::int32_t SYM_ARRAY_FLAG = 0x2000;

// The declared Variant type of a type name (case-insensitive). Object types give VT_DISPATCH;
// "~" references give VT_DISPATCH too when they spell a GUID ("{...}") and otherwise raise
// Exception "Undefined variable type of '<text>'." (no type libraries are consulted here).
// "~Name" is the dispinterface of that name in `type_libs` (when given), else a "~{guid}".
std::int32_t ResolveType(const std::string& type_name, const TTypeLibList* type_libs = nullptr);

class TSymbol : public TComObject<ISymbol, ISymbolInternal> {
public:
  // Stores the fields and resolves the type name; raises what ResolveType raises.
  TSymbol(TSymbolTable* table, std::int32_t level, std::string name, std::string type_name, std::uint8_t kind);
  // The same with the type already resolved: `var_type` is what ResolveType gives `type_name`.
  TSymbol(TSymbolTable* table, std::int32_t level, const std::string& name, const std::string& type_name,
          std::uint8_t kind, std::int32_t var_type);
  // An alias standing for `target`: name, type name and kind come from the target.
  TSymbol(TSymbolTable* table, std::int32_t level, TSymbolRef target);
  TSymbol(const TSymbol&) = delete;
  TSymbol& operator=(const TSymbol&) = delete;
  // Symbols come and go with every run (argument variables, block locals): a thread keeps the
  // storage of a few it freed for the next it makes.
  static void* operator new(std::size_t size);
  static void operator delete(void* storage, std::size_t size) noexcept;

  std::int32_t Level() const noexcept { return level_; }
  const std::string& Name() const noexcept { return Self().name_; }
  const std::string& TypeName() const noexcept { return Self().type_name_; }
  std::int32_t VarType() const noexcept { return Self().var_type_; }
  // Marks the symbol as declared as an array (the declaring code sets the bounds).
  void SetArrayFlag() noexcept { Self().var_type_ |= SYM_ARRAY_FLAG; }
  std::uint8_t Kind() const noexcept { return Self().kind_; }
  bool IsAlias() const noexcept { return static_cast<bool>(target_); }
  // The symbol an alias stands for directly (it holds a reference to it), nil for a plain symbol.
  TSymbol* AliasTarget() const noexcept { return target_.Get(); }
  // Set by the variables interface on the symbols it makes; only those can be deleted by name.
  bool MadeByInterface() const noexcept { return made_by_interface_; }
  void SetMadeByInterface() noexcept { made_by_interface_ = true; }
  TSymbolTable* Table() const noexcept { return table_; }
  // The table lets the symbol go (the symbol may live on; the caller holds what was the
  // table's reference while this runs): it forgets the table, and when its value leads to
  // symbols that nothing outside their own references keeps alive (p := @p, or p := @q with
  // q := @p), their values are cleared, since that cycle would keep them alive for ever. A
  // symbol still reachable from anything else (a table, a value held by the caller or by
  // another object) keeps its value. An alias leaves its target's value to the target.
  void LeaveTable() noexcept;

  bool IsSymEmpty() const noexcept { return Self().value_.IsEmpty(); }
  bool IsSymNull() const noexcept { return Self().value_.IsNull(); }
  bool IsSymGlobal() const noexcept { return Kind() == SYM_GLOBAL; }
  bool IsSymProperty() const noexcept { return Kind() == SYM_PROPERTY; }
  bool IsSymVariable() const noexcept { return Kind() == SYM_VARIABLE; }

  // The value (no indexes) or one element of the value array.
  Variant SymValue(std::span<const Variant> indexes = {}) const;
  // Direct access to the stored value, for the evaluator's fast paths.
  const Variant& Value() const noexcept { return Self().value_; }
  Variant& MutableValue() noexcept { return Self().value_; }
  // Assignment converting to the declared type; an array symbol refuses it with
  // Exception "Cannot reassign an array type.".
  void SetSymValue(const Variant& value, std::span<const Variant> indexes = {});
  // The assignment of `value` (no indexes) when it needs neither a conversion nor an object:
  // a value of the declared type, or any plain value for a Variant, into a symbol that holds
  // no array. False, with nothing changed, when the full rules of Call are needed.
  bool TryPutPlain(const Variant& value) noexcept {
    if (target_ || (var_type_ & SYM_ARRAY_FLAG) != 0 || value_.IsArray()) return false;
    const VARTYPE vt = value.vt();
    if ((vt & (VT_ARRAY | VT_BYREF)) != 0 || vt == VT_DISPATCH || vt == VT_UNKNOWN || var_type_ == VT_DISPATCH)
      return false;
    if (vt != var_type_ && var_type_ != VT_VARIANT && vt != VT_EMPTY && vt != VT_NULL && vt != VT_ERROR) return false;
    AssignVariant(value_, value);
    return true;
  }
  // TryPutPlain for an Integer value.
  // The stored Integer that TryPutInteger would overwrite in place (a plain Integer or Variant
  // variable holding an Integer); nil otherwise.
  Variant* IntegerInPlace() noexcept {
    if (target_ || (var_type_ != VT_I4 && var_type_ != VT_VARIANT) || value_.vt() != VT_I4) return nullptr;
    return &value_;
  }
  bool TryPutInteger(std::int32_t value) noexcept {
    if (target_ || (var_type_ != VT_I4 && var_type_ != VT_VARIANT) || value_.IsArray()) return false;
    SetIntegerValue(value_, value);
    return true;
  }
  // Raw assignment without conversion to the declared type.
  void SetRawValue(const Variant& value, std::span<const Variant> indexes = {});
  // Adds to (subtracts from) an Integer symbol and returns the new value; a missing
  // argument counts as 1. Other declared types raise "Inc will only work for variables of
  // type Integer." ("Dec ...").
  std::int32_t Inc(const Variant& amount = Variant::Missing());
  std::int32_t Dec(const Variant& amount = Variant::Missing());
  // Makes the value Empty.
  void MakeEmpty() noexcept { Self().value_.Clear(); }
  // Removes the symbol from its own table (also for an alias); Exception "Invalid object
  // passed to RemoveVariable." when it is in none.
  void Delete();
  // "Var(x: Integer)", "Glob(...)", "Prop(x: String, TOwner)", "Sym(...)", "alias to ...".
  std::string ClassName_() const;

  // The variable's default member with `args` in source order (for a put the value comes
  // last): no argument answers the symbol itself; otherwise indexing of an array value,
  // character access of a text, assignment, or a call of the held object's default member.
  void Call(WORD flags, std::span<Variant> args, Variant& result);
  // This symbol as a dispatch value (a new reference).
  Variant AsDispatch() noexcept { return Variant(static_cast<IDispatch*>(static_cast<ISymbol*>(this))); }
  // The value to pass when the variable is passed by value.
  Variant ArgumentValue() const { return Self().value_; }
  // A by-reference cell bound to the variable: `argument` points into the keeper's copy of
  // the value, which WriteBack copies back after a successful call.
  ComPtr<IPointerKeeper> MakeByRef(Variant& argument);

  // IDispatch: the ISymbol members by name; DISPID 0 is SymValue [x, y, z].
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  // ISymbol.
  HRESULT Get_SymValue(const Variant& x, const Variant& y, const Variant& z, Variant* result) override;
  HRESULT Set_SymValue(const Variant& x, const Variant& y, const Variant& z, const Variant& value) override;
  HRESULT Get_SymName(std::string* result) override;
  HRESULT Get_SymTypeName(std::string* result) override;
  HRESULT Get_SymVarType(std::int32_t* result) override;
  HRESULT IsSymEmpty(VARIANT_BOOL* result) override;
  HRESULT IsSymGlobal(VARIANT_BOOL* result) override;
  HRESULT IsSymProperty(VARIANT_BOOL* result) override;
  HRESULT IsSymVariable(VARIANT_BOOL* result) override;
  HRESULT SymDelete() override;
  HRESULT Set__SymValue(const Variant& x, const Variant& y, const Variant& z, const Variant& value) override;
  HRESULT Get_SymType(std::int32_t* result) override;
  HRESULT Inc(const Variant& amount, std::int32_t* result) override;
  HRESULT Dec(const Variant& amount, std::int32_t* result) override;
  HRESULT SetSymEmpty() override;
  HRESULT Get_ClassName_(std::string* result) override;
  HRESULT IsSymNull(VARIANT_BOOL* result) override;
  // ISymbolInternal.
  HRESULT Invoke(REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                 UINT* arg_err) override;
  HRESULT MakeByRefArgument(Variant* argument, IPointerKeeper** keeper) override;
  HRESULT ValueForArgument(Variant* argument) override;

protected:
  // A symbol holding an object also answers that object's interfaces, but for IDispatchEx:
  // the symbol's dispatch members are its own.
  HRESULT QueryOtherInterface(REFIID iid, void** object) override;

private:
  TSymbol& Self() noexcept { return final_ != nullptr ? *final_ : *this; }
  const TSymbol& Self() const noexcept { return final_ != nullptr ? *final_ : *this; }

  std::int32_t level_;
  TSymbolTable* table_;
  std::string name_;
  std::string type_name_;
  std::uint8_t kind_;
  std::int32_t var_type_ = 12;
  bool made_by_interface_ = false;
  ComPtr<TSymbol> target_;
  TSymbol* final_ = nullptr;  // the symbol at the end of the alias chain (kept alive by target_)
  Variant value_;
};

// The cell of a by-reference argument bound to a variable: a copy of the variable's value of
// its declared type, which the callee may change, and the symbol it goes back to.
class TPointerKeeper : public TComObject<IPointerKeeper> {
public:
  // Makes `argument` point into the copy of `symbol`'s value.
  TPointerKeeper(TSymbolRef symbol, Variant& argument);
  HRESULT WriteBack() override;

private:
  Variant copy_;
  TSymbolRef symbol_;
  union {
    std::int16_t small_;
    std::int32_t integer_;
    float single_;
    double double_;
    VARIANT_BOOL boolean_;
  } cell_{};
  BStr text_;
  VARTYPE cell_type_ = VT_VARIANT;
};

// A table generation never handed out before (process-wide, thread-safe).
std::uint64_t NextTableGeneration() noexcept;

// A table is reflected so that an object can publish its custom properties as a class-typed
// property (automation reaches it by name).
class TSymbolTable : public TReflected {
  QV_PUBLISHED(TSymbolTable, TReflected)

public:
  // `owner_class` names the owner in "Prop(" texts; empty for script tables.
  explicit TSymbolTable(std::string owner_class = {}) : owner_class_(std::move(owner_class)) {}
  TSymbolTable(const TSymbolTable&) = delete;
  TSymbolTable& operator=(const TSymbolTable&) = delete;
  ~TSymbolTable() override;

  // The type libraries that resolve "~Name" declarations of new symbols (not owned; may be nil).
  const TTypeLibList* TypeLibs = nullptr;

  // A new variable at `level`; Exception "Redefining Variable at the same scope." when the
  // name (any case) is declared at that level already; nil when the type cannot be resolved.
  TSymbol* Add(std::int32_t level, const std::string& name, const std::string& type_name);
  // Add for a type name whose type is known to be `var_type` (the variables a run makes itself).
  TSymbol* Add(std::int32_t level, const std::string& name, const std::string& type_name, std::int32_t var_type);
  // A new symbol standing for `target`, with the same redefinition check; nil on failure.
  TSymbol* AddAlias(std::int32_t level, const TSymbolRef& target);
  // A custom property at level 0; nil on any failure.
  TSymbol* AddProperty(const std::string& name, const std::string& type_name);
  // Deletes the entry; Exception "Invalid object passed to RemoveVariable." when absent.
  void Remove(const TSymbol* symbol);
  // The innermost declaration of `name` (any case) at a level not above `level`; among equal
  // levels the first entry; nil when none. LookupIndex also gives the entry's position.
  TSymbol* Lookup(std::int32_t level, std::string_view name) const;
  TSymbol* LookupIndex(std::int32_t level, std::string_view name, std::int32_t& index) const;
  TSymbol* SymbolAt(std::size_t index) const { return index < symbols_.size() ? symbols_[index].Get() : nullptr; }
  // A counted reference to the entry holding `symbol`, nil when it is not in the table.
  TSymbolRef Share(const TSymbol* symbol) const;
  std::size_t Count() const noexcept { return symbols_.size(); }
  // Releases every symbol declared above `level`, last entry first.
  void DropAbove(std::int32_t level) {
    if (highest_level_ > level) DropEntriesAbove(level);
  }
  void Clear();
  const std::string& OwnerClass() const noexcept { return owner_class_; }
  // Changes whenever an entry is added or removed, so that callers may keep lookups. No two
  // tables, and no two states of one table, ever share a generation (none is 0), so a kept
  // lookup is never taken for one of another table, also after a table has gone.
  std::uint64_t Generation() const noexcept { return generation_; }
  // A new generation without a change of entries: the owner's variables changed otherwise.
  void Touch() noexcept { generation_ = NextTableGeneration(); }

private:
  void CheckRedefinition(std::int32_t level, const std::string& name) const;
  void DropEntriesAbove(std::int32_t level);

  std::string owner_class_;
  std::vector<TSymbolRef> symbols_;
  std::uint64_t generation_ = NextTableGeneration();
  // No entry lies above this level (it may be higher than the highest entry's level).
  std::int32_t highest_level_ = 0;
};

}  // namespace qv
