/*
 * Edits a column whose stored value is a key while the user sees text built from display columns
 * of a lookup dataset. BuildLists queries that dataset and fills paired lists, text to key and key
 * to text, from which ShowItems fills the combo box and SelectFromText turns the visible text back
 * into CurrentKey_. Typing marks the lists stale; the next drop-down, or leaving the field, runs
 * the search again with the typed text. FormatDisplayValue goes the other way and finds the text
 * of a single key, through a bounded cache. Trailing special entries of the combo box start a new
 * object, a soundex search or an unrestricted list, each through a callback set in CreateControl.
 */
#include "controls/qv_look_dy.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstring>
#include <unordered_map>

#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/dataset_component.h"
#include "config/property_values.h"
#include "config/qv_configuration.h"
#include "controls/qv_lookup.h"
#include "database/connection/qv_query.h"
#include "database/data_server/db_server.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/sql_text.h"
#include "foundation/standard_helpers.h"
#include "foundation/string_utils.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "grids/notebook_link.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/ovra_eval.h"
#include "script/host/field_script_depth.h"
#include "script/host/ovra_environment.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// Gives an empty string when the object slot holds no TStringObject, so a caller cannot tell a
// missing box from an empty text.
std::string ObjectText(const TStringList& list, int index) {
  const auto* box = dynamic_cast<const TStringObject*>(list.Objects(index));
  return box ? box->Value : std::string();
}

// The answer for the key column becomes StringKey_, which decides whether FormatDisplayValue
// quotes a key in its condition.
bool IsStringType(int type) { return type == 1 || type == 16 || type == 23 || type == 30 || type == 31; }

// The match is case sensitive, and a null column has no letters, so callers may pass
// ColumnComponent() unchecked.
bool HasCapital(const TColumnComponent* column, char letter) {
  return column && column->EditValidate().find(letter) != std::string::npos;
}

// `text` read whole as a number, written back plainly; empty when it is none.
std::string NumberText(const std::string& text) {
  // Accepts only digits, '-' and '.', and then requires strtod to consume the whole text. "12"
  // passes; "1e5" stops at the character test; "1-2" passes that test but strtod ends at the
  // second sign, so the result is empty.
  const std::string t = Trim(text);
  if (t.empty() || t.find_first_of("0123456789") == std::string::npos) return {};
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '.') return {};
  char* end = nullptr;
  std::strtod(t.c_str(), &end);
  if (!end || *end != '\0') return {};
  return t;
}

// Takes one whole UTF-8 character rather than one byte, as SearchCondition changes its case on its
// own. A lead byte of 0xC3 gives length 2, so both bytes of an accented letter stay together; the
// min keeps a text that ends early within its bounds.
std::string FirstCharacter(const std::string& text) {
  if (text.empty()) return {};
  std::size_t length = 1;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return text.substr(0, std::min(length, text.size()));
}

bool IsSpecialEntry(const QString& text) {
  return text == QLatin1String(kEntryNew) || text == QLatin1String(kEntrySoundex) || text == QLatin1String(kEntryAll);
}

}  // namespace

// --- TDupEntry ---------------------------------------------------------------------------------

bool TDupEntry::Contains(const std::string& key) const {
  // As long as an entry has a single key there is no list, and the comparison with FirstKey is
  // enough. The list comes into being with the second key.
  if (Keys) {
    int at = 0;
    return Keys->Find(key, at);
  }
  return key == FirstKey;
}

// The first call moves FirstKey into the new list, since Contains looks only there once the list
// exists. The returned count becomes the number in the "(n: key)" suffix of the added entry.
std::int32_t TDupEntry::AddKey(const std::string& key) {
  if (!Keys) {
    Keys = std::make_unique<TStringList>();
    Keys->SetSorted(true);
    Keys->SetDuplicates(dupAccept);
    Keys->Add(FirstKey);
  }
  Keys->Add(key);
  return ++Count;
}

// --- TDynamicComboBox --------------------------------------------------------------------------

TDynamicComboBox::TDynamicComboBox(TQvLookDy* owner) : Owner(owner) {
  SeparatorItems = true;
  KeepIndexOnCloseUp = true;
  setEditable(true);
  // With another insert policy Enter would add the typed text as an item that has no key in
  // DisplayList_, and the default completer would extend the text while the user is still typing a
  // search.
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  if (QLineEdit* edit = lineEdit()) {
    // QLineEdit emits textEdited for input by the user and not for setText, so Typed stays unset
    // when the code itself changes the text.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString&) {
      if (Owner) Owner->Typed = true;
    });
  }
  // The list closes before it selects the entry chosen (hidePopup finds the old one): a special
  // entry chosen from the list is taken once it is selected.
  QObject::connect(this, &QComboBox::activated, this, [this](int) {
    // ClosingList is set while the owner closes the list itself; such a close must not start a
    // special entry. Exceptions are reported here because they must not pass out through Qt's
    // signal delivery.
    if (!Owner || Owner->ClosingList) return;
    try {
      HandleSpecialEntry(false);
    } catch (...) {
      ReportMessageException(nullptr, std::current_exception());
    }
  });
}

// The list is brought up to date before it opens, and a failure to build it leaves the popup
// closed. Should a special entry be current once the list is open, the selection is dropped and
// the former text put back, so the label never stands as a value.
void TDynamicComboBox::showPopup() {
  if (OnBuildDropDown) {
    try {
      OnBuildDropDown();
    } catch (...) {
      ReportMessageException(nullptr, std::current_exception());
      return;
    }
  }
  const QString text = currentText();
  TQvComboBox::showPopup();
  if (currentIndex() >= 0 && IsSpecialEntry(itemText(currentIndex()))) {
    const QSignalBlocker block(this);
    setCurrentIndex(-1);
    setEditText(text);
  } else if (lineEdit()) {
    lineEdit()->selectAll();
  }
  update();
}

void TDynamicComboBox::hidePopup() {
  // Both the open state and the text are read before the base class closes the list.
  // HandleSpecialEntry later needs TextAtCloseUp, as by then the chosen entry's label has replaced
  // what the user typed.
  const bool was_open = DroppedDown();
  if (was_open) TextAtCloseUp = lineEdit() ? lineEdit()->text() : currentText();
  TQvComboBox::hidePopup();
  if (!was_open || !Owner || Owner->ClosingList) return;
  if (currentIndex() >= 0) {
    HandlingSpecial = false;
    try {
      HandleSpecialEntry(false);
    } catch (...) {
      ReportMessageException(nullptr, std::current_exception());
    }
  }
}

// Runs the callback of the current entry if it is one of the special ones, and returns true only
// when a callback ran. `forced` skips the focus test alone, for calls made while the field is
// being left or Enter is handled.
bool TDynamicComboBox::HandleSpecialEntry(bool forced) {
  if (!forced && !hasFocus()) return false;
  // ShowAll and SoundexSearch process events and reopen the list while their callback still runs;
  // without this flag the same entry could start a second time.
  if (HandlingSpecial) return false;
  const int index = currentIndex();
  if (index < 0) return false;
  const QString entry = itemText(index);
  std::function<void()>* event = nullptr;
  if (entry == QLatin1String(kEntrySoundex)) {
    event = &OnSoundex;
  } else if (entry == QLatin1String(kEntryNew)) {
    event = &OnNewObject;
  } else if (entry == QLatin1String(kEntryAll)) {
    event = &OnAll;
  }
  if (!event || !*event) return false;
  HandlingSpecial = true;
  QString typed = lineEdit() ? lineEdit()->text() : currentText();
  // Chosen from the list, the entry's text has replaced what was typed.
  if (IsSpecialEntry(typed)) typed = TextAtCloseUp;
  // The typed text is saved before the index is cleared, because setCurrentIndex(-1) also empties
  // the line edit. The callbacks read it from SavedText, and RestoreTypedText puts it back.
  if (count() == 0 || typed != itemText(0)) SavedText = typed.toStdString();
  {
    const QSignalBlocker block(this);
    setCurrentIndex(-1);
  }
  update();
  // The destructor lowers the flag also when the callback throws; otherwise no special entry could
  // run afterwards. The exception itself goes on to the caller.
  struct TClear {
    TDynamicComboBox& box;
    ~TClear() { box.HandlingSpecial = false; }
  } clear{*this};
  (*event)();
  return true;
}

