#pragma once
// TEntHGrid: the header grid of notebooks that hold entities, a person or a company. A person's
// name comes in parts (prefix, first, middle and last name, suffix, title) with a sex; the grid
// composes the display name from the parts, keeps the person/company marker (person_company,
// "P" or "C") and the read-only state of the parts and the name in step with it, fills the sex
// from the prefix or the first name, warns about persons and companies already stored and
// keeps a Soundex code of the name for searching. Query state is left alone.
//
// The duplicate checks run the stored procedures "DuplicatePersonCheck" (FirstName, LastName,
// IsDuplicate) and "DUPLICATECOMPANYCHECK" (CompanyName, IsDuplicate) of the grid data set's
// database, the sex lookup "GetSex" (FirstName, Sex); table Prefix gives the sex of a prefix.

#include <map>
#include <memory>
#include <string>

#include "grids/kinds/column_grid.h"

class QObject;

namespace qv {

// The display name of a person's parts: "last, first middle[.], suffix" (a period after a
// one-character middle name); parts are taken up to 40 characters, the suffix up to 30, the
// result up to 255.
std::string ComposeEntityName(const std::string& last, const std::string& first, const std::string& middle,
                              const std::string& suffix);

class TEntHGrid : public TColumnGrid {
  QV_PUBLISHED(TEntHGrid, TColumnGrid)

public:
  explicit TEntHGrid(std::unique_ptr<TGridComponent> component);

  bool SetColumnIndexes() override;
  void SetupDetailLayout(QWidget* container) override;
  bool PrepareRecordForCommit(int record, const TIdentityMap& tables) override;
  void StateChanged() override;
  void UpdateColumnStates(TColumnComponent* column) override;
  bool CheckRequiredFields(int record) override;

  // --- The editors' handlers (the sender is the editor's inner control).
  void NamePartChanged(QObject* sender);
  void UpdateComposedName(QObject* sender);
  void FirstNameExit(QObject* sender);
  void LastNameExit(QObject* sender);
  void NameChanged(QObject* sender);
  void NameExit(QObject* sender);
  void PersonCompanyChanged(QObject* sender);
  void ObjectTypeChanged(QObject* sender);

  void SetPersonPartsEnabled(bool enable);
  void SetNameEnabled(bool enable);
  void ClearPersonParts();
  // Each warns and answers true when the database already holds the person (company); the
  // same input as the last time answers again without asking the database.
  bool CheckDuplicatePerson();
  bool CheckDuplicateCompany();
  // "F", "M" or empty; errors answer empty.
  std::string LookupSex(const std::string& first_name);
  // Whether the sender's value differs from the last one seen in its editor (remembered per
  // column); true for a sender outside a field editor.
  bool ValueReallyChanged(QObject* sender);
  // One lower-case letter in the sender becomes upper case, the caret behind it.
  void CapitaliseInitial(QObject* sender);

  int ColumnOf(const std::string& name) const;

private:
  TQvBaseControl* EditorOfSender(QObject* sender) const;
  bool DetailDisplay() { return GetDisplayMode() == dmDetail; }
  // Reading and writing a field: the visible editor, else the current record's cell. A
  // failure skips the step.
  std::string ReadField(int col, TQvBaseControl* editor);
  void WriteField(int col, TQvBaseControl* editor, const std::string& value);
  // The enabling of the parts and the name by a marker character.
  void ApplyMarker(char marker);
  bool EnablingRefused();
  // Runs a duplicate-check procedure with text inputs `inputs` (parameter name, value) and the
  // small-integer output IsDuplicate.
  bool RunDuplicateCheck(const char* procedure, const std::vector<std::pair<std::string, std::string>>& inputs,
                         bool dialect_names);
  std::string LookupPrefixSex(const std::string& prefix);

  int soundex_ = -1, prefix_ = -1, first_ = -1, middle_ = -1, last_ = -1, suffix_ = -1, name_ = -1, sex_ = -1,
      person_company_ = -1, title_ = -1, object_type_ = -1;
  TQvBaseControl *prefix_editor_ = nullptr, *first_editor_ = nullptr, *middle_editor_ = nullptr,
                 *last_editor_ = nullptr, *suffix_editor_ = nullptr, *name_editor_ = nullptr, *sex_editor_ = nullptr,
                 *title_editor_ = nullptr, *person_company_editor_ = nullptr, *object_type_editor_ = nullptr;
  // The last inputs checked and their answers; the person and the company check each keep
  // their own answer.
  std::string checked_first_, checked_last_, checked_company_;
  bool person_answer_ = false, company_answer_ = false;
  bool clearing_ = false;
  bool updating_states_ = false;
  // SourceColumnName (lower case) -> the last value seen in its editor.
  std::map<std::string, std::string> remembered_values_;
};

}  // namespace qv
