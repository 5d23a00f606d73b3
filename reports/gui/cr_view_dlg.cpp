/*
 * Shows a report in a top-level window and lets scripts steer that window through a COM object.
 * TCRViewDlg holds both the viewer control, created by TMyCRViewer, and a TReportViewerInterface
 * that points back at the window and has to be told when it goes. InstallReportEngine registers
 * OpenReportWindow as the engine's way to open such a window; from then on the engine knows it by
 * its handle and is told when it closes. Closing also deletes the window, so a pointer to it must
 * not be kept past that.
 */
#include "reports/gui/cr_view_dlg.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <atomic>
#include <cstdio>

#include "config/qv_configuration.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/reportengine/crpe.h"
#include "platform/reportengine/gui/report_viewer_control.h"
#include "reports/report_rows.h"
#include "script/host/script_classes.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

HRESULT MemberFailure() { return HandleSafeCallException("ReportViewer", qv98::IReportViewer::kIID); }

IAccessibilityObject* AccessibilityOf(TQvConfiguration* session) {
  auto* window = session ? dynamic_cast<TEmbedding*>(session->MainWindow()) : nullptr;
  return window ? window->Accessibility() : nullptr;
}

// Window handles of our own: unique for the life of the process, never 0.
std::intptr_t NextHandle() {
  // The counter is raised before it is returned, so the first handle is 0x5001; being atomic, it
  // never gives two threads the same one.
  static std::atomic<std::intptr_t> next{0x5000};
  return ++next;
}

}  // namespace

// ---------------------------------------------------------------- TMyCRViewer

