/*
 * Lets the user select, move, size and align the controls inside a container at run time.
 * Attaching a container installs an event filter on it and its descendants. The filter turns mouse
 * input into a drag that starts in LeftPress, is tracked by MouseMove and is applied in
 * LeftRelease, and it turns right clicks into a menu whose tags end up in ExecuteCommand. The
 * selection, its bounding rectangle rect_ and the drag points are shared by these paths and are
 * kept in the coordinates of the selection's parent. Geometry changes are reported to the design
 * notebook through Placed. One editor and one set of grid settings serve the whole process.
 */
#include "notebook/design/form_editor.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "config/column_component.h"
#include "controls/base_control.h"
#include "foundation/modal_prompt.h"
#include "grids/grid_editor.h"
#include "grids/grid_manager.h"
#include "notebook/design/design_dialogs.h"
#include "notebook/design/design_mode_interface.h"

namespace qv {
namespace {

using design::CheckedItem;

// The static is built on first use and starts empty. AttachFormEditor fills it and a Qt post
// routine empties it again, so callers must expect a null editor.
std::unique_ptr<TFormEditor>& EditorSlot() {
  static std::unique_ptr<TFormEditor> editor;
  return editor;
}

// Sides of a rectangle whose right and bottom lie one past the last pixel.
int Right(const QRect& r) { return r.x() + r.width(); }
int Bottom(const QRect& r) { return r.y() + r.height(); }
// Inverse of Right and Bottom: sides 10 and 30 give a width of 20, with no off-by-one correction
// as QRect::right() would need.
QRect FromSides(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}
// A null first rectangle stands for "nothing yet", so a running union can start from QRect()
// without pulling in the origin.
QRect Union(const QRect& a, const QRect& b) {
  if (a.isNull()) return b;
  return FromSides(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(Right(a), Right(b)),
                   std::max(Bottom(a), Bottom(b)));
}

// Menu order of the step sizes. Menu tags and command arguments count from 1, so argument 2 picks
// kSteps[1], 4 pixels; BuildMenu, UpdateMenuStates and ExecuteCommand all depend on this order.
constexpr int kSteps[] = {8, 4, 2, 1};

}  // namespace

// Shared by the painting, dragging and command code and by the options dialog, so a change made
// through the reference takes effect at the next use.
TDesignGridSettings& DesignGrid() {
  static TDesignGridSettings settings;
  return settings;
}

// Rounds to the nearest multiple of the step. In the default rounding mode ties go to the even
// multiple: with step 8, 13 gives 16, while 12 (1.5 steps) and 20 (2.5 steps) both give 16. Steps
// of 1 or less return the value unchanged, which also avoids dividing by zero.
int SnapToStep(int value, int step) {
  if (step <= 1) return value;
  return static_cast<int>(std::nearbyint(static_cast<double>(value) / step)) * step;
}

// Positions run from 1 to 8, row by row from the top left, leaving out the centre. Position 9 - p
// is therefore the point opposite p, which LeftPress relies on. For a 100 by 40 rectangle at (10,
// 20), position 5 is the middle of the right side, (110, 40).
QPoint HandlePoint(const QRect& r, int position) {
  const int w = r.width(), h = r.height();
  static constexpr int kX[] = {0, 1, 2, 0, 2, 0, 1, 2};  // 0 left, 1 middle, 2 right
  static constexpr int kY[] = {0, 0, 0, 1, 1, 2, 2, 2};
  const auto along = [](int part, int extent) { return part == 0 ? 0 : part == 1 ? extent / 2 : extent; };
  return r.topLeft() + QPoint(along(kX[position - 1], w), along(kY[position - 1], h));
}

// --- TControlHandle -------------------------------------------------------------------------

TControlHandle::TControlHandle(int position) : position_(position) {
  // Indexed like HandlePoint; opposite positions share a cursor, so the table reads the same in
  // both directions.
  static constexpr Qt::CursorShape kCursors[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,  Qt::SizeBDiagCursor,
                                                 Qt::SizeHorCursor,   Qt::SizeHorCursor,  Qt::SizeBDiagCursor,
                                                 Qt::SizeVerCursor,   Qt::SizeFDiagCursor};
  setFixedSize(5, 5);
  setCursor(kCursors[position - 1]);
  // paintEvent fills the whole rectangle, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  hide();
}

void TControlHandle::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

// Reached when no event filter has consumed the press; while the editor filters the handle, the
// press goes to LeftPress instead.
void TControlHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QApplication::beep();
}

// --- The outline ------------------------------------------------------------------------------

// The drag outline over the selection's parent: the rectangles drawn with a dotted pen; it
// never takes the mouse.
class TFormEditor::TOutline : public QWidget {
public:
  TOutline() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps the background unfilled, so the controls beneath stay visible between the dotted
    // lines.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }
  // In the coordinates of the outline widget, which match the parent's because DrawOutline
  // stretches the outline over the parent's whole area.
  std::vector<QRect> Rects;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the width and height, hence the -1
    // on both.
    for (const QRect& r : Rects) painter.drawRect(r.adjusted(0, 0, -1, -1));
  }
};

// --- TFormEditor ----------------------------------------------------------------------------

TFormEditor::TFormEditor() {
  // Handle positions count from 1, array slots from 0.
  for (int i = 0; i < 8; ++i) handles_[i] = std::make_unique<TControlHandle>(i + 1);
  outline_ = std::make_unique<TOutline>();
  BuildMenu();
}

// The handles and the outline are owned by unique_ptr but may also be Qt children of the
// container's widgets. Detaching first removes the filters and clears those parents, and clearing
// the notebook gives back the reference held on it.
TFormEditor::~TFormEditor() {
  SetContainer(nullptr);
  SetDesignNotebook(nullptr);
}

