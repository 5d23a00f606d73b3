#pragma once
// The tokens of the Ovra language and the helpers of its scanner: the keyword table, the
// decoding of string and date literals and the display names used in messages.
//
// Single characters are their own codes; the other tokens are numbered from 257 on, and the
// evaluator and the parse tree carry these numbers.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/parsing/lex_lib.h"
#include "platform/rtl/date_time.h"

namespace qv {

enum TOvraToken : std::int32_t {
  tkSelf = 257,
  tkAnd = 258,
  tkArray = 259,
  tkBegin = 260,
  tkCase = 261,
  tkConst = 262,
  tkDataEntry = 263,
  tkGlobal = 264,
  tkDiv = 265,
  tkDo = 266,
  tkElse = 267,
  tkEnd = 268,
  tkExtern = 270,
  tkFalse = 271,
  tkFile = 272,
  tkFor = 273,
  tkForward = 274,
  tkFunction = 275,
  tkGoto = 276,
  tkIf = 277,
  tkIn = 278,
  tkLabel = 279,
  tkMod = 280,
  tkNil = 281,
  tkNot = 282,
  tkNotebook = 283,
  tkOf = 284,
  tkOr = 285,
  tkOtherwise = 286,
  tkPacked = 287,
  tkProcedure = 288,
  tkProgram = 289,
  tkRecord = 290,
  tkRepeat = 291,
  tkReport = 292,
  tkReportScript = 293,
  tkSet = 294,
  tkShl = 295,
  tkShr = 296,
  tkStep = 297,
  tkString = 298,
  tkThen = 299,
  tkTo = 300,
  tkDownto = 301,
  tkTrue = 302,
  tkType = 303,
  tkUntil = 304,
  tkVar = 305,
  tkWhile = 306,
  tkWith = 307,
  tkXor = 308,
  tkYield = 309,
  tkRestart = 310,
  tkNull = 311,
  tkTry = 312,
  tkExcept = 313,
  tkException = 314,
  tkFinally = 315,
  tkRaise = 316,
  tkExit = 317,
  tkBreak = 318,
  tkDataSet = 319,
  tkProps = 320,
  tkContinue = 321,
  tkLeave = 322,
  tkBitAnd = 323,
  tkBitOr = 324,
  tkPower = 325,
  tkRange = 326,
  tkAssign = 327,
  tkEqual = 328,
  tkGreaterEqual = 329,
  tkGreater = 330,
  tkId = 331,
  tkLessEqual = 332,
  tkLess = 333,
  tkNotEqual = 334,
  tkLike = 335,
  tkSoundsLike = 336,
  tkNumber = 337,
  tkConstant = 338,
  tkReal = 339,
  tkDate = 340,
  tkStringLiteral = 341,
  tkUserId = 342,
  tkGroupId = 343,
  tkLogin = 344,
  tkDbAlias = 345,
  tkServer = 346,
  tkDbName = 347,
  tkToday = 348,
  tkTime = 349,
  tkNow = 350,
  tkIllegal = 351,
  tkClose = 352,
  tkInvoke = 353,
  tkMenuItem = 354,
  tkStart = 355,
  tkDialog = 356,
  tkDebug = 357,
  tkArguments = 358,
  tkArrayArguments = 359,
};

// Colour classes of the script-text colouring interface.
constexpr std::uint16_t ATTR_KEYWORD = 0x0001;
constexpr std::uint16_t ATTR_COMMENT = 0x0002;
constexpr std::uint16_t ATTR_OPERATOR = 0x0008;
constexpr std::uint16_t ATTR_NUMBER = 0x0010;
constexpr std::uint16_t ATTR_STRING = 0x0020;
constexpr std::uint16_t ATTR_IDENTIFIER = LEX_ATTR_IDENTIFIER;
constexpr std::uint16_t ATTR_THIS = LEX_ATTR_THIS;

// True with the token of `text` (any case) when it is a keyword.
bool KeywordLookup(std::string_view text, std::int32_t& token);

// The value of a string literal token: quoted parts with '' for a quote and #nnn character
// codes (taken modulo 256; 128 to 255 give the Windows Latin-1 character in UTF-8, as Chr
// does), joined; of two line feeds in a row the first becomes a CR.
std::string DecodeStringLiteral(std::string_view text);

// Sets `text` to the display name of `token`; leaves it unchanged for a token without one.
void TokenDisplayName(std::int32_t token, std::string& text);

// True when every character of `text` occurs in `chars` (true for an empty text).
bool ConsistsOfChars(std::string_view text, std::string_view chars);

// The date of a date literal (month, day and year separated by one of . / -), read in the
// fixed US conversion of stored literals (foundation/fixed_format.h), so that a stored script
// means the same date for every user. Raises EConvertError "'<text>' is not a valid date" for
// a day the calendar does not have.
TDateTime DateLiteralValue(std::string_view text);

}  // namespace qv
