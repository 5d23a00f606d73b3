#pragma once
// TQvBaseControl: the base of every field editor. One editor shows and edits the value of one
// column component of a grid (or of a report dialog): its inner control (made by the kind on
// first need) holds the value; the editor loads stored texts, answers them back (the column's
// NullDisplayValue standing for "empty"), keeps the Modified flag and the baseline value of the
// edit, resolves read-only and enabled states, runs the column's field scripts around the
// field's entry and exit and hands the value to its grid.
//
// Focus: a control of the editor that receives the focus queues itself with the host form's
// focus-change manager, which enters the field later (EnteredFrom); leaving the control runs
// the exit at once: trial store, revert store, the value's check with AfterField, final store.
// A failed exit keeps the field entered and queues the focus back to it.
//
// Placement: in tabular display the grid places the editor over the cell being edited
// (PlaceInCell) and has it draw every other cell of its column (DrawCellValue); in detail
// display it is a permanent child of the detail container.
//
// Every text value is UTF-8; stored numbers use "." whatever the locale.
//
// Unit contract: the editor's query state (query_mode.cpp) is part of this class; it uses the
// plain editor (qv_edit.h) for the criterion text and the criterion chooser of
// grids/base/btm_ctrl.h, which knows nothing of editors: it reports its choice through its
// OnChange callback. The plain editor derives from this class, so base class, query state and
// plain editor are read together.

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "grids/base/bitmap_control_host.h"
#include "grids/grid_editor.h"
#include "platform/reflect/published.h"

class QLineEdit;
class QMimeData;
class QPainter;

namespace qv {

class IControlChangeManager;
class TCtrlPzDropAppInterface;
class TGridManager;
class TBitmapQuery;
class TOvraProc;
class TQvConfiguration;

// Field-type codes the editors treat specially.
enum : int {
  kFieldString = 1,
  kFieldBlob = 15,
  kFieldMemo = 16,
  kFieldFixedChar = 23,
  kFieldWideString = 24,
  kFieldOraBlob = 30,
  kFieldOraClob = 31,
};

// The state flag of a cell drawn as typed (a query criterion): no display formatting.
constexpr int kCellPlainText = 0x10;

// A speed button that hides itself after use. A press is taken only when the field that has
// the focus on the host form may be left.
class TTempSpeedButton : public QToolButton {
public:
  explicit TTempSpeedButton(QWidget* parent);
  bool HideAfterUse = true;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The bevel behind an editor's extra button.
class TOurBevel : public QWidget {
public:
  explicit TOurBevel(QWidget* parent) : QWidget(parent) {}

protected:
  void paintEvent(QPaintEvent* event) override;
};

// The column an editor's controls belong to (the editor, its inner control, the query button
// and the query text box carry it); null for other widgets.
TColumnComponent* ColumnTagOf(const QObject* control);
void SetColumnTag(QObject* control, TColumnComponent* column);

// Criterion kinds of query mode: the query button's states.
enum : int {
  kQueryRemove = 0,
  kQueryEqual = 1,
  kQueryNotEqual = 2,
  kQueryCustom = 3,
  kQueryNoValue = 4,
  kQueryAnyValue = 5,
  kQueryLookup = 6,
};

class TQvBaseControl : public QWidget, public TReflected, public IGridEditor, public IBitmapControlHost {
  QV_PUBLISHED(TQvBaseControl, TReflected)

public:
  // The editor of `column` (never null); hidden until placed. The inner control is made on
  // first need.
  TQvBaseControl(TColumnComponent* column, TQvConfiguration* configuration);
  ~TQvBaseControl() override;
  TQvBaseControl(const TQvBaseControl&) = delete;
  TQvBaseControl& operator=(const TQvBaseControl&) = delete;

  TColumnComponent* ColumnComponent() const { return column_; }
  TQvConfiguration* Configuration() const { return configuration_; }
  QWidget* InnerControl() const { return inner_; }
  // The inner control when it is a line edit, else null.
  virtual QLineEdit* InnerEdit() const;

