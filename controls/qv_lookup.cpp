/*
 * Puts combo boxes into form fields: a plain one whose value is the text itself, and a lookup
 * whose value is a key shown as a display text. The list data set is opened once and filtered;
 * BuildLists turns its rows into Items_, and ShowItems or SelectDisplay copies these into the
 * widget. User changes come back through ValueChanged and TextChanged, while loads run with
 * signals blocked. AppliedFilter_ ties these steps together: it records the filter last set on the
 * data set, and a difference from the wanted filter makes the next BuildLists list again.
 */
#include "controls/qv_lookup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstring>
#include <tuple>

#include "config/components_config.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "controls/clipboard_exchange.h"
#include "database/data_server/db_server.h"
#include "foundation/program_errors.h"
#include "foundation/standard_helpers.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/field_script_depth.h"

namespace qv {

namespace {

// The key of an entry of the list by display.
std::string KeyAt(const TStringList& list, int index) {
  // A separator has no object, so the cast gives null and its key is empty.
  const auto* entry = dynamic_cast<const TLookupEntry*>(list.Objects(index));
  return entry ? entry->Key : std::string();
}

// True for the ordinals 2 to 4 and 6 to 8, not for 5, so the answer rests on the order of the
// TFieldType values. FormatDisplayValue uses it to decide whether a key goes into a filter without
// quotes.
bool IsNumericType(TFieldType type) { return (type >= 2 && type <= 4) || (type >= 6 && type <= 8); }

}  // namespace

// Each character of `separators` splits on its own. "a, ,b" split at "," gives "a" and "b", or
// "a", "" and "b" with keep_empty. An empty text gives no part, or one empty part with keep_empty.
std::vector<std::string> SplitTrimmed(const std::string& text, const char* separators, bool keep_empty) {
  std::vector<std::string> parts;
  std::string part;
  const auto flush = [&] {
    std::string t = Trim(part);
    if (keep_empty || !t.empty()) parts.push_back(std::move(t));
    part.clear();
  };
  for (char c : text) {
    if (std::strchr(separators, c)) {
      flush();
    } else {
      part += c;
    }
  }
  // The last part has no separator behind it and would be lost without this call.
  flush();
  return parts;
}

// Drops the first qualifier alone: "a.b.c" becomes "b.c", and a name without a dot comes back
// whole.
std::string AfterFirstDot(const std::string& name) {
  const std::size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Makes a text fit for one line of the list: each CR LF pair becomes one blank and the ends are
// trimmed, so "a\r\nb " becomes "a b". A CR or LF standing alone inside the text stays.
std::string CleanLine(std::string text) {
  // Most texts hold no line break and no outer blank: they come back as they are.
  const bool has_break = text.find("\r\n") != std::string::npos;
  // Control characters count as blanks too. The cast keeps bytes above 127, as in UTF-8 letters,
  // from comparing as negative numbers and being taken for blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  if (!has_break && (text.empty() || (!blank(text.front()) && !blank(text.back())))) return text;
  if (!has_break) return Trim(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      // Steps over the LF of the pair, which the blank has already replaced.
      ++i;
    } else {
      out += text[i];
    }
  }
  return Trim(out);
}

// The column's letters count in either case, but `letter` must be a capital because the column's
// text is compared in capitals. Without a column the answer is false.
bool EditValidateHas(const TColumnComponent* column, char letter) {
  return column && UpperCase(column->EditValidate()).find(letter) != std::string::npos;
}

// --- TQvCombo ----------------------------------------------------------------------------------

TQvCombo::TQvCombo(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvBaseControl(column, configuration), Items_(std::make_unique<TQvStringList>()) {
  filter_keys_ = true;
}

TQvCombo::~TQvCombo() {
  // The combo box goes after this part of the editor: the text it completes when it loses the
  // focus on the way out must not reach an editor that is half gone.
  if (TQvComboBox* combo = ComboBox()) {
    QObject::disconnect(combo, nullptr, this, nullptr);
    if (QLineEdit* edit = combo->lineEdit()) QObject::disconnect(edit, nullptr, this, nullptr);
  }
}

TQvComboBox* TQvCombo::ComboBox() const { return dynamic_cast<TQvComboBox*>(inner_.data()); }

// Builds, opens and sorts the list data set on the first call; later calls return what that call
// left. Null means that there is no column, session or matching component, so callers have to test
// the result.
TDataSetComponent* TQvCombo::GetDataset() {
  if (ListDataSet_ || dataset_tried_) return ListDataSet_.get();
  // Set before the work starts, so that a missing data set is looked for and reported once, not at
  // each call.
  dataset_tried_ = true;
  TColumnComponent* column = ColumnComponent();
  TQvConfiguration* session = Configuration();
  if (!column || !session) return nullptr;
  const std::string key = std::to_string(column->EditDataSet());
  TTraceSection section(trace_label_, {key, column->ComponentName()});
  try {
    TQvComponent* built = session->ComponentsConfig().BuildComponent(*session, nullptr, column, column->EditDataSet(),
                                                                     -1, {"InstanceID=-1", "ShareData=1"});
    TDataSetComponent* data = built ? VerifyComponentClass<TDataSetComponent>(built) : nullptr;
    if (!data) {
      ReportConfigurationError(session, "DataSet " + key + " in component " + column->ComponentName() + " not found.");
      return nullptr;
    }
    // Taken over before Open, so that the data set has its owner if opening throws.
    ListDataSet_.reset(data);
    data->SetInstanceID(-1);
    data->SetShareData(true);
    data->Open();
    // A sort set here fixes the order of the rows, and IsSorted then answers false so that the
    // list keeps it. Names the data set does not know are passed over.
    if (!column->EditSortColumn().empty()) {
      data->ClearSort();
      for (const std::string& name : SplitTrimmed(column->EditSortColumn(), ",;")) {
        const int index = data->GetColumnIndex(name);
        if (index >= 0) data->AddToSort(nullptr, index, true);
      }
      data->Sort();
    }
    // Makes FormatDisplayValue ask the data set for a key's row, when Validate() holds, instead of
    // relying on the rows listed.
    if (column->GetExternalPropertyCount() > 0) DynamicList_ = true;
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
  return ListDataSet_.get();
}

// With the letter M the filter holds one section for each part between semicolons, so "a;b;c" has
// three. Without M it counts as one section, whatever semicolons it holds.
int TQvCombo::SectionCount() const {
  TColumnComponent* column = ColumnComponent();
  if (!column || !EditValidateHas(column, 'M')) return 1;
  const std::string& filter = column->EditDataSetFilter();
  return 1 + static_cast<int>(std::count(filter.begin(), filter.end(), ';'));
}

// The list is sorted by text when nothing else gives an order: no sort on the data set, a single
// section and no letter U. Sorting several sections would mix their rows and move the separators.
bool TQvCombo::IsSorted() {
  TDataSetComponent* data = GetDataset();
  if (data && data->HasSort()) return false;
  return SectionCount() == 1 && !EditValidateHas(ColumnComponent(), 'U');
}

// A section whose filter text starts with '-' is a separator. With M and the filter "a;-;b", index
// 1 walks past "a", stops at "-" and answers true. An index past the end gets the last section.
bool TQvCombo::IsSeparatorSection(int index) const {
  TColumnComponent* column = ColumnComponent();
  if (!column) return false;
  const std::string& filter = column->EditDataSetFilter();
  std::string text = filter;
  if (EditValidateHas(column, 'M')) {
    int at = 0;
    std::size_t start = 0;
    // Runs one step past the end, so that the last section, which has no semicolon behind it, is
    // cut out as well.
    for (std::size_t i = 0; i <= filter.size(); ++i) {
      if (i == filter.size() || filter[i] == ';') {
        text = filter.substr(start, i - start);
        if (at == index) break;
        ++at;
        start = i + 1;
      }
    }
  }
  return !text.empty() && text[0] == '-';
}

std::string TQvCombo::SectionFilter(int) {
  return ColumnComponent() ? ColumnComponent()->EditDataSetFilter() : std::string();
}

// Refills Items_ from the data set. True tells the caller that the list is new and the widget has
// to be filled again.
bool TQvCombo::BuildLists() {
  // Several sections are listed afresh at each call, because AppliedFilter_ holds the filter of
  // the last section listed and says nothing about the others.
  if (items_built_ && SectionFilter(0) == AppliedFilter_ && SectionCount() == 1) return false;
  Items_ = std::make_unique<TQvStringList>();
  items_built_ = true;
  // Set before the rows are added, so that each one goes to its sorted place. Rows with equal
  // texts are all kept.
  if (IsSorted()) {
    Items_->SetSorted(true);
    Items_->SetDuplicates(dupAccept);
  }
  TDataSetComponent* data = GetDataset();
  TColumnComponent* column = ColumnComponent();
  if (!data || !column) return true;
  const int sections = SectionCount();
  for (int s = 0; s < sections; ++s) {
    // A separator section lists no rows: its filter is not applied.
    if (IsSeparatorSection(s)) {
      // A separator is an empty item. As the last section it would separate nothing, so none is
      // added there.
      if (s < sections - 1) Items_->Add("");
      continue;
    }
    const std::string filter = SectionFilter(s);
    try {
      data->SetFilter(filter);
    } catch (const std::exception& e) {
      ReportConfigurationError(Configuration(), std::string("TQvCombo.BuildLists: Invalid Filter: ") + e.what() +
                                                    " in component " + std::to_string(column->EditDataSet()));
    }
    // Read back from the data set instead of copied from `filter`, since the two can differ after
    // a failed SetFilter.
    AppliedFilter_ = data->GetFilter();
    const int display = data->GetColumnIndex(column->EditDisplayColumns());
    if (display < 0) {
      ReportConfigurationError(Configuration(),
                               "TQvCombo.BuildLists: Invalid display columns: " + column->EditDisplayColumns());
      continue;
    }
    // A section without rows takes back the separator put before it: for "a;-;b" with no row for
    // b, the list ends with the rows of a.
    const int rows = data->GetRecordCount();
    if (rows == 0 && sections > 1 && Items_->Count() > 0 && Items_->Strings(Items_->Count() - 1).empty())
      Items_->Delete(Items_->Count() - 1);
    for (int row = 0; row < rows; ++row) Items_->Add(data->GetAsString(display, row));
  }
  return true;
}

// Stores the widget's text in CurrentText_, from which GetValueText answers. The argument has no
// effect here; the lookup's version uses it to skip its test for an unchanged key.
void TQvCombo::TextChanged(bool) {
  EditModified_ = true;
  if (TQvComboBox* combo = ComboBox()) CurrentText_ = combo->currentText().toStdString();
}

TQvComboBox* TQvCombo::MakeComboBox() {
  auto* combo = new TQvComboBox();
  combo->setEditable(true);
  // Without this Qt would add a typed text to the list when Enter is pressed.
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

// Replaces the widget's items by Items_ and puts the shown text, the selection and the caret back
// as they were.
void TQvCombo::ShowItems() {
  TQvComboBox* combo = ComboBox();
  if (!combo) return;
  TUpdatingGuard updating(*this);
  // Clearing and refilling change the current index. With the signals on, that would reach
  // InnerChanged as if the user had chosen something.
  const QSignalBlocker block(combo);
  const QString shown = combo->currentText();
  // The edit part's selection survives the new items: the editor entered with its text selected,
  // and a key typed next replaces that text instead of adding to it.
  QLineEdit* edit = combo->lineEdit();
  const int selection_start = edit ? edit->selectionStart() : -1;
  const int selection_length = edit ? edit->selectionLength() : 0;
  const int cursor = edit ? edit->cursorPosition() : 0;
  combo->clear();
  QStringList texts;
  texts.reserve(Items_->Count());
  for (int i = 0; i < Items_->Count(); ++i) texts << QString::fromStdString(Items_->Strings(i));
  combo->addItems(texts);
  // This match ignores letter case, so the box may now show the item's spelling. With "ABC" listed
  // and "abc" typed, the item is made current and setEditText below brings "abc" back.
  combo->setCurrentIndex(combo->findText(shown, Qt::MatchFixedString));
  if (!combo->isEditable()) return;
  combo->setEditText(shown);
  // The saved positions belong to the saved text; on another text they could point anywhere.
  if (!edit || edit->text() != shown) return;
  if (selection_start >= 0 && selection_length > 0) {
    // The caret at the selection's far end, where the selection ended (selectAll leaves it at the end).
    if (cursor == selection_start)
      edit->setSelection(selection_start + selection_length, -selection_length);
    else
      edit->setSelection(selection_start, selection_length);
  } else {
    edit->setCursorPosition(cursor);
  }
}

// Makes the widget on the first call and keeps it on later ones, so that the signals are connected
// once. They are connected after the base's creation, which therefore cannot set off InnerChanged
// through them.
bool TQvCombo::CreateControl() {
  // A lookup takes this path too but fills its widget in SelectDisplay, so the list steps here are
  // left to the plain combo.
  const bool combo_itself = dynamic_cast<TQvLookup*>(this) == nullptr;
  try {
    TUpdatingGuard updating(*this);
    const bool fresh = !inner_;
    if (fresh) {
      TQvComboBox* combo = MakeComboBox();
      inner_ = combo;
      if (QLineEdit* edit = combo->lineEdit()) {
        // textEdited comes from the user's typing alone, so the setText below does not call this
        // handler again.
        QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
          // Typed letters follow the column's CharCase (0 as typed, 1 capitals, 2 small letters).
          const int char_case = GetCharCase();
          if (char_case == 0 || dynamic_cast<TQvLookup*>(this)) return;
          const QString cased = char_case == 1 ? text.toUpper() : text.toLower();
          if (cased == text) return;
          if (QComboBox* box = ComboBox()) {
            QLineEdit* line = box->lineEdit();
            // setText moves the caret to the end. Without putting it back, a letter typed in the
            // middle of a word would throw the caret behind the word.
            const int at = line->cursorPosition();
            line->setText(cased);
            line->setCursorPosition(at);
          }
        });
      }
    }
    if (combo_itself) BuildLists();
    const bool made = TQvBaseControl::CreateControl();
    if (fresh) {
      TQvComboBox* combo = ComboBox();
      const auto changed = [this] {
        // Qt does not support exceptions passing through its signal delivery, so they are caught
        // and reported here.
        try {
          InnerChanged(inner_);
        } catch (...) {
          ReportMessageException(nullptr, std::current_exception());
        }
      };
      QObject::connect(combo, &QComboBox::currentIndexChanged, this, changed);
      // Edited text is a value for the plain combo alone; a lookup changes its key through the
      // current index.
      QObject::connect(combo, &QComboBox::editTextChanged, this, [this, changed](const QString&) {
        if (!dynamic_cast<TQvLookup*>(this)) changed();
      });
      combo->OnClear = [this] {
        if (auto* lookup = dynamic_cast<TQvLookup*>(this)) {
          lookup->ClearValue(false);
          InnerChanged(inner_);
        } else {
          ClearValue(false);
        }
      };
      combo->setPalette(palette());
      combo->setFont(font());
    }
    // Comes after the base's creation, so that a text loaded there is kept as the shown text and
    // matched against the new items.
    if (combo_itself) ShowItems();
    return made;
  } catch (const std::exception& e) {
    TraceException(e.what());
    // A step that failed after the widget was made still counts as created, since the widget is
    // there to be used.
    return inner_ != nullptr;
  }
}

std::string TQvCombo::GetValueText() { return inner_ ? CurrentText_ : std::string(); }

// Shows a loaded value without treating it as an edit. Null counts as empty. A value that is not
// in the list clears the current index and still appears in the edit part.
void TQvCombo::SetValueText(const char* text) {
  const std::string value = text ? text : "";
  if (TQvComboBox* combo = ComboBox()) {
    TUpdatingGuard updating(*this);
    const QSignalBlocker block(combo);
    const QString shown = QString::fromStdString(value);
    combo->setCurrentIndex(combo->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    combo->setEditText(shown);
  }
  // Set by hand because the blocked signals do not lead to TextChanged. It also holds the value
  // when there is no widget yet.
  CurrentText_ = value;
  SetModified(false);
}

void TQvCombo::ValueChanged(QObject* sender) {
  TQvBaseControl::ValueChanged(sender);
  TextChanged(false);
}

void TQvCombo::InternalOnKeyDown(QObject*, int&, Qt::KeyboardModifiers) {}

// The wanted filter can change between two visits to the field, so the list is checked on entry.
// BuildLists answers false when it still fits, and the widget is then left alone. A lookup checks
// its list in DropDownList and on the arrow keys instead.
void TQvCombo::EnterField(QWidget* sender) {
  TQvBaseControl::EnterField(sender);
  if (dynamic_cast<TQvLookup*>(this)) return;
  TGridManager* grid = GetGridManager();
  if (grid && grid->GetDisplayMode() == dmTabular && SectionFilter(0) != AppliedFilter_) {
    if (BuildLists()) ShowItems();
  } else if (BuildLists()) {
    ShowItems();
  }
}

void TQvCombo::SetInnerMaxLength(int limit) {
  // No limit (0 or less) becomes 32767, the usual maximum of a QLineEdit. A lookup's box is not
  // editable and has no edit part, so nothing is set there.
  if (TQvComboBox* combo = ComboBox(); combo && combo->lineEdit())
    combo->lineEdit()->setMaxLength(limit > 0 ? limit : 32767);
}

void TQvCombo::SetColor(std::int32_t color) {
  TQvComboBox* combo = ComboBox();
  // Remembered because the selection may move while the base sets the colour. It is put back with
  // signals blocked, so that a new colour is not taken for a new value.
  const int index = combo ? combo->currentIndex() : -1;
  TQvBaseControl::SetColor(color);
  if (combo && combo->currentIndex() != index) {
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
  }
}

void TQvCombo::PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) {
  // Reset first, so that an edit made in the cell the editor comes from does not mark the new cell
  // as modified.
  EditModified_ = false;
  TQvBaseControl::PlaceInCell(parent, cell_rect, text);
}

void TQvCombo::ClearValue(bool mark_modified) {
  TQvBaseControl::ClearValue(mark_modified);
  // GetValueText answers from this text and not from the widget, so it has to be emptied as well.
  CurrentText_.clear();
}

// --- TQvLookupComboBox -------------------------------------------------------------------------

void TQvLookupComboBox::showPopup() {
  // The list is brought up to date before it opens. If that fails, the error is reported and the
  // popup opens with the items the box has.
  if (lookup_) {
    try {
      lookup_->DropDownList();
    } catch (...) {
      ReportMessageException(nullptr, std::current_exception());
    }
  }
  TQvComboBox::showPopup();
}

void TQvLookupComboBox::keyPressEvent(QKeyEvent* event) {
  // Copy, cut and paste go to the lookup, which puts the key on the clipboard beside its display
  // text; the box's own handling knows nothing of keys.
  if (lookup_) {
    if (event->matches(QKeySequence::Copy)) return lookup_->CopyToClipboard(event->key(), event->modifiers());
    if (event->matches(QKeySequence::Cut)) return lookup_->CutToClipboard(event->key(), event->modifiers());
    if (event->matches(QKeySequence::Paste)) return lookup_->PasteFromClipboard();
  }
  TQvComboBox::keyPressEvent(event);
}

// --- TQvLookup ---------------------------------------------------------------------------------

TQvLookup::TQvLookup(TColumnComponent* column, TQvConfiguration* configuration, bool look_type)
    : TQvCombo(column, configuration), LookType_(look_type) {
  // Has to be set before GetDataset is called below, which opens its trace section with this
  // label.
  trace_label_ = "Initializing Lookup Dataset %1(%2)";
  // Entries_ owns the objects of Items.
  Items_ = std::make_unique<TStringList>();
  TDataSetComponent* data = GetDataset();
  // Without a data set the column names stay empty; methods that need rows test GetDataset again.
  if (!data || !column) return;
  formats_display_ = true;
  sort_by_display_ = true;
  DisplayColumns_ = SplitTrimmed(column->EditDisplayColumns(), ",");
  KeyColumn_ = column->EditLookupColumn();
  TDBServer* server = data->Server();
  // Brings a configured name to the form used for finding columns: a bare name is qualified by the
  // server, then the part up to the first dot is dropped.
  const auto qualify = [server](std::string name) {
    if (server && name.find('.') == std::string::npos) {
      try {
        name = server->QualifyColumnName(name);
      } catch (const std::exception&) {
        // The name stays as written.
      }
    }
    return AfterFirstDot(name);
  };
  for (std::string& name : DisplayColumns_) name = qualify(name);
  KeyColumn_ = qualify(KeyColumn_);
  // Called for its side effect: it sets DynamicList_ when the filter has several parts or the rows
  // can be disabled. The data set has to be there already, as the second test reads its columns.
  SectionFilter(0);
}

TQvComboBox* TQvLookup::MakeComboBox() {
  auto* combo = new TQvLookupComboBox(this);
  // The user picks from the list and types no text, so there is no edit part, and CreateControl
  // connects no handler for typed letters.
  combo->setEditable(false);
  return combo;
}

bool TQvLookup::CreateControl() {
  const bool made = TQvCombo::CreateControl();
  try {
    if (TQvComboBox* combo = ComboBox()) combo->ReadOnly = LookType_;
  } catch (const std::exception& e) {
    TraceException(e.what());
  }
  return made;
}

// Gives the filter for one section; Validate() decides between two forms. Without M and D, "a =
// 1;b = 2" gives "a = 1" when Validate() holds and "b = 2" otherwise. It also switches
// DynamicList_ on where needed and does not switch it off.
std::string TQvLookup::SectionFilter(int index) {
  TColumnComponent* column = ColumnComponent();
  if (!column) return {};
  std::string text = column->EditDataSetFilter();
  if (EditValidateHas(column, 'M')) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
      if (c == ';') {
        parts.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
    parts.push_back(part);
    // The index is held within the sections: a negative one gives the first, one past the end the
    // last. There is at least one part, since the text behind the last semicolon is added even
    // when empty.
    text = parts[std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), parts.size() - 1)];
    DynamicList_ = true;
  }
  std::string entry_filter = text;
  std::string query_filter = text;
  if (!EditValidateHas(column, 'D') && text.find(';') != std::string::npos) {
    const std::string& whole = column->EditDataSetFilter();
    const std::size_t semi = whole.find(';');
    entry_filter = whole.substr(0, semi);
    query_filter = whole.substr(semi + 1);
    DynamicList_ = true;
  }
  // Read directly, not through GetDataset, so that asking for a filter does not build the data
  // set.
  TDataSetComponent* data = ListDataSet_.get();
  if (!EditValidateHas(column, 'X') && data && data->GetColumnIndex("disabled") >= 0) {
    DynamicList_ = true;
    // The brackets keep an "or" in the configured filter from letting disabled rows through: "a or
    // b" becomes "(a or b) and (disabled <> 'Y')". The form used without Validate() does not get
    // this condition.
    entry_filter = entry_filter.empty() ? "disabled <> 'Y'" : "(" + entry_filter + ") and (disabled <> 'Y')";
  }
  return Validate() ? entry_filter : query_filter;
}

