#include "controls/qv_hierarchy.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "config/components_config.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "foundation/program_errors.h"
#include "foundation/standard_helpers.h"
#include "foundation/trace_service.h"
#include "grids/grid_manager.h"
#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

void AppendFourDigits(std::string& key, unsigned number) {
  const char digits[4] = {static_cast<char>('0' + number / 1000 % 10), static_cast<char>('0' + number / 100 % 10),
                          static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
  key.append(digits, 4);
}

bool ContainsUpper(const std::string& text, char flag) { return UpperCase(text).find(flag) != std::string::npos; }

// The rows of the lookup data set, by the columns the field names.
class TDataSetRows : public IHierarchyRows {
public:
  TDataSetRows(TDataSetComponent& data, int display, int value, int code, int disabled, int sort_order)
      : data_(data), display_(display), value_(value), code_(code), disabled_(disabled), sort_order_(sort_order) {}
  int Count() override { return data_.GetRecordCount(); }
  std::string Code(int record) override { return data_.GetAsString(code_, record); }
  std::string Display(int record) override { return data_.GetAsString(display_, record); }
  std::string Value(int record) override { return data_.GetAsString(value_, record); }
  bool Enabled(int record, bool validate) override {
    if (sort_order_ >= 0 && Trim(data_.GetAsString(sort_order_, record)) == "-1") return false;
    return !(validate && disabled_ >= 0 && SameText(Trim(data_.GetAsString(disabled_, record)), "Y"));
  }

private:
  TDataSetComponent& data_;
  int display_, value_, code_, disabled_, sort_order_;
};

}  // namespace

std::string HierarchySortKey(const std::string& code, bool numeric) {
  if (code.empty()) return "9999";
  std::string key;
  key.reserve(code.size() * 4 + 4);
  if (!numeric) {
    for (const char c : code) AppendFourDigits(key, static_cast<unsigned char>(c));
    return key;
  }
  unsigned number = 0;
  for (const char c : code) {
    if (c == ',') {
      AppendFourDigits(key, number);
      number = 0;
    } else if (c >= '0' && c <= '9') {
      number = number * 10 + static_cast<unsigned>(c - '0');
      if (number > 9999) throw Exception("Invalid format in code " + code);
    } else {
      throw Exception("Invalid format in code " + code);
    }
  }
  AppendFourDigits(key, number);
  return key;
}

// --- THierarchyLists --------------------------------------------------------------------------

bool THierarchyLists::Build(IHierarchyRows& rows, const TSettings& settings, QMenu* menu, const TItemHook& on_item) {
  entries_.clear();
  keys_.clear();
  bool fits = true;
  try {
    const int count = rows.Count();
    keys_.reserve(static_cast<std::size_t>(std::max(0, count)));
    for (int record = 0; record < count; ++record) {
      std::string key = HierarchySortKey(rows.Code(record), settings.numeric_codes);
      int level = static_cast<int>(key.size() / 4);
      if (level > kHierarchyMaxDepth) {
        fits = false;
        level = kHierarchyMaxDepth;
      }
      keys_.push_back({std::move(key), record, level});
    }
    std::stable_sort(keys_.begin(), keys_.end(), [](const TKey& a, const TKey& b) { return a.key < b.key; });
    rows_ = &rows;
    settings_ = &settings;
    on_item_ = &on_item;
    with_menu_ = menu != nullptr;
    ancestors_.assign(kHierarchyMaxDepth + 1, std::string());
    entries_.reserve(keys_.size());
    std::size_t position = 0;
    if (!keys_.empty()) BuildLevel(menu, 1, position);
  } catch (...) {
    entries_.clear();
    keys_.clear();
    throw;
  }
  keys_.clear();
  rows_ = nullptr;
  return fits;
}

void THierarchyLists::BuildLevel(QMenu* items, int level, std::size_t& position) {
  while (position < keys_.size() && keys_[position].level == level) {
    const int next = position + 1 < keys_.size() ? keys_[position + 1].level : 0;
    if (next > level) {
      QMenu* sub = nullptr;
      AddEntry(items, position, true, &sub);
      ++position;
      BuildLevel(sub, next, position);
      continue;
    }
    AddEntry(items, position, false, nullptr);
    ++position;
    if (!items || level <= 1) continue;
    // The parent's own entry is set apart from its children when it can be chosen.
    const QList<QAction*> actions = items->actions();
    if (actions.size() > 1 && actions[0]->isEnabled() && !actions[1]->isSeparator()) items->insertSeparator(actions[1]);
  }
}

