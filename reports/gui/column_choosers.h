#pragma once
// The report wizard's column choosers: TGetColumnList picks columns of a grid with check boxes
// (all shown columns, or the totallable ones), TGetGroupColumnList picks grouping columns with
// their order and page-break marks. Each item keeps the grid's display-column index.

#include <QDialog>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "shell/bars/report_services.h"

class QPushButton;

namespace qv {

class TColumnComponent;
class TGridManager;

// The caption a chooser shows for `column`: its caption, else its source column name, else
// its target column name.
std::string ChooserCaption(const TColumnComponent& column);

// The form "Select Columns".
class TGetColumnList : public QDialog {
public:
  // All columns: one item per display column not hidden for the user that has a caption.
  static TGetColumnList* Create(TGridManager& grid, QWidget* owner = nullptr);
  // Totallable columns: number, calculator, percent, percentage and currency editors not
  // hidden for the user, with or without a caption.
  static TGetColumnList* CreateNumeric(TGridManager& grid, QWidget* owner = nullptr);
  ~TGetColumnList() override;

  bool HasColumns() const;
  // Checks the item of display column `index`, when there is one.
  void CheckColumn(int index);
  int CheckedCount() const;
  // The source column name of the i-th checked item; empty when out of range.
  std::string CheckedName(int i) const;
  std::string CheckedCaption(int i) const;

  QTreeWidget* lvColumns;
  QPushButton* bSelectAll;
  QPushButton* bSelectNone;
  QPushButton* OK;
  QPushButton* Cancel;

protected:
  // The list's only column takes its width less 8.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TGetColumnList(TGridManager& grid, bool numeric, QWidget* owner);
  std::vector<QTreeWidgetItem*> Checked() const;
  void CheckAll(bool on);

  TGridManager& grid_;
};

// The grouping list: rows dragged within it drop before the row under the mouse (at the end
// below the rows); drops from elsewhere are refused.
class TGroupColumnsView : public QTreeWidget {
public:
  explicit TGroupColumnsView(QWidget* parent);
  // Moves the selected rows, in their order, before `target` (null: to the end).
  void MoveSelectedBefore(QTreeWidgetItem* target);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// The dialog "Select Grouping Columns".
class TGetGroupColumnList : public QDialog {
public:
  // The grid's shown columns with a caption; those named in `groups` (by source name, target
  // name without one) start in the grouping list, in the grid's column order.
  TGetGroupColumnList(TGridManager& grid, const std::vector<TNBReportGridOptions::TGrouping>& groups,
                      QWidget* owner = nullptr);
  ~TGetGroupColumnList() override;

  int ChosenCount() const;
  TColumnComponent* ChosenColumn(int i) const;
  // Its source column name, else its target column name.
  std::string ChosenName(int i) const;
  std::string ChosenCaption(int i) const;
  bool ChosenAscending(int i) const;
  bool ChosenPageBreak(int i) const;

  // The actions of the buttons.
  void Add();
  void Remove();
  void ToggleOrder();
  void ToggleBreak();
  // A double click on the grouping list at `pos` (client coordinates of the list).
  void GroupDoubleClicked(QPoint pos);

  QTreeWidget* lvAvailCols;
  TGroupColumnsView* lvGroupCols;
  QPushButton* bbAdd;
  QPushButton* bbRemove;
  QPushButton* bOrder;
  QPushButton* bBreak;
  QPushButton* OK;
  QPushButton* Cancel;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QTreeWidgetItem* Row(int i) const;
  void AddGroupRow(QTreeWidgetItem* item, bool ascending, bool page_break);

  TGridManager& grid_;
};

}  // namespace qv
