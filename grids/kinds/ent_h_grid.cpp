/*
 * Keeps an entity's name, its person parts, its person or company marker and its sex in step while
 * the user edits. Editor events arrive at the handlers hooked in the constructor: a changed part
 * recomposes the name and marks a person, a name typed over marks a company and clears the parts.
 * Fields are read and written through the editor when it is showing and through the record's cell
 * otherwise. Leaving a name field can run a stored procedure that looks for duplicates. Two flags,
 * `clearing_` and `updating_states_`, keep the grid's own changes from setting off the same
 * handlers again.
 */
#include "grids/kinds/ent_h_grid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <vector>

#include "config/column_component.h"
#include "config/qv_configuration.h"
#include "controls/base_control.h"
#include "database/connection/qv_query.h"
#include "database/data_server/server_factory.h"
#include "foundation/modal_message.h"
#include "foundation/system_utils.h"
#include "grids/grid_editor.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// A control of another kind reads as empty text, the same as an emptied editor.
std::string SenderText(QObject* sender) {
  if (auto* edit = qobject_cast<QLineEdit*>(sender)) return edit->text().toStdString();
  if (auto* rich = qobject_cast<QTextEdit*>(sender)) return rich->toPlainText().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(sender)) return combo->currentText().toStdString();
  return {};
}

// Runs `step`; a failure of a single field step is dropped.
template <typename F>
void Guarded(F&& step) {
  // Only std::exception is dropped. A variable the step was to set keeps its earlier value, so
  // callers initialise it to the answer they want on failure.
  try {
    step();
  } catch (const std::exception&) {}
}

// The length counts bytes, and a shorter text passes unchanged.
std::string Cut(const std::string& text, std::size_t length) { return text.substr(0, length); }

}  // namespace

// Example: "Smith", "John", "Q", "Jr" gives "Smith, John Q., Jr". The comma after the last name
// appears only when there is one, so "John" and "Q" alone give "John Q.", and a middle name longer
// than one byte gets no period.
std::string ComposeEntityName(const std::string& last, const std::string& first, const std::string& middle,
                              const std::string& suffix) {
  std::string result = Cut(last, 40);
  if (!result.empty()) result += ", ";
  result += Cut(first, 40);
  const std::string m = Cut(middle, 40);
  if (!m.empty()) {
    if (!result.empty()) result += " ";
    result += m;
    if (m.size() == 1) result += ".";
  }
  const std::string s = Cut(suffix, 30);
  if (!s.empty()) result += ", " + s;
  return Cut(result, 255);
}

QV_PUBLISH(TEntHGrid) {}

TEntHGrid::TEntHGrid(std::unique_ptr<TGridComponent> component) : TColumnGrid(std::move(component)) {
  FindColumns();
  // With a column missing no handler is hooked and the editor pointers stay null; the overrides
  // below test ColumnsFound and then leave the work to the base grid.
  if (!ColumnsFound()) return;
  prefix_editor_ = EditorOfColumn(prefix_);
  first_editor_ = EditorOfColumn(first_);
  middle_editor_ = EditorOfColumn(middle_);
  last_editor_ = EditorOfColumn(last_);
  suffix_editor_ = EditorOfColumn(suffix_);
  name_editor_ = EditorOfColumn(name_);
  sex_editor_ = EditorOfColumn(sex_);
  title_editor_ = EditorOfColumn(title_);
  person_company_editor_ = EditorOfColumn(person_company_);
  object_type_editor_ = EditorOfColumn(object_type_);
  auto part_changed = [this](QObject* sender) { NamePartChanged(sender); };
  auto compose = [this](QObject* sender) { UpdateComposedName(sender); };
  // The title is not part of the composed name, but it is hooked with the parts because
  // UpdateComposedName also marks the entity as a person.
  for (TQvBaseControl* part :
       {prefix_editor_, first_editor_, middle_editor_, last_editor_, suffix_editor_, title_editor_})
    if (part) part->OnChange = part_changed;
  for (TQvBaseControl* part : {prefix_editor_, suffix_editor_, title_editor_})
    if (part) part->OnExit = compose;
  // First and last name get exit handlers of their own, which compose the name too and then look
  // for duplicates.
  if (first_editor_) first_editor_->OnExit = [this](QObject* sender) { FirstNameExit(sender); };
  if (last_editor_) last_editor_->OnExit = [this](QObject* sender) { LastNameExit(sender); };
  if (name_editor_) {
    name_editor_->OnChange = [this](QObject* sender) { NameChanged(sender); };
    name_editor_->OnExit = [this](QObject* sender) { NameExit(sender); };
  }
  if (person_company_editor_)
    person_company_editor_->OnChange = [this](QObject* sender) { PersonCompanyChanged(sender); };
  if (object_type_editor_) object_type_editor_->OnChange = [this](QObject* sender) { ObjectTypeChanged(sender); };
  if (TColumnComponent* name = GetColumnComponent(name_)) name->SetRequired("Y");
  checked_first_.clear();
  checked_last_.clear();
  checked_company_.clear();
  person_answer_ = company_answer_ = false;
}

