/*
 * Converts dates and bytes between C++ values and their XML Schema texts, and uses these helpers
 * around two libxml2 classes, one writing a request envelope and one reading its answer. The
 * writer opens the envelope and the operation element in its constructor, takes parameters in call
 * order and gives the text at Finish. The reader is a forward-only cursor: Read walks to the "out"
 * element and hands the cursor to a callback, which consumes the content through the other read
 * methods. Those methods share one convention, entering on a start element and leaving on its end.
 * Failures surface as ESoapError or ESoapFault, prefixed with the operation name wherever the
 * fault brings no text of its own.
 */
#include "platform/soap/soap_envelope.h"

#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace qv {

namespace {

// Written into requests and compared with the answer's root, so an envelope of SOAP 1.2, which has
// another namespace, is refused.
constexpr const char* kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsdNs = "http://www.w3.org/2001/XMLSchema";

// libxml2's global setup must be complete before several threads parse or write at once; call_once
// makes concurrent first users wait for it. Both constructors call this before any other libxml2
// function.
void InitXml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const xmlChar* X(const std::string& text) { return X(text.c_str()); }
// libxml2 gives null for a node without a name or value; that becomes an empty view here. The view
// borrows libxml2's memory, so copy it before the reader moves on.
std::string_view Text(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Outside text in a message: printable characters only, and not many.
std::string Printable(std::string_view text) {
  std::string out;
  // The limit counts input bytes, before control characters are dropped.
  for (char c : text.substr(0, 300)) {
    // Line breaks become spaces so that a message stays on one line; the trim below then removes
    // the one that ends libxml2's own messages.
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Whether `text` is well-formed UTF-8 of characters an XML 1.0 document may hold.
bool IsXmlText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // The lead byte tells how many continuation bytes follow, and the mask keeps its payload bits.
    // A stray continuation byte (10xxxxxx) matches no branch and fails.
    std::uint32_t c = *p;
    int more = 0;
    if (c < 0x80)
      more = 0;
    else if ((c & 0xE0) == 0xC0) {
      c &= 0x1F;
      more = 1;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F;
      more = 2;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07;
      more = 3;
    } else
      return false;
    // Must come before the loop, which reads p[1] to p[more]; a sequence cut off by the end of the
    // text fails here.
    if (end - p < more + 1) return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i] & 0x3F);
    }
    // Smallest code point that needs 0, 1, 2 or 3 continuation bytes. C0 AF decodes to 0x2F, below
    // 0x80, and is refused although its bits are well formed.
    static constexpr std::array<std::uint32_t, 4> kMin = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[more]) return false;  // overlong
    // Also shuts out NUL, the surrogates (ED A0 80 gives 0xD800) and values past Unicode's end (F4
    // 90 80 80 gives 0x110000).
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (!allowed) return false;
    p += more + 1;
  }
  return true;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Builds the reverse of the alphabet at compile time; -1 marks bytes that are no base64 digit. '='
// stays -1 too, so Feed has to handle it before the lookup.
constexpr std::array<signed char, 256> MakeBase64Values() {
  std::array<signed char, 256> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
  return values;
}
constexpr std::array<signed char, 256> kBase64Values = MakeBase64Values();