  std::uint64_t ChangeStamp() const override { return change_stamp_; }

  // --- The inner control.
  // The kind makes its inner control (when missing) and then calls this, which files it under
  // the editor and installs the editor's handlers; true when an inner control exists. Raises
  // when the kind cannot make it.
  virtual bool CreateControl();
  // CreateControl with its failure recorded in the trace instead of raised.
  virtual bool EnsureInnerControl();
  virtual bool HasInnerControl() const { return inner_ != nullptr; }
  // Hands the inner control to deferred destruction and hides the editor.
  virtual void DetachControls();
  // Whether the editor is the plain text editor or one of its descendants.
  virtual bool IsPlainTextEditor() const { return false; }

  // --- Values.
  // The value as stored text; an empty value answers the column's NullDisplayValue.
  std::string GetDataValue() override;
  // Puts a stored text (null: empty) into the editor without marking it modified; a text equal
  // to NullDisplayValue (any case) loads as empty.
  void LoadText(const char* data);
  void LoadValueModified(const char* data);
  void LoadValue(const Variant& value) override;
  bool GetModified() override;
  void SetModified(bool modified) override;
  Variant GetVariantValue() override;
  void SetVariantValue(const Variant& value) override;
  // The display text of a stored text: FormatDisplayValue for a kind that formats; with
  // `ignore_errors` a failure is recorded in the trace and the text answered as it is.
  std::string GetDisplayValue(const char* text, bool ignore_errors);
  std::string GetDisplayValue(const std::string& text) override { return GetDisplayValue(text.c_str(), true); }
  virtual void ClearValue(bool mark_modified);
  void RestoreBaselineText();
  // Clears the Modified flags of the inner control without touching the baseline.
  void ClearModified();
  void SetUpdating(bool on) override;
  bool Updating() const { return updating_ > 0; }
  // Plain value-to-text conversion; the calendar kind overrides it.
  virtual std::string VariantToText(const Variant& value);
  // The group-value text of a value (the automation Column object uses it).
  std::string FormatGroupValue(const Variant& value) { return VariantToText(value); }

  // --- IColumnEditor.
  void Reset() override { ClearValue(false); }
  // The criterion kind (the query button's state once there is one); a change by a caller
  // outside a programmatic update marks the field modified.
  int GetQueryMode() override;
  void SetQueryMode(int kind) override;
  std::string PreviousText() override { return baseline_text_; }
  Variant PreviousValue() override { return baseline_value_; }
  bool HoldsValue() const override { return !no_value_; }
  bool FormatsValues() const override { return formats_display_; }
  bool SortsByDisplay() const override { return sort_by_display_; }
  void SetFormat(const std::string&) override {}
  int Alignment() const override { return alignment_; }
  void SetAlignment(int alignment) { alignment_ = alignment; }
  int AdjustWidth(int width) override { return width; }
  bool HasParent() const override { return parentWidget() != nullptr; }
  bool IsShowing() const override { return isVisible(); }
  bool Visible() const override { return !isHidden(); }
  void SetVisible(bool visible) override;
  bool Focused() const override { return HasFocusInside(); }
  bool CanFocus() override { return isVisible() && isEnabled(); }
  void Hide() override {
    Touch();
    HideControl();
  }
  void ReleaseInnerControls() override { DetachControls(); }
  // Switches between data mode (true) and query mode (false): which of the inner control, the
  // query text box and the query button show. Nothing while the editor has no parent.
  void SetValidate(bool validate) override;
  bool ReadOnly() const override { return read_only_; }
  void SetReadOnly(bool read_only) override;
  void SetMaxLength(int length) override;
  void SetFieldFacts(int data_type, int size) override {
    Touch();
    data_type_ = data_type;
    max_size_ = size;
    ApplyMaxLength();
  }
  // Raises for a value outside 0..2 and changes nothing then.
  void SetCharCase(int char_case) override;
  int GetCharCase() const;
  void SetEnabled(bool enabled) override;
  void SetHint(const std::string& hint) override;
  void ScrollPosition(int& x, int& y) const override;
  void SetBounds(int left, int top, int right, int bottom) override;
  bool HasLabel() const override { return detail_label_ != nullptr; }
  void PlaceLabel(const TLabelPlacement& placement) override;
  TDataSetComponent* DataSet() override { return GetDataset(); }
  void SetSectionObject(TObject* object) override { section_object_ = object; }