bool TEntHGrid::SetColumnIndexes() {
  bool found = true;
  auto look = [&](const char* name) { return LookupColumn("TEntHGrid", name, name, found); };
  soundex_ = look("name_soundex");
  prefix_ = look("prefix");
  first_ = look("first_name");
  middle_ = look("middle_name");
  last_ = look("last_name");
  suffix_ = look("suffix");
  name_ = look("name");
  sex_ = look("sex");
  person_company_ = look("person_company");
  title_ = look("title");
  object_type_ = look("object_type_key");
  return found;
}

// The comparison is exact, case included. -1 means either an unknown name or a column the grid
// does not have.
int TEntHGrid::ColumnOf(const std::string& name) const {
  const std::pair<const char*, int> columns[] = {
      {"name_soundex", soundex_},
      {"prefix", prefix_},
      {"first_name", first_},
      {"middle_name", middle_},
      {"last_name", last_},
      {"suffix", suffix_},
      {"name", name_},
      {"sex", sex_},
      {"person_company", person_company_},
      {"title", title_},
      {"object_type_key", object_type_},
  };
  for (const auto& [column, index] : columns)
    if (name == column) return index;
  return -1;
}

// Events carry the inner Qt control, so the field editor is found by going up its parents. A null
// sender or one that is no widget gives null.
TQvBaseControl* TEntHGrid::EditorOfSender(QObject* sender) const {
  auto* widget = qobject_cast<QWidget*>(sender);
  return widget ? dynamic_cast<TQvBaseControl*>(FindParentQvControl(widget)) : nullptr;
}

// A showing editor takes precedence over the record's cell. An empty result can mean an empty
// field, no current record or a failed read; callers cannot tell them apart.
std::string TEntHGrid::ReadField(int col, TQvBaseControl* editor) {
  std::string value;
  Guarded([&] {
    if (editor && editor->IsShowing())
      value = editor->GetDataValue();
    else if (col >= 0 && GetCurrentRecord() >= 0)
      value = GetCellText(col, GetCurrentRecord());
  });
  return value;
}

void TEntHGrid::WriteField(int col, TQvBaseControl* editor, const std::string& value) {
  Guarded([&] {
    if (editor && editor->IsShowing()) {
      {
        TEditorUpdating updating(*editor);
        editor->LoadValue(Variant(value));
      }
      // Set after the TEditorUpdating scope has ended, so that a value written by the grid counts
      // as an edit of the field.
      editor->SetModified(true);
    } else if (col >= 0 && GetCurrentRecord() >= 0) {
      SetCell(col, GetCurrentRecord(), value.c_str());
    }
  });
}

// ---- Composing the name ----

