#include "foundation/parsing/yacc_lib.h"

namespace qv {

std::mutex& YaccLock() {
  static std::mutex lock;
  return lock;
}

void TYaccLib::yyerror(const std::string& message) {
  LexLineColumn(ErrorColumn, ErrorLine);
  ++ErrorLine;
  ErrorOffset = LexPosition();
  ErrorText = MatchText;
  throw EYaccException(message);
}

}  // namespace qv
