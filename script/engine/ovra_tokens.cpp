/*
 * Turns pieces of scanned script text into token numbers and values, and token numbers back into
 * names for messages. Keywords are found by binary search in one sorted table, while display names
 * come from a second, unsorted table keyed by token, so a new keyword may need an entry in both.
 * The literal decoders rely on the scanner having checked the form of their input and do little
 * checking of their own. The functions share only constant tables, so they can be called in any
 * order.
 */
#include "script/engine/ovra_tokens.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/fixed_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

struct TKeyword {
  // Must be upper case: KeywordLookup upper-cases its input and compares bytes, so an entry with a
  // small letter would never match.
  std::string_view Text;
  std::int32_t Token;
};

// In ascending order of the text, for the binary search.
constexpr std::array<TKeyword, 69> kKeywords{{
    {"AND", tkAnd},
    {"ARRAY", tkArray},
    {"BEGIN", tkBegin},
    {"BREAK", tkBreak},
    {"CASE", tkCase},
    {"CLOSE", tkClose},
    {"CONST", tkConst},
    {"CONTINUE", tkContinue},
    {"DATAENTRY", tkDataEntry},
    {"DEBUG", tkDebug},
    {"DIALOG", tkDialog},
    {"DIV", tkDiv},
    {"DO", tkDo},
    {"DOWNTO", tkDownto},
    {"ELSE", tkElse},
    {"END", tkEnd},
    {"EXCEPT", tkExcept},
    {"EXCEPTION", tkException},
    {"EXIT", tkExit},
    {"EXTERN", tkExtern},
    {"FALSE", tkFalse},
    {"FILE", tkFile},
    {"FINALLY", tkFinally},
    {"FOR", tkFor},
    {"FORWARD", tkForward},
    {"FUNCTION", tkFunction},
    {"GLOBAL", tkGlobal},
    {"GOTO", tkGoto},
    {"IF", tkIf},
    {"IN", tkIn},
    {"INVOKE", tkInvoke},
    {"LABEL", tkLabel},
    {"LEAVE", tkLeave},
    {"MENUITEM", tkMenuItem},
    {"MOD", tkMod},
    {"NIL", tkNil},
    {"NOT", tkNot},
    {"NOTEBOOK", tkNotebook},
    {"NULL", tkNull},
    {"OF", tkOf},
    {"OR", tkOr},
    {"OTHERWISE", tkOtherwise},
    {"PACKED", tkPacked},
    {"PROCEDURE", tkProcedure},
    {"PROGRAM", tkProgram},
    {"PROPS", tkProps},
    {"RAISE", tkRaise},
    {"RECORD", tkRecord},
    {"REPEAT", tkRepeat},
    {"REPORT", tkReport},
    {"REPORTSCRIPT", tkReportScript},
    {"RESTART", tkRestart},
    {"SELF", tkSelf},
    {"SET", tkSet},
    {"SHL", tkShl},
    {"SHR", tkShr},
    {"START", tkStart},
    {"STEP", tkStep},
    {"THEN", tkThen},
    {"TO", tkTo},
    {"TRUE", tkTrue},
    {"TRY", tkTry},
    {"TYPE", tkType},
    {"UNTIL", tkUntil},
    {"VAR", tkVar},
    {"WHILE", tkWhile},
    {"WITH", tkWith},
    {"XOR", tkXor},
    {"YIELD", tkYield},
}};

// Scanned from the front by TokenDisplayName, so the order is free and the first entry for a token
// wins. Some tokens have no entry, among them tkSelf, tkDownto, tkException, tkContinue and
// tkLeave. Two tokens may share a name, as tkString and tkStringLiteral do.
constexpr std::pair<std::int32_t, std::string_view> kDisplayNames[] = {
    {tkAnd, "AND"},
    {tkArray, "ARRAY"},
    {tkBegin, "BEGIN"},
    {tkCase, "CASE"},
    {tkConst, "CONST"},
    {tkDataEntry, "DATAENTRY"},
    {tkGlobal, "GLOBAL"},
    {tkDiv, "DIV"},
    {tkDo, "DO"},
    {tkElse, "ELSE"},
    {tkEnd, "END"},
    {tkExtern, "EXTERNAL"},
    {tkFalse, "FALSE"},
    {tkFile, "FILE"},
    {tkFor, "FOR"},
    {tkForward, "FORWARD"},
    {tkFunction, "FUNCTION"},
    {tkGoto, "GOTO"},
    {tkIf, "IF"},
    {tkIn, "IN"},
    {tkLabel, "LABEL"},
    {tkMod, "MOD"},
    {tkNil, "NIL"},
    {tkNot, "NOT"},
    {tkNotebook, "NOTEBOOK"},
    {tkOf, "OF"},
    {tkOr, "OR"},
    {tkOtherwise, "OTHERWISE"},
    {tkPacked, "PACKED"},
    {tkProcedure, "PROCEDURE"},
    {tkProgram, "PROGRAM"},
    {tkRecord, "RECORD"},
    {tkRepeat, "REPEAT"},
    {tkReport, "REPORT"},
    {tkReportScript, "REPORTSCRIPT"},
    {tkSet, "SET"},
    {tkShl, "SHL"},
    {tkShr, "SHR"},
    {tkStep, "STEP"},
    {tkString, "STRING"},
    {tkThen, "THEN"},
    {tkTo, "TO"},
    {tkTrue, "TRUE"},
    {tkType, "TYPE"},
    {tkUntil, "UNTIL"},
    {tkVar, "VAR"},
    {tkWhile, "WHILE"},
    {tkWith, "WITH"},
    {tkXor, "XOR"},
    {tkYield, "YIELD"},
    {tkRestart, "RESTART"},
    {tkNull, "NULL"},
    {tkTry, "TRY"},
    {tkExcept, "EXCEPT"},
    {tkFinally, "FINALLY"},
    {tkRaise, "RAISE"},
    {tkExit, "EXIT"},
    {tkBreak, "BREAK"},
    {tkDataSet, "DATASET"},
    {tkProps, "PROPS"},
    {tkBitAnd, "& (bitand)"},
    {tkBitOr, "| (bitor)"},
    {tkPower, "** (exponential)"},
    {tkRange, ".. (range)"},
    {tkAssign, ":= (assignment)"},
    {tkEqual, "= (equal to)"},
    {tkGreaterEqual, ">= (greater than or equal to)"},
    {tkGreater, "> (greater than)"},
    {tkId, "ID (identifier)"},
    {tkLessEqual, "<= (less than or equal to)"},
    {tkLess, "< (less than)"},
    {tkNotEqual, "<> (not equal to)"},
    {tkLike, "LIKE"},
    {tkSoundsLike, "SOUNDS LIKE"},
    {tkNumber, "UNSIGNED INTEGER"},
    {tkReal, "UNSIGNED REAL"},
    {tkDate, "DATE"},
    {tkStringLiteral, "STRING"},
    {tkUserId, "USER ID"},
    {tkGroupId, "GROUP ID"},
    {tkLogin, "LOGIN"},
    {tkDbAlias, "BDALIAS"},
    {tkServer, "SERVER"},
    {tkDbName, "DBNAME"},
    {tkToday, "TODAY"},
    {tkTime, "TIME"},
    {tkNow, "NOW"},
    {tkIllegal, "ILLEGAL"},
    {tkClose, "CLOSE"},
    {tkInvoke, "INVOKE"},
    {tkMenuItem, "MENU ITEM"},
    {tkStart, "START"},
    {tkDialog, "DIALOG"},
    {tkDebug, "DEBUG"},
    {tkArguments, "(...) (function arguments)"},
    {tkArrayArguments, "[...] (array arguments)"},
};

}  // namespace

