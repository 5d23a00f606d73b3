/*
 * Adapts a bar manager's sub-menus to the menu interface that TSavedReports fills. Connecting
 * gives each list sub-menu a popup handler; on opening, the handler wraps the sub-menu in a
 * short-lived adapter and calls the matching fill method. Links and items are separate things
 * here: clearing removes links, and the items must be freed on their own.
 */
#include "shell/bars/saved_report_menus.h"

#include "shell/bars/bar_manager.h"

namespace qv {

const char* const kPublicReportsMenuName = "ReportsPublicReportsMenu";
const char* const kUserReportsMenuName = "ReportsUserReportsMenu";
const char* const kGroupReportsMenuName = "ReportsGroupReportsMenu";

void TSavedReportsBarMenu::ClearLinks() {
  while (!menu_.ItemLinks().empty()) menu_.RemoveLink(static_cast<int>(menu_.ItemLinks().size()) - 1);
}

bool TSavedReportsBarMenu::HasLinks() const { return !menu_.ItemLinks().empty(); }

QAction* TSavedReportsBarMenu::AddButton(const TSavedReportButton& button) {
  TBarItem* item = manager_.AddButton(button.Name, manager_.CategoryIndex("Reports"));
  item->SetCaption(button.Caption);
  if (!button.Hint.empty()) item->SetHint(button.Hint);
  item->SetTag(button.Tag);
  item->SetHelpContext(0);
  item->setEnabled(button.Enabled);
  // The click function is copied into the item, so it stays usable after `button` is gone.
  if (button.OnClick) item->OnClick = [click = button.OnClick](TBarItem&) { click(); };
  TBarItemLink& link = menu_.AddLink(item);
  link.BeginGroup = false;
  link.MostRecentlyUsed = false;
  return item;
}

void TSavedReportsBarMenu::FreeButton(QAction* button) {
  // An action that is not a bar item gives null from the cast and is left alone.
  if (auto* item = qobject_cast<TBarItem*>(button)) manager_.FreeItem(item);
}

void ConnectSavedReportMenus(TBarManager& manager, TSavedReports& reports) {
  using TFill = void (TSavedReports::*)(ISavedReportsMenu&);
  const struct {
    const char* name;
    TFill fill;
  } kLists[] = {
      {kPublicReportsMenuName, &TSavedReports::FillPublicReports},
      {kUserReportsMenuName, &TSavedReports::FillPrivateReports},
      {kGroupReportsMenuName, &TSavedReports::FillGroupReports},
  };
  for (const auto& list : kLists) {
    auto* menu = dynamic_cast<TBarSubMenu*>(manager.FindItem(list.name));
    if (!menu) continue;
    // `manager` and `reports` are held by reference and must outlive the handler; `fill` is copied
    // because the table is local to this function.
    menu->OnPopup = [&manager, &reports, fill = list.fill](TBarSubMenu& opened) {
      TSavedReportsBarMenu bar_menu(manager, opened);
      (reports.*fill)(bar_menu);
    };
  }
}

}  // namespace qv