void TEntHGrid::CapitaliseInitial(QObject* sender) {
  // Only a text of exactly one letter a to z qualifies: "j" becomes "J", while "jo" is left alone.
  // The result no longer qualifies, so a change event raised by the replacement does not replace
  // it again.
  auto single_lower = [](const QString& text) { return text.size() == 1 && text[0] >= 'a' && text[0] <= 'z'; };
  if (auto* combo = qobject_cast<QComboBox*>(sender)) {
    if (!GetModified() || !single_lower(combo->currentText())) return;
    combo->setEditText(combo->currentText().toUpper());
    if (QLineEdit* edit = combo->lineEdit()) edit->setCursorPosition(1);
    SetModified(true);
  } else if (auto* edit = qobject_cast<QLineEdit*>(sender)) {
    if (!edit->isModified() || !single_lower(edit->text())) return;
    edit->setText(edit->text().toUpper());
    edit->setCursorPosition(1);
    // QLineEdit::setText resets the modified flag, so it is set again here; otherwise the user's
    // edit would no longer count as one.
    edit->setModified(true);
  } else if (auto* rich = qobject_cast<QTextEdit*>(sender)) {
    if (!rich->document()->isModified() || !single_lower(rich->toPlainText())) return;
    rich->setPlainText(rich->toPlainText().toUpper());
    // setPlainText puts the cursor at the start and clears the document's modified flag, so both
    // are restored for the user to type on.
    rich->moveCursor(QTextCursor::End);
    rich->document()->setModified(true);
  }
}

void TEntHGrid::UpdateComposedName(QObject* sender) {
  // While the parts are being cleared for a company, composing would overwrite the typed name and
  // set the marker back to "P".
  if (InQueryMode() || clearing_) return;
  CapitaliseInitial(sender);
  const std::string composed =
      ComposeEntityName(ReadField(last_, last_editor_), ReadField(first_, first_editor_),
                        ReadField(middle_, middle_editor_), ReadField(suffix_, suffix_editor_));
  WriteField(name_, name_editor_, composed);
  WriteField(person_company_, person_company_editor_, "P");
  // Only the prefix editor goes on to the sex. A sex found for the prefix replaces the one already
  // there, whereas FirstNameExit fills only an empty one.
  if (!sender || !prefix_editor_ || sender != prefix_editor_->InnerControl()) return;
  const std::string prefix = ReadField(prefix_, prefix_editor_);
  if (prefix.empty()) return;
  std::string sex;
  try {
    sex = LookupPrefixSex(prefix);
  } catch (const std::exception&) {
    return;
  }
  if (!sex.empty()) WriteField(sex_, sex_editor_, sex);
}

std::string TEntHGrid::LookupPrefixSex(const std::string& prefix) {
  TQvConfiguration* session = Session();
  if (!session) return {};
  TDataSetComponent* data = Dataset();
  ComPtr<IQvQuery> query = NewQuery(*session, data && data->Server() ? data->Server()->DatabaseName() : std::string());
  query->GetSQL().Add("select sex from Prefix where prefix = :prefix");
  query->ParamByName("prefix").SetAsString(prefix);
  query->Open();
  std::string sex;
  int rows = 0;
  // Two rows are enough to know the prefix is ambiguous. Query errors reach UpdateComposedName,
  // which then leaves the sex as it is.
  while (!query->GetEOF() && rows < 2) {
    if (rows == 0) sex = query->GetField(0).AsString();
    ++rows;
    query->Next();
  }
  query->Close();
  // Several rows for one prefix do not tell the sex.
  return rows == 1 ? sex : std::string();
}

// Compares with the value last seen for the same column and stores the new one, so a handler must
// ask only once per event. The memory is kept per column, not per record; the first question about
// a column answers true, as does a sender without a column.
bool TEntHGrid::ValueReallyChanged(QObject* sender) {
  TQvBaseControl* editor = EditorOfSender(sender);
  if (!editor || !editor->ColumnComponent()) return true;
  const std::string key = LowerCase(editor->ColumnComponent()->SourceColumnName());
  std::string current;
  Guarded([&] { current = editor->GetDataValue(); });
  auto found = remembered_values_.find(key);
  if (found == remembered_values_.end()) {
    remembered_values_.emplace(key, current);
    return true;
  }
  const bool changed = found->second != current;
  found->second = current;
  return changed;
}

