#pragma once
// The automation objects of the notebook report wizard:
//   TQvReportWizard         the ReportWizard object over a TNBReportWizard: the wizard's
//                           published members, and one read-only run-time member per tab of its
//                           notebook (0x600000 + the tab index) giving that tab's options
//                           object. It keeps the wizard alive while a script or client holds it.
//   TQvReportWizardOptions  the ReportWizardOptions object over one TNBOptionsSet: the set's
//                           published values and the grouping members.
// Both are the wrapper cache's objects of their classes (InstallReportWizardAutomation enters
// the rows); a wizard hands its own out through AutomationObject().

#include <memory>
#include <string>

#include "automation/auto_object.h"

namespace qv {

class TNBOptionsSet;
class TNBReportWizard;

// The first dispatch id of the tab members of a ReportWizard object.
constexpr DISPID kReportWizardTabBase = 0x600000;

extern const char* const kWizardWithoutNotebook;  // "This report does not have a notebook attached."
extern const char* const kReadOnlyTabMember;      // "This is a read-only property with no arguments."

class TQvReportWizard : public TQvAutoObject {
public:
  explicit TQvReportWizard(TAutoObjectFactory* factory);
  ~TQvReportWizard() override;

  // The wrapped wizard; null once it has gone.
  TNBReportWizard* Wizard() const;
  // Keeps the wizard alive for the object's life.
  void Hold(std::shared_ptr<TNBReportWizard> wizard) { held_ = std::move(wizard); }

  // A name is a tab of the wizard's notebook before anything else; without a notebook every
  // name fails with kWizardWithoutNotebook.
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  // A tab member answers a get without arguments only (kReadOnlyTabMember otherwise).
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  void AddDynamicMembers() override;
  bool IsDynamicNameFree(const std::string& name) override;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
  std::shared_ptr<TNBReportWizard> held_;
};

class TQvReportWizardOptions : public TQvAutoObject {
public:
  explicit TQvReportWizardOptions(TAutoObjectFactory* factory);
  ~TQvReportWizardOptions() override;

  // The wrapped set; raises "No additional grouby's supported." once it has gone (a wrapper
  // without a set has no grouping list).
  TNBOptionsSet& Set() const;
  // The set's grouping, emptied or extended by one column of its grid (the member names of
  // IReportWizardOptions).
  void ClearAdditionalGrouping();
  void AddAdditionalGrouping(const std::string& column, bool page_break_before, bool ascending);

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

// Registers the two classes with the object model and enters their wrapper-cache rows (13 the
// wizard, 14 its options sets); once.
void InstallReportWizardAutomation();

}  // namespace qv
