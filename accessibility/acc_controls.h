#pragma once
// The objects of ordinary controls: group boxes, labels, check boxes, radio buttons and radio
// groups, list views, list boxes and their items, buttons, drop-down lists, edit boxes and
// field editors, and forms. Each has a fixed role, English name and description, a default
// action and, where the control has one, a value to read and write.
//
// The controls they take: a group box is a QGroupBox, a label a QLabel, a check box a
// QCheckBox, a radio button a QRadioButton, a radio group a QGroupBox whose radio buttons are
// its items, a list view a QTreeWidget (its top-level items), a list box a QListWidget, a
// button any QAbstractButton, a drop-down a QComboBox, an edit box a field editor, a QLineEdit
// or a QPlainTextEdit, a form a window widget.
//
// Every handler follows one rule: disconnected, RPC_E_DISCONNECTED; without a described
// control, the base answer; a child id other than SELF, that child's answer for SELF.
// Writing a value and the default action are refused (S_FALSE, no event) while the object's
// state is unavailable or read-only; a password editor is protected and shows no value.

#include <QWidget>
#include <functional>
#include <string>

#include "foundation/gui/acc_component.h"

class QAbstractButton;

namespace qv {

// The help file that holds help context `context` (empty when none); the program installs it
// (shell/app), without one every object's help topic names no file.
using TAccHelpFileLookup = std::function<std::string(std::int32_t context)>;
TAccHelpFileLookup SetAccHelpFileLookup(TAccHelpFileLookup lookup);
std::string AccHelpFile(std::int32_t context);

class TAccControl : public TAccComponent {
public:
  TAccControl(QObject* control, TAccComponent* parent, bool enter_described = true)
      : TAccComponent(control, parent, enter_described) {}

  HRESULT OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                     const Variant& child) override;
  HRESULT OnHitTest(std::int32_t x, std::int32_t y, Variant* child) override;
  HRESULT OnGetState(const Variant& child, Variant* state) override;

  // The described control as a widget, null when it is none.
  QWidget* Widget() const;

protected:
  // The state bits of the object (the parent's unavailability and invisibility included);
  // `consume_alert` reports and clears the pending alert state.
  virtual std::int32_t StateBits(bool consume_alert);
  // The same without the parent's bits: the pending alert and the control's own.
  std::int32_t OwnStateBits(bool consume_alert);
  // Whether the state forbids changes: unavailable or read-only.
  bool RefusesChanges();
  // Sets the fixed texts; `caption` gives the name where the class names by caption.
  void SetTexts(std::int32_t role, std::string name, std::string description, std::string default_action,
                std::string shortcut = {});
};

class TAccIDControl : public TAccControl {
public:
  TAccIDControl(QObject* control, std::int32_t child_id, TAccComponent* parent, bool enter_described = true)
      : TAccControl(control, parent, enter_described), child_id_(child_id) {}
  std::int32_t ChildId() const { return child_id_; }

private:
  std::int32_t child_id_;
};

class TAccGroupBox : public TAccControl {
public:
  TAccGroupBox(QWidget* control, TAccComponent* parent);
};

class TAccText : public TAccControl {
public:
  TAccText(QWidget* control, TAccComponent* parent);
  HRESULT OnGetValue(const Variant& child, BStr* text) override;

private:
  std::string text_;
};

class TAccClickable : public TAccControl {
public:
  TAccClickable(QWidget* control, TAccComponent* parent);
  HRESULT OnDoDefaultAction(const Variant& child) override;

protected:
  // The class's own action on an enabled control; false when the control is of another kind.
  virtual bool Perform(QWidget* control);
};