void TEntHGrid::NamePartChanged(QObject* sender) {
  // Tested first, so that values loaded during a detail update do not enter the memory of
  // ValueReallyChanged.
  if (DetailUpdating()) return;
  if (ValueReallyChanged(sender)) UpdateComposedName(sender);
}

void TEntHGrid::FirstNameExit(QObject* sender) {
  if (InQueryMode() || clearing_) return;
  const std::string text = SenderText(sender);
  const int record = GetCurrentRecord();
  bool stored = false;
  Guarded([&] { stored = record >= 0 && GetRecordStored(record); });
  // Decides whether the user could enter a company name at all; if not, an empty first name is no
  // sign of a company and the person path is taken.
  const bool name_usable = name_editor_ && name_editor_->isEnabled() && !name_editor_->EntityReadOnly();
  if (stored || !name_usable || !text.empty()) {
    UpdateComposedName(sender);
    TQvBaseControl* editor = EditorOfSender(sender);
    // Leaving the field without an edit asks nothing, so tabbing through a record does not bring
    // up the duplicate warning.
    if (editor && editor->GetModified()) CheckDuplicatePerson();
    if (ReadField(sex_, sex_editor_).empty()) {
      const std::string sex = LookupSex(ReadField(first_, first_editor_));
      if (!sex.empty()) WriteField(sex_, sex_editor_, sex);
    }
    return;
  }
  // A new record whose first name stays empty is a company.
  if (!DetailDisplay()) {
    // In grid display the marker goes into the cell and the parts are disabled here. In detail
    // display only the marker's editor is loaded; PersonCompanyChanged is the handler that follows
    // its changes.
    Guarded([&] {
      if (record >= 0) SetCell(person_company_, record, "C");
    });
    SetPersonPartsEnabled(false);
  } else if (person_company_editor_) {
    Guarded([&] {
      person_company_editor_->LoadValue(Variant(std::string("C")));
      person_company_editor_->SetModified(true);
    });
  }
}

void TEntHGrid::LastNameExit(QObject* sender) {
  if (InQueryMode() || clearing_) return;
  UpdateComposedName(sender);
  if (last_editor_ && last_editor_->GetModified()) CheckDuplicatePerson();
}

void TEntHGrid::NameChanged(QObject* sender) {
  if (DetailUpdating() || InQueryMode() || !ValueReallyChanged(sender)) return;
  CapitaliseInitial(sender);
  TQvBaseControl* editor = EditorOfSender(sender);
  if (!editor || !editor->GetModified() || DetailUpdating()) return;
  // The name typed over: the entity is a company.
  SetPersonPartsEnabled(false);
  // An emptied name still disables the person parts but leaves the marker as it was.
  if (!SenderText(sender).empty()) WriteField(person_company_, person_company_editor_, "C");
}

void TEntHGrid::NameExit(QObject* sender) {
  if (InQueryMode() || clearing_) return;
  TQvBaseControl* editor = EditorOfSender(sender);
  if (!editor || !editor->GetModified() || SenderText(sender).empty()) return;
  // Only a company's name is checked here; for a person FirstNameExit and LastNameExit check the
  // first and last name.
  if (Cut(ReadField(person_company_, person_company_editor_), 5) == "C") CheckDuplicateCompany();
}

void TEntHGrid::PersonCompanyChanged(QObject* sender) {
  if (InQueryMode() || Drawing() || !ValueReallyChanged(sender)) return;
  TQvBaseControl* editor = EditorOfSender(sender);
  std::string value;
  Guarded([&] { value = editor ? editor->GetDataValue() : SenderText(sender); });
  // The side that stays open is enabled first, because disabling the other moves the focus into
  // it. A value other than "P" or "C" changes nothing here.
  if (value == "P") {
    SetPersonPartsEnabled(true);
    SetNameEnabled(false);
  } else if (value == "C") {
    SetNameEnabled(true);
    SetPersonPartsEnabled(false);
  }
}

