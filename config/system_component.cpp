// The system component's own behaviour: the login identity, the local-override rules, the
// fiscal year, the login's credentials, and the escaping of script identifiers.

#include "config/system_component.h"

#include <array>
#include <charconv>
#include <string_view>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

// AccessIndex answers this for a zero key or kind. It lies above the positions of the identity
// list and differs from -1, which means no match.
constexpr std::int32_t kNoLevelRestriction = 0x7FFFFFFE;

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (SameText(name, n)) return true;
  return false;
}

// A whole decimal integer, or nothing.
bool ParseWholeInteger(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  // The whole text must be used up: "7a" is refused, although `value` already holds 7 by then, so
  // a caller must not use it after false.
  return error == std::errc() && ptr == end;
}

// Cuts spaces and control characters at both ends. The unsigned cast keeps bytes from 0x80 up,
// which would be negative as signed char and be cut too. The result points into the caller's text
// and must not outlive it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The login's credentials are not for sandboxed scripts.
void RefuseToSandboxedScripts(const TQvComponent& component) {
  // A component without a session has no script environment to ask, so it is let through.
  if (component.Session() && component.Session()->RunningSandboxedScript())
    throw EOleSysError(HResultText(E_ACCESSDENIED), E_ACCESSDENIED);
}

}  // namespace

void TSystemComponent::SetDefaults() {
  TCustomSystemComponent::SetDefaults();
  primaryGroupIndex_ = 1;
  showDebugSql_ = false;
  showDML_ = false;
  showSelects_ = false;
  openNameChars_ = 3;
  multiTasking_ = true;
  adminGroupKey_ = 4;
  // Only has to differ from the real setting, so that the next ParseFiscalYearStart parses it. An
  // empty text here would match an empty FiscalYearStart and skip the parse.
  fiscal_parsed_text_ = "something";
}

TSystemComponent::~TSystemComponent() = default;

// The qv:: is needed: without it the name finds this method again, not the free function that does
// the work.
void TSystemComponent::LoadSystemComponent(TQvConfiguration& session) { qv::LoadSystemComponent(session); }

void TSystemComponent::ClearAccess() { identity_.clear(); }

// Order matters: the first entry after ClearAccess is taken as the user, the later ones as the
// groups.
void TSystemComponent::AppendAccess(std::int32_t key, std::int32_t kind) { identity_.push_back({key, kind}); }

