// The getters and setters of the typed component classes that do more than store: values that
// name a stored script, the options with a local override, the century window, the column's
// derived flags and data type, and the search information's pattern and saved query.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "foundation/string_utils.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {

// A stored text beginning with "!" names a stored script: it runs once, and its result
// replaces the stored text.
const std::string& StoredScriptValue(const TQvComponent& component, std::string& stored, const std::string& what,
                                     const std::string& property_name) {
  // A text without a leading "!" is answered as it stands, the empty text included. Otherwise the
  // call below overwrites the caller's own member: "!OrderSql" runs OrderSql, and later reads find
  // the result and start no script, unless that result itself begins with "!".
  if (stored.rfind('!', 0) != 0) return stored;
  TQvConfiguration* session = component.Session();
  IOvraScriptEnvironment* environment = session ? session->ScriptEnvironment() : nullptr;
  // Raised before the stored text is touched, so the "!" text survives and a later read tries
  // again.
  if (!environment) throw EOvraNotAvailable("The script environment is not available.");
  stored = environment->LoadAndExecute(const_cast<TQvComponent*>(&component), stored.substr(1),
                                       what + " property " + std::to_string(component.ComponentKey()), property_name);
  return stored;
}

bool StartsWithText(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

bool IsOneOf(const std::string& value, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (SameText(value, n)) return true;
  return false;
}

// The hook is a local static, built at the first call, so it is ready even when another unit
// installs a factory during static initialisation.
TInstalledHook<TSavedQueryFactory>& SavedQueries() {
  static TInstalledHook<TSavedQueryFactory> hook;
  return hook;
}

}  // namespace

// ---- Values that name a stored script ----

std::string TCustomDataSetComponent::GetSQL() const { return StoredScriptValue(*this, sQL_, "sql", "SQL"); }
void TCustomDataSetComponent::SetSQL(const std::string& value) { sQL_ = value; }
std::string TCustomDataSetComponent::GetStoredProc() const {
  return StoredScriptValue(*this, storedProc_, "StoredProc", "StoredProc");
}
void TCustomDataSetComponent::SetStoredProc(const std::string& value) { storedProc_ = value; }
std::string TCustomDataSetComponent::GetOwnersSql() const {
  return StoredScriptValue(*this, ownersSql_, "OwnersSql", "OwnersSql");
}
void TCustomDataSetComponent::SetOwnersSql(const std::string& value) { ownersSql_ = value; }
std::string TCustomDataSetComponent::GetGroupsSql() const {
  return StoredScriptValue(*this, groupsSql_, "GroupsSql", "GroupsSql");
}
void TCustomDataSetComponent::SetGroupsSql(const std::string& value) { groupsSql_ = value; }
std::string TCustomTabComponent::GetFooterFindSQL() const {
  return StoredScriptValue(*this, footerFindSQL_, "FooterFindProperty", "FooterFindSQL");
}
void TCustomTabComponent::SetFooterFindSQL(const std::string& value) { footerFindSQL_ = value; }

// ---- The system component's options ----

bool TCustomSystemComponent::GetCaseInsensitive() const {
  return override_system_ ? caseInsensitive_ : caseInsensitiveConfigured_;
}
// Writes the local value. While override_system_ is off the getter goes on answering the
// configured copy, so the new value shows after the override is switched on or SnapshotOptions has
// copied it. The popup options below follow the same rule with override_popups_.
void TCustomSystemComponent::SetCaseInsensitive(bool value) { caseInsensitive_ = value; }
bool TCustomSystemComponent::GetFindOnlyStartingCaps() const {
  return override_system_ ? findOnlyStartingCaps_ : findOnlyStartingCapsConfigured_;
}
void TCustomSystemComponent::SetFindOnlyStartingCaps(bool value) { findOnlyStartingCaps_ = value; }
bool TCustomSystemComponent::GetShowPopupHints() const {
  return override_popups_ ? showPopupHints_ : showPopupHintsConfigured_;
}
void TCustomSystemComponent::SetShowPopupHints(bool value) { showPopupHints_ = value; }
bool TCustomSystemComponent::GetDisablePopupHints() const {
  return override_popups_ ? disablePopupHints_ : disablePopupHintsConfigured_;
}
void TCustomSystemComponent::SetDisablePopupHints(bool value) { disablePopupHints_ = value; }

