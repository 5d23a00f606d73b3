#pragma once
// Saving the notebook report wizard's choices as a saved report: the dialog "Saved Report
// Information" asks for the caption, the description and who sees the report (everybody, one
// of the user's groups, or only the user), and Save writes the report, with its group or user
// row, in one transaction of the session's active database. Everything the user typed reaches
// the database as bound parameters.

#include <QDialog>
#include <cstdint>
#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class TNBRadioGroup;
class TNBReportWizard;
class TQvConfiguration;

extern const char* const kMustSpecifyGroup;      // "You must specify a group"
extern const char* const kCaptionCannotBeBlank;  // "Caption cannot be blank"
extern const char* const kNewReportNotFound;     // "Unable to find newly inserted report to save script"

constexpr int kSavedReportCaptionLength = 40;
constexpr int kSavedReportDescriptionLength = 255;

class TRptInfoDlg : public QDialog {
public:
  // Shows `caption`; the groups are the user's, read from the active database.
  TRptInfoDlg(QWidget* owner, const std::string& caption, TQvConfiguration& session);

  // Shows the dialog modally; true when it closed with OK (the values are then taken).
  bool ShowInfo();
  // The key of the selected group, -1 when none is selected.
  std::int32_t ChosenGroup() const;

  std::string Caption;
  std::string Description;
  int Visibility = 2;  // 0 public, 1 group, 2 private

  QLineEdit* edtReportName;
  QPlainTextEdit* edtDescription;
  TNBRadioGroup* rdgVisibility;
  QComboBox* cmbGroups;
  QPushButton* btnOK;
  QPushButton* btnCancel;

private:
  void FillGroups(TQvConfiguration& session);
};

// The caption a new saved report gets when `matching` reports already carry `caption` or
// `caption` with a " (n)" suffix: the suffix " (matching)" is appended, the caption first cut
// by its length when both would not fit into 40 characters.
std::string UniqueReportCaption(const std::string& caption, std::int64_t matching);

// The pattern that matches `caption` followed by " (…)" in a LIKE with escape character "!".
std::string CaptionSuffixPattern(const std::string& caption);

// The wizard's Save: asks with the dialog, then writes the report. Raises the dialog's and the
// database's failures; the transaction is rolled back on any of them.
void SaveNotebookReport(TNBReportWizard& wizard, TQvConfiguration& session);

}  // namespace qv
