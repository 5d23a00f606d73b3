#pragma once
// The JScript engine's run-time message table: the codes its errors carry (0x800A0000 plus the
// message number) and their texts. A "|" in a text stands for the argument of the message (the
// name that was undefined, for example).

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

namespace qv {

// The code of message `number` of the table.
constexpr HRESULT JScriptErrorCode(std::uint32_t number) { return MakeHResult(0x800A0000u | (number & 0xFFFFu)); }

// True for codes of the script run-time range 0x800A0000..0x800AFFFF.
constexpr bool IsScriptRuntimeCode(HRESULT code) {
  return (static_cast<std::uint32_t>(code) & 0xFFFF0000u) == 0x800A0000u;
}

constexpr HRESULT JSCRIPT_E_INVALIDCALL = JScriptErrorCode(5);
constexpr HRESULT JSCRIPT_E_OUTOFMEMORY = JScriptErrorCode(7);
constexpr HRESULT JSCRIPT_E_TYPEMISMATCH = JScriptErrorCode(13);
constexpr HRESULT JSCRIPT_E_OUTOFSTACK = JScriptErrorCode(28);
constexpr HRESULT JSCRIPT_E_NOTOBJECT = JScriptErrorCode(424);
constexpr HRESULT JSCRIPT_E_NOMEMBER = JScriptErrorCode(438);
constexpr HRESULT JSCRIPT_E_SYNTAX = JScriptErrorCode(1002);
constexpr HRESULT JSCRIPT_E_FUNCTIONEXPECTED = JScriptErrorCode(5002);
constexpr HRESULT JSCRIPT_E_OBJECTEXPECTED = JScriptErrorCode(5007);
constexpr HRESULT JSCRIPT_E_UNDEFINED = JScriptErrorCode(5009);
constexpr HRESULT JSCRIPT_E_THROWN = JScriptErrorCode(5022);
constexpr HRESULT JSCRIPT_E_ENGINEFAILED = JScriptErrorCode(5999);

// The table's text for `code`, "|" still in place; nothing for a code the table does not hold.
std::optional<std::string> JScriptMessageText(HRESULT code);

// The table's text for `code` with the first "|" replaced by `argument`; "" when the table has
// no text for the code.
std::string JScriptMessage(HRESULT code, std::string_view argument = {});

}  // namespace qv