// The column's Format goes between the display columns, with one blank as the default. Leading
// blanks are repeated at the end, so " -" becomes " - " and "," stays ",".
std::string TQvLookup::Separator() const {
  TColumnComponent* column = ColumnComponent();
  std::string separator = column && !column->GetFormat().empty() ? column->GetFormat() : " ";
  if (separator != " ") {
    const std::size_t leading = separator.find_first_not_of(' ');
    // A separator made of blanks alone has no other character to find, so its whole length is
    // added and it doubles.
    separator.append(leading == std::string::npos ? separator.size() : leading, ' ');
  }
  return separator;
}

// Finds the display columns once for a whole run of rows. An unknown column is reported and left
// out, so the text is made of the others. The data set must exist; both callers test that first.
std::vector<TQvLookup::TDisplayColumn> TQvLookup::DisplayColumnIndexes(const char* reporter) {
  std::vector<TDisplayColumn> columns;
  TDataSetComponent* data = ListDataSet_.get();
  for (const std::string& name : DisplayColumns_) {
    const int index = data->GetColumnIndex(name);
    if (index < 0) {
      ReportConfigurationError(Configuration(), std::string(reporter) + ": Invalid display column '" + name + "'");
      continue;
    }
    // Only blobs and byte columns show another text than their cell's own.
    const TFieldType type = data->GetColumnType(index);
    const bool own_text =
        type != ftBlob && type != ftOraBlob && type != ftGraphic && type != ftBytes && type != ftVarBytes;
    columns.push_back({index, own_text});
  }
  return columns;
}