// A special label is never restored as typed text. The index is set before the text because
// setting it overwrites the line edit; a saved text that matches no item exactly is shown with no
// selection.
void TDynamicComboBox::RestoreTypedText() {
  if (IsSpecialEntry(QString::fromStdString(SavedText))) SavedText.clear();
  const QSignalBlocker block(this);
  const QString saved = QString::fromStdString(SavedText);
  const int index = SavedText.empty() ? -1 : findText(saved, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  setCurrentIndex(index);
  setEditText(saved);
}

void TDynamicComboBox::focusInEvent(QFocusEvent* event) {
  Unfocused = false;
  TQvComboBox::focusInEvent(event);
}

void TDynamicComboBox::focusOutEvent(QFocusEvent* event) {
  Unfocused = true;
  TQvComboBox::focusOutEvent(event);
}

void TDynamicComboBox::keyPressEvent(QKeyEvent* event) {
  // The Enter character is not typed into the box.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // With the list open, Enter has to reach the base class to choose the highlighted item. With
    // it closed the event is accepted, so that it does not travel on to the parent widget.
    if (DroppedDown()) {
      TQvComboBox::keyPressEvent(event);
    } else {
      event->accept();
    }
    return;
  }
  TQvComboBox::keyPressEvent(event);
}

// --- TQvLookDy: creation -----------------------------------------------------------------------

TQvLookDy::TQvLookDy(TColumnComponent* column, TQvConfiguration* configuration, bool deferred)
    : TQvBaseControl(column, configuration) {
  filter_keys_ = true;
  // The cache maps a key to its display text and is kept sorted for the lookups by Find.
  DisplayCache_ = std::make_unique<TQvStringList>();
  DisplayCache_->SetSorted(true);
  // With `deferred` set, the caller has to call Create before the lookup dataset exists.
  if (!deferred) Create();
}

TQvLookDy::~TQvLookDy() = default;

// InitializeLookup has to come first, since the type of the key column can be read only from the
// dataset it opens.
void TQvLookDy::Create() {
  InitializeLookup();
  TColumnComponent* column = ColumnComponent();
  if (TDataSetComponent* data = LookupDataSet_.get(); data && column) {
    const int key = data->GetColumnIndex(KeyColumn_);
    if (key >= 0) {
      StringKey_ = IsStringType(data->GetColumnType(key));
    } else {
      ReportConfigurationError(Configuration(), "TQvLookDy.Create: Invalid lookup column '" + KeyColumn_ + "'");
    }
    // The letter A lets typed text serve as its own key (see BuildLists), which only a string key
    // column can hold, so the combination is reported as a configuration error.
    if (!StringKey_ && HasCapital(column, 'A'))
      ReportConfigurationError(Configuration(),
                               "TQvLookDy.Create: EditValidate contains an A for a field type that is not a string.");
  }
  formats_display_ = true;
  sort_by_display_ = true;
  // Makes the first drop-down build the list, whatever the filters are.
  ListStale_ = true;
}

// Returns without a dataset when the column or the configuration is missing or the component
// cannot be built; the other methods therefore test LookupDataSet_ before they use it.
void TQvLookDy::InitializeLookup() {
  TColumnComponent* column = ColumnComponent();
  TQvConfiguration* session = Configuration();
  if (!column || !session) return;
  TTraceSection section("Initializing LookDY dataset %1(%2) for column %3(%4)",
                        {"<unknown>", std::to_string(column->EditDataSet()), column->ComponentName(),
                         std::to_string(column->ComponentKey())});
  try {
    TQvComponent* built =
        session->ComponentsConfig().BuildComponent(*session, nullptr, column, column->EditDataSet(), -1);
    TDataSetComponent* data = built ? VerifyComponentClass<TDataSetComponent>(built) : nullptr;
    if (!data) {
      ReportConfigurationError(session, "Unable to initialize LookDY dataset with id " +
                                            std::to_string(column->EditDataSet()) + " when initializing column " +
                                            column->ComponentName() + "(" + std::to_string(column->ComponentKey()) +
                                            ")");
      return;
    }
    // From here LookupDataSet_ owns the component, so it is released also if opening it throws.
    LookupDataSet_.reset(data);
    data->interactive_ = true;
    data->SetMode(smQuery);
    data->SetInstanceID(-1);
    data->Open();
    // A sort given by the column replaces the dataset's own; names the dataset does not have are
    // skipped. Whether any sort remains matters later: AddEntry then keeps the order of the rows
    // instead of sorting the texts.
    if (!column->EditSortColumn().empty()) {
      data->ClearSort();
      for (const std::string& name : SplitTrimmed(column->EditSortColumn(), ",;")) {
        const int index = data->GetColumnIndex(name);
        if (index >= 0) data->AddToSort(nullptr, index, true);
      }
    }
    if (TGridManager* grid = GetGridManager(); grid && data->Server()) data->Server()->SetGridManager(grid);
    InitColumns();
  } catch (Exception& e) {
    // The exception is caught by reference, so the rethrow carries the message with the column
    // name added.
    e.SetMessage(e.Message() + " (" + column->ComponentName() + ")");
    section.Fail(e.Message());
    throw;
  }
}

// Runs again at every BuildLists, so changes made to the column's settings since the last list
// take effect.
void TQvLookDy::InitColumns() {
  TColumnComponent* column = ColumnComponent();
  if (!column) return;
  // The default is written into the column itself, so BuildLists later reads the display columns
  // as search columns.
  if (column->GetEditSearchColumns().empty()) column->SetEditSearchColumns(column->EditDisplayColumns());
  DisplayColumns_ = SplitTrimmed(column->EditDisplayColumns(), ";,");
  std::string key = column->EditLookupColumn();
  TDBServer* server = LookupDataSet_ ? LookupDataSet_->Server() : nullptr;
  if (server && key.find('.') == std::string::npos) {
    try {
      key = server->QualifyColumnName(key);
    } catch (const std::exception&) {
      // The name stays as written.
    }
  }
  // Names are compared with dataset columns without their table, while a condition in SQL needs
  // the table. So "T.ID" is kept as prefix "T." and column "ID"; a name without a dot leaves the
  // prefix empty.
  for (std::string& name : DisplayColumns_) name = AfterFirstDot(name);
  const std::size_t dot = key.find('.');
  KeyColumnPrefix_ = dot == std::string::npos ? std::string() : key.substr(0, dot + 1);
  KeyColumn_ = dot == std::string::npos ? key : key.substr(dot + 1);
}

// Null before CreateControl has made the widget, which is why callers test the result.
TDynamicComboBox* TQvLookDy::ComboBox() const { return dynamic_cast<TDynamicComboBox*>(inner_.data()); }