void THierarchyLists::AddEntry(QMenu* items, std::size_t position, bool sub_menu, QMenu** made) {
  const TKey& entry = keys_[position];
  const std::string display = rows_->Display(entry.record);
  std::string value = rows_->Value(entry.record);
  if (items) {
    THierarchData data{value, rows_->Enabled(entry.record, settings_->validate)};
    const QString caption = QString::fromStdString(EscapeAmpersands(display));
    QMenu* target = items;
    if (sub_menu) {
      target = items->addMenu(caption);
      *made = target;
    }
    // A sub menu begins with the parent itself.
    QAction* item = target->addAction(caption);
    item->setEnabled(data.Enabled);
    item->setVisible(data.Enabled);
    if (*on_item_) (*on_item_)(item, data);
  } else if (made) {
    *made = nullptr;
  }
  if (sub_menu) ancestors_[static_cast<std::size_t>(entry.level)] = display;
  std::string text;
  if (settings_->hierarchical_text)
    for (int level = 1; level < entry.level; ++level)
      text.append(ancestors_[static_cast<std::size_t>(level)]).append(settings_->separator);
  text.append(display);
  entries_.try_emplace(std::move(value), std::move(text));
}

const std::string* THierarchyLists::DisplayOf(const std::string& value) const {
  const auto at = entries_.find(value);
  return at == entries_.end() ? nullptr : &at->second;
}

// --- THierarchy ---------------------------------------------------------------------------------

THierarchy::THierarchy(TQvBaseControl* owner, TQvConfiguration* configuration)
    : TEditWithBtn(owner, configuration), owner_(owner) {
  // The edit never takes typing; its button stays usable.
  ButtonFollowsState = false;
  setReadOnly(true);
}

void THierarchy::DropDown(const QPoint& screen_point) {
  setFocus(Qt::OtherFocusReason);
  if (Menu) Menu->popup(screen_point);
}

void THierarchy::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  Qt::KeyboardModifiers shift = event->modifiers();
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    shift |= Qt::ShiftModifier;
  }
  try {
    if (owner_) owner_->InternalOnKeyDown(this, key, shift);
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) ButtonClick();
  } catch (...) {
    ReportMessageException(nullptr, std::current_exception());
  }
  event->accept();
}

void THierarchy::paintEvent(QPaintEvent* event) {
  if (!hasFocus()) {
    TEditWithBtn::paintEvent(event);
    return;
  }
  // The focused field shows its text highlighted; its own colours come back afterwards.
  const QPalette own = palette();
  QPalette shown = own;
  shown.setColor(QPalette::Base, own.color(QPalette::Highlight));
  shown.setColor(QPalette::Text, own.color(QPalette::HighlightedText));
  setPalette(shown);
  TEditWithBtn::paintEvent(event);
  setPalette(own);
}

void THierarchy::focusInEvent(QFocusEvent* event) {
  TEditWithBtn::focusInEvent(event);
  deselect();
  update();
}

void THierarchy::focusOutEvent(QFocusEvent* event) {
  TEditWithBtn::focusOutEvent(event);
  update();
}

// --- TQvHierarchy -------------------------------------------------------------------------------

TQvHierarchy::TQvHierarchy(TColumnComponent* column, TQvConfiguration* configuration)
    : TQvBaseControl(column, configuration) {
  formats_display_ = true;
  sort_by_display_ = true;
  if (!column) return;
  const std::string type = UpperCase(column->EditMenuDisplayType());
  const std::size_t h = type.find('H');
  const std::size_t l = type.find('L');
  display_type_ = l != std::string::npos && (h == std::string::npos || l < h) ? 'L' : 'H';
  TQvConfiguration* session = Configuration();
  if (!session) return;
  TQvComponent* built = session->ComponentsConfig().BuildComponent(*session, nullptr, column, column->EditDataSet(), -1,
                                                                   {"InstanceID=-1", "ShareData=1"});
  lookup_dataset_.reset(VerifyComponentClass<TDataSetComponent>(built));
  lookup_dataset_->SetInstanceID(-1);
  lookup_dataset_->SetShareData(true);
  lookup_dataset_->Open();
}

TQvHierarchy::~TQvHierarchy() {
  if (THierarchy* edit = HierarchyEdit()) edit->Menu = nullptr;
}

THierarchy* TQvHierarchy::HierarchyEdit() const { return dynamic_cast<THierarchy*>(inner_.data()); }

bool TQvHierarchy::CreateControl() {
  SetUpdating(true);
  struct TRestore {
    TQvHierarchy& editor;
    ~TRestore() { editor.SetUpdating(false); }
  } restore{*this};
  if (!inner_) {
    auto* edit = new THierarchy(this, Configuration());
    inner_ = edit;
    QObject::connect(edit, &QLineEdit::textChanged, this, [this] {
      try {
        Changed();
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    });
  }
  const bool made = TQvBaseControl::CreateControl();
  if (!menu_) {
    menu_ = std::make_unique<QMenu>();
    QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
      try {
        BuildLists(true);
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    });
  }
  if (THierarchy* edit = HierarchyEdit()) {
    edit->Menu = menu_.get();
    // Only the menu changes the value: the edit stays read-only whatever the field's state.
    edit->setReadOnly(true);
  }
  return made;
}

