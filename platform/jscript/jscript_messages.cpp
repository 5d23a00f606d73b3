/*
 * Looks up an HRESULT in a fixed table of message texts and, for callers that have an argument,
 * puts it where the text has a bar. The filling function builds on the plain lookup, so both agree
 * on which codes are known: one answers an unknown code with nothing, the other with an empty
 * string. The table is constant, so calls share no changing state.
 */
#include "platform/jscript/jscript_messages.h"

#include <array>
#include <cstdint>
#include <utility>

namespace qv {
namespace {

struct TMessage {
  HRESULT Code;
  const char* Text;
};

constexpr std::array kMessages{
    TMessage{JSCRIPT_E_INVALIDCALL, "Invalid procedure call or argument"},
    TMessage{JSCRIPT_E_OUTOFMEMORY, "Out of memory"},
    TMessage{JSCRIPT_E_TYPEMISMATCH, "Type mismatch"},
    TMessage{JSCRIPT_E_OUTOFSTACK, "Out of stack space"},
    TMessage{JSCRIPT_E_NOTOBJECT, "Object required"},
    TMessage{JSCRIPT_E_NOMEMBER, "Object doesn't support this property or method"},
    TMessage{JSCRIPT_E_SYNTAX, "Syntax error"},
    TMessage{JSCRIPT_E_FUNCTIONEXPECTED, "Function expected"},
    TMessage{JSCRIPT_E_OBJECTEXPECTED, "Object expected"},
    TMessage{JSCRIPT_E_UNDEFINED, "'|' is undefined"},
    TMessage{JSCRIPT_E_THROWN, "Exception thrown and not caught"},
    TMessage{JSCRIPT_E_ENGINEFAILED, "The script engine failed and cannot run scripts any more"},
};

}  // namespace

std::optional<std::string> JScriptMessageText(HRESULT code) {
  for (const TMessage& message : kMessages)
    if (message.Code == code) return std::string(message.Text);
  return std::nullopt;
}

std::string JScriptMessage(HRESULT code, std::string_view argument) {
  std::optional<std::string> text = JScriptMessageText(code);
  if (!text) return {};
  // Only a text with a bar uses the argument: JSCRIPT_E_UNDEFINED with foo gives "'foo' is
  // undefined".
  if (const std::size_t bar = text->find('|'); bar != std::string::npos) text->replace(bar, 1, argument);
  return std::move(*text);
}

}  // namespace qv