// May be called again for an existing widget: only a fresh one gets its signals connected, as a
// second connection would report every change twice. On a standard exception the result tells
// whether a widget exists at all.
bool TQvLookDy::CreateControl() {
  try {
    TUpdatingGuard updating(*this);
    const bool fresh = !inner_;
    if (fresh) inner_ = new TDynamicComboBox(this);
    const bool made = TQvBaseControl::CreateControl();
    TDynamicComboBox* combo = ComboBox();
    if (fresh && combo) {
      // The callbacks run inside Qt's signal delivery, which an exception must not leave, so it is
      // shown as a message instead.
      const auto guarded = [](const std::function<void()>& fn) {
        try {
          fn();
        } catch (...) {
          ReportMessageException(nullptr, std::current_exception());
        }
      };
      QObject::connect(combo, &QComboBox::editTextChanged, this, [this, guarded](const QString&) {
        // Updating() is true while the editor fills the box itself; only changes from outside such
        // a section count as edits.
        if (Updating()) return;
        guarded([this] { InnerChanged(inner_); });
      });
      QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this, guarded](int) {
        if (Updating()) return;
        guarded([this] { InnerChanged(inner_); });
      });
      combo->OnBuildDropDown = [this] { BuildDropDown(); };
      combo->OnNewObject = [this] { HandleNewObject(); };
      combo->OnSoundex = [this] { SoundexSearch(); };
      combo->OnAll = [this] { ShowAll(); };
      combo->OnClear = [this] {
        // ClearKey keeps EntryKey_, so Escape can still bring back the value the field was loaded
        // with.
        ClearKey();
        CurrentKey_.clear();
        ListStale_ = true;
      };
      combo->setPalette(palette());
      combo->setFont(font());
    }
    return made;
  } catch (const std::exception& e) {
    TraceException(e.what());
    return inner_ != nullptr;
  }
}

void TQvLookDy::InternalOnKeyPress(QObject*, char& key) {
  // Enter, Escape and Tab end or leave an entry and must not turn the text present into a new
  // search.
  if (key != '\r' && key != 27 && key != '\t') Typed = true;
}

void TQvLookDy::SetInnerMaxLength(int limit) {
  // Without the letter A the text is a search or a display text, whose length says nothing about
  // the length of the stored key. A limit of zero or less restores 32767, the default of
  // QLineEdit.
  if (!HasCapital(ColumnComponent(), 'A')) return;
  if (TDynamicComboBox* combo = ComboBox(); combo && combo->lineEdit())
    combo->lineEdit()->setMaxLength(limit > 0 ? limit : 32767);
}

void TQvLookDy::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  EditModified_ = false;
  TQvBaseControl::PlaceInCell(parent, cell_rect, text);
}

// --- Filters and search --------------------------------------------------------------------------

std::vector<std::string> TQvLookDy::FilterList() {
  TColumnComponent* column = ColumnComponent();
  std::vector<std::string> filters;
  if (!column) return filters;
  const std::string& filter = column->EditDataSetFilter();
  // With the letter D the filter is one condition, taken whole. Otherwise the part before the
  // first ';' applies while Validate() holds and the part after it when it does not, and '|'
  // separates alternatives. "a=1|a=2;b=3" gives a=1 and a=2 in the first case and b=3 in the
  // second; without a ';' both cases use the whole text.
  if (EditValidateHas(column, 'D')) {
    if (!filter.empty()) filters.push_back(filter);
  } else {
    std::string part = filter;
    if (const std::size_t semi = filter.find(';'); semi != std::string::npos)
      part = Validate() ? filter.substr(0, semi) : filter.substr(semi + 1);
    filters = SplitTrimmed(part, "|", true);
    // Splitting an empty part leaves one empty piece, which has to count as no filter at all.
    if (filters.size() == 1 && filters[0].empty()) filters.clear();
  }
  // The adjusted list is what gets recorded and returned, so BuildDropDown notices a change made
  // by this call as well as one in the column.
  ModifyEditDataSetFilter(filters);
  CurrentFilters_ = filters;
  return filters;
}

// Returns the condition for text at the start of one field, or an empty string when the field
// cannot hold the text. With case ignored, "smi" on a field `name` becomes ((name like 'S%' or
// name like 's%') and (Upper(name) like 'SMI%')).
std::string TQvLookDy::SearchCondition(const std::string& field, const std::string& text) {
  const std::string t = EscapeQuotes(text);
  TDataSetComponent* data = LookupDataSet_.get();
  int type = 0;
  std::string f = field;
  if (data) {
    const int index = data->GetColumnIndex(AfterFirstDot(field));
    if (index >= 0) type = data->GetColumnType(index);
    if (TDBServer* server = data->Server()) {
      try {
        f = server->QualifyColumnName(field);
      } catch (const std::exception&) {
        // The name stays as written.
      }
    }
  }
  if ((type >= 2 && type <= 4) || type == 6 || type == 7) {
    // Only a whole number reaches the statement; anything else cannot match the field.
    const std::string number = NumberText(text);
    return number.empty() ? std::string() : f + " = " + number;
  }
  TQvConfiguration* session = Configuration();
  const bool case_insensitive = session && session->CaseInsensitive();
  // A text without letters reads the same in either case, so the simple comparison is enough.
  if (!case_insensitive || !HasLetter(t)) return f + " like '" + t + "%'";
  // The test on the first character narrows the rows with a plain comparison of the column, which
  // an ordinary index can serve, before Upper() is compared. With FindOnlyStartingCaps only values
  // that begin with the capital are found.
  const std::string first = FirstCharacter(t);
  if (session->FindOnlyStartingCaps())
    return "(" + f + " like '" + UpperCase(first) + "%') and (Upper(" + f + ") like '" + UpperCase(t) + "%')";
  return "((" + f + " like '" + UpperCase(first) + "%' or " + f + " like '" + LowerCase(first) + "%') and (Upper(" + f +
         ") like '" + UpperCase(t) + "%'))";
}

// The column's format serves as the text between display columns: a format of ", " joins Smith and
// John to "Smith, John". Without a format a single space is used.
std::string TQvLookDy::Separator() const {
  TColumnComponent* column = ColumnComponent();
  return column && !column->GetFormat().empty() ? column->GetFormat() : " ";
}

