#pragma once
// The Find and Replace dialogs of the base form: modeless, owned by the form, with the option
// bits of the Edit menu's search (TFindOption). Find Next is the default button, so Enter in
// the pattern box searches; Escape closes the dialog.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qv {

// Bit numbers of the search options.
enum TFindOption : unsigned {
  frDown = 0,
  frFindNext = 1,
  frHideMatchCase = 2,
  frHideWholeWord = 3,
  frHideUpDown = 4,
  frMatchCase = 5,
  frDisableMatchCase = 6,
  frDisableUpDown = 7,
  frDisableWholeWord = 8,
  frReplace = 9,
  frReplaceAll = 10,
  frWholeWord = 11,
};
constexpr unsigned FindBit(TFindOption option) { return 1u << option; }

class TFindDialog : public QDialog {
public:
  // A Find dialog, or with `replace` a Replace dialog; `options` are the initial bits (the
  // hide bits are read once, here).
  TFindDialog(QWidget* owner, bool replace, unsigned options);

  bool IsReplaceDialog() const { return replace_; }
  QString FindText() const;
  void SetFindText(const QString& text);
  QString ReplaceText() const;
  // The direction, case and whole-word bits as set now, with the bit of the button pressed
  // last (Find Next, Replace or Replace All).
  unsigned Options() const;

  // Find Next pressed; Replace or Replace All pressed.
  std::function<void(TFindDialog&)> OnFind;
  std::function<void(TFindDialog&)> OnReplace;

  QLineEdit* FindEdit = nullptr;
  QLineEdit* ReplaceEdit = nullptr;
  QRadioButton* UpButton = nullptr;
  QRadioButton* DownButton = nullptr;
  QCheckBox* MatchCaseBox = nullptr;
  QCheckBox* WholeWordBox = nullptr;
  QPushButton* FindNextButton = nullptr;
  QPushButton* ReplaceButton = nullptr;
  QPushButton* ReplaceAllButton = nullptr;
  QPushButton* CancelButton = nullptr;

private:
  void Fire(unsigned pressed);
  void UpdateButtons();

  bool replace_;
  unsigned pressed_ = 0;
};

}  // namespace qv
