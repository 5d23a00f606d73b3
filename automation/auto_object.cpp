/*
 * Lets COM clients work on a program object through a counted wrapper. SetObject ties the wrapper
 * to the object and its class, and AfterCreate then enters it in the wrapper cache or takes it
 * back from the deferred list. GetIDsOfNames turns names into dispatch ids whose number range
 * tells Invoke where to send the call: to a custom property's symbol, a published property, an
 * automation member or the type library. ObjAddRef and ObjRelease redirect the counting of
 * worksheet members and park a wrapper on a process-wide list when its last outside reference
 * goes; ReleaseDeferredAutoObjects later drops the list's reference. DetachImpl cuts the links to
 * the object, after which calls that need it find no target.
 */
#include "automation/auto_object.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "automation/dispatch_rules.h"
#include "automation/live_auto_objects.h"
#include "automation/wrapper_cache.h"
#include "foundation/program_errors.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/text.h"
#include "script/engine/dynamic_type_info.h"
#include "script/engine/late_binding.h"
#include "script/engine/symbol.h"
#include "script/engine/symbol_interfaces.h"

namespace qv {

QV_PUBLISH(TQvAutoObject) {}

namespace {

// The deferred-release list and the flags of its members. Re-entrant: a final release run
// from the list may destroy objects that take the lock again on the same thread.
std::recursive_mutex& DeferredLock() {
  static auto* lock = new std::recursive_mutex;  // never destroyed, as the list below
  return *lock;
}

// The wrappers whose last outside reference went (one reference each); each knows its place.
// Never destroyed: wrappers still waiting at the program's end stay listed (and reachable), and
// one destroyed during the static destructors still finds the list whole.
std::vector<TQvAutoObject*>& DeferredList() {
  static auto* list = new std::vector<TQvAutoObject*>;
  return *list;
}

std::atomic<TTickSource> g_tick_source{nullptr};

// The milliseconds are cut to 32 bits, so the count wraps to 0 about every 49.7 days; deadlines
// must be compared by difference, as ReleaseDeferredAutoObjects does.
std::uint32_t TickCount() {
  if (TTickSource source = g_tick_source.load(std::memory_order_acquire)) return source();
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

const char* const kNoCustomProperties = "This object does not allow custom properties.";

// Called from catch (...) blocks only: it is passed no exception and relies on the one being
// handled at that moment.
HRESULT MemberFailure() { return HandleSafeCallException("AutoObject", qv98::IAutoObject::kIID); }

}  // namespace

TTickSource SetAutoObjectTickSource(TTickSource source) { return g_tick_source.exchange(source); }

// The class's "__CustomProps" property (null when it has none as a class reference), looked up
// once per class.
const TPropInfo* CustomPropsProperty(const TClassInfo& klass) {
  static std::mutex lock;
  static std::unordered_map<const TClassInfo*, const TPropInfo*> known;
  std::lock_guard guard(lock);
  auto found = known.find(&klass);
  if (found != known.end()) return found->second;
  const TPropInfo* property = klass.FindProperty("__CustomProps");
  // SetObject calls GetObject on whatever is returned here, so a property of that name but of
  // another kind counts as absent.
  if (property && property->Kind() != tkClass) property = nullptr;
  // A null is stored too, so a class without the property is searched once as well.
  known.emplace(&klass, property);
  return property;
}

TQvAutoObjectFactory& AutoObjectFactory() {
  static TQvAutoObjectFactory* factory = [] {
    auto made = MakeComObject<TQvAutoObjectFactory>(
        qv98::CLSID_AutoObject,
        [](TAutoObjectFactory& f) {
          // An object created through the factory wraps nothing at first; SetObject may give it an
          // object later.
          ComPtr<TQvAutoObject> object = TQvAutoObject::Make<TQvAutoObject>(&f, nullptr);
          // The wrapper implements several COM interfaces, each with its own IUnknown base, so the
          // cast names the one to go through; a direct cast would be ambiguous.
          return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<qv98::IAutoObject*>(object.Get())));
        },
        ciInternal, "AutoObj", std::vector<const TClassInfo*>{});
    // Taken before the move empties `made`. The static pointer holds no reference of its own and
    // relies on the server to keep the factory.
    TQvAutoObjectFactory* raw = made.Get();
    ComServer().AddFactory(std::move(made));
    return raw;
  }();
  return *factory;
}

namespace {
std::atomic<std::size_t> g_live_auto_objects{0};
}  // namespace

std::size_t LiveAutoObjectCount() { return g_live_auto_objects.load(std::memory_order_relaxed); }

