#pragma once
// TQvDataSetComponent: the DataSet object, cell-level access to the rows of one data set
// component for scripts and outside programs. A grid hands it out for its data set, the
// wrapper cache makes it for any data set component, and the data set component keeps one
// fixed on a record: the parent record of its arguments, and the row a find script runs on.
//
// Records are the data set's visible rows, from 0. While a record is fixed, the members that
// take a row must be called without it (DISP_E_BADPARAMCOUNT otherwise) and work on that
// record; otherwise an omitted row is record 0. Every column of the data set is also a member
// of its own (dispatch id 0x600000 + column index), reading or writing a cell.

#include <memory>
#include <string>
#include <vector>

#include "automation/component_object.h"

namespace qv {

class TDataSetComponent;

// The first dispatch id of the column members.
constexpr DISPID kDataSetColumnBase = 0x600000;

class TQvDataSetComponent : public TQvIComponent {
public:
  explicit TQvDataSetComponent(TAutoObjectFactory* factory);
  ~TQvDataSetComponent() override;

  // Fixes the object on `record` (for good).
  void SetCurrentRecord(int record);
  bool HasFixedRecord() const { return fixed_; }
  int FixedRecord() const { return record_; }

  // The data set; raises "DataSetComponent object is not initialize (call LinkToComponent.)"
  // without one.
  TDataSetComponent& DataSet() const;
  // The record a member addresses: the fixed one (`row` must be missing, else
  // DISP_E_BADPARAMCOUNT), else `row` as an integer, 0 when missing.
  int RecordOf(const Variant& row) const;
  // The column an argument names: an object's default value first; an integer is the index,
  // a text the column of that name ("The column '<name>' does not exist in this data set.");
  // anything else fails with "Invalid specification for column.".
  int ColumnOf(const Variant& column) const;

  // The cell value (fetched when not yet retrieved) and its store.
  Variant CellValue(int column, int record) const;
  void SetCellValue(int column, int record, const Variant& value);
  // The status puts that need more than one flag (see the data set object's rules).
  void SetDeleted(int column, int record, bool value);
  void SetUpdated(int column, int record, bool value);
  void SetRecordNew(int record, bool value);
  void SetRecordUpdated(int record, bool value);
  void SetRecordModified(int record, bool value);
  void SetRecordFlag(int record, int flag, bool value);
  // The record's permission bits as scripts see them (bit order reversed: read 4, write 2,
  // delete 1).
  int RecordPermissions(int record) const;
  void SetRecordPermissions(int record, int bits);
  // The commit list ("True" and each timestamp column, then the key columns) and the commit,
  // in a transaction of the data server's own when `own_transaction`.
  static std::vector<std::string> CommitList(const std::string& primary_key, const Variant& timestamp);
  bool Commit(const std::string& primary_key, const Variant& timestamp, bool own_transaction);
  // The fixed-record object the data set keeps as the parent record of its arguments, and the
  // cache's object of the data set (null without a data set).
  ComPtr<IDispatch> ParentRecord() const;
  ComPtr<IDispatch> WholeDataSet() const;

  const char* MemberSource() const override { return "DataSet"; }

  // The column members come before every other name; the columns are this object's run-time
  // members.
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  void AddDynamicMembers() override;
  bool IsDynamicNameFree(const std::string& name) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
  bool fixed_ = false;
  int record_ = 0;
};

// The maker of the object model's DataSet row (an object without data set), and the wrapper of
// the cache's row 12 (a data set component).
ComPtr<IUnknown> MakeDataSetObject(TAutoObjectFactory& factory);
ComPtr<TQvAutoObject> DataSetWrapper(TReflected& object);
// A new DataSet object over `data_set` fixed on `record`, outside the cache (the data set's
// own cache object stays the one without a fixed record).
ComPtr<TQvDataSetComponent> MakeFixedRecordDataSet(TDataSetComponent& data_set, int record);

// Installs the data set component's maker of fixed-record objects (the parent record of its
// arguments, the row of its find script) and the grids' maker of their data set's object. The
// program calls it once at start.
void InstallDataSetObjectHooks();

}  // namespace qv