void TEntHGrid::ObjectTypeChanged(QObject* sender) {
  if (InQueryMode() || !ValueReallyChanged(sender)) return;
  if (INotebookLink* notebook = NotebookLink()) notebook->RefreshBinderGrids();
}

// ---- Enabling ----

bool TEntHGrid::EnablingRefused() { return (State() == gmInsert && !CanAdd) || (State() == gmBrowse && !CanUpdate); }

void TEntHGrid::SetPersonPartsEnabled(bool enable) {
  // A refusal also skips the clearing, so a record that may not be changed keeps its person parts.
  if (EnablingRefused()) return;
  TQvBaseControl* const parts[] = {prefix_editor_, first_editor_,  middle_editor_,
                                   last_editor_,   suffix_editor_, title_editor_};
  if (!enable) {
    // Covers both the clearing and the focus move: the exit and change events they can raise find
    // the flag set and do not compose a name. Both steps are guarded, so a failure in either still
    // reaches the reset below.
    clearing_ = true;
    Guarded([&] { ClearPersonParts(); });
    bool focused = false;
    for (TQvBaseControl* part : parts) focused = focused || (part && part->HasFocusInside());
    if (focused && name_editor_) Guarded([&] { name_editor_->MakeActive(); });
    clearing_ = false;
  }
  for (TQvBaseControl* part : parts)
    if (part) Guarded([&] { part->SetEntityReadOnly(!enable); });
  if (sex_editor_) Guarded([&] { sex_editor_->SetEntityReadOnly(!enable); });
}

void TEntHGrid::SetNameEnabled(bool enable) {
  if (EnablingRefused() || !name_editor_) return;
  if (!enable && name_editor_->HasFocusInside()) {
    try {
      // Throwing sends a missing prefix editor down the same path as one that cannot be activated:
      // the first name editor takes the focus instead.
      if (!prefix_editor_) throw Exception("no prefix editor");
      prefix_editor_->MakeActive();
    } catch (const std::exception&) {
      if (first_editor_) Guarded([&] { first_editor_->MakeActive(); });
    }
  }
  Guarded([&] { name_editor_->SetEntityReadOnly(!enable); });
}

void TEntHGrid::ClearPersonParts() {
  // Sex is cleared along with the parts, as it belongs to a person. The name and the marker are
  // not in the list and stay.
  const std::pair<int, TQvBaseControl*> parts[] = {
      {prefix_, prefix_editor_}, {first_, first_editor_}, {middle_, middle_editor_}, {last_, last_editor_},
      {suffix_, suffix_editor_}, {title_, title_editor_}, {sex_, sex_editor_}};
  const int record = GetCurrentRecord();
  // Parts that are empty already are left alone, so that a record is not changed by showing it.
  for (const auto& [col, editor] : parts) {
    // Each part has its own guard, so one that fails does not keep the rest from being cleared.
    // The explicit captures are needed because C++17 does not let a lambda capture structured
    // bindings directly.
    Guarded([&, col = col, editor = editor] {
      if (DetailDisplay()) {
        if (editor && !editor->GetDataValue().empty()) {
          TEditorUpdating updating(*editor);
          editor->LoadValue(Variant());
        }
      } else if (record >= 0 && col >= 0 && !GetCellText(col, record).empty()) {
        SetCell(col, record, "");
      }
    });
  }
}

// 'C' opens the name and closes the parts, 'P' the reverse; anything else, '\0' for an empty
// marker included, opens both. Closing the parts also clears them.
void TEntHGrid::ApplyMarker(char marker) {
  if (marker == 'C') {
    SetNameEnabled(true);
    SetPersonPartsEnabled(false);
  } else if (marker == 'P') {
    SetPersonPartsEnabled(true);
    SetNameEnabled(false);
  } else {
    SetPersonPartsEnabled(true);
    SetNameEnabled(true);
  }
}

void TEntHGrid::SetupDetailLayout(QWidget* container) {
  TColumnGrid::SetupDetailLayout(container);
  // In query state the marker is not applied, so all fields stay open for search values.
  if (!ColumnsFound() || InQueryMode()) return;
  std::string marker;
  Guarded([&] {
    if (GetCurrentRecord() >= 0) marker = GetCellText(person_company_, GetCurrentRecord());
  });
  ApplyMarker(marker.empty() ? '\0' : marker[0]);
}