// Copies the current values into the fields that the getters use while no override is on. It has
// to run once the configured values are in place: what a setter writes afterwards then counts as
// local, and switching the override off brings the configured value back.
void TCustomSystemComponent::SnapshotOptions() {
  caseInsensitiveConfigured_ = caseInsensitive_;
  findOnlyStartingCapsConfigured_ = findOnlyStartingCaps_;
  showPopupHintsConfigured_ = showPopupHints_;
  disablePopupHintsConfigured_ = disablePopupHints_;
}

std::int32_t TCustomSystemComponent::GetCenturyCutoff() const { return centuryCutoff_; }

// The last two digits n: two-digit years 00 to n are 2000 to 2000 + n, the others 19xx.
void TCustomSystemComponent::SetCenturyCutoff(std::int32_t value) {
  // Widened before the sign is dropped, because the smallest 32-bit number has no positive
  // counterpart of that width. The last two digits are kept, so 1950 and 50 both give n = 50 and
  // are stored as 2050.
  const std::string digits = std::to_string(value < 0 ? -static_cast<std::int64_t>(value) : value);
  const int n = std::stoi(digits.size() > 2 ? digits.substr(digits.size() - 2) : digits);
  centuryCutoff_ = 2000 + n;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  TFormatSettings settings = FormatSettings();
  // The window counts the years back from the current one to 1901 + n. With n = 20 in 2024 it is
  // 2024 - 20 - 1901 = 103, which leads to 1921: 21 stays 1921 and 20 becomes 2020.
  settings.TwoDigitYearCenturyWindow = local.tm_year + 1900 - n - 1901;
  SetFormatSettings(settings);
}

// ---- Column flags ----

const std::string& TCustomColumnComponent::GetCaption() const { return text_; }
void TCustomColumnComponent::SetCaption(const std::string& value) {
  // An equal caption returns early, so caption_changed_ is raised by real changes only.
  if (value == text_) return;
  text_ = value;
  caption_changed_ = true;
}

// The setters store their value first and call this afterwards, so the callback reads the new
// state. A change made while Updating() holds is not reported, nor is it queued here for later.
void TCustomColumnComponent::HighlightChanged() {
  if (!Updating() && highlight_changed_) highlight_changed_();
}
std::int32_t TCustomColumnComponent::GetHighlightColor() const { return highlightColor_; }
void TCustomColumnComponent::SetHighlightColor(std::int32_t value) {
  if (value == highlightColor_) return;
  highlightColor_ = value;
  HighlightChanged();
}
bool TCustomColumnComponent::GetHighlightMatchCase() const { return highlightMatchCase_; }
void TCustomColumnComponent::SetHighlightMatchCase(bool value) {
  if (value == highlightMatchCase_) return;
  highlightMatchCase_ = value;
  HighlightChanged();
}
bool TCustomColumnComponent::GetHighlightWholeWord() const { return highlightWholeWord_; }
void TCustomColumnComponent::SetHighlightWholeWord(bool value) {
  if (value == highlightWholeWord_) return;
  highlightWholeWord_ = value;
  HighlightChanged();
}

std::string TCustomColumnComponent::GetEditSearchColumns() const { return editSearchColumns_; }
void TCustomColumnComponent::SetEditSearchColumns(const std::string& value) {
  editSearchColumns_ = value;
  auto parts = SplitBySeparators(value, {";", ","});
  // The list is filled before it replaces searchFields_, so the member never holds a half-built
  // list. "name;city,zip" gives three entries.
  auto list = std::make_unique<TReflectedStringList>();
  for (int i = 0; i < parts->Count(); ++i) list->Add(parts->Strings(i));
  searchFields_ = std::move(list);
}

