#pragma once
// Record links as automation values: BuildRecordUri and ParseRecordUri over Variants (the
// notebook key and the grid id or array of grid ids), and TURIInfo, the URIInfo object that
// shows the parts of one link to scripts and clients. The link format is foundation/record_link.h.

#include <memory>
#include <string>
#include <string_view>

#include "automation/qv98.h"
#include "foundation/query_list.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "platform/com/variant.h"

namespace qv {

// A saved search from a Variant: an object stands for its default property; Empty and Null
// give an empty list; an array of texts is read as the pipe-mode text of its elements; an
// array of bytes as the text of those bytes; anything else as its text.
std::unique_ptr<TQueryList> ParseQueryList(const Variant& value);

// The link of the parts: the notebook key as text, the grid id as text or, for an array, the
// texts of the elements of its first dimension (the first column of a two-dimensional one);
// the query normalised to the text form of `kind`. Raises what reading the query raises.
std::string BuildRecordUri(const Variant& notebook_key, const Variant& grid_id, std::string_view query, int kind,
                           std::string_view suffix);

// The parts of a link, always as texts (a grid-id list as an array 0 .. n - 1 of texts).
// Raises the link parser's errors.
void ParseRecordUri(std::string_view link, Variant& notebook_key, Variant& grid_id, std::string& suffix,
                    std::string& query);

class TURIInfo : public TDualDispatch<qv98::IURIInfo> {
public:
  // An empty object given the link as by a put of URI (a link that does not parse leaves it
  // not valid).
  explicit TURIInfo(std::string_view link = {});
  // The parts as given; valid.
  TURIInfo(Variant notebook_key, std::string query, Variant grid_id);

  // URI get builds the link (kind 0, no suffix); put parses one and never fails: a link that
  // does not parse leaves the object not valid, with no notebook key and no grid id.
  HRESULT get_URI(BStr* value) override;
  HRESULT put_URI(const BStr& value) override;
  HRESULT get_Query(BStr* value) override;
  HRESULT put_Query(const BStr& value) override;
  HRESULT get_NotebookKey(Variant* value) override;
  HRESULT put_NotebookKey(const Variant& value) override;
  HRESULT get_GridID(Variant* value) override;
  HRESULT put_GridID(const Variant& value) override;
  HRESULT get_Valid(VARIANT_BOOL* value) override;

  bool Valid() const { return valid_; }

private:
  void SetURI(std::string_view link);

  Variant notebook_key_;
  std::string query_;
  Variant grid_id_;
  bool valid_ = false;
};

}  // namespace qv
