#pragma once
// TDesignModeNotebook: the notebook window beside a grid in design mode, on the configuration's
// component worksheet. Its header grid lists components; tab 1 of its first binder shows the
// property rows ("property_key", "property_value") of the current one. It receives the form
// editor's changes and writes them as property rows of the moved control's column component
// (the administrator saves them like any notebook data). While it lives, a tab click in the
// edited notebook selects that tab's component instead of switching, and the "Inspector" shows
// the selected editor's properties. Closing its window only minimises it. GUI thread only.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "notebook/design/design_mode_interface.h"
#include "notebook/design/inspector.h"
#include "notebook/worksheet.h"

namespace qv {

class TDataGrid;
class TSpecTabSet;

// The property keys the design-mode notebook writes.
enum : int {
  kPropColumnWidth = 2009,
  kPropControlTop = 2028,
  kPropControlLeft = 2029,
  kPropControlHeight = 2030,
  kPropControlWidth = 2031,
  kPropCaptionTop = 2032,
  kPropCaptionRight = 2033,
  kPropCaptionSize = 2034,
  kPropCaptionVisible = 2048,
  kPropTopSectionHeight = 3017,
};

constexpr std::int32_t kComponentWorksheetKey = 390000;

class TDesignModeNotebook : public TWorksheet, public IDesignModeInterface {
public:
  // Opens the component worksheet: key 390000, else the template named "CompWS", else
  // "ComponentComWS"; raises "There is no component worksheet with ..." without any of them.
  static TDesignModeNotebook* Create(TQvConfiguration& configuration, int show_mode);
  // The key of the component worksheet, as Create finds it.
  static std::int32_t ComponentWorksheet(TQvConfiguration& configuration);
  ~TDesignModeNotebook() override;

  // What the grid hands over before StartDesign.
  TDataGrid* EditedGrid = nullptr;
  QPointer<QWidget> EditedContainer;
  TWorksheet* EditedNotebook() const { return edited_notebook_; }
  TInspector* Inspector() const { return inspector_.get(); }
  bool InheritedSelection() const { return inherited_selection_; }

  // Remembers the edited window, takes its caption and stands beside it.
  void AttachToNotebook(TWorksheet* window);
  // Starts recording on the path of the edited column (worksheet, grid, [tab,] column keys):
  // the inspector, the edited notebook's tab clicks, the form editor on the edited container
  // (without this notebook while Shift is held) and the path's components selected.
  void StartDesign(const std::vector<std::int32_t>& keys);
  void SelectComponent(std::int32_t key);
  // Makes the last key's component the header's current record, finding the keys when the
  // header does not hold them all.
  void SelectComponents(const std::vector<std::int32_t>& keys);
  TDataGrid* HeaderGrid() const;
  // The grid of tab 1 of the first binder (switched to that tab first); null without one.
  TDataGrid* PropertyGrid();
  // Writes each (property key, value) into the property rows of `component_key`: the first row
  // of that key gets the value, else a row is added. Nothing without both property columns.
  void SetComponentProperties(std::int32_t component_key, const std::vector<std::pair<int, std::string>>& pairs);

  // --- IDesignModeInterface
  int AddRef() override { return ++references_; }
  int Release() override;
  void SelectionChanged(QWidget* control, bool double_click) override;
  void ControlPlaced(QWidget* control, int top, int left, int height, int width, bool caption_visible) override;
  void SaveTopSectionHeight() override;
  void SaveTabularColumnWidths() override;

  // The base form's close handling; then the window is minimised instead of closed.
  void FormClose(QObject* sender, TCloseAction& action) override;

private:
  explicit TDesignModeNotebook(TQvConfiguration& configuration, int show_mode);
  // Reads the saved components of the header anew into the session's templates, so that the
  // next notebook opened on them shows the saved layout.
  void ReloadSavedComponents();
  void EditedTabChanging(int new_tab, bool& allow);

  TWorksheet* edited_notebook_ = nullptr;
  bool inherited_selection_ = false;
  QPointer<QWidget> last_selected_;
  std::function<void(TSpecTabSet&, int, bool&)> saved_tab_handler_;
  QPointer<TSpecTabSet> edited_tab_set_;
  std::unique_ptr<TInspector> inspector_;
  int references_ = 0;
  std::string caption_;
};

// Installs the design mode of notebook grids (the grids' design-mode host).
void InstallDesignMode();
void UninstallDesignMode();

}  // namespace qv
