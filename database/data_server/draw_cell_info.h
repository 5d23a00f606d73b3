#pragma once
// The per-cell and per-record attributes a data server keeps on demand beside its values (the
// grid layer reads and extends them), the kinds and row flags of query cells, the modes of a
// data server, and the criterion a query cell holds.

#include <memory>
#include <string>
#include <string_view>

#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/dbengine/field_type.h"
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

// The attributes of one cell (or, for column -1, of one record).
struct IDrawCellInfo : IUnknown {
  static constexpr GUID kIID = MakeGuid("{5B1D6E0A-3C47-4F2B-9E71-0C2A8D4F6B13}");
  using Inherited = IUnknown;
  // False for an object made not assignable (the shared empty cell information).
  virtual bool GetAssignable() = 0;
  // The query kind of a query cell, and whether a query setting was made.
  virtual int GetQueryKind() = 0;
  virtual void SetQueryKind(int kind) = 0;
  virtual bool GetQuerySet() = 0;
  // The flags of a query row.
  virtual TQueryRowFlags GetQueryRowFlags() = 0;
  virtual void SetQueryRowFlags(TQueryRowFlags flags) = 0;

protected:
  ~IDrawCellInfo() = default;
};

class TDrawCellInfoObject : public TComObject<IDrawCellInfo> {
public:
  explicit TDrawCellInfoObject(bool assignable = true) : assignable_(assignable) {}
  bool GetAssignable() override { return assignable_; }
  int GetQueryKind() override { return query_kind_; }
  void SetQueryKind(int kind) override {
    query_kind_ = kind;
    query_set_ = true;
  }
  bool GetQuerySet() override { return query_set_; }
  TQueryRowFlags GetQueryRowFlags() override { return row_flags_; }
  void SetQueryRowFlags(TQueryRowFlags flags) override { row_flags_ = flags; }

private:
  bool assignable_;
  bool query_set_ = false;
  int query_kind_ = bqEqual;
  TQueryRowFlags row_flags_ = bqOr;
};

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
