#pragma once
// The Report object: TQvReportComponent is the cached wrapper of a run-time report form
// (TReportFormComponent). Report scripts read and set the form's criteria through it:
//
//   Item(ACol)            get: the criterion's cached Column object; put: the criterion's value
//   ColExists(ColName)    whether a criterion of that name exists
//   Column(aIndex)        a new Column object over the criterion
//   CaptureWindow([h])    the form follows the report window h (the active one when missing)
//
// ACol is a whole number (the criterion's index) or a text (its SourceColumnName, any case).
// Every criterion is also a run-time member named by its SourceColumnName (dispatch id
// kReportColumnBase + index): read without arguments it gives the Column object, assigned or
// called with arguments it goes to that Column's value.
//
// InstallReportAutomation enters the class in the object model and the wrapper cache, answers
// Application.NewReport, and gives the host object's report members (Report, ActiveReport,
// CreateCRViewer, the document searches) what they reach in this layer.

#include <memory>
#include <string>

#include "automation/component_object.h"
#include "platform/com/variant.h"

namespace qv {

class TColumnComponent;
class TQvConfiguration;
class TReportFormComponent;

constexpr DISPID kReportColumnBase = 0x600000;

class TQvReportComponent : public TQvIComponent {
public:
  explicit TQvReportComponent(TAutoObjectFactory* factory);
  ~TQvReportComponent() override;

  // The wrapped report form; raises the cast failure for 'TReportFormComponent' once it has gone.
  TReportFormComponent& Form() const;
  // The criterion ACol names (after the default-property resolution): a whole number its index,
  // a text its name. Raises "Invalid column index on report form.", "Column '<name>' does not
  // exist on this report form." or "Invalid column specification on report form.".
  TColumnComponent& ColumnOf(const Variant& column) const;

  ComPtr<IDispatch> Item(const Variant& column) const;
  void SetItem(const Variant& column, const Variant& value);
  bool ColExists(const std::string& name) const;
  ComPtr<IDispatch> NewColumn(const Variant& column) const;
  // A missing handle follows the active report window.
  void CaptureWindow(const Variant& handle);

  std::string GetClassName() const override;
  const char* MemberSource() const override { return "Report"; }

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
};

// Opens the report form or report script of `key` for automation, as Application.NewReport
// does after the key is resolved: the form's dialog is built (not shown), the form is kept when
// its dialog closes, and the returned IReport owns it (the form goes with the last reference).
// Any other component fails with "The component <key> is neither a report form nor a report
// script component." and nothing built is kept.
ComPtr<IDispatch> NewReportForAutomation(TQvConfiguration& session, std::int32_t key);

// Once; before the object model's classes are registered (later calls add nothing).
void InstallReportAutomation();

}  // namespace qv
