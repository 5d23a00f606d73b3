#pragma once
// TAccComponent: the base of every accessibility object. An object describes one element of
// the GUI (a control, a form, a bar link, a list item) and answers the accessible-object
// interface for it; objects form a tree whose root is a main window's application object.
//
// Every interface member passes its call to the handler of the same name (OnGet..., OnPut...,
// On...), which each class overrides as it needs. Handlers end in an HRESULT; an exception that
// escapes one becomes E_FAIL at the interface. After Detach every member answers
// RPC_E_DISCONNECTED.

#include <QPointer>
#include <cstdint>
#include <string>

#include "foundation/com_list.h"
#include "foundation/gui/acc_notification.h"
#include "foundation/gui/accessible.h"
#include "platform/com/typelib/dual_dispatch.h"

class QObject;
class QWidget;

namespace qv {

class TAccComponent : public TDualDispatch<IAccessible, IAccNotification, IClassGetter> {
public:
  // An object over `described` (null for an element without a QObject) under `parent` (not
  // counted). A described widget is entered in the control table under its own address (unless
  // `enter_described` is false: an object for a part of a widget); the object always is, under
  // the object's address.
  TAccComponent(QObject* described, TAccComponent* parent, bool enter_described = true);
  ~TAccComponent() override;

  // Fills the children (classes that have some) and raises EVENT_OBJECT_CREATE.
  virtual void BuildChildren();
  // Cuts the object and its descendants off from their elements; idempotent.
  virtual void Detach();
  // The window events are raised on: the described widget, else with `use_parent` the parent's
  // window; null when none.
  virtual QWidget* GetWindow(bool use_parent);
  // The child at position `index` (0-based; a grid object) is bound to `grid` and rebuilt, then
  // STATECHANGE; other positions do nothing.
  virtual void RebindChildGrid(int index, QWidget* grid);
  // Binds the object to another grid (grid objects; others ignore it).
  virtual void SetGrid(QWidget* /*grid*/) {}

  // Whether the described element is still there.
  bool IsAlive() const { return has_described_ && !described_.isNull(); }
  bool Connected() const { return connected_; }
  TAccComponent* Parent() const { return parent_; }
  QObject* Described() const { return described_.data(); }
  // The children in insertion order (child id n is entry n - 1).
  TIntegerComList& Children() { return children_; }
  // The child with id `n` (1-based), null outside the list.
  TAccComponent* Child(int n) const;
  // Adds a child under `key` (kept as its counted interface); builders fill the objects they
  // make with it.
  void AddChild(std::int32_t key, TAccComponent* child);
  // Replaces the description (a form builder names a control by the label beside it).
  void SetDescription(std::string text) { description_ = std::move(text); }
  // The object's own interface as the table and clients see it.
  IDispatch* Dispatch() { return static_cast<IAccessible*>(this); }

  std::int32_t Role() const { return role_; }
  const std::string& Name() const { return name_; }
  const std::string& Description() const { return description_; }
  const std::string& DefaultAction() const { return default_action_; }
  const std::string& KeyboardShortcut() const { return keyboard_shortcut_; }

  // Called with every object that is detached (the accessibility layer drops what it published
  // for it); returns the previous observer.
  using TDetachObserver = void (*)(TAccComponent*);
  static TDetachObserver SetDetachObserver(TDetachObserver observer);
  // Called with every widget an object is entered under in the control table (the
  // accessibility layer drops what Qt described for it before); returns the previous one.
  using TRegistrationObserver = void (*)(QObject*);
  static TRegistrationObserver SetRegistrationObserver(TRegistrationObserver observer);

  // The handlers; see the class comment.
  virtual HRESULT OnGetParent(IDispatch** parent);
  virtual HRESULT OnGetChildCount(std::int32_t* count);
  virtual HRESULT OnGetChild(const Variant& child, IDispatch** object);
  virtual HRESULT OnGetName(const Variant& child, BStr* text);
  virtual HRESULT OnGetValue(const Variant& child, BStr* text);
  virtual HRESULT OnGetDescription(const Variant& child, BStr* text);
  virtual HRESULT OnGetRole(const Variant& child, Variant* role);
  virtual HRESULT OnGetState(const Variant& child, Variant* state);
  virtual HRESULT OnGetHelp(const Variant& child, BStr* text);
  virtual HRESULT OnGetHelpTopic(BStr* help_file, const Variant& child, std::int32_t* topic);
  virtual HRESULT OnGetKeyboardShortcut(const Variant& child, BStr* text);
  virtual HRESULT OnGetFocus(Variant* child);
  virtual HRESULT OnGetSelection(Variant* children);
  virtual HRESULT OnGetDefaultAction(const Variant& child, BStr* text);
  virtual HRESULT OnSelect(std::int32_t flags, const Variant& child);
  virtual HRESULT OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                             const Variant& child);
  virtual HRESULT OnNavigate(std::int32_t direction, const Variant& start, Variant* end);
  virtual HRESULT OnHitTest(std::int32_t x, std::int32_t y, Variant* child);
  virtual HRESULT OnDoDefaultAction(const Variant& child);
  virtual HRESULT OnPutName(const Variant& child, const BStr& text);
  virtual HRESULT OnPutValue(const Variant& child, const BStr& text);