// Rebuilds all lists from one query. An empty search lists whatever the filters allow, a text with
// a leading operator character is passed on as a criterion, and other text is matched against the
// search columns. ListStale_ and SearchText_ change only on success; a standard exception is shown
// to the user and then thrown on.
void TQvLookDy::BuildLists(const std::string& search_text) {
  TColumnComponent* column = ColumnComponent();
  const std::string name = column ? column->ComponentName() : std::string();
  TTraceSection section("Building list for LookDY %1(%2)",
                        {name, column ? std::to_string(column->ComponentKey()) : std::string()});
  try {
    InitColumns();
    DisplayList_.reset();
    KeyToDisplay_.reset();
    DuplicateIndex_.reset();
    RowCount_ = 0;
    TDataSetComponent* data = LookupDataSet_.get();
    // The lists exist even when nothing can be searched.
    AddEntry("", "", false);
    DisplayList_->Clear();
    KeyToDisplay_->Clear();
    DuplicateIndex_->Clear();
    // The typed text is offered as an entry whose key is the text itself, ahead of the rows found,
    // so a value the lookup does not contain can be chosen.
    const bool typed_value = HasCapital(column, 'A') && !CleanLine(search_text).empty();
    std::vector<std::pair<std::string, std::string>> pairs;
    if (typed_value) pairs.emplace_back(CleanLine(search_text), search_text);
    const std::string separator = Separator();
    if (data && column) {
      // Back to query mode with buffer, rows and criteria emptied, or the conditions of the
      // previous search would restrict this one.
      data->SetMode(smQuery);
      data->ClearActiveBuffer();
      if (TDBServer* server = data->Server()) {
        server->ClearQueryRows();
        server->ClearRows();
      }
      data->AdditionalCriteria().Clear();
      data->UnionCriteria().Clear();
      const std::vector<std::string> filters = FilterList();
      // The alternatives are joined by "or", each in parentheses: a=1 and a=2 become "(a=1) or
      // (a=2)".
      std::string joined;
      for (const std::string& f : filters) {
        if (f.empty()) continue;
        joined += (joined.empty() ? "(" : " or (") + f + ")";
      }
      // Rows marked as disabled are left out only while Validate() holds, the dataset has that
      // column and the letter D is absent.
      const bool disabled = Validate() && data->GetColumnIndex("disabled") >= 0 && !EditValidateHas(column, 'D');
      std::string disabled_name = "disabled";
      if (disabled && data->Server()) {
        try {
          disabled_name = data->Server()->QualifyColumnName("disabled");
        } catch (const std::exception&) {}
      }
      if (!joined.empty()) {
        // The outer parentheses are needed because "and" binds tighter than "or"; without them the
        // disabled test would apply to the last alternative alone.
        if (disabled) joined = "(" + joined + ") and (" + disabled_name + " <> 'Y')";
        data->AdditionalCriteria().Add(joined);
      } else if (disabled) {
        data->AdditionalCriteria().Add(disabled_name + " <> 'Y'");
      }
      const std::vector<std::string> search_fields = SplitTrimmed(column->GetEditSearchColumns(), ";,");
      const char lead = search_text.empty() ? '\0' : search_text[0];
      // The test of `lead` itself is needed because strchr also finds the terminating zero, which
      // would send an empty search down this branch.
      if (lead && std::strchr("!\"'<=>~", lead)) {
        // A query-by-form criterion: the data server quotes or binds its operands.
        int row = 0;
        for (const std::string& field : search_fields) {
          const int index = data->GetColumnIndex(AfterFirstDot(field));
          if (index < 0) continue;
          // The buffer grows by one row per search field before the criterion is written into it.
          // `row` advances only for fields the dataset knows, so no empty row lies between them.
          data->SetRecordCount(row + 1);
          data->SetAsPChar(index, row, search_text.c_str());
          ++row;
        }
        if (TDBServer* server = data->Server()) server->Setup().ApplyCriteria = true;
      } else {
        if (!search_text.empty()) {
          for (const std::string& field : search_fields) {
            const std::string condition = SearchCondition(field, search_text);
            // A field that cannot hold the text is skipped, so the others may still match. If all
            // are skipped, an empty set of conditions would no longer restrict the search, hence
            // the condition below that is never true.
            if (!condition.empty()) data->UnionCriteria().Add(condition);
          }
          // Every search field refused the text: nothing can match.
          if (data->UnionCriteria().Count() == 0) data->AdditionalCriteria().Add("1 = 0");
        }
        // Set in both branches because the server's setup outlives this call and would otherwise
        // keep the choice of the previous search.
        if (TDBServer* server = data->Server()) server->Setup().ApplyCriteria = false;
      }
      data->Find();
      data->SetMode(smBrowse);
      if (data->HasSort()) data->Sort();
      std::vector<int> display_indexes;
      for (const std::string& display : DisplayColumns_) {
        const int index = data->GetColumnIndex(display);
        // An unknown display column is reported and left out; the entries are then made from the
        // remaining columns.
        if (index < 0) {
          ReportConfigurationError(Configuration(), "TQvLookDy.BuildLists: Invalid display column " + display);
        } else {
          display_indexes.push_back(index);
        }
      }
      const int key_index = data->GetColumnIndex(KeyColumn_);
      // Without the key column no row could be turned into a value, so none is listed.
      if (key_index < 0) {
        ReportConfigurationError(Configuration(), "TQvLookDy.BuildLists: Invalid lookup column " + KeyColumn_);
      } else {
        const int rows = data->GetRecordCount();
        pairs.reserve(pairs.size() + static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
          // Counts the rows found and nothing else: neither the typed entry nor the current key
          // added below is included. ExitField relies on this to recognise a single match.
          ++RowCount_;
          std::string display;
          for (int c : display_indexes) {
            const std::string part = data->GetAsString(c, row);
            // The separator stands only between parts that have text, so an empty column leaves no
            // stray separator behind.
            if (!display.empty() && !part.empty()) display += separator;
            display += part;
          }
          pairs.emplace_back(std::move(display), data->GetAsString(key_index, row));
        }
      }
    }
    // The present value stays in the list even if the search or the filters exclude it. When the
    // query has found it too, with the same text, AddEntries drops the repetition.
    if (!CurrentKey_.empty()) pairs.emplace_back(FormatDisplayValue(CurrentKey_), CurrentKey_);
    for (const auto& [display, key] : pairs) {
      int at = 0;
      // Only keys already cached get the text just read, so a long list neither fills the cache
      // nor pushes entries out of it.
      if (DisplayCache_->Find(key, at)) {
        if (auto* box = dynamic_cast<TStringObject*>(DisplayCache_->Objects(at))) box->Value = CleanLine(display);
      }
    }
    AddEntries(pairs);
    ListStale_ = false;
    SearchText_ = search_text;
  } catch (const std::exception& e) {
    ModalMessageDlg(e.what(), mtInformation, MsgDlgButton(mbOK));
    section.Fail(e.what());
    throw;
  }
}

// Adds one pair and keeps the visible texts distinct. If "Smith" with key 10 is present and
// "Smith" with key 12 arrives, the first becomes "Smith (1: 10)" and the second "Smith (n: 12)", n
// being the count from AddKey. The same text with the same key is ignored.
void TQvLookDy::AddEntry(const std::string& display, const std::string& key, bool at_top) {
  // A dataset with its own sort determines the order, so the texts are then left in the order of
  // the rows.
  const bool sorted = !(LookupDataSet_ && LookupDataSet_->HasSort());
  if (!KeyToDisplay_) {
    KeyToDisplay_ = std::make_unique<TQvStringList>();
    KeyToDisplay_->SetSorted(true);
    KeyToDisplay_->SetDuplicates(dupAccept);
  }
  if (!DisplayList_) {
    DisplayList_ = std::make_unique<TQvStringList>();
    DisplayList_->SetDuplicates(dupAccept);
    DisplayList_->SetSorted(sorted);
  }
  if (!DuplicateIndex_) {
    DuplicateIndex_ = std::make_unique<TQvStringList>();
    DuplicateIndex_->SetSorted(true);
    DuplicateIndex_->SetDuplicates(dupAccept);
  }
  if (display.empty() && key.empty()) return;
  std::string d = CleanLine(display.empty() ? "<Untitled>" : display);
  int at = 0;
  // DuplicateIndex_ keeps the plain text even after the visible entry was renamed, so a third key
  // with this text is recognised as well.
  if (DuplicateIndex_->Find(d, at)) {
    auto* dup = dynamic_cast<TDupEntry*>(DuplicateIndex_->Objects(at));
    if (!dup || dup->Contains(key)) return;
    const std::int32_t n = dup->AddKey(key);
    // Finds the plain text only at the first collision; afterwards the earlier entry bears its
    // suffix and needs no second renaming.
    const int earlier = DisplayList_->IndexOf(d);
    if (earlier >= 0) {
      const std::string first_key = ObjectText(*DisplayList_, earlier);
      const std::string renamed = d + " (1: " + first_key + ")";
      // Changing a text in place would break the order of a sorted list, so the entry is deleted
      // and added again. Its box is detached first because it moves on to the renamed entry.
      if (DisplayList_->Sorted()) {
        TObject* box = DisplayList_->Objects(earlier);
        DisplayList_->SetObjects(earlier, nullptr);
        DisplayList_->Delete(earlier);
        DisplayList_->AddObject(renamed, box);
      } else {
        DisplayList_->SetStrings(earlier, renamed);
      }
      int k = 0;
      // The reverse list has to follow the renaming, since the text from DisplayOfKey is searched
      // for among the combo box items.
      if (KeyToDisplay_->Find(first_key, k))
        if (auto* box = dynamic_cast<TStringObject*>(KeyToDisplay_->Objects(k))) box->Value = renamed;
    }
    d = d + " (" + std::to_string(n) + ": " + key + ")";
  } else {
    DuplicateIndex_->AddObject(d, new TDupEntry(key));
  }
  // A position at the top can be honoured only in an unsorted list; a sorted one places the entry
  // itself.
  if (at_top && !DisplayList_->Sorted()) {
    DisplayList_->InsertObject(0, d, new TStringObject(key));
  } else {
    DisplayList_->AddObject(d, new TStringObject(key));
  }
  KeyToDisplay_->AddObject(key, new TStringObject(d));
}