void TEntHGrid::UpdateColumnStates(TColumnComponent* column) {
  // Applying the marker changes editors and cells, which can lead back here; a nested call skips
  // this block and goes straight to the base.
  if (ColumnsFound() && !updating_states_) {
    updating_states_ = true;
    try {
      const int record = GetCurrentRecord();
      // Without a record, or in a state other than browse, the marker is ignored and both sides
      // are opened.
      if (record < 0 || State() != gmBrowse) {
        ApplyMarker('\0');
      } else {
        std::string marker;
        Guarded([&] { marker = GetCellText(person_company_, record); });
        ApplyMarker(marker.empty() ? '\0' : marker[0]);
      }
    } catch (...) {
      // The flag must be reset before the error goes on, or the marker would never be applied
      // again.
      updating_states_ = false;
      throw;
    }
    updating_states_ = false;
  }
  TColumnGrid::UpdateColumnStates(column);
}

void TEntHGrid::StateChanged() {
  TColumnGrid::StateChanged();
  // Undoes what the last record's marker closed, so that a query can use the name and the person
  // parts alike.
  if (ColumnsFound() && InQueryMode()) {
    SetPersonPartsEnabled(true);
    SetNameEnabled(true);
  }
}

// ---- Duplicates and sex ----

bool TEntHGrid::RunDuplicateCheck(const char* procedure, const std::vector<std::pair<std::string, std::string>>& inputs,
                                  bool dialect_names) {
  TQvConfiguration* session = Session();
  if (!session) return false;
  TDataSetComponent* data = Dataset();
  const std::string database = data && data->Server() ? data->Server()->DatabaseName() : std::string();
  std::unique_ptr<TDBServer> server =
      database.empty() ? NewBrowseServerDefault(session, "") : NewBrowseServer(session, database, "");
  // Gives the server back on every way out, errors included. `call` is declared later and is
  // therefore released before the server goes.
  struct TFree {
    TQvConfiguration* session;
    std::unique_ptr<TDBServer>& server;
    ~TFree() { FreeDBServer(session, server.release()); }
  } free_server{session, server};
  ComPtr<IQvQuery> call = server->NewStoredProc(procedure);
  TParams& params = call->GetParams();
  // Parameters are later read by position: the inputs come first, so IsDuplicate sits at index
  // inputs.size(), which is 2 for a person and 1 for a company.
  for (const auto& [name, value] : inputs)
    params.CreateParam(ftString, dialect_names ? server->ParamName(name) : name, ptInput).SetAsString(value);
  params.CreateParam(ftSmallint, dialect_names ? server->ParamName("IsDuplicate") : "IsDuplicate", ptInputOutput)
      .SetAsInteger(0);
  try {
    call->ExecSQL();
  } catch (...) {
    call->Close();
    throw;
  }
  const bool duplicate =
      !params[static_cast<int>(inputs.size())].IsNull() && params[static_cast<int>(inputs.size())].AsInteger() != 0;
  call->Close();
  return duplicate;
}

bool TEntHGrid::CheckDuplicatePerson() {
  const std::string first = ReadField(first_, first_editor_);
  const std::string last = ReadField(last_, last_editor_);
  if (first.empty() || last.empty()) return false;
  // The procedure runs only when a name differs from the last pair asked; the remembered answer
  // still warns each time. The names are stored after the call, so an error leaves the old pair
  // and the next exit asks again.
  if (first != checked_first_ || last != checked_last_) {
    person_answer_ = RunDuplicateCheck("DuplicatePersonCheck", {{"FirstName", first}, {"LastName", last}}, true);
    checked_first_ = first;
    checked_last_ = last;
  }
  if (person_answer_)
    ModalMessageDlg("\"" + first + " " + last + "\" is already in the database.", mtWarning, MsgDlgButton(mbOK));
  return person_answer_;
}