std::int32_t TSystemComponent::AccessKeys(std::int32_t index) const {
  if (index < 0 || index >= AccessCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return identity_[static_cast<std::size_t>(index)].key;
}

std::int32_t TSystemComponent::AccessKinds(std::int32_t index) const {
  if (index < 0 || index >= AccessCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return identity_[static_cast<std::size_t>(index)].kind;
}

// Finds the position of a user or group in the identity, or -1. Kinds are not compared exactly,
// only by which side of 100 they fall on: with entries (7, 1) and (4, 100), key 4 with kind 120
// gives 1, but key 4 with kind 1 gives -1.
std::int32_t TSystemComponent::AccessIndex(std::int32_t key, std::int32_t kind) const {
  if (key == 0 || kind == 0) return kNoLevelRestriction;
  const bool group = kind >= 100;
  for (std::size_t i = 0; i < identity_.size(); ++i)
    if (identity_[i].key == key && (identity_[i].kind >= 100) == group) return static_cast<std::int32_t>(i);
  return -1;
}

bool TSystemComponent::MemberOf(std::int32_t key) const {
  // Starts after the user's own entry, so a user whose key equals a group's key does not count as
  // a member through it.
  for (std::size_t i = 1; i < identity_.size(); ++i)
    if (identity_[i].key == key) return true;
  return false;
}

std::int32_t TSystemComponent::GetUserKey() const { return identity_.empty() ? -1 : identity_.front().key; }

std::int32_t TSystemComponent::GetGroupKey() const {
  if (identity_.size() < 2) return -1;
  // The index counts from the user at 0, so the default of 1 picks the first group. It is a
  // setting and may point past the groups this login has; that gives -1, not an exception.
  if (primaryGroupIndex_ < 0 || primaryGroupIndex_ >= AccessCount()) return -1;
  return identity_[static_cast<std::size_t>(primaryGroupIndex_)].key;
}

bool TSystemComponent::CanChangeProperty(const std::string& name, bool saving) const {
  bool result = false;
  if (SameText(name, "LocalConfigMode")) {
    // The mode may be changed in the running program, but a change is not to be saved.
    if (saving) return false;
    result = true;
  }
  if (SameText(name, "MultiTasking")) return result;
  // For anyone but an administrator these names fall through to the list below, which lacks them,
  // and end as false.
  if (GetIsAdministrator() && IsOneOf(name, {"ExpertMode", "PreviewSql", "DontCacheScripts", "OvraDebugging"}))
    return true;
  if (IsOneOf(name, {"ReportWriterPath", "DontShowDebugLog", "WordProcessorPath", "DisablePopupHints", "ShowPopupHints",
                     "CaseInsensitive", "FindOnlyStartingCaps", "OverrideSystem", "OverridePopups", "AutoUpdate"}))
    return true;
  return result;
}

// Splits the setting into month and day and keeps the result until the text changes; the three
// getters call it first. "4/15" gives month 4, day 15, offset 0; "7" gives month 7, day 1, offset
// 1. Anything after a second slash is ignored.
void TSystemComponent::ParseFiscalYearStart() const {
  const std::string& text = FiscalYearStart();
  if (text == fiscal_parsed_text_) return;
  fiscal_parsed_text_ = text;
  const std::size_t slash = text.find('/');
  std::string_view month_text = Trimmed(std::string_view(text).substr(0, slash));
  std::string_view day_text =
      slash == std::string::npos ? std::string_view() : Trimmed(std::string_view(text).substr(slash + 1));
  const std::size_t second_slash = day_text.find('/');
  if (second_slash != std::string_view::npos) day_text = Trimmed(day_text.substr(0, second_slash));
  if (month_text.empty()) month_text = "1";
  if (day_text.empty()) day_text = "1";
  std::int32_t month = 1;
  std::int32_t day = 1;
  // One bad part resets both: "7/x" has already put 7 into `month`, yet must end as 1/1.
  if (!ParseWholeInteger(month_text, month) || !ParseWholeInteger(day_text, day)) {
    month = 1;
    day = 1;
  }
  fiscal_start_month_ = month;
  fiscal_start_day_ = day;
  fiscal_year_offset_ = month >= 6 ? 1 : 0;
}

std::int32_t TSystemComponent::FiscalStartMonth() const {
  ParseFiscalYearStart();
  return fiscal_start_month_;
}

std::int32_t TSystemComponent::FiscalStartDay() const {
  ParseFiscalYearStart();
  return fiscal_start_day_;
}

std::int32_t TSystemComponent::FiscalYearOffset() const {
  ParseFiscalYearStart();
  return fiscal_year_offset_;
}

// The credential getters call this on each read, so a value cannot be fetched while a sandboxed
// script runs, even if it was readable before.
void TSystemComponent::CheckCredentialAccess() const {
  if (Session() && Session()->RunningSandboxedScript()) throw EOleSysError(HResultText(E_ACCESSDENIED), E_ACCESSDENIED);
}

const std::string& TSystemComponent::Password() const {
  CheckCredentialAccess();
  return password_;
}

const std::string& TSystemComponent::DatabaseUserName() const {
  CheckCredentialAccess();
  return databaseUserName_;
}

// CheckCredentialAccess belongs to TSystemComponent, so this base class getter applies the same
// rule through the free function.
std::string TCustomSystemComponent::GetDatabaseUserName() const {
  RefuseToSandboxedScripts(*this);
  return databaseUserName_;
}

const std::string& TSystemComponent::DatabasePassword() const {
  CheckCredentialAccess();
  return database_password_;
}

void TSystemComponent::SetLoginFields(const std::string& user_name, const std::string& password,
                                      const std::string& database_user, const std::string& database_password) {
  user_name_ = user_name;
  password_ = password;
  databaseUserName_ = database_user;
  database_password_ = database_password;
}

std::string EscapeScriptKeyword(const std::string& name) {
  // The size must equal the number of words. Spare elements would be empty, match an empty name
  // and turn it into "_".
  static constexpr std::array<std::string_view, 70> kReservedWords = {
      "AND",     "ARRAY",    "BEGIN",    "BREAK",  "CASE",   "CLOSE",   "CONST",        "CONTINUE", "DATAENTRY",
      "DEBUG",   "DIALOG",   "DIV",      "DO",     "DOWNTO", "ELSE",    "END",          "EXCEPT",   "EXCEPTION",
      "EXIT",    "EXTERNAL", "EXTERN",   "FALSE",  "FILE",   "FINALLY", "FOR",          "FORWARD",  "FUNCTION",
      "GLOBAL",  "GOTO",     "IF",       "IN",     "INVOKE", "LABEL",   "LEAVE",        "MENUITEM", "MOD",
      "NIL",     "NOT",      "NOTEBOOK", "NULL",   "OF",     "OR",      "OTHERWISE",    "PACKED",   "PROCEDURE",
      "PROGRAM", "PROPS",    "RAISE",    "RECORD", "REPEAT", "REPORT",  "REPORTSCRIPT", "RESTART",  "SELF",
      "SET",     "SHL",      "SHR",      "START",  "STEP",   "THEN",    "TO",           "TRUE",     "TRY",
      "TYPE",    "UNTIL",    "VAR",      "WHILE",  "WITH",   "XOR",     "YIELD"};
  for (std::string_view word : kReservedWords)
    if (SameText(name, word)) return name + "_";
  return name;
}

// Escapes the pieces between dots and spaces one by one and keeps those separators: "Report.End x"
// becomes "Report_.End_ x".
std::string EscapeScriptIdentifiers(const std::string& text) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '.' && text[i] != ' ') continue;
    // Trimming lets a piece with a tab or line break at its edge still match a reserved word;
    // those characters are dropped from the result. Two separators in a row give an empty piece,
    // which stays empty.
    result += EscapeScriptKeyword(std::string(Trimmed(std::string_view(text).substr(start, i - start))));
    result += text[i];
    start = i + 1;
  }
  // The last piece has no separator after it, so the loop leaves it to be added here.
  if (start < text.size()) result += EscapeScriptKeyword(std::string(Trimmed(std::string_view(text).substr(start))));
  return result;
}

}  // namespace qv
