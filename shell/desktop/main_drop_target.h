#pragma once
// Drops on a main window: whatever the configuration's drop scripts accept, script and report
// files from the desktop, and rows dragged out of the program's own notebook grids, which open
// a find notebook on them. Made when the window first becomes visible, freed when it lets its
// session go. GUI thread only.

#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com/com_ptr.h"
#include "shell/main_window/main_window_services.h"

class QMimeData;

namespace qv {

class TDataGrid;
class TGridManager;
class TQvConfiguration;
class TQvDrop;

// Runs the system component's DropQuery (`execute` false) or DropExecute with `drop` as its one
// argument. Answers the script's effect: its integer result, else the drop object's
// DropEffect; 0 without a session or script effect, and 0 when the script raises.
int RunDropScript(TQvConfiguration* session, TQvDrop& drop, bool execute);

// Whether every file has the extension ".ocf", ".qvs" or ".qrp" (any case); false for none.
bool AllScriptFiles(const std::vector<std::string>& files);

// Whether the main window takes rows dragged from `source`: a notebook's header grid whose
// worksheet has OnLaunchNotebook or whose data set has primary keys; a binder grid whose tab
// has OnLaunchNotebook or that has a column object_key or object2_key.
bool MainWindowDragOver(TGridManager& source);
// The rows dragged from `source` were dropped on `window`: a find notebook opens on them (the
// tab's or worksheet's OnLaunchNotebook may choose it or open one itself) and joins Recent
// Items. A binder grid without object columns ends without effect.
void MainWindowDragDrop(TQvConfiguration& session, TGridManager& source);

// What a main window does with a drag over it.
class TMainDrops {
public:
  explicit TMainDrops(TEmbedding& window);
  ~TMainDrops();
  TMainDrops(const TMainDrops&) = delete;
  TMainDrops& operator=(const TMainDrops&) = delete;

  // One step of a drag: kind 0 enter, 1 over, 2 leave, 3 drop; `point` in screen
  // coordinates; `data` may be null for over and leave. Answers the effect (0 refuses).
  int DropEvent(int kind, const QMimeData* data, QPoint point);
  // Whether the point (screen coordinates) lies in the window's workspace: right of the side
  // bar, along its height.
  bool InWorkspace(QPoint point) const;

  bool ScriptFileDrop() const { return script_files_; }
  bool GridDragAccepted() const { return grid_drag_; }

private:
  void Release();
  // The live notebook grid the drag's "Qv Grid Ref" names; null for any other data.
  TGridManager* DraggedGrid(const QMimeData* data) const;

  TEmbedding& window_;
  ComPtr<TQvDrop> drop_;
  QPointer<const QMimeData> data_;
  bool script_files_ = false;
  bool grid_drag_ = false;
};

// The window's drop target: registered on the window, it hands every drag step to TMainDrops.
std::unique_ptr<IMainDropTarget> MakeMainDropTarget(TEmbedding& window);
// The drops of the window's target (null for another target).
TMainDrops* MainDropsOf(IMainDropTarget* target);

// Installs the main windows' drop targets.
void InstallMainDropTargets();

}  // namespace qv
