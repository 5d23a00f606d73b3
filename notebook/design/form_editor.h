#pragma once
// TFormEditor: design mode on one container window at a time (a grid's detail display or a
// report dialog's surface). The administrator selects the editors with the mouse, drags them,
// sizes a single one with its eight handles, aligns and sizes groups, moves captions and snaps
// them to a grid. The editor stores nothing: every change of a control's place, size or caption
// goes to its design-mode notebook (IDesignModeInterface). One editor per process; GUI thread
// only.
//
// While attached, event filters on the container and on every widget inside it (new ones
// included) take the mouse: handled events go no further. The grid dots are painted on the
// container's background; the drag outline is an overlay widget.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMenu;

namespace qv {

class IDesignModeInterface;
class TColumnComponent;

// The design grid, process-wide.
struct TDesignGridSettings {
  bool ShowGrid = true;
  std::uint8_t GridMarker = 0;  // 0 small dots, 1 large dots, 2 lines
  std::uint8_t GridXStep = 8;   // 1 to 255
  std::uint8_t GridYStep = 8;
};
TDesignGridSettings& DesignGrid();

// `value` rounded to the nearest multiple of `step` (halves to the even multiple); a step of 0
// or 1 leaves it.
int SnapToStep(int value, int step);

// One of the eight sizing handles: a black 5 x 5 square, hidden at first.
class TControlHandle : public QWidget {
public:
  TControlHandle(int position);
  int Position() const { return position_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  int position_;
};

// The handle's point on rectangle `r` (position 1 top left to 8 bottom right).
QPoint HandlePoint(const QRect& r, int position);

class TFormEditor : public QObject {
public:
  TFormEditor();
  ~TFormEditor() override;

  QWidget* Container() const { return container_; }
  // Attaches to `container` (null: detaches). The same container again changes nothing.
  void SetContainer(QWidget* container);
  // Stores the receiver of the changes (null: none); a non-empty selection is reported to it.
  void SetDesignNotebook(IDesignModeInterface* notebook);
  IDesignModeInterface* DesignNotebook() const { return notebook_; }
  // One design command; nothing without a container.
  void ExecuteCommand(int command, int argument);

  // --- The selection.
  const std::vector<QPointer<QWidget>>& Selection() const { return selection_; }
  // The union of the selected controls' bounds in their parent's coordinates (or the band).
  QRect SelectionRect() const { return rect_; }
  void SelectControl(QWidget* control);
  void UnselectControl(QWidget* control);
  void ClearSelection();
  TControlHandle* Handle(int position) const { return handles_[position - 1].get(); }
  QMenu* ContextMenu() const { return menu_.get(); }
  // Brings the menu's enabled and checked states up to date (before it opens).
  void UpdateMenuStates();
  // Runs the command of a menu item's tag.
  void MenuItemClick(int tag);

  // The control the editor selects for `widget` (a caption label stays itself, anything inside
  // an editor stands for the editor), or null when it is not designable.
  QWidget* DesignableControl(QWidget* widget) const;
  // The column a designable control belongs to.
  static TColumnComponent* ColumnOf(const QWidget* control);
  // The caption label of an editor, or null.
  static QWidget* CaptionLabelOf(QWidget* editor);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  class TOutline;
  void Watch(QWidget* widget);
  void Unwatch(QWidget* widget);
  bool Inside(const QObject* object) const;
  QWidget* SelectionParent() const;
  QPoint ParentPoint(const QPoint& global) const;
  void LeftPress(QWidget* pressed, const QPoint& global, Qt::KeyboardModifiers keys);
  void LeftRelease();
  void MouseMove(const QPoint& global);
  void RightPress(QWidget* pressed, const QPoint& global);
  QWidget* ControlAt(QWidget* pressed, const QPoint& global) const;
  void SelectInBand(const QRect& band);
  void UpdateDrag(const QPoint& p);
  void DrawOutline();
  void EraseOutline();
  void ApplySize();
  void ApplyMove();
  void Placed(QWidget* control);
  void RecomputeRect();
  void PlaceHandles();
  void ShowHandles(bool show);
  void PaintMarks(QWidget* control);
  void PaintGrid(QWidget* container);
  void MoveByDelta(QWidget* control, const QPoint& delta);
  void Align(int h, int v);
  void Size(int h, int v, int height, int width);
  void AlignToGrid();
  void CaptionCommand(int which);
  void ShowAlignmentDialog();
  void ShowSizeDialog();
  void ShowGridOptionsDialog();
  void BuildMenu();

  QPointer<QWidget> container_;
  QPointer<QWidget> active_control_;  // the container form's active control at attach time
  std::vector<QPointer<QWidget>> selection_;
  QRect rect_;
  std::unique_ptr<QMenu> menu_;
  IDesignModeInterface* notebook_ = nullptr;
  bool double_click_ = false;
  std::unique_ptr<TControlHandle> handles_[8];
  std::unique_ptr<TOutline> outline_;
  std::vector<QPointer<QWidget>> watched_;
  std::vector<QWidget*> repainting_;  // widgets whose own paint the filter is running
  // The drag.
  bool dragging_ = false, sizing_ = false, moving_ = false;
  int handle_ = 0;
  QPoint anchor_, current_;
  QRect clamp_;
};

// Creates the form editor on first use (steps 8, small dots), attaches it to `container` with
// `notebook` (null, null: detaches).
void AttachFormEditor(QWidget* container, IDesignModeInterface* notebook);
// True while the form editor exists and has a container.
bool IsFormEditorActive();
// The form editor, or null before the first AttachFormEditor.
TFormEditor* FormEditor();

}  // namespace qv
