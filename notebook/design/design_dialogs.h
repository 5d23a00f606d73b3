#pragma once
// The form editor's three dialogs: "Alignment", "Size" and "Grid Options". Their edits take
// digits only; OK (and, for "Grid Options", every close) is refused with a message box while an
// entry is wrong.

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <string>

namespace qv::design {
// (Their own namespace: the grid's options set is qv::TGridOptions.)

// A radio group's chosen item (-1: none).
int CheckedItem(const QButtonGroup& group);

class TAlignmentForm : public QDialog {
public:
  explicit TAlignmentForm(QWidget* parent = nullptr);
  QButtonGroup HorizontalAlignment, VerticalAlignment;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
};

class TSizeForm : public QDialog {
public:
  explicit TSizeForm(QWidget* parent = nullptr);
  QButtonGroup HorizontalSize, VerticalSize;
  QLineEdit* SizeWidth = nullptr;
  QLineEdit* SizeHeight = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  void accept() override;

protected:
  void showEvent(QShowEvent* event) override;
};

class TGridOptions : public QDialog {
public:
  explicit TGridOptions(QWidget* parent = nullptr);
  QCheckBox* VisibleGrid = nullptr;
  QButtonGroup GridMarker;
  QLineEdit* XStep = nullptr;
  QLineEdit* YStep = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  void done(int result) override;
  // The check every close must pass: the message of the first wrong entry, else empty.
  std::string EntryError() const;
};

// The edits' keyboard filter: only the digits 0 to 9 reach them (backspace neither).
class TDigitsOnly : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qv::design
