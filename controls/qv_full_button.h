#pragma once
// TQvFullButton: the field editor of "fullbutton" and "button" columns. It holds no value: it
// shows a push button captioned with the column's caption, and a press runs the column's
// EditCode script or, without one, the built-in action its EditDisplayColumns names:
// "createword" (merge the notebook's record into the word processor, or start a document from
// a template) or "launch" (open the row's file with the application the row names). The press
// is handled once the click's own processing is over. In a grid cell the button is painted as
// a button face.
//
// "launch" starts only a program that the Application table names by an absolute path that
// exists, with the row's file as its one argument; a row without an application has its file
// opened as a document, never started.

#include <QPushButton>
#include <string>

#include "controls/base_control.h"

namespace qv {

// The push button of the field: whenever it paints with an empty text it takes the caption.
class TFullBtn : public QPushButton {
public:
  TFullBtn() : QPushButton(nullptr) {}
  std::string Caption;

protected:
  void paintEvent(QPaintEvent* event) override;
};

class TQvFullButton : public TQvBaseControl {
public:
  enum class TButtonAction { kNone, kCreateWord, kLaunchApplication };

  TQvFullButton(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  bool IsCellReadOnly(bool) override { return false; }
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) override;
  int ClickInCell(TGridManager& grid, const TRect& cell_rect, int x, int y, const std::string& text,
                  bool double_click) override;

  // The button's click: when the field is enabled, the press is posted to the editor.
  void ButtonClick();
  // The posted press: EditCode, else the built-in action with the editor's grid; failures go
  // to the application's error handling.
  void Pressed();
  // The built-in actions; failures raise.
  void CreateWord(TGridManager& grid);
  void LaunchApplication(TGridManager& grid);

  const std::string& ButtonCaption() const { return button_caption_; }
  TButtonAction ButtonAction() const { return button_action_; }
  TFullBtn* Button() const;

protected:
  bool GetInnerModified() override { return false; }
  void SetInnerModified(bool) override {}
  std::string GetValueText() override { return std::string(); }
  void SetValueText(const char*) override { SetModified(false); }
  void SetInnerReadOnly(bool read_only) override;

private:
  void MailMerge(const std::string& code, const std::string& database, TGridManager& header);
  void NewDocument(const std::string& code);

  std::string button_caption_;
  TButtonAction button_action_ = TButtonAction::kNone;
};

}  // namespace qv
