/*
 * Bridges TAccComponent objects to Qt's accessibility. Qt reaches an object in one of two ways:
 * through the factory, when the control table keys a widget to it, or through an interface
 * registered for the object alone and remembered in a map. The adapter keeps no copy of names,
 * states or positions; it asks its object on each call and answers empty or invalid once the
 * object is disconnected. In the other direction, the publisher turns object events into Qt
 * updates. Detaching an object must clear whichever cache holds its adapter, and the observers
 * installed here do that.
 */
#include "accessibility/acc_adapter.h"

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <map>

#include "foundation/gui/acc_hooks.h"
#include "foundation/gui/control_hash.h"

namespace qv {

namespace {

// Role number that interface_cast treats as an editor next to the text role, so that clients can
// read and edit a cell's value as text.
constexpr std::int32_t kRoleCell = 29;

// Interfaces registered for objects that Qt does not reach through a widget.
std::map<TAccComponent*, QAccessible::Id>& Registered() {
  // The raw key cannot dangle while its entry exists, because the registered adapter holds a
  // counted reference to the object.
  static std::map<TAccComponent*, QAccessible::Id> registered;
  return registered;
}

// Whether the table keys `widget` to `object`, so that Qt reaches the object through it.
bool OwnsWidget(TAccComponent* object, QObject* widget) {
  // The lookup has to lead back to this very object. Several objects may describe one widget, for
  // instance the items of a bar, and only the one in the table may use the widget's interface.
  return widget && widget->isWidgetType() && AccessibleComponent(LookupAccessible(widget).Get()) == object;
}

QString QText(const BStr& text) { return QString::fromStdString(text.str()); }

QAccessibleInterface* InterfaceOf(IUnknown* object) { return AccessibleInterfaceFor(AccessibleComponent(object)); }

// Answering null lets Qt go on to the factories installed before this one, so widgets without a
// connected object keep Qt's own interface.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  TAccComponent* component = AccessibleComponent(LookupAccessible(object).Get());
  if (!component || !component->Connected()) return nullptr;
  return new TAccAdapter(component);
}

// A detached object drops what Qt cached for it: the registered interface, or the adapter Qt
// keeps for its widget (the widget then gets Qt's own interface again).
void ObjectDetached(TAccComponent* object) {
  if (QObject* widget = object->Described(); widget && widget->isWidgetType()) {
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget);
    // The widget's interface is dropped only when it wraps this object. It may be Qt's own, or the
    // adapter of another object that describes the same widget.
    if (auto* adapter = dynamic_cast<TAccAdapter*>(cached); adapter && adapter->Component() == object)
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
  }
  auto& registered = Registered();
  if (const auto found = registered.find(object); found != registered.end()) {
    // The id is copied and the entry erased before the interface is deleted: the iterator is dead
    // after the erase, and code running during the deletion must not find an id that is going
    // away.
    const QAccessible::Id id = found->second;
    registered.erase(found);
    QAccessible::deleteAccessibleInterface(id);
  }
}

void Publish(const TAccEvent& event) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* iface = nullptr;
  // Ids from -49 to 0 stand for the window itself and use its interface; others name a single
  // object. An event with id -50 or 3 is looked up through the table, one with id 0 goes to the
  // widget.
  if (event.object_id < -49 || event.object_id > 0)
    iface = InterfaceOf(AccessibleObjectFor(event.window, event.object_id).Get());
  else if (event.window)
    iface = QAccessible::queryAccessibleInterface(event.window);
  if (!iface) return;
  const auto type = static_cast<QAccessible::Event>(event.event);
  switch (type) {
    case QAccessible::StateChanged: {
      QAccessible::State changed;
      // These flags say what may have changed, not the new values. The same four are named for any
      // state change, and the client reads the current state afterwards.
      changed.invisible = changed.disabled = changed.focused = changed.checked = true;
      QAccessibleStateChangeEvent update(iface, changed);
      QAccessible::updateAccessibility(&update);
      break;
    }
    case QAccessible::ValueChanged: {
      // The new value is read back through the adapter at this moment, so the object must already
      // hold it when the event is raised.
      QAccessibleValueChangeEvent update(iface, iface->text(QAccessible::Value));
      QAccessible::updateAccessibility(&update);
      break;
    }
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::Focus:
    case QAccessible::Selection:
    case QAccessible::Alert:
    case QAccessible::DialogStart:
    case QAccessible::DialogEnd: {
      QAccessibleEvent update(iface, type);
      QAccessible::updateAccessibility(&update);
      break;
    }
    // Other event numbers are dropped, because only the listed ones are known to be valid for the
    // event classes used here.
    default: break;
  }
}

