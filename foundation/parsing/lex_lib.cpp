#include "foundation/parsing/lex_lib.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace qv {

TLexLib::TLexLib() { LexClear(); }

TLexLib::~TLexLib() = default;

void TLexLib::SetInput(std::string_view text) {
  input_ = text;
  started_ = false;
  overrides_.clear();
}

void TLexLib::SetAttributeBuffer(std::span<std::uint16_t> buffer, std::uint32_t request_flags) {
  attributes_ = buffer;
  attribute_request_ = request_flags;
}

void TLexLib::StartInput() {
  if (started_) return;
  started_ = true;
  position_ = 0;
  line_start_ = 0;
  line_count_ = 0;
}

char TLexLib::LexGetChar() {
  StartInput();
  if (!overrides_.empty() && overrides_.back().Position == position_) {
    const char c = overrides_.back().Char;
    overrides_.pop_back();
    ++position_;
    return c;
  }
  // Past the end every read is a NUL; the position still advances so that pushing the NUL
  // back returns to the end.
  if (position_ >= input_.size()) {
    ++position_;
    return '\0';
  }
  const char c = input_[position_++];
  if (c == '\r' || c == '\n') {
    if (c == '\r' && position_ < input_.size() && input_[position_] == '\n') ++position_;
    ++line_count_;
    line_start_ = position_;
    return '\n';
  }
  return c;
}

void TLexLib::LexUngetChar(char c) {
  if (!started_ || position_ == 0) throw Exception("Unable to unget without ever getting.");
  std::size_t p = position_ - 1;
  if (c == '\n' && p < input_.size() && (input_[p] == '\n' || input_[p] == '\r')) {
    if (input_[p] == '\n' && p > 0 && input_[p - 1] == '\r') --p;
    position_ = p;
    --line_count_;
    line_start_ = 0;
    for (std::size_t i = p; i > 0; --i) {
      if (input_[i - 1] == '\n' || input_[i - 1] == '\r') {
        line_start_ = i;
        break;
      }
    }
    return;
  }
  position_ = p;
  const char there = p < input_.size() ? input_[p] : '\0';
  if (c != there) overrides_.push_back({p, c});
}

void TLexLib::LexPutChar(char c) {
  if (output_ == nullptr || c == '\0') return;
  if (c == '\n') {
    output_->append("\r\n");
  } else {
    output_->push_back(c);
  }
}

void TLexLib::yyless(int n) {
  const std::size_t keep = n < 0 ? 0 : static_cast<std::size_t>(n);
  while (MatchText.size() > keep) {
    const char c = MatchText.back();
    MatchText.pop_back();
    LexUngetChar(c);
  }
}

void TLexLib::LexReturn(int n) {
  ReturnValue = n;
  DoneFlag = true;
}

void TLexLib::LexBeginMatch() {
  if (LastChar != '\0') LineStartState = LastChar == '\n' ? 1 : 0;
  State = StartState + LineStartState;
  MatchText = PendingText;
  PendingText.clear();
  match_stack_.clear();
  DoneFlag = false;
}

void TLexLib::LexScanChar() {
  CurrentChar = LexGetChar();
  MatchText.push_back(CurrentChar);
}

