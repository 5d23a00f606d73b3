#pragma once
// Doubles of the editors and the grid that a column and a data set talk to: an editor that
// keeps what it is given, and a grid over one data set whose columns are its data columns.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "config/column_editor.h"
#include "config/dataset_component.h"

namespace qv::testing_support {

// `Base` is the editor face the double implements: the column's, or one derived from it.
template <class Base = IColumnEditor>
class TTestEditorOf : public Base {
public:
  explicit TTestEditorOf(TEditorChoice choice) : choice(std::move(choice)) {}
  Variant GetVariantValue() override { return value; }
  void SetVariantValue(const Variant& v) override { value = v; }
  std::string GetDataValue() override { return value.IsNull() || value.IsEmpty() ? std::string() : value.ToString(); }
  void LoadValue(const Variant& v) override { value = v; }
  void Reset() override { value = Variant::Null(); }
  int GetQueryMode() override { return query_mode; }
  void SetQueryMode(int kind) override { query_mode = kind; }
  bool GetModified() override { return modified; }
  void SetModified(bool on) override { modified = on; }
  std::string PreviousText() override { return previous.IsNull() ? std::string() : previous.ToString(); }
  Variant PreviousValue() override { return previous; }
  bool HoldsValue() const override { return choice.class_name != "TQvFullButton"; }
  bool FormatsValues() const override { return !display_prefix.empty(); }
  bool SortsByDisplay() const override { return sorts_by_display; }
  std::string GetDisplayValue(const std::string& text) override { return display_prefix + text; }
  void SetFormat(const std::string& f) override { format = f; }
  int Alignment() const override { return alignment; }
  int AdjustWidth(int width) override { return width + 1; }
  bool HasParent() const override { return true; }
  bool IsShowing() const override { return visible; }
  bool Visible() const override { return visible; }
  void SetVisible(bool on) override {
    ++touches;
    visible = on;
  }
  bool Focused() const override { return false; }
  bool CanFocus() override { return true; }
  void Hide() override {
    ++touches;
    visible = false;
  }
  void ReleaseInnerControls() override {}
  void SetValidate(bool on) override {
    ++touches;
    validate = on;
  }
  bool ReadOnly() const override { return read_only; }
  void SetReadOnly(bool on) override {
    ++touches;
    read_only = on;
  }
  void SetMaxLength(int length) override {
    ++touches;
    max_length = length;
  }
  void SetFieldFacts(int type, int size) override {
    ++touches;
    data_type = type;
    field_size = size;
  }
  void SetCharCase(int c) override {
    ++touches;
    char_case = c;
  }
  void SetEnabled(bool on) override {
    ++touches;
    enabled = on;
  }
  void SetHint(const std::string&) override { ++touches; }
  void ScrollPosition(int& x, int& y) const override { x = y = 0; }
  void SetBounds(int l, int t, int r, int b) override {
    ++touches;
    bounds = {l, t, r, b};
  }
  bool HasLabel() const override { return true; }
  void PlaceLabel(const TLabelPlacement& placement) override {
    ++touches;
    label = placement;
  }
  TDataSetComponent* DataSet() override { return nullptr; }
  void SetSectionObject(TObject*) override {}
  // The setters' count, and the settings tests write straight into the fields, so that a
  // field written by a test counts as a change too.
  std::uint64_t ChangeStamp() const override {
    return touches * 64 + (read_only ? 1 : 0) + (visible ? 2 : 0) + (validate ? 4 : 0) + (enabled ? 8 : 0) +
           static_cast<std::uint64_t>(char_case & 3) * 16 +
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(max_length)) * 64 * 1000003;
  }

  TEditorChoice choice;
  Variant value = Variant::Null();
  Variant previous = Variant::Null();
  std::string display_prefix;
  std::string format;
  int query_mode = 0;
  int alignment = 0;
  bool modified = false, visible = true, validate = false, read_only = false, sorts_by_display = false;
  bool enabled = true;
  int max_length = 0;
  int char_case = 0;
  std::uint64_t touches = 0;
  int data_type = 0, field_size = 0;
  TControlRect bounds;
  TLabelPlacement label;
};
using TTestEditor = TTestEditorOf<>;

// Installs a factory of TTestEditor (or one that raises `failure`) while it lives.
class TEditorFactoryScope {
public:
  explicit TEditorFactoryScope(std::string failure = {}) {
    previous_ = SetColumnEditorFactory([this, failure](const TEditorChoice& choice, TColumnComponent&,
                                                       TQvConfiguration*) -> std::unique_ptr<IColumnEditor> {
      ++created;
      if (!failure.empty()) throw Exception(failure);
      return std::make_unique<TTestEditor>(choice);
    });
  }
  ~TEditorFactoryScope() { SetColumnEditorFactory(previous_); }
  TEditorFactoryScope(const TEditorFactoryScope&) = delete;
  TEditorFactoryScope& operator=(const TEditorFactoryScope&) = delete;
  int created = 0;

private:
  TColumnEditorFactory previous_;
};

}  // namespace qv::testing_support