// State bits and what Qt calls them.
struct TStateFact {
  std::int32_t bit;
  void (*set)(QAccessible::State&);
};
// One entry for each translated bit. Bits without an entry, such as 0x1000, are ignored, so a new
// state needs a line here before Qt can see it.
const TStateFact kStateFacts[] = {
    {0x1, [](QAccessible::State& s) { s.disabled = true; }},
    {0x2, [](QAccessible::State& s) { s.selected = true; }},
    {0x4, [](QAccessible::State& s) { s.focused = true; }},
    {0x8, [](QAccessible::State& s) { s.pressed = true; }},
    {0x10, [](QAccessible::State& s) { s.checked = true; }},
    {0x20, [](QAccessible::State& s) { s.checkStateMixed = true; }},
    {0x40, [](QAccessible::State& s) { s.readOnly = true; }},
    {0x80, [](QAccessible::State& s) { s.hotTracked = true; }},
    {0x100, [](QAccessible::State& s) { s.defaultButton = true; }},
    {0x200, [](QAccessible::State& s) { s.expanded = true; }},
    {0x400, [](QAccessible::State& s) { s.collapsed = true; }},
    {0x800, [](QAccessible::State& s) { s.busy = true; }},
    {0x2000, [](QAccessible::State& s) { s.marqueed = true; }},
    {0x4000, [](QAccessible::State& s) { s.animated = true; }},
    {0x8000, [](QAccessible::State& s) { s.invisible = true; }},
    {0x10000, [](QAccessible::State& s) { s.offscreen = true; }},
    {0x20000, [](QAccessible::State& s) { s.sizeable = true; }},
    {0x40000, [](QAccessible::State& s) { s.movable = true; }},
    {0x80000, [](QAccessible::State& s) { s.selfVoicing = true; }},
    {0x100000, [](QAccessible::State& s) { s.focusable = true; }},
    {0x200000, [](QAccessible::State& s) { s.selectable = true; }},
    {0x400000, [](QAccessible::State& s) { s.linked = true; }},
    {0x800000, [](QAccessible::State& s) { s.traversed = true; }},
    {0x1000000, [](QAccessible::State& s) { s.multiSelectable = true; }},
    {0x2000000, [](QAccessible::State& s) { s.extSelectable = true; }},
    {0x20000000, [](QAccessible::State& s) { s.passwordEdit = true; }},
    {0x40000000, [](QAccessible::State& s) { s.hasPopup = true; }},
};

}  // namespace

// Each set bit switches on one flag, independent of the others: 0x100004 is 0x100000 plus 0x4 and
// gives focusable and focused. Zero gives the default state.
QAccessible::State QtState(std::int32_t bits) {
  QAccessible::State state;
  for (const TStateFact& fact : kStateFacts)
    if (bits & fact.bit) fact.set(state);
  return state;
}

void InstallAccessibility() {
  static bool installed = false;
  // The hooks are installed on each call, while the factory and observers below go in once; a
  // second factory entry would only repeat the first.
  InstallAccessibilityHooks();
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
  TAccComponent::SetDetachObserver(ObjectDetached);
  TAccComponent::SetRegistrationObserver([](QObject* widget) {
    // Qt may have described the widget already: drop that, so the factory answers next time.
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget);
    // An adapter that still belongs to the widget's current object stays. Qt's own interface, or
    // an adapter over an object the table no longer names, is deleted, and the next query builds a
    // new one.
    auto* adapter = dynamic_cast<TAccAdapter*>(cached);
    if (cached && (!adapter || !OwnsWidget(adapter->Component(), widget)))
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
  });
  SetAccEventPublisher(Publish);
}

QAccessibleInterface* AccessibleInterfaceFor(TAccComponent* object) {
  if (!object) return nullptr;
  // The widget's interface comes first, so that an object reachable through its widget does not
  // get a second identity in Qt.
  if (OwnsWidget(object, object->Described())) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object->Described());
    if (auto* adapter = dynamic_cast<TAccAdapter*>(iface); adapter && adapter->Component() == object) return iface;
  }
  // A detached object is not registered: its entry is removed on detach, and that has already
  // happened.
  if (!object->Connected()) return nullptr;
  auto& registered = Registered();
  // Handing out the same interface again keeps pointers comparable, which indexOfChild relies on.
  if (const auto found = registered.find(object); found != registered.end())
    return QAccessible::accessibleInterface(found->second);
  auto* adapter = new TAccAdapter(object);
  // Registration gives the adapter to Qt, which deletes it through its id; nothing here may delete
  // it directly.
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(adapter);
  registered[object] = id;
  return adapter;
}

