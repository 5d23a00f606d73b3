#pragma once
// The objects of a main window: the application object at the root of the window's tree, its
// menu bar and menu items, tool bars and their buttons, the status bar and its panels, and the
// side bar with its favourites; and the service through which the main window makes and
// holds its application object.

#include <QPointer>
#include <map>
#include <string>
#include <vector>

#include "accessibility/acc_controls.h"
#include "accessibility/acc_forms.h"

class QListWidgetItem;
class QMenu;

namespace qv {

class TBar;
class TBarItem;
class TEmbedding;
class TStatusPanels;
class TSideBar;

class TAccApplication : public TAccForm {
public:
  explicit TAccApplication(TEmbedding& window);

  // Menu bar, side bar, tool bars and status bar, in that order (the old ones are detached).
  void BuildChildren() override;
  void Detach() override;

  // The object of a form that joins the window; null for a form of a class without objects.
  TAccComponent* AddForm(QWidget* form);
  // Detaches and drops the object of `form` (nothing when it has none).
  void RemoveForm(QWidget* form);
  // While a login dialog or the report wizard is shown, its object is the only child; null
  // drops it (a second dialog while one is held drops the held one).
  void SetLogin(QWidget* dialog);
  void SetReportWizard(QWidget* wizard);
  // The page `wizard` shows now, a page it made for a tab and one it dropped, told to the
  // wizard's objects (the one held while it is shown and its form object).
  void SetReportWizardPage(QWidget* wizard, QWidget* page);
  void AddReportWizardPage(QWidget* wizard, QWidget* sheet);
  void RemoveReportWizardPage(QWidget* wizard, QWidget* sheet);
  TAccComponent* LoginObject() const { return login_object_.Get(); }
  TAccComponent* ReportWizardObject() const { return report_wizard_object_.Get(); }

  HRESULT OnGetParent(IDispatch** parent) override;
  HRESULT OnGetChildCount(std::int32_t* count) override;
  HRESULT OnGetChild(const Variant& child, IDispatch** object) override;
  HRESULT OnDoDefaultAction(const Variant& child) override;
  HRESULT OnGetState(const Variant& child, Variant* state) override;
  // The hint of the session's system component; S_FALSE without one.
  HRESULT OnGetHelp(const Variant& child, BStr* text) override;
  // The help file of the main window's help context (0: the window has none of its own).
  HRESULT OnGetHelpTopic(BStr* help_file, const Variant& child, std::int32_t* topic) override;

private:
  TAccComponent* Modal() const;
  std::vector<TAccReportWizard*> WizardObjects(QWidget* wizard);

  QPointer<TEmbedding> window_;
  ComPtr<TAccComponent> login_object_;
  ComPtr<TAccReportWizard> report_wizard_object_;
  std::map<const QWidget*, std::int32_t> form_keys_;  // the key each form's object is listed under
  std::int32_t next_form_key_ = 0;
};

// A bar of the bar manager; its control is the menu bar or tool bar showing it.
class TAccBar : public TAccControl {
public:
  TAccBar(TBar* bar, TAccComponent* parent);
  // The widget that shows the bar now, null while it is not shown.
  QWidget* BarControl() const;
  TBar* Bar() const;

  HRESULT OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                     const Variant& child) override;
  HRESULT OnGetState(const Variant& child, Variant* state) override;
};

class TAccMenuBar : public TAccBar {
public:
  TAccMenuBar(TBar* bar, TAccComponent* parent);
  void BuildChildren() override;
};

class TAccToolBar : public TAccBar {
public:
  TAccToolBar(TBar* bar, TAccComponent* parent);
  void BuildChildren() override;
};

// An item link of a menu bar or sub-menu. `owner` is the bar or sub-menu holding the link.
class TAccMenuItem : public TAccControl {
public:
  TAccMenuItem(TBarItem* item, QObject* owner, TAccComponent* parent);
  void BuildChildren() override;
  TBarItem* Item() const;
  // The widget that shows the link now (menu bar, tool bar or menu), null when none.
  QWidget* LinkControl() const;

  HRESULT OnGetChildCount(std::int32_t* count) override;
  HRESULT OnDoDefaultAction(const Variant& child) override;
  HRESULT OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                     const Variant& child) override;

protected:
  std::int32_t StateBits(bool consume_alert) override;

private:
  QPointer<QObject> owner_;
};

class TAccToolBarItem : public TAccMenuItem {
public:
  TAccToolBarItem(TBarItem* item, QObject* owner, TAccComponent* parent);
  HRESULT OnDoDefaultAction(const Variant& child) override;
};

class TAccStatusBar : public TAccOffsetControl {
public:
  TAccStatusBar(TStatusPanels* status, TAccComponent* parent);
  void BuildChildren() override;
};

// Panel `ChildId` of the status bar; the panels do not enter the status bar in the table.
class TAccStatusPanel : public TAccIDControl {
public:
  TAccStatusPanel(TStatusPanels* status, std::int32_t panel, TAccComponent* parent);
  HRESULT OnGetValue(const Variant& child, BStr* text) override;
  HRESULT OnLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                     const Variant& child) override;
};

class TAccSideBar : public TAccOffsetControl {
public:
  TAccSideBar(TSideBar* side_bar, TEmbedding* owner_window, TAccComponent* parent);
  void BuildChildren() override;
  TEmbedding* OwnerWindow() const { return owner_window_.data(); }

private:
  QPointer<TEmbedding> owner_window_;
};

// Item `ChildId` of the side bar's first group.
class TAccSideBarItem : public TAccIDComponent {
public:
  TAccSideBarItem(TSideBar* side_bar, std::int32_t index, TAccSideBar* parent);
  QListWidgetItem* Item() const;

  HRESULT OnDoDefaultAction(const Variant& child) override;
  HRESULT OnGetState(const Variant& child, Variant* state) override;
};

// Makes every new main window's application object (shell/app installs it).
void InstallAccessibilityObjects();

}  // namespace qv
