/*
 * Turns the bytes of a file or submission into UTF-8 text, splits it into rows and values, and
 * answers scripts' questions about the current row. TextOfBytes decodes the bytes, and
 * TLedesText::SetText then indexes the lines and consumes the header and column-name lines.
 * MoveToFirst and MoveToNext go through ParseLine, which refills the values that the get_...Value
 * methods read, so a row must be parsed before its values are asked for. TLEDESTextParser wraps
 * this walk for COM, turning exceptions into HRESULTs through Fail. WriteLedesCsv uses TLedesText
 * directly, without the COM object.
 */
#include "ebilling/vantrel/ledes_text_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "ebilling/vantrel/content_text.h"
#include "platform/com/error_info.h"
#include "platform/com/stream.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "platform/rtl/unicode_text.h"

namespace qv::vantrel {

namespace {

using namespace ::vantrel_tlb;

[[noreturn]] void FailWith(const std::string& text) { throw EOleSysError(text, E_FAIL); }

// Changes only a to z, byte by byte, so the bytes of multi-byte UTF-8 characters stay intact.
std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A decimal 32-bit integer with optional sign and surrounding blanks.
std::int32_t DecimalInt(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return StrToInt(trimmed);
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseLastOSError(errno, "Cannot open file \"" + path + "\"");
  // Read straight into the text, sized by the file (it may still grow or shrink meanwhile).
  struct stat status {};
  std::string bytes;
  std::size_t size = 0;
  // The extra byte leaves room for the read that reports the end: a 1000-byte file gets 1001
  // bytes, the first read can fill 1000 and the next returns 0 without a doubling. The fixed size
  // serves files whose size is unknown or reported as 0.
  bytes.resize(::fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 65536);
  for (;;) {
    // Keeps the count passed to read above zero; a zero count would return 0 and look like the end
    // of the file.
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      RaiseLastOSError(error, "Cannot read file \"" + path + "\"");
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the unused tail, which would otherwise stay in the text as zero characters.
  bytes.resize(size);
  return bytes;
}

// Takes the bytes by value so that a caller can hand over its buffer and the fast path can give
// the same one back.
std::string TextOfBytes(const std::string& declared, std::string bytes) {
  std::size_t mark = 0;
  const TContentEncoding encoding = DetectEncoding(declared, bytes, mark);
  // Well-formed UTF-8, the common case, is the text itself: no copy of a large file.
  if (encoding == TContentEncoding::Utf8 && IsWellFormedUtf8(std::string_view(bytes).substr(mark))) {
    bytes.erase(0, mark);
    return bytes;
  }
  return ContentText(encoding, std::string_view(bytes).substr(mark));
}

}  // namespace

// ---------------------------------------------------------------- TLedesText

void TLedesText::Configure(std::string line_separator, std::string column_separator, bool expect_header_tag,
                           bool expect_columns_header, bool ignore_crlf) {
  // Checked before the first assignment, so a refused call leaves the former settings whole. New
  // settings do not split a loaded text again: the line separator and flags count from the next
  // SetText, the column separator from the next row parsed.
  if (line_separator.size() == column_separator.size())
    FailWith("The line and column separators must differ in length.");
  line_separator_ = std::move(line_separator);
  column_separator_ = std::move(column_separator);
  expect_header_tag_ = expect_header_tag;
  expect_columns_header_ = expect_columns_header;
  ignore_crlf_ = ignore_crlf;
}

void TLedesText::SetText(std::string text) {
  text_.clear();
  lines_.clear();
  values_.clear();
  field_names_.clear();
  // The index and the remembered lookups hold column numbers of the former text's names, so both
  // must go before new names arrive.
  name_index_.reset();
  found_names_.clear();
  row_ = first_row_ = 0;
  widest_ = 0;
  if (line_separator_.empty()) FailWith("The line separator is empty: no line can be found.");
  // Must come before any line is parsed: the values are views into text_, and moving a string can
  // relocate its characters.
  text_ = std::move(text);
  // The lines: each ends where the separator starts; text after the last separator is no line.
  std::size_t start = 0;
  for (;;) {
    const std::size_t found = text_.find(line_separator_, start);
    if (found == std::string::npos) {
      // The closing empty entry at which a walk ends. "A[]B[]tail" gives (0,1), (3,4) and (6,6),
      // so "tail" is never parsed.
      lines_.emplace_back(start, start);
      break;
    }
    lines_.emplace_back(start, found);
    start = found + line_separator_.size();
    // Without this, the first value of a line would begin with the line break that follows the
    // previous separator. Breaks before a separator or at the start of the text are kept.
    if (ignore_crlf_)
      while (start < text_.size() && (text_[start] == '\r' || text_[start] == '\n')) ++start;
  }
  try {
    if (expect_header_tag_) {
      if (!ParseLine(row_)) FailWith("The file has no header tag line.");
      header_line_ = values_.empty() ? std::string() : std::string(values_[0]);
      ++row_;
    }
    if (expect_columns_header_) {
      if (!ParseLine(row_)) FailWith("The file has no line of column names.");
      // Copies the names into strings of their own, because the next ParseLine replaces the views
      // they come from.
      field_names_.assign(values_.begin(), values_.end());
      ++row_;
    }
  } catch (...) {
    // Clears the half-read text before passing the error on, so a later move finds no lines and
    // answers false.
    text_.clear();
    lines_.clear();
    values_.clear();
    field_names_.clear();
    row_ = 0;
    throw;
  }
  // MoveToFirst returns here. With both header lines expected this is row 2, with neither it is
  // row 0.
  first_row_ = row_;
}

// The old values are dropped before anything is checked, so after a false result the row has no
// values and reading any column fails.
bool TLedesText::ParseLine(std::size_t row) {
  values_.clear();
  line_values_ = 0;
  current_line_ = {};
  if (row >= lines_.size()) return false;
  const auto [start, end] = lines_[row];
  if (end <= start) return false;
  if (column_separator_.empty()) FailWith("The column separator is empty: no value can be found.");
  std::string_view line(text_.data() + start, end - start);
  // A zero character ends the line; it stays part of the last value.
  if (const std::size_t zero = line.find('\0'); zero != std::string_view::npos) line = line.substr(0, zero + 1);
  std::size_t from = 0;
  for (;;) {
    const std::size_t hit = line.find(column_separator_, from);
    // The rest of the line is the last value, even when empty: "1||3" gives "1", "" and "3", and
    // "1|" gives "1" and "".
    if (hit == std::string_view::npos) {
      values_.emplace_back(line.substr(from));
      break;
    }
    values_.emplace_back(line.substr(from, hit - from));
    from = hit + column_separator_.size();
  }
  line_values_ = values_.size();
  current_line_ = line;
  // The column-name line counts too. After a line of 24 names, a row with 20 values is padded with
  // four empty ones, which read as Null instead of failing as outside the row.
  widest_ = std::max(widest_, values_.size());
  values_.resize(widest_);
  return true;
}

bool TLedesText::MoveToFirst() {
  row_ = first_row_;
  return ParseLine(row_);
}

bool TLedesText::MoveToNext() {
  // Stops at lines_.size(), so repeated calls past the end keep answering false. An empty line
  // also answers false, but the row has advanced, and a further call goes on behind it.
  if (row_ < lines_.size()) ++row_;
  return ParseLine(row_);
}

// Runs on the first lookup by name, so a script that uses just column numbers never builds the
// index.
void TLedesText::BuildNameIndex() {
  name_index_ = std::make_unique<TMyHashTable>(128);
  for (std::size_t i = 0; i < field_names_.size(); ++i) {
    const std::string name = UpperAscii(field_names_[i]);
    if (name.empty()) continue;  // an unnamed column is found by number only
    const Variant column(static_cast<std::int32_t>(i));
    name_index_->Add(Variant(name), column);
    // A column "Fee/Cost" is entered as both "FEE/COST" and "FEE_COST", with the same number.
    if (name.find('/') != std::string::npos) {
      std::string underscored = name;
      for (char& c : underscored)
        if (c == '/') c = '_';
      name_index_->Add(Variant(underscored), column);
    }
  }
}

std::int32_t TLedesText::ColumnOfName(const std::string& name) {
  // Looked up by the exact spelling given, which saves the upper-casing and the Variant on
  // repeated calls. "Fee" and "FEE" get separate entries with the same column.
  if (const auto found = found_names_.find(name); found != found_names_.end()) return found->second;
  if (!name_index_) BuildNameIndex();
  const std::int32_t column = name_index_->GetValue(Variant(UpperAscii(name))).ToInt();
  // Reached only when GetValue did not raise, so unknown names are not remembered.
  found_names_.emplace(name, column);
  return column;
}

bool TLedesText::HasName(const std::string& name) {
  if (!name_index_) BuildNameIndex();
  return name_index_->Exists(Variant(UpperAscii(name)));
}

std::vector<std::string> TLedesText::LineTexts() const {
  std::vector<std::string> lines;
  for (const auto& [start, end] : lines_) lines.push_back(text_.substr(start, end - start));
  return lines;
}

// ---------------------------------------------------------------- the automation object

Variant ResolveVariant(const Variant& value) {
  Variant resolved = value.Deref();
  // The limit of 32 ends the walk for objects whose default value is again an object, such as one
  // that returns itself.
  for (int steps = 0; resolved.IsObject() && steps < 32; ++steps) {
    IUnknown* object = resolved.punkVal();
    if (!object) throw EOleSysError("The column is a null object reference.", E_UNEXPECTED);
    ComPtr<IDispatch> dispatch;
    if (FAILED(object->QueryInterface(IDispatch::kIID, dispatch.PutVoid())) || !dispatch) break;
    DISPPARAMS none;
    Variant next;
    if (FAILED(dispatch->Invoke(0, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &next, nullptr, nullptr))) break;
    resolved = next.Deref();
  }
  return resolved;
}

// Gets no exception as an argument, so it is called inside a catch block, while the exception is
// still being handled.
HRESULT TLEDESTextParser::Fail() { return HandleSafeCallException(kLedesTextParserProgID, ILEDESTextParser::kIID); }

std::int32_t TLEDESTextParser::Column(const Variant& index) {
  // References keep the common case, a plain number or name, free of copies; `resolved` is filled
  // only for objects and must live as long as `value`.
  const Variant& plain = index.Deref();
  const Variant resolved = plain.IsObject() ? ResolveVariant(plain) : Variant();
  const Variant& value = plain.IsObject() ? resolved : plain;
  switch (value.vt()) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_UI1: return value.ToInt();
    // Strings are names even when they consist of digits: "3" looks for a column called 3, the
    // number 3 takes the fourth column.
    default: return text_.ColumnOfName(value.ToString());
  }
}

// The pointer refers to an entry of the current row and holds only until the next move or read.
const std::string_view* TLEDESTextParser::Value(const Variant& index) {
  const std::int32_t column = Column(index);
  const std::vector<std::string_view>& values = text_.Values();
  if (column < 0 || static_cast<std::size_t>(column) >= values.size())
    FailWith("Column " + std::to_string(column) + " is not a value of the current row.");
  const std::string_view& value = values[static_cast<std::size_t>(column)];
  return value.empty() ? nullptr : &value;
}

HRESULT TLEDESTextParser::Read(const BStr& FilePath, const BStr& Encoding) {
  try {
    // The file is read and decoded before SetText starts, so a file that cannot be opened leaves
    // the former text and row in place.
    text_.SetText(TextOfBytes(Encoding.str(), ReadWholeFile(FilePath.str())));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLEDESTextParser::ReadSubmission(IVantrelSubmission* Submission) {
  try {
    if (!Submission) throw EOleSysError("No submission to read.", E_INVALIDARG);
    ComPtr<ISubmissionContent> content;
    OleCheck(Submission->QueryInterface(ISubmissionContent::kIID, content.PutVoid()));
    ComPtr<IUnknown> unknown;
    OleCheck(content->GetContentStream(unknown.Put()));
    ComPtr<IStream> stream;
    OleCheck(unknown->QueryInterface(IStream::kIID, stream.PutVoid()));
    const std::vector<std::uint8_t> bytes = ReadAllBytes(stream.Get());
    BStr encoding;
    OleCheck(Submission->get_CharacterEncoding(&encoding));
    // The submission's own character set is just the declared one; DetectEncoding may override it
    // from the bytes.
    text_.SetText(TextOfBytes(encoding.str(), std::string(bytes.begin(), bytes.end())));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLEDESTextParser::get_HeaderLine(BStr* Value) {
  if (!Value) return E_POINTER;
  *Value = BStr(text_.HeaderLine());
  return S_OK;
}

HRESULT TLEDESTextParser::get_FieldCount(std::int32_t* Value) {
  if (!Value) return E_POINTER;
  *Value = static_cast<std::int32_t>(text_.FieldNames().size());
  return S_OK;
}

HRESULT TLEDESTextParser::get_FieldName(std::int32_t Index, BStr* Value) {
  if (!Value) return E_POINTER;
  try {
    const auto& names = text_.FieldNames();
    if (Index < 0 || static_cast<std::size_t>(Index) >= names.size())
      FailWith("Field " + std::to_string(Index) + " is outside 0 to " + std::to_string(names.size()) + " - 1.");
    *Value = BStr(names[static_cast<std::size_t>(Index)]);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLEDESTextParser::MoveToFirst(VARIANT_BOOL* HasFirst) {
  if (!HasFirst) return E_POINTER;
  try {
    *HasFirst = text_.MoveToFirst() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLEDESTextParser::MoveToNext(VARIANT_BOOL* HasRow) {
  if (!HasRow) return E_POINTER;
  try {
    *HasRow = text_.MoveToNext() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

// The conversion runs inside the try block, so text that does not convert becomes a failure
// HRESULT, and `value` is assigned only after success.
template <class Convert>
HRESULT TLEDESTextParser::AnswerValue(const Variant& index, Variant* value, Convert convert) {
  if (!value) return E_POINTER;
  try {
    const std::string_view* text = Value(index);
    *value = text ? convert(*text) : Variant::Null();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLEDESTextParser::get_StringValue(const Variant& Index, Variant* Value) {
  return AnswerValue(Index, Value, [](std::string_view text) { return Variant(text); });
}

HRESULT TLEDESTextParser::get_IntValue(const Variant& Index, Variant* Value) {
  // Null is for empty text alone: a value of blanks is not empty, reaches DecimalInt and fails
  // there.
  return AnswerValue(Index, Value, [](std::string_view text) { return Variant(DecimalInt(text)); });
}

HRESULT TLEDESTextParser::get_DoubleValue(const Variant& Index, Variant* Value) {
  // The decimal separator comes from the program's format settings at the time of the call, not
  // from the file.
  return AnswerValue(
      Index, Value, [](std::string_view text) { return Variant(StrToFloat(text, FormatSettings().DecimalSeparator)); });
}

// YYYYMMDD; missing digits read as 0.
HRESULT TLEDESTextParser::get_DateValue(const Variant& Index, Variant* Value) {
  return AnswerValue(Index, Value, [](std::string_view text) {
    // Positions count from the start of the text, so "20240315" gives 2024, 3 and 15. The lambda
    // checks `at` because substr throws when it starts past the end.
    auto part = [&](std::size_t at, std::size_t length) {
      return DecimalInt(at < text.size() ? text.substr(at, length) : std::string_view());
    };
    return Variant::FromDate(EncodeDate(part(0, 4), part(4, 2), part(6, 2)));
  });
}

HRESULT TLEDESTextParser::Configure(const BStr& LineSeparator, const BStr& ColumnSeparator,
                                    VARIANT_BOOL ExpectHeaderTag, VARIANT_BOOL ExpectColumnsHeader,
                                    VARIANT_BOOL IgnoreCRLF) {
  try {
    text_.Configure(LineSeparator.str(), ColumnSeparator.str(), ExpectHeaderTag != VARIANT_FALSE,
                    ExpectColumnsHeader != VARIANT_FALSE, IgnoreCRLF != VARIANT_FALSE);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

// A number is answered as given, without a range check; HasField is the call that tells whether
// such a column exists.
HRESULT TLEDESTextParser::FindField(const Variant& Name, std::int32_t* Index) {
  if (!Index) return E_POINTER;
  try {
    *Index = Column(Name);
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLEDESTextParser::HasField(const Variant& Field, VARIANT_BOOL* aResult) {
  if (!aResult) return E_POINTER;
  try {
    const Variant resolved = ResolveVariant(Field);
    bool has;
    switch (resolved.vt()) {
      case VT_I2:
      case VT_I4:
      case VT_R4:
      case VT_R8:
      case VT_UI1: {
        const std::int32_t column = resolved.ToInt();
        // Compared with the column names, not with the current row's values, so without a
        // column-name line every number answers false.
        has = column >= 0 && static_cast<std::size_t>(column) < text_.FieldNames().size();
        break;
      }
      default: has = text_.HasName(resolved.ToString());
    }
    *aResult = has ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

// ---------------------------------------------------------------- CSV and the factory

namespace {

// The value a"b,c becomes "a""b,c"; a value without comma, quote or line break is returned
// unchanged.
std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

void WriteLedesCsv(const std::string& path, const std::string& csv_path) {
  // A fresh reader, so the default separators apply and both the header tag and the column names
  // are expected.
  TLedesText text;
  text.SetText(TextOfBytes("UTF-8", ReadWholeFile(path)));
  text.MoveToFirst();
  std::ofstream out(csv_path, std::ios::binary | std::ios::trunc);
  if (!out) RaiseLastOSError(errno, "Cannot create file \"" + csv_path + "\"");
  auto write_line = [&](const auto& values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out << ',';
      out << CsvField(i < values.size() ? std::string(values[i]) : std::string());
    }
    out << "\r\n";
  };
  // The names fix the width of each CSV line: extra values of a longer row are dropped, and a
  // shorter row is filled with empty fields.
  const std::size_t count = text.FieldNames().size();
  write_line(text.FieldNames(), count);
  do {
    write_line(text.Values(), count);
  } while (text.MoveToNext());
  // Closing flushes the buffer, so a write error that shows up only then is still caught by the
  // check below.
  out.close();
  if (!out) RaiseLastOSError(errno, "Cannot write file \"" + csv_path + "\"");
}

TAutoObjectFactory& LedesTextParserFactory() {
  // A function-local static: the factory is made and registered once, even when several threads
  // make the first call.
  static TAutoObjectFactory* factory = [] {
    auto made = MakeComObject<TAutoObjectFactory>(
        CLSID_LEDESTextParser, kLedesTextParserProgID, kLedesTextParserProgID,
        [](TAutoObjectFactory& f) {
          ComPtr<TLEDESTextParser> object = MakeComObject<TLEDESTextParser>(&f);
          // The cast goes through ILEDESTextParser to name which IUnknown base is handed out.
          return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<ILEDESTextParser*>(object.Get())));
        },
        ciMultiInstance, vantrelTypeInfo(CLSID_LEDESTextParser), tmNeutral);
    // Fetched before the move below gives the reference away.
    TAutoObjectFactory* raw = made.Get();
    ComServer().AddFactory(std::move(made));
    return raw;
  }();
  return *factory;
}

}  // namespace qv::vantrel
