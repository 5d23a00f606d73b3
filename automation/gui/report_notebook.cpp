/*
 * Lets the report engine use a notebook from its own threads by sending each interface call to the
 * main thread. Every override packs its arguments into a lambda and gives it to Forward or
 * ForwardObject of the base, which supplies the real target. The class adds no state of its own,
 * and MakeMainThreadReportNotebook is the one place here that makes it.
 */
#include "automation/gui/report_notebook.h"

#include "automation/gui/main_thread_forwarder.h"

namespace qv {

namespace {

// A member added to the interface needs an override here too, or this class stays abstract and the
// new expression in the maker no longer compiles.
class TMainThreadReportNotebook final : public TMainThreadForwarder<IQvReportNotebook> {
public:
  using TMainThreadForwarder::TMainThreadForwarder;

  // The lambda captures the arguments by reference, which holds only because the caller waits
  // until the main thread has run it. ForwardObject also gets the address of the out pointer,
  // since the result is an object and not a plain value.
  HRESULT GridByIndex(std::int32_t index, IDispatch** grid) override {
    return ForwardObject(grid, [&](IQvReportNotebook& target) { return target.GridByIndex(index, grid); });
  }
  HRESULT GridByName(const BStr& name, IDispatch** grid) override {
    return ForwardObject(grid, [&](IQvReportNotebook& target) { return target.GridByName(name, grid); });
  }
  HRESULT get_NotebookQueryString(VARIANT_BOOL option, BStr* value) override {
    return Forward([&](IQvReportNotebook& target) { return target.get_NotebookQueryString(option, value); });
  }
  HRESULT get_NotebookID(BStr* value) override {
    return Forward([&](IQvReportNotebook& target) { return target.get_NotebookID(value); });
  }
  HRESULT Previous() override {
    return Forward([&](IQvReportNotebook& target) { return target.Previous(); });
  }
  HRESULT Next() override {
    return Forward([&](IQvReportNotebook& target) { return target.Next(); });
  }
  HRESULT First() override {
    return Forward([&](IQvReportNotebook& target) { return target.First(); });
  }
  HRESULT Last() override {
    return Forward([&](IQvReportNotebook& target) { return target.Last(); });
  }
  HRESULT get_HeaderReportGrid(IDispatch** grid) override {
    return ForwardObject(grid, [&](IQvReportNotebook& target) { return target.get_HeaderReportGrid(grid); });
  }
  HRESULT get_SearchCriteriaDescription(BStr* value) override {
    return Forward([&](IQvReportNotebook& target) { return target.get_SearchCriteriaDescription(value); });
  }
  // The target writes straight into the caller's four variables. When it reports false without a
  // data server, the three counts keep what the caller put there.
  HRESULT GetRealRecordCount(std::int32_t* count, std::int32_t* raw_count, std::int32_t* more,
                             VARIANT_BOOL* result) override {
    return Forward(
        [&](IQvReportNotebook& target) { return target.GetRealRecordCount(count, raw_count, more, result); });
  }
  HRESULT get_UniqueID(std::int32_t* value) override {
    return Forward([&](IQvReportNotebook& target) { return target.get_UniqueID(value); });
  }
  HRESULT Find(VARIANT_BOOL* result) override {
    return Forward([&](IQvReportNotebook& target) { return target.Find(result); });
  }
  HRESULT AssignQuery(const BStr& query, std::int32_t kind, const Variant& value) override {
    return Forward([&](IQvReportNotebook& target) { return target.AssignQuery(query, kind, value); });
  }
};

}  // namespace

ComPtr<IQvReportNotebook> MakeMainThreadReportNotebook(IQvReportNotebook* target) {
  // A null target gets no forwarder, so the lambdas above can take the target as a reference.
  if (!target) return {};
  return ComPtr<IQvReportNotebook>(new TMainThreadReportNotebook(target));
}

}  // namespace qv
