#pragma once
// The loader control ("qvdesk.Loader"): a small control a host places to log the running program
// in to a configuration and, on request, open its desktop there. It shows only that it was loaded
// (a white panel holding TqvdeskLoadedFrame). Login and LoginEx hand the request to the program's
// connection application object and return at once; the program calls back "_LoginComplete"
// by name when the login has ended, and the control raises OnLoginSucceeded or OnLoginFailed.
//
// The password goes to the program only: the control keeps no copy. The panel is a QFrame whose
// properties Qt knows reach it; the others are kept and answered back. A host shows the control
// with IOleObject::DoVerb and its window id, and hands it its site (IObjectWithSite), whose bind
// host makes a relative configuration URL absolute. GUI thread only.

#include <QFrame>
#include <QPointer>
#include <string>

#include "embedding/plug_shared.h"
#include "embedding/qvdeskplug_tlb.h"
#include "platform/com/connection_point.h"
#include "platform/com/error_info.h"
#include "platform/com/ole_object.h"
#include "platform/com/typelib/dual_dispatch.h"

namespace qv::plug {

using qvdeskplug_tlb::IqvdeskLoader;

// The confirmation the loader shows: a 32 by 32 picture, "Quorvia" in bold and "was
// successfully loaded.".
class TqvdeskLoadedFrame final : public QFrame {
public:
  explicit TqvdeskLoadedFrame(QWidget* parent);
};

class TqvdeskLoaderFilter;

class TqvdeskLoader final
    : public TDualDispatch<IqvdeskLoader, IConnectionPointContainer, IOleObject, IObjectWithSite, ISupportErrorInfo> {
public:
  TqvdeskLoader();
  ~TqvdeskLoader() override;

  // The control's window (null once it has gone).
  QFrame* Panel() const { return panel_.data(); }
  const TVersionInfo& Version() const { return version_; }

  // --- IqvdeskLoader: panel properties and methods
  HRESULT get_Alignment(qvdeskplug_tlb::TxAlignment* Value) override;
  HRESULT put_Alignment(qvdeskplug_tlb::TxAlignment Value) override;
  HRESULT get_AutoSize(VARIANT_BOOL* Value) override;
  HRESULT put_AutoSize(VARIANT_BOOL Value) override;
  HRESULT get_BevelInner(qvdeskplug_tlb::TxBevelCut* Value) override;
  HRESULT put_BevelInner(qvdeskplug_tlb::TxBevelCut Value) override;
  HRESULT get_BevelOuter(qvdeskplug_tlb::TxBevelCut* Value) override;
  HRESULT put_BevelOuter(qvdeskplug_tlb::TxBevelCut Value) override;
  HRESULT get_BorderStyle(qvdeskplug_tlb::TxBorderStyle* Value) override;
  HRESULT put_BorderStyle(qvdeskplug_tlb::TxBorderStyle Value) override;
  HRESULT get_Caption(BStr* Value) override;
  HRESULT put_Caption(const BStr& Value) override;
  HRESULT get_Color(std::uint32_t* Value) override;
  HRESULT put_Color(std::uint32_t Value) override;
  HRESULT get_Ctl3D(VARIANT_BOOL* Value) override;
  HRESULT put_Ctl3D(VARIANT_BOOL Value) override;
  HRESULT get_UseDockManager(VARIANT_BOOL* Value) override;
  HRESULT put_UseDockManager(VARIANT_BOOL Value) override;
  HRESULT get_DockSite(VARIANT_BOOL* Value) override;
  HRESULT put_DockSite(VARIANT_BOOL Value) override;
  HRESULT get_DragCursor(std::int16_t* Value) override;
  HRESULT put_DragCursor(std::int16_t Value) override;
  HRESULT get_DragMode(qvdeskplug_tlb::TxDragMode* Value) override;
  HRESULT put_DragMode(qvdeskplug_tlb::TxDragMode Value) override;
  HRESULT get_Enabled(VARIANT_BOOL* Value) override;
  HRESULT put_Enabled(VARIANT_BOOL Value) override;
  HRESULT get_FullRepaint(VARIANT_BOOL* Value) override;
  HRESULT put_FullRepaint(VARIANT_BOOL Value) override;
  HRESULT get_Font(IDispatch** Value) override;
  HRESULT put_Font(IDispatch* Value) override;
  HRESULT putref_Font(IDispatch* Value) override;
  HRESULT get_Locked(VARIANT_BOOL* Value) override;
  HRESULT put_Locked(VARIANT_BOOL Value) override;
  HRESULT get_ParentColor(VARIANT_BOOL* Value) override;
  HRESULT put_ParentColor(VARIANT_BOOL Value) override;
  HRESULT get_ParentCtl3D(VARIANT_BOOL* Value) override;
  HRESULT put_ParentCtl3D(VARIANT_BOOL Value) override;
  HRESULT get_Visible(VARIANT_BOOL* Value) override;
  HRESULT put_Visible(VARIANT_BOOL Value) override;
  HRESULT get_DoubleBuffered(VARIANT_BOOL* Value) override;
  HRESULT put_DoubleBuffered(VARIANT_BOOL Value) override;
  HRESULT get_VisibleDockClientCount(std::int32_t* Value) override;
  HRESULT DrawTextBiDiModeFlagsReadingOnly(std::int32_t* Value) override;
  HRESULT InitiateAction() override;
  HRESULT IsRightToLeft(VARIANT_BOOL* Value) override;
  HRESULT UseRightToLeftReading(VARIANT_BOOL* Value) override;
  HRESULT UseRightToLeftScrollBar(VARIANT_BOOL* Value) override;
  HRESULT get_Cursor(std::int16_t* Value) override;
  HRESULT put_Cursor(std::int16_t Value) override;
  // --- the login
  HRESULT Login(const BStr& aURL, const BStr& aAlias, const BStr& aUsername, const BStr& aPassword,
                BStr* aConfigName) override;
  HRESULT _LoginComplete(std::int32_t Error, const BStr& ErrorText) override;
  HRESULT get_ErrorMessage(BStr* Value) override;
  HRESULT get_ConfigName(BStr* Value) override;
  HRESULT _LoginState(const BStr& Status, VARIANT_BOOL AllDone) override;
  // The status text of the last _LoginState.
  HRESULT get_LoginStatus(BStr* Value) override;
  HRESULT get_LoginDone(std::uint8_t* Value) override;
  HRESULT LoginEx(const BStr& aURL, const BStr& aAlias, const BStr& aUsername, const BStr& aPassword,
                  VARIANT_BOOL aShowDesktop, BStr* aConfigName) override;
  // --- the version
  HRESULT IsVersionAtLeast(std::int32_t Major, std::int32_t Minor, std::int32_t Release, std::int32_t Build,
                           VARIANT_BOOL* Result) override;
  HRESULT get_VersionString(BStr* Value) override;
  HRESULT get_VersionMajor(std::int32_t* Value) override;
  HRESULT get_VersionMinor(std::int32_t* Value) override;
  HRESULT get_VersionRelease(std::int32_t* Value) override;
  HRESULT get_VersionBuild(std::int32_t* Value) override;

  // The error code of the last failed login, 0 after a successful one.
  std::int32_t LoginError() const { return login_error_; }

  // --- IConnectionPointContainer: IqvdeskLoaderEvents, any number of sinks
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** enumerator) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  // --- IOleObject: shows the panel inside the window `parent` of this process (or on its own)
  HRESULT Close(DWORD option) override;
  HRESULT DoVerb(std::int32_t verb, std::int64_t parent) override;
  // --- IObjectWithSite
  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID iid, void** site) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // Raises event `id` of IqvdeskLoaderEvents with `args` (first to last); nothing without a sink.
  void Fire(DISPID id, const std::vector<Variant>& args = {});