// Ownership of the widget is decided once, at construction. If the table later names another
// object for the widget, the registration observer discards this adapter.
TAccAdapter::TAccAdapter(TAccComponent* object)
    : object_(object), owns_widget_(OwnsWidget(object, object->Described())) {}

bool TAccAdapter::isValid() const { return object_ && object_->Connected(); }

// An interface registered for the object alone names no QObject, even if the object describes one,
// so Qt does not take it for the widget's interface.
QObject* TAccAdapter::object() const { return owns_widget_ ? object_->Described() : nullptr; }

QWindow* TAccAdapter::window() const {
  if (!isValid()) return nullptr;
  QWidget* widget = object_->GetWindow(true);
  return widget ? widget->window()->windowHandle() : nullptr;
}

QAccessibleInterface* TAccAdapter::parent() const {
  if (!isValid()) return nullptr;
  ComPtr<IDispatch> parent;
  if (object_->OnGetParent(parent.Put()) == S_OK) return InterfaceOf(parent.Get());
  // Only a root without a parent object is placed under Qt's application node. TAccApplication
  // gets here, since its OnGetParent answers S_FALSE.
  if (!object_->Parent()) return QAccessible::queryAccessibleInterface(qApp);
  return nullptr;
}

// Qt counts children from 0 and the objects from 1, so index 0 asks for child 1.
QAccessibleInterface* TAccAdapter::child(int index) const {
  if (!isValid() || index < 0) return nullptr;
  ComPtr<IDispatch> child;
  if (object_->OnGetChild(Variant(index + 1), child.Put()) != S_OK) return nullptr;
  return InterfaceOf(child.Get());
}

int TAccAdapter::childCount() const {
  if (!isValid()) return 0;
  std::int32_t count = 0;
  return object_->OnGetChildCount(&count) == S_OK ? count : 0;
}

int TAccAdapter::indexOfChild(const QAccessibleInterface* child) const {
  const int count = childCount();
  // Compares interface pointers, which works because AccessibleInterfaceFor returns the cached
  // interface for an object it has met before.
  for (int i = 0; i < count; ++i)
    if (this->child(i) == child) return i;
  return -1;
}

QAccessibleInterface* TAccAdapter::childAt(int x, int y) const {
  if (!isValid()) return nullptr;
  Variant found;
  // Only a hit that comes back as an object yields an interface; a plain child number, such as the
  // object itself, gives null.
  if (object_->OnHitTest(x, y, &found) != S_OK || found.vt() != VT_DISPATCH) return nullptr;
  return InterfaceOf(found.pdispVal());
}

QAccessibleInterface* TAccAdapter::focusChild() const {
  if (!isValid()) return nullptr;
  Variant focused;
  if (object_->OnGetFocus(&focused) != S_OK || focused.IsEmpty()) return nullptr;
  // The focus comes back as an object, as the object itself, or as a child number. The first is
  // used directly, the second means no child has it, and the third is resolved through OnGetChild.
  if (focused.vt() == VT_DISPATCH) return InterfaceOf(focused.pdispVal());
  ComPtr<IDispatch> child;
  if (TAccComponent::IsSelf(focused) || object_->OnGetChild(focused, child.Put()) != S_OK) return nullptr;
  return InterfaceOf(child.Get());
}

QString TAccAdapter::text(QAccessible::Text t) const {
  if (!isValid()) return {};
  const Variant self(acc::CHILDID_SELF);
  BStr text;
  // Return codes are not looked at: a call that supplies nothing leaves the text empty, and that
  // is the answer.
  switch (t) {
    case QAccessible::Name: object_->OnGetName(self, &text); break;
    case QAccessible::Description: object_->OnGetDescription(self, &text); break;
    case QAccessible::Value: object_->OnGetValue(self, &text); break;
    case QAccessible::Help: object_->OnGetHelp(self, &text); break;
    case QAccessible::Accelerator: object_->OnGetKeyboardShortcut(self, &text); break;
    default: break;
  }
  return QText(text);
}

void TAccAdapter::setText(QAccessible::Text t, const QString& text) {
  if (!isValid()) return;
  const BStr value(text.toStdString());
  if (t == QAccessible::Value)
    object_->OnPutValue(Variant(acc::CHILDID_SELF), value);
  else if (t == QAccessible::Name)
    object_->OnPutName(Variant(acc::CHILDID_SELF), value);
}

