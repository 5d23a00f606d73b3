#pragma once
// TQvGridManager: the Grid object, the automation face of one data grid of a notebook. It
// keeps no data of its own: every member reads or changes the grid through the grid's cell
// and record operations and its data set component. The grid component is wrapped beside the
// grid, so the published properties of both answer by name, and every display column is a
// run-time member of its own (dispatch id 0x600000 + display index) giving its Column object.
//
// The report engine reaches the same object through IQvReportGrid (report_grid.h), possibly
// from its own threads; FocusOnRecordQuery, which it calls per printed record, finds records
// through an index from query text to record that is rebuilt when the rows change.

#include <memory>
#include <string>
#include <unordered_map>

#include "automation/gui/navigatable.h"
#include "platform/rtl/text.h"

namespace qv {

class TColumnComponent;
class TGridManager;

class TQvGridManager : public TQvNavigatable {
public:
  explicit TQvGridManager(TAutoObjectFactory* factory);
  ~TQvGridManager() override;

  // The wrapped grid; raises the cast failure naming TGridManager when there is none.
  TGridManager& Grid() const;

  // The argument rules of the cell and record members. ColumnOf: an integer is a display index
  // (range-tested), an omitted column the grid's current one, anything else a source column
  // name. RecordOf: omitted, the current record; else the value as an integer.
  int ColumnOf(const Variant& column) const;
  int RecordOf(const Variant& record) const;

  // Item get: the Row, Column or Cell the arguments select (null: none); put: stores a cell,
  // appending a record for row -1.
  ComPtr<IDispatch> Item(const Variant& column, const Variant& record) const;
  void SetItem(const Variant& column, const Variant& record, const Variant& value);
  // The Column object of display column `index` ("Invalid column index." out of range).
  ComPtr<IDispatch> IndexedColumn(int index) const;
  // An integer as IndexedColumn, a text by source column name, anything else nothing.
  ComPtr<IDispatch> ColumnByVariant(const Variant& index) const;
  ComPtr<IDispatch> NewRow(bool pseudo);
  bool Modified(const Variant& column, const Variant& record) const;
  void SetModified(const Variant& column, const Variant& record, bool on);
  std::string Problems(const Variant& record) const;
  void AddProblem(const Variant& record, const std::string& text);
  void RemoveProblems(const Variant& record);
  bool InInsertMode(const Variant& record) const;

  // The query text that names `record` by its key values (and a tab grid's header record).
  std::string RecordQueryString(int record) const;
  // Makes current the first record whose query text equals `query` without regard to case;
  // nothing when none does.
  void FocusOnRecordQuery(const std::string& query);

  std::string GetClassName() const override;
  const char* MemberSource() const override { return "Grid"; }

  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  void AddDynamicMembers() override;
  bool IsDynamicNameFree(const std::string& name) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  class TReportFace;
  // What the record-query index was built from; a change of any part rebuilds it.
  struct TIndexStamp {
    const void* server = nullptr;
    int changes = -1;
    int records = -1;
    const void* header_server = nullptr;
    int header_changes = -1;
    int header_record = -2;
    bool operator==(const TIndexStamp&) const = default;
  };
  TIndexStamp CurrentStamp() const;

  std::unique_ptr<TFace> face_;
  std::unique_ptr<TReportFace> report_face_;
  TIndexStamp index_stamp_;
  std::unordered_map<std::string, int, TextHash, TextEqual> query_index_;
};

// The object model's Grid row (maker, wrapper cache row 4) and the related-object rows and
// makers of navigation, rows and cells; the program calls it once at start.
void InstallGridAutomation();
// A new Grid object over `grid`, not yet in the cache (the cache's row 4).
ComPtr<TQvAutoObject> GridWrapper(TReflected& grid);

}  // namespace qv