TQvAutoObject::TQvAutoObject(TAutoObjectFactory* factory) : TAutoObject(factory) {
  Initialize();
  g_live_auto_objects.fetch_add(1, std::memory_order_relaxed);
}

// The dispatch interface id is computed from the factory's class id rather than stored there. The
// class list is borrowed by pointer, so the factory must outlive its wrappers. With a factory of
// another kind both stay unset, and ObjQueryInterface then skips its test for the derived id.
void TQvAutoObject::Initialize() {
  if (TQvAutoObjectFactory* factory = QvFactory()) {
    disp_iid_ = ShiftGuid(factory->ClassID(), -1);
    has_disp_iid_ = true;
    factory_classes_ = &factory->WrappedClasses();
  }
}

TQvAutoObject::~TQvAutoObject() {
  g_live_auto_objects.fetch_sub(1, std::memory_order_relaxed);
  // From here on ObjAddRef and ObjRelease return 1 without touching a count, so references taken
  // and dropped during the teardown below cannot start a second destruction or put the dying
  // wrapper on the deferred list.
  destroying_ = true;
  // The non-virtual form: overrides of Detach in subclasses can no longer run at this point. After
  // an earlier Detach this call finds nothing left to free.
  DetachImpl();
  {
    std::lock_guard lock(DeferredLock());
    if (in_deferred_list_) LeaveDeferredList();
  }
  // Wrappers that shared this worksheet's count: their own count was its link to them.
  for (TQvAutoObject* member : std::exchange(worksheet_members_, {})) {
    member->owner_worksheet_ = nullptr;
    // The link to the worksheet is cleared first, since the worksheet's count is gone. The base
    // release is called directly, so the member is not deferred and its own count drops from 1 to
    // 0, unless someone else still holds it.
    member->TAutoObject::ObjRelease();
  }
  first_added_class_ = nullptr;
  more_added_classes_.clear();
  names_ = nullptr;
  dynamic_info_.reset();
}

TQvAutoObjectFactory* TQvAutoObject::QvFactory() const { return dynamic_cast<TQvAutoObjectFactory*>(Factory()); }

ComPtr<TQvAutoObject> TQvAutoObject::Create(TReflected* object) {
  return Make<TQvAutoObject>(&AutoObjectFactory(), object);
}

ComPtr<TQvAutoObject> TQvAutoObject::Create(TReflected* object, ComPtr<IUnknown> held) {
  ComPtr<TQvAutoObject> wrapper = Create(object);
  wrapper->held_ = std::move(held);
  wrapper->AfterCreate();
  return wrapper;
}

// Ownership changes hands only after the wrapper exists: if making it throws, `object` still frees
// the program object. A null object skips the maker, which takes a reference, and gets the plain
// wrapper.
ComPtr<TQvAutoObject> TQvAutoObject::CreateOwning(std::unique_ptr<TReflected> object, TWrapperMaker maker) {
  ComPtr<TQvAutoObject> wrapper = maker && object ? maker(*object) : Create(object.get());
  wrapper->owns_object_ = true;
  object.release();  // the wrapper's now: freed on Detach
  wrapper->AfterCreate();
  return wrapper;
}

// A null worksheet gives a wrapper with a count of its own. Otherwise the reference in `wrapper`
// was counted on the wrapper itself, and setting the owner turns it into the worksheet's link; the
// AddRef on the worksheet then stands for the reference returned to the caller.
ComPtr<TQvAutoObject> TQvAutoObject::CreateForWorksheet(TReflected* object, TQvAutoObject* worksheet,
                                                        TWrapperMaker maker) {
  ComPtr<TQvAutoObject> wrapper = maker && object ? maker(*object) : Create(object);
  if (worksheet) {
    // The wrapper's own count stays 1 (the worksheet's link, dropped when the worksheet
    // goes); the reference handed out from here on counts on the worksheet.
    wrapper->owner_worksheet_ = worksheet;
    worksheet->worksheet_members_.push_back(wrapper.Get());
    worksheet->AddRef();
  }
  wrapper->AfterCreate();
  return wrapper;
}

void TQvAutoObject::TCacheLinks::Forget(const TReflected* key) {
  if (canonical_for == key) canonical_for = nullptr;
  if (first_key == key) {
    // The next key moves up so that first_key is null only when no key is left. With first_key A
    // and more_keys B, C, forgetting A leaves first_key B and more_keys C.
    first_key = more_keys.empty() ? nullptr : more_keys.front();
    if (!more_keys.empty()) more_keys.erase(more_keys.begin());
  } else {
    std::erase(more_keys, key);
  }
}