bool TCustomColumnComponent::GetExactMatching() const { return exactMatching_; }
void TCustomColumnComponent::SetExactMatching(bool value) {
  exactMatching_ = value;
  // Raised even when the value equals the present one, so an explicitly assigned false can be told
  // from a value nobody assigned. UseInSearch and CaptionVisibleInReport do the same with their
  // own flags.
  exact_matching_set_ = true;
}
bool TCustomColumnComponent::GetUseInSearch() const { return useInSearch_; }
void TCustomColumnComponent::SetUseInSearch(bool value) {
  useInSearch_ = value;
  use_in_search_set_ = true;
}
bool TCustomColumnComponent::GetCaptionVisibleInReport() const { return captionVisibleInReport_; }
void TCustomColumnComponent::SetCaptionVisibleInReport(bool value) {
  captionVisibleInReport_ = value;
  caption_visible_in_report_set_ = true;
}

// A column that is not shown reads as hidden whatever the stored flag says, so setting the flag to
// false does not bring it back.
bool TCustomColumnComponent::GetHiddenInTabular() const { return hiddenInTabular_ || !shown_; }
void TCustomColumnComponent::SetHiddenInTabular(bool value) { hiddenInTabular_ = value; }
bool TCustomColumnComponent::GetHiddenInDetail() const { return hiddenInDetail_ || !shown_; }
void TCustomColumnComponent::SetHiddenInDetail(bool value) { hiddenInDetail_ = value; }

std::int32_t TCustomColumnComponent::GetForegroundColor() const { return foregroundColor_; }
void TCustomColumnComponent::SetForegroundColor(std::int32_t value) {
  if (value != foregroundColor_) foregroundColor_ = value;
}
std::int32_t TCustomColumnComponent::GetBackgroundColor() const { return backgroundColor_; }
void TCustomColumnComponent::SetBackgroundColor(std::int32_t value) {
  if (value != backgroundColor_) backgroundColor_ = value;
}
const std::string& TCustomColumnComponent::GetRequired() const { return required_; }
void TCustomColumnComponent::SetRequired(const std::string& value) {
  if (value != required_) required_ = value;
}

// The first match wins. "smallint" gives "3" because "int" may stand anywhere, "DateTime" gives
// "11", and a text starting with "str" is settled before the "int" test. Digits pass unchanged, so
// converting twice does no harm; an empty or unknown text such as "varchar" gives "1".
std::string ColumnDataTypeText(const std::string& value) {
  if (StartsWithText(value, "str")) return "1";
  if (LowerCase(value).find("int") != std::string::npos) return "3";
  if (StartsWithText(value, "date")) return "11";
  for (std::string_view p : {"float", "real", "money", "currency"})
    if (StartsWithText(value, p)) return "6";
  const bool decimal = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  return decimal ? value : "1";
}
std::string TCustomColumnComponent::GetDataType() const { return dataType_; }
void TCustomColumnComponent::SetDataType(const std::string& value) { dataType_ = ColumnDataTypeText(value); }

bool TCustomColumnComponent::GetAuditField() const {
  // The answer is worked out from the source column name at the first read and then kept, so a
  // later change of the name does not alter it. The setter raises the same flag, which protects an
  // explicit value from this test. GetSecurityField works alike.
  if (!audit_known_) {
    audit_known_ = true;
    auditField_ = IsOneOf(sourceColumnName_, {"date_added", "added_by", "date_updated", "updated_by", "rel_date_added",
                                              "rel_added_by", "rel_date_updated", "rel_updated_by"});
  }
  return auditField_;
}
void TCustomColumnComponent::SetAuditField(bool value) {
  auditField_ = value;
  audit_known_ = true;
}
bool TCustomColumnComponent::GetSecurityField() const {
  if (!security_known_) {
    security_known_ = true;
    securityField_ = IsOneOf(sourceColumnName_, {"owner_key", "group_key", "permissions", "rel_owner_key",
                                                 "rel_group_key", "rel_permissions"});
  }
  return securityField_;
}
void TCustomColumnComponent::SetSecurityField(bool value) {
  securityField_ = value;
  security_known_ = true;
}

