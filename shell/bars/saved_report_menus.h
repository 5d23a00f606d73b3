#pragma once
// The saved-report lists on the bar manager: the Reports menu's three list sub-menus
// ("ReportsPublicReportsMenu", "ReportsUserReportsMenu", "ReportsGroupReportsMenu") filled by
// the window's TSavedReports whenever one opens, with their buttons made and freed by the
// manager.

#include "shell/bars/saved_reports.h"

namespace qv {

class TBarManager;
class TBarSubMenu;

// The names of the three list sub-menus the Reports menu setup makes.
extern const char* const kPublicReportsMenuName;  // "ReportsPublicReportsMenu"
extern const char* const kUserReportsMenuName;    // "ReportsUserReportsMenu"
extern const char* const kGroupReportsMenuName;   // "ReportsGroupReportsMenu"

// One list sub-menu of `manager`; buttons are made in the Reports category, with help context
// 0, linked without group mark and not most-recently-used.
class TSavedReportsBarMenu : public ISavedReportsMenu {
public:
  TSavedReportsBarMenu(TBarManager& manager, TBarSubMenu& menu) : manager_(manager), menu_(menu) {}

  void ClearLinks() override;
  bool HasLinks() const override;
  QAction* AddButton(const TSavedReportButton& button) override;
  void FreeButton(QAction* button) override;

private:
  TBarManager& manager_;
  TBarSubMenu& menu_;
};

// Makes each of the three list sub-menus of `manager` fill itself from `reports` when it opens.
// Run after every setup of the Reports menu (the sub-menus are made anew each time); a
// sub-menu that does not exist is skipped.
void ConnectSavedReportMenus(TBarManager& manager, TSavedReports& reports);

}  // namespace qv
