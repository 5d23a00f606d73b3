#pragma once
// The objects of the forms a main window's application object lists: the login dialog, a
// notebook (its grids), the report dialog and viewer, the notebook report wizard and its pages,
// the global search results and the two column pickers. Each names its form and lists the
// form's controls, found by object name, in a fixed order; a control the form lacks gets an
// object over nothing, and a caption read from a missing label is empty.

#include <QPointer>
#include <string>

#include "accessibility/acc_controls.h"

class QTreeWidgetItem;

namespace qv {

class TAccLogin : public TAccForm {
public:
  TAccLogin(QWidget* dialog, TAccComponent* parent);
  void BuildChildren() override;

protected:
  // The dialog's own state: the parent's bits are not inherited.
  std::int32_t StateBits(bool consume_alert) override;
};

// A notebook: its header grid, then one grid per tab of the first binder.
class TAccWorksheet : public TAccForm {
public:
  TAccWorksheet(QWidget* notebook, TAccComponent* parent);
  void BuildChildren() override;
  HRESULT OnGetChildCount(std::int32_t* count) override;
  HRESULT OnGetHelp(const Variant& child, BStr* text) override;
  HRESULT OnGetHelpTopic(BStr* help_file, const Variant& child, std::int32_t* topic) override;

private:
  int GridCount() const;
};

class TAccReportForm : public TAccForm {
public:
  TAccReportForm(QWidget* dialog, TAccComponent* parent);
  // Adds the fixed controls and then one child per criteria editor (the list is not emptied:
  // the dialog rebuilds once its editors are laid out).
  void BuildChildren() override;
};

class TAccCRViewer : public TAccForm {
public:
  TAccCRViewer(QWidget* viewer, TAccComponent* parent);
};

class TAccReportWizard : public TAccForm {
public:
  TAccReportWizard(QWidget* wizard, TAccComponent* parent);
  void BuildChildren() override;
  // The page shown now; a change raises STATECHANGE.
  void SetCurrentPage(QWidget* sheet);
  QWidget* CurrentPage() const { return current_page_.data(); }
  // A page made later for a tab of the report, listed under the sheet's address.
  void AddPage(QWidget* sheet);
  // Detaches and drops the page of `sheet` (nothing when it has none).
  void RemovePage(QWidget* sheet);

private:
  QPointer<QWidget> current_page_;
};

class TAccReportWizardPage : public TAccControl {
public:
  TAccReportWizardPage(QWidget* sheet, TAccReportWizard* wizard);
  // Adds a child (object made by the builder of the page).
  void Add(TAccComponent* child);

protected:
  // INVISIBLE | OFFSCREEN while the sheet is not the wizard's current page.
  std::int32_t StateBits(bool consume_alert) override;
};

class TAccGlobalSearchResults : public TAccForm {
public:
  TAccGlobalSearchResults(QWidget* results, TAccComponent* parent);
  void BuildChildren() override;
};

// A node of the hits tree; the top-level nodes list their own children.
class TAccGlobalSearchItem : public TAccClickable {
public:
  TAccGlobalSearchItem(QTreeWidgetItem* node, QWidget* tree, TAccComponent* parent, bool with_children);
  void BuildChildren() override;
  HRESULT OnDoDefaultAction(const Variant& child) override;

private:
  QTreeWidgetItem* Node() const;
  QPointer<QWidget> tree_;
  QTreeWidgetItem* node_;
  bool with_children_;
};

class TAccGetColList : public TAccForm {
public:
  TAccGetColList(QWidget* picker, TAccComponent* parent);
  void BuildChildren() override;
};

class TAccGetGroupColList : public TAccForm {
public:
  TAccGetGroupColList(QWidget* picker, TAccComponent* parent);
  void BuildChildren() override;
};

// The object of a form of a class the application object lists; null for any other form.
ComPtr<TAccComponent> MakeFormObject(QWidget* form, TAccComponent* parent);

}  // namespace qv
