#pragma once
// TTabConfigForm: the "Tab Configuration" dialog. It lists the tabs of a tab set in order; Move
// Up and Move Down move the selected tab, OK puts the tabs into the listed order (each tab
// keeps its tab object and the selected tab stays selected), Cancel leaves them as they were.

#include <QDialog>

class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

namespace qv {

class TSpecTabSet;

class TTabConfigForm : public QDialog {
public:
  // A dialog editing `tab_control`'s tabs (null: an empty list).
  explicit TTabConfigForm(TSpecTabSet* tab_control, QWidget* parent = nullptr);

  // Keeps the first tab in its place.
  bool KeepFirst = false;
  TSpecTabSet* TabControl() const { return tab_control_; }

  QListWidget* TabList = nullptr;
  QWidget* Panel1 = nullptr;
  QToolButton* TabUpBtn = nullptr;
  QToolButton* TabDownBtn = nullptr;
  QPushButton* OkayBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  void TabUpBtnClick();
  void TabDownBtnClick();
  void OkayBtnClick();
  void UpdateButtons();

private:
  void Exchange(int a, int b);
  TSpecTabSet* tab_control_;
};

}  // namespace qv
