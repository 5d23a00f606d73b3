#pragma once
// TYaccLib: the parser half of the run time (unit YaccLib) on top of the lexer state, and
// TYaccParser, the LALR(1) driver loop that every generated parser runs on its own tables.
// A TYaccLib object is the whole state of one parse; the generated parser class of a grammar
// (tools/qvgrammar.py) derives from TYaccParser and works on the TYaccLib it is given.
//
// Syntax errors raise EYaccException through yyerror, so the first syntax error ends the
// parse; error recovery through the grammar's `error` token runs only where an action asks
// for it (yyerrlab). The stacks hold 512 entries; the 513th raises "yyparse stack overflow".

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/parsing/lex_lib.h"
#include "platform/rtl/exceptions.h"

namespace qv {

// A syntax error; the position is in the TYaccLib's error variables.
QV_DECLARE_EXCEPTION(EYaccException, Exception);

// The process-wide lock that grammar callers hold around a whole parse, so that one parse
// runs at a time as the program's callers expect.
std::mutex& YaccLock();

// Values of the parser flag.
constexpr std::uint8_t YACC_FLAG_NONE = 0;
constexpr std::uint8_t YACC_FLAG_ACCEPT = 1;
constexpr std::uint8_t YACC_FLAG_ABORT = 2;
constexpr std::uint8_t YACC_FLAG_ERROR = 3;

// The error token's code.
constexpr int YACC_ERROR_TOKEN = 256;
// Depth of the state and value stacks.
constexpr int YACC_MAX_DEPTH = 512;

class TYaccLib : public TLexLib {
public:
  // Records line (counted from 1 above the base line), column, offset and the match text,
  // then raises EYaccException with `message`.
  [[noreturn]] void yyerror(const std::string& message);
  // Asks the running parse to end with result 1.
  void ParserAbort() { ParserFlag = YACC_FLAG_ABORT; }

  std::uint8_t ParserFlag = YACC_FLAG_NONE;
  std::int32_t ErrorLine = 0;
  std::int32_t ErrorColumn = 0;
  std::int32_t ErrorOffset = 0;
  std::string ErrorText;
};

// One entry of an action or goto list.
struct TYaccEntry {
  int Symbol;
  int Value;
};

// Tables of one generated parser. Actions: > 0 shift to that state, < 0 reduce by that
// rule, 0 accept; a symbol missing from a state's list is a syntax error.
struct TYaccTables {
  int StateCount = 0;
  const int* DefaultReduction = nullptr;  // per state: 0, or -rule to reduce without reading
  const int* ActionStart = nullptr;       // StateCount + 1 offsets into Actions
  const TYaccEntry* Actions = nullptr;    // token code -> action
  const int* GotoStart = nullptr;         // StateCount + 1 offsets into Gotos
  const TYaccEntry* Gotos = nullptr;      // nonterminal -> state
  const int* RuleLength = nullptr;        // per rule (rule 0 unused)
  const int* RuleLhs = nullptr;           // per rule: the nonterminal it reduces to
};

// The driver. `TValue` is the grammar's semantic value type (default-constructible,
// copyable). Generated parsers implement yylex and yyaction; their actions may call
// yyaccept, yyabort, yyerrlab, yyerrok and yyclearin.
template <class TValue>
class TYaccParser {
public:
  explicit TYaccParser(TYaccLib& lib) : Lib(lib) {}
  virtual ~TYaccParser() = default;
  TYaccParser(const TYaccParser&) = delete;
  TYaccParser& operator=(const TYaccParser&) = delete;

  // The value the lexer leaves for the token it returns.
  TValue yylval{};
  // Errors that started a recovery during the last parse.
  int yynerrs = 0;

protected:
  // The next token code; 0 (or a negative code) ends the input.
  virtual int yylex() = 0;
  // Runs the action of `rule`: `yyval` holds $1 (or a default value for an empty rule) on
  // entry, `top` points to the value of the rule's last symbol.
  virtual void yyaction(int rule, TValue& yyval, TValue* top) = 0;

  // Runs the parse: 0 when accepted, 1 when abandoned (abort, failed recovery). Syntax
  // errors and a stack overflow raise EYaccException.
  int Run(const TYaccTables& t);