// Joins one row's display columns. Empty parts take no separator with them: "A", "" and "B" joined
// by " - " give "A - B".
std::string TQvLookup::RowDisplay(const std::vector<TDisplayColumn>& columns, int row, const std::string& separator) {
  std::string text;
  for (const TDisplayColumn& c : columns) {
    if (c.own_text) {
      const char* part = ListDataSet_->GetAsPChar(c.index, row);
      if (!part || !*part) continue;
      if (!text.empty()) text += separator;
      text += part;
    } else {
      const std::string part = ListDataSet_->GetAsString(c.index, row);
      if (!text.empty() && !part.empty()) text += separator;
      text += part;
    }
  }
  return text;
}

// Makes the entry's text unique in the list, since a chosen item is traced back to its key by
// text. Listed_ keeps the next number to try for each text. Of three rows "Smith", the first
// stays, the second becomes "Smith (2)" and moves the number to 3, and the third becomes "Smith
// (3)".
void TQvLookup::ListDisplay(TLookupEntry& entry) {
  // No insertion below grows the table, so that `suffix` stays in place.
  Listed_.Reserve(Listed_.Size() + 2);
  // Empty texts are listed as one empty view (a separator's text among them).
  const std::string_view text = entry.Display.empty() ? std::string_view() : std::string_view(entry.Display);
  const auto [suffix, fresh] = Listed_.TryEmplace(text, 2);
  // An empty text counts as taken once a separator is listed, though it is new to the table.
  // Otherwise a search for it could find the separator, which has no key.
  if (fresh && !(text.empty() && SeparatorsListed_ > 0)) return;
  // Listed texts stay listed while the lists are built, so the suffixes found taken for a text
  // need not be tried again. Each candidate is made in the entry's own text, which the table
  // then views.
  const std::size_t base = entry.Display.size();
  // Room for the longest suffix, " (100)", which has six characters. The table keeps a view of
  // this text, so its buffer must not move once the text is listed.
  entry.Display.reserve(base + 6);
  for (int next = *suffix; next <= 100; ++next) {
    entry.Display.resize(base);
    entry.Display += " (";
    entry.Display += std::to_string(next);
    entry.Display += ')';
    // Fails when another row already has this very text, such as a real "Smith (2)"; the next
    // number is then tried.
    if (Listed_.TryEmplace(entry.Display, 2).second) {
      *suffix = next + 1;
      return;
    }
  }
  // No number up to 100 was free, so the text goes back to its plain form. Setting the next number
  // to 101 spares later rows the same search.
  entry.Display.resize(base);
  *suffix = 101;
}

