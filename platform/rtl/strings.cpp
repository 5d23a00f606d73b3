#include "platform/rtl/strings.h"

#include <cassert>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

// Blanks and control characters: they end an unquoted item unless the delimiter is strict.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool NeedsQuotes(std::string_view s, char delimiter, char quote, bool strict) {
  for (char c : s)
    if (c == quote || c == delimiter || (!strict && IsBlank(c))) return true;
  return false;
}

std::string Quoted(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  for (char c : s) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

// Reads the quoted item that starts at text[pos] (the opening quote) and leaves pos after
// its closing quote. An item without a closing quote runs to the end of the text.
std::string ExtractQuoted(std::string_view text, size_t& pos, char quote) {
  std::string item;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == quote) {
      if (pos + 1 < text.size() && text[pos + 1] == quote) {
        item += quote;
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    item += text[pos++];
  }
  return item;
}

}  // namespace

int TStrings::Add(const std::string& s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

void TStrings::AddStrings(const TStrings& strings) {
  TStringsUpdate update(*this);
  const int n = strings.Count();
  for (int i = 0; i < n; ++i) AddObject(strings.Get(i), strings.GetObject(i));
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::Exchange(int index1, int index2) {
  TStringsUpdate update(*this);
  TObject* object = GetObject(index1);
  std::string text = Get(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, text);
  PutObject(index2, object);
}

void TStrings::Move(int cur_index, int new_index) {
  if (cur_index == new_index) return;
  TStringsUpdate update(*this);
  std::string text = Get(cur_index);
  TObject* object = GetObject(cur_index);
  // Detach the object first, so that a list owning its objects does not delete it.
  PutObject(cur_index, nullptr);
  Delete(cur_index);
  InsertObject(new_index, text, object);
}

void TStrings::Assign(const TStrings& source) {
  if (&source == this) return;
  TStringsUpdate update(*this);
  Clear();
  delimiter_ = source.delimiter_;
  quote_char_ = source.quote_char_;
  strict_delimiter_ = source.strict_delimiter_;
  AddStrings(source);
}

int TStrings::IndexOf(const std::string& s) const {
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(const std::string& name) const {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    const std::string s = Get(i);
    const size_t eq = s.find('=');
    if (eq != std::string::npos && CompareStrings(std::string_view(s).substr(0, eq), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

std::string TStrings::Names(int index) const {
  const std::string s = Get(index);
  const size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStrings::Values(const std::string& name) const {
  const int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValues(const std::string& name, const std::string& value) {
  const int index = IndexOfName(name);
  if (!value.empty()) {
    if (index < 0)
      Add(name + "=" + value);
    else
      Put(index, name + "=" + value);
  } else if (index >= 0) {
    Delete(index);
  }
}

std::string TStrings::ValueFromIndex(int index) const {
  if (index < 0) return {};
  const std::string s = Get(index);
  const size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

std::string TStrings::DelimitedText(char delimiter, char quote, bool strict) const {
  const int n = Count();
  if (n == 1 && Get(0).empty()) return std::string(2, quote);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += delimiter;
    const std::string s = Get(i);
    if (NeedsQuotes(s, delimiter, quote, strict))
      out += Quoted(s, quote);
    else
      out += s;
  }
  return out;
}

void TStrings::SetDelimitedText(const std::string& text, char delimiter, char quote, bool strict) {
  TStringsUpdate update(*this);
  Clear();
  const size_t n = text.size();
  size_t pos = 0;
  auto skip_blanks = [&] {
    if (!strict)
      while (pos < n && IsBlank(text[pos])) ++pos;
  };
  skip_blanks();
  while (pos < n) {
    if (text[pos] == quote) {
      Add(ExtractQuoted(text, pos, quote));
    } else {
      const size_t start = pos;
      while (pos < n && text[pos] != delimiter && (strict || !IsBlank(text[pos]))) ++pos;
      Add(text.substr(start, pos - start));
    }
    skip_blanks();
    if (pos < n && text[pos] == delimiter) {
      if (pos + 1 == n) Add(std::string());
      ++pos;
      skip_blanks();
    }
  }
}

std::string TStrings::DelimitedText() const { return DelimitedText(delimiter_, quote_char_, strict_delimiter_); }

void TStrings::SetDelimitedText(const std::string& text) {
  SetDelimitedText(text, delimiter_, quote_char_, strict_delimiter_);
}

std::string TStrings::CommaText() const { return DelimitedText(',', '"', false); }

void TStrings::SetCommaText(const std::string& text) { SetDelimitedText(text, ',', '"', false); }

std::string TStrings::Text() const {
  std::string out;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    out += Get(i);
    out += "\r\n";
  }
  return out;
}

void TStrings::SetText(const std::string& text) {
  TStringsUpdate update(*this);
  Clear();
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    const size_t start = pos;
    while (pos < n && text[pos] != '\r' && text[pos] != '\n') ++pos;
    Add(text.substr(start, pos - start));
    if (pos < n && text[pos] == '\r') ++pos;
    if (pos < n && text[pos] == '\n') ++pos;
  }
}

void TStrings::BeginUpdate() {
  if (update_count_ == 0) SetUpdateState(true);
  ++update_count_;
}

void TStrings::EndUpdate() {
  assert(update_count_ > 0 && "EndUpdate without BeginUpdate");
  if (update_count_ == 0) return;
  --update_count_;
  if (update_count_ == 0) SetUpdateState(false);
}

void TStrings::Put(int index, const std::string& s) {
  TObject* object = GetObject(index);
  TStringsUpdate update(*this);
  PutObject(index, nullptr);
  Delete(index);
  InsertObject(index, s, object);
}

TObject* TStrings::GetObject(int) const { return nullptr; }

void TStrings::PutObject(int, TObject*) {}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const { return CompareText(a, b); }

void TStrings::ListIndexError(int index) {
  throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace qv