// Decodes base64 text that arrives in pieces.
class TBase64Decoder {
public:
  // Keeps a reference, so `out` must outlive the decoder. Decoded bytes are appended to what it
  // already holds.
  explicit TBase64Decoder(std::string& out) : out_(out) {}
  // False for a character outside the alphabet or data after the padding.
  bool Feed(std::string_view text) {
    for (char ch : text) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if (c == '=') {
        // Padding can only stand for the third and fourth characters of a group: one character
        // carries just 6 bits, too few for a byte.
        if (count_ < 2) return false;
        ++padding_;
        if (count_ + padding_ > 4) return false;
        continue;
      }
      if (padding_ > 0) return false;
      const int v = kBase64Values[c];
      if (v < 0) return false;
      // Six bits per character, so a full group fills 24 bits and is emitted as three bytes. An
      // unfinished group stays in the fields until the next Feed, which lets a piece end anywhere.
      group_ = (group_ << 6) | static_cast<std::uint32_t>(v);
      if (++count_ == 4) {
        out_.push_back(static_cast<char>(group_ >> 16));
        out_.push_back(static_cast<char>((group_ >> 8) & 0xFF));
        out_.push_back(static_cast<char>(group_ & 0xFF));
        count_ = 0;
        group_ = 0;
      }
    }
    return true;
  }
  // False for a text that ends inside a group.
  bool Finish() {
    if (count_ == 0) return padding_ == 0;
    // A short group must be padded to exactly four characters, so "TQ" without "==" fails.
    if (count_ + padding_ != 4) return false;
    // Two characters hold 12 bits, of which the low 4 are filler: "TQ==" gives 19 * 64 + 16 =
    // 1232, and 1232 >> 4 is 77, the letter M. Three characters hold 18 bits with 2 of filler.
    if (count_ == 2) out_.push_back(static_cast<char>(group_ >> 4));
    if (count_ == 3) {
      out_.push_back(static_cast<char>(group_ >> 10));
      out_.push_back(static_cast<char>((group_ >> 2) & 0xFF));
    }
    count_ = 0;
    padding_ = 0;
    return true;
  }
  // Reserves room for the bytes of `text_length` characters of base64.
  void Expect(std::size_t text_length) { out_.reserve(out_.size() + text_length / 4 * 3 + 3); }

private:
  std::string& out_;
  std::uint32_t group_ = 0;
  int count_ = 0;
  int padding_ = 0;
};

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division rounds toward zero; the shift by 399 makes it round down, which keeps the year of the
  // era within 0 to 399 for negative years too.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days.
// Day 0 gives day of era 135080, year 369 of era 4 and day 306 of that year, hence month index 10,
// which is 1970-01-01.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far before dividing by 365; without these corrections the
  // last days of a year would land in the next one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they get the year back that
  // DaysFromCivil takes off.
  y += m <= 2;
}

constexpr long long kOleEpochFrom1970 = -25569;  // 1899-12-30

}  // namespace

// Writes the value as UTC with milliseconds, applying no local zone: 25569.5 gives
// 1970-01-01T12:00:00.000Z.
std::string FormatXsdDateTime(double value) {
  if (!std::isfinite(value)) throw ESoapError("A date-time value cannot be written: it is not finite.");
  // The OLE form: the day before 1899-12-30 counts down, its time of day still counts up.
  double day = std::trunc(value);
  // The sign belongs to the day alone: -1.75 splits into day -1 and 0.75 of a day, which is
  // 1899-12-29 at 18:00.
  double fraction = std::fabs(value - day);
  long long milliseconds = std::llround(fraction * 86400000.0);
  if (milliseconds >= 86400000) {
    milliseconds -= 86400000;
    day += value < 0 ? -1 : 1;
  }
  long long y;
  unsigned m, d;
  CivilFromDays(static_cast<long long>(day) + kOleEpochFrom1970, y, m, d);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", y, m, d, milliseconds / 3600000,
                milliseconds / 60000 % 60, milliseconds / 1000 % 60, milliseconds % 1000);
  return text;
}

