#pragma once
// Parameters of queries and stored procedures: TParam (a name, a field type, a direction and
// a Variant value) and TParams, the ordered list, with the parser that finds ":name" markers
// in SQL text.
//
// A name occurs once in a list (names compare without regard to case): every marker of that
// name in the SQL is bound to the same parameter.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "platform/dbengine/field_type.h"
#include "platform/rtl/streams.h"

namespace qv {

enum TParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
  explicit TParam(std::string name = {}, TFieldType data_type = ftUnknown, TParamType param_type = ptUnknown);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  TParamType ParamType() const { return param_type_; }
  void SetParamType(TParamType type) { param_type_ = type; }
  // Size in characters or bytes where the type has one; informational.
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }

  // The value; Null when cleared, Empty when never given.
  const Variant& Value() const { return value_; }
  // Takes the value (a by-reference value is followed) and marks the parameter bound; a
  // parameter without a type takes the type of the value's kind.
  void SetValue(const Variant& value);
  // Whether a value was given (also Null). Statements refuse to run with an unbound input.
  bool Bound() const { return bound_; }
  void SetBound(bool bound) { bound_ = bound; }
  bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
  // Makes the value Null; the parameter stays as bound as it was.
  void Clear() { value_ = Variant::Null(); }

  // Typed setters set the data type as well: ftString, ftInteger, ftSmallint, ftLargeint,
  // ftFloat, ftCurrency, ftDateTime, ftDate, ftTime, ftBoolean, ftMemo, ftBlob.
  void SetAsString(std::string_view value);
  void SetAsInteger(std::int32_t value);
  void SetAsSmallInt(std::int16_t value);
  void SetAsLargeInt(std::int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(Currency value);
  void SetAsDateTime(TDateTime value);
  void SetAsDate(TDateTime value);
  void SetAsTime(TDateTime value);
  void SetAsBoolean(bool value);
  void SetAsMemo(std::string_view text);
  void SetAsBlob(std::string_view bytes);
  // Reads the whole stream from its beginning as a blob of `type` (ftBlob, ftMemo, ftGraphic, ...).
  void LoadFromStream(TStream& stream, TFieldType type);

  // Typed getters convert the value (Null gives "", 0, false); they raise EVariantError when
  // the value cannot be converted.
  std::string AsString() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;

  // Copies name, types, size, value and bound flag.
  void Assign(const TParam& source);

private:
  std::string name_;
  TFieldType data_type_;
  TParamType param_type_;
  int size_ = 0;
  bool bound_ = false;
  Variant value_;
};

// How a driver writes the parameter markers of a statement.
enum class TMarkerStyle : std::uint8_t {
  Numbered,    // "?N" with N the parameter's number from 1; a parameter used twice has one number
  Positional,  // "?" at each marker; the driver binds the parameter of every marker in turn
};

// SQL text whose ":name" markers were taken out.
struct TParsedSQL {
  std::string text;                  // the SQL without the markers
  std::vector<std::size_t> offsets;  // where each marker stood in `text`, in order
  std::vector<int> markers;          // the parameter index of each marker
  // The text with the markers written in `style`.
  std::string Render(TMarkerStyle style) const;
};

// Finds the markers of `sql`: a ":" followed by a name (letters, digits, "_", "$", "#" and
// non-ASCII characters) or by a double-quoted name. Quoted text ('...', "...", [...]) and
// comments (-- to the end of the line, /* ... */) are skipped; "::" stands for one ":".
// `names` receives the distinct names in order of first appearance.
TParsedSQL ParseSQLMarkers(std::string_view sql, std::vector<std::string>& names);

class TParams {
public:
  TParams() = default;
  TParams(const TParams& other) { Assign(other); }
  TParams& operator=(const TParams& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (%d)".
  TParam& Items(int index);
  const TParam& Items(int index) const;
  TParam& operator[](int index) { return Items(index); }
  const TParam& operator[](int index) const { return Items(index); }

  // Appends a parameter. A name already in the list raises EDatabaseError
  // "Duplicate parameter name '<name>'" (names compare without regard to case).
  TParam& CreateParam(TFieldType type, const std::string& name, TParamType param_type);
  TParam* FindParam(std::string_view name);
  const TParam* FindParam(std::string_view name) const;
  // Raises EDatabaseError "Parameter '<name>' not found".
  TParam& ParamByName(std::string_view name);
  int IndexOf(std::string_view name) const;
  void Delete(int index);
  void Clear() { items_.clear(); }

  // Replaces the list by copies of `source`'s parameters.
  void Assign(const TParams& source);
  // Copies value, type and bound flag from the parameters of `source` with the same names.
  void AssignValues(const TParams& source);

  // Parses `sql`; with `create`, the list is replaced by one input parameter per name
  // (existing parameters of the same names keep their values and types). `names`, when
  // given, receives the distinct names as ParseSQLMarkers gives them.
  TParsedSQL ParseSQL(std::string_view sql, bool create, std::vector<std::string>* names = nullptr);

private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace qv