// A tag above 1023 encodes command * 1024 + argument: 10241 is command 10, argument 1. For
// aligning and sizing the argument packs two operations, horizontal in the low four bits and
// vertical in the next four, so 10256 = 10240 + 16 means horizontal 0, vertical 1. Tags 0 to 5 are
// commands without an argument, and -1 marks entries that do nothing when clicked.
void TFormEditor::BuildMenu() {
  menu_ = std::make_unique<QMenu>();
  const auto item = [this](QMenu* menu, const char* text, int tag) {
    if (std::string_view(text) == "-") return menu->addSeparator();
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setData(tag);
    if (tag != -1) QObject::connect(action, &QAction::triggered, this, [this, tag] { MenuItemClick(tag); });
    return action;
  };
  const auto sub = [this](const char* text) {
    QMenu* menu = menu_->addMenu(QString::fromUtf8(text));
    // A submenu's own action gets -1 so that it is never taken for command 0.
    menu->menuAction()->setData(-1);
    return menu;
  };
  QMenu* align = sub("Align Controls");
  item(align, "Align Left Sides", 10241);
  item(align, "Align Horizontal Centers", 10242);
  item(align, "Align Right Sides", 10243);
  item(align, "Space Equally Horizontally", 10244);
  item(align, "Center in Window Horizontally", 10245);
  item(align, "-", -1);
  item(align, "Align Tops", 10256);
  item(align, "Align Vertical Centers", 10272);
  item(align, "Align Bottoms", 10288);
  item(align, "Space Equally Vertically", 10304);
  item(align, "Center in Window Vertically", 10320);
  item(align, "-", -1);
  item(align, "Align Controls...", 3);
  QMenu* size = sub("Size Controls");
  item(size, "Shrink to Smallest Horizontally", 11265);
  item(size, "Grow to Largest Horizontally", 11266);
  item(size, "-", -1);
  item(size, "Shrink to Smallest Vertically", 11280);
  item(size, "Grow to Largest Vertically", 11296);
  item(size, "-", -1);
  item(size, "Size Controls...", 4);
  QMenu* caption = sub("Caption Control");
  item(caption, "Caption Visible", 12289)->setCheckable(true);
  item(caption, "Move Caption to Left", 12290);
  item(caption, "Move Caption on Top", 12291);
  QMenu* set = sub("Set");
  item(set, "Top Section Height", 13313);
  item(set, "Tabular Column Widths", 13314);
  menu_->addSeparator();
  // The bases are 7, 8 and 9 times 1024; adding i + 1 yields the arguments 1 to 4 that index
  // kSteps.
  for (const auto& [text, base] :
       {std::pair{"Grid X Stepsize", 7168}, {"Grid Y Stepsize", 8192}, {"Grid Stepsize", 9216}}) {
    QMenu* steps = sub(text);
    for (int i = 0; i < 4; ++i)
      item(steps, (std::to_string(kSteps[i]) + " Pixels").c_str(), base + i + 1)->setCheckable(true);
  }
  item(menu_.get(), "Grid Options...", 5);
  menu_->addSeparator();
  item(menu_.get(), "Align To Grid", 0);
  item(menu_.get(), "Bring To Front", 1);
  item(menu_.get(), "Send To Back", 2);
}

// Called just before the menu pops up, so enabled and checked states follow the current selection
// and grid.
void TFormEditor::UpdateMenuStates() {
  const bool any = !selection_.empty();
  const TDesignGridSettings& grid = DesignGrid();
  for (QAction* action : menu_->actions()) {
    // Entries are recognised by their text, so a caption changed in BuildMenu must be changed here
    // too or the entry stays enabled without a selection.
    const QString text = action->text();
    if (text == "Align Controls" || text == "Size Controls" || text == "Caption Control" || text == "Grid Options..." ||
        text == "Align To Grid" || text == "Bring To Front" || text == "Send To Back")
      action->setEnabled(any);
    QMenu* menu = action->menu();
    if (!menu) continue;
    for (QAction* inner : menu->actions()) {
      const int tag = inner->data().toInt();
      if (tag == 12289) {
        // The first selected control decides the check mark, as it also decides the new state in
        // CaptionCommand.
        TColumnComponent* column = any ? ColumnOf(selection_.front()) : nullptr;
        inner->setChecked(column && column->CaptionVisible());
      } else if (tag > 7168 && tag <= 9220) {
        // Tag 7170 leaves 2 after the modulo, so it stands for kSteps[1] = 4 pixels in group 7,
        // the horizontal step. Group 9 is checked when both steps have the value.
        const int step = kSteps[(tag % 1024) - 1];
        const int group = tag / 1024;
        inner->setChecked(group == 7   ? grid.GridXStep == step
                          : group == 8 ? grid.GridYStep == step
                                       : grid.GridXStep == step && grid.GridYStep == step);
      }
    }
  }
}

// Splits the tag back into command and argument: 7170 becomes command 7, argument 2. The low-byte
// test comes first, so any tag ending in 6 detaches the editor and is not split.
void TFormEditor::MenuItemClick(int tag) {
  if (tag == -1) return;
  if ((tag & 0xFF) == 6) {
    AttachFormEditor(nullptr, nullptr);
  } else if (tag < 6) {
    ExecuteCommand(tag, 0);
  } else {
    ExecuteCommand(tag / 1024, tag % 1024);
  }
}

// --- Attaching ------------------------------------------------------------------------------

void TFormEditor::SetContainer(QWidget* container) {
  if (container == container_) return;
  // The drag is dropped and the selection cleared while container_ still names the old container,
  // because the calls below repaint that one.
  dragging_ = sizing_ = moving_ = false;
  EraseOutline();
  ClearSelection();
  ShowHandles(false);
  if (QWidget* old = container_) {
    // Widgets destroyed since they were watched have turned into null pointers and are skipped.
    for (const QPointer<QWidget>& widget : watched_)
      if (widget) widget->removeEventFilter(this);
    watched_.clear();
    // Gives the focus back to the control that had it when this container was attached.
    if (active_control_) active_control_->setFocus(Qt::OtherFocusReason);
    old->update();
  }
  active_control_ = nullptr;
  // Without a parent the handles and the outline are not deleted along with the old container,
  // whose children they may have been.
  for (auto& handle : handles_) handle->setParent(nullptr);
  outline_->setParent(nullptr);
  container_ = container;
  if (container) {
    // The focused widget must be read before the container takes the focus below.
    // DesignableControl depends on container_, which is already the new one here.
    QWidget* focused = QApplication::focusWidget();
    QWidget* designable = focused && container->isAncestorOf(focused) ? DesignableControl(focused) : nullptr;
    container->setFocus(Qt::OtherFocusReason);
    // Must follow the assignment of container_: Watch skips windows except the container itself,
    // so a top-level container would otherwise be ignored.
    Watch(container);
    if (designable) {
      active_control_ = designable;
      SelectControl(designable);
    }
    container->update();
  }
  PlaceHandles();
  if (!selection_.empty()) ShowHandles(true);
}