double ParseXsdDateTime(std::string_view text) {
  const std::string_view original = text;
  // Throws on each call; the double return type only lets the checks below write `return fail()`.
  // It quotes the whole input, since `text` shrinks as parsing goes on.
  auto fail = [&]() -> double { throw ESoapError("\"" + Printable(original) + "\" is not an xsd dateTime value."); };
  // Reads exactly `digits` decimal digits and takes them off the front of `text`; on failure
  // `text` is left as it was. The parser relies on this left-to-right consumption, so the order of
  // the calls is the grammar.
  auto number = [&](std::size_t digits, long long& out) {
    if (text.size() < digits) return false;
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    text.remove_prefix(digits);
    return true;
  };
  auto expect = [&](char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
  };
  bool negative_year = expect('-');
  long long year, month, day, hour, minute, second;
  if (!number(4, year)) return fail();
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {  // years beyond 9999
    year = year * 10 + (text.front() - '0');
    text.remove_prefix(1);
    // Bounds the year inside the loop, so a long run of digits cannot overflow it.
    if (year > 100000) return fail();
  }
  if (negative_year) year = -year;
  if (!expect('-') || !number(2, month) || !expect('-') || !number(2, day) || !expect('T') || !number(2, hour) ||
      !expect(':') || !number(2, minute) || !expect(':') || !number(2, second))
    return fail();
  double fraction = 0;
  if (expect('.')) {
    double scale = 0.1;
    std::size_t digits = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
      fraction += (text.front() - '0') * scale;
      scale /= 10;
      text.remove_prefix(1);
      ++digits;
    }
    if (digits == 0) return fail();
  }
  long long offset_minutes = 0;
  // A text without a zone passes as well and is taken as UTC, because the offset stays 0.
  if (expect('Z')) {
  } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    const bool minus = text.front() == '-';
    text.remove_prefix(1);
    long long oh, om;
    if (!number(2, oh) || !expect(':') || !number(2, om) || oh > 14 || om > 59) return fail();
    // The offset is how far local time is ahead of UTC and is subtracted below: 12:00:00+02:00
    // gives 120 minutes and so 10:00 UTC.
    offset_minutes = (oh * 60 + om) * (minus ? -1 : 1);
  }
  if (!text.empty()) return fail();
  static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is tested first because it indexes the table. The table allows 29 days for February,
  // and the last condition takes that back in common years.
  if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] || (month == 2 && day == 29 && !leap))
    return fail();
  // 24:00:00 is the midnight that ends the day and comes out as the next day's start; second 60, a
  // leap second, runs into the next minute in the same way.
  if (hour > 24 || minute > 59 || second > 60 || (hour == 24 && (minute || second || fraction > 0))) return fail();
  const long long days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpochFrom1970;
  // May be negative or exceed a day once the offset is applied; adding it to the day count carries
  // it into the neighbouring date.
  const double seconds_of_day =
      static_cast<double>(hour * 3600 + minute * 60 + second - offset_minutes * 60) + fraction;
  const double serial = static_cast<double>(days) + seconds_of_day / 86400.0;
  // Back into the OLE form, whose days before the epoch count down.
  if (serial >= 0) return serial;
  // A plain count of -0.25 means 18:00 on the day before the epoch. Floor gives -1 and the time
  // 0.75, so the result is -1.75, the form FormatXsdDateTime takes apart.
  const double whole = std::floor(serial);
  const double time = serial - whole;
  return time == 0 ? whole : whole - time;
}

