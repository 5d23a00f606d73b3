/*
 * Lets automation clients walk the menu tree one level at a time. A COM call enters through TFace,
 * which forwards to its owning TQvMenuItem; that looks up the links of the wrapped object anew on
 * each call, so indexes follow the current menu. Each child is handed out as a further MenuItem
 * object.
 */
#include "shell/bars/menu_item_object.h"

#include "automation/component_object.h"
#include "automation/object_model_classes.h"
#include "automation/wrapper_cache.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "shell/bars/bar_manager.h"

namespace qv {

namespace {

// Runs a member body and turns whatever it throws into an HRESULT, since a C++ exception must not
// cross a COM interface.
template <class F>
HRESULT MenuItemCall(F&& member) {
  try {
    member();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException("MenuItem", qv98::IMenuItem::kIID);
  }
}

ComPtr<TQvMenuItem> MakeMenuItem(TReflected* object) { return MakeObjectModelWrapper<TQvMenuItem>("MenuItem", object); }

}  // namespace

class TQvMenuItem::TFace final : public TAutoObjectView<qv98::IMenuItem> {
public:
  explicit TFace(TQvMenuItem& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_Items(std::int32_t index, IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Detach passes the reference on to the caller; if Items raises, the result stays null from
    // the line above.
    return MenuItemCall([&] { *value = o_.Items(index).Detach(); });
  }
  HRESULT get_Count(std::int32_t* value) override {
    if (!value) return E_POINTER;
    return MenuItemCall([&] { *value = o_.Count(); });
  }

private:
  TQvMenuItem& o_;
};

TQvMenuItem::TQvMenuItem(TAutoObjectFactory* factory) : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)) {}

TQvMenuItem::~TQvMenuItem() = default;

HRESULT TQvMenuItem::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Both interface ids get the same face. The reference is counted on this object, which owns the
  // face.
  if (iid == qv98::IMenuItem::kIID || iid == qv98::DIMenuItem::kIID) {
    *object = static_cast<qv98::IMenuItem*>(face_.get());
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

// A null object fails both casts, so Count then gives 0 while Items raises.
const TBarLinkOwner* TQvMenuItem::Links() const {
  if (auto* manager = dynamic_cast<TBarManager*>(Object())) return manager->MainMenu();
  if (auto* sub_menu = dynamic_cast<TBarSubMenu*>(Object())) return sub_menu;
  return nullptr;
}

int TQvMenuItem::Count() const {
  const TBarLinkOwner* links = Links();
  return links ? static_cast<int>(links->ItemLinks().size()) : 0;
}

ComPtr<IDispatch> TQvMenuItem::Items(int index) const {
  const TBarLinkOwner* links = Links();
  if (!links) throw Exception("This is not a menu item with children.");
  // The sign is tested before the cast to an unsigned type. With 3 links, 0 to 2 pass, while -1
  // and 3 raise.
  if (index < 0 || index >= static_cast<int>(links->ItemLinks().size()))
    throw Exception("Index out of range for menu item.");
  TBarItem* item = links->ItemLinks()[static_cast<std::size_t>(index)].Item;
  if (!item) throw Exception("Index out of range for menu item.");
  return NewMenuItemDispatch(*item);
}

ComPtr<IDispatch> NewMenuItemDispatch(TReflected& object) {
  ComPtr<TQvMenuItem> made = MakeMenuItem(&object);
  // This reference is taken before AfterCreate, so the object is already held as the returned
  // interface while that step runs.
  ComPtr<IDispatch> dispatch(static_cast<IDispatch*>(static_cast<qv98::IAutoObject*>(made.Get())));
  made->AfterCreate();
  return dispatch;
}

void RegisterMenuItemClass() {
  RegisterWrappedClass("TBarManager", &TBarManager::StaticClassInfo);
  RegisterWrappedClass("TBarItem", &TBarItem::StaticClassInfo);
  RegisterWrappedClass("TBarSubMenu", &TBarSubMenu::StaticClassInfo);
  SetObjectModelMaker("MenuItem", [](TAutoObjectFactory& factory) -> ComPtr<IUnknown> {
    ComPtr<TQvMenuItem> object = TQvAutoObject::Make<TQvMenuItem>(&factory, nullptr);
    return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
  });
  // The test is a dynamic_cast, so classes derived from TBarItem match this row too.
  AddWrapperMapping(
      {2, "TBarItem", [](TReflected& object) { return dynamic_cast<TBarItem*>(&object) != nullptr; },
       [](TReflected& object) -> ComPtr<TQvAutoObject> { return ComPtr<TQvAutoObject>(MakeMenuItem(&object).Get()); },
       nullptr});
}

}  // namespace qv
