#pragma once
// What a field editor needs of the report dialog that hosts it (the dialog of a report's
// criteria). The report dialog is built above the field editors and implements this face; the
// editors find it among their parents.

class QWidget;

namespace qv {

class IControlChangeManager;

class IReportDialogHost {
public:
  virtual ~IReportDialogHost() = default;
  // The dialog's own focus-change manager.
  virtual IControlChangeManager* ControlChangeManager() = 0;
  // True when the dialog has no active control inside a field editor; otherwise it drops its
  // active control, processes its focus queue and answers whether no return to a field was
  // requested.
  virtual bool CanLeaveField(QWidget* control) = 0;
};

}  // namespace qv
