#pragma once
// TLexLib: the lexer half of the run time that every generated grammar of the program drives
// (unit LexLib). One object holds the whole state of one scan: the caller sets the input,
// the base line and, for colouring, the attribute buffer, calls LexClear, and then runs the
// generated lexer or parser on it. Nothing here is shared between objects; callers that must
// keep the program's one-parse-at-a-time rule hold YaccLock() (yacc_lib.h) around a parse.
//
// Input is a text in memory owned by the caller. Reading folds CR LF and a lone CR to LF and
// counts each such break as one line. A position past the end of the text reads as NUL, and
// the text is never read beyond its end.
//
// Errors: pushing back before anything was read raises Exception "Unable to unget without
// ever getting."; an attribute index outside the caller's buffer raises Exception "Bummer
// man!"; the capacity errors raise Exception "LexLib: too many rules" and "LexLib: match
// stack overflow".

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Attribute codes of the script-text colouring interface that the marking filter knows.
constexpr std::uint16_t LEX_ATTR_IDENTIFIER = 0x100;
constexpr std::uint16_t LEX_ATTR_MEMBER_LOOKUP = 0x200;
constexpr std::uint16_t LEX_ATTR_THIS = 0x400;
// Request flags of the caller's colouring pass.
constexpr std::uint32_t LEX_REQUEST_DEPENDENCY_SCAN = 1;
constexpr std::uint32_t LEX_REQUEST_THIS = 0x100;

// The highest rule number a lexer may have, and the depth of the match stack.
constexpr int LEX_MAX_RULE = 256;
constexpr int LEX_MAX_MATCHES = 8192;

// Tables of one generated lexer: a DFA over byte classes whose states say which rules to
// mark (LexMarkRule) and which to push (LexPushRule) when they are reached.
struct TLexTables {
  int StateCount = 0;
  int ClassCount = 0;
  const std::uint8_t* CharClass = nullptr;  // 256 entries: byte -> class
  const int* StartStates = nullptr;         // start state + line-start state -> DFA state
  int StartCount = 0;
  const int* Transitions = nullptr;  // StateCount * ClassCount; -1 = none
  const int* MarkStart = nullptr;    // StateCount + 1 offsets into Marks
  const int* Marks = nullptr;
  const int* PushStart = nullptr;  // StateCount + 1 offsets into Pushes
  const int* Pushes = nullptr;     // in push order: the earliest rule last
};

class TLexLib {
public:
  TLexLib();
  virtual ~TLexLib();
  TLexLib(const TLexLib&) = delete;
  TLexLib& operator=(const TLexLib&) = delete;

  // --- set up by the caller before LexClear ---
  // The text to scan; it must outlive the scan (the object keeps a view of it).
  void SetInput(std::string_view text);
  // Added to the line count whenever a line is reported.
  std::int32_t BaseLine = 0;
  // The colouring buffer (one code per input character, cleared to 0 by the caller) and the
  // request flags; an empty span switches marking off.
  void SetAttributeBuffer(std::span<std::uint16_t> buffer, std::uint32_t request_flags);
  // Where LexPutChar writes; none (the default) drops the characters.
  void SetOutputBuffer(std::string* buffer) { output_ = buffer; }

  // --- reading ---
  // The next input character, CR LF and lone CR folded to LF; NUL at and past the end.
  char LexGetChar();
  // Pushes `c` back so that the next LexGetChar returns it; an LF moves back over a CR LF
  // pair and takes back the line it counted.
  void LexUngetChar(char c);
  // Appends `c` to the output buffer, LF written as CR LF; NUL and a missing buffer drop it.
  void LexPutChar(char c);
  // Keeps the first `n` characters of the match text and pushes the others back.
  void yyless(int n);
  // The "return" of a lexer action: the scan ends with `n` as the token.
  void LexReturn(int n);
  // Sets the start state (a start condition's number, always even).
  void LexSetStart(std::int32_t s) { StartState = s; }
  // The end of the input is final.
  bool yywrap() const { return true; }

  // --- the generated scan loop ---
  // Begins a match: line-start state from the last character, state, match text from the
  // pending text, an empty match stack.
  void LexBeginMatch();
  // Reads one character into CurrentChar and appends it to the match text.
  void LexScanChar();
  // Remembers the match length at which rule `n` accepted.
  void LexMarkRule(int n);
  // Pushes rule `n` on the match stack.
  void LexPushRule(int n);
  // The rule that accepted last with its mark still set (the longest match, the earliest
  // rule on a tie, given the generator's push order), with the match text cut back to its
  // length; false with everything pushed back when no rule accepted.
  bool LexFindRule(int& n);
  // A character no rule takes: copied to the output; false at the end of the input.
  bool LexDefaultAction();
  // Runs `tables`' automaton from the current start state as far as it goes, marking and
  // pushing the rules of every state it passes; the caller then asks LexFindRule.
  void LexRun(const TLexTables& tables);
  // After LexDefaultAction found the end: stays on the end, so that every later scan finds
  // the end again and positions report the end of the text.
  void LexStayAtEnd();
  // Asks for the next rule of the current match (an action that rejects its match).
  void LexReject();

  // --- state and positions ---
  // Resets start states, texts, the input (not started) and the line count.
  void LexClear();
  // Characters consumed from the input start (starts the input when not started).
  std::int32_t LexPosition();
  // Column of the current position in its line and base line + line count.
  void LexLineColumn(std::int32_t& column, std::int32_t& line) const;
  // Line breaks passed since the start of the input.
  std::int32_t LineCount() const { return line_count_; }

  // --- colouring ---
  // Marks the attribute of the character just read.
  void LexMarkChar(std::uint16_t code);
  // Marks the attribute of every character of the current match.
  void LexMarkToken(std::uint16_t code);

  // --- text buffers handed to parser values ---
  // A new zero-filled text buffer of `size` bytes (one more for the terminator), owned here
  // until LexStrDispose or LexStrDisposeAll.
  char* LexStrAlloc(std::size_t size);
  // Frees one buffer of LexStrAlloc; unknown pointers are ignored.
  void LexStrDispose(char* buffer);
  // Frees every buffer of LexStrAlloc.
  void LexStrDisposeAll();

  // The match text, the text the next match starts with, and the scan loop's variables.
  std::string MatchText;
  std::string PendingText;
  char CurrentChar = 0;
  char LastChar = 0;
  std::int32_t StartState = 0;
  std::int32_t LineStartState = 1;
  std::int32_t State = 0;
  bool RejectFlag = false;
  bool DoneFlag = false;
  std::int32_t ReturnValue = 0;
  std::int32_t SavedMatchLength = 0;

private:
  bool WithinAttributes(std::int64_t first, std::int64_t last) const;
  bool Accepted(std::uint16_t code) const;
  void Store(std::size_t index, std::uint16_t code);
  void StartInput();

  std::string_view input_;
  bool started_ = false;
  std::size_t position_ = 0;
  std::size_t line_start_ = 0;
  std::int32_t line_count_ = 0;
  struct TOverride {
    std::size_t Position;
    char Char;
  };
  std::vector<TOverride> overrides_;  // pushed-back characters that differ from the text
  std::array<std::int32_t, LEX_MAX_RULE + 1> rule_positions_{};
  std::vector<int> match_stack_;
  std::string* output_ = nullptr;
  std::span<std::uint16_t> attributes_;
  std::uint32_t attribute_request_ = 0;
  std::vector<std::unique_ptr<char[]>> buffers_;
};

}  // namespace qv