const TLookupEntry* TQvLookup::EntryOfKey(const std::string& key) const {
  const TLookupEntry* const* entry = KeyIndex_.Find(key);
  return entry ? *entry : nullptr;
}

// Adds one entry outside BuildLists, for a key that the list lacks. Use the returned text to
// select it, since it may have been cleaned or numbered.
const std::string& TQvLookup::AddPair(std::string display, std::string key) {
  // Items_, KeyIndex_ and Listed_ hold the address of this entry or a view of its text, so
  // Entries_ must not move its elements when it grows.
  TLookupEntry& entry = Entries_.emplace_back(std::move(key), CleanLine(std::move(display)));
  ListDisplay(entry);
  Items_->AddObject(entry.Display, &entry);
  // Over an entry of the same key: the key finds the entry added last.
  KeyIndex_.InsertOrAssign(entry.Key, &entry);
  return entry.Display;
}

// Builds the list and the index from key to entry together. True means that both are new, so entry
// pointers taken before are void and the widget's items are out of date.
bool TQvLookup::BuildLists() {
  TColumnComponent* column = ColumnComponent();
  const std::string separator = Separator();
  TDataSetComponent* data = GetDataset();
  if (!data || !column) return false;
  const std::string first = SectionFilter(0);
  if (items_built_ && first == AppliedFilter_ && SectionCount() <= 1) return false;
  // The lists that point into Entries_ are emptied before the entries themselves, so that none of
  // them refers to a destroyed entry.
  Items_ = std::make_unique<TStringList>();
  KeyIndex_.Clear();
  Listed_.Clear();
  Entries_.clear();
  SeparatorsListed_ = 0;
  // The rows are gathered in row order first and go into the lists in their sorted order, so
  // that switching the lists to sorted needs no sort. Separators are entries without object.
  std::vector<TLookupEntry*> rows_listed;
  // The count under the filter set so far is just a guess at the size; the rows are counted again
  // for each section.
  rows_listed.reserve(static_cast<std::size_t>(data->GetRecordCount()));
  // Each row lists one text (its own or a numbered one).
  Listed_.Reserve(static_cast<std::size_t>(data->GetRecordCount()) + 1);
  KeyIndex_.Reserve(static_cast<std::size_t>(data->GetRecordCount()));
  items_built_ = true;
  TTraceSection section("Populating array for lookup dataset %1(%2) for column %3(%4)",
                        {data->ComponentName(), std::to_string(data->ComponentKey()), column->ComponentName(),
                         std::to_string(column->ComponentKey())});
  try {
    const int sections = SectionCount();
    for (int s = 0; s < sections; ++s) {
      // A separator section lists no rows: its filter is not applied.
      if (IsSeparatorSection(s)) {
        if (s < sections - 1) {
          // A null stands for the separator. The count beside it tells ListDisplay that the empty
          // text is taken, so the two have to change together.
          rows_listed.push_back(nullptr);
          ++SeparatorsListed_;
        }
        continue;
      }
      const std::string filter = s == 0 ? first : SectionFilter(s);
      try {
        data->SetFilter(filter);
      } catch (const std::exception& e) {
        section.Fail(e.what());
        ReportConfigurationError(Configuration(), std::string("TQvLookup.BuildLists: Invalid Filter: ") + e.what() +
                                                      " in component " + std::to_string(column->ComponentKey()));
      }
      AppliedFilter_ = data->GetFilter();
      const int key_index = data->GetColumnIndex(KeyColumn_);
      if (key_index < 0) {
        ReportConfigurationError(Configuration(), "TQvLookup.BuildLists: Invalid lookup column '" + KeyColumn_ + "'");
        continue;
      }
      const std::vector<TDisplayColumn> display_indexes = DisplayColumnIndexes("TQvLookup.BuildLists");
      const int rows = data->GetRecordCount();
      // A section without rows removes the separator before it and lowers the count with it.
      if (rows == 0 && sections > 1 && !rows_listed.empty() && !rows_listed.back()) {
        --SeparatorsListed_;
        rows_listed.pop_back();
      }
      for (int row = 0; row < rows; ++row) {
        TLookupEntry& entry = Entries_.emplace_back(data->GetAsString(key_index, row),
                                                    CleanLine(RowDisplay(display_indexes, row, separator)));
        ListDisplay(entry);
        // Of rows of one key the first is found.
        KeyIndex_.TryEmplace(entry.Key, &entry);
        rows_listed.push_back(&entry);
      }
    }
    TStringList& list = *Items_;
    list.SetCapacity(static_cast<int>(rows_listed.size()));
    const auto add = [&](std::size_t i) {
      TLookupEntry* entry = rows_listed[i];
      if (entry) {
        list.AddObject(entry->Display, entry);
      } else {
        list.Add("");
      }
    };
    if (IsSorted()) {
      std::vector<std::string_view> texts;
      texts.reserve(rows_listed.size());
      for (const TLookupEntry* entry : rows_listed) texts.push_back(entry ? entry->Display : std::string_view());
      // The texts have to come in the order the list itself uses, because SetSorted(true) then
      // relies on it and IndexOf searches by it.
      for (std::size_t i : CompareTextOrder(texts)) add(i);
      list.SetDuplicates(dupAccept);
      list.SetSorted(true);
    } else {
      // Unsorted lists keep the order of the sections and, within them, of the data set's rows.
      for (std::size_t i = 0; i < rows_listed.size(); ++i) add(i);
    }
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
  return true;
}

// Makes the item with this text current without raising a change. The widget is filled again when
// it is marked stale or its count differs, because the index found in Items_ is used directly as
// the widget's index.
void TQvLookup::SelectDisplay(const std::string& display) {
  TQvComboBox* combo = ComboBox();
  if (!combo) return;
  TUpdatingGuard updating(*this);
  const QSignalBlocker block(combo);
  if (combo->count() != Items_->Count() || items_stale_in_box_) {
    combo->clear();
    QStringList texts;
    texts.reserve(Items_->Count());
    for (int i = 0; i < Items_->Count(); ++i) texts << QString::fromStdString(Items_->Strings(i));
    combo->addItems(texts);
    items_stale_in_box_ = false;
  }
  // An empty text selects nothing. Searching for it could land on a separator.
  const int index = display.empty() ? -1 : Items_->IndexOf(display);
  combo->setCurrentIndex(index);
}

// Loads a key and shows its text. CurrentKey_ is the value, EntryKey_ is what Escape goes back to,
// and NotifiedKey_ is what TextChanged compares with; after a load all three agree and the field
// is unmodified.
void TQvLookup::SetValueText(const char* text) {
  // Copied first, since `text` may point into one of the members assigned on the next line.
  const std::string key = text ? text : "";
  CurrentKey_ = EntryKey_ = NotifiedKey_ = key;
  if (!inner_) {
    SetModified(false);
    return;
  }
  if (BuildLists()) items_stale_in_box_ = true;
  const TLookupEntry* entry = key.empty() ? nullptr : EntryOfKey(key);
  if (entry && !entry->Display.empty()) {
    SelectDisplay(entry->Display);
  } else if (!key.empty()) {
    // The key is not in the list, for instance because the filter hides its row. Its display text
    // is added as an extra entry, so that the box can show it.
    const std::string display = AddPair(GetDisplayValue(key.c_str(), true), key);
    items_stale_in_box_ = true;
    SelectDisplay(display);
    // The next build starts afresh and drops the extra entry.
    AppliedFilter_ = "\x01";
  } else {
    SelectDisplay(std::string());
  }
  SetModified(false);
}

void TQvLookup::ValueChanged(QObject* sender) {
  // While the editor moves on to another cell, index changes of the box are not the user's choice
  // and must not alter the key.
  if (MovingToNextCell) return;
  TQvComboBox* combo = ComboBox();
  const int index = combo ? combo->currentIndex() : -1;
  if (index < 0) {
    CurrentKey_.clear();
  } else {
    // Goes from the item's text back to its entry, which works because ListDisplay numbers equal
    // texts. A separator gives an empty key.
    const int at = Items_->IndexOf(combo->itemText(index).toStdString());
    CurrentKey_ = at >= 0 ? KeyAt(*Items_, at) : std::string();
  }
  TQvCombo::ValueChanged(sender);
}

void TQvLookup::TextChanged(bool forced) {
  // Choosing the same key again does not mark the field as modified. SameText ignores letter case,
  // so neither does a key that differs in case alone.
  if (!forced && SameText(CurrentKey_, NotifiedKey_)) return;
  NotifiedKey_ = CurrentKey_;
  TQvCombo::TextChanged(forced);
}

void TQvLookup::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  TQvComboBox* combo = ComboBox();
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      // Both keys empty the field: the list is closed, the box cleared with signals blocked and an
      // empty key loaded.
      if (combo) combo->hidePopup();
      {
        const QSignalBlocker block(combo);
        if (combo) combo->setCurrentIndex(-1);
      }
      LoadText("");
      // Forced, because after a load the current and the notified key are equal and an unforced
      // call would return at once.
      TextChanged(true);
      InnerChanged(inner_);
      // Zero marks the key as handled.
      key = 0;
      break;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With the list open these keys belong to it, and the parent does not get them.
      if (combo && combo->DroppedDown()) break;
      SendKeyDownToParent(sender, key, shift);
      break;
    case Qt::Key_Escape:
      // The first Escape closes an open list; with the list closed, Escape brings back the key
      // loaded last.
      if (combo && combo->DroppedDown()) break;
      LoadText(EntryKey_.c_str());
      key = 0;
      break;
    case Qt::Key_Up:
    case Qt::Key_Down:
      // The arrows move through the box's items, so these are brought up to date first. The key is
      // not set to zero, which leaves the move itself to the box.
      if (BuildLists()) {
        items_stale_in_box_ = true;
        const TLookupEntry* entry = EntryOfKey(CurrentKey_);
        SelectDisplay(entry ? entry->Display : std::string());
      }
      break;
    default: break;
  }
}

