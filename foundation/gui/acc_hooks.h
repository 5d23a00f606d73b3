#pragma once
// The GUI layer's accessibility hooks: one application-wide watcher that raises the events a
// screen reader must hear about on the objects of the control table:
//  - a registered widget shown or hidden by itself while its parent is visible: SHOW or HIDE;
//  - focus moved into a registered widget (after Qt's own handling): FOCUS then SELECTION on
//    the object the widget's object names as focused (a grid's current cell), else on its own;
//  - a registered modal window shown: DIALOGSTART; hidden again, however its loop ended:
//    DIALOGEND once, on the same object.

class QWidget;

namespace qv {

// Installs the watcher on the application object (once; later calls do nothing). Needs a
// QApplication.
void InstallAccessibilityHooks();

// Raises the message box events around a modal run: DIALOGSTART on construction, DIALOGEND
// when it ends (however the run ends). Message boxes have no accessibility object: the events
// name the box's window with the standard object id.
class TMessageDialogEvents {
public:
  explicit TMessageDialogEvents(QWidget* dialog);
  ~TMessageDialogEvents();
  TMessageDialogEvents(const TMessageDialogEvents&) = delete;
  TMessageDialogEvents& operator=(const TMessageDialogEvents&) = delete;

private:
  QWidget* dialog_;
};

}  // namespace qv