  // Whether `child` stands for the object itself (it compares equal to the integer 0).
  static bool IsSelf(const Variant& child);
  // The object reached by `child` through OnGetChild, null when that fails.
  TAccComponent* ChildFor(const Variant& child);
  // Asks each child's hit test in order; the first that answers S_OK is the answer (as that
  // child's own dispatch). False when none does.
  bool HitTestChildren(std::int32_t x, std::int32_t y, Variant* child);

  // The accessible-object interface: thin entries over the handlers.
  HRESULT get_accParent(IDispatch** ppdispParent) final;
  HRESULT get_accChildCount(std::int32_t* pcountChildren) final;
  HRESULT get_accChild(const Variant& varChild, IDispatch** ppdispChild) final;
  HRESULT get_accName(const Variant& varChild, BStr* pszName) final;
  HRESULT get_accValue(const Variant& varChild, BStr* pszValue) final;
  HRESULT get_accDescription(const Variant& varChild, BStr* pszDescription) final;
  HRESULT get_accRole(const Variant& varChild, Variant* pvarRole) final;
  HRESULT get_accState(const Variant& varChild, Variant* pvarState) final;
  HRESULT get_accHelp(const Variant& varChild, BStr* pszHelp) final;
  HRESULT get_accHelpTopic(BStr* pszHelpFile, const Variant& varChild, std::int32_t* pidTopic) final;
  HRESULT get_accKeyboardShortcut(const Variant& varChild, BStr* pszKeyboardShortcut) final;
  HRESULT get_accFocus(Variant* pvarChild) final;
  HRESULT get_accSelection(Variant* pvarChildren) final;
  HRESULT get_accDefaultAction(const Variant& varChild, BStr* pszDefaultAction) final;
  HRESULT accSelect(std::int32_t flagsSelect, const Variant& varChild) final;
  HRESULT accLocation(std::int32_t* pxLeft, std::int32_t* pyTop, std::int32_t* pcxWidth, std::int32_t* pcyHeight,
                      const Variant& varChild) final;
  HRESULT accNavigate(std::int32_t navDir, const Variant& varStart, Variant* pvarEndUpAt) final;
  HRESULT accHitTest(std::int32_t xLeft, std::int32_t yTop, Variant* pvarChild) final;
  HRESULT accDoDefaultAction(const Variant& varChild) final;
  HRESULT put_accName(const Variant& varChild, const BStr& szName) final;
  HRESULT put_accValue(const Variant& varChild, const BStr& szValue) final;

  HRESULT Notify(std::int32_t event) final;
  HRESULT Alert(std::int32_t state) final;
  TAccComponent* GetObject() final { return this; }

protected:
  // Texts and role the class's constructor sets.
  void SetRole(std::int32_t role) { role_ = role; }
  void SetName(std::string text) { name_ = std::move(text); }
  void SetDefaultAction(std::string text) { default_action_ = std::move(text); }
  void SetKeyboardShortcut(std::string text) { keyboard_shortcut_ = std::move(text); }
  // Enters `widget` in the control table under this object (a part it answers for besides its
  // described element, as a grid object its grid); LeaveTable removes the entry while it still
  // names this object.
  void EnterTable(QObject* widget);
  void LeaveTable(QObject* widget);

  // The answer of a text member for SELF, or the same member of the child.
  HRESULT TextAnswer(const Variant& child, BStr* text, const std::string& own,
                     HRESULT (TAccComponent::*member)(const Variant&, BStr*));

  // State bits set by Alert, reported once by the next state answer.
  std::int32_t pending_alert_state_ = 0;

private:
  bool connected_ = true;
  TAccComponent* parent_;
  QPointer<QObject> described_;
  bool has_described_;
  const void* described_key_ = nullptr;  // the described widget's table key, null when none
  TIntegerComList children_;
  std::int32_t role_ = 0;
  std::string default_action_;
  std::string name_;
  std::string description_;
  std::string keyboard_shortcut_;
};

// An element its parent knows only by a number (a row, a cell column, a side-bar item index).
class TAccIDComponent : public TAccComponent {
public:
  TAccIDComponent(QObject* described, std::int32_t child_id, TAccComponent* parent, bool enter_described = true)
      : TAccComponent(described, parent, enter_described), child_id_(child_id) {}
  std::int32_t ChildId() const { return child_id_; }

private:
  std::int32_t child_id_;
};

// A new object of class T with its first reference, its constructor run to the end.
template <class T, class... Args>
ComPtr<T> MakeAccObject(Args&&... args) {
  return MakeComObject<T>(std::forward<Args>(args)...);
}

}  // namespace qv
