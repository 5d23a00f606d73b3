#pragma once
// TqvOptions: the options dialog. Users change their local options (auto start, the local
// overrides of the system component, tool paths, the disk cache); administrators also set the
// configuration URL and how long unused sessions stay open ("Config Timeout"). Only an
// administrator's dialog ever shows, reads or writes "Config URL" and "Config Timeout".
//
// The tray window opens it on a system component without session (ShowDefaultOptionsDialog),
// a main window on its session's system component (ShowOptionsDialog). What the dialog needs of
// the shell (the trace service's windows and system component, the main windows' popup hints)
// comes through OptionsDialogHooks, which the shell installs.

#include <QDialog>
#include <cstdint>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;

namespace qv {

class TFileCache;
class TSystemComponent;

// What the options dialog needs of the shell; unset members stand for none.
struct TOptionsDialogHooks {
  // Whether the trace service's windows are visible (none: not visible).
  std::function<bool()> TraceWindowsVisible;
  // The trace service's own system component, whose DontShowDebugLog follows the dialog's
  // "Show Errors" (none or null: only the edited component is changed).
  std::function<TSystemComponent*()> TraceSystemComponent;
  // Lets every main window apply its popup-hint setting.
  std::function<void()> ApplyPopupHints;
};
TOptionsDialogHooks& OptionsDialogHooks();

// The session message every main window gets after the options were saved.
inline constexpr int kOptionsChangedSessionMessage = 4;

class TqvOptions : public QDialog {
public:
  // The component is edited, not owned; `cache` is the disk cache of the "Cache" page.
  TqvOptions(QWidget* owner, TSystemComponent& system);
  TqvOptions(QWidget* owner, TSystemComponent& system, TFileCache& cache);

  // Shows the dialog modally with every main window disabled; the modal result.
  int ShowModal();

  // The help topic of the dialog (its Help button has no help viewer below the shell).
  int HelpContext() const { return 139; }

  // The keep time being edited, and whether the dialog has been shown.
  std::int32_t KeepTime() const { return keep_time_; }
  bool Shown() const { return shown_; }

  // Page "Preferences".
  QCheckBox* cbAutoUpdate;
  QCheckBox* cbAutoStart;
  QCheckBox* cbOverrideSystem;
  QCheckBox* cbCaseInsensitive;
  QCheckBox* cbFindOnlyStartingCaps;
  QCheckBox* cbOverridePopups;
  QCheckBox* DisablePopupHints;
  QCheckBox* ForcePopupHints;
  QCheckBox* cbExpertMode;
  QCheckBox* cbOvraDebugging;
  QCheckBox* cbPreviewSql;
  QCheckBox* DontShowDebugLog;
  // The debugging controls, hidden for every user.
  QCheckBox* cbDebuggingWindow;
  QCheckBox* cbShowDebugSql;
  QCheckBox* cbShowDML;
  QCheckBox* cbShowSelects;
  QCheckBox* cbIncludeAllLevels;
  QCheckBox* cbScriptRecording;
  QLabel* lbDebugLevel;
  QSpinBox* edDebugLevel;
  // Page "Locations".
  QLineEdit* edReportWriter;
  QPushButton* btReportWriter;
  QLineEdit* edWordProcessor;
  QPushButton* btWordProcessor;
  QLabel* lbConfigURL;
  QLineEdit* edConfigURL;
  QRadioButton* rbConfigTimeout;
  QLineEdit* edConfigTimeout;
  QLabel* lbSeconds;
  QRadioButton* rbNever;
  // Page "Cache".
  QSpinBox* seDiskCache;
  QLineEdit* edCacheDirectory;
  QLabel* lbCacheStatus;
  QPushButton* btClearCache;
  // Buttons and pages.
  QPushButton* btOK;
  QPushButton* btCancel;
  QPushButton* btHelp;
  QTabBar* TabSet;
  QStackedWidget* Notebook;

  // The handlers of the check boxes, radio buttons and buttons (also what a click runs).
  void OverrideSystemClick();
  void OverridePopupsClick();
  void CaseInsensitiveClick();
  void ConfigTimeoutClick();
  void NeverClick();
  void OKClick();
  void ClearCacheClick();
  // Opens the file chooser for the report writer (true) or the word processor (false).
  void BrowseTool(bool report_writer);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void Build();
  void FormShow();
  void RefreshCache();
  void SetKeepTimeChoice(bool custom, bool never);

  TSystemComponent& system_;
  std::int32_t keep_time_ = 0;
  bool shown_ = false;
  bool administrator_ = false;
  TFileCache& cache_;
};

// The options dialog on `system` over `owner` (a main window's own session component);
// answers the modal result.
int ShowOptionsDialog(QWidget* owner, TSystemComponent& system);
// The options dialog on a new system component without session (the tray window's "Options..."
// and "Default Options..."), which is never an administrator's.
int ShowDefaultOptionsDialog(QWidget* owner);

}  // namespace qv