  // --- IGridEditor.
  QWidget* EditorWidget() override { return this; }
  TGridManager* GetGridManager() const override { return grid_; }
  void SetGridManager(TGridManager* grid) override { grid_ = grid; }
  void MakeActive() override;
  bool GetResolvedReadOnly() override { return read_only_ || entity_read_only_; }
  void SetEntityReadOnly(bool on) override;
  bool LeaveField() override;
  bool GetValuePending() const override { return value_pending_; }
  // The grid's criterion of a cell: its kind (taken without marking the field modified) and its
  // text, loaded as SetCriterion does.
  void SetQueryValue(int code, const std::string& text) override;
  // The criterion text of the current kind (GetQueryText).
  std::string GetCriterionText() override { return GetQueryText(GetQueryMode()); }
  void BeginFieldEdit() override;
  Variant RunInitializeField() override;
  int WidgetClick(TGridManager& grid, const TRect& rect, bool double_click, const std::string& text, int y,
                  int x) override;
  void DrawGridCell(TGridManager& grid, const TRect& rect, int kind, const std::string& text) override;
  void ShowInCell(QWidget* container, const TRect& rect, const std::string& text) override;
  bool ShowsReadOnly(bool verdict) override { return IsCellReadOnly(verdict); }
  bool HasFocus() const override { return HasFocusInside(); }
  bool AcceptsClicks() const override { return true; }
  bool GetAnythingVisible() const override;
  void SetTabStop(bool on) override;
  void SetDesignMode(bool on) override;
  bool HasFocusInside() const override;
  void FocusFirst() override;
  void EnteredFrom(QWidget* control) override;

  // --- Query mode.
  // Makes the query button when missing (state 1, its change handled by QueryKindChanged).
  virtual void CreateQueryButton();
  // Builds the criterion text of `kind` from the controls, keeps it as the current one and
  // answers it: the operand for kinds 0, 1 and 6; for 2 "!'" + operand + "'" on text fields
  // (quotes inside doubled) and "!" + operand on others (empty for no operand); the text box's
  // text for 3; "NULL" for 4 and "!NULL" for 5.
  std::string GetQueryText(int kind);
  // The operand of a criterion text of `kind` (the reverse of GetQueryText).
  std::string ParseQueryText(int kind, const std::string& text);
  // The text a cell shows for a criterion; kinds 3 to 5 add the plain-text flag to `state`.
  std::string GetQueryDisplayText(int kind, const std::string& text, int& state);
  // Loads a criterion text of the current kind into the controls (the kind is set apart).
  void SetCriterion(const char* text);
  // The query button's change handler: shows the controls of the new kind.
  void QueryKindChanged();
  // Shows the editor over a cell of a grid in its query state with the criterion of `kind`.
  void PlaceForQuery(QWidget* parent, const TRect& cell_rect, int kind, const std::string& text);
  // Draws a criterion in a cell where the editor is not placed: the button image in the
  // query strip and the criterion's display text beside it.
  void DrawQueryCell(TGridManager& grid, const TRect& cell_rect, int kind, const std::string& text, int state);
  TBitmapQuery* QueryButton() const { return query_button_; }
  QLineEdit* QueryTextBox() const { return query_text_box_; }
  const std::string& QueryText() const { return query_text_; }
  bool QueryModified() const { return query_modified_; }
  // Whether the grid is in its query state (an editor without a grid counts as in it).
  bool InQueryState() const;

  // --- IBitmapControlHost: what the bitmap widgets ask of the editor they sit in.
  bool IsDataEntryControl() const override { return true; }
  QColor HostComponentColor() const override;
  bool InGrid() const override;
  QFont LabelFont() const override;
  QFont DataFont() const override;
  void SetStatusHint(const std::string& text) override;