void TQvLookup::ExitField(QWidget* sender) {
  TQvBaseControl::ExitField(sender);
  // Loading the value again below clears the modified mark, so it is kept here and put back
  // afterwards.
  const bool modified = GetModified();
  TUpdatingGuard updating(*this);
  LoadValue(Variant(GetDataValue()));
  SetInnerModified(modified);
}

void TQvLookup::ClearValue(bool mark_modified) {
  TQvCombo::ClearValue(mark_modified);
  CurrentKey_.clear();
}

void TQvLookup::DropDownList() {
  TColumnComponent* column = ColumnComponent();
  if (column && column->EditCode()) {
    // Counts running drop-down scripts and is lowered on both ways out; an exception would
    // otherwise leave it raised. The script runs before BuildLists, so a filter it changes applies
    // to this very drop-down.
    ++DropDownScriptCount;
    try {
      RunFieldScript(column->EditCode(), "Lookup Drop Down", "EditCode", true);
    } catch (...) {
      --DropDownScriptCount;
      throw;
    }
    --DropDownScriptCount;
  }
  if (BuildLists()) {
    const std::string key = CurrentKey_;
    items_stale_in_box_ = true;
    TUpdatingGuard updating(*this);
    // SetValueText selects the key again in the new list but clears the modified mark. Without
    // putting it back, opening the list would lose the note of an earlier edit.
    const bool modified = GetModified();
    SetValueText(key.c_str());
    InnerChanged(inner_);
    SetInnerModified(modified);
  }
}