// Takes its own reference to the notebook and drops the one to the previous notebook.
void TFormEditor::SetDesignNotebook(IDesignModeInterface* notebook) {
  // Adding before releasing keeps the object alive when the same notebook is passed again and this
  // editor holds its last reference.
  if (notebook) notebook->AddRef();
  if (IDesignModeInterface* old = std::exchange(notebook_, notebook)) old->Release();
  // A selection that SetContainer derived from the focus is announced here, since the new notebook
  // was not yet known then.
  if (notebook_ && !selection_.empty()) notebook_->SelectionChanged(selection_.front(), double_click_);
}

void TFormEditor::Watch(QWidget* widget) {
  // The outline never takes the mouse; windows of their own (dialogs) are not part of the
  // container.
  if (!widget || widget == outline_.get() || (widget != container_ && widget->isWindow())) return;
  // Prevents a second entry for a widget that is announced again. The entries are guarded
  // pointers, so a new widget at a reused address does not match a dead entry.
  if (std::find(watched_.begin(), watched_.end(), widget) != watched_.end()) return;
  // A Qt event filter sees the events of its own object, not those of child widgets, so the whole
  // subtree is covered by recursion.
  widget->installEventFilter(this);
  watched_.emplace_back(widget);
  for (QObject* child : widget->children())
    if (child->isWidgetType()) Watch(static_cast<QWidget*>(child));
}

// The filter can still be installed on a widget that has since been moved out of the container;
// eventFilter uses this test to leave such widgets alone.
bool TFormEditor::Inside(const QObject* object) const {
  if (!container_ || !object || !object->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(object);
  return widget == container_ || container_->isAncestorOf(widget);
}

// --- Designable controls --------------------------------------------------------------------

TColumnComponent* TFormEditor::ColumnOf(const QWidget* control) {
  // A caption label carries its column in Tag; other widgets are looked up through ColumnTagOf.
  if (const auto* label = dynamic_cast<const TFocusLabel*>(control)) return label->Tag;
  return ColumnTagOf(control);
}

// Climbs from the widget towards the container and stops at the first caption label or widget tied
// to a column. A click on an inner part of a compound control thus selects the control as a whole.
// The container itself is not designable.
QWidget* TFormEditor::DesignableControl(QWidget* widget) const {
  for (QWidget* w = widget; w && w != container_; w = w->parentWidget()) {
    if (auto* label = dynamic_cast<TFocusLabel*>(w); label && label->Tag) return label;
    if (TColumnComponent* column = ColumnTagOf(w)) {
      // If the column's editor supplies a widget, that widget stands for the column, even when the
      // climb met a different one.
      if (auto* editor = dynamic_cast<IGridEditor*>(column->Editor()); editor && editor->EditorWidget())
        return editor->EditorWidget();
      return w;
    }
    // From outside the container the climb would never meet it, so the search ends here.
    if (container_ && !container_->isAncestorOf(w)) return nullptr;
  }
  return nullptr;
}

// A control's own detail label comes first; otherwise the siblings are searched for a label tagged
// with the same column. A label has no caption of its own, so passing one gives null, which keeps
// callers from moving it twice.
QWidget* TFormEditor::CaptionLabelOf(QWidget* editor) {
  if (!editor || dynamic_cast<TFocusLabel*>(editor)) return nullptr;
  if (auto* control = dynamic_cast<TQvBaseControl*>(editor); control && control->DetailLabel())
    return control->DetailLabel();
  TColumnComponent* column = ColumnTagOf(editor);
  if (!column || !editor->parentWidget()) return nullptr;
  for (QObject* child : editor->parentWidget()->children())
    if (auto* label = dynamic_cast<TFocusLabel*>(child); label && label->Tag == column) return label;
  return nullptr;
}

// Defines the coordinate system of rect_, anchor_, current_ and clamp_. It follows the first
// selected control, so changing the selection can change what those coordinates mean.
QWidget* TFormEditor::SelectionParent() const {
  if (!selection_.empty() && selection_.front() && selection_.front()->parentWidget())
    return selection_.front()->parentWidget();
  return container_;
}

QPoint TFormEditor::ParentPoint(const QPoint& global) const { return SelectionParent()->mapFromGlobal(global); }

// Descends from the pressed widget to the deepest visible child under the pointer. This finds
// children that did not get the press themselves, such as those transparent to the mouse.
QWidget* TFormEditor::ControlAt(QWidget* pressed, const QPoint& global) const {
  if (!Inside(pressed)) return nullptr;
  QWidget* at = pressed;
  for (bool deeper = true; deeper;) {
    deeper = false;
    const QPoint point = at->mapFromGlobal(global);
    const QObjectList& children = at->children();
    // Later children lie above earlier ones, so going backwards finds the topmost. The outline and
    // the handles are skipped because they cover the controls they belong to.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (!(*it)->isWidgetType()) continue;
      auto* child = static_cast<QWidget*>(*it);
      if (!child->isVisible() || child == outline_.get() || dynamic_cast<TControlHandle*>(child)) continue;
      if (child->geometry().contains(point)) {
        at = child;
        deeper = true;
        break;
      }
    }
  }
  return at;
}

// --- Selection ------------------------------------------------------------------------------

void TFormEditor::SelectControl(QWidget* control) {
  // A control is held at most once; the selection order matters because the first one is the
  // reference for Align and CaptionCommand.
  if (!control || std::find(selection_.begin(), selection_.end(), control) != selection_.end()) return;
  selection_.emplace_back(control);
  if (selection_.size() == 1) {
    rect_ = control->geometry();
    return;
  }
  // Marks are painted from two controls upwards, so the first control needs a repaint when the
  // second joins.
  if (selection_.size() == 2) selection_.front()->update();
  control->update();
  rect_ = Union(rect_, control->geometry());
}