// On false, `token` keeps the value the caller gave it.
bool KeywordLookup(std::string_view text, std::int32_t& token) {
  // The longest keyword, REPORTSCRIPT, has 12 characters, so this only spares long identifiers the
  // copy and the search. A keyword of more than 23 characters would need a higher limit.
  if (text.size() > 23) return false;
  std::string upper(text);
  for (char& c : upper) {
    // Only ASCII letters change, whatever the locale; the bytes of other characters stay as they
    // are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::size_t low = 0;
  std::size_t high = kKeywords.size();
  // The candidates are the entries from low up to but not including high. For "if" the probes are
  // MOD (34), EXCEPTION (17), GLOBAL (26), INVOKE (30) and IF (28). The loop ends with low equal
  // to high when the text is no keyword.
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::string_view entry = kKeywords[middle].Text;
    if (upper == entry) {
      token = kKeywords[middle].Token;
      return true;
    }
    if (std::string_view(upper) > entry) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

// Works in two passes: line feeds are adjusted over the whole token first, then the quoted and #
// parts are joined. For example 'a''b'#65 gives a'bA.
std::string DecodeStringLiteral(std::string_view literal) {
  std::string text(literal);
  // Each round replaces one line feed, so the search from the start comes to an end. Three line
  // feeds in a row become CR, CR, LF.
  for (std::size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n")) {
    text[at] = '\r';
  }
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'') {
      ++i;
      for (;;) {
        if (i >= text.size()) return result;  // the scanner never passes an open quote
        if (text[i] == '\'') {
          // A doubled quote is content and the loop stays inside the quoted part; a single one
          // closes it. The length test comes first because the closing quote may be the last
          // character.
          if (i + 1 < text.size() && text[i + 1] == '\'') {
            result += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        result += text[i++];
      }
    } else if (text[i] == '#') {
      ++i;
      unsigned code = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Reducing at each digit keeps the number small however many digits follow, with the same
        // result as one reduction at the end: #321 goes 3, 32, 321 and becomes 65. A # without
        // digits leaves the code at 0.
        code = (code * 10 + static_cast<unsigned>(text[i] - '0')) % 256;
        ++i;
      }
      // The code of the Windows Latin-1 page, as Chr gives it.
      result += Cp1252Char(static_cast<std::uint8_t>(code));
    } else {
      // Characters between the parts, such as blanks, add nothing to the value.
      ++i;
    }
  }
  return result;
}

void TokenDisplayName(std::int32_t token, std::string& text) {
  for (const auto& [number, name] : kDisplayNames) {
    if (number == token) {
      text = name;
      return;
    }
  }
}

// Compares byte by byte, so a UTF-8 character of several bytes counts as several entries in either
// argument.
bool ConsistsOfChars(std::string_view text, std::string_view chars) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return chars.find(c) != std::string_view::npos; });
}

TDateTime DateLiteralValue(std::string_view text) {
  // The scanner has checked the form; the fixed conversion reads month/day/year with "/".
  std::string fixed(text);
  // Brings the three permitted separators to one: 12-31-1999 and 12.31.1999 both become
  // 12/31/1999.
  std::replace_if(
      fixed.begin(), fixed.end(), [](char c) { return c == '.' || c == '-'; }, '/');
  try {
    return StrToDateFixed(fixed);
  } catch (const EConvertError&) {
    // The message quotes the text as the script has it, not the copy with replaced separators.
    // Other exception types pass through unchanged.
    throw EConvertError("'" + std::string(text) + "' is not a valid date");
  }
}

}  // namespace qv