std::string EncodeBase64Binary(std::string_view bytes) {
  std::string out;
  // Four characters for each started group of three bytes, so the string does not grow while
  // encoding.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t g = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    out.push_back(kBase64Alphabet[g >> 18]);
    out.push_back(kBase64Alphabet[(g >> 12) & 63]);
    out.push_back(kBase64Alphabet[(g >> 6) & 63]);
    out.push_back(kBase64Alphabet[g & 63]);
  }
  // One or two bytes are left. The single byte 0x4D gives g = 0x4D0000, digits 19 and 16, hence
  // "TQ=="; with two bytes only the last character is padding.
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t g = (b[i] << 16) | (rest == 2 ? b[i + 1] << 8 : 0);
    out.push_back(kBase64Alphabet[g >> 18]);
    out.push_back(kBase64Alphabet[(g >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64Alphabet[(g >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Appends to `bytes` without clearing it. When it throws, the groups decoded before the error are
// still in there.
void DecodeBase64Binary(std::string_view text, std::string& bytes) {
  TBase64Decoder decoder(bytes);
  decoder.Expect(text.size());
  if (!decoder.Feed(text) || !decoder.Finish()) throw ESoapError("The text is not valid base64Binary data.");
}

// ---------------------------------------------------------------- the request writer

struct TSoapRequestWriter::State {
  // Both are owned here and freed by Release. The writer puts its output into the buffer.
  xmlBufferPtr buffer = nullptr;
  xmlTextWriterPtr writer = nullptr;
};

TSoapRequestWriter::TSoapRequestWriter(const std::string& namespace_uri, const std::string& operation)
    : state_(new State), operation_(operation) {
  InitXml();
  state_->buffer = xmlBufferCreate();
  state_->writer = state_->buffer ? xmlNewTextWriterMemory(state_->buffer, 0) : nullptr;
  xmlTextWriterPtr w = state_->writer;
  // The chain stops at the first failing call. Body passes no namespace URI because Envelope has
  // already declared the prefix, and the xmlns attribute makes the service namespace the default
  // for the operation element and the parameters inside it.
  if (!w || xmlTextWriterStartDocument(w, "1.0", "UTF-8", nullptr) < 0 ||
      xmlTextWriterStartElementNS(w, X("soap"), X("Envelope"), X(kSoapEnvelopeNs)) < 0 ||
      xmlTextWriterWriteAttribute(w, X("xmlns:xsd"), X(kXsdNs)) < 0 ||
      xmlTextWriterWriteAttribute(w, X("xmlns:xsi"), X(kXsiNs)) < 0 ||
      xmlTextWriterStartElementNS(w, X("soap"), X("Body"), nullptr) < 0 ||
      xmlTextWriterStartElement(w, X(operation)) < 0 ||
      xmlTextWriterWriteAttribute(w, X("xmlns"), X(namespace_uri)) < 0) {
    // A destructor does not run for an object whose constructor throws, so the state has to be
    // freed here.
    Release();
    throw ESoapError(operation + ": cannot write the request.");
  }
}

TSoapRequestWriter::~TSoapRequestWriter() { Release(); }

void TSoapRequestWriter::Release() {
  if (!state_) return;
  // The writer goes first, because freeing it can still flush output into the buffer.
  if (state_->writer) xmlFreeTextWriter(state_->writer);
  if (state_->buffer) xmlBufferFree(state_->buffer);
  delete state_;
  state_ = nullptr;
}

void TSoapRequestWriter::Text(const std::string& name, std::string_view text) {
  // Checked up front because the libxml2 call takes a null-terminated string: a NUL in the value
  // would cut it short. Markup characters need no care here, as xmlTextWriterWriteString escapes
  // them.
  if (!IsXmlText(text))
    throw ESoapError(operation_ + ": the value of " + name +
                     " is not valid UTF-8 or holds a character XML cannot carry.");
  // A string_view need not end in a NUL, so the text is copied for the C call.
  const std::string copy(text);
  if (xmlTextWriterStartElement(state_->writer, X(name)) < 0 || xmlTextWriterWriteString(state_->writer, X(copy)) < 0 ||
      xmlTextWriterEndElement(state_->writer) < 0)
    throw ESoapError(operation_ + ": cannot write the request.");
}

void TSoapRequestWriter::TextArray(const std::string& name, const std::string& item,
                                   const std::vector<std::string>& texts) {
  // An empty vector still writes the element, with nothing in it. If an item is refused, the
  // exception leaves this element open and the request should be abandoned.
  if (xmlTextWriterStartElement(state_->writer, X(name)) < 0)
    throw ESoapError(operation_ + ": cannot write the request.");
  for (const std::string& text : texts) Text(item, text);
  if (xmlTextWriterEndElement(state_->writer) < 0) throw ESoapError(operation_ + ": cannot write the request.");
}

std::string TSoapRequestWriter::Finish() {
  // Ending the document closes every element still open: the operation, Body and Envelope. The
  // flush must precede reading the buffer, or buffered output would be missing from the result.
  if (xmlTextWriterEndDocument(state_->writer) < 0 || xmlTextWriterFlush(state_->writer) < 0)
    throw ESoapError(operation_ + ": cannot write the request.");
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(state_->buffer)),
                     static_cast<std::size_t>(xmlBufferLength(state_->buffer)));
}

// ---------------------------------------------------------------- the answer reader

struct TSoapAnswerReader::State {
  xmlTextReaderPtr reader = nullptr;
  // Filled by KeepFirstError while libxml2 parses, and quoted by Advance when a read fails.
  std::string first_error;
};

namespace {

// Keeps the first error only, as later ones are often consequences of it.
void KeepFirstError(void* target, xmlErrorPtr error) {
  auto* first = static_cast<std::string*>(target);
  if (first->empty() && error && error->message) *first = Printable(error->message);
}

}  // namespace

TSoapAnswerReader::TSoapAnswerReader(std::string_view document, std::string operation)
    : state_(new State), operation_(std::move(operation)) {
  InitXml();
  // xmlReaderForMemory takes the length as an int, so a larger size would not survive the cast.
  if (document.size() > static_cast<std::size_t>(INT32_MAX)) {
    delete state_;
    state_ = nullptr;
    throw ESoapError(operation_ + ": the exchange's answer is too large.");
  }
  // No network, no DTD, no entity substitution. Large texts (base64 contents) are allowed:
  // the transport's limit bounds the document.
  const int options = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_HUGE;
  state_->reader = xmlReaderForMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr, options);
  if (!state_->reader) {
    delete state_;
    state_ = nullptr;
    throw ESoapError(operation_ + ": cannot read the exchange's answer.");
  }
  xmlTextReaderSetStructuredErrorHandler(state_->reader, KeepFirstError, &state_->first_error);
}

TSoapAnswerReader::~TSoapAnswerReader() {
  if (!state_) return;
  if (state_->reader) xmlFreeTextReader(state_->reader);
  delete state_;
}

void TSoapAnswerReader::Fail(const std::string& why) const {
  throw ESoapError(operation_ + ": the exchange's answer is malformed: " + why);
}

namespace {

// Moves to the next node; false at the end of the document.
bool Advance(xmlTextReaderPtr reader, const TSoapAnswerReader& owner, const std::string& first_error) {
  const int rc = xmlTextReaderRead(reader);
  if (rc < 0)
    owner.Fail(first_error.empty() ? "it is not well-formed XML." : "it is not well-formed XML (" + first_error + ").");
  if (rc == 0) return false;
  const int type = xmlTextReaderNodeType(reader);
  if (type == XML_READER_TYPE_DOCUMENT_TYPE) owner.Fail("it holds a document type declaration.");
  if (type == XML_READER_TYPE_ENTITY_REFERENCE || type == XML_READER_TYPE_ENTITY)
    owner.Fail("it holds an entity reference.");
  return true;
}

bool IsSpace(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

// Looks at the attribute without moving the cursor, so the caller still has to consume the
// element, for instance with Skip.
bool TSoapAnswerReader::IsNil() {
  xmlChar* nil = xmlTextReaderGetAttributeNs(state_->reader, X("nil"), X(kXsiNs));
  const bool is_nil = nil && (Text(nil) == "true" || Text(nil) == "1");
  // xmlTextReaderGetAttributeNs returns a copy that the caller must free, or null when the
  // attribute is absent.
  if (nil) xmlFree(nil);
  return is_nil;
}

void TSoapAnswerReader::ReadChildren(const std::function<void(const std::string& local_name)>& child) {
  xmlTextReaderPtr r = state_->reader;
  // An element written as <a/> produces no end node. Reading on would run into its siblings and
  // take the parent's end for its own.
  if (xmlTextReaderIsEmptyElement(r)) return;
  const int depth = xmlTextReaderDepth(r);
  const std::string parent(Text(xmlTextReaderConstLocalName(r)));
  for (;;) {
    if (!Advance(r, *this, state_->first_error)) Fail("the element " + parent + " does not end.");
    const int type = xmlTextReaderNodeType(r);
    // An end node has the depth of its start node, so nested elements of the same name do not end
    // the loop early. The cursor stays on the end node, and the caller's next Advance leaves it.
    if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(r) == depth) return;
    if (type == XML_READER_TYPE_ELEMENT) {
      // If `child` does not consume the element, its descendants are reported here as further
      // children.
      child(std::string(Text(xmlTextReaderConstLocalName(r))));
    } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) &&
               !IsSpace(Text(xmlTextReaderConstValue(r)))) {
      Fail("the element " + parent + " holds text where elements belong.");
    }
  }
}

// Works by depth alone and never looks at names or text.
void TSoapAnswerReader::Skip() {
  xmlTextReaderPtr r = state_->reader;
  if (xmlTextReaderIsEmptyElement(r)) return;
  const int depth = xmlTextReaderDepth(r);
  for (;;) {
    if (!Advance(r, *this, state_->first_error)) Fail("an element does not end.");
    if (xmlTextReaderNodeType(r) == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(r) == depth) return;
  }
}

std::string TSoapAnswerReader::ReadText() {
  std::string text;
  xmlTextReaderPtr r = state_->reader;
  if (xmlTextReaderIsEmptyElement(r)) return text;
  const int depth = xmlTextReaderDepth(r);
  const std::string name(Text(xmlTextReaderConstLocalName(r)));
  for (;;) {
    if (!Advance(r, *this, state_->first_error)) Fail("the element " + name + " does not end.");
    const int type = xmlTextReaderNodeType(r);
    if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(r) == depth) return text;
    if (type == XML_READER_TYPE_ELEMENT) Fail("the element " + name + " holds elements where text belongs.");
    // Comments and CDATA sections split a text into several nodes, which are joined here: 12<!--
    // -->3 reads as 123.
    if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA || type == XML_READER_TYPE_WHITESPACE ||
        type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
      text += Text(xmlTextReaderConstValue(r));
  }
}