private:
  HRESULT DoLogin(const BStr& url, const BStr& alias, const BStr& user_name, const BStr& password,
                  const bool* show_desktop, BStr* config_name);
  QFrame& Frame() const;
  void ApplyFrameShape();

  QPointer<QFrame> panel_;
  TqvdeskLoaderFilter* filter_ = nullptr;
  TConnectionPoint events_;
  ComPtr<IUnknown> site_;
  TVersionInfo version_;
  std::string config_name_;
  std::string error_message_;
  std::string login_status_;
  std::int32_t login_error_ = 0;
  bool login_done_ = false;
  // Panel properties kept as set (some of them reach the frame).
  std::string caption_;
  qvdeskplug_tlb::TxAlignment alignment_ = qvdeskplug_tlb::taCenter;
  bool auto_size_ = true;
  qvdeskplug_tlb::TxBevelCut bevel_inner_ = qvdeskplug_tlb::bvNone;
  qvdeskplug_tlb::TxBevelCut bevel_outer_ = qvdeskplug_tlb::bvNone;
  qvdeskplug_tlb::TxBorderStyle border_style_ = qvdeskplug_tlb::bsNone;
  std::uint32_t color_ = 0xFFFFFF;  // clWhite
  bool ctl3d_ = false;
  bool use_dock_manager_ = true;
  bool dock_site_ = false;
  std::int16_t drag_cursor_ = -12;  // crDrag
  qvdeskplug_tlb::TxDragMode drag_mode_ = qvdeskplug_tlb::dmManual;
  bool full_repaint_ = true;
  bool locked_ = false;
  bool parent_color_ = false;
  bool parent_ctl3d_ = false;
  bool double_buffered_ = false;
  std::int16_t cursor_ = 0;  // crDefault
};

}  // namespace qv::plug
