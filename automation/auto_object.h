#pragma once
// TQvAutoObject: the base of every automation object the program hands to its scripts, to
// outside clients and to the report engine. It is a counted COM view of one program object
// (the wrapped object) and optionally of a few related ones.
//
// Life. The last outside Release does not destroy a wrapper: it enters the deferred-release
// list, which holds one reference, and lives on until the running script procedure ends
// (ReleaseDeferredAutoObjects(true)) or, outside scripts, until a periodic pass finds it older
// than five seconds (ReleaseDeferredAutoObjects(false)). Handing the same program object out
// again in that time takes the wrapper back out of the list (AfterCreate). A wrapper that owns
// its object is never deferred and frees the object on Detach. A wrapper made for a worksheet
// shares the worksheet object's count. The list and its flags are guarded by one process-wide
// re-entrant lock, so the report engine's threads may release wrappers too.
//
// Custom properties. When the wrapped object's class publishes a class-typed property
// "__CustomProps" holding a symbol table, scripts define, read and delete properties on it
// through IAutoObject (Property, NewProperty, DeleteProperty, PropertyExists).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/auto_object_factory.h"
#include "automation/qv98.h"
#include "platform/com/class_info.h"
#include "platform/com/remote_objects.h"
#include "platform/reflect/published.h"

namespace qv {

class TDispatchNames;
class TQvDynamicTypeInfo;
class TSymbolTable;
class TQvAutoObject;

// The milliseconds of the deferred release (a 32-bit tick count that wraps); tests replace it.
using TTickSource = std::uint32_t (*)();
// Installs `source` (null: the system's monotonic clock); returns the one before.
TTickSource SetAutoObjectTickSource(TTickSource source);

// How long a wrapper waits in the deferred-release list outside scripts.
constexpr std::uint32_t kDeferredReleaseMilliseconds = 5000;

// Releases deferred wrappers: with `all` every one, else those whose five seconds have passed
// (the periodic pass). True when one was released. A release that raises is reported as a
// program error and the pass goes on.
bool ReleaseDeferredAutoObjects(bool all);
// The number of wrappers waiting in the list.
std::size_t DeferredAutoObjectCount();

// The TQvAutoObject behind `dispatch` (through the private identity), or null when the
// dispatch belongs to something else. Takes no reference.
TQvAutoObject* AutoObjectOfDispatch(IUnknown* dispatch);

// The factory of the plain wrapper (coclass AutoObject, "AutoObj", internal), registered with
// the program's server on first use.
TQvAutoObjectFactory& AutoObjectFactory();

class TQvAutoObject : public TAutoObject<qv98::IAutoObject, IProvideMultipleClassInfo>, public TReflected {
  QV_PUBLISHED(TQvAutoObject, TReflected)

public:
  // Called with the wrapper just before an owned wrapped object is freed.
  using TOnFree = std::function<void(TQvAutoObject& wrapper)>;

  // Construction of the plain wrapper and, through `factory`, of subclasses. Runs Initialize;
  // the object starts without a reference (hand it out through a ComPtr).
  explicit TQvAutoObject(TAutoObjectFactory* factory);
  ~TQvAutoObject() override;

  // The wrapper of `object` (may be null), not yet in the cache: AfterCreate enters it.
  static ComPtr<TQvAutoObject> Create(TReflected* object);
  // The same keeping `held` for the wrapper's life, then AfterCreate.
  static ComPtr<TQvAutoObject> Create(TReflected* object, ComPtr<IUnknown> held);
  // Makes the wrapper of an object for the two forms below (null: the plain wrapper); the
  // wrapper cache's MakeMappedWrapper chooses the class as the cache would.
  using TWrapperMaker = ComPtr<TQvAutoObject> (*)(TReflected& object);
  // The same owning `object` (freed on Detach), then AfterCreate.
  static ComPtr<TQvAutoObject> CreateOwning(std::unique_ptr<TReflected> object, TWrapperMaker maker = nullptr);
  // The same sharing the count of `worksheet` (not counted), then AfterCreate.
  static ComPtr<TQvAutoObject> CreateForWorksheet(TReflected* object, TQvAutoObject* worksheet,
                                                  TWrapperMaker maker = nullptr);
  // Builds a new wrapper of class T through its constructor (T(TAutoObjectFactory*)) and
  // SetObject; the owning and holding forms above are written with it.
  template <class T>
  static ComPtr<T> Make(TAutoObjectFactory* factory, TReflected* object) {
    ComPtr<T> wrapper = MakeComObject<T>(factory);
    wrapper->SetObject(object);
    return wrapper;
  }

  TReflected* Object() const { return object_; }
  const std::vector<TReflected*>& RelatedObjects() const { return related_; }
  // The factory's wrapped classes, then the classes of wrapped objects not listed there.
  std::vector<const TClassInfo*> WrappedClasses() const;
  TSymbolTable* CustomProperties() const { return custom_props_; }
  bool OwnsObject() const { return owns_object_; }
  void SetOwnsObject(bool owns) { owns_object_ = owns; }
  void SetOnFree(TOnFree on_free) { on_free_ = std::move(on_free); }
  TQvAutoObject* OwnerWorksheet() const { return owner_worksheet_; }

  // The wrapper cache's bookkeeping of this wrapper: the object it is canonical for, and the
  // objects it is registered under (kept here so that taking a wrapper out of the cache
  // touches only its own entries).
  struct TCacheLinks {
    const TReflected* canonical_for = nullptr;
    const TReflected* first_key = nullptr;
    std::vector<const TReflected*> more_keys;
    // Drops `key` from the keys (its entry is going), leaving the register count as it is.
    void Forget(const TReflected* key);
  };
  TCacheLinks& CacheLinks() { return cache_links_; }
  const IID& DispInterfaceIID() const { return disp_iid_; }
  bool InDeferredList() const;
  // The reference count as the platform keeps it (for diagnostics and tests).
  ULONG Count() const { return RefCount(); }