// When one control remains, it is repainted to lose its marks; showing the handles for it is left
// to the caller.
void TFormEditor::UnselectControl(QWidget* control) {
  auto at = std::find(selection_.begin(), selection_.end(), control);
  if (at == selection_.end()) return;
  selection_.erase(at);
  if (control) control->update();
  RecomputeRect();
  if (selection_.size() == 1 && selection_.front()) selection_.front()->update();
}

// A single control is shown by handles, several by marks, so a different thing must be removed in
// each case. update() defers the painting, so by then the list is empty and no marks are drawn.
void TFormEditor::ClearSelection() {
  if (selection_.size() == 1) {
    ShowHandles(false);
  } else {
    for (const QPointer<QWidget>& control : selection_)
      if (control) control->update();
  }
  selection_.clear();
  rect_ = QRect();
}

// Needed after geometry changes and after rubber-band drags, which use rect_ for the band.
void TFormEditor::RecomputeRect() {
  rect_ = QRect();
  for (const QPointer<QWidget>& control : selection_)
    if (control) rect_ = Union(rect_, control->geometry());
}

void TFormEditor::PlaceHandles() {
  QWidget* parent = SelectionParent();
  for (auto& handle : handles_) {
    if (handle->parentWidget() != parent) {
      // setParent hides a widget, so the former visibility is read first and restored afterwards.
      const bool visible = handle->isVisible();
      handle->setParent(parent);
      handle->setVisible(visible && parent);
    }
    // Shifting by 2 centres the 5-pixel handle on its point: for x = 110 it covers 108 to 112.
    handle->move(HandlePoint(rect_, handle->Position()) - QPoint(2, 2));
  }
}

// Handles appear for exactly one selected control; with none or several, a request to show them
// hides them.
void TFormEditor::ShowHandles(bool show) {
  const bool visible = show && selection_.size() == 1 && container_;
  // Updates are held back so that the eight handles change in one repaint.
  if (container_) container_->setUpdatesEnabled(false);
  for (auto& handle : handles_) {
    // A handle without a parent would open as a window of its own, so it is given one first, and
    // the next line keeps it hidden if there is still none.
    if (visible && !handle->parentWidget()) PlaceHandles();
    handle->setVisible(visible && handle->parentWidget());
    if (visible) handle->raise();
  }
  if (container_) {
    container_->setUpdatesEnabled(true);
    container_->update();
  }
}

void TFormEditor::SelectInBand(const QRect& band) {
  // The first level, the container's children first and then depth-first, that has a child
  // meeting the band gives the selection.
  const std::function<bool(QWidget*, const QRect&)> level = [&](QWidget* parent, const QRect& r) {
    std::vector<QWidget*> visible;
    for (QObject* child : parent->children()) {
      if (!child->isWidgetType()) continue;
      auto* widget = static_cast<QWidget*>(child);
      if (!widget->isVisible() || widget == outline_.get() || dynamic_cast<TControlHandle*>(widget)) continue;
      visible.push_back(widget);
    }
    bool found = false;
    for (QWidget* widget : visible)
      if (widget->geometry().intersects(r)) {
        SelectControl(widget);
        found = true;
      }
    // Siblings met by the band are taken together, and a hit ends the search before deeper levels
    // are looked at.
    if (found) return true;
    // The band moves into the child's coordinates: a band at (50, 60) lies at (10, 20) inside a
    // child placed at (40, 40).
    for (QWidget* widget : visible)
      if (level(widget, r.translated(-widget->pos()))) return true;
    return false;
  };
  if (QWidget* parent = SelectionParent()) level(parent, band);
}

// --- Events ---------------------------------------------------------------------------------

bool TFormEditor::eventFilter(QObject* watched, QEvent* event) {
  if (!Inside(watched)) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // The Paint case below sends the event to the same widget again. That nested pass must go
  // straight to the widget, or the filter would recurse without end.
  if (std::find(repainting_.begin(), repainting_.end(), widget) != repainting_.end()) return false;
  switch (event->type()) {
    // Controls created after attaching are picked up when they are polished, together with their
    // children.
    case QEvent::ChildPolished:
      if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
        Watch(static_cast<QWidget*>(child));
      return false;
    case QEvent::Paint: {
      const bool marked =
          selection_.size() > 1 && std::find(selection_.begin(), selection_.end(), widget) != selection_.end();
      if (widget != container_ && !marked) return false;
      // The widget paints itself first and the grid or marks are drawn on top. The event is then
      // reported as handled, since passing it on would paint the widget a second time over them.
      repainting_.push_back(widget);
      QCoreApplication::sendEvent(widget, event);
      repainting_.pop_back();
      if (widget == container_) PaintGrid(widget);
      if (marked) PaintMarks(widget);
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint global = mouse->globalPosition().toPoint();
      if (mouse->button() == Qt::LeftButton) LeftPress(widget, global, mouse->modifiers());
      if (mouse->button() == Qt::RightButton) RightPress(widget, global);
      // Mouse presses are swallowed whatever the button, so the controls do not react while being
      // designed.
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) LeftRelease();
      return true;
    case QEvent::MouseButtonDblClick:
      // Just a note for the release that follows, which passes it to the notebook and clears it.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && selection_.size() == 1) double_click_ = true;
      return true;
    case QEvent::MouseMove:
      if (!dragging_) return false;
      MouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return true;
    default: return false;
  }
}