void TQvHierarchy::BuildLists(bool with_menu) {
  TColumnComponent* column = ColumnComponent();
  if (!column) return;
  if (column->GetFormat().empty()) column->SetFormat("-");
  if (built_for_validate_ != Validate()) {
    // The menu offers other entries in the other mode.
    lists_with_menu_ = false;
    if (menu_) {
      qDeleteAll(menu_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
      menu_->clear();
    }
    built_for_validate_ = Validate();
  }
  if (with_menu && lists_built_ && !lists_with_menu_) {
    lists_.Clear();
    lists_built_ = false;
  }
  if (lists_built_) return;
  lists_with_menu_ = with_menu;
  lists_built_ = true;
  lists_.Clear();
  QMenu* menu = with_menu ? menu_.get() : nullptr;
  if (menu) {
    qDeleteAll(menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    menu->clear();
  }
  TDataSetComponent* data = lookup_dataset_.get();
  if (!data) return;
  if (data->GetFilter() != column->EditDataSetFilter()) data->SetFilter(column->EditDataSetFilter());
  const int display = data->GetColumnIndex(column->EditDisplayColumns());
  const int value = data->GetColumnIndex(column->EditLookupColumn());
  const int code = data->GetColumnIndex("code");
  if (display < 0 || value < 0 || code < 0) {
    ReportConfigurationError(Configuration(), "TQvHierarchy.BuildLists: Invalid Display/Lookup/Code columns : " +
                                                  column->EditDisplayColumns() + "/" + column->EditLookupColumn() +
                                                  "/code");
    return;
  }
  TDataSetRows rows(*data, display, value, code, data->GetColumnIndex("disabled"), data->GetColumnIndex("sort_order"));
  THierarchyLists::TSettings settings;
  settings.numeric_codes = ContainsUpper(column->EditValidate(), 'X');
  settings.hierarchical_text = display_type_ == 'H';
  settings.separator = column->GetFormat();
  settings.validate = Validate();
  const THierarchyLists::TItemHook hook = [this](QAction* item, const THierarchData& entry) {
    QObject::connect(item, &QAction::triggered, item, [this, entry] {
      try {
        SelectItem(entry);
      } catch (...) {
        ReportMessageException(nullptr, std::current_exception());
      }
    });
  };
  if (!lists_.Build(rows, settings, menu, hook))
    ReportConfigurationError(Configuration(), "Exceeded the maximum depth for the hierarchial menu! (" +
                                                  std::to_string(kHierarchyMaxDepth) + ")");
}

void TQvHierarchy::SetValueText(const char* text) {
  current_code_ = text ? text : "";
  if (THierarchy* edit = HierarchyEdit()) {
    BuildLists(false);
    const std::string* display = lists_.DisplayOf(current_code_);
    edit->setText(display ? QString::fromStdString(*display) : QString());
  }
  SetModified(false);
}

void TQvHierarchy::Changed() {
  inner_modified_ = true;
  InnerChanged(inner_);
}

void TQvHierarchy::SelectItem(const THierarchData& data) {
  THierarchy* edit = HierarchyEdit();
  QString text;
  if (edit && data.Enabled) {
    current_code_ = data.Value;
    if (const std::string* display = lists_.DisplayOf(current_code_)) text = QString::fromStdString(*display);
  } else {
    current_code_.clear();
  }
  if (!edit) return;
  // Choosing an entry with the text shown is a change all the same (the value may differ).
  if (edit->text() == text)
    Changed();
  else
    edit->setText(text);
}

void TQvHierarchy::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      // Emptied as a change of the user's: the value of the field's entry stays the one
      // Escape restores.
      ClearValue(true);
      break;
    case Qt::Key_Tab: SendKeyDownToParent(sender, key, shift); break;
    case Qt::Key_Escape:
      SetVariantValue(PreviousValue());
      SetModified(false);
      break;
    default: break;
  }
}

void TQvHierarchy::DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) {
  if (text.empty()) return;
  try {
    BuildLists(false);
  } catch (const std::exception& e) {
    TraceException(e.what());
  }
  TQvBaseControl::DrawCell(grid, cell_rect, text, state);
}

std::string TQvHierarchy::FormatDisplayValue(const std::string& text) {
  if (text.empty()) return std::string();
  TColumnComponent* column = ColumnComponent();
  if (text == "0" && !(column && ContainsUpper(column->EditValidate(), 'Z'))) return std::string();
  BuildLists(false);
  if (const std::string* display = lists_.DisplayOf(text)) return *display;
  return Validate() ? text + "-Invalid Key" : text;
}

}  // namespace qv
