#pragma once
// The LEDES text reader that scripts create ("vantrel.LEDESTextParser"): reads a LEDES98B or
// LEDES2000 file (or a downloaded submission), detects its character set, splits it into lines
// ("[]" by default) and values ("|"), and walks the rows, reading values by column number or
// by column name as strings, integers, doubles or dates.
//
// The text is held as the program's UTF-8; lines and values are byte ranges, separators are
// compared as UTF-8 bytes. A separator is found wherever it occurs, so a value that ends in
// the separator's first character still ends where the separator starts; only a truly empty
// line has no values, and the widest row counts within one read.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ebilling/vantrel/vantrel.h"
#include "foundation/hash_table.h"
#include "platform/com/auto_object.h"

namespace qv::vantrel {

inline constexpr const char* kLedesTextParserProgID = "vantrel.LEDESTextParser";

// The reader's walk over one text, apart from the object that scripts see.
class TLedesText {
public:
  TLedesText() = default;
  // The values are views of the text: it stays where it is.
  TLedesText(const TLedesText&) = delete;
  TLedesText& operator=(const TLedesText&) = delete;
  // Fails (EOleSysError E_FAIL) when the two separators have the same length.
  void Configure(std::string line_separator, std::string column_separator, bool expect_header_tag,
                 bool expect_columns_header, bool ignore_crlf);
  // Replaces the text and indexes its lines; a header tag or column line without values
  // fails with E_FAIL and leaves no text.
  void SetText(std::string text);

  // The current row's values, replaced; false for an empty line or a row past the table.
  bool MoveToFirst();
  bool MoveToNext();

  const std::string& HeaderLine() const { return header_line_; }
  const std::vector<std::string>& FieldNames() const { return field_names_; }
  // The current row's values (at least as many as the widest row of this read).
  const std::vector<std::string_view>& Values() const { return values_; }
  // How many of them the line itself gave (the rest pad the row to the widest).
  std::size_t LineValueCount() const { return line_values_; }
  // The current row's line as a byte range of the text (up to a zero character).
  std::string_view CurrentLine() const { return current_line_; }
  // The column of `name` (upper-cased a-z; "/" also as "_"): EHashError "Hash key not found"
  // for an unknown name, "Hash key already exists" when two columns share a name.
  std::int32_t ColumnOfName(const std::string& name);
  bool HasName(const std::string& name);
  // Each line as a byte range of the text, for checks.
  std::vector<std::string> LineTexts() const;

private:
  bool ParseLine(std::size_t row);
  void BuildNameIndex();

  std::string line_separator_ = "[]";
  std::string column_separator_ = "|";
  bool expect_header_tag_ = true;
  bool expect_columns_header_ = true;
  bool ignore_crlf_ = true;
  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> lines_;  // ends with one empty entry
  std::string header_line_;
  std::vector<std::string> field_names_;
  std::vector<std::string_view> values_;  // byte ranges of text_, until the next SetText
  std::size_t line_values_ = 0;
  std::string_view current_line_;
  std::size_t row_ = 0;
  std::size_t first_row_ = 0;
  std::size_t widest_ = 0;
  std::unique_ptr<TMyHashTable> name_index_;
  // Names already looked up, as given, and their columns: a script asks the same few names
  // of every row.
  std::unordered_map<std::string, std::int32_t> found_names_;
};

class TLEDESTextParser : public TAutoObject<::vantrel_tlb::ILEDESTextParser> {
public:
  explicit TLEDESTextParser(TAutoObjectFactory* factory) : TAutoObject(factory) {}

  HRESULT Read(const BStr& FilePath, const BStr& Encoding) override;
  HRESULT ReadSubmission(::vantrel_tlb::IVantrelSubmission* Submission) override;
  HRESULT get_HeaderLine(BStr* Value) override;
  HRESULT get_FieldCount(std::int32_t* Value) override;
  HRESULT get_FieldName(std::int32_t Index, BStr* Value) override;
  HRESULT MoveToFirst(VARIANT_BOOL* HasFirst) override;
  HRESULT get_StringValue(const Variant& Index, Variant* Value) override;
  HRESULT MoveToNext(VARIANT_BOOL* HasRow) override;
  HRESULT get_IntValue(const Variant& Index, Variant* Value) override;
  HRESULT get_DoubleValue(const Variant& Index, Variant* Value) override;
  HRESULT get_DateValue(const Variant& Index, Variant* Value) override;
  HRESULT Configure(const BStr& LineSeparator, const BStr& ColumnSeparator, VARIANT_BOOL ExpectHeaderTag,
                    VARIANT_BOOL ExpectColumnsHeader, VARIANT_BOOL IgnoreCRLF) override;
  HRESULT FindField(const Variant& Name, std::int32_t* Index) override;
  HRESULT HasField(const Variant& Field, VARIANT_BOOL* aResult) override;

  TLedesText& Text() { return text_; }

private:
  HRESULT Fail();
  // The column that `index` names (a number, or a name through the name index).
  std::int32_t Column(const Variant& index);
  // The current row's value at `index`: Null when empty, E_FAIL outside the row.
  const std::string_view* Value(const Variant& index);
  // Answers the field `index` of the current row as `convert` reads its text; Null when the row
  // has no such value.
  template <class Convert>
  HRESULT AnswerValue(const Variant& index, Variant* value, Convert convert);

  TLedesText text_;
};

// The column number or name that a script's index Variant stands for: by-reference values
// followed, objects replaced by their default value while that answers (a null object:
// E_UNEXPECTED).
Variant ResolveVariant(const Variant& value);

// Writes the LEDES file at `path` as CSV to `csv_path` (names, then every row; values holding
// ",", a quote, CR or LF quoted with inner quotes doubled; CR LF line ends). Raises the
// reader's errors.
void WriteLedesCsv(const std::string& path, const std::string& csv_path);

// The factory of "vantrel.LEDESTextParser" (multi-instance, neutral-threaded), added to this
// module's server on first use.
TAutoObjectFactory& LedesTextParserFactory();

}  // namespace qv::vantrel