  // --- States.
  bool Validate() const { return validate_; }
  bool EntityReadOnly() const { return entity_read_only_; }
  bool Enabled() const { return enabled_; }
  bool DesignMode() const { return design_mode_; }
  int MaxLength() const { return max_length_; }
  int MaxSize() const { return max_size_; }
  void SetMaxSize(int size) {
    Touch();
    max_size_ = size;
  }
  int DataType() const { return data_type_; }
  void SetDataType(int type) {
    Touch();
    data_type_ = type;
  }
  std::int32_t Color() const override { return color_; }
  void SetColor(std::int32_t color) override;
  std::int32_t ComponentColor() const override { return component_color_; }
  void SetComponentColor(std::int32_t color) override;
  std::int32_t QueryComponentColor() const override { return query_component_color_; }
  void SetQueryComponentColor(std::int32_t color) override;
  // The background colour of the field in the grid's state (clNone yields the window colour).
  virtual std::int32_t GetCellColor();
  virtual void SetLocked(bool on);
  QWidget* DetailLabel() const { return detail_label_; }
  void SetDetailLabel(QWidget* label) {
    Touch();
    detail_label_ = label;
  }
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int order);
  bool TabStop() const { return tab_stop_; }
  bool FieldIdle() const { return field_idle_; }
  bool ExitFailed() const { return exit_failed_; }
  bool SelectAllOnEnter = false;
  bool MovingToNextCell = false;
  void SetMovingToNextCell(bool on) override { MovingToNextCell = on; }
  // Hooks of the owner, called after the base handling.
  std::function<void(QObject*sender)> OnEnter, OnExit, OnChange;
  void SetOnChange(std::function<void(QObject* sender)> handler) { OnChange = std::move(handler); }

  // --- Events, focus and field scripts.
  void DoOnEnter(QWidget* sender);
  void DoOnExit(QWidget* sender);
  // The change handler installed on inner controls.
  void InnerChanged(QObject* sender);
  // Makes the field the grid's current field and gives it the focus (`value` true: also open
  // the cell editor in tabular display).
  virtual void Activate(const Variant& value);
  void RunBeforeField();
  // AfterField; a refusal raises.
  void RunAfterFieldScript();
  // For a value the grid hands over (a restarted paste): the change event, and AfterField
  // answering false where its script refused the value.
  void RunChangeEvent() override { EditChange(this); }
  bool RunAfterField() override;
  void RunWhenFieldChanges();
  void FireWhenFieldChanges() { RunWhenFieldChanges(); }
  virtual bool DoHandleButtonClick(QObject* sender);
  virtual void ExtraButtonClick(QObject* sender);
  // Keys of the inner control: the kind decides which go to the grid.
  virtual void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) = 0;
  virtual void InternalOnKeyPress(QObject*, char&) {}
  // Hands a key to the grid (it becomes 0 when there is one).
  void SendKeyDownToParent(QObject* sender, int& key, Qt::KeyboardModifiers shift);
  // The keys a field hands to the grid: Tab, Enter, Escape, Page Up and Page Down, and with
  // `arrows` Up and Down.
  static bool IsGridKey(int key, bool arrows = true);
  // Hands `key` to the grid when it is one of those keys or, with `ctrl_keys`, whenever Ctrl is
  // held; answers whether it did.
  bool SendGridKey(QObject* sender, int& key, Qt::KeyboardModifiers shift, bool ctrl_keys, bool arrows = true);
  void SendKeyPressToParent(QObject* sender, char& key);
  virtual bool OwnsControl(const QWidget* control) const { return control && control == inner_; }
  virtual void SelectAllText();
  virtual void ClearSelection();