void TQvLookDy::AddEntries(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // AddEntry for each pair, on fresh lists: the duplicates are found through hashes and every
  // list is sorted once at the end.
  struct TFirst {
    // The pointed-to entry belongs to `dups`, whose unique_ptr may move when the vector grows
    // while the entry stays where it is. The position in `entries` is an index for a similar
    // reason: growth would invalidate a reference.
    TDupEntry* entry;
    std::size_t index;  // of the entry with the plain text
    bool renamed = false;
  };
  std::unordered_map<std::string, TFirst> firsts;
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<std::unique_ptr<TDupEntry>> dups;
  std::vector<std::string> dup_texts;
  entries.reserve(pairs.size());
  for (const auto& [display, key] : pairs) {
    if (display.empty() && key.empty()) continue;
    std::string d = CleanLine(display.empty() ? "<Untitled>" : display);
    // Texts that differ only in case count as duplicates: "Smith" and "SMITH" with different keys
    // both receive a suffix.
    const std::string upper = UpperCase(d);
    auto found = firsts.find(upper);
    if (found == firsts.end()) {
      dups.push_back(std::make_unique<TDupEntry>(key));
      dup_texts.push_back(d);
      firsts.emplace(upper, TFirst{dups.back().get(), entries.size()});
      entries.emplace_back(std::move(d), key);
      continue;
    }
    TFirst& first = found->second;
    if (first.entry->Contains(key)) continue;
    const std::int32_t n = first.entry->AddKey(key);
    // The first entry is renamed once, at the second key; later keys only add entries of their
    // own.
    if (!first.renamed) {
      std::string& earlier = entries[first.index].first;
      earlier += " (1: " + entries[first.index].second + ")";
      first.renamed = true;
    }
    entries.emplace_back(d + " (" + std::to_string(n) + ": " + key + ")", key);
  }
  const bool sorted = DisplayList_->Sorted();
  // With sorting off, AddObject appends, so each list receives its entries in exactly the order
  // given below.
  DisplayList_->SetSorted(false);
  KeyToDisplay_->SetSorted(false);
  DuplicateIndex_->SetSorted(false);
  // Each list takes its entries in its sorted order, so that switching it to sorted needs no sort.
  const auto in_order = [](const std::vector<std::string>& texts, bool sort) {
    // This order has to agree with the one the lists search by, since they are declared sorted
    // afterwards and Find depends on it.
    if (sort) return CompareTextOrder(texts);
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
  };
  std::vector<std::string> texts;
  texts.reserve(entries.size());
  for (const auto& entry : entries) texts.push_back(entry.first);
  for (std::size_t i : in_order(texts, sorted)) DisplayList_->AddObject(texts[i], new TStringObject(entries[i].second));
  texts.clear();
  for (const auto& entry : entries) texts.push_back(entry.second);
  for (std::size_t i : in_order(texts, true)) KeyToDisplay_->AddObject(texts[i], new TStringObject(entries[i].first));
  // release() hands each TDupEntry over to the list; until then `dups` frees them should something
  // throw.
  for (std::size_t i : in_order(dup_texts, true)) DuplicateIndex_->AddObject(dup_texts[i], dups[i].release());
  DisplayList_->SetSorted(sorted);
  KeyToDisplay_->SetSorted(true);
  DuplicateIndex_->SetSorted(true);
}

// An empty result means that the text is unknown or has an empty key; SelectFromText then keeps
// the key it has.
std::string TQvLookDy::KeyOfDisplay(const std::string& text) const {
  if (!DisplayList_) return {};
  const int at = DisplayList_->IndexOf(text);
  return at >= 0 ? ObjectText(*DisplayList_, at) : std::string();
}

std::string TQvLookDy::DisplayOfKey(const std::string& key) const {
  int at = 0;
  // Empty both for an unknown key and for one listed with empty text. FillItems tells the two
  // apart by a lookup of its own.
  if (!KeyToDisplay_ || !KeyToDisplay_->Find(key, at)) return {};
  return ObjectText(*KeyToDisplay_, at);
}

void TQvLookDy::ShowItems() {
  TDynamicComboBox* combo = ComboBox();
  if (!combo) return;
  TUpdatingGuard updating(*this);
  const QSignalBlocker block(combo);
  // clear() also empties the line edit, so the visible text is kept here and put back at the end.
  const QString shown = combo->currentText();
  combo->clear();
  QStringList texts;
  if (DisplayList_) {
    // Four more than the entries: the blank item and up to three special ones.
    texts.reserve(DisplayList_->Count() + 4);
    for (int i = 0; i < DisplayList_->Count(); ++i) texts << QString::fromStdString(DisplayList_->Strings(i));
  }
  TColumnComponent* column = ColumnComponent();
  QStringList special;
  // A new object needs a worksheet to create it in. Soundex is offered with the letter S after a
  // plain search only, as a search text beginning with '~' already is one. The entry for all rows
  // is always there.
  if (GetWorksheetKey() > 0 && !HasCapital(column, 'W')) special << QLatin1String(kEntryNew);
  if (HasCapital(column, 'S') && !SearchText_.empty() && SearchText_[0] != '~') special << QLatin1String(kEntrySoundex);
  special << QLatin1String(kEntryAll);
  // The special entries come last, so an index into DisplayList_ is also the index of the same
  // entry in the combo box.
  texts << QString() << special;
  combo->addItems(texts);
  // Adding items to an empty QComboBox selects the first one, which here would look like a choice
  // made by the user.
  combo->setCurrentIndex(-1);
  combo->setEditText(shown);
}

void TQvLookDy::FillItems() {
  if (!inner_) return;
  // The second lookup covers a key that is listed with an empty text: it counts as present and is
  // not added again. For a missing key AddEntry also creates the lists if EnterField has dropped
  // them.
  if (!CurrentKey_.empty() && DisplayOfKey(CurrentKey_).empty() && !(KeyToDisplay_ && [&] {
        int at = 0;
        return KeyToDisplay_->Find(CurrentKey_, at);
      }()))
    AddEntry(FormatDisplayValue(CurrentKey_), CurrentKey_, true);
  ShowItems();
}

// Derives CurrentKey_ from the box: first from the visible text, otherwise from the selected item.
// Text that leads to no key leaves CurrentKey_ as it was, so half-typed input does not erase the
// value.
void TQvLookDy::SelectFromText(bool notify) {
  TDynamicComboBox* combo = ComboBox();
  if (!combo) return;
  const std::string text = combo->currentText().toStdString();
  std::string key;
  if (text.empty() || DisplayList_) {
    if (!text.empty() && DisplayList_ && DisplayList_->IndexOf(text) >= 0) {
      key = KeyOfDisplay(text);
      // While the list is stale the items may not match DisplayList_, so the index is neither set
      // nor trusted.
      if (!ListStale_) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(combo->findText(QString::fromStdString(text), Qt::MatchFixedString));
      }
    } else if (combo->currentIndex() >= 0 && !ListStale_) {
      key = KeyOfDisplay(combo->itemText(combo->currentIndex()).toStdString());
    }
  }
  if (!key.empty() && key != CurrentKey_) {
    // The key is stored before the notification, so handlers already see the new value.
    CurrentKey_ = key;
    if (notify) InnerChanged(inner_);
    EditModified_ = true;
  }
}

void TQvLookDy::RunEditCode(const std::string& label) {
  TColumnComponent* column = ColumnComponent();
  if (!column || !column->EditCode()) return;
  // A counter rather than a flag, so nested scripts do not end the state early; it is lowered also
  // when the script throws.
  ++DropDownScriptCount;
  try {
    RunFieldScript(column->EditCode(), label, "EditCode", true);
  } catch (...) {
    --DropDownScriptCount;
    throw;
  }
  --DropDownScriptCount;
}