std::vector<const TClassInfo*> TQvAutoObject::WrappedClasses() const {
  std::vector<const TClassInfo*> classes;
  if (factory_classes_) classes = *factory_classes_;
  if (first_added_class_) classes.push_back(first_added_class_);
  classes.insert(classes.end(), more_added_classes_.begin(), more_added_classes_.end());
  return classes;
}

bool TQvAutoObject::InDeferredList() const {
  std::lock_guard lock(DeferredLock());
  return in_deferred_list_;
}

void TQvAutoObject::SetObject(TReflected* object) {
  object_ = object;
  if (object) {
    const TClassInfo& klass = object->ClassType();
    // The exact class is compared, not its ancestors: an object of a subclass adds its own class
    // even when the base class is listed, because the subclass may bring names of its own.
    const bool listed =
        (factory_classes_ &&
         std::find(factory_classes_->begin(), factory_classes_->end(), &klass) != factory_classes_->end()) ||
        first_added_class_ == &klass ||
        std::find(more_added_classes_.begin(), more_added_classes_.end(), &klass) != more_added_classes_.end();
    if (!listed) {
      // The resolved names depend on the set of classes; Names() fetches them again on next use.
      names_ = nullptr;
      if (!first_added_class_)
        first_added_class_ = &klass;
      else
        more_added_classes_.push_back(&klass);
    }
    // The cast gives null when the property is empty or holds something other than a symbol table;
    // the wrapper then behaves as one without custom properties.
    if (const TPropInfo* custom = CustomPropsProperty(klass))
      custom_props_ = dynamic_cast<TSymbolTable*>(custom->GetObject(*object));
  }
  RegisterAnyWrapper(object, this);
}

// Call this once the wrapper is fully set up, with the caller already holding a reference. The
// lock covers both the test and the removal, so a periodic pass on another thread cannot release
// the wrapper in between.
void TQvAutoObject::AfterCreate() {
  {
    std::lock_guard lock(DeferredLock());
    if (in_deferred_list_) {
      LeaveDeferredList();
      // The count is at least 2 here (the list and the caller), so this release does not defer the
      // wrapper again. It takes the deferred lock a second time on this thread, which the
      // re-entrant lock allows.
      Release();  // the list's reference; the caller holds the new one
      return;
    }
  }
  // The first wrapper of an object stays its cached one; a later wrapper of the same object works
  // but does not replace it.
  if (object_ && !FindWrapper(object_)) RegisterWrapper(object_, this);
}

void TQvAutoObject::AddRelated(TReflected* object) {
  related_.push_back(object);
  RegisterAnyWrapper(object, this);
}

void TQvAutoObject::ClearRelated() {
  assert(!object_ && "only a wrapper of no object forgets its related objects");
  if (related_.empty()) return;
  // This takes out the wrapper as a whole, not key by key, which is why it must not wrap an object
  // of its own at this point.
  RemoveWrapper(this);
  related_.clear();
}

// A null `object` matches a wrapper that wraps nothing.
bool TQvAutoObject::RefersTo(const TReflected* object) const {
  return object == object_ || std::find(related_.begin(), related_.end(), object) != related_.end();
}

void TQvAutoObject::Detach() { DetachImpl(); }

void TQvAutoObject::DetachFromDestroyedObject() {
  // Set before Detach, so that DetachImpl neither runs the on-free event nor deletes an object
  // already being destroyed.
  object_destroyed_ = true;
  Detach();
}

void TQvAutoObject::DetachImpl() {
  // Leaving the cache comes first, so a lookup made while the object is being freed does not find
  // this wrapper.
  RemoveWrapper(this);
  if (owns_object_) {
    // Cleared before the delete, and object_ is emptied by the exchange: if the object's
    // destructor leads back here, the second pass finds nothing to free.
    owns_object_ = false;
    // An object whose own destruction brought us here is not freed again.
    if (object_ && !object_destroyed_) {
      if (on_free_) on_free_(*this);
      delete std::exchange(object_, nullptr);
    }
  }
  object_ = nullptr;
  // The symbol table was reached through the object, so the pointer must not outlive the link to
  // it.
  custom_props_ = nullptr;
  related_.clear();
  held_.Reset();
  dynamic_info_.reset();
}