  // --- Presentation.
  virtual void UpdateLayout(bool force);
  virtual void GetValueRect(const TRect& rect, bool force, bool no_extra_button, TRect& value_rect);
  virtual void GetQueryButtonRect(const TRect& rect, TRect& button_rect);
  virtual void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text);
  virtual void PlaceInSection(QWidget* parent, bool visible, TRect& extent);
  void DrawCellValue(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state);
  virtual void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state);
  // Draws the first line of `text` in `rect`: left (0) at DX, right (2) 3 pixels inside the
  // right edge, centred ($0851) in the middle; 256 characters or more show as 240 + " ...".
  virtual void DrawCellText(QPainter& canvas, const TRect& rect, int dx, int dy, const std::string& text,
                            int alignment_flags);
  // A press at grid point (x, y) in a cell where the editor is not placed: 1 a button took it,
  // 2 the query strip, 0 left to the grid.
  virtual int ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                          bool double_click);
  virtual bool IsCellReadOnly(bool read_only) { return read_only; }
  virtual void HideControl();
  virtual void NotifyPlaced() {}
  virtual bool HasExtraButton() const;
  // The alignment flags of Alignment: left 0, right 2, centre $0851.
  int AlignmentFlags() const;
  TTempSpeedButton* ExtraButton() const { return extra_button_; }
  TTempSpeedButton* CellExtraButton() const { return cell_extra_button_; }

  // --- Drops (the drag events of a control registered with EnableDrop).
  // Registers `control` for drops handled by this editor (its drop callbacks made when
  // missing, a previous target freed); the registration's result.
  std::int32_t EnableDrop(QWidget* control);
  // The effect a drag of `kind` (0 enter, 1 over, 2 leave, 3 drop) gets; the base accepts
  // nothing (0).
  virtual int AcceptDrop(int kind, const QMimeData* data, int key_state, QPoint point, int effect);
  // Entering with an effect paints the editor lime; leaving or dropping restores its colour.
  virtual void DragFeedback(int kind, QPoint point, int effect);
  TCtrlPzDropAppInterface* DropInterface() const { return drop_interface_.get(); }

  // The phrases the grid highlights in this field after a text search (a copy is kept).
  const std::vector<std::string>& SearchHighLightStrings() const { return search_highlight_strings_; }
  void SetSearchHighLightStrings(std::vector<std::string> phrases) { search_highlight_strings_ = std::move(phrases); }

  // The text a stored value (null: empty) shows; the kind's display formatting.
  virtual std::string FormatDisplayValue(const std::string& text) { return text; }
  virtual TDataSetComponent* GetDataset() { return nullptr; }

protected:
  // The editor's settings change: ChangeStamp moves on.
  void Touch() { ++change_stamp_; }

  // --- What the kinds provide.
  virtual bool GetInnerModified() = 0;
  virtual void SetInnerModified(bool modified) = 0;
  virtual std::string GetValueText() = 0;
  // Puts the display text of `text` into the inner control, then clears Modified.
  virtual void SetValueText(const char* text);
  virtual void ReadVariant(Variant& value);
  virtual void WriteVariant(const Variant& value);
  virtual void SetInnerEnabled(bool enabled);
  virtual void SetInnerReadOnly(bool read_only);
  virtual void SetInnerMaxLength(int limit);
  virtual bool InnerIsNotEdit() const;
  virtual void EnterField(QWidget* sender) { DoEnterField(sender); }
  virtual void ExitField(QWidget* sender) { DoExitField(sender); }
  // The last step of a successful exit, after the value's final store into the grid.
  virtual void FieldStored(QWidget*) {}
  // Whether the inner control is one of the grid's bitmap widgets (they always leave the
  // query strip free in query mode).
  virtual bool InnerIsBitmapWidget() const { return false; }
  virtual void ValueChanged(QObject* sender) { EditChange(sender); }
  virtual void ValidateValue();
  void DoEnterField(QWidget* sender);
  void DoExitField(QWidget* sender);
  void EditChange(QObject* sender);
  void StoreToGrid(bool keep, bool revert, bool silent);
  void ApplyEnabled();
  void ApplyReadOnly();
  void ApplyMaxLength();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Keys a bitmap widget leaves unused stay with the field (they do not reach the grid).
  void keyPressEvent(QKeyEvent* event) override;
  // Presses on the editor's own window (where none of its controls is) go to the control that
  // shows there; the moves and the release that follow go after the press.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A mouse event of this editor is being handed to its inner control: one that comes back
  // from it ends here.
  bool ForwardingMouse() const;

  QPointer<QWidget> inner_;
  bool formats_display_ = false;
  bool sort_by_display_ = false;
  bool read_only_disables_ = true;
  bool no_value_ = false;
  int layout_depth_ = 0;
  // Keys pressed in the inner control go through InternalOnKeyDown first (for inner controls
  // that do not hand them on themselves).
  bool filter_keys_ = false;

  // Runs a field script of the column; a protected run reports and drops its failure.
  Variant RunFieldScript(TOvraProc* script, const std::string& label, const std::string& event_name, bool protect);
  void SetExitFailed(bool on) { exit_failed_ = on; }
  // The query-placement counter (raised while an editor places a query or searches on exit).
  int& QueryPlacing() { return query_placing_; }

