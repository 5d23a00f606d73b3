#pragma once
// The document-management system's retrieve form, reached by dispatch ids through the class
// registered under its ProgID: a query-by-example or quick search and the found documents as a
// plain array [0..3, 0..n-1], one column per document (its number, name, and two further
// texts of the system's own). One form per process, made on first use and made again once per
// call when it no longer answers.

#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

inline constexpr const char* kDocsRetrieveFormProgId = "PCDOCS.QuickRetrieveForm";

struct IDocsQuickRetrieveForm : IDispatch {
  static constexpr GUID kIID = MakeGuid("{41CB0340-AA35-101B-8B56-0000B4213DAC}");
  using Inherited = IDispatch;

protected:
  ~IDocsQuickRetrieveForm() = default;
};

// The dispatch ids the form is called by.
namespace docs_dispid {
inline constexpr DISPID kItemDefault = 0;  // an item's default property; the list's item (1-based)
inline constexpr DISPID kResultCount = 3;  // the form's number of results; an item's number
inline constexpr DISPID kResultList = 4;   // the form's result list; an item's second text
inline constexpr DISPID kLiveness = 6;     // the form's text read to see that it still answers
inline constexpr DISPID kItemThirdText = 7;
inline constexpr DISPID kQueryByExample = 8;
inline constexpr DISPID kQuickSearch = 9;
}  // namespace docs_dispid

// Makes sure the cached form answers (made, or made again after it failed its liveness read).
void PCDocsEnsureForm();
// Searches by example or quickly for `text`; answers the found documents (empty for none).
Variant PCDocsQBE(const std::string& text);
Variant PCDocsQuick(const std::string& text);
// The form's results as the four-row array; empty when it has none.
Variant PCDocsResultsToArray(IDispatch* form);
// Releases the cached form (at the unit's stop; tests).
void PCDocsReleaseForm();

}  // namespace qv