std::string TQvAutoObject::GetClassName() const {
  std::string name;
  if (TQvAutoObjectFactory* factory = QvFactory()) {
    name = factory->ClassName();
  } else {
    name = ClassType().Name();
    // Without a factory of this kind the name comes from the class: TQvGrid gives "Grid" and TFoo
    // gives "Foo". The longer prefix is tested first, or TQvGrid would become "QvGrid".
    if (name.size() >= 3 && SameText(std::string_view(name).substr(0, 3), "TQv"))
      name.erase(0, 3);
    else if (!name.empty() && name[0] == 'T')
      name.erase(0, 1);
  }
  std::string classes;
  // Related classes are listed only behind a wrapped object; a wrapper with related objects alone
  // still reads "Name()".
  if (object_) {
    classes = object_->ClassType().Name();
    for (const TReflected* related : related_) classes += ", " + (related ? related->ClassType().Name() : "");
  }
  return name + "(" + classes + ")";
}

// ---------------------------------------------------------------- counting

HRESULT TQvAutoObject::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // The private identity returns the C++ object itself and, unlike a normal query, adds no
  // reference; whoever asks for it must not release the result.
  if (iid == IID_QvAutoObjectImpl) {
    *object = this;
    return S_OK;
  }
  if (has_disp_iid_ && iid == disp_iid_) return TAutoObject::ObjQueryInterface(IDispatch::kIID, object);
  return TAutoObject::ObjQueryInterface(iid, object);
}

ULONG TQvAutoObject::ObjAddRef() {
  if (destroying_) return 1;
  if (owner_worksheet_) return owner_worksheet_->AddRef();
  return TAutoObject::ObjAddRef();
}

void TQvAutoObject::DeferIfLast(ULONG count) {
  // Skipped for a release coming from the list itself, which would otherwise defer the wrapper for
  // ever, for a wrapper that owns its object, and for one already listed.
  if (releasing_ || owns_object_ || in_deferred_list_ || count != 1) return;
  deferred_index_ = DeferredList().size();
  DeferredList().push_back(this);
  // Must come before the caller's own release goes through: the count goes from 1 to 2 here and
  // back to 1 there, so it does not touch zero.
  AddRef();  // the list's reference
  release_deadline_ = TickCount() + kDeferredReleaseMilliseconds;
  in_deferred_list_ = true;
}

ULONG TQvAutoObject::ObjRelease() {
  if (destroying_) return 1;
  if (!owner_worksheet_) {
    {
      std::lock_guard lock(DeferredLock());
      DeferIfLast(RefCount());
    }
    return TAutoObject::ObjRelease();
  }
  // Copied because the release may destroy the worksheet and, with it, this wrapper; after the
  // last owner->Release() no member is read.
  TQvAutoObject* owner = owner_worksheet_;
  if (releasing_ || owns_object_) return owner->Release();
  // The extra reference lets the worksheet's count be read without a risk of reaching zero. With a
  // count of 1, AddRef makes 2 and Release returns 1, the count before this release, which is what
  // DeferIfLast expects. The release proper follows below.
  owner->AddRef();
  ULONG count = 0;
  try {
    count = owner->Release();
    std::lock_guard lock(DeferredLock());
    DeferIfLast(count);
  } catch (...) {
    // Gives back the extra reference taken above; the caller's release has not taken place.
    owner->Release();
    throw;
  }
  owner->Release();
  return count;
}

// Removal in constant time: the last entry fills the gap and learns its new place. When A leaves
// the list A, B, C, it becomes C, B with C at index 0. For the last entry itself the two
// assignments change nothing.
void TQvAutoObject::LeaveDeferredList() {
  std::vector<TQvAutoObject*>& list = DeferredList();
  TQvAutoObject* last = list.back();
  list[deferred_index_] = last;
  last->deferred_index_ = deferred_index_;
  list.pop_back();
  in_deferred_list_ = false;
}

bool ReleaseDeferredAutoObjects(bool all) {
  std::lock_guard lock(DeferredLock());
  std::vector<TQvAutoObject*>& list = DeferredList();
  bool released = false;
  // Out of the list (a later AfterCreate must not drop the list's reference again), then the
  // list's reference released.
  auto final_release = [&](TQvAutoObject* object) {
    object->LeaveDeferredList();
    // Makes ObjRelease skip the deferral, so the reference is really dropped instead of the
    // wrapper returning to the list.
    object->releasing_ = true;
    released = true;
    try {
      object->Release();
    } catch (const std::exception& e) {
      std::string text;
      try {
        text = "Exception was thrown when releasing AutoObject '" + object->GetClassName() + "' " + e.what();
      } catch (...) {
        text = std::string("Exception was thrown when releasing AutoObject ") + e.what();
      }
      ShowProgramError(text, true);
    }
  };
  // The list is tested afresh each time round, since a release can add entries, for example a
  // worksheet whose last reference was held by the released member.
  if (all) {
    while (!list.empty()) final_release(list.back());
    return released;
  }
  const std::uint32_t now = TickCount();
  // From the last entry to the first. A release may revive or destroy others of the list; the
  // entry moved into a freed place comes from the end, which has been looked at already.
  for (std::size_t i = list.size(); i-- > 0;) {
    // Releases can shrink the list by more than one entry, leaving this index past its end.
    if (i >= list.size()) continue;
    TQvAutoObject* object = list[i];
    // The signed difference stays right when the tick count wraps. A release at 0xFFFFF000 gets
    // the deadline 0x00000388: at 0xFFFFFF00 the difference is negative and the wrapper waits, at
    // 0x00000389 it is 1 and the wrapper goes. At the exact deadline it still waits.
    if (static_cast<std::int32_t>(now - object->release_deadline_) > 0) final_release(object);
  }
  return released;
}