// Decides what the drag will do. A handle sizes a single control; the bare container starts a
// rubber band; an unselected control is selected and moved; a selected one moves the whole
// selection. Shift adds a control with the same parent or removes a selected one, and removing
// ends the drag at once.
void TFormEditor::LeftPress(QWidget* pressed, const QPoint& global, Qt::KeyboardModifiers keys) {
  dragging_ = true;
  ShowHandles(false);
  const bool shift = keys & Qt::ShiftModifier;
  if (auto* handle = dynamic_cast<TControlHandle*>(pressed)) {
    handle_ = handle->Position();
    (selection_.size() == 1 ? sizing_ : moving_) = true;
  } else {
    QWidget* control = ControlAt(pressed, global);
    QWidget* designable = control == container_ ? nullptr : DesignableControl(control);
    const bool selected = designable && std::find(selection_.begin(), selection_.end(), designable) != selection_.end();
    if (control == container_) {
      ClearSelection();
    } else if (designable && !selected) {
      moving_ = true;
      const bool same_parent =
          !selection_.empty() && selection_.front() && selection_.front()->parentWidget() == designable->parentWidget();
      // Controls under different parents have no common coordinates, so shift extends the
      // selection just among siblings; otherwise the new control replaces it.
      if (!(shift && same_parent)) ClearSelection();
      SelectControl(designable);
      PlaceHandles();
    } else if (designable && shift) {
      dragging_ = false;
      UnselectControl(designable);
      if (selection_.size() == 1) PlaceHandles();
    } else if (designable) {
      moving_ = true;
    }
  }
  if (!dragging_) return;
  // Computed after the selection is settled, because ParentPoint maps into the parent of the first
  // selected control.
  anchor_ = current_ = ParentPoint(global);
  if (sizing_ || moving_) {
    const TDesignGridSettings& grid = DesignGrid();
    // With both ends of the drag snapped, the offset is a whole number of steps: from 16 to 24 at
    // step 8 it is 8. A control at x = 13 thus goes to 21 and keeps its distance from the grid.
    for (QPoint* point : {&anchor_, &current_}) {
      if (grid.GridXStep > 1) point->setX(SnapToStep(point->x(), grid.GridXStep));
      if (grid.GridYStep > 1) point->setY(SnapToStep(point->y(), grid.GridYStep));
    }
  } else {
    // The band begins empty. If the mouse does not move it stays null and meets no control.
    rect_ = QRect(anchor_, QSize(0, 0));
  }
  // The pointer stays inside the parent; a sizing handle moves only along its axes and never
  // past the opposite side.
  QWidget* parent = SelectionParent();
  int left = 0, top = 0, right = parent->width(), bottom = parent->height();
  if (sizing_) {
    // For handle 5 on a 100 by 40 rectangle at (10, 20) the opposite point is handle 4, (10, 40).
    // The pointer may then range from x = 10 to the parent's width, while y is pinned to 40.
    const QPoint o = HandlePoint(rect_, 9 - handle_);
    const auto in = [this](std::initializer_list<int> set) {
      return std::find(set.begin(), set.end(), handle_) != set.end();
    };
    if (!in({1, 2, 3})) top = o.y();
    if (!in({1, 4, 6})) left = o.x();
    if (!in({3, 5, 8})) right = o.x();
    if (!in({6, 7, 8})) bottom = o.y();
  }
  clamp_ = FromSides(left, top, right, bottom);
  DrawOutline();
}

void TFormEditor::MouseMove(const QPoint& global) {
  QPoint p = ParentPoint(global);
  // Limits first, then snaps, so the snapped point can lie up to half a step outside the limits.
  p.setX(std::clamp(p.x(), clamp_.x(), Right(clamp_)));
  p.setY(std::clamp(p.y(), clamp_.y(), Bottom(clamp_)));
  if (sizing_ || moving_) {
    const TDesignGridSettings& grid = DesignGrid();
    p = QPoint(SnapToStep(p.x(), grid.GridXStep), SnapToStep(p.y(), grid.GridYStep));
  }
  // Movements within the same grid step leave the point unchanged and need no redraw.
  if (p == current_) return;
  EraseOutline();
  UpdateDrag(p);
  DrawOutline();
}

// Adds the movement since the last call to rect_. The controls themselves stay where they are
// until the release.
void TFormEditor::UpdateDrag(const QPoint& p) {
  const QPoint d = p - current_;
  current_ = p;
  if (sizing_) {
    int left = rect_.x(), top = rect_.y(), right = Right(rect_), bottom = Bottom(rect_);
    if (handle_ == 1 || handle_ == 4 || handle_ == 6) left += d.x();
    if (handle_ == 3 || handle_ == 5 || handle_ == 8) right += d.x();
    if (handle_ == 1 || handle_ == 2 || handle_ == 3) top += d.y();
    if (handle_ == 6 || handle_ == 7 || handle_ == 8) bottom += d.y();
    // The snapped pointer can pass the opposite side by part of a step; the maximum keeps width
    // and height from going negative.
    rect_ = FromSides(left, top, std::max(left, right), std::max(top, bottom));
  } else if (moving_) {
    rect_.translate(d);
  } else {
    // The band is rebuilt from its anchor, so it can be drawn out in any direction.
    rect_ = FromSides(std::min(anchor_.x(), p.x()), std::min(anchor_.y(), p.y()), std::max(anchor_.x(), p.x()),
                      std::max(anchor_.y(), p.y()));
  }
}

void TFormEditor::DrawOutline() {
  if (rect_.width() <= 0 || rect_.height() <= 0) return;
  QWidget* parent = SelectionParent();
  if (!parent) return;
  std::vector<QRect> rects;
  if (moving_ && selection_.size() > 1) {
    // The controls still have their old geometry, so each is shifted by the whole offset from the
    // anchor, not by the last step.
    for (const QPointer<QWidget>& control : selection_)
      if (control) rects.push_back(control->geometry().translated(current_ - anchor_));
  } else {
    rects.push_back(rect_);
  }
  // A change of parent hides the outline, so show() and raise() have to follow it.
  if (outline_->parentWidget() != parent) outline_->setParent(parent);
  outline_->Rects = std::move(rects);
  outline_->setGeometry(parent->rect());
  outline_->raise();
  outline_->show();
  outline_->update();
}

void TFormEditor::EraseOutline() {
  outline_->hide();
  outline_->Rects.clear();
}

// Ends the drag and applies its result. ApplySize reads rect_ and ApplyMove reads the drag points,
// so both run before RecomputeRect replaces the drag rectangle with the controls' real bounds.
void TFormEditor::LeftRelease() {
  if (dragging_) {
    EraseOutline();
    dragging_ = false;
    if (sizing_) {
      ApplySize();
    } else if (moving_) {
      ApplyMove();
    } else {
      // The band lives in rect_, which SelectControl extends. It is copied out and rect_ restored
      // first, or the band would count as part of the selection's bounds.
      const QRect band = rect_;
      RecomputeRect();
      SelectInBand(band);
    }
    RecomputeRect();
    PlaceHandles();
    sizing_ = moving_ = false;
    handle_ = 0;
    if (!selection_.empty()) ShowHandles(true);
  } else if (selection_.size() == 1) {
    // Reached when no drag is running: at the release after a double-click, or after shift left
    // one control selected.
    ShowHandles(true);
  }
  if (notebook_)
    notebook_->SelectionChanged(selection_.size() == 1 ? selection_.front().data() : nullptr, double_click_);
  double_click_ = false;
}