// An empty source column takes the target's; source and find names are lower case.
void TCustomColumnComponent::AfterCreate() {
  // The copy comes before the lower-casing, so a name taken from the target column is lowered too
  // while targetColumnName_ keeps its case.
  if (sourceColumnName_.empty()) sourceColumnName_ = targetColumnName_;
  sourceColumnName_ = LowerCase(sourceColumnName_);
  sourceTableName_ = LowerCase(sourceTableName_);
  findColumnName_ = LowerCase(findColumnName_);
}

// ---- Search information ----

bool TCustomSearchInfoComponent::MatchesRegularExpression(const std::string& text, bool default_value) const {
  if (regularExpression_.empty()) return default_value;
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Anchored: the match has to begin at the first byte but need not reach the end, so "[0-9]+"
  // accepts "12a" and refuses "a12". Multi-line mode lets ^ and $ match at line breaks. The
  // pattern is compiled anew at each call.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regularExpression_.data()), regularExpression_.size(),
                                   PCRE2_MULTILINE | PCRE2_ANCHORED, &error, &offset, nullptr);
  if (!code) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(error, message.data(), message.size());
    throw EConvertError("Invalid regular expression '" + regularExpression_ + "' at " + std::to_string(offset) + ": " +
                        reinterpret_cast<const char*>(message.data()));
  }
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match, nullptr);
  pcre2_match_data_free(match);
  pcre2_code_free(code);
  // Every negative result, a matching error as well as a plain mismatch, counts as no match.
  return rc >= 0;
}

TSavedQueryFactory SetSavedQueryFactory(TSavedQueryFactory factory) { return SavedQueries().Set(std::move(factory)); }

std::string TCustomSearchInfoComponent::BuildSearchQuery(const std::string& search_text) const {
  TSavedQueryFactory factory = SavedQueries().Get();
  if (!factory) throw Exception("Saved queries are not available.");
  std::unique_ptr<ISavedQuery> query = factory();
  // Both a column and a search text are needed; this also guarantees that search_text[0] below
  // exists.
  const bool has_item = !columnName_.empty() && !search_text.empty();
  std::string table, column, value;
  if (has_item) {
    const std::size_t dot = columnName_.find('.');
    if (dot != std::string::npos) {
      table = columnName_.substr(0, dot);
      column = columnName_.substr(dot + 1);
    } else {
      column = columnName_;
    }
    value = search_text;
    // "smith" becomes "%smith" for a CONTAINS search, while a text that starts with one of these
    // characters, such as ">5", is taken as typed.
    if (SameText(searchType_, "CONTAINS") && std::string_view("!\"%'<=>{~").find(search_text[0]) == std::string::npos)
      value = "%" + value;
  }
  query->SetText(additionalQuery_);
  // Without an item the value counts as used from the start, so the loop deletes every
  // placeholder.
  bool used = !has_item;
  // Runs backwards because a deletion moves the later entries down. With placeholders at 0 and 2,
  // entry 2 takes the value and entry 0 is deleted.
  for (int i = query->Count() - 1; i >= 0; --i) {
    if (!query->IsPlaceholder(i)) continue;
    if (!used) {
      query->SetValue(i, value);
      used = true;
    } else {
      query->Delete(i);
    }
  }
  // No placeholder took the value, so the column is added as a condition of its own.
  if (!used) {
    query->Add(table, column, value, 0);
    if (!table.empty()) query->Add(table, "", "", 129);
  }
  return query->GetText(1);
}

}  // namespace qv
