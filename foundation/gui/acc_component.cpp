#include "foundation/gui/acc_component.h"

#include <QWidget>
#include <utility>

#include "foundation/gui/control_hash.h"

namespace qv {

namespace {

TAccComponent::TDetachObserver detach_observer = nullptr;
TAccComponent::TRegistrationObserver registration_observer = nullptr;

// Runs a handler so that no exception leaves it.
template <class F>
HRESULT Guarded(F&& handler) noexcept {
  try {
    return handler();
  } catch (...) {
    return E_FAIL;
  }
}

void ClearText(BStr* text) {
  if (text) *text = BStr();
}

void ClearVariant(Variant* value) {
  if (value) *value = Variant();
}

}  // namespace

TAccComponent::TDetachObserver TAccComponent::SetDetachObserver(TDetachObserver observer) {
  return std::exchange(detach_observer, observer);
}

TAccComponent::TRegistrationObserver TAccComponent::SetRegistrationObserver(TRegistrationObserver observer) {
  return std::exchange(registration_observer, observer);
}

TAccComponent::TAccComponent(QObject* described, TAccComponent* parent, bool enter_described)
    : parent_(parent), described_(described), has_described_(described != nullptr) {
  if (enter_described && described && described->isWidgetType()) {
    described_key_ = described;
    ControlHash().SetValue(ControlKey(described), Variant(Dispatch()));
    if (registration_observer) registration_observer(described);
  }
  ControlHash().SetValue(ControlKey(this), Variant(Dispatch()));
}

// An object still connected here has left the table already (the table held a reference):
// only the table's own clearing at the end of the program ends such objects.
TAccComponent::~TAccComponent() { connected_ = false; }

void TAccComponent::EnterTable(QObject* widget) {
  if (!widget) return;
  ControlHash().SetValue(ControlKey(widget), Variant(Dispatch()));
  if (registration_observer) registration_observer(widget);
}

void TAccComponent::LeaveTable(QObject* widget) {
  TControlHash& table = ControlHash();
  if (!widget || !table.Exists(ControlKey(widget))) return;
  if (AccessibleComponent(table.GetValue(ControlKey(widget)).punkVal()) == this) table.Remove(ControlKey(widget));
}

void TAccComponent::AddChild(std::int32_t key, TAccComponent* child) {
  if (child) children_.AddObject(key, static_cast<IAccessible*>(child));
}

TAccComponent* TAccComponent::Child(int n) const {
  if (n < 1 || n > children_.GetCount()) return nullptr;
  return AccessibleComponent(children_.GetObject(n - 1).Get());
}

void TAccComponent::BuildChildren() { Notify(acc::EVENT_OBJECT_CREATE); }

void TAccComponent::Detach() {
  if (!connected_) return;
  connected_ = false;
  // Keep the object alive while it leaves the table, which may hold its last reference.
  ComPtr<IDispatch> self(Dispatch());
  TControlHash& table = ControlHash();
  if (described_key_ && table.Exists(ControlKey(described_key_))) {
    // Only our own entry: another object may have taken the control's key since.
    if (AccessibleComponent(table.GetValue(ControlKey(described_key_)).punkVal()) == this)
      table.Remove(ControlKey(described_key_));
  }
  if (table.Exists(ControlKey(this))) table.Remove(ControlKey(this));
  if (detach_observer) detach_observer(this);
  described_ = nullptr;
  has_described_ = false;
  for (int i = 0; i < children_.GetCount(); ++i)
    if (TAccComponent* child = AccessibleComponent(children_.GetObject(i).Get())) child->Detach();
}

void TAccComponent::RebindChildGrid(int index, QWidget* grid) {
  if (index < 0 || index >= children_.GetCount()) return;
  TAccComponent* child = Child(index + 1);
  if (!child) return;
  child->SetGrid(grid);
  child->BuildChildren();
  Notify(acc::EVENT_OBJECT_STATECHANGE);
}

QWidget* TAccComponent::GetWindow(bool use_parent) {
  QWidget* window = qobject_cast<QWidget*>(described_.data());
  if (!window && use_parent && parent_) return parent_->GetWindow(true);
  return window;
}

bool TAccComponent::IsSelf(const Variant& child) {
  const Variant& value = child.Deref();
  if (IsIntegerVarType(value.vt())) return value.ToInt64() == 0;
  if (value.vt() == VT_R4 || value.vt() == VT_R8) return value.ToDouble() == 0.0;
  return false;
}

TAccComponent* TAccComponent::ChildFor(const Variant& child) {
  ComPtr<IDispatch> object;
  if (OnGetChild(child, object.Put()) != S_OK) return nullptr;
  return AccessibleComponent(object.Get());
}

bool TAccComponent::HitTestChildren(std::int32_t x, std::int32_t y, Variant* child) {
  for (int i = 0; i < children_.GetCount(); ++i) {
    TAccComponent* object = AccessibleComponent(children_.GetObject(i).Get());
    if (!object) continue;
    Variant found;
    if (object->OnHitTest(x, y, &found) == S_OK) {
      *child = Variant(object->Dispatch());
      return true;
    }
  }
  return false;
}

// Default handlers.

HRESULT TAccComponent::OnGetParent(IDispatch** parent) {
  *parent = nullptr;
  if (!connected_) return RPC_E_DISCONNECTED;
  if (!parent_) return S_FALSE;
  *parent = parent_->Dispatch();
  (*parent)->AddRef();
  return S_OK;
}

HRESULT TAccComponent::OnGetChildCount(std::int32_t* count) {
  if (!connected_) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return S_FALSE;
  *count = children_.GetCount();
  return S_OK;
}

HRESULT TAccComponent::OnGetChild(const Variant& child, IDispatch** object) {
  *object = nullptr;
  if (!connected_) return RPC_E_DISCONNECTED;
  if (child.IsEmpty()) return E_INVALIDARG;
  const Variant& value = child.Deref();
  if (value.vt() == VT_I4) {
    const std::int32_t n = value.lVal();
    IDispatch* answer = nullptr;
    if (n == 0) {
      answer = Dispatch();
    } else if (TAccComponent* entry = Child(n)) {
      answer = entry->Dispatch();
    }
    if (!answer) return S_FALSE;
    answer->AddRef();
    *object = answer;
    return S_OK;
  }
  if (value.vt() == VT_DISPATCH && value.pdispVal()) {
    *object = value.pdispVal();
    (*object)->AddRef();
    return S_OK;
  }
  return S_FALSE;
}

HRESULT TAccComponent::TextAnswer(const Variant& child, BStr* text, const std::string& own,
                                  HRESULT (TAccComponent::*member)(const Variant&, BStr*)) {
  *text = BStr();
  if (!connected_) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return S_FALSE;
  if (IsSelf(child)) {
    *text = BStr(own);
    return S_OK;
  }
  TAccComponent* object = ChildFor(child);
  if (!object) return S_FALSE;
  return (object->*member)(Variant(acc::CHILDID_SELF), text);
}

HRESULT TAccComponent::OnGetName(const Variant& child, BStr* text) {
  return TextAnswer(child, text, name_, &TAccComponent::OnGetName);
}

HRESULT TAccComponent::OnGetDescription(const Variant& child, BStr* text) {
  return TextAnswer(child, text, description_, &TAccComponent::OnGetDescription);
}

HRESULT TAccComponent::OnGetKeyboardShortcut(const Variant& child, BStr* text) {
  return TextAnswer(child, text, keyboard_shortcut_, &TAccComponent::OnGetKeyboardShortcut);
}

HRESULT TAccComponent::OnGetDefaultAction(const Variant& child, BStr* text) {
  return TextAnswer(child, text, default_action_, &TAccComponent::OnGetDefaultAction);
}

HRESULT TAccComponent::OnGetRole(const Variant& child, Variant* role) {
  *role = Variant();
  if (!connected_) return RPC_E_DISCONNECTED;
  if (IsSelf(child)) {
    *role = Variant(role_);
    return S_OK;
  }
  TAccComponent* object = ChildFor(child);
  if (!object) return S_FALSE;
  return object->OnGetRole(Variant(acc::CHILDID_SELF), role);
}

HRESULT TAccComponent::OnGetValue(const Variant&, BStr* text) {
  *text = BStr();
  if (!connected_) return RPC_E_DISCONNECTED;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT TAccComponent::OnPutValue(const Variant&, const BStr&) {
  if (!connected_) return RPC_E_DISCONNECTED;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT TAccComponent::OnDoDefaultAction(const Variant&) {
  if (!connected_) return RPC_E_DISCONNECTED;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT TAccComponent::OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                                  const Variant&) {
  *left = *top = *width = *height = 0;
  if (!connected_) return RPC_E_DISCONNECTED;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT TAccComponent::OnSelect(std::int32_t, const Variant&) {
  if (!connected_) return RPC_E_DISCONNECTED;
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT TAccComponent::OnGetState(const Variant&, Variant* state) {
  *state = Variant();
  if (!connected_) return RPC_E_DISCONNECTED;
  *state = Variant(0);
  return S_FALSE;
}

HRESULT TAccComponent::OnGetSelection(Variant* children) {
  *children = Variant();
  if (!connected_) return RPC_E_DISCONNECTED;
  *children = Variant(0);
  return S_FALSE;
}

HRESULT TAccComponent::OnGetHelp(const Variant&, BStr* text) {
  *text = BStr();
  if (!connected_) return RPC_E_DISCONNECTED;
  return S_FALSE;
}

HRESULT TAccComponent::OnGetHelpTopic(BStr* help_file, const Variant&, std::int32_t* topic) {
  *help_file = BStr();
  *topic = 0;
  if (!connected_) return RPC_E_DISCONNECTED;
  return S_FALSE;
}

HRESULT TAccComponent::OnPutName(const Variant&, const BStr&) {
  if (!connected_) return RPC_E_DISCONNECTED;
  return S_FALSE;
}

HRESULT TAccComponent::OnHitTest(std::int32_t, std::int32_t, Variant* child) {
  *child = Variant();
  if (!connected_) return RPC_E_DISCONNECTED;
  return S_FALSE;
}

HRESULT TAccComponent::OnGetFocus(Variant* child) {
  *child = Variant();
  if (!connected_) return RPC_E_DISCONNECTED;
  QWidget* widget = qobject_cast<QWidget*>(described_.data());
  if (widget && widget->hasFocus()) *child = Variant(acc::CHILDID_SELF);
  return S_OK;
}

HRESULT TAccComponent::OnNavigate(std::int32_t direction, const Variant& start, Variant* end) {
  *end = Variant();
  if (!connected_) return RPC_E_DISCONNECTED;
  if (!IsAlive()) return S_FALSE;
  if (!IsSelf(start)) {
    TAccComponent* object = ChildFor(start);
    if (!object) return S_FALSE;
    return object->OnNavigate(direction, Variant(acc::CHILDID_SELF), end);
  }
  const int count = children_.GetCount();
  TAccComponent* answer = nullptr;
  if (direction == acc::NAVDIR_FIRSTCHILD && count > 0) {
    answer = Child(1);
  } else if (direction == acc::NAVDIR_LASTCHILD && count > 0) {
    answer = Child(count);
  } else if (direction >= 0 && direction <= acc::NAVDIR_PREVIOUS) {
    ComPtr<IDispatch> parent;
    if (OnGetParent(parent.Put()) == S_OK) {
      if (TAccComponent* owner = AccessibleComponent(parent.Get())) {
        ComPtr<IUnknown> me;
        QueryInterface(IUnknown::kIID, me.PutVoid());
        const int position = owner->children_.IndexOfInterface(me.Get());
        if (position >= 0) {
          const int siblings = owner->children_.GetCount();
          switch (direction) {
            case acc::NAVDIR_DOWN:
            case acc::NAVDIR_RIGHT:
            case acc::NAVDIR_NEXT:
              if (position + 1 < siblings) answer = owner->Child(position + 2);
              break;
            case acc::NAVDIR_UP:
            case acc::NAVDIR_LEFT:
            case acc::NAVDIR_PREVIOUS:
              if (position > 0) answer = owner->Child(position);
              break;
            default: break;
          }
        }
      }
    }
  }
  if (!answer) return S_FALSE;
  *end = Variant(answer->Dispatch());
  return S_OK;
}

// Notifications.

HRESULT TAccComponent::Notify(std::int32_t event) {
  return Guarded([&] {
    if (QWidget* window = GetWindow(event != acc::EVENT_OBJECT_DESTROY))
      NotifyWinEvent(event, window, reinterpret_cast<std::intptr_t>(this), acc::CHILDID_SELF);
    return S_OK;
  });
}

HRESULT TAccComponent::Alert(std::int32_t state) {
  return Guarded([&] {
    if (QWidget* window = GetWindow(true)) {
      pending_alert_state_ = state;
      NotifyWinEvent(acc::EVENT_SYSTEM_ALERT, window, reinterpret_cast<std::intptr_t>(this), acc::CHILDID_SELF);
    }
    return S_OK;
  });
}

// The interface entries.

#define QV_ACC_ENTRY(out_clear, call) \
  return Guarded([&] {                \
    out_clear;                        \
    return call;                      \
  })

HRESULT TAccComponent::get_accParent(IDispatch** p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(*p = nullptr, OnGetParent(p));
}
HRESULT TAccComponent::get_accChildCount(std::int32_t* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(*p = 0, OnGetChildCount(p));
}
HRESULT TAccComponent::get_accChild(const Variant& c, IDispatch** p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(*p = nullptr, OnGetChild(c, p));
}
HRESULT TAccComponent::get_accName(const Variant& c, BStr* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearText(p), OnGetName(c, p));
}
HRESULT TAccComponent::get_accValue(const Variant& c, BStr* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearText(p), OnGetValue(c, p));
}
HRESULT TAccComponent::get_accDescription(const Variant& c, BStr* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearText(p), OnGetDescription(c, p));
}
HRESULT TAccComponent::get_accRole(const Variant& c, Variant* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearVariant(p), OnGetRole(c, p));
}
HRESULT TAccComponent::get_accState(const Variant& c, Variant* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearVariant(p), OnGetState(c, p));
}
HRESULT TAccComponent::get_accHelp(const Variant& c, BStr* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearText(p), OnGetHelp(c, p));
}
HRESULT TAccComponent::get_accHelpTopic(BStr* f, const Variant& c, std::int32_t* p) {
  if (!f || !p) return E_POINTER;
  QV_ACC_ENTRY((ClearText(f), *p = 0), OnGetHelpTopic(f, c, p));
}
HRESULT TAccComponent::get_accKeyboardShortcut(const Variant& c, BStr* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearText(p), OnGetKeyboardShortcut(c, p));
}
HRESULT TAccComponent::get_accFocus(Variant* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearVariant(p), OnGetFocus(p));
}
HRESULT TAccComponent::get_accSelection(Variant* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearVariant(p), OnGetSelection(p));
}
HRESULT TAccComponent::get_accDefaultAction(const Variant& c, BStr* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearText(p), OnGetDefaultAction(c, p));
}
HRESULT TAccComponent::accSelect(std::int32_t flags, const Variant& c) { QV_ACC_ENTRY((void)0, OnSelect(flags, c)); }
HRESULT TAccComponent::accLocation(std::int32_t* l, std::int32_t* t, std::int32_t* w, std::int32_t* h,
                                   const Variant& c) {
  if (!l || !t || !w || !h) return E_POINTER;
  QV_ACC_ENTRY((*l = *t = *w = *h = 0), OnLocation(l, t, w, h, c));
}
HRESULT TAccComponent::accNavigate(std::int32_t dir, const Variant& s, Variant* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearVariant(p), OnNavigate(dir, s, p));
}
HRESULT TAccComponent::accHitTest(std::int32_t x, std::int32_t y, Variant* p) {
  if (!p) return E_POINTER;
  QV_ACC_ENTRY(ClearVariant(p), OnHitTest(x, y, p));
}
HRESULT TAccComponent::accDoDefaultAction(const Variant& c) { QV_ACC_ENTRY((void)0, OnDoDefaultAction(c)); }
HRESULT TAccComponent::put_accName(const Variant& c, const BStr& s) { QV_ACC_ENTRY((void)0, OnPutName(c, s)); }
HRESULT TAccComponent::put_accValue(const Variant& c, const BStr& s) { QV_ACC_ENTRY((void)0, OnPutValue(c, s)); }

#undef QV_ACC_ENTRY

}  // namespace qv