void TQvLookDy::BuildDropDown() {
  TColumnComponent* column = ColumnComponent();
  // The script comes first because it may change the filters, which are read and compared right
  // after it.
  RunEditCode("edit code " + (column ? column->ComponentName() : std::string()));
  const std::vector<std::string> fresh = FilterList();
  if (fresh != LastFilters_) ListStale_ = true;
  // CurrentFilters_ was just set by FilterList, so the next call compares with the filters this
  // list is built from. With equal filters and a list that is not stale, no query runs.
  LastFilters_ = CurrentFilters_;
  if (!ListStale_) return;
  // Remembered because refilling the box and processing events can change CurrentKey_ before the
  // selection is restored.
  const std::string kept = CurrentKey_;
  BuildLists(TypedText_);
  FillItems();
  // User input stays queued, so no key press or click meets the box before its selection is
  // restored.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  TDynamicComboBox* combo = ComboBox();
  ListStale_ = false;
  if (!combo) return;
  const std::string display = DisplayOfKey(kept);
  const int index = display.empty() ? -1 : combo->findText(QString::fromStdString(display), Qt::MatchFixedString);
  // The former key is reselected silently, as the value has not changed. If it is no longer among
  // the items, the visible text decides, and a new key is reported.
  if (index >= 0) {
    TUpdatingGuard updating(*this);
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
  } else if (DisplayList_ && DisplayList_->Count() > 0) {
    SelectFromText(true);
  }
}

// --- Values --------------------------------------------------------------------------------------

std::string TQvLookDy::FormatDisplayValue(const std::string& key) {
  TColumnComponent* column = ColumnComponent();
  // The order of the tests saves queries: a blank key, and "-1" or "0" without the letter Z, have
  // no text; a key that is its own only display column is returned as it is; then the cache is
  // asked.
  if (Trim(key).empty()) return {};
  if ((key == "-1" || key == "0") && !EditValidateHas(column, 'Z')) return {};
  if (DisplayColumns_.size() == 1 && SameText(DisplayColumns_[0], KeyColumn_)) return CleanLine(key);
  int at = 0;
  if (DisplayCache_->Find(key, at)) return CleanLine(ObjectText(*DisplayCache_, at));
  std::string text;
  TDataSetComponent* data = LookupDataSet_.get();
  TQvConfiguration* session = Configuration();
  if (data && session && column) {
    std::string condition;
    // String keys are quoted and escaped; any other key must consist of digits to enter the
    // statement. A key such as "abc" for a numeric column therefore runs no query and gets an
    // empty text.
    if (StringKey_) {
      condition = KeyColumnPrefix_ + KeyColumn_ + " = '" + EscapeQuotes(key) + "'";
    } else if (TDataSetComponent::IsDigits(key)) {
      condition = KeyColumnPrefix_ + KeyColumn_ + " = " + key;
    }
    if (!condition.empty()) {
      try {
        ComPtr<IQvQuery> query = NewQuery(*session, data->GetDatabase());
        query->GetSQL().SetText(data->GetSQL());
        // The condition is added to the dataset's own SQL, so its joins and parameters apply to
        // the single row as they do to the list.
        AddWhereCondition(query->GetSQL(), condition, true, false);
        ApplyQueryParameters(session, *query, &data->Arguments());
        ++display_queries_;
        query->SetActive(true);
        if (query->GetEOF()) {
          // A key without a row is made visible, for example "42 - Invalid Key", unless the letter
          // N asks for an empty text.
          text = EditValidateHas(column, 'N') ? std::string() : key + " - Invalid Key";
        } else {
          const std::string separator = Separator();
          for (const std::string& name : DisplayColumns_) {
            TField* field = query->FindField(name);
            if (!field) continue;
            const std::string part = field->AsString();
            if (!text.empty() && !part.empty()) text += separator;
            text += part;
          }
        }
        query->SetActive(false);
      } catch (const std::exception&) {
        TraceClearException();
        text.clear();
      }
    }
  }
  text = CleanLine(std::move(text));
  // At the size limit the key that was added first leaves the cache; a later use does not renew
  // its place. cache_order_ holds the keys in order of adding and must change together with
  // DisplayCache_.
  if (DisplayCache_->Count() >= kDisplayCacheSize && !cache_order_.empty()) {
    if (DisplayCache_->Find(cache_order_.front(), at)) DisplayCache_->Delete(at);
    cache_order_.erase(cache_order_.begin());
  }
  DisplayCache_->AddObject(key, new TStringObject(text));
  cache_order_.push_back(key);
  return text;
}

void TQvLookDy::SetValueText(const char* text) {
  // A null text counts as an empty key. EntryKey_ keeps the loaded value, to which Escape returns.
  CurrentKey_ = EntryKey_ = text ? text : "";
  TypedText_.clear();
  SearchText_.clear();
  // Fills the box before the selection below, so the key is among the items even if no search has
  // listed it.
  FillItems();
  if (TDynamicComboBox* combo = ComboBox()) {
    TUpdatingGuard updating(*this);
    const QSignalBlocker block(combo);
    const std::string display = GetDisplayValue(CurrentKey_.c_str(), true);
    const int index = display.empty() ? -1 : combo->findText(QString::fromStdString(display), Qt::MatchFixedString);
    combo->setCurrentIndex(index);
    combo->setEditText(QString::fromStdString(display));
  }
  // Comes last: loading a value is not an edit, whatever the steps above have set.
  SetModified(false);
}

void TQvLookDy::ValueChanged(QObject* sender) {
  TDynamicComboBox* combo = ComboBox();
  // Text typed by the user and not selected from the list becomes the next search; the list is
  // only marked stale, and the query waits for the drop-down or for leaving the field.
  if (combo && Typed && combo->currentIndex() < 0) {
    TypedText_ = combo->currentText().toStdString();
    Typed = false;
    ListStale_ = true;
    // With the letter F the list opens while typing, and showPopup runs the search at once. The
    // focus test keeps a change made from elsewhere from opening it.
    if (HasCapital(ColumnComponent(), 'F') && !TypedText_.empty() && combo->hasFocus() && !combo->DroppedDown())
      combo->showPopup();
  }
  // Without notification, since the base class reports this change in the next step and it would
  // otherwise be reported twice.
  SelectFromText(false);
  TQvBaseControl::ValueChanged(sender);
}

void TQvLookDy::EnterField(QWidget* sender) {
  // After a failed exit the text, the search and the lists stay, so the user goes on where
  // StayInField stopped. Otherwise the field starts with the current value as its only listed
  // entry.
  if (!ExitFailed()) {
    TypedText_.clear();
    SearchText_.clear();
    ListStale_ = true;
    DisplayList_.reset();
    KeyToDisplay_.reset();
    DuplicateIndex_.reset();
    FillItems();
    if (TDynamicComboBox* combo = ComboBox()) {
      TUpdatingGuard updating(*this);
      const QSignalBlocker block(combo);
      const QString shown = combo->currentText();
      // The selection goes but the text stays. With TypedText_ empty as well, ExitField finds
      // nothing to search, so passing through the field runs no query.
      combo->setCurrentIndex(-1);
      combo->setEditText(shown);
    }
  }
  FocusFirst();
  TQvBaseControl::EnterField(sender);
}

// Never returns: it opens the list and throws CancelException to keep the focus in the field. The
// exit is marked as failed before that, so that the next EnterField does not discard the text.
void TQvLookDy::StayInField() {
  TDynamicComboBox* combo = ComboBox();
  if (combo && !combo->DroppedDown()) {
    const QString text = combo->currentText();
    combo->showPopup();
    const QSignalBlocker block(combo);
    combo->setEditText(text);
  }
  SetExitFailed(true);
  SetModified(true);
  throw CancelException("Restart Editor", "qvdesk");
}

