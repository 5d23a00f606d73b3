#pragma once
// The per-cell and per-record attributes a data server keeps on demand beside its values (the
// grids and scripts read and write them), the kinds and row flags of query cells, the modes of a
// data server, and the criterion a query cell holds.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/dbengine/field_type.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"

namespace qv {

class IDataServerSession;

enum TDBServerMode { smUninitialized = 0, smQuery = 1, smClearToAdd = 2, smBrowse = 3 };

// The kind of a query cell; a cell without its own setting has bqEqual.
enum TQueryKind { bqIgnore, bqEqual, bqNotEqual, bqCustom, bqNull, bqNotNull, bqLookup, bqTrack };

// The flags of a query row (a set of bits); a row without its own setting has bqOr.
enum TQueryRowFlag : int {
  bqOr = 1,
  bqAnd = 8,
  bqFilter = 16,
  bqNot = 32,
  bqNoRecords = 64,
  bqFilterAndFind = 128,
  bqTerminate = 256
};
using TQueryRowFlags = int;

// A colour value that marks an unset colour.
inline constexpr std::int32_t clNone = 0x1FFFFFFF;

// A tri-state flag: 0 not set (the column's own setting applies), 1 true, 2 false.
using TriState = std::uint8_t;

// The attributes of one cell (or, for column -1, of one record): two colours, the tri-state
// flags, a tag and the query mode. A reader that finds no object of its own for a cell gets
// the shared default, which answers GetExists false and refuses every setter.
struct IDrawCellInfo : IUnknown {
  static constexpr GUID kIID = MakeGuid("{C61D2004-D047-4451-82D7-748176090212}");
  using Inherited = IUnknown;
  // True for a cell's own object, false for the shared default.
  virtual bool GetExists() = 0;
  // clNone when not set.
  virtual std::int32_t GetForegroundColor() = 0;
  virtual void SetForegroundColor(std::int32_t color) = 0;
  virtual std::int32_t GetBackgroundColor() = 0;
  virtual void SetBackgroundColor(std::int32_t color) = 0;
  virtual std::int32_t GetCellTag() = 0;
  virtual void SetCellTag(std::int32_t tag) = 0;
  virtual TriState GetOptional() = 0;
  virtual void SetOptional(TriState value) = 0;
  virtual TriState GetRequired() = 0;
  virtual void SetRequired(TriState value) = 0;
  virtual TriState GetReadOnly() = 0;
  virtual void SetReadOnly(TriState value) = 0;
  virtual TriState GetVisible() = 0;
  virtual void SetVisible(TriState value) = 0;
  // A cell's query-mode code, or on the record's object the query-row flags; 0 on a new object.
  virtual std::int32_t GetQueryMode() = 0;
  virtual void SetQueryMode(std::int32_t mode) = 0;

  // What the data server reads of the query mode: the kind of a query cell (bqEqual until a
  // mode was set) and whether one was set; the flags of a query row (bqOr until set).
  virtual int GetQueryKind() = 0;
  virtual void SetQueryKind(int kind) = 0;
  virtual bool GetQuerySet() = 0;
  virtual TQueryRowFlags GetQueryRowFlags() = 0;
  virtual void SetQueryRowFlags(TQueryRowFlags flags) = 0;

protected:
  ~IDrawCellInfo() = default;
};

// The attribute object; one made with `exists` false is read-only: every setter raises
// Exception "Unable to assign" and changes nothing.
class TDrawCellInfoObject : public TComObject<IDrawCellInfo> {
public:
  explicit TDrawCellInfoObject(bool exists = true) : exists_(exists) {}
  bool GetExists() override { return exists_; }
  std::int32_t GetForegroundColor() override { return foreground_color_; }
  void SetForegroundColor(std::int32_t color) override { Assign(foreground_color_, color); }
  std::int32_t GetBackgroundColor() override { return background_color_; }
  void SetBackgroundColor(std::int32_t color) override { Assign(background_color_, color); }
  std::int32_t GetCellTag() override { return cell_tag_; }
  void SetCellTag(std::int32_t tag) override { Assign(cell_tag_, tag); }
  TriState GetOptional() override { return optional_; }
  void SetOptional(TriState value) override { Assign(optional_, value); }
  TriState GetRequired() override { return required_; }
  void SetRequired(TriState value) override { Assign(required_, value); }
  TriState GetReadOnly() override { return read_only_; }
  void SetReadOnly(TriState value) override { Assign(read_only_, value); }
  TriState GetVisible() override { return visible_; }
  void SetVisible(TriState value) override { Assign(visible_, value); }
  std::int32_t GetQueryMode() override { return query_mode_; }
  void SetQueryMode(std::int32_t mode) override {
    Assign(query_mode_, mode);
    query_set_ = true;
  }

  int GetQueryKind() override { return query_set_ ? query_mode_ : bqEqual; }
  void SetQueryKind(int kind) override { SetQueryMode(kind); }
  bool GetQuerySet() override { return query_set_; }
  TQueryRowFlags GetQueryRowFlags() override { return query_set_ ? query_mode_ : bqOr; }
  void SetQueryRowFlags(TQueryRowFlags flags) override { SetQueryMode(flags); }

private:
  template <class T>
  void Assign(T& field, T value) {
    if (!exists_) throw Exception("Unable to assign");
    field = value;
  }

  bool exists_;
  std::int32_t foreground_color_ = clNone;
  std::int32_t background_color_ = clNone;
  std::int32_t cell_tag_ = 0;
  TriState optional_ = 0;
  TriState required_ = 0;
  TriState read_only_ = 0;
  TriState visible_ = 0;
  std::int32_t query_mode_ = 0;
  bool query_set_ = false;
};

// 0 for an empty or Null Variant; otherwise the value as a Boolean (1 true, 2 false), the
// Variant conversion error passed on when it is none.
TriState VariantToTriState(const Variant& value);
// 0 gives Null, 1 True, 2 False; any other value leaves `result` as it was.
void TriStateToVariant(TriState value, Variant& result);

// The parsed criterion of a query cell.
class IQueryCriterion : public TObject {
public:
  // The text the criterion was parsed from.
  virtual const std::string& Text() const = 0;
  // False when the text did not parse as a criterion.
  virtual bool Valid() const = 0;
};

// What a criterion is parsed for: the column's type and display traits.
struct TCriterionColumn {
  TFieldType DataType = ftUnknown;
  bool Percent = false;
  bool Currency = false;
  bool Time = false;
};

// The query-by-form parser: parses `text` for `column` of a server of `session` (which may be
// null); raises the parser's exception for a text that does not parse.
class ICriterionParser {
public:
  virtual ~ICriterionParser() = default;
  virtual std::unique_ptr<IQueryCriterion> Parse(IDataServerSession* session, const TCriterionColumn& column,
                                                 std::string_view text) = 0;
};

// The process's criterion parser: the query-by-form language's unless another is installed.
ICriterionParser* CriterionParser();
// Installs another parser (null puts the query-by-form one back); returns the one installed
// before (null for the query-by-form one).
ICriterionParser* SetCriterionParser(ICriterionParser* parser);

}  // namespace qv