std::size_t DeferredAutoObjectCount() {
  std::lock_guard lock(DeferredLock());
  return DeferredList().size();
}

TQvAutoObject* AutoObjectOfDispatch(IUnknown* dispatch) {
  if (!dispatch) return nullptr;
  void* object = nullptr;
  if (FAILED(dispatch->QueryInterface(IID_QvAutoObjectImpl, &object))) return nullptr;
  return static_cast<TQvAutoObject*>(object);
}

// ---------------------------------------------------------------- dynamic members

bool TQvAutoObject::AddDynamicProperty(const std::string& name, DISPID id, bool writable, VARTYPE vt) {
  // Built with the first dynamic member, so a non-null dynamic_info_ is what the other methods
  // take as "has dynamic members". The callback captures `this`, so the info must not call it once
  // the wrapper is gone.
  if (!dynamic_info_) {
    TQvAutoObjectFactory* factory = QvFactory();
    dynamic_info_ = std::make_unique<TQvDynamicTypeInfo>(
        factory ? factory->ClassName() : GetClassName(), [this](const std::string& n) { return IsDynamicNameFree(n); },
        Factory() ? Factory()->DispTypeInfo() : nullptr);
  }
  return dynamic_info_->AddProperty(name, id, writable, vt);
}

void TQvAutoObject::EnsureDynamicMembers() {
  if (dynamic_members_added_) return;
  // Set before the members are added, so a call back into this method returns at once. If adding
  // them throws, later calls do not try again.
  dynamic_members_added_ = true;
  AddDynamicMembers();
  if (dynamic_info_) dynamic_info_->LayOut();
}

ITypeInfo* TQvAutoObject::ClassInfoOrDynamic() { return Factory() ? Factory()->DispTypeInfo() : nullptr; }

HRESULT TQvAutoObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  try {
    EnsureDynamicMembers();
    ComPtr<ITypeInfo> result = dynamic_info_ ? dynamic_info_->GetTypeInfo() : ComPtr<ITypeInfo>(ClassInfoOrDynamic());
    if (!result) return E_NOTIMPL;
    return result.CopyTo(info);
  } catch (...) {
    return HandleSafeCallException("AutoObject");
  }
}

// Every name is resolved as a member in its own right, none as an argument name of the first. The
// order decides who wins on equal names: type library, dynamic members, custom properties, then
// the wrapped classes.
HRESULT TQvAutoObject::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID, DISPID* ids) {
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!ids || (count && !names)) return E_POINTER;
  try {
    HRESULT hr = DISP_E_UNKNOWNNAME;
    for (UINT i = 0; i < count; ++i) {
      const std::string& name = names[i];
      ids[i] = DISPID_UNKNOWN;
      if (SameText(name, "ClassName_")) {
        const std::string class_name = "ClassName";
        // The alias looks for ClassName in the type information alone; if that fails, the name
        // goes through the ordinary search as it was spelled.
        if (SUCCEEDED(TypeInfoGetIDsOfNames(&class_name, 1, &ids[i]))) return S_OK;
        ids[i] = DISPID_UNKNOWN;
      }
      TDispatchNames& names = Names();
      const TDispatchNames::TIds found = names.Find(name);
      ids[i] = found.type_lib;
      hr = found.type_lib == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
      if (FAILED(hr) && dynamic_info_) {
        ComPtr<ITypeInfo> dynamic = dynamic_info_->DispTypeInfo();
        if (dynamic) hr = dynamic->GetIDsOfNames(&name, 1, &ids[i]);
      }
      if (SUCCEEDED(hr)) continue;
      // Custom properties and wrapped names need an object behind them, so a detached wrapper
      // stops here with the failure found so far.
      if (!object_) return hr;
      ids[i] = CustomPropertyId(name);
      if (ids[i] == DISPID_UNKNOWN) ids[i] = found.wrapped;
      if (ids[i] == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
      hr = S_OK;
    }
    return hr;
  } catch (const EOleSysError& e) {
    return e.ErrorCode();
  } catch (...) {
    return E_FAIL;
  }
}