void TQvLookDy::ExitField(QWidget* sender) {
  TDynamicComboBox* combo = ComboBox();
  // A hidden or disabled editor cannot ask the user anything, so its text is not resolved.
  if (combo && isEnabled() && combo->isEnabled() && isVisible() && combo->isVisible()) {
    if (combo->HandleSpecialEntry(true)) StayInField();
    const int index = combo->currentIndex();
    const std::string text = combo->currentText().toStdString();
    const bool selected = index >= 0;
    bool search = false;
    // A search is needed when text was typed but no valid key belongs to it, when the text of a
    // selected item was altered, or when an item is selected without a key. An emptied text with a
    // key still set clears the value instead.
    if (!selected && (CurrentKey_.empty() || ListStale_) && !TypedText_.empty()) search = true;
    if (selected && !CurrentKey_.empty() && !text.empty() && !SameText(text, combo->itemText(index).toStdString()))
      search = true;
    if (selected && CurrentKey_.empty() && !text.empty()) search = true;
    if (!selected && !search && !CurrentKey_.empty() && text.empty()) ClearKey();
    if (search) {
      if (TypedText_.empty()) TypedText_ = text;
      ListStale_ = true;
      // Raised for the duration of the search and lowered on both paths, so an exception leaves
      // the count balanced.
      ++QueryPlacing();
      try {
        BuildDropDown();
      } catch (...) {
        --QueryPlacing();
        throw;
      }
      --QueryPlacing();
      const bool typed_entry = HasCapital(ColumnComponent(), 'A') && !CleanLine(TypedText_).empty();
      // Exactly one candidate is accepted without asking, a typed entry allowed by the letter A
      // counting as one. With A and no rows found the sum is 0 + 1 and the typed text is taken;
      // one row found makes 1 + 1 = 2, and the user has to choose.
      if (RowCount_ + (typed_entry ? 1 : 0) != 1) {
        SelectFromText(true);
        StayInField();
      }
      {
        const QSignalBlocker block(combo);
        // Selecting the item also puts its text into the line edit, from which SelectFromText then
        // reads the key.
        combo->setCurrentIndex(0);
      }
      SelectFromText(true);
      // ClosingList keeps hidePopup from treating this close as the choice of an entry.
      ClosingList = true;
      combo->hidePopup();
      ClosingList = false;
    }
  }
  TQvBaseControl::ExitField(sender);
}

void TQvLookDy::ValidateValue() {
  TQvBaseControl::ValidateValue();
  // A list left open is closed without acting on its current entry, as the value has already been
  // validated.
  if (TDynamicComboBox* combo = ComboBox(); combo && combo->DroppedDown()) {
    ClosingList = true;
    combo->hidePopup();
    ClosingList = false;
  }
}

void TQvLookDy::InternalOnKeyDown(QObject*, int& key, Qt::KeyboardModifiers) {
  TDynamicComboBox* combo = ComboBox();
  if (!combo) return;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With the list open, Enter belongs to the combo box, which selects the highlighted item.
      // Setting `key` to 0 in the other cases marks the key as used up.
      if (combo->DroppedDown()) break;
      if (!combo->HandleSpecialEntry(true)) {
        ClosingList = true;
        combo->hidePopup();
        ClosingList = false;
      }
      key = 0;
      break;
    case Qt::Key_Escape:
      ClosingList = true;
      combo->hidePopup();
      ClosingList = false;
      // Goes back to the value last loaded by SetValueText, not to the last one selected.
      LoadText(EntryKey_.c_str());
      if (combo->lineEdit()) combo->lineEdit()->selectAll();
      key = 0;
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // The filters may depend on other fields, so they are compared before the arrow moves
      // through the items. `key` is left as it is, so the combo box still performs the move.
      const std::vector<std::string> before = LastFilters_;
      if (FilterList() != before) BuildDropDown();
      SelectFromText(true);
      break;
    }
    case Qt::Key_Delete:
      if (combo->DroppedDown()) {
        ClosingList = true;
        combo->hidePopup();
        ClosingList = false;
      }
      // Delete removes the whole value, not one character, because a partly deleted display text
      // belongs to no key. EntryKey_ is untouched, so Escape can undo it.
      CurrentKey_.clear();
      TypedText_.clear();
      SearchText_.clear();
      ListStale_ = true;
      {
        TUpdatingGuard updating(*this);
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
      }
      SetModified(true);
      key = 0;
      break;
    default: break;
  }
}

void TQvLookDy::ClearKey() {
  TypedText_.clear();
  // SetValueText overwrites EntryKey_, so the loaded value is saved in case the clearing goes
  // through it.
  const std::string entry = EntryKey_;
  TQvBaseControl::ClearValue(false);
  EntryKey_ = entry;
  SetModified(true);
}

void TQvLookDy::ClearValue(bool mark_modified) {
  TQvBaseControl::ClearValue(mark_modified);
  CurrentKey_.clear();
  // The old list may contain the removed value only because it was current, so it is rebuilt at
  // the next drop-down.
  ListStale_ = true;
}

// --- Worksheets and special entries ------------------------------------------------------------

std::int32_t TQvLookDy::GetWorksheetKey() {
  // Resolves the column's setting to a worksheet key, 0 meaning none. The result is kept as long
  // as the setting's text stays the same, so a script runs once per text and not at each drawing
  // or button test. A text that is no number throws, and nothing is kept then.
  TColumnComponent* column = ColumnComponent();
  const std::string source = column ? column->EditGridWorksheet() : std::string();
  if (worksheet_resolved_ && source == WorksheetKeySource_) return WorksheetKey_;
  std::int32_t key = 0;
  TQvConfiguration* session = Configuration();
  if (source.empty()) {
    key = 0;
  } else if (source[0] == '!') {
    // After a leading '!' the rest is a script whose result is the key. It gets the column and, if
    // the column is shown in the grid, its display column to work with.
    TOvraEnvironment* environment = EnvironmentOf(session);
    if (environment) {
      Variant result;
      TScriptCall call;
      call.self = column;
      call.sender = column;
      call.event_name = "EditGridWorksheet";
      call.script_name = "EditGridWorksheet as code";
      call.result = &result;
      if (TGridManager* grid = GetGridManager()) {
        call.grid = grid;
        const int c = grid->GetColumnIndexOfComponent(*column);
        if (c >= 0) call.column = &grid->DisplayColumnEntry(c);
      }
      environment->LoadAndExecute(source.substr(1), call);
      key = static_cast<std::int32_t>(std::stol(result.ToString()));
    }
  } else {
    key = static_cast<std::int32_t>(std::stol(source));
    TQvComponentTemplateList* templates = session ? session->ComponentsConfig().TemplateList() : nullptr;
    // A fixed key counts only if its template exists and is visible; otherwise neither the button
    // nor the entry for a new object is offered.
    TQvComponentTemplate* found = templates ? templates->FindTemplate(key) : nullptr;
    if (!found) {
      key = 0;
    } else if (!ParseBooleanValue(session, found->GetPropertyValue(session, "visible"), true)) {
      key = 0;
    }
  }
  WorksheetKey_ = key;
  WorksheetKeySource_ = source;
  worksheet_resolved_ = true;
  return key;
}

bool TQvLookDy::HasExtraButton() const {
  if (TQvBaseControl::HasExtraButton()) return true;
  // The cast is needed because GetWorksheetKey stores its result. A setting that cannot be
  // resolved is traced and simply gives no button, so drawing the field does not fail.
  auto* self = const_cast<TQvLookDy*>(this);
  std::int32_t key = 0;
  try {
    key = self->GetWorksheetKey();
  } catch (const std::exception& e) {
    TraceException(e.what());
  }
  return key > 0 && !EditValidateHas(ColumnComponent(), 'H');
}