  // Wraps `object`: its class joins the wrapped classes, its "__CustomProps" become the custom
  // properties, and the wrapper enters the register of all wrappers.
  void SetObject(TReflected* object);
  // Takes the wrapper out of the deferred list (dropping the list's reference), else enters it
  // in the cache as its object's wrapper unless the object has one.
  void AfterCreate();
  // A further program object seen through this wrapper (not owned).
  void AddRelated(TReflected* object);
  // Forgets the related objects of a wrapper that wraps no object (it leaves the register under
  // them).
  void ClearRelated();
  // True when `object` is the wrapped object or one of the related ones.
  virtual bool RefersTo(const TReflected* object) const;
  // Cuts the wrapper from its objects; an owned object is freed (after the on-free event).
  virtual void Detach();
  // Detach when the wrapped object is being destroyed: an owned object is not freed again.
  void DetachFromDestroyedObject();

  // The class description: "AutoObj(TFoo)", "Grid(TDataGrid, TGridComponent)", "Drop()".
  virtual std::string GetClassName() const;

  // Members added while the program runs: AddDynamicMembers adds them (here none) with
  // AddDynamicProperty; IsDynamicNameFree filters the dispatch members copied with them.
  virtual void AddDynamicMembers() {}
  virtual bool IsDynamicNameFree(const std::string& /*name*/) { return true; }
  bool AddDynamicProperty(const std::string& name, DISPID id, bool writable, VARTYPE vt);
  void EnsureDynamicMembers();
  TQvDynamicTypeInfo* DynamicTypeInfo() const { return dynamic_info_.get(); }

  // IDispatch: type information with the dynamic members when there are any.
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  // IAutoObject.
  HRESULT get_ClassName(BStr* value) override;
  HRESULT get_Property(const BStr& name, Variant* value) override;
  HRESULT put_Property(const BStr& name, const Variant& value) override;
  HRESULT NewProperty(const BStr& name, const BStr& type_name, const Variant& x1, const Variant& x2, const Variant& y1,
                      const Variant& y2, const Variant& z1, const Variant& z2, IDispatch** symbol) override;
  HRESULT DeleteProperty(const BStr& name) override;
  HRESULT Describe(const Variant& stream) override;
  HRESULT get_PropertyExists(const BStr& name, VARIANT_BOOL* value) override;

  // Class information.
  HRESULT GetClassInfo(ITypeInfo** info) override;
  HRESULT GetGUID(DWORD kind, GUID* guid) override;
  HRESULT GetMultiTypeInfoCount(ULONG* count) override;
  HRESULT GetInfoOfIndex(ULONG index, DWORD flags, ITypeInfo** coclass, DWORD* type_flags, ULONG* reserved_dispids,
                         IID* primary, IID* source) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;
  ULONG ObjAddRef() override;
  ULONG ObjRelease() override;

  // The factory as the object model's factory (null for another kind).
  TQvAutoObjectFactory* QvFactory() const;

private:
  friend bool ReleaseDeferredAutoObjects(bool all);
  friend class TAutoObjectTestAccess;

  void Initialize();
  void DetachImpl();
  // Under the lock, while in the list.
  void LeaveDeferredList();
  // Enters the deferred list when this release is the last outside one (`count` the count
  // before it); under the lock.
  void DeferIfLast(ULONG count);
  TSymbolTable& RequireCustomProperties() const;
  // The custom property's dispatch id, or DISPID_UNKNOWN.
  DISPID CustomPropertyId(const std::string& name) const;
  // The resolved names of this kind of object (its dispatch type info and wrapped classes).
  TDispatchNames& Names() const;
  // The wrapped object when it is of class `klass`, else the first related object that is.
  TReflected* TargetOfClass(const TClassInfo& klass) const;
  HRESULT InvokePublished(int ordinal, REFIID iid, LCID lcid, WORD flags, DISPPARAMS& params, Variant* result,
                          EXCEPINFO* excep_info, UINT* arg_err);
  ITypeInfo* ClassInfoOrDynamic();

  std::vector<TReflected*> related_;
  bool destroying_ = false;
  bool releasing_ = false;
  bool owns_object_ = false;
  bool object_destroyed_ = false;  // Detach comes from the wrapped object's destruction
  ComPtr<IUnknown> held_;
  // The wrapped classes without a copy of the factory's list: that list, then those added.
  const std::vector<const TClassInfo*>* factory_classes_ = nullptr;
  const TClassInfo* first_added_class_ = nullptr;  // most wrappers add one class only
  std::vector<const TClassInfo*> more_added_classes_;
  mutable TDispatchNames* names_ = nullptr;  // null until used and when the classes change
  TSymbolTable* custom_props_ = nullptr;
  TQvAutoObject* owner_worksheet_ = nullptr;
  // Wrappers made for this worksheet (each holds its own count of 1 for this link).
  std::vector<TQvAutoObject*> worksheet_members_;
  std::unique_ptr<TQvDynamicTypeInfo> dynamic_info_;
  bool dynamic_members_added_ = false;
  TOnFree on_free_;
  TReflected* object_ = nullptr;
  IID disp_iid_{};
  bool has_disp_iid_ = false;
  bool in_deferred_list_ = false;
  std::size_t deferred_index_ = 0;  // the place in the deferred-release list
  TCacheLinks cache_links_;
  std::uint32_t release_deadline_ = 0;
};

}  // namespace qv