DISPID TQvAutoObject::CustomPropertyId(const std::string& name) const {
  if (!custom_props_) return DISPID_UNKNOWN;
  std::int32_t index = -1;
  // The id holds a position in the symbol table, not a name: index 2 gives kAutoCustomBase + 2,
  // and Invoke subtracts the base again. It is good only as long as the symbol keeps that
  // position.
  if (custom_props_->LookupIndex(0, name, index) && index >= 0) return kAutoCustomBase + index;
  return DISPID_UNKNOWN;
}

TDispatchNames& TQvAutoObject::Names() const {
  if (!names_) names_ = &TDispatchNames::For(Factory() ? Factory()->DispTypeInfo() : nullptr, WrappedClasses());
  return *names_;
}

// An object of a subclass qualifies too. After a Detach the result is null, which callers report
// as "Member not found".
TReflected* TQvAutoObject::TargetOfClass(const TClassInfo& klass) const {
  if (object_ && object_->ClassType().InheritsFrom(klass)) return object_;
  for (TReflected* related : related_)
    if (related && related->ClassType().InheritsFrom(klass)) return related;
  return nullptr;
}

HRESULT TQvAutoObject::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                              EXCEPINFO* excep_info, UINT* arg_err) {
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  // An empty parameter block stands in for a null `params`, so the code below needs no null test.
  DISPPARAMS none{};
  DISPPARAMS& p = params ? *params : none;
  if ((p.cArgs && !p.rgvarg) || (p.cNamedArgs && !p.rgdispidNamedArgs) || p.cNamedArgs > p.cArgs) return E_POINTER;
  try {
    if (id >= kAutoCustomBase && id < kAutoCustomBase + kAutoRangeSize) {
      if (!custom_props_) throw Exception(kNoCustomPropertySupport);
      TSymbol* symbol = custom_props_->SymbolAt(static_cast<std::size_t>(id - kAutoCustomBase));
      if (!symbol) throw Exception(kInvalidCustomDispId);
      // A local result keeps the caller's variant unchanged when the symbol's call fails.
      Variant out;
      const HRESULT hr = symbol->Invoke(SYMBOL_DISPID_VALUE, iid, lcid, flags, &p, &out, excep_info, arg_err);
      if (SUCCEEDED(hr) && result) *result = std::move(out);
      return hr;
    }
    if (id >= kAutoPublishedBase && id < kAutoPublishedBase + kAutoRangeSize)
      return InvokePublished(id - kAutoPublishedBase, iid, lcid, flags, p, result, excep_info, arg_err);
    if (id >= kAutoMemberBase && id < kAutoMemberBase + kAutoRangeSize) {
      const TMemberHit hit = AutomationMemberAt(Names().Classes(), id - kAutoMemberBase);
      TReflected* target = hit.member ? TargetOfClass(*hit.wrapped) : nullptr;
      if (!target) return SetComError(DISP_E_MEMBERNOTFOUND, GetClassName(), "Member not found");
      return InvokeAutomationMember(*target, *hit.member, flags, p, result, excep_info, arg_err);
    }
    // A put by value and a put by reference are passed on as both, so a type library member
    // declared with either form accepts the call.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
      flags = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
    return TAutoObject::Invoke(id, iid, lcid, flags, &p, result, excep_info, arg_err);
  } catch (const EOleSysError& e) {
    // A refused access keeps its own error code instead of being turned into an exception record,
    // so callers can test for it.
    if (e.ErrorCode() == E_ACCESSDENIED) return SetComError(E_ACCESSDENIED, GetClassName(), e.Message());
    return ExceptionToExcepInfo(GetClassName(), excep_info);
  } catch (...) {
    return ExceptionToExcepInfo(GetClassName(), excep_info);
  }
}