// A check box or radio button: its value is "checked" or empty, and any text that is not blank
// checks it.
class TAccCheckable : public TAccClickable {
public:
  using TAccClickable::TAccClickable;
  // "checked" or empty; S_FALSE when the control is not of the class's kind.
  HRESULT OnGetValue(const Variant& child, BStr* text) override;
  // Checks the button unless the text is blank, then VALUECHANGE; S_FALSE when the control is
  // of another kind or refuses changes.
  HRESULT OnPutValue(const Variant& child, const BStr& text) override;

protected:
  // The control as a button of the class's kind; null for another kind.
  virtual QAbstractButton* Button() const = 0;
};

class TAccCheckbox : public TAccCheckable {
public:
  TAccCheckbox(QWidget* control, TAccComponent* parent);

protected:
  bool Perform(QWidget* control) override;
  QAbstractButton* Button() const override;
};

class TAccRadio : public TAccCheckable {
public:
  TAccRadio(QWidget* control, TAccComponent* parent);

protected:
  bool Perform(QWidget* control) override;
  QAbstractButton* Button() const override;
};

class TAccRadioGroup : public TAccControl {
public:
  TAccRadioGroup(QWidget* control, TAccComponent* parent);
  void BuildChildren() override;
  HRESULT OnGetValue(const Variant& child, BStr* text) override;
  HRESULT OnPutValue(const Variant& child, const BStr& text) override;
};

class TAccListItem : public TAccControl {
public:
  TAccListItem(std::string text, TAccComponent* parent);
  HRESULT OnGetName(const Variant& child, BStr* text) override;
  HRESULT OnGetDescription(const Variant& child, BStr* text) override;
  HRESULT OnGetValue(const Variant& child, BStr* text) override;

private:
  std::string text_;
};

class TAccListView : public TAccControl {
public:
  TAccListView(QWidget* control, TAccComponent* parent);
  void BuildChildren() override;
  HRESULT OnGetValue(const Variant& child, BStr* text) override;
  HRESULT OnPutValue(const Variant& child, const BStr& text) override;
};

class TAccListBox : public TAccControl {
public:
  TAccListBox(QWidget* control, TAccComponent* parent);
  void BuildChildren() override;
  HRESULT OnGetValue(const Variant& child, BStr* text) override;
  HRESULT OnPutValue(const Variant& child, const BStr& text) override;
};

class TAccButton : public TAccClickable {
public:
  TAccButton(QWidget* control, TAccComponent* parent);
};

class TAccDropDown : public TAccClickable {
public:
  // `caption`: the text of the label that names the combo box on its form.
  TAccDropDown(QWidget* control, TAccComponent* parent, const std::string& caption);

protected:
  bool Perform(QWidget* control) override;
};

class TAccEditable : public TAccControl {
public:
  TAccEditable(QWidget* control, TAccComponent* parent);
  HRESULT OnDoDefaultAction(const Variant& child) override;
};

class TAccEditBox : public TAccEditable {
public:
  // `caption`: the text of the label that names the editor on its form.
  TAccEditBox(QWidget* control, TAccComponent* parent, const std::string& caption);
  HRESULT OnGetValue(const Variant& child, BStr* text) override;
  HRESULT OnPutValue(const Variant& child, const BStr& text) override;

  // Whether the control hides what is typed (a password editor).
  static bool IsPasswordEditor(QWidget* control);
  // Whether the control takes no typing (a read-only editor).
  static bool IsReadOnlyEditor(QWidget* control);

protected:
  std::int32_t StateBits(bool consume_alert) override;
};

class TAccForm : public TAccControl {
public:
  TAccForm(QWidget* form, TAccComponent* parent);
  // The form's default action (it closes an enabled form).
  HRESULT CloseForm();
  HRESULT OnDoDefaultAction(const Variant& child) override;
  HRESULT OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                     const Variant& child) override;
};

// The base of the status bar and side bar objects: its location leaves out the border.
class TAccOffsetControl : public TAccControl {
public:
  TAccOffsetControl(QWidget* control, TAccComponent* parent) : TAccControl(control, parent) {}
  HRESULT OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                     const Variant& child) override;
};

}  // namespace qv
