#include "config/global_search.h"

#include <algorithm>

#include "config/component_classes.h"
#include "foundation/trace_service.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

void TGlobalSearchInfo::SetColumnName(const std::string& text) {
  const std::size_t dot = text.find('.');
  TabQualified = dot != std::string::npos;
  TabName = TabQualified ? text.substr(0, dot) : std::string();
  ColumnName = TabQualified ? text.substr(dot + 1) : text;
}

std::string MarkSearchMatches(const std::string& value, const std::string& pattern) {
  if (pattern.empty()) return value;
  const std::string upper_value = UpperCase(value);
  const std::string upper_pattern = UpperCase(pattern);
  std::string result;
  std::size_t from = 0;
  for (std::size_t at; (at = upper_value.find(upper_pattern, from)) != std::string::npos; from = at + pattern.size()) {
    result.append(value, from, at - from);
    result += '\xFF';
    result.append(value, at, pattern.size());
    result += '\xFE';
  }
  result.append(value, from);
  return result;
}

namespace {

bool IsSnippetSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// `text` cut to at most `length` bytes, never inside a UTF-8 character.
std::string CutAtCharacter(const std::string& text, std::size_t length) {
  if (length >= text.size()) return text;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

std::string ReplaceDoubleBlanks(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return result;
}

}  // namespace

std::string MakeSearchSnippet(const std::string& value, const std::string& pattern) {
  std::string result = value;
  const std::size_t found = pattern.empty() ? std::string::npos : UpperCase(value).find(UpperCase(pattern));
  if (found != std::string::npos) {
    // Positions below count from 1, as the window around the match is defined.
    const std::size_t p = found + 1;
    result = MarkSearchMatches(value, pattern);
    int blanks = 0;
    for (std::size_t i = p + pattern.size() + 4; i < result.size(); ++i) {
      if (!IsSnippetSpace(result[i - 1])) continue;
      result[i - 1] = ' ';
      if (++blanks == 9) {
        result = result.substr(0, i) + " ...";
        break;
      }
    }
    blanks = 0;
    for (std::size_t i = std::min(p, result.size()); i >= 1; --i) {
      if (!IsSnippetSpace(result[i - 1])) continue;
      result[i - 1] = ' ';
      if (++blanks == 11) {
        result = "... " + result.substr(i - 1);
        break;
      }
    }
    result = ReplaceDoubleBlanks(result);
  }
  if (result.size() > 128) {
    result = CutAtCharacter(result, 128);
    if (!result.ends_with(" ...")) result = CutAtCharacter(result, 124) + " ...";
  }
  return result;
}

namespace {

// The search text without its leading and then its trailing "%" (one character always stays).
std::string SearchPattern(std::string text) {
  while (text.size() > 1 && text.front() == '%') text.erase(0, 1);
  while (text.size() > 1 && text.back() == '%') text.pop_back();
  return text;
}

std::vector<TCustomSearchInfoComponent*> SearchCandidates(ISearchApplication& application, const std::string& text) {
  std::vector<TCustomSearchInfoComponent*> all;
  if (TQvComponent* first = application.RenewApplicationComponents())
    for (int i = 0; i < first->GetRelatedCount(); ++i)
      if (auto* info = dynamic_cast<TCustomSearchInfoComponent*>(first->GetSortedRelated(i))) all.push_back(info);
  std::vector<TCustomSearchInfoComponent*> result;
  for (TCustomSearchInfoComponent* info : all)
    if (info->IsVisible() && info->ForcedRegularExpression() && info->MatchesRegularExpression(text, false))
      result.push_back(info);
  if (!result.empty()) return result;
  for (TCustomSearchInfoComponent* info : all)
    if (info->IsVisible() && info->MatchesRegularExpression(text, true)) result.push_back(info);
  return result;
}

// Whether the notebook's own search code lets the find go on: an empty or null answer does.
bool SearchCodeAllows(ISearchNotebook& notebook, TCustomSearchInfoComponent& info, const std::string& text) {
  const Variant answer = notebook.RunAssignSearchCode(*info.AssignSearchCode(), text);
  if (answer.IsEmpty() || answer.IsNull()) return true;
  bool allows = true;
  IgnoreFailure("an answer that is no Boolean lets the find go on", [&] { allows = answer.ToBool(); });
  return allows;
}

std::string DisplayValue(ISearchNotebook& notebook, const TGlobalSearchInfo& info, const std::string& pattern,
                         std::string display) {
  try {
    switch (notebook.FindColumn(info.TabName, info.ColumnName)) {
      case TSearchColumnPlace::Header: return MakeSearchSnippet(notebook.HeaderDisplayValue(info.ColumnName), pattern);
      case TSearchColumnPlace::Tab:
        for (const std::string& value : notebook.TabDisplayValues(info.TabName, info.ColumnName)) {
          if (!display.empty()) display += "  ...  ";
          display += MakeSearchSnippet(value, pattern);
        }
        return display;
      case TSearchColumnPlace::None: return display;
    }
  } catch (const std::exception&) {
    TraceClearException();
  }
  return "Error retrieving search display value";
}

// Searches one notebook; adds what it found to `results`.
void SearchNotebook(ISearchApplication& application, TCustomSearchInfoComponent& candidate, const std::string& text,
                    const std::string& pattern, TGlobalSearchInfos& results) {
  std::unique_ptr<ISearchNotebook> notebook;
  std::string query;
  try {
    query = candidate.BuildSearchQuery(text);
    notebook = application.OpenNotebookForSearch(candidate.NotebookKey(), query);
  } catch (const std::exception&) {
    TraceClearException();
    return;
  }
  if (!notebook) return;
  if (!notebook->WorksheetVisible() || !notebook->AllowFind()) {
    notebook->Shutdown();
    return;
  }
  struct TDone {
    ISearchNotebook& notebook;
    ~TDone() {
      IgnoreFailure("a notebook that fails to close after the search is left to its owner", [&] {
        notebook.SetSearching(false);
        notebook.Shutdown();
      });
    }
  } done{*notebook};

  notebook->SetSearching(true);
  if (candidate.AssignSearchCode()) {
    if (!SearchCodeAllows(*notebook, candidate, text)) return;
  } else {
    bool found = false;
    try {
      found = notebook->Find();
    } catch (const std::exception&) {
      TraceClearException();
    }
    if (!found) return;
  }
  if (!notebook->HeaderInBrowseMode()) return;

  notebook->ShowHeaderTabular();
  auto info = std::make_unique<TGlobalSearchInfo>();
  info->NotebookName = notebook->SimplifiedName();
  info->NotebookKey = candidate.NotebookKey();
  info->Caption = candidate.Caption();
  info->Description = candidate.Description();
  info->SetColumnName(candidate.ColumnName());
  info->Query = query;
  info->RecordCount = notebook->HeaderRecordCount();
  for (int i = 0; i < std::min(info->RecordCount, 10); ++i) {
    notebook->SetCurrentRecord(i);
    std::string key = notebook->RecordKeyText();
    std::string name = notebook->RecordName();
    std::string display = DisplayValue(*notebook, *info, pattern, name);
    info->Results.push_back(
        std::make_unique<TGlobalSearchResult>(std::move(name), info->NotebookKey, std::move(key), std::move(display)));
  }
  results.push_back(std::move(info));
}

}  // namespace

TGlobalSearchInfos ExecuteSearch(ISearchApplication& application, const std::string& text) {
  return Traced("Executing Search %1", {text}, [&] {
    const std::string pattern = SearchPattern(text);
    TGlobalSearchInfos results;
    for (TCustomSearchInfoComponent* candidate : SearchCandidates(application, text))
      Traced("Searching on Notebook %1", {candidate->NotebookKey()},
             [&] { SearchNotebook(application, *candidate, text, pattern, results); });
    return results;
  });
}

}  // namespace qv