// A press on a selected control keeps the selection, so the menu can act on several controls; an
// unselected one replaces it. On a widget that is not designable no menu opens.
void TFormEditor::RightPress(QWidget* pressed, const QPoint& global) {
  QWidget* control = ControlAt(pressed, global);
  if (!control) return;
  if (control == container_) {
    ShowHandles(false);
    ClearSelection();
  } else {
    QWidget* designable = DesignableControl(control);
    if (!designable) return;
    if (std::find(selection_.begin(), selection_.end(), designable) == selection_.end()) {
      ClearSelection();
      SelectControl(designable);
      PlaceHandles();
      ShowHandles(true);
      if (notebook_) notebook_->SelectionChanged(designable, double_click_);
    }
  }
  UpdateMenuStates();
  menu_->popup(global);
}

// --- Applying changes -----------------------------------------------------------------------

void TFormEditor::Placed(QWidget* control) {
  if (!notebook_ || !control) return;
  TColumnComponent* column = ColumnOf(control);
  const QRect g = control->geometry();
  // The order is top, left, height, width. Null controls are filtered out above, so callers can
  // pass a caption label that may not exist.
  notebook_->ControlPlaced(control, g.y(), g.x(), g.height(), g.width(), column && column->CaptionVisible());
}

void TFormEditor::ApplySize() {
  if (selection_.size() != 1 || !selection_.front()) return;
  QWidget* control = selection_.front();
  const QRect old = control->geometry();
  const bool changed = old != rect_;
  control->setGeometry(rect_);
  QWidget* label = CaptionLabelOf(control);
  // The caption follows the top-left corner: moving the left side from 40 to 32 shifts it by -8,
  // while dragging the right side leaves it in place.
  if (label) label->move(label->pos() + (rect_.topLeft() - old.topLeft()));
  if (changed) {
    Placed(control);
    Placed(label);
  }
}

void TFormEditor::ApplyMove() {
  const QPoint delta = current_ - anchor_;
  const bool changed = !delta.isNull();
  // Iterates over a copy, so a selection altered during the Placed calls does not disturb the
  // loop.
  for (const QPointer<QWidget>& control : std::vector<QPointer<QWidget>>(selection_)) {
    if (!control) continue;
    control->move(control->pos() + delta);
    if (changed) Placed(control);
    QWidget* label = CaptionLabelOf(control);
    // A caption that is itself selected gets its own turn in the loop and would otherwise move
    // twice.
    if (label && std::find(selection_.begin(), selection_.end(), label) == selection_.end()) {
      label->move(label->pos() + delta);
      if (changed) Placed(label);
    }
  }
}

// The single step behind Align: moves a control and its unselected caption together and reports
// both. A zero offset is not reported.
void TFormEditor::MoveByDelta(QWidget* control, const QPoint& delta) {
  if (delta.isNull()) return;
  QWidget* label = CaptionLabelOf(control);
  if (label && label != control && std::find(selection_.begin(), selection_.end(), label) == selection_.end()) {
    label->move(label->pos() + delta);
    Placed(label);
  }
  control->move(control->pos() + delta);
  Placed(control);
}

// --- Painting -------------------------------------------------------------------------------

void TFormEditor::PaintMarks(QWidget* control) {
  QPainter painter(control);
  const int w = control->width(), h = control->height();
  // Three columns by three rows without the centre make eight marks; at a width of 45 they start
  // at x = 0, 20 and 40.
  for (int x : {0, (w - 5) / 2, w - 5})
    for (int y : {0, (h - 5) / 2, h - 5})
      if (x != (w - 5) / 2 || y != (h - 5) / 2) painter.fillRect(x, y, 5, 5, Qt::darkGray);
}

void TFormEditor::PaintGrid(QWidget* container) {
  const TDesignGridSettings& grid = DesignGrid();
  // With steps of 2 or less the marks would nearly fill the surface, so nothing is drawn.
  if (!grid.ShowGrid || grid.GridXStep <= 2 || grid.GridYStep <= 2) return;
  QPainter painter(container);
  painter.setPen(Qt::black);
  const int w = container->width(), h = container->height();
  if (grid.GridMarker == 2) {
    for (int x = grid.GridXStep; x < w; x += grid.GridXStep) painter.drawLine(x, 0, x, h - 1);
    for (int y = grid.GridYStep; y < h; y += grid.GridYStep) painter.drawLine(0, y, w - 1, y);
    return;
  }
  // Starts one full step in, so the left and top edges carry no marks. Marker 1 draws 3-pixel
  // squares centred on the grid points; values other than 1 and 2 draw single dots.
  for (int x = grid.GridXStep; x < w; x += grid.GridXStep)
    for (int y = grid.GridYStep; y < h; y += grid.GridYStep) {
      if (grid.GridMarker == 1) {
        painter.fillRect(x - 1, y - 1, 3, 3, Qt::black);
      } else {
        painter.drawPoint(x, y);
      }
    }
}

// --- Commands -------------------------------------------------------------------------------

