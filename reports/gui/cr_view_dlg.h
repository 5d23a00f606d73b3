#pragma once
// The report viewer window: TCRViewDlg hosts a viewer control (TMyCRViewer) of the class a
// ProgID or a braced class ID names, and hands scripts a TReportViewerInterface (IReportViewer)
// to place, size, caption and close it and to reach the control (ReportView). Our own control
// ("QuorviaReports.Viewer", platform/reportengine/gui) shows the report's pages; any other
// registered class is made and reachable through ReportView but draws nothing.
//
// InstallReportEngine makes TCrpe's runs read the active session's databases and show their
// PDF in a TCRViewDlg over our control.

#include <QWidget>
#include <cstdint>
#include <string>

#include "automation/qv98.h"
#include "platform/com/com_ptr.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "platform/com/variant.h"

namespace qv {

class TCRViewDlg;
class TQvConfiguration;

// What follows a report window: the report form that captured it.
class IReportWindowFollower {
public:
  virtual ~IReportWindowFollower() = default;
  // The window `handle` closed; the follower forgets it.
  virtual void ReleaseWindow(std::intptr_t handle) = 0;
};

// The viewer control of a window: the object of the class `prog_id` names.
class TMyCRViewer : public QWidget {
public:
  // Resolves the ProgID (a text: a braced class ID or a registered ProgID; an array is not
  // resolved) and makes the control; raises the class lookup's or the creation's error.
  TMyCRViewer(QWidget* parent, const Variant& prog_id);
  // The control's object (its default dispatch interface).
  IDispatch* OleObject() const { return object_.Get(); }

private:
  ComPtr<IDispatch> object_;
};

class TReportViewerInterface : public TDualDispatch<qv98::IReportViewer> {
public:
  explicit TReportViewerInterface(TCRViewDlg* window) : window_(window) {}
  // The window closed: every member answers as for a freed window from now on.
  void Forget() { window_ = nullptr; }

  HRESULT get_ReportView(IDispatch** value) override;
  HRESULT get_WindowHandle(std::int32_t* value) override;
  HRESULT Close() override;
  HRESULT get_Width(std::int32_t* value) override;
  HRESULT put_Width(std::int32_t value) override;
  HRESULT get_Height(std::int32_t* value) override;
  HRESULT put_Height(std::int32_t value) override;
  HRESULT get_top(std::int32_t* value) override;
  HRESULT put_top(std::int32_t value) override;
  HRESULT get_Left(std::int32_t* value) override;
  HRESULT put_Left(std::int32_t value) override;
  HRESULT get_Caption(BStr* value) override;
  HRESULT put_Caption(const BStr& value) override;

private:
  TCRViewDlg* window_;
};

class TCRViewDlg : public QWidget {
public:
  // A new window (caption "Crystal Reports Viewer", 852 x 681) over a control of `prog_id`,
  // followed by `follower` (may be null), registered with the session's main window's
  // accessibility object. Raises what making the control raises (no window is left).
  static TCRViewDlg* Create(QWidget* owner, const Variant& prog_id, IReportWindowFollower* follower,
                            TQvConfiguration* session);
  ~TCRViewDlg() override;

  // The IReportViewer dispatch interface when the window has a control, else the integer 0.
  Variant Viewer() const;
  TMyCRViewer* ViewerControl() const { return viewer_; }
  std::intptr_t Handle() const { return handle_; }
  // What is told when the window closes (a report form that captured it; null: nothing).
  void SetFollower(IReportWindowFollower* follower) { follower_ = follower; }
  // A file the window removes when it closes (the PDF of a report run).
  void OwnFile(const std::string& path) { owned_file_ = path; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  TCRViewDlg(QWidget* owner, IReportWindowFollower* follower, TQvConfiguration* session);

  TQvConfiguration* session_;
  IReportWindowFollower* follower_;
  TMyCRViewer* viewer_ = nullptr;
  ComPtr<TReportViewerInterface> interface_;
  std::intptr_t handle_ = 0;
  std::string owned_file_;
};

// Installs the row source and the report window of TCrpe runs and makes our viewer control's
// class creatable; once.
void InstallReportEngine();

}  // namespace qv