void TLexLib::LexMarkRule(int n) {
  if (n < 0 || n > LEX_MAX_RULE) throw Exception("LexLib: too many rules");
  rule_positions_[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(MatchText.size());
}

void TLexLib::LexPushRule(int n) {
  if (match_stack_.size() >= static_cast<std::size_t>(LEX_MAX_MATCHES)) {
    throw Exception("LexLib: match stack overflow");
  }
  match_stack_.push_back(n);
}

bool TLexLib::LexFindRule(int& n) {
  RejectFlag = false;
  auto marked = [this](int rule) {
    return rule >= 0 && rule <= LEX_MAX_RULE && rule_positions_[static_cast<std::size_t>(rule)] != 0;
  };
  while (!match_stack_.empty() && !marked(match_stack_.back())) match_stack_.pop_back();
  if (match_stack_.empty()) {
    yyless(0);
    LastChar = '\0';
    return false;
  }
  n = match_stack_.back();
  SavedMatchLength = static_cast<std::int32_t>(MatchText.size());
  yyless(rule_positions_[static_cast<std::size_t>(n)]);
  rule_positions_[static_cast<std::size_t>(n)] = 0;
  LastChar = MatchText.empty() ? '\0' : MatchText.back();
  return true;
}

bool TLexLib::LexDefaultAction() {
  RejectFlag = false;
  const char c = LexGetChar();
  bool result = true;
  if (c != '\0') {
    LexPutChar(c);
  } else {
    LineStartState = 1;
    result = false;
  }
  LastChar = c;
  return result;
}

void TLexLib::LexRun(const TLexTables& tables) {
  LexBeginMatch();
  if (State < 0 || State >= tables.StartCount) throw Exception("LexLib: unknown start state");
  int s = tables.StartStates[State];
  for (;;) {
    for (int i = tables.MarkStart[s]; i < tables.MarkStart[s + 1]; ++i) LexMarkRule(tables.Marks[i]);
    for (int i = tables.PushStart[s]; i < tables.PushStart[s + 1]; ++i) LexPushRule(tables.Pushes[i]);
    LexScanChar();
    const int next = tables.Transitions[static_cast<std::size_t>(s) * static_cast<std::size_t>(tables.ClassCount) +
                                        tables.CharClass[static_cast<std::uint8_t>(CurrentChar)]];
    if (next < 0) break;
    s = next;
  }
}

void TLexLib::LexStayAtEnd() {
  if (started_ && position_ > 0) --position_;
}

void TLexLib::LexReject() {
  RejectFlag = true;
  while (static_cast<std::int32_t>(MatchText.size()) < SavedMatchLength) LexScanChar();
}

void TLexLib::LexClear() {
  StartState = 0;
  LineStartState = 1;
  State = 0;
  LastChar = '\0';
  CurrentChar = '\0';
  MatchText.clear();
  PendingText.clear();
  RejectFlag = false;
  DoneFlag = false;
  ReturnValue = 0;
  SavedMatchLength = 0;
  started_ = false;
  position_ = 0;
  line_start_ = 0;
  line_count_ = 0;
  overrides_.clear();
  rule_positions_.fill(0);
  match_stack_.clear();
}

std::int32_t TLexLib::LexPosition() {
  StartInput();
  return static_cast<std::int32_t>(position_);
}

void TLexLib::LexLineColumn(std::int32_t& column, std::int32_t& line) const {
  column = started_ ? static_cast<std::int32_t>(position_ - std::min(line_start_, position_)) : 0;
  line = BaseLine + line_count_;
}

// Applies the caller's request to a code: identifiers only for dependency scans, member
// lookups never then, and the this-object code only when asked for.
bool TLexLib::Accepted(std::uint16_t code) const {
  if (code == LEX_ATTR_IDENTIFIER || code == LEX_ATTR_MEMBER_LOOKUP) {
    return (attribute_request_ & LEX_REQUEST_DEPENDENCY_SCAN) != 0 && code == LEX_ATTR_IDENTIFIER;
  }
  if (code == LEX_ATTR_THIS) return (attribute_request_ & LEX_REQUEST_THIS) != 0;
  return true;
}

bool TLexLib::WithinAttributes(std::int64_t first, std::int64_t last) const {
  return first >= 0 && last < static_cast<std::int64_t>(attributes_.size());
}

void TLexLib::Store(std::size_t index, std::uint16_t code) {
  if (code == LEX_ATTR_THIS) {
    attributes_[index] |= code;
  } else {
    attributes_[index] = code;
  }
}

void TLexLib::LexMarkChar(std::uint16_t code) {
  if (attributes_.data() == nullptr) return;
  if (!Accepted(code)) return;
  const std::int64_t index = static_cast<std::int64_t>(LexPosition()) - 1;
  if (!WithinAttributes(index, index)) throw Exception("Bummer man!");
  Store(static_cast<std::size_t>(index), code);
}

void TLexLib::LexMarkToken(std::uint16_t code) {
  if (attributes_.data() == nullptr) return;
  if (!Accepted(code) || MatchText.empty()) return;
  const std::int64_t end = LexPosition();
  const std::int64_t first = end - static_cast<std::int64_t>(MatchText.size());
  if (!WithinAttributes(first, end - 1)) throw Exception("Bummer man!");
  for (std::int64_t i = first; i < end; ++i) Store(static_cast<std::size_t>(i), code);
}

char* TLexLib::LexStrAlloc(std::size_t size) {
  buffers_.push_back(std::make_unique<char[]>(size + 1));
  return buffers_.back().get();
}

void TLexLib::LexStrDispose(char* buffer) {
  auto it = std::find_if(buffers_.begin(), buffers_.end(), [buffer](const auto& b) { return b.get() == buffer; });
  if (it != buffers_.end()) buffers_.erase(it);
}

void TLexLib::LexStrDisposeAll() { buffers_.clear(); }

}  // namespace qv
