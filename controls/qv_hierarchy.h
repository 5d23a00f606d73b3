#pragma once
// TQvHierarchy: the field editor of "menu" columns, a code taken from a hierarchy kept in a
// lookup data set. The field shows the chosen entry's text (with the texts of its parents in
// front for the display type "H") in a read-only edit and offers the whole hierarchy as a
// cascading popup menu; an entry with children opens a sub menu whose first entry is the
// parent itself. The order and nesting come from the entries' codes: a list of numbers
// separated by "," when the column's EditValidate holds "X", else the code's characters.
//
// THierarchyLists builds the lists (and the menu) from any source of rows, so that the
// building can be measured and tried apart from a data set.

#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/base_control.h"
#include "controls/edit_with_btn.h"
#include "platform/rtl/text.h"

namespace qv {

class TDataSetComponent;

// The deepest level the menu nests; entries below it are placed in that level.
constexpr int kHierarchyMaxDepth = 32;

// The sort key of a code: "9999" for an empty code; with `numeric` each number of the list
// (0 when empty) in four digits, else each byte's number in four digits ("A" gives "0065").
// Raises Exception "Invalid format in code " + code for a numeric code with another character
// than digits and ",", or with a number above 9999 (it would not fit its four digits).
std::string HierarchySortKey(const std::string& code, bool numeric);

// The rows of a hierarchy.
class IHierarchyRows {
public:
  virtual ~IHierarchyRows() = default;
  virtual int Count() = 0;
  virtual std::string Code(int record) = 0;
  virtual std::string Display(int record) = 0;
  virtual std::string Value(int record) = 0;
  // Whether the entry may be chosen: not with a sort order of -1, nor in data mode
  // (`validate`) when it is marked disabled.
  virtual bool Enabled(int record, bool validate) = 0;
};

// What a menu entry carries: its stored value and whether it may be chosen.
struct THierarchData {
  std::string Value;
  bool Enabled = true;
};

// The lists of a hierarchy: stored value to display text, and optionally the menu.
class THierarchyLists {
public:
  struct TSettings {
    bool numeric_codes = false;     // EditValidate holds "X"
    bool hierarchical_text = true;  // display type "H": the parents' texts in front
    std::string separator = "-";    // between the parents' texts
    bool validate = true;           // data mode: disabled entries are not offered
  };
  // Called for every entry the menu gets (also the parent's own first entry of a sub menu).
  using TItemHook = std::function<void(QAction* item, const THierarchData& data)>;

  // Builds the lists from `rows`, and the menu into `menu` when it is not null. A malformed
  // code raises (the lists stay empty). Answers false when codes were deeper than
  // kHierarchyMaxDepth (their entries are then placed in the deepest level).
  bool Build(IHierarchyRows& rows, const TSettings& settings, QMenu* menu, const TItemHook& on_item);
  void Clear() { entries_.clear(); }
  // The display text of a stored value (compared without regard to case; the first entry of
  // duplicates), or null.
  const std::string* DisplayOf(const std::string& value) const;
  int Count() const { return static_cast<int>(entries_.size()); }

private:
  struct TKey {
    std::string key;
    int record;
    int level;
  };
  void BuildLevel(QMenu* items, int level, std::size_t& position);
  void AddEntry(QMenu* items, std::size_t position, bool sub_menu, QMenu** made);

  IHierarchyRows* rows_ = nullptr;
  const TSettings* settings_ = nullptr;
  const TItemHook* on_item_ = nullptr;
  std::vector<TKey> keys_;
  std::vector<std::string> ancestors_;
  // Stored value to display text; the first of equal values (in any case) is kept.
  std::unordered_map<std::string, std::string, TextHash, TextEqual> entries_;
  bool with_menu_ = false;
};

class TQvHierarchy;

// The read-only edit of the field: a button edit whose button pops the menu up.
class THierarchy : public TEditWithBtn {
public:
  THierarchy(TQvBaseControl* owner, TQvConfiguration* configuration);
  // The menu the button opens (not owned).
  QMenu* Menu = nullptr;
  // Takes the focus and pops the menu up at `screen_point` when there is one.
  void DropDown(const QPoint& screen_point) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  TQvBaseControl* owner_;
};

class TQvHierarchy : public TQvBaseControl {
public:
  TQvHierarchy(TColumnComponent* column, TQvConfiguration* configuration);
  ~TQvHierarchy() override;

  bool CreateControl() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) override;
  std::string FormatDisplayValue(const std::string& text) override;
  TDataSetComponent* GetDataset() override { return lookup_dataset_.get(); }

  // Builds the lists (with the menu when `with_menu`) unless they are built already; a
  // switch between data and query mode rebuilds the menu. Raises for a malformed code.
  virtual void BuildLists(bool with_menu);
  // The click of a menu entry: an enabled entry becomes the value.
  void SelectItem(const THierarchData& data);
  // The inner edit's change: the field is modified.
  void Changed();

  THierarchy* HierarchyEdit() const;
  QMenu* Menu() const { return menu_.get(); }
  const std::string& CurrentCode() const { return current_code_; }
  char DisplayType() const { return display_type_; }
  const THierarchyLists& Lists() const { return lists_; }

protected:
  bool GetInnerModified() override { return inner_modified_; }
  void SetInnerModified(bool modified) override { inner_modified_ = modified; }
  std::string GetValueText() override { return current_code_; }
  void SetValueText(const char* text) override;

private:
  std::unique_ptr<TDataSetComponent> lookup_dataset_;
  bool inner_modified_ = false;
  THierarchyLists lists_;
  bool lists_built_ = false;
  std::string current_code_;
  std::unique_ptr<QMenu> menu_;
  char display_type_ = 'H';
  bool lists_with_menu_ = false;
  bool built_for_validate_ = true;
};

}  // namespace qv