  void yyaccept() { Lib.ParserFlag = YACC_FLAG_ACCEPT; }
  void yyabort() { Lib.ParserAbort(); }
  void yyerrlab() { Lib.ParserFlag = YACC_FLAG_ERROR; }
  void yyerrok() { errflag_ = 0; }
  void yyclearin() { yychar_ = -1; }

  TYaccLib& Lib;

private:
  static bool Find(const TYaccEntry* list, int first, int last, int symbol, int& value) {
    for (int k = first; k < last; ++k) {
      if (list[k].Symbol == symbol) {
        value = list[k].Value;
        return true;
      }
    }
    return false;
  }
  bool Action(const TYaccTables& t, int state, int symbol, int& act) const {
    return Find(t.Actions, t.ActionStart[state], t.ActionStart[state + 1], symbol, act);
  }

  int yychar_ = -1;
  int errflag_ = 0;
  std::array<int, YACC_MAX_DEPTH> states_{};
  std::array<TValue, YACC_MAX_DEPTH> values_{};
};

template <class TValue>
int TYaccParser<TValue>::Run(const TYaccTables& t) {
  int state = 0;
  int sp = -1;
  TValue yyval{};
  yychar_ = -1;
  errflag_ = 0;
  yynerrs = 0;
  Lib.ParserFlag = YACC_FLAG_NONE;
  enum class Step { Push, Next, Recover };
  Step step = Step::Push;
  for (;;) {
    if (step == Step::Push) {
      if (++sp >= YACC_MAX_DEPTH) {
        sp = YACC_MAX_DEPTH - 1;
        Lib.yyerror("yyparse stack overflow");
      }
      states_[static_cast<std::size_t>(sp)] = state;
      values_[static_cast<std::size_t>(sp)] = yyval;
      step = Step::Next;
    }
    if (step == Step::Next) {
      int act = t.DefaultReduction[state];
      if (act == 0) {
        if (yychar_ == -1) {
          yychar_ = yylex();
          if (yychar_ < 0) yychar_ = 0;
        }
        if (!Action(t, state, yychar_, act)) {
          if (errflag_ == 0) Lib.yyerror("syntax error");
          step = Step::Recover;
          continue;
        }
        if (act == 0) return 0;
        if (act > 0) {
          state = act;
          yychar_ = -1;
          yyval = yylval;
          if (errflag_ > 0) --errflag_;
          step = Step::Push;
          continue;
        }
      }
      const int rule = -act;
      const int length = t.RuleLength[rule];
      TValue* top = &values_[static_cast<std::size_t>(sp)];
      yyval = length > 0 ? top[1 - length] : TValue{};
      Lib.ParserFlag = YACC_FLAG_NONE;
      yyaction(rule, yyval, top);
      sp -= length;
      int next = 0;
      if (!Find(t.Gotos, t.GotoStart[states_[static_cast<std::size_t>(sp)]],
                t.GotoStart[states_[static_cast<std::size_t>(sp)] + 1], t.RuleLhs[rule], next)) {
        throw Exception("yyparse: no goto for rule " + std::to_string(rule));
      }
      state = next;
      switch (Lib.ParserFlag) {
        case YACC_FLAG_ACCEPT: return 0;
        case YACC_FLAG_ABORT: return 1;
        case YACC_FLAG_ERROR: step = Step::Recover; continue;
        default: step = Step::Push; continue;
      }
    }
    // Recovery: uncover a state that shifts the error token, then drop tokens until one fits.
    if (errflag_ == 0) ++yynerrs;
    if (errflag_ <= 2) {
      errflag_ = 3;
      int act = 0;
      while (sp >= 0 && !(Action(t, states_[static_cast<std::size_t>(sp)], YACC_ERROR_TOKEN, act) && act > 0)) --sp;
      if (sp < 0) return 1;
      state = act;
      yyval = TValue{};
      step = Step::Push;
    } else {
      if (yychar_ == 0) return 1;
      yychar_ = -1;
      step = Step::Next;
    }
  }
}

}  // namespace qv