void TSoapAnswerReader::ReadBase64(std::string& bytes) {
  bytes.clear();
  xmlTextReaderPtr r = state_->reader;
  if (xmlTextReaderIsEmptyElement(r)) return;
  const int depth = xmlTextReaderDepth(r);
  const std::string name(Text(xmlTextReaderConstLocalName(r)));
  // One decoder serves all pieces, so a group of four characters may be split between two text
  // nodes.
  TBase64Decoder decoder(bytes);
  for (;;) {
    if (!Advance(r, *this, state_->first_error)) Fail("the element " + name + " does not end.");
    const int type = xmlTextReaderNodeType(r);
    if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(r) == depth) break;
    if (type == XML_READER_TYPE_ELEMENT) Fail("the element " + name + " holds elements where data belongs.");
    if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA || type == XML_READER_TYPE_WHITESPACE ||
        type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
      const std::string_view piece = Text(xmlTextReaderConstValue(r));
      decoder.Expect(piece.size());
      if (!decoder.Feed(piece)) Fail("the element " + name + " is not base64Binary data.");
    }
  }
  // Only the element's end shows whether the last group was complete. On failure `bytes` may hold
  // part of the content, so it counts only when no exception was raised.
  if (!decoder.Finish()) Fail("the element " + name + " is not base64Binary data.");
}