TMyCRViewer::TMyCRViewer(QWidget* parent, const Variant& prog_id) : QWidget(parent) {
  // Resolving the name yields either a class factory, which is used directly, or a class id for
  // CoCreateInstance. OleCheck turns a failed step into an exception, so the constructor may
  // throw.
  CLSID clsid = GUID_NULL;
  ComPtr<IClassFactory> factory;
  const Variant& name = prog_id.Deref();
  if (!name.IsArray()) ResolveScriptProgId(name.ToString(), factory, clsid);
  ComPtr<IUnknown> unknown;
  if (factory) {
    OleCheck(factory->CreateInstance(nullptr, IUnknown::kIID, unknown.PutVoid()));
  } else {
    OleCheck(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IUnknown::kIID,
                              unknown.PutVoid()));
  }
  OleCheck(unknown->QueryInterface(IDispatch::kIID, object_.PutVoid()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ComPtr<IReportViewerWidget> ours;
  // Only a control that offers IReportViewerWidget has a widget to place here. For any other
  // object the area stays empty, though object_ still holds it.
  if (SUCCEEDED(unknown->QueryInterface(IReportViewerWidget::kIID, ours.PutVoid())) && ours->ViewerWidget()) {
    layout->addWidget(ours->ViewerWidget());
    setFocusProxy(ours->ViewerWidget());
  }
}

// ---------------------------------------------------------------- TReportViewerInterface

HRESULT TReportViewerInterface::get_ReportView(IDispatch** value) {
  // Without a window or control the call still succeeds and gives null. Otherwise the caller
  // receives a reference of its own to release.
  if (!value) return E_POINTER;
  *value = nullptr;
  if (window_ && window_->ViewerControl() && window_->ViewerControl()->OleObject()) {
    *value = window_->ViewerControl()->OleObject();
    (*value)->AddRef();
  }
  return S_OK;
}

HRESULT TReportViewerInterface::get_WindowHandle(std::int32_t* value) {
  *value = window_ ? static_cast<std::int32_t>(window_->Handle()) : 0;
  return S_OK;
}

HRESULT TReportViewerInterface::Close() {
  try {
    // close() runs the window's closeEvent, which calls Forget on this object before control
    // returns here, so window_ must not be used afterwards.
    if (window_) window_->close();
    return S_OK;
  } catch (...) {
    return MemberFailure();
  }
}

// In this and the following properties a missing window is no error: reading gives 0 and writing
// does nothing.
HRESULT TReportViewerInterface::get_Width(std::int32_t* value) {
  *value = window_ ? window_->width() : 0;
  return S_OK;
}
HRESULT TReportViewerInterface::put_Width(std::int32_t value) {
  if (window_) window_->resize(value, window_->height());
  return S_OK;
}
HRESULT TReportViewerInterface::get_Height(std::int32_t* value) {
  *value = window_ ? window_->height() : 0;
  return S_OK;
}
HRESULT TReportViewerInterface::put_Height(std::int32_t value) {
  if (window_) window_->resize(window_->width(), value);
  return S_OK;
}
HRESULT TReportViewerInterface::get_top(std::int32_t* value) {
  *value = window_ ? window_->y() : 0;
  return S_OK;
}
HRESULT TReportViewerInterface::put_top(std::int32_t value) {
  if (window_) window_->move(window_->x(), value);
  return S_OK;
}
HRESULT TReportViewerInterface::get_Left(std::int32_t* value) {
  *value = window_ ? window_->x() : 0;
  return S_OK;
}
HRESULT TReportViewerInterface::put_Left(std::int32_t value) {
  if (window_) window_->move(value, window_->y());
  return S_OK;
}
// A script that still holds the object after the window has gone reads this fixed text as the
// caption.
HRESULT TReportViewerInterface::get_Caption(BStr* value) {
  *value = BStr(window_ ? window_->windowTitle().toStdString() : std::string("Window Freed"));
  return S_OK;
}
HRESULT TReportViewerInterface::put_Caption(const BStr& value) {
  if (window_) window_->setWindowTitle(QString::fromStdString(value.str()));
  return S_OK;
}

// ---------------------------------------------------------------- TCRViewDlg

TCRViewDlg::TCRViewDlg(QWidget* owner, IReportWindowFollower* follower, TQvConfiguration* session)
    : QWidget(owner, Qt::Window), session_(session), follower_(follower), handle_(NextHandle()) {
  // Qt deletes the window after it closes, so it has to be created with new, as Create does.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("CRViewDlg");
  setWindowTitle("Crystal Reports Viewer");
  resize(852, 681);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // With this context Escape closes the window even when the focus is inside the viewer.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { close(); });
}

TCRViewDlg* TCRViewDlg::Create(QWidget* owner, const Variant& prog_id, IReportWindowFollower* follower,
                               TQvConfiguration* session) {
  // Creating the viewer can throw; until release() the unique_ptr then destroys the half-built
  // window, whose destructor therefore allows for a missing interface_.
  std::unique_ptr<TCRViewDlg> window(new TCRViewDlg(owner, follower, session));
  window->interface_ = MakeComObject<TReportViewerInterface>(window.get());
  window->viewer_ = new TMyCRViewer(window.get(), prog_id);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(window->viewer_);
  window->setFocusProxy(window->viewer_);
  if (IAccessibilityObject* object = AccessibilityOf(session)) object->AddForm(window.get());
  return window.release();
}

// Also runs for a window deleted without being closed, so it repeats the steps of closeEvent.
// After a normal close interface_ is already null, and the engine is told of the same handle
// again.
TCRViewDlg::~TCRViewDlg() {
  if (interface_) interface_->Forget();
  if (IAccessibilityObject* object = AccessibilityOf(session_)) object->RemoveForm(this);
  TCrpe::ReportWindowClosed(handle_);
  // A file handed over through OwnFile lasts as long as the window; an empty path means there is
  // none to remove.
  if (!owned_file_.empty()) std::remove(owned_file_.c_str());
}

// Gives the integer 0 instead of an object once closeEvent has dropped interface_.
Variant TCRViewDlg::Viewer() const {
  if (!viewer_ || !interface_) return Variant(std::int32_t{0});
  return Variant(static_cast<IDispatch*>(interface_.Get()));
}

void TCRViewDlg::closeEvent(QCloseEvent* event) {
  // The pointer is cleared after the call, so a second close event cannot release the same handle
  // twice.
  if (follower_) follower_->ReleaseWindow(handle_);
  follower_ = nullptr;
  if (interface_) {
    interface_->Forget();
    interface_ = nullptr;
  }
  TCrpe::ReportWindowClosed(handle_);
  event->accept();
}

// ---------------------------------------------------------------- the engine's hooks

namespace {

// The viewer's properties are set by name through IDispatch, before the window is shown. An
// exception from them goes on to the caller.
std::intptr_t OpenReportWindow(const TReportWindowRequest& request) {
  TQvConfiguration* session = GetActiveSession();
  TCRViewDlg* window = TCRViewDlg::Create(nullptr, Variant(std::string(kReportViewerProgId)), nullptr, session);
  window->OwnFile(request.PdfPath);
  try {
    IDispatch* control = window->ViewerControl()->OleObject();
    auto put = [&](const char* name, const Variant& value) {
      const std::string names[] = {name};
      DISPID id = DISPID_UNKNOWN;
      OleCheck(control->GetIDsOfNames(GUID_NULL, names, 1, 0, &id));
      Variant arg = value;
      // Automation requires the new value of a property put to be passed as an argument named
      // DISPID_PROPERTYPUT.
      DISPID named = DISPID_PROPERTYPUT;
      DISPPARAMS params{&arg, &named, 1, 1};
      OleCheck(control->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
    };
    put("FileName", Variant(request.PdfPath));
    put("Zoom", Variant(static_cast<std::int32_t>(request.Zoom)));
  } catch (...) {
    window->OwnFile({});  // the caller removes the file on failure
    delete window;
    throw;
  }
  if (!request.Title.empty()) window->setWindowTitle(QString::fromStdString(request.Title));
  // Unless both sizes are positive, the default of 852 by 681 from the constructor stays.
  if (request.Width > 0 && request.Height > 0) window->resize(request.Width, request.Height);
  window->move(request.Left, request.Top);
  switch (request.State) {
    case wsMaximized: window->showMaximized(); break;
    case wsMinimized: window->showMinimized(); break;
    case wsNormal: window->show(); break;
  }
  window->raise();
  window->activateWindow();
  return window->Handle();
}

}  // namespace

void InstallReportEngine() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Static because its address is handed on below and must stay valid after this function returns.
  // The session is looked up at each call, so the rows follow whichever session is active then, or
  // get null without one.
  static TSessionReportRows rows([]() -> IConfigurationSession* {
    TQvConfiguration* session = GetActiveSession();
    return session ? &session->Connection() : nullptr;
  });
  SetReportRowSource(&rows);
  SetReportWindowHook(&OpenReportWindow);
  RegisterReportViewerClass();
}

}  // namespace qv