// Turns a key into its display text. Blank keys, and "0" without the letter Z, show empty. If the
// key is its own display column it comes back unchanged. Otherwise the text comes from a query for
// that one key or from the list, depending on DynamicList_ and Validate().
std::string TQvLookup::FormatDisplayValue(const std::string& key) {
  TColumnComponent* column = ColumnComponent();
  if (!column) return key;
  const std::string separator = Separator();
  if (Trim(key).empty()) return {};
  if (key == "0" && !EditValidateHas(column, 'Z')) return {};
  if (DisplayColumns_.size() == 1 && SameText(DisplayColumns_[0], KeyColumn_)) return key;
  TDataSetComponent* data = GetDataset();
  if (!data) return key;
  // The list was made under another filter, so from now on its rows are not relied on to know the
  // key.
  if (SectionFilter(0) != AppliedFilter_) DynamicList_ = true;
  // An unknown key 17 shows as "17 - Invalid Key", or as empty with the letter N.
  const auto invalid = [&] { return EditValidateHas(column, 'N') ? std::string() : key + " - Invalid Key"; };
  if (DynamicList_ && Validate()) {
    const int key_index = data->GetColumnIndex(KeyColumn_);
    const bool numeric = key_index >= 0 && IsNumericType(data->GetColumnType(key_index));
    const std::string kept = data->GetFilter();
    std::string condition;
    if (numeric) {
      // A key that is no number (typed or pasted) finds nothing rather than reaching the filter.
      char* end = nullptr;
      const double value = std::strtod(key.c_str(), &end);
      // The whole key has to be read as a number: "12a" stops at the "a" and is refused. Comparing
      // the value with itself catches "nan", which strtod accepts.
      if (key.empty() || !end || *end != '\0' || value != value) return invalid();
      condition = KeyColumn_ + " = " + key;
    } else {
      condition = KeyColumn_ + " = '" + EscapeQuotes(key) + "'";
    }
    try {
      // Replaces the list's filter instead of adding to it, so that a key hidden from the list
      // still finds its text.
      data->SetFilter(condition);
    } catch (const std::exception&) {
      ReportConfigurationError(Configuration(),
                               "TQvLookup.GetDisplayValue: Problem setting the filter, Component Key: " +
                                   std::to_string(column->ComponentKey()));
      // The earlier filter is put back, so that AppliedFilter_ still describes the data set. A
      // second failure is ignored and the text stays empty.
      try {
        data->SetFilter(kept);
      } catch (const std::exception&) {}
      return {};
    }
    // The list's filter is no longer the applied one.
    AppliedFilter_ = data->GetFilter();
    // The data set keeps the filter for this one key. AppliedFilter_ now differs from the list's
    // own filter, which makes the next BuildLists list the rows again.
    if (data->GetRecordCount() == 0) return invalid();
    return RowDisplay(DisplayColumnIndexes("TQvLookup.BuildLists"), 0, separator);
  }
  BuildLists();
  // The text comes as listed, so a row with a repeated text shows its number here too.
  if (const TLookupEntry* entry = EntryOfKey(key); entry && !entry->Display.empty()) return entry->Display;
  return Validate() ? invalid() : std::string();
}

void TQvLookup::CopyToClipboard(int key, Qt::KeyboardModifiers modifiers) {
  const std::string value = CurrentKey_;
  // An empty key needs no search, and its display text is empty as well.
  const std::string display = value.empty() ? std::string() : GetDisplayValue(value.c_str(), true);
  if (key == 0) {
    PutClipboardGridText(value, display);
  } else {
    PutClipboardGridText(value, display, key, modifiers);
  }
}

void TQvLookup::CutToClipboard(int key, Qt::KeyboardModifiers modifiers) {
  // Comes first, because the steps below empty the key that is to be copied.
  CopyToClipboard(key, modifiers);
  if (TQvComboBox* combo = ComboBox()) {
    // The box is cleared silently; InnerChanged reports the whole change once, at the end.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(-1);
  }
  LoadValueModified("");
  CurrentKey_.clear();
  InnerChanged(inner_);
}

void TQvLookup::PasteFromClipboard() {
  // The clipboard's text is taken as a key and not as a display text.
  const std::string key = GetClipboardGridText();
  LoadValueModified(key.c_str());
  InnerChanged(inner_);
}

}  // namespace qv
