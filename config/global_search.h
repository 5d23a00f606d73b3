#pragma once
// The global search over notebooks that a main window starts from its search box: the records
// it gives back, the snippet of a matching value, and the search itself, which reaches the
// notebooks through what the application object and a notebook opened for searching offer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace qv {

class TOvraProc;
class TQvComponent;

// One record a notebook found.
struct TGlobalSearchResult {
  TGlobalSearchResult(std::string record_name, std::int32_t notebook_key, std::string record_key,
                      std::string display_value)
      : RecordName(std::move(record_name)),
        DisplayValue(std::move(display_value)),
        RecordKey(std::move(record_key)),
        NotebookKey(notebook_key) {}
  std::string RecordName;
  std::string DisplayValue;
  std::string RecordKey;  // the text form of the query list over the primary key
  std::int32_t NotebookKey = 0;
};

// What one notebook found.
struct TGlobalSearchInfo {
  std::string NotebookName;
  std::int32_t NotebookKey = 0;
  std::string Caption;
  std::string Description;
  std::string ColumnName;
  std::string Query;
  bool TabQualified = false;
  std::string TabName;
  std::vector<std::unique_ptr<TGlobalSearchResult>> Results;
  int RecordCount = 0;

  // "tab.column" splits at the first "." (tab name before, column after); without "." the
  // column is one of the header and the tab name is empty.
  void SetColumnName(const std::string& text);
};

// What a search found, one entry per notebook with hits.
using TGlobalSearchInfos = std::vector<std::unique_ptr<TGlobalSearchInfo>>;

// Where a notebook keeps a column it was asked for.
enum class TSearchColumnPlace { None, Header, Tab };

// A notebook opened for the search (the notebooks implement it). Its records are those of the
// header grid.
class ISearchNotebook {
public:
  virtual ~ISearchNotebook() = default;
  // Whether the notebook's worksheet is visible and allows finding.
  virtual bool WorksheetVisible() const = 0;
  virtual bool AllowFind() const = 0;
  // The section set's searching mark.
  virtual void SetSearching(bool searching) = 0;
  // Runs `code` protected with the notebook's dispatch interface and `text` as arguments
  // (action "Assign search code", name "AssignSearchCode") and answers its result.
  virtual Variant RunAssignSearchCode(TOvraProc& code, const std::string& text) = 0;
  // The notebook's find over its search query; false when it found nothing.
  virtual bool Find() = 0;
  // Whether the header grid shows rows (browse mode), and switching it to the tabular display.
  virtual bool HeaderInBrowseMode() const = 0;
  virtual void ShowHeaderTabular() = 0;
  virtual std::string SimplifiedName() const = 0;
  virtual int HeaderRecordCount() const = 0;
  // Makes the header record at `index` current; the next three answer for it.
  virtual void SetCurrentRecord(int index) = 0;
  virtual std::string RecordKeyText() = 0;
  virtual std::string RecordName() = 0;
  // Looks the column up in the grid of `tab_name` (empty: the header grid).
  virtual TSearchColumnPlace FindColumn(const std::string& tab_name, const std::string& column_name) = 0;
  // The column's display value in the current header record.
  virtual std::string HeaderDisplayValue(const std::string& column_name) = 0;
  // Refreshes the tab's grid (for the current header record) and answers the column's display
  // value in each of its records.
  virtual std::vector<std::string> TabDisplayValues(const std::string& tab_name, const std::string& column_name) = 0;
  virtual void Shutdown() = 0;
};

// What the search needs of the session's application object (the automation layer implements
// it).
class ISearchApplication {
public:
  virtual ~ISearchApplication() = default;
  // Renews the component cycler over the application components and answers its first
  // component (whose children are the search informations); null when there is none.
  virtual TQvComponent* RenewApplicationComponents() = 0;
  // Opens the notebook of `notebook_key` with `query` in the open mode used for searching.
  virtual std::unique_ptr<ISearchNotebook> OpenNotebookForSearch(std::int32_t notebook_key,
                                                                 const std::string& query) = 0;
  // Shows the notebook of `notebook_key` on the records `query` selects (a hit, or every hit
  // of a notebook), as the Application object's ShowNotebook does.
  virtual void OpenNotebookWithQuery(std::int32_t notebook_key, const std::string& query) = 0;
};

// Searches every notebook that a search information of the application offers for `text` and
// answers what they found (empty when nothing). Exceptions are recorded in the trace and raised.
TGlobalSearchInfos ExecuteSearch(ISearchApplication& application, const std::string& text);

// `value` with every occurrence of `pattern` (without regard to ASCII case) between the marks
// "\xFF" and "\xFE"; an empty pattern marks nothing.
std::string MarkSearchMatches(const std::string& value, const std::string& pattern);
// The part of `value` around the first match of `pattern`, matches marked, at most 128 bytes
// (a longer text is cut to 124 and ends in " ..."; a cut never splits a UTF-8 character).
std::string MakeSearchSnippet(const std::string& value, const std::string& pattern);

}  // namespace qv
