/*
 * Turns the text of one query cell into a parse tree, read by the rules of its column's type. The
 * type picks a mode, the mode picks the lexer's start condition, and Parse runs lexer and parser
 * under the shared yacc lock. Ownership of the nodes stays with the parser until it succeeds; then
 * the object takes them over and frees them at the next Parse or on destruction.
 */
#include "database/query_language/qbf.h"

#include <mutex>

#include "database/query_language/qbf_parser.h"
#include "foundation/parsing/yacc_lib.h"

namespace qv {

TQbfMode QbfModeOf(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftMemo:
    case ftOraClob: return TQbfMode::Text;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftBCD: return TQbfMode::Number;
    case ftCurrency: return TQbfMode::Currency;
    case ftDate:
    case ftDateTime: return TQbfMode::Date;
    case ftTime: return TQbfMode::Time;
    default: return TQbfMode::General;
  }
}

namespace {

int StartConditionOf(TQbfMode mode) {
  switch (mode) {
    case TQbfMode::Text: return TQueryByFormParser::M_TEXT;
    case TQbfMode::Number: return TQueryByFormParser::M_NUMBER;
    case TQbfMode::Currency: return TQueryByFormParser::M_CURRENCY;
    case TQbfMode::Date: return TQueryByFormParser::M_DATE;
    case TQbfMode::Time: return TQueryByFormParser::M_TIME;
    case TQbfMode::General: break;
  }
  return TQueryByFormParser::INITIAL;
}

}  // namespace

TQueryByFormObject::TQueryByFormObject(const IQuerySession* session) : Session(session) {}

TQueryByFormObject::~TQueryByFormObject() {
  Text.clear();
  FreeNodes(NodeChain);
}

void TQueryByFormObject::Parse(const std::string& text) {
  std::lock_guard<std::mutex> lock(YaccLock());
  FreeNodes(NodeChain);
  // Both pointers are reset before anything can fail, so a failed parse never leaves them on freed
  // nodes.
  NodeChain = nullptr;
  Root = nullptr;
  Text = text;
  // Input stops at the first NUL; without one, find gives npos and the whole text is taken. The
  // view points into Text, which must stay unchanged while the lexer reads.
  const std::string_view input = std::string_view(Text).substr(0, Text.find('\0'));
  TYaccLib lib;
  lib.SetInput(input);
  lib.LexClear();
  TQueryByFormParser parser(lib);
  parser.Mode = StartConditionOf(QbfModeOf(ColumnType));
  lib.LexSetStart(parser.Mode);
  parser.PercentColumn = PercentColumn;
  parser.TimeColumn = TimeColumn;
  parser.System = Session != nullptr ? Session->SystemComponent() : nullptr;
  int result = 1;
  try {
    result = parser.yyparse();
  } catch (const Exception&) {
    // Syntax errors, stack overflow, dates out of range: all are an invalid criterion.
    result = 1;
  }
  lib.LexStrDisposeAll();
  ParseResult = result;
  if (result != 0) {
    // The parser's chain frees the partial tree as it goes out of scope.
    throw EParseException("Invalid Criteria: '" + Text + "' at '" + lib.MatchText + "'.");
  }
  Root = parser.Root;
  // Without Release the parser's chain would free the nodes that Root now points into.
  NodeChain = parser.Nodes.Release();
}

}  // namespace qv
