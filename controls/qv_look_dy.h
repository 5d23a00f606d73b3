#pragma once
// TQvLookDy: the field editor of "lookupdy" columns, a lookup over a table too large to list
// whole. The stored value is a key (EditLookupColumn); the field shows the key's display text
// (EditDisplayColumns joined by the column's Format). Nothing is listed until the user types:
// the typed text is searched in the column's search fields and the matching rows fill the list;
// one match is taken when the user leaves the field, several keep the user in the field with the
// list open. Rows sharing a display text are told apart by their keys ("Smith (1: 101)"). Below
// the rows the list offers "<new>" (add an object through the column's worksheet), "<soundex>"
// (search by sound) and "<all>".
//
// EditValidate letters: A (capital: the typed text itself is a value), D (one filter, no
// "disabled" condition), F (capital: the list drops down while typing), H (no worksheet
// button), N (an unknown key shows empty), S (capital: "<soundex>"), W (capital: no "<new>"),
// Z (the keys "0" and "-1" are real keys).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/base_control.h"
#include "controls/qv_combo_box.h"
#include "foundation/string_object.h"

namespace qv {

class TDataSetComponent;
class TQvLookDy;

// The keys that share one display text.
class TDupEntry : public TObject {
public:
  explicit TDupEntry(std::string first_key) : FirstKey(std::move(first_key)) {}
  bool Contains(const std::string& key) const;
  // Records a further key; the new count.
  std::int32_t AddKey(const std::string& key);

  std::unique_ptr<TStringList> Keys;
  std::string FirstKey;
  std::int32_t Count = 1;
};

class TDynamicComboBox : public TQvComboBox {
public:
  explicit TDynamicComboBox(TQvLookDy* owner);

  // Acts on a selected special entry ("<soundex>", "<new>", "<all>"): only when forced or
  // focused, and not while one is being handled. True when it acted.
  bool HandleSpecialEntry(bool forced);
  // Puts the text kept before a special entry back (selecting its entry when there is one).
  void RestoreTypedText();

  std::function<void()> OnBuildDropDown, OnNewObject, OnSoundex, OnAll;
  std::string SavedText;
  TQvLookDy* Owner;
  bool Unfocused = true;
  bool HandlingSpecial = false;
  // The text in the box when the list last closed, before the entry chosen replaced it.
  QString TextAtCloseUp;

  void showPopup() override;
  void hidePopup() override;

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

inline constexpr const char* kEntryNew = "<new>";
inline constexpr const char* kEntrySoundex = "<soundex>";
inline constexpr const char* kEntryAll = "<all>";
// The display cache keeps at most this many keys.
inline constexpr int kDisplayCacheSize = 1000;

class TQvLookDy : public TQvBaseControl {
public:
  TQvLookDy(TColumnComponent* column, TQvConfiguration* configuration) : TQvLookDy(column, configuration, false) {}
  ~TQvLookDy() override;

  bool CreateControl() override;
  TDataSetComponent* GetDataset() override { return LookupDataSet_.get(); }
  std::string FormatDisplayValue(const std::string& key) override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void InternalOnKeyPress(QObject* sender, char& key) override;
  void PlaceInCell(QWidget* parent, const TRect& cell_rect, const std::string& text) override;
  bool HasExtraButton() const override;
  bool DoHandleButtonClick(QObject* sender) override;
  void ClearValue(bool mark_modified) override;

  virtual void InitializeLookup();
  virtual void InitColumns();
  // Changes the filter list in place (the object editor turns object types into conditions).
  virtual void ModifyEditDataSetFilter(std::vector<std::string>&) {}
  std::vector<std::string> FilterList();
  // One SQL condition searching `text` in the search field `field`; empty when the field
  // cannot take the text (a numeric field and a text that is no number).
  std::string SearchCondition(const std::string& field, const std::string& text);
  void BuildLists(const std::string& search_text);
  void AddEntry(const std::string& display, const std::string& key, bool at_top);
  void FillItems();
  void SelectFromText(bool notify);
  void BuildDropDown();
  void ClearKey();

  // --- Worksheets and special entries.
  std::int32_t GetWorksheetKey();
  void HandleNewObject();
  void ShowAll();
  void SoundexSearch();

  TDynamicComboBox* ComboBox() const;
  const std::string& CurrentKey() const { return CurrentKey_; }
  const std::string& TypedText() const { return TypedText_; }
  const std::string& SearchText() const { return SearchText_; }
  const std::string& KeyColumn() const { return KeyColumn_; }
  const std::vector<std::string>& DisplayColumns() const { return DisplayColumns_; }
  const std::string& KeyColumnPrefix() const { return KeyColumnPrefix_; }
  bool StringKey() const { return StringKey_; }
  bool ListStale() const { return ListStale_; }
  std::int32_t RowCount() const { return RowCount_; }
  const TStringList* DisplayList() const { return DisplayList_.get(); }
  const TStringList& DisplayCache() const { return *DisplayCache_; }
  // Display texts answered by the database (not the cache) so far.
  int DisplayQueries() const { return display_queries_; }

  bool Typed = false;
  bool ClosingList = false;

protected:
  // `deferred`: a derived editor runs Create itself, so that its own InitializeLookup applies.
  TQvLookDy(TColumnComponent* column, TQvConfiguration* configuration, bool deferred);
  // The creation after the base's: the lookup data set, the key column's type, the cache.
  void Create();
  std::string GetValueText() override { return CurrentKey_; }
  void SetValueText(const char* text) override;
  bool GetInnerModified() override { return EditModified_; }
  void SetInnerModified(bool modified) override { EditModified_ = modified; }
  void SetInnerMaxLength(int limit) override;
  void EnterField(QWidget* sender) override;
  void ExitField(QWidget* sender) override;
  void ValueChanged(QObject* sender) override;
  void ValidateValue() override;

  std::string Separator() const;
  // AddEntry (not at top) for each (display, key) pair, on lists just made.
  void AddEntries(const std::vector<std::pair<std::string, std::string>>& pairs);
  // The key of the entry `text` of DisplayList; empty when none.
  std::string KeyOfDisplay(const std::string& text) const;
  std::string DisplayOfKey(const std::string& key) const;
  // Runs the column's EditCode with the drop-down count raised.
  void RunEditCode(const std::string& label);
  // Drops the list down keeping the typed text, sets the failed exit and stays in the field.
  [[noreturn]] void StayInField();
  // Replaces the combo box's items with DisplayList and the special entries.
  void ShowItems();
  // Opens the worksheet component `key`'s notebook for `object_key`, or the worksheet itself.
  void OpenWorksheet(std::int32_t key, const std::string& value);

  bool ListStale_ = true;
  std::string SearchText_;
  std::unique_ptr<TDataSetComponent> LookupDataSet_;
  std::vector<std::string> DisplayColumns_;
  std::unique_ptr<TStringList> DisplayList_;
  std::unique_ptr<TStringList> DuplicateIndex_;
  std::unique_ptr<TStringList> KeyToDisplay_;
  std::string KeyColumn_;
  std::int32_t RowCount_ = 0;
  std::string KeyColumnPrefix_;
  std::string CurrentKey_;
  std::string EntryKey_;
  std::string TypedText_;
  bool StringKey_ = false;
  bool EditModified_ = false;
  std::unique_ptr<TStringList> DisplayCache_;
  std::vector<std::string> CurrentFilters_;
  std::vector<std::string> LastFilters_;
  std::int32_t WorksheetKey_ = 0;
  std::string WorksheetKeySource_;
  bool worksheet_resolved_ = false;
  std::vector<std::string> cache_order_;
  int display_queries_ = 0;
};

}  // namespace qv