namespace {

INotebookLink* NotebookOf(TGridManager* grid) { return grid ? grid->NotebookLink() : nullptr; }

}  // namespace

void TQvLookDy::OpenWorksheet(std::int32_t key, const std::string& value) {
  TQvConfiguration* session = Configuration();
  TColumnComponent* column = ColumnComponent();
  if (!session || !column) return;
  // The component is built only to learn its kind and its child keys; the notebook link receives
  // the key, and this instance is freed on return.
  std::unique_ptr<TQvComponent> built(session->ComponentsConfig().BuildComponent(*session, nullptr, nullptr, key, 1));
  auto* worksheet = dynamic_cast<TWorksheetComponent*>(built.get());
  auto* entry = dynamic_cast<TDataEntryComponent*>(built.get());
  if (!worksheet && !entry) {
    ReportConfigurationError(session,
                             "TQvLookDy.DoHandleButtonClick: EditGridWorksheet not a Worksheet or DataEntry "
                             "Component (" +
                                 std::to_string(column->ComponentKey()) + ")");
    return;
  }
  INotebookLink* link = NotebookOf(GetGridManager());
  if (!link) return;
  // Without a value there is no object to show, so a worksheet opens on object 0 and a data entry
  // opens empty.
  if (value.empty()) {
    if (worksheet) {
      link->OpenWorksheet(key, 0);
    } else {
      link->OpenDataEntry(key);
    }
    return;
  }
  IObjectNotebook* notebook = nullptr;
  try {
    std::int32_t sheet = key;
    if (entry) {
      const std::vector<std::int32_t> children = entry->GetChildKeys();
      // A data entry is opened on the last of its child sheets; one without children uses its own
      // key.
      sheet = children.empty() ? key : children.back();
    }
    notebook = link->CreateForObject(static_cast<std::int32_t>(std::stol(value)), sheet);
  } catch (const EQueryAbort&) {
    throw Exception("Starting the worksheet was aborted by the user.");
  } catch (const std::exception& e) {
    throw Exception(std::string("Sorry, there was a problem starting the worksheet. ") + e.what());
  } catch (...) {
    throw Exception("Sorry, there was a problem starting the worksheet.");
  }
  if (!notebook) return;
  AddNotebookToRecentItems(*link, notebook->SectionSetObject().Get());
}

bool TQvLookDy::DoHandleButtonClick(QObject* sender) {
  TDynamicComboBox* combo = ComboBox();
  // Typed text that has no key yet is looked up first, so that the button acts on the matching
  // value and not on an empty one.
  if (GetModified() && CurrentKey_.empty() && combo && combo->currentIndex() < 0 && !combo->currentText().isEmpty() &&
      isEnabled() && combo->isEnabled() && isVisible() && combo->isVisible()) {
    BuildLists(combo->currentText().toStdString());
    FillItems();
    InnerChanged(inner_);
  }
  const bool ran = TQvBaseControl::DoHandleButtonClick(sender);
  // A click the base class has handled ends here; the worksheet opens only when nothing else has
  // answered it.
  if (ran) return ran;
  const std::int32_t key = GetWorksheetKey();
  if (key > 0) OpenWorksheet(key, GetDataValue());
  return ran;
}

// Creates an object named after the typed text in a modal window and takes its key as the value.
// Every path that yields no object puts the typed text back, since HandleSpecialEntry has already
// cleared the box.
void TQvLookDy::HandleNewObject() {
  TDynamicComboBox* combo = ComboBox();
  const std::int32_t key = GetWorksheetKey();
  if (key <= 0) {
    if (combo) combo->RestoreTypedText();
    return;
  }
  TQvConfiguration* session = Configuration();
  TColumnComponent* column = ColumnComponent();
  if (!session || !column || !combo) return;
  INotebookLink* link = NotebookOf(GetGridManager());
  IObjectNotebook* notebook = nullptr;
  {
    std::unique_ptr<TQvComponent> built(session->ComponentsConfig().BuildComponent(*session, nullptr, nullptr, key, 1));
    if (dynamic_cast<TWorksheetComponent*>(built.get())) {
      if (link) notebook = link->CreateAddObject(combo->SavedText, key);
    } else if (dynamic_cast<TDataEntryComponent*>(built.get())) {
      if (link) notebook = link->CreateDataEntryNamed(combo->SavedText, key);
    } else {
      ReportConfigurationError(session,
                               "TQvLookDy.HandleNewObject: EditGridWorksheet not a Worksheet or DataEntry "
                               "Component (" +
                                   std::to_string(column->ComponentKey()) + ")");
      combo->RestoreTypedText();
      return;
    }
  }
  if (!notebook) {
    combo->RestoreTypedText();
    return;
  }
  // Closes the notebook on every way out, also when the dialog or the steps after it throw.
  struct TCloser {
    IObjectNotebook* notebook;
    ~TCloser() { notebook->Close(); }
  } closer{notebook};
  // Without a parent the window becomes top-level and can be shown modally; passing its flags
  // again keeps setParent from resetting them.
  if (QWidget* window = notebook->Window()) window->setParent(nullptr, window->windowFlags());
  int result = 0;
  {
    // A close without a result counts as Cancel: showing it again would never end.
    TModalStateGuard modal(MainWindowOfSession(session));
    result = notebook->ShowModal();
  }
  // Anything but OK, or a key of 0, counts as no new object.
  const std::int32_t object = result == mrOk ? notebook->HeaderObjectKey() : 0;
  if (object > 0) {
    const std::string new_key = std::to_string(object);
    const std::string display = CleanLine(GetDisplayValue(new_key.c_str(), true));
    // The new entry goes into the existing lists, so it can be selected without another query. The
    // lists may be absent, as EnterField drops them.
    if (DisplayList_) DisplayList_->AddObject(display, new TStringObject(new_key));
    if (KeyToDisplay_) KeyToDisplay_->AddObject(new_key, new TStringObject(display));
    CurrentKey_ = new_key;
    if (!inner_) CreateControl();
    ShowItems();
    if (TDynamicComboBox* box = ComboBox()) {
      // Index and text are set silently, so the new value is reported once, by the InnerChanged
      // call below.
      TUpdatingGuard updating(*this);
      const QSignalBlocker block(box);
      box->setCurrentIndex(box->findText(QString::fromStdString(display), Qt::MatchFixedString));
      box->setEditText(QString::fromStdString(display));
    }
    InnerChanged(inner_);
    EditModified_ = true;
  } else {
    combo->RestoreTypedText();
  }
}

void TQvLookDy::ShowAll() {
  TDynamicComboBox* combo = ComboBox();
  if (!combo) return;
  {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(-1);
  }
  // Searches with an empty text, so only the filters restrict the list; what the user typed
  // returns to the box afterwards.
  BuildLists(std::string());
  FillItems();
  combo->RestoreTypedText();
  QApplication::processEvents();
  // The handled events may have marked the list stale, and showPopup would then rebuild it with
  // TypedText_ and lose the full list.
  ListStale_ = false;
  combo->showPopup();
}

void TQvLookDy::SoundexSearch() {
  TDynamicComboBox* combo = ComboBox();
  if (!combo) return;
  // There must be a plain search to repeat; a text that begins with '~' is already a soundex
  // search.
  if (SearchText_.empty() || SearchText_[0] == '~') {
    combo->RestoreTypedText();
    return;
  }
  // The prefix sends the text through the criterion branch of BuildLists: "smith" becomes
  // "~smith". This also becomes SearchText_, so ShowItems does not offer the soundex entry again.
  const std::string search = "~" + SearchText_;
  {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(-1);
  }
  BuildLists(search);
  FillItems();
  combo->RestoreTypedText();
  QApplication::processEvents();
  // As in ShowAll, this keeps showPopup from replacing the result with a search for the typed
  // text.
  ListStale_ = false;
  combo->showPopup();
}

}  // namespace qv
