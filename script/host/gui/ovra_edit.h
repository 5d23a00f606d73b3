#pragma once
// The script column editor. TqvOvraEditor shows a script text in a one-line edit with a "..."
// button (TOvraEdit); the button, or the button of a grid cell, opens the stored script in the
// script debugger when one is attached (Ctrl held: never), else the script editor window
// TOvraEditorForm, whose text comes back into the field when it closes.

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "controls/edit_with_btn.h"

namespace qv {

class TOvraEditorForm;
class TqvOvraEditor;

// The inner edit: an ellipsis edit that hands its button click and its hiding to its owner.
class TOvraEdit : public TEditWithBtn {
public:
  TOvraEdit(TQvBaseControl* owner, TQvConfiguration* configuration);

  bool AllowMultipleLines() const { return allow_multiple_lines_; }
  // A one-line edit keeps its text on one line either way; the flag is kept for the owner.
  void SetAllowMultipleLines(bool value) { allow_multiple_lines_ = value; }
  // The button's click: parent control, screen point, rectangle and text.
  std::function<void(QWidget* parent, const QPoint& screen_point, const QRect& rect, const std::string& text)>
      ShowMemoProc;
  std::function<void()> CloseMemoProc;
  // Set by the owner while the grid shows tabular rows.
  bool IsTabular = false;

  void DropDown(const QPoint& screen_point) override;

protected:
  const char* EditClassName() const override { return "TOvraEdit"; }
  void hideEvent(QHideEvent* event) override;

private:
  bool allow_multiple_lines_ = false;
};

class TqvOvraEditor : public TQvEditWithBtn {
public:
  TqvOvraEditor(TColumnComponent* column, TQvConfiguration* configuration);
  ~TqvOvraEditor() override;

  TOvraEdit* InnerOvraEdit() const;
  TOvraEditorForm* EditorForm() const { return form_.get(); }

  bool CreateControl() override;
  // The base placement, then all text selected.
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  void RefreshTabular();

  // Opens the stored script in the debugger or, failing that, the editor window over
  // `window` (null: the field's own window); `cell_text` is the value of a grid cell.
  void OpenEditor(QWidget* window, const std::string& cell_text);
  // The debugger's path of OpenEditor; false when it does not apply or fails.
  bool OpenInDebugger();
  void CloseEditor();
  // The window closed: its text goes back into a writable field.
  void EditorClosed();
  // Draws "..." where the stored text does not fit its cell.
  void PaintEllipsis(QPainter& canvas, const TRect& cell_rect, const std::string& display_text,
                     const std::string& stored_text);

protected:
  TOurEdit* MakeEdit() override;
  const char* ClassLabel() const override { return "TqvOvraEditor"; }
  bool GetInnerModified() override;
  std::string GetValueText() override;
  void SetValueText(const char* text) override;

private:
  bool FormShowing() const;

  QImage ellipsis_;
  std::unique_ptr<TOvraEditorForm> form_;
  bool saved_read_only_ = false;
};

// Registers TqvOvraEditor with the field editors' registry (the column kind "editor").
void RegisterOvraEditor();

}  // namespace qv