HRESULT TQvAutoObject::InvokePublished(int ordinal, REFIID iid, LCID lcid, WORD flags, DISPPARAMS& params,
                                       Variant* result, EXCEPINFO* /*excep_info*/, UINT* arg_err) {
  const TPublishedHit hit = PublishedPropertyAt(Names().Classes(), ordinal);
  TReflected* target = hit.property ? TargetOfClass(*hit.wrapped) : nullptr;
  if (!target) return SetComError(DISP_E_MEMBERNOTFOUND, GetClassName(), "Member not found");
  const TPropInfo& property = *hit.property;
  // The value is read even for a put, because a property holding an object treats the call
  // differently. Assigning 5 to it puts 5 into that object's default member and leaves the object
  // in place; reading it with an argument calls the default member with that argument; a plain
  // read returns the object. A null object takes the ordinary path below.
  Variant current = GetPublishedPropertyValue(*target, property);
  const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
  if (current.vt() == VT_DISPATCH && current.pdispVal() && (put || params.cArgs > 0)) {
    // The whole call goes to the object's default member.
    EXCEPINFO inner;
    const HRESULT hr = current.pdispVal()->Invoke(DISPID_VALUE, iid, lcid, flags, &params, result, &inner, arg_err);
    if (SUCCEEDED(hr)) return hr;
    // The description given by the inner object is preferred; without one, the text of the error
    // code is used. DISP_E_EXCEPTION becomes E_FAIL because it means "see the exception record",
    // and that record ends here.
    std::string message =
        hr == DISP_E_EXCEPTION && !inner.bstrDescription.str().empty() ? inner.bstrDescription.str() : HResultText(hr);
    throw EOleException(message + kObjectValueSuffix, hr == DISP_E_EXCEPTION ? E_FAIL : hr, GetClassName());
  }
  if (put) {
    if (params.cArgs > 1) return SetComError(DISP_E_BADPARAMCOUNT, GetClassName(), "Invalid argument count.");
    Variant value;
    GetDispParam(params, 0, value);
    ResolveDefaultProperty(value, true);
    try {
      SetPublishedPropertyValue(*target, property, value);
    } catch (const EPropertyKindNotSettable& e) {
      return SetComError(e.ErrorCode(), GetClassName(), e.Message());
    }
    return S_OK;
  }
  if (params.cArgs > 0) return SetComError(DISP_E_BADPARAMCOUNT, GetClassName(), "Invalid argument count.");
  SetVariantResult(result, current);
  return S_OK;
}

// ---------------------------------------------------------------- IAutoObject

TSymbolTable& TQvAutoObject::RequireCustomProperties() const {
  if (!custom_props_) throw Exception(kNoCustomProperties);
  return *custom_props_;
}