bool TSoapAnswerReader::Read(const std::function<void(TSoapAnswerReader&)>& read_out) {
  xmlTextReaderPtr r = state_->reader;
  const std::string& error = state_->first_error;
  // The root element.
  for (;;) {
    // Passes over comments and processing instructions before the root element.
    if (!Advance(r, *this, error)) Fail("it holds no element.");
    if (xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT) break;
  }
  if (Text(xmlTextReaderConstLocalName(r)) != "Envelope" || Text(xmlTextReaderConstNamespaceUri(r)) != kSoapEnvelopeNs)
    Fail("it is no SOAP 1.1 envelope.");
  bool body_seen = false, response_seen = false, out_seen = false;
  ReadChildren([&](const std::string& name) {
    // Header elements and any second Body are skipped, though still parsed and checked by Advance.
    if (name != "Body" || body_seen) return Skip();
    body_seen = true;
    ReadChildren([&](const std::string& element) {
      // The first element in the body decides the outcome; later ones are passed over.
      if (response_seen) return Skip();
      response_seen = true;
      if (element == "Fault") {
        std::string code, text;
        ReadChildren([&](const std::string& part) {
          if (part == "faultcode")
            code = Printable(ReadText());
          else if (part == "faultstring")
            text = Printable(ReadText());
          else
            Skip();
        });
        // Leaves through the nested ReadChildren calls at once, so nothing after the fault is
        // read. The fault's own text goes out without the operation name, which is added only when
        // that text is empty.
        throw ESoapFault(text.empty() ? operation_ + ": the exchange answered with a fault." : text, code);
      }
      // For operation "checkAlive" the element has to be "checkAliveResponse".
      if (element != operation_ + "Response")
        Fail("the body holds " + Printable(element) + ", not the answer of " + operation_ + ".");
      ReadChildren([&](const std::string& part) {
        if (part != "out" || out_seen) return Skip();
        out_seen = true;
        // Runs before the rest of the document has been read, so a later error still raises. Use
        // what `read_out` collected only after Read has returned.
        read_out(*this);
      });
    });
  });
  if (!body_seen) Fail("the envelope has no body.");
  if (!response_seen) Fail("the body is empty.");
  // Reading to the very end makes libxml2 check the whole document for well-formedness; comments
  // and white space after the envelope are accepted.
  while (Advance(r, *this, error)) {
    const int type = xmlTextReaderNodeType(r);
    if (type == XML_READER_TYPE_ELEMENT || type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA)
      Fail("something follows the envelope.");
  }
  return out_seen;
}

}  // namespace qv
