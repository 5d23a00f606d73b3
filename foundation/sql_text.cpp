#include "foundation/sql_text.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Counts quotes the way the keyword finder does: a single quote counts only while the double
// quotes seen are even, and the other way round.
struct TQuoteState {
  int single_quotes = 0;
  int double_quotes = 0;
  int depth = 0;

  bool Quoted() const { return single_quotes % 2 != 0 || double_quotes % 2 != 0; }
  // Takes one character; true when it is a quote or a parenthesis.
  bool Take(char c) {
    switch (c) {
      case '\'':
        if (double_quotes % 2 == 0) ++single_quotes;
        return true;
      case '"':
        if (single_quotes % 2 == 0) ++double_quotes;
        return true;
      case '(':
        if (!Quoted()) ++depth;
        return true;
      case ')':
        if (!Quoted()) --depth;
        return true;
      default: return false;
    }
  }
};

}  // namespace

std::string BlankComments(std::string_view text) {
  std::string out(text);
  const std::size_t n = out.size();
  TQuoteState quotes;
  std::size_t i = 0;
  while (i < n) {
    const char c = out[i];
    if (quotes.Take(c) || quotes.Quoted()) {
      ++i;
    } else if (c == '-' && i + 1 < n && out[i + 1] == '-') {
      while (i < n && out[i] != '\r' && out[i] != '\n') out[i++] = ' ';
    } else if (c == '/' && i + 1 < n && out[i + 1] == '*') {
      const std::size_t close = out.find("*/", i + 2);
      const std::size_t stop = close == std::string::npos ? n : close + 2;
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(stop), ' ');
      i = stop;
    } else {
      ++i;
    }
  }
  return out;
}

namespace {

bool HasLineComment(std::string_view text) {
  const std::string blanked = BlankComments(text);
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '-' && text[i + 1] == '-' && blanked[i] == ' ') return true;
  return false;
}

// FindSQLKeyword on a text whose comments are blanked already.
std::size_t FindKeyword(std::string_view text, std::string_view keyword) {
  if (keyword.empty()) return kSqlNotFound;
  const std::size_t n = text.size();
  TQuoteState state;
  TQuoteState state_at_start;
  std::size_t k = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  // A partial match that fails is tried again from the character after its start.
  auto restart = [&] {
    i = start + 1;
    state = state_at_start;
    k = 0;
  };
  while (i < n) {
    const char c = text[i];
    if (state.Take(c)) {
      ++i;
      continue;
    }
    const bool blank_matches = IsWhitespace(keyword[k]) && IsWhitespace(c);
    if ((blank_matches || UpperAscii(c) == UpperAscii(keyword[k])) && k == 0) {
      start = i;
      state_at_start = state;
    }
    if (blank_matches) {
      ++k;
      while (i < n && IsWhitespace(text[i])) ++i;
    } else if (UpperAscii(c) == UpperAscii(keyword[k])) {
      ++k;
      ++i;
    } else {
      if (k > 0)
        restart();
      else
        ++i;
      continue;
    }
    if (k == keyword.size()) {
      const bool counts = !state.Quoted() && state.depth == 0 && start > 0 && IsWhitespace(text[start - 1]) && i < n &&
                          IsWhitespace(text[i]);
      if (counts) return start;
      restart();
    }
  }
  return kSqlNotFound;
}

// The earliest of the keywords; kSqlNotFound when none is there.
std::size_t FindFirstOf(std::string_view text, std::initializer_list<std::string_view> keywords) {
  std::size_t first = kSqlNotFound;
  for (std::string_view keyword : keywords) first = std::min(first, FindKeyword(text, keyword));
  return first;
}

// A part of a condition that ends in a line comment gets a line break before the parenthesis
// that closes it, so that the comment cannot swallow it.
std::string Closed(const std::string& part) { return HasLineComment(part) ? part + "\r\n" : part; }

void AddWhereToStatement(TStrings& lines, std::string_view condition, bool and_join, bool replace) {
  if (lines.Count() == 0 || !IsSelectStatement(lines)) return;
  const std::string text = lines.Text();
  const std::string blanked = BlankComments(text);
  const std::size_t tail = FindFirstOf(blanked, {"group by", "having", "order by"});
  const std::string_view head = std::string_view(text).substr(0, tail);
  const std::size_t where = FindKeyword(std::string_view(blanked).substr(0, head.size()), "where");
  lines.SetText(Trim(head.substr(0, where)));
  if (replace || where == kSqlNotFound) {
    lines.Add("where " + std::string(condition));
  } else {
    const std::string old_condition = Trim(head.substr(where + 5));
    lines.Add("where (" + Closed(old_condition) + (and_join ? ") and (" : ") or (") + Closed(Trim(condition)) + ")");
  }
  if (tail != kSqlNotFound) lines.Add(Trim(std::string_view(text).substr(tail)));
}

