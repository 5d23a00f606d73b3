#pragma once
// TQvCombo and TQvLookup: field editors whose drop-down list comes from a data set component
// named by the column (EditDataSet). The combo ("combo") lists the texts of one column and stores
// the text chosen or typed; the lookup ("lookup", "looktype") lists rows by their display columns
// joined with the column's Format and stores the row's key (EditLookupColumn). Both build their
// list when it is needed and keep it until the filter that produced it changes.
//
// EditValidate letters (any case): M several ";"-separated filters, one list section each; U the
// rows keep their order; and for the lookup D (no data-entry/query split at ";"), X (no condition
// on a "disabled" column), Z (the key "0" is a real key), N (an unknown key shows empty instead of
// with " - Invalid Key").

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "controls/base_control.h"
#include "controls/qv_combo_box.h"
#include "foundation/string_object.h"
#include "platform/rtl/text.h"
#include "platform/rtl/text_table.h"

namespace qv {

class TDataSetComponent;
class TQvLookup;

// Whether `letter` (a capital) is in the column's EditValidate, without regard to case.
bool EditValidateHas(const TColumnComponent* column, char letter);

// A list entry's text: carriage-return line-feed pairs become blanks, the text is trimmed.
std::string CleanLine(std::string text);

// `text` split at any of `separators`, the parts trimmed; empty parts are left out unless
// `keep_empty`.
std::vector<std::string> SplitTrimmed(const std::string& text, const char* separators, bool keep_empty = false);

// A column name without the table before its first dot ("p.last_name" gives "last_name").
std::string AfterFirstDot(const std::string& name);

// Marks an editor as updating its own control while it lives, so that the changes it makes are
// not taken for the user's.
struct TUpdatingGuard {
  TQvBaseControl& editor;
  explicit TUpdatingGuard(TQvBaseControl& e) : editor(e) { editor.SetUpdating(true); }
  ~TUpdatingGuard() { editor.SetUpdating(false); }
  TUpdatingGuard(const TUpdatingGuard&) = delete;
  TUpdatingGuard& operator=(const TUpdatingGuard&) = delete;
};

// One row of a lookup's list, the object of both its entries: the key of its entry in the list
// by display, the display text of its entry in the list by key.
class TLookupEntry : public TObject {
public:
  TLookupEntry(std::string key, std::string display) : Key(std::move(key)), Display(std::move(display)) {}
  std::string Key;
  std::string Display;
};

class TQvCombo : public TQvBaseControl {
public:
  TQvCombo(TColumnComponent* column, TQvConfiguration* configuration);
  ~TQvCombo() override;

  bool CreateControl() override;
  TDataSetComponent* GetDataset() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void SetColor(std::int32_t color) override;
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  void ClearValue(bool mark_modified) override;

  int SectionCount() const;
  bool IsSorted();
  virtual std::string SectionFilter(int index);
  // Whether section `index` (its own text, before any condition is added) is a separator line:
  // a filter beginning with "-".
  bool IsSeparatorSection(int index) const;
  // True when the list was built anew.
  virtual bool BuildLists();
  virtual void TextChanged(bool forced);

  TQvComboBox* ComboBox() const;
  const TStringList& Items() const { return *Items_; }
  const std::string& AppliedFilter() const { return AppliedFilter_; }
  bool DynamicList() const { return DynamicList_; }

protected:
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  bool GetInnerModified() override { return EditModified_; }
  void SetInnerModified(bool modified) override { EditModified_ = modified; }
  void SetInnerMaxLength(int limit) override;
  void EnterField(QWidget* sender) override;
  void ValueChanged(QObject* sender) override;
  // The combo box the kind uses (made when missing) before the common set-up.
  virtual TQvComboBox* MakeComboBox();
  // Puts `Items` into the combo box, keeping the text shown.
  void ShowItems();

  std::unique_ptr<TDataSetComponent> ListDataSet_;
  bool dataset_tried_ = false;
  std::string CurrentText_;
  std::unique_ptr<TStringList> Items_;
  bool EditModified_ = false;
  std::string AppliedFilter_;
  bool items_built_ = false;
  bool DynamicList_ = false;
  const char* trace_label_ = "Initializing Combo Dataset %1(%2)";
};

// The combo box of the lookup: clear, copy, cut and paste go to the lookup.
class TQvLookupComboBox : public TQvComboBox {
public:
  explicit TQvLookupComboBox(TQvLookup* lookup) : lookup_(lookup) {}
  TQvLookup* Lookup() const { return lookup_; }
  void showPopup() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  TQvLookup* lookup_;
};

class TQvLookup : public TQvCombo {
public:
  TQvLookup(TColumnComponent* column, TQvConfiguration* configuration, bool look_type = false);

  bool CreateControl() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void InternalOnKeyPress(QObject*, char&) override {}
  std::string SectionFilter(int index) override;
  bool BuildLists() override;
  void TextChanged(bool forced) override;
  std::string FormatDisplayValue(const std::string& key) override;
  void ClearValue(bool mark_modified) override;
  // Runs the column's EditCode and renews the combo box's items when the list was built anew.
  void DropDownList();
  // The clipboard: the key as value and its display text; cut also clears; paste loads the key.
  // `key` and `modifiers`: the key press that asked for it (0: none).
  void CopyToClipboard(int key = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void CutToClipboard(int key = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void PasteFromClipboard();

  bool LookType() const { return LookType_; }
  const std::string& CurrentKey() const { return CurrentKey_; }
  const std::string& KeyColumn() const { return KeyColumn_; }
  const std::vector<std::string>& DisplayColumns() const { return DisplayColumns_; }

protected:
  std::string GetValueText() override { return CurrentKey_; }
  void SetValueText(const char* text) override;
  void ValueChanged(QObject* sender) override;
  void ExitField(QWidget* sender) override;
  TQvComboBox* MakeComboBox() override;

private:
  std::string Separator() const;
  // The row's display text: the display columns joined by the separator.
  struct TDisplayColumn {
    int index;
    bool own_text;  // the cell's own text (GetAsPChar) is the one shown
  };
  // The display columns of the list's data set; a missing one is reported for `reporter`.
  std::vector<TDisplayColumn> DisplayColumnIndexes(const char* reporter);
  std::string RowDisplay(const std::vector<TDisplayColumn>& columns, int row, const std::string& separator);
  // The entry's display text made unique among the listed ones with " (n)", and listed.
  void ListDisplay(TLookupEntry& entry);
  // The entry a key finds (null: none).
  const TLookupEntry* EntryOfKey(const std::string& key) const;
  // A row added after the build (its display text cleaned and made unique); its display text.
  const std::string& AddPair(std::string display, std::string key);
  // Shows `Items` and selects the entry of `display` (none: -1).
  void SelectDisplay(const std::string& display);

  std::string CurrentKey_;
  std::string EntryKey_;
  std::string NotifiedKey_;
  bool LookType_ = false;
  std::vector<std::string> DisplayColumns_;
  // The display texts listed, in any case, each with the first " (n)" not known to be
  // listed; separator entries count as empty texts.
  TTextTable<int> Listed_;
  int SeparatorsListed_ = 0;
  std::string KeyColumn_;
  // The rows listed, the objects of Items; the texts above and the keys below are views of them.
  std::deque<TLookupEntry> Entries_;
  // The entry each key (in any case) finds: the one added after the build, else its first row.
  TTextTable<const TLookupEntry*> KeyIndex_;
  // The combo box's items no longer mirror Items.
  bool items_stale_in_box_ = true;
};

}  // namespace qv