void TFormEditor::ExecuteCommand(int command, int argument) {
  if (!container_) return;
  TDesignGridSettings& grid = DesignGrid();
  const bool step_argument = argument >= 1 && argument <= 4;
  switch (command) {
    case 0: AlignToGrid(); break;
    case 1:
    case 2:
      for (const QPointer<QWidget>& control : selection_)
        if (control) command == 1 ? control->raise() : control->lower();
      // Raising the controls may have covered the handles, and ShowHandles lifts them to the top
      // again.
      ShowHandles(true);
      break;
    case 3:
      if (!selection_.empty()) ShowAlignmentDialog();
      break;
    case 4:
      if (!selection_.empty()) ShowSizeDialog();
      break;
    case 5: ShowGridOptionsDialog(); break;
    case 7:
      if (step_argument) grid.GridXStep = static_cast<std::uint8_t>(kSteps[argument - 1]);
      break;
    case 8:
      if (step_argument) grid.GridYStep = static_cast<std::uint8_t>(kSteps[argument - 1]);
      break;
    case 9:
      if (step_argument) grid.GridXStep = grid.GridYStep = static_cast<std::uint8_t>(kSteps[argument - 1]);
      break;
    case 10:
      // Argument 16 unpacks to horizontal 0 and vertical 1, which aligns the tops and leaves x
      // alone.
      if (!selection_.empty()) Align(argument & 15, (argument >> 4) & 15);
      break;
    case 11:
      if (!selection_.empty()) Size(argument & 15, (argument >> 4) & 15, 0, 0);
      break;
    case 12: CaptionCommand(argument); break;
    case 13:
      if (notebook_ && argument == 1) notebook_->SaveTopSectionHeight();
      if (notebook_ && argument == 2) notebook_->SaveTabularColumnWidths();
      break;
    default: break;
  }
}

// For both axes, 0 does nothing, 1 aligns the near sides, 2 the centres, 3 the far sides, 4 spaces
// equally and 5 centres the group in its parent. Operations 1 to 3 take the first selected control
// as reference. A single control qualifies just for 5, which needs no partner.
void TFormEditor::Align(int h, int v) {
  const int count = static_cast<int>(selection_.size());
  if (count < 2 && !(count == 1 && (h == 5 || v == 5))) return;
  ShowHandles(false);
  QWidget* parent = SelectionParent();
  for (const bool vertical : {false, true}) {
    const int op = vertical ? v : h;
    QWidget* first = selection_.front();
    if (!first || op == 0) continue;
    const auto pos = [vertical](const QWidget* c) { return vertical ? c->y() : c->x(); };
    const auto extent = [vertical](const QWidget* c) { return vertical ? c->height() : c->width(); };
    const auto delta = [vertical](int d) { return vertical ? QPoint(0, d) : QPoint(d, 0); };
    std::vector<QWidget*> controls;
    for (const QPointer<QWidget>& control : selection_)
      if (control) controls.push_back(control);
    switch (op) {
      case 1:
        for (QWidget* c : controls) MoveByDelta(c, delta(pos(first) - pos(c)));
        break;
      case 2:
        // With the first control at 10 and 100 wide, the centre is 60, and a control 31 wide goes
        // to 60 - 15 = 45.
        for (QWidget* c : controls) MoveByDelta(c, delta(pos(first) + extent(first) / 2 - extent(c) / 2 - pos(c)));
        break;
      case 3:
        for (QWidget* c : controls) MoveByDelta(c, delta(pos(first) + extent(first) - extent(c) - pos(c)));
        break;
      case 4: {
        if (controls.size() < 2) break;
        // Spacing goes by position, not by selection order; a stable sort keeps controls at equal
        // positions in selection order.
        std::stable_sort(controls.begin(), controls.end(),
                         [&](const QWidget* a, const QWidget* b) { return pos(a) < pos(b); });
        int sum = 0;
        for (QWidget* c : controls) sum += extent(c);
        const int span = vertical ? rect_.height() : rect_.width();
        // Controls of width 20 at 0, 30 and 100 span 120 and fill 60, so the gap is 61 / 2 = 30.
        // The middle one goes to 50 and the last stays at 100. If the controls leave no room
        // between them, the gap is not positive and nothing moves.
        const int gap = (span - sum + 1) / static_cast<int>(controls.size() - 1);
        if (gap <= 0) break;
        int next = pos(controls.front()) + extent(controls.front());
        for (std::size_t i = 1; i < controls.size(); ++i) {
          MoveByDelta(controls[i], delta(next + gap - pos(controls[i])));
          // Read after the move, so the next gap starts at the control's new end.
          next = pos(controls[i]) + extent(controls[i]);
        }
        break;
      }
      case 5: {
        const int client = vertical ? parent->height() : parent->width();
        const int span = vertical ? rect_.height() : rect_.width();
        const int start = vertical ? rect_.y() : rect_.x();
        // One offset for the whole group keeps its inner layout. In a parent 400 wide, a group 100
        // wide at 20 is to start at 299 / 2 = 149, so it moves by 129.
        const QPoint d = delta((client - span - 1) / 2 - start);
        for (QWidget* c : controls) MoveByDelta(c, d);
        break;
      }
      default: break;
    }
    // The vertical pass takes its span and start from rect_, which must match what the horizontal
    // pass has moved.
    RecomputeRect();
  }
  container_->update();
  RecomputeRect();
  PlaceHandles();
  ShowHandles(true);
}

// Operation 1 takes the smallest extent in the selection, 2 the largest and 3 the given value;
// others leave that dimension alone. Comparing needs two controls, so a single one can just be
// given a value. Note that height comes before width in the parameters.
void TFormEditor::Size(int h, int v, int height, int width) {
  const int count = static_cast<int>(selection_.size());
  if (count < 2 && !(count == 1 && (h == 3 || v == 3))) return;
  const auto chosen = [&](int op, bool vertical, int given) {
    if (op == 3) return given;
    // -1 means "leave as is", which is why zero still counts as a size to apply below.
    if ((op != 1 && op != 2) || count < 2) return -1;
    int value = op == 1 ? INT32_MAX : INT32_MIN;
    for (const QPointer<QWidget>& c : selection_)
      if (c)
        value = op == 1 ? std::min(value, vertical ? c->height() : c->width())
                        : std::max(value, vertical ? c->height() : c->width());
    return value;
  };
  const int new_width = chosen(h, false, width);
  const int new_height = chosen(v, true, height);
  if (new_width < 0 && new_height < 0) return;
  ShowHandles(false);
  for (const QPointer<QWidget>& c : selection_) {
    if (!c) continue;
    // Each dimension falls back to the control's own, so width and height can be changed
    // independently.
    c->resize(new_width >= 0 ? new_width : c->width(), new_height >= 0 ? new_height : c->height());
    Placed(c);
  }
  RecomputeRect();
  PlaceHandles();
  ShowHandles(true);
}

