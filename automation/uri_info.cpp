/*
 * Converts between record links and Variants, and exposes one link's parts to automation clients.
 * Building reduces the key and grid ids to text and hands them to BuildRecordLink; parsing runs
 * the other way through ParseRecordLink. The URIInfo object stores the parts rather than the link,
 * so a put of URI splits the text through SetURI and a get joins the current parts again.
 */
#include "automation/uri_info.h"

#include <vector>

#include "foundation/record_link.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/late_binding.h"

namespace qv {
namespace {

// Called from the catch blocks of the URI accessors, so that a C++ exception leaves the COM method
// as an HRESULT.
HRESULT MemberFailure() { return HandleSafeCallException("URIInfo", qv98::IURIInfo::kIID); }

std::string TextOf(const Variant& value) {
  if (value.IsEmpty() || value.IsNull()) return {};
  return value.ToString();
}

// The texts of the elements of the array's first dimension (at the low bounds of the others).
std::vector<std::string> FirstDimensionTexts(const SafeArray& array) {
  std::vector<std::string> texts;
  if (array.Dims() == 0) return texts;
  std::vector<LONG> indices(array.Dims());
  // Fixes the other dimensions at their low bounds; only index 0 moves in the loop. With bounds
  // (0..2, 1..4) the elements read are (0,1), (1,1) and (2,1).
  for (unsigned dim = 2; dim <= array.Dims(); ++dim) indices[dim - 1] = array.LBound(dim);
  const LONG low = array.LBound(1);
  const LONG high = array.UBound(1);
  for (LONG i = low; i <= high; ++i) {
    indices[0] = i;
    Variant element;
    OleCheck(array.GetElement(indices, element));
    texts.push_back(TextOf(element));
  }
  return texts;
}

}  // namespace

std::unique_ptr<TQueryList> ParseQueryList(const Variant& value) {
  // Resolved in a copy, because the default property replaces the object in place and the caller's
  // value is const.
  Variant resolved = value;
  ResolveDefaultProperty(resolved, true);
  if (resolved.IsEmpty() || resolved.IsNull()) return std::make_unique<TQueryList>();
  std::string text;
  if (resolved.IsArray() && resolved.parray()) {
    const SafeArray& array = *resolved.parray();
    if (array.ElementType() == VT_UI1) {
      // The explicit length keeps zero bytes inside the text instead of ending it there.
      text.assign(static_cast<const char*>(array.Data()), array.ElementCount());
    } else {
      // The leading bar stays even for an empty array: elements "a" and "b" give "|a|b", no
      // elements give "|".
      text = "|";
      const std::vector<std::string> texts = FirstDimensionTexts(array);
      for (std::size_t i = 0; i < texts.size(); ++i) text += (i > 0 ? "|" : "") + texts[i];
    }
  } else {
    text = resolved.ToString();
  }
  return TQueryList::Parse(text);
}

std::string BuildRecordUri(const Variant& notebook_key, const Variant& grid_id, std::string_view query, int kind,
                           std::string_view suffix) {
  TRecordLinkParts parts;
  parts.NotebookKey = TextOf(notebook_key);
  if (grid_id.IsArray() && grid_id.parray()) {
    // The flag, not the number of ids, marks a list, so an array of one id stays distinct from a
    // single id.
    parts.GridList = true;
    parts.GridIDs = FirstDimensionTexts(*grid_id.parray());
  } else {
    parts.GridID = TextOf(grid_id);
  }
  parts.Query = std::string(query);
  parts.Suffix = std::string(suffix);
  return BuildRecordLink(parts, kind);
}

void ParseRecordUri(std::string_view link, Variant& notebook_key, Variant& grid_id, std::string& suffix,
                    std::string& query) {
  // Parsed before any output is assigned, so a link that raises here leaves the caller's variables
  // untouched.
  TRecordLinkParts parts = ParseRecordLink(link);
  notebook_key = Variant(parts.NotebookKey);
  if (parts.GridList) {
    auto array = SafeArray::CreateVector(VT_BSTR, 0, static_cast<ULONG>(parts.GridIDs.size()));
    for (std::size_t i = 0; i < parts.GridIDs.size(); ++i)
      array->Put({static_cast<LONG>(i)}, Variant(parts.GridIDs[i]));
    grid_id = Variant::FromArray(std::move(array));
  } else {
    grid_id = Variant(parts.GridID);
  }
  suffix = std::move(parts.Suffix);
  query = std::move(parts.Query);
}

TURIInfo::TURIInfo(std::string_view link) { SetURI(link); }

TURIInfo::TURIInfo(Variant notebook_key, std::string query, Variant grid_id)
    : notebook_key_(std::move(notebook_key)), query_(std::move(query)), grid_id_(std::move(grid_id)), valid_(true) {}

// Clears validity, key and grid id first, then parses into locals, so a failed parse leaves no
// half-filled parts. The query is replaced only on success and otherwise keeps its earlier text.
void TURIInfo::SetURI(std::string_view link) {
  valid_ = false;
  notebook_key_ = Variant();
  grid_id_ = Variant();
  try {
    Variant key;
    Variant grid;
    std::string suffix;
    std::string query;
    ParseRecordUri(link, key, grid, suffix, query);
    notebook_key_ = std::move(key);
    grid_id_ = std::move(grid);
    query_ = std::move(query);
    valid_ = true;
  } catch (const Exception&) {
    // A link that does not parse only leaves the object not valid.
  }
}

// Builds from the parts whatever Valid says, so a Query put after a link was parsed shows in the
// next URI read.
HRESULT TURIInfo::get_URI(BStr* value) {
  try {
    *value = BStr(BuildRecordUri(notebook_key_, grid_id_, query_, 0, {}));
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TURIInfo::put_URI(const BStr& value) {
  try {
    SetURI(value.view());
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

HRESULT TURIInfo::get_Query(BStr* value) {
  *value = BStr(query_);
  return S_OK;
}

HRESULT TURIInfo::put_Query(const BStr& value) {
  query_ = value.str();
  return S_OK;
}

HRESULT TURIInfo::get_NotebookKey(Variant* value) {
  *value = notebook_key_;
  return S_OK;
}

HRESULT TURIInfo::put_NotebookKey(const Variant& value) {
  notebook_key_ = value;
  return S_OK;
}

HRESULT TURIInfo::get_GridID(Variant* value) {
  *value = grid_id_;
  return S_OK;
}

HRESULT TURIInfo::put_GridID(const Variant& value) {
  grid_id_ = value;
  return S_OK;
}

// Reflects the constructor or the last parse; putting single parts does not change it.
HRESULT TURIInfo::get_Valid(VARIANT_BOOL* value) {
  *value = valid_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace qv