QRect TAccAdapter::rect() const {
  if (!isValid()) return {};
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  if (object_->OnLocation(&left, &top, &width, &height, Variant(acc::CHILDID_SELF)) != S_OK) return {};
  return QRect(left, top, width, height);
}

QAccessible::Role TAccAdapter::role() const {
  if (!isValid()) return QAccessible::NoRole;
  Variant role;
  // Success codes other than S_OK are accepted too, as long as a 32-bit role was delivered.
  if (FAILED(object_->OnGetRole(Variant(acc::CHILDID_SELF), &role)) || role.vt() != VT_I4) return QAccessible::NoRole;
  // The application object is a main window: a frame to AT-SPI, whose application is Qt's.
  if (role.lVal() == acc::ROLE_SYSTEM_APPLICATION) return QAccessible::Window;
  return static_cast<QAccessible::Role>(role.lVal());
}

QAccessible::State TAccAdapter::state() const {
  if (!isValid()) {
    QAccessible::State gone;
    gone.invalid = true;
    return gone;
  }
  Variant state;
  // The return code is ignored on purpose of the variant check below: TAccApplication::OnGetState
  // fills the state and still returns S_FALSE.
  object_->OnGetState(Variant(acc::CHILDID_SELF), &state);
  return QtState(state.vt() == VT_I4 ? state.lVal() : 0);
}

void* TAccAdapter::interface_cast(QAccessible::InterfaceType type) {
  // The casts matter: each base class sits at its own address inside the adapter, and Qt turns the
  // void pointer straight back into the requested interface type.
  if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
  // Editors and grid cells answer their value as text.
  const bool editor = isValid() && (object_->Role() == acc::ROLE_SYSTEM_TEXT || object_->Role() == kRoleCell);
  if (editor && type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (editor && type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
  return nullptr;
}

void TAccAdapter::selection(int, int* start_offset, int* end_offset) const { *start_offset = *end_offset = 0; }

// Offsets are half-open: with the value "12345", 1 to 3 gives "23". An end past the value is cut
// off, a negative start or reversed range gives an empty string.
QString TAccAdapter::text(int start_offset, int end_offset) const {
  const QString value = text(QAccessible::Value);
  if (start_offset < 0 || end_offset < start_offset) return {};
  return value.mid(start_offset, end_offset - start_offset);
}

int TAccAdapter::characterCount() const { return static_cast<int>(text(QAccessible::Value).size()); }

QString TAccAdapter::attributes(int offset, int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = offset;
  return {};
}

void TAccAdapter::deleteText(int start_offset, int end_offset) { replaceText(start_offset, end_offset, {}); }

// An empty range at the offset replaces no characters, which makes it an insertion.
void TAccAdapter::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

// The value is read whole, edited and written back through OnPutValue. With "abc", replacing 1 to
// 2 by "X" writes "aXc"; a start equal to the length appends.
void TAccAdapter::replaceText(int start_offset, int end_offset, const QString& text) {
  QString value = this->text(QAccessible::Value);
  if (start_offset < 0 || end_offset < start_offset || start_offset > value.size()) return;
  value.replace(start_offset, end_offset - start_offset, text);
  setText(QAccessible::Value, value);
}

QStringList TAccAdapter::actionNames() const {
  // The press action is offered only when the object has a default action text; that text is then
  // its description.
  if (!isValid() || object_->DefaultAction().empty()) return {};
  return {pressAction()};
}

QString TAccAdapter::localizedActionDescription(const QString& name) const {
  if (!isValid() || name != pressAction()) return {};
  return QString::fromStdString(object_->DefaultAction());
}

void TAccAdapter::doAction(const QString& name) {
  if (!isValid() || name != pressAction()) return;
  // From the event loop: an action that opens a modal box must not hold the client's call
  // (AT-SPI waits for the answer) until the box closes.
  QTimer::singleShot(0, qApp, [object = object_] {
    // The lambda holds its own reference, so the object outlives the adapter if need be, but it
    // may have been detached before the timer fires.
    if (object->Connected()) object->OnDoDefaultAction(Variant(acc::CHILDID_SELF));
  });
}

QStringList TAccAdapter::keyBindingsForAction(const QString& name) const {
  if (!isValid() || name != pressAction() || object_->KeyboardShortcut().empty()) return {};
  return {QString::fromStdString(object_->KeyboardShortcut())};
}

}  // namespace qv