HRESULT TQvAutoObject::get_ClassName(BStr* value) {
  try {
    *value = BStr(GetClassName());
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

// Returns the symbol as an object, not its value, whereas put_Property stores straight into the
// symbol's value.
HRESULT TQvAutoObject::get_Property(const BStr& name, Variant* value) {
  try {
    TSymbol* symbol = RequireCustomProperties().Lookup(0, name.view());
    if (!symbol) throw Exception("No custom property '" + name.str() + "' was found.");
    *value = Variant(static_cast<IDispatch*>(static_cast<ISymbol*>(symbol)));
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TQvAutoObject::put_Property(const BStr& name, const Variant& value) {
  try {
    TSymbol* symbol = RequireCustomProperties().Lookup(0, name.view());
    if (!symbol) throw Exception("No custom property '" + name.str() + "' was found.");
    symbol->SetSymValue(value);
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TQvAutoObject::NewProperty(const BStr& name, const BStr& type_name, const Variant& x1, const Variant& x2,
                                   const Variant& y1, const Variant& y2, const Variant& z1, const Variant& z2,
                                   IDispatch** symbol_out) {
  try {
    TSymbolTable& table = RequireCustomProperties();
    TSymbol* symbol = table.Lookup(0, name.view());
    // A name already in the table gives back its existing symbol; `type_name` then has no effect.
    if (!symbol) symbol = table.AddProperty(name.str(), type_name.str());
    if (!symbol) throw Exception("Out of memory allocating variable '" + name.str() + "'.");
    // Copies, because the limits are resolved in place and the parameters are const.
    Variant bounds[6] = {x1, x2, y1, y2, z1, z2};
    for (Variant& bound : bounds)
      if (!bound.IsMissing()) ResolveDefaultProperty(bound, true);
    auto given = [&](int i) { return !bounds[i].IsMissing(); };
    // Dimensions are read in order, and the first one missing ends the list: y limits without x
    // limits are ignored, as are z limits without y limits.
    if (given(0)) {
      const char* const kPairs = "Array limits must be specified in pairs.";
      if (!given(1)) throw Exception(kPairs);
      int dims = 1;
      if (given(2)) {
        if (!given(3)) throw Exception(kPairs);
        dims = 2;
        if (given(4)) {
          if (!given(5)) throw Exception(kPairs);
          dims = 3;
        }
      }
      std::vector<SAFEARRAYBOUND> limits;
      for (int d = 0; d < dims; ++d) {
        const LONG low = ChangeType(bounds[2 * d], VT_I4).lVal();
        const LONG high = ChangeType(bounds[2 * d + 1], VT_I4).lVal();
        if (high < low) throw Exception("Array limits must be specified in pairs.");
        // The size counts both ends: -1 to 3 gives 5 elements, 3 to 3 gives one. It is worked out
        // in 64 bits since the difference can exceed a LONG, as with -2000000000 to 2000000000.
        limits.push_back({static_cast<ULONG>(static_cast<std::int64_t>(high) - low + 1), low});
      }
      std::unique_ptr<SafeArray> array;
      // The array is complete before the symbol is touched, so a bad limit leaves the value of an
      // existing property as it was.
      OleCheck(SafeArray::Create(VT_VARIANT, limits, array));
      symbol->SetArrayFlag();
      symbol->SetRawValue(Variant::FromArray(std::move(array)));
    }
    // Takes the reference that Detach then hands to the caller, who must release it.
    ComPtr<IDispatch> result(static_cast<ISymbol*>(symbol));
    *symbol_out = result.Detach();
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TQvAutoObject::DeleteProperty(const BStr& name) {
  try {
    TSymbolTable& table = RequireCustomProperties();
    // A name that is not in the table counts as success.
    if (TSymbol* symbol = table.Lookup(0, name.view())) table.Remove(symbol);
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TQvAutoObject::Describe(const Variant&) { return S_OK; }

// A wrapper without custom properties fails here with an error rather than answering false.
HRESULT TQvAutoObject::get_PropertyExists(const BStr& name, VARIANT_BOOL* value) {
  try {
    *value = RequireCustomProperties().Lookup(0, name.view()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

// ---------------------------------------------------------------- class information

HRESULT TQvAutoObject::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  try {
    // Without dynamic members this is the coclass's information, where GetTypeInfo gives that of
    // the dispatch interface; with them both return the same dynamic one.
    ComPtr<ITypeInfo> result = dynamic_info_ ? dynamic_info_->GetTypeInfo()
                                             : ComPtr<ITypeInfo>(Factory() ? Factory()->ClassTypeInfo() : nullptr);
    if (!result) return E_NOTIMPL;
    return result.CopyTo(info);
  } catch (...) {
    return HandleSafeCallException("AutoObject");
  }
}

HRESULT TQvAutoObject::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID || !Factory()) return E_NOTIMPL;
  *guid = Factory()->ClassID();
  return S_OK;
}

HRESULT TQvAutoObject::GetMultiTypeInfoCount(ULONG* count) {
  if (!count) return E_POINTER;
  try {
    // The dynamic members must exist before counting, since they add one entry. The count has to
    // match the indexes that GetInfoOfIndex accepts, which does not add the members itself.
    EnsureDynamicMembers();
  } catch (...) {
    return HandleSafeCallException("AutoObject");
  }
  *count = dynamic_info_ ? 2 : 1;
  return S_OK;
}

HRESULT TQvAutoObject::GetInfoOfIndex(ULONG index, DWORD flags, ITypeInfo** coclass, DWORD*, ULONG* reserved_dispids,
                                      IID* primary, IID* source) {
  try {
    if (flags & MULTICLASSINFO_GETTYPEINFO) {
      if (!coclass) return E_POINTER;
      *coclass = nullptr;
      ITypeInfo* disp = Factory() ? Factory()->DispTypeInfo() : nullptr;
      ComPtr<ITypeInfo> result;
      // The dynamic information comes first and pushes the static one to index 1; without it the
      // static one is index 0 and index 1 fails.
      if (index == 0)
        result = dynamic_info_ ? dynamic_info_->GetTypeInfo() : ComPtr<ITypeInfo>(disp);
      else if (index == 1 && dynamic_info_)
        result = ComPtr<ITypeInfo>(disp);
      else
        return E_FAIL;
      if (result) result.CopyTo(coclass);
    }
    if ((flags & MULTICLASSINFO_GETNUMRESERVEDDISPIDS) && reserved_dispids) *reserved_dispids = 0;
    if ((flags & MULTICLASSINFO_GETIIDPRIMARY) && primary) *primary = GUID_NULL;
    if ((flags & MULTICLASSINFO_GETIIDSOURCE) && source) *source = GUID_NULL;
    return S_OK;
  } catch (...) {
    return HandleSafeCallException("AutoObject");
  }
}

}  // namespace qv