std::string CollapseWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsWhitespace(text[i])) {
      while (i + 1 < text.size() && IsWhitespace(text[i + 1])) ++i;
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// GetSelectSkeleton over the text and its comment-blanked copy (the same length).
std::string Skeleton(std::string_view text, std::string_view blanked) {
  std::string tails;
  const std::size_t union_at = FindKeyword(blanked, "union");
  std::string union_tail;
  if (union_at != kSqlNotFound) {
    union_tail = Skeleton(text.substr(union_at), blanked.substr(union_at));
    text = text.substr(0, union_at);
    blanked = blanked.substr(0, union_at);
  }
  const std::size_t intersect_at = FindKeyword(blanked, "intersect");
  if (intersect_at != kSqlNotFound) {
    tails = Skeleton(text.substr(intersect_at), blanked.substr(intersect_at));
    text = text.substr(0, intersect_at);
    blanked = blanked.substr(0, intersect_at);
  }
  if (!union_tail.empty()) tails += (tails.empty() ? "" : " ") + union_tail;
  for (std::string_view keyword : {"where", "order by", "group by"}) {
    const std::size_t at = FindKeyword(blanked, keyword);
    if (at != kSqlNotFound) {
      text = text.substr(0, at);
      blanked = blanked.substr(0, at);
    }
  }
  std::string head = CollapseWhitespace(Trim(text));
  if (!tails.empty()) head += " " + tails;
  return head;
}

}  // namespace

std::size_t FindSQLKeyword(std::string_view text, std::string_view keyword) {
  return FindKeyword(BlankComments(text), keyword);
}

std::size_t FindFromClause(std::string_view text) { return FindSQLKeyword(text, "from"); }

std::size_t FindWhereClause(std::string_view text) { return FindSQLKeyword(text, "where"); }

bool IsSelectStatement(const TStrings& lines) {
  const std::string text = LowerCase(BlankComments(lines.Text()));
  const std::size_t at = text.find("select");
  if (at == std::string::npos) return false;
  if (at > 0 && !IsWhitespace(text[at - 1])) return false;
  if (text.size() - at < 7) return true;
  return IsWhitespace(text[at + 6]);
}

void AddWhereCondition(TStrings& lines, std::string_view condition, bool and_join, bool replace) {
  TStringsUpdate update(lines);
  const std::string text = lines.Text();
  const std::string blanked = BlankComments(text);
  std::size_t union_at = FindKeyword(blanked, "union");
  if (union_at == kSqlNotFound) {
    AddWhereToStatement(lines, condition, and_join, replace);
    return;
  }
  lines.Clear();
  std::size_t part_start = 0;
  while (true) {
    const std::size_t part_end = union_at == kSqlNotFound ? text.size() : union_at;
    TStringList part;
    part.SetText(text.substr(part_start, part_end - part_start));
    AddWhereToStatement(part, condition, and_join, replace);
    lines.AddStrings(part);
    if (union_at == kSqlNotFound) break;
    part_start = union_at;
    const std::size_t next = FindKeyword(std::string_view(blanked).substr(union_at + 1), "union");
    union_at = next == kSqlNotFound ? kSqlNotFound : union_at + 1 + next;
  }
}

void SetWhereCondition(TStrings& lines, std::string_view condition) {
  AddWhereCondition(lines, condition, false, true);
}

std::string GetSelectSkeleton(std::string_view text) {
  const std::string blanked = BlankComments(text);
  return Skeleton(text, blanked);
}

namespace {

bool IsIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#'; }

// One part of a name: a plain identifier, or one in quotes "", [] or `` with no quote inside.
bool IsSafePart(std::string_view part) {
  if (part.empty()) return false;
  const char open = part.front();
  const char close = open == '"' ? '"' : open == '[' ? ']' : open == '`' ? '`' : '\0';
  if (close != '\0') {
    if (part.size() < 3 || part.back() != close) return false;
    for (char c : part.substr(1, part.size() - 2))
      if (c == '"' || c == '[' || c == ']' || c == '`' || c == '\'' || c == '\0') return false;
    return true;
  }
  if (!IsIdentifierStart(open)) return false;
  for (char c : part)
    if (!IsIdentifierChar(c)) return false;
  return true;
}

// Splits at dots outside quotes.
std::vector<std::string_view> NameParts(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  char quote = '\0';
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '`') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == '.') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(name.substr(start));
  return parts;
}

}  // namespace

bool IsSafeIdentifier(std::string_view name) {
  const std::vector<std::string_view> parts = NameParts(name);
  if (parts.size() > 2) return false;
  for (std::string_view part : parts)
    if (!IsSafePart(part)) return false;
  return true;
}

}  // namespace qv