// Rounds the top-left corner to the grid, so x = 13 becomes 16 at step 8; the size is untouched.
// Both steps must be at least 2, or neither axis is aligned.
void TFormEditor::AlignToGrid() {
  const TDesignGridSettings& grid = DesignGrid();
  if (grid.GridXStep < 2 || grid.GridYStep < 2) return;
  ShowHandles(false);
  for (const QPointer<QWidget>& c : selection_) {
    if (!c) continue;
    c->move(SnapToStep(c->x(), grid.GridXStep), SnapToStep(c->y(), grid.GridYStep));
    Placed(c);
  }
  RecomputeRect();
  PlaceHandles();
  ShowHandles(true);
}

// Command 1 toggles the captions, 2 puts them to the left of their editors and 3 above them. A
// selected label and a selected editor lead to the same pair.
void TFormEditor::CaptionCommand(int which) {
  if (!notebook_ || selection_.empty() || !selection_.front()) return;
  // The editor a selected control stands for: a caption label stands for its column's editor.
  const auto editor_of = [](QWidget* control) -> QWidget* {
    if (!dynamic_cast<TFocusLabel*>(control)) return control;
    TColumnComponent* column = ColumnOf(control);
    auto* editor = column ? dynamic_cast<IGridEditor*>(column->Editor()) : nullptr;
    return editor ? editor->EditorWidget() : nullptr;
  };
  if (which == 1) {
    TColumnComponent* first = ColumnOf(selection_.front());
    if (!first) return;
    // The opposite of the first control's state is applied to the whole selection, so a mixed
    // selection ends up uniform.
    const bool visible = !first->CaptionVisible();
    for (const QPointer<QWidget>& c : selection_) {
      TColumnComponent* column = c ? ColumnOf(c) : nullptr;
      if (!column) continue;
      // Set before the Placed call below, which reads the caption state from the column.
      column->captionVisible_ = visible;
      QWidget* editor = editor_of(c);
      QWidget* label = dynamic_cast<TFocusLabel*>(c.data()) ? c.data() : CaptionLabelOf(editor);
      if (label) label->setVisible(visible);
      Placed(c);
    }
    return;
  }
  if (which != 2 && which != 3) return;
  for (const QPointer<QWidget>& c : selection_) {
    QWidget* editor = c ? editor_of(c) : nullptr;
    QWidget* label = editor ? CaptionLabelOf(editor) : nullptr;
    if (!label) continue;
    if (which == 2) {
      // Leaves 3 pixels between label and editor: for an editor at x = 100 and a label 40 wide, x
      // is 57.
      label->move(editor->x() - label->width() - 3, editor->y() + 3);
    } else {
      // Left sides line up, with 4 pixels between the label's bottom and the editor's top.
      label->move(editor->x(), editor->y() - label->height() - 4);
    }
    Placed(label);
  }
  RecomputeRect();
  PlaceHandles();
  ShowHandles(true);
}

// --- Dialogs --------------------------------------------------------------------------------

void TFormEditor::ShowAlignmentDialog() {
  design::TAlignmentForm dialog(container_);
  TModalScope modal;
  if (dialog.exec() != QDialog::Accepted) return;
  // The index of the checked choice is passed on as the operation number, so the order of the
  // choices in the dialog must match the cases in Align.
  Align(CheckedItem(dialog.HorizontalAlignment), CheckedItem(dialog.VerticalAlignment));
}

void TFormEditor::ShowSizeDialog() {
  design::TSizeForm dialog(container_);
  TModalScope modal;
  if (dialog.exec() != QDialog::Accepted) return;
  // An empty field counts as 0, and so does text that toInt cannot read.
  const auto number = [](const QLineEdit* edit) {
    const QString text = edit->text().isEmpty() ? QString("0") : edit->text();
    return text.toInt();
  };
  Size(CheckedItem(dialog.HorizontalSize), CheckedItem(dialog.VerticalSize), number(dialog.SizeHeight),
       number(dialog.SizeWidth));
}

void TFormEditor::ShowGridOptionsDialog() {
  TDesignGridSettings& grid = DesignGrid();
  design::TGridOptions dialog(container_);
  dialog.XStep->setText(QString::number(grid.GridXStep));
  dialog.YStep->setText(QString::number(grid.GridYStep));
  if (QAbstractButton* marker = dialog.GridMarker.button(grid.GridMarker)) marker->setChecked(true);
  dialog.VisibleGrid->setChecked(grid.ShowGrid);
  TModalScope modal;
  if (dialog.exec() != QDialog::Accepted) return;
  // The steps are 8-bit: a larger entry is taken as 255.
  const auto step = [](const QLineEdit* edit) {
    // Text that is empty or not a number reads as 0 and is raised to 1, so a step is never zero.
    return static_cast<std::uint8_t>(std::clamp(edit->text().toLongLong(), 1LL, 255LL));
  };
  grid.GridXStep = step(dialog.XStep);
  grid.GridYStep = step(dialog.YStep);
  // A negative result, which would wrap in the 8-bit field, becomes 0, the dot marker.
  grid.GridMarker = static_cast<std::uint8_t>(std::max(0, CheckedItem(dialog.GridMarker)));
  grid.ShowGrid = dialog.VisibleGrid->isChecked();
  if (container_) container_->update();
}

// --- The process's editor -------------------------------------------------------------------

void AttachFormEditor(QWidget* container, IDesignModeInterface* notebook) {
  std::unique_ptr<TFormEditor>& editor = EditorSlot();
  if (!editor) {
    editor = std::make_unique<TFormEditor>();
    DesignGrid().GridXStep = 8;
    DesignGrid().GridYStep = 8;
    DesignGrid().GridMarker = 0;
    // Freed while the application object still exists.
    qAddPostRoutine([] { EditorSlot().reset(); });
  }
  // The container comes first, so that a selection taken from the focused control exists when the
  // notebook is set and told about it.
  editor->SetContainer(container);
  editor->SetDesignNotebook(notebook);
}

// An editor that exists but is detached has no container and counts as inactive.
bool IsFormEditorActive() { return EditorSlot() && EditorSlot()->Container(); }

// Null before the first attach and after the post routine has run; the slot keeps ownership.
TFormEditor* FormEditor() { return EditorSlot().get(); }

}  // namespace qv