bool TEntHGrid::CheckDuplicateCompany() {
  const std::string name = ReadField(name_, name_editor_);
  if (name.empty()) return false;
  // Cached in the same way as the person check. The parameter names are passed as written here,
  // not through the server's ParamName.
  if (name != checked_company_) {
    company_answer_ = RunDuplicateCheck("DUPLICATECOMPANYCHECK", {{"CompanyName", name}}, false);
    checked_company_ = name;
  }
  if (company_answer_) ModalMessageDlg("\"" + name + "\" is already in the database.", mtWarning, MsgDlgButton(mbOK));
  return company_answer_;
}

std::string TEntHGrid::LookupSex(const std::string& first_name) {
  if (first_name.empty()) return {};
  // A failed lookup only means no suggestion, so errors end here as an empty answer, unlike those
  // of RunDuplicateCheck, which reach the caller.
  try {
    TQvConfiguration* session = Session();
    if (!session) return {};
    TDataSetComponent* data = Dataset();
    const std::string database = data && data->Server() ? data->Server()->DatabaseName() : std::string();
    std::unique_ptr<TDBServer> server =
        database.empty() ? NewBrowseServerDefault(session, "") : NewBrowseServer(session, database, "");
    std::string answer;
    try {
      ComPtr<IQvQuery> call = server->NewStoredProc("GetSex");
      TParams& params = call->GetParams();
      params.CreateParam(ftString, server->ParamName("FirstName"), ptInput).SetAsString(LowerCase(first_name));
      params.CreateParam(ftString, server->ParamName("Sex"), ptInputOutput).SetAsString("");
      call->ExecSQL();
      // Index 1 is the Sex parameter, the second one created; the order of the two CreateParam
      // calls matters.
      answer = params[1].IsNull() ? std::string() : params[1].AsString();
      call->Close();
    } catch (...) {
      // The server is given back before the error goes on to the outer handler, since `server` is
      // a plain unique_ptr here without the guard RunDuplicateCheck uses.
      FreeDBServer(session, server.release());
      throw;
    }
    FreeDBServer(session, server.release());
    // Only the first letter counts: "female" gives "F" and "Male" gives "M". Any other answer
    // falls through to the empty result.
    if (!answer.empty() && (answer[0] == 'F' || answer[0] == 'f')) return "F";
    if (!answer.empty() && (answer[0] == 'M' || answer[0] == 'm')) return "M";
  } catch (const std::exception&) {}
  return {};
}

// ---- Commit and required fields ----

bool TEntHGrid::PrepareRecordForCommit(int record, const TIdentityMap& tables) {
  if (!TColumnGrid::PrepareRecordForCommit(record, tables)) return false;
  if (!ColumnsFound()) return true;
  try {
    // The sound code follows the name and is recomputed only when the name cell was modified. If
    // that fails the commit is refused, so a changed name is not stored with the code of the old
    // one.
    if (GetCellModified(name_, record)) SetAsString(soundex_, record, Soundex(GetCellText(name_, record)));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TEntHGrid::CheckRequiredFields(int record) {
  // A person's name is composed: after a failed check the user is sent to the parts instead.
  auto to_first_name = [&] {
    if (!ColumnsFound() || record < 0) return;
    Guarded([&] {
      // Applies only to a person, marker starting with "P", whose name is blank after trimming;
      // for other failures the focus stays where the base check left it.
      if (Cut(GetCellText(person_company_, record), 1) != "P" || !Trim(GetCellText(name_, record)).empty()) return;
      if (DetailDisplay()) {
        if (first_editor_) first_editor_->MakeActive();
      } else {
        SelectColumn(first_ + IndicatorOffset);
      }
    });
  };
  bool passed = false;
  try {
    passed = TColumnGrid::CheckRequiredFields(record);
  } catch (...) {
    // The user is sent to the first name also when the check throws. The move is guarded, so a
    // failure in it does not replace the original error.
    to_first_name();
    throw;
  }
  if (!passed) to_first_name();
  return passed;
}

}  // namespace qv
