/*
 * Shows the tabs of a tab set in a list and lets the user change their order. The constructor
 * copies the titles and gives each item its tab index as user data. The move buttons swap list
 * items only; the tab set stays untouched until OK reads the indices back from top to bottom and
 * passes them to Reorder. The tab set pointer is used again at that point, so the tab set must
 * outlive the dialog.
 */
#include "notebook/tab_config_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

#include "notebook/section_tab_set.h"

namespace qv {

TTabConfigForm::TTabConfigForm(TSpecTabSet* tab_control, QWidget* parent) : QDialog(parent), tab_control_(tab_control) {
  setWindowTitle(QStringLiteral("Tab Configuration"));
  resize(235, 349);
  // Centres the window with integer halves: 235 by 349 gives an offset of 117, 174, so a 1920 by
  // 1080 screen at the origin puts the corner at 842, 365.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
  auto* layout = new QHBoxLayout(this);
  TabList = new QListWidget(this);
  TabList->setObjectName("TabList");
  layout->addWidget(TabList, 1);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  layout->addWidget(Panel1);
  auto* panel = new QVBoxLayout(Panel1);
  panel->setContentsMargins(0, 0, 0, 0);
  TabUpBtn = new QToolButton(Panel1);
  TabUpBtn->setObjectName("TabUpBtn");
  TabUpBtn->setArrowType(Qt::UpArrow);
  TabUpBtn->setToolTip(QStringLiteral("Move Up"));
  TabUpBtn->setStatusTip(QStringLiteral("Move tab to place before current"));
  TabDownBtn = new QToolButton(Panel1);
  TabDownBtn->setObjectName("TabDownBtn");
  TabDownBtn->setArrowType(Qt::DownArrow);
  TabDownBtn->setToolTip(QStringLiteral("Move Down"));
  TabDownBtn->setStatusTip(QStringLiteral("Move tab to place after current"));
  OkayBtn = new QPushButton(QStringLiteral("OK"), Panel1);
  OkayBtn->setObjectName("OkayBtn");
  OkayBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), Panel1);
  CancelBtn->setObjectName("CancelBtn");
  panel->addWidget(TabUpBtn);
  panel->addWidget(TabDownBtn);
  panel->addStretch();
  panel->addWidget(OkayBtn);
  panel->addWidget(CancelBtn);

  // The list holds every tab of the tab set, hidden ones too, each with its index there.
  if (tab_control_) {
    const TSpecTabList& tabs = tab_control_->Tabs();
    for (int i = 0; i < tabs.Count(); ++i) {
      auto* item = new QListWidgetItem(QString::fromStdString(tabs.Strings(i)), TabList);
      item->setData(Qt::UserRole, i);
    }
  }
  connect(TabUpBtn, &QToolButton::clicked, this, [this] { TabUpBtnClick(); });
  connect(TabDownBtn, &QToolButton::clicked, this, [this] { TabDownBtnClick(); });
  connect(TabList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(OkayBtn, &QPushButton::clicked, this, [this] { OkayBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  UpdateButtons();
  TabList->setFocus();
}

// Takes the higher row first, so that the lower row number still holds for the second take. Rows 2
// and 1 of A, B, C: C and B come out, C goes in at 1 and B at 2, giving A, C, B.
void TTabConfigForm::Exchange(int a, int b) {
  QListWidgetItem* first = TabList->takeItem(std::max(a, b));
  QListWidgetItem* second = TabList->takeItem(std::min(a, b));
  TabList->insertItem(std::min(a, b), first);
  TabList->insertItem(std::max(a, b), second);
}

void TTabConfigForm::TabUpBtnClick() {
  const int selected = TabList->currentRow();
  if (selected > 0) {
    if (selected == 1 && KeepFirst) return;
    Exchange(selected, selected - 1);
    // Taking items out can move the current row, so it is set again to keep the selection on the
    // moved tab.
    TabList->setCurrentRow(selected - 1);
  }
  UpdateButtons();
}

void TTabConfigForm::TabDownBtnClick() {
  const int selected = TabList->currentRow();
  if (KeepFirst && selected == 0) return;
  if (selected >= 0 && selected < TabList->count() - 1) {
    Exchange(selected, selected + 1);
    TabList->setCurrentRow(selected + 1);
  }
  UpdateButtons();
}

void TTabConfigForm::OkayBtnClick() {
  if (tab_control_) {
    std::vector<int> order;
    // The position in the vector is the new place, the value the old index: moving C up in A, B, C
    // gives 0, 2, 1.
    for (int row = 0; row < TabList->count(); ++row) order.push_back(TabList->item(row)->data(Qt::UserRole).toInt());
    tab_control_->Tabs().Reorder(order);
  }
  accept();
}

void TTabConfigForm::UpdateButtons() {
  // With nothing selected the row is -1, and both buttons go off.
  const int selected = TabList->currentRow();
  TabUpBtn->setEnabled(selected > 1);
  TabDownBtn->setEnabled(selected != 0 && selected >= 0 && selected < TabList->count() - 1);
}

}  // namespace qv