private:
  void ResolveVariables();
  IControlChangeManager* ChangeManager();
  void RequeueFocus(QWidget* sender);
  void ReturnToField(QWidget* sender);
  bool AfterFieldAllowed();
  TTempSpeedButton* MakeExtraButton(QWidget* parent, bool hide_after_use);
  void TakeFieldFacts();
  void TakeBaseline();
  // Places, shows and enables the query button in the query strip of `client`.
  void LayoutQueryButton(const TRect& client, bool force);
  // The control a press (or a double click) at `point` of the editor's own window is for:
  // the query button in the query strip, else the operand's control, or the parent where
  // that control is disabled; null for normal handling.
  QWidget* MouseTarget(const QPoint& point, bool double_click) const;

  TColumnComponent* column_;
  TQvConfiguration* configuration_;
  TGridManager* grid_ = nullptr;
  Variant baseline_value_ = Variant::Null();
  std::string baseline_text_;
  int char_case_ = 0;
  bool loading_ = false;
  bool exit_failed_ = false;
  bool value_pending_ = false;
  bool field_idle_ = true;
  bool exiting_ = false;
  bool return_pending_ = false;
  bool change_seen_ = false;
  int query_mode_ = 1;
  std::string query_text_;
  std::string query_parsed_text_;
  std::string query_display_text_;
  bool query_modified_ = false;
  int query_placing_ = 0;
  TBitmapQuery* query_button_ = nullptr;
  QPointer<QLineEdit> query_text_box_;
  int alignment_ = kAlignLeft;
  bool read_only_ = false;
  bool entity_read_only_ = false;
  bool enabled_ = true;
  bool saved_enabled_ = true;
  bool validate_ = true;
  bool design_mode_ = false;
  bool locked_ = false;
  int updating_ = 0;
  int max_length_ = 0;
  // ChangeStamp's number; Touch moves it on.
  std::uint64_t change_stamp_ = 1;
  int max_size_ = 0;
  int data_type_ = 0;
  int tab_order_ = 0;
  bool tab_stop_ = true;
  std::int32_t color_;
  std::int32_t component_color_;
  std::int32_t query_component_color_;
  std::string hint_;
  QPointer<QWidget> detail_label_;
  TObject* section_object_ = nullptr;
  TTempSpeedButton* extra_button_ = nullptr;
  TTempSpeedButton* cell_extra_button_ = nullptr;
  TOurBevel* extra_bevel_ = nullptr;
  std::unique_ptr<TCtrlPzDropAppInterface> drop_interface_;
  QPointer<QWidget> mouse_target_;
  std::vector<std::string> search_highlight_strings_;
};

// Process-wide: fields activated while an AfterField script ran.
inline int AfterFieldActivations = 0;

// The focus-change manager of the form that hosts `control`: a report dialog's own, or the one
// of the notebook its grid is shown in; null when there is none.
IControlChangeManager* GetControlChangeManager(QWidget* control, TGridManager* grid);
// Whether the field that has the focus on the host form of `editor` can be left now.
bool HostAllowsFocusChange(TQvBaseControl& editor);

}  // namespace qv
