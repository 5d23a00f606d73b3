#pragma once
// TEmbeddingAx: a main window (TEmbedding) as the control a host in another process embeds.
// The host reaches it through IEmbedding (dispatch ids and vtable in the type library's order),
// learns about activation, keys and the login through IEmbeddingEvents and lets this process
// bring its modal dialogs to the front through IAllowSetForegroundWindow (one sink). The host
// shuts it down through IOleObject::Close and shows it through DoVerb; IOleInPlaceActiveObject
// tells it when the host's frame or document window is activated.
//
// Controls are made only through IConnectionApp.CreateControl: the class's factory writes
// nothing to the registry and is not offered to other processes. Given a parent window id
// (DoVerb), the window embeds into it on X11 (XEmbed); elsewhere it stays a top-level window.
// Every member turns an exception into a failure HRESULT with the exception's text. GUI thread
// only.
//
// Unit contract: one unit with the start-up (start_up.h), the connections window, the
// connection application and the embedded main window; see shell/app/start_up.h.

#include <QPointer>
#include <string>

#include "automation/qv98.h"
#include "platform/com/auto_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/ole_object.h"
#include "shell/app/arrow_window.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"

class QWidget;

namespace qv::app {

class TEmbeddingAxFilter;

// The window message a host posts to the control's window: wParam's low byte non-zero activates.
constexpr std::uint32_t kMsgExternalActivate = 0x8400;

class TEmbeddingAx final
    : public TAutoObject<qv98::IEmbedding, IConnectionPointContainer, IOleObject, IOleInPlaceActiveObject>,
      private IEmbeddingHostEvents {
public:
  // Makes the control and its window (embedded mode, AutoLogin off, no border).
  explicit TEmbeddingAx(TAutoObjectFactory* factory);
  // Fires OnDestroy and frees the window when it still exists.
  ~TEmbeddingAx() override;

  // The control's window; null once it has gone (a failed login releases it).
  TEmbedding* Window() const { return window_.data(); }
  TArrowWindow* ArrowWindow() const { return arrow_.data(); }

  // Property puts are carried out with both put flags, so either works for every property.
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  // --- IEmbedding
  HRESULT get_Visible(VARIANT_BOOL* Value) override;
  HRESULT put_Visible(VARIANT_BOOL Value) override;
  HRESULT get_AutoScroll(VARIANT_BOOL* Value) override;
  HRESULT put_AutoScroll(VARIANT_BOOL Value) override;
  HRESULT get_AutoSize(VARIANT_BOOL* Value) override;
  HRESULT put_AutoSize(VARIANT_BOOL Value) override;
  HRESULT get_AxBorderStyle(qv98::TxActiveFormBorderStyle* Value) override;
  HRESULT put_AxBorderStyle(qv98::TxActiveFormBorderStyle Value) override;
  HRESULT get_Caption(BStr* Value) override;
  HRESULT put_Caption(const BStr& Value) override;
  HRESULT get_Color(std::uint32_t* Value) override;
  HRESULT put_Color(std::uint32_t Value) override;
  HRESULT get_Font(IDispatch** Value) override;
  HRESULT put_Font(IDispatch* Value) override;
  HRESULT putref_Font(IDispatch* Value) override;
  HRESULT get_KeyPreview(VARIANT_BOOL* Value) override;
  HRESULT put_KeyPreview(VARIANT_BOOL Value) override;
  HRESULT get_PixelsPerInch(std::int32_t* Value) override;
  HRESULT put_PixelsPerInch(std::int32_t Value) override;
  HRESULT get_PrintScale(std::int32_t* Value) override;
  HRESULT put_PrintScale(std::int32_t Value) override;
  HRESULT get_Scaled(VARIANT_BOOL* Value) override;
  HRESULT put_Scaled(VARIANT_BOOL Value) override;
  HRESULT get_Active(VARIANT_BOOL* Value) override;
  HRESULT get_DropTarget(VARIANT_BOOL* Value) override;
  HRESULT put_DropTarget(VARIANT_BOOL Value) override;
  HRESULT get_HelpFile(BStr* Value) override;
  HRESULT put_HelpFile(const BStr& Value) override;
  HRESULT get_DoubleBuffered(VARIANT_BOOL* Value) override;
  HRESULT put_DoubleBuffered(VARIANT_BOOL Value) override;
  HRESULT get_VisibleDockClientCount(std::int32_t* Value) override;
  HRESULT get_Enabled(VARIANT_BOOL* Value) override;
  HRESULT put_Enabled(VARIANT_BOOL Value) override;
  HRESULT get_Cursor(std::int16_t* Value) override;
  HRESULT put_Cursor(std::int16_t Value) override;
  HRESULT get_url(BStr* Value) override;
  HRESULT put_url(const BStr& Value) override;
  HRESULT get_OCFURL(BStr* Value) override;
  HRESULT put_OCFURL(const BStr& Value) override;
  HRESULT get_ShowFlags(std::int32_t* Value) override;
  HRESULT put_ShowFlags(std::int32_t Value) override;
  HRESULT get_userName(BStr* Value) override;
  HRESULT put_userName(const BStr& Value) override;
  // Write-only: reads answer an empty text.
  HRESULT get_password(BStr* Value) override;
  HRESULT put_password(const BStr& Value) override;
  HRESULT get_Database(BStr* Value) override;
  HRESULT put_Database(const BStr& Value) override;
  HRESULT get_AutoLogin(VARIANT_BOOL* Value) override;
  HRESULT put_AutoLogin(VARIANT_BOOL Value) override;
  HRESULT Login(const BStr& Database, const BStr& userName, const BStr& password) override;
  HRESULT get_ShowSplash(VARIANT_BOOL* Value) override;
  HRESULT put_ShowSplash(VARIANT_BOOL Value) override;
  HRESULT get_GuaranteeLoad(VARIANT_BOOL* Value) override;
  HRESULT put_GuaranteeLoad(VARIANT_BOOL Value) override;
  HRESULT DisplayArrow(std::int32_t WhichArrow, const Variant& xPos, const Variant& yPos) override;
  HRESULT ControlLeft(const BStr& ControlName, std::int32_t* aValue) override;
  HRESULT ControlTop(const BStr& ControlName, std::int32_t* aValue) override;
  HRESULT ControlRight(const BStr& ControlName, std::int32_t* aValue) override;
  HRESULT ControlBottom(const BStr& ControlName, std::int32_t* aValue) override;
  HRESULT ControlWidth(const BStr& ControlName, std::int32_t* aValue) override;
  HRESULT ControlHeight(const BStr& ControlName, std::int32_t* aValue) override;
  HRESULT ControlPlacement(const BStr& ControlName, Variant* aValue) override;
  HRESULT get_Application(IDispatch** aValue) override;
  HRESULT get_Ovra(IDispatch** aValue) override;
  HRESULT get_ConnectionsApp(IDispatch** aValue) override;
  HRESULT get_ShowDialog(VARIANT_BOOL* Value) override;
  HRESULT put_ShowDialog(VARIANT_BOOL Value) override;
  HRESULT get_ErrorMessage(BStr* aError) override;
  HRESULT get_ConfigName(BStr* aConfigName) override;
  HRESULT put_ConfigName(const BStr& aConfigName) override;
  HRESULT get_LoginState(BStr* aLoginState) override;
  HRESULT get_LoginDone(VARIANT_BOOL* aLoginDone) override;
  HRESULT ShutdownControl() override;
  HRESULT ExternalActivate(VARIANT_BOOL aActive) override;
  HRESULT get_Window(std::int32_t* aHandle) override;

  // --- IConnectionPointContainer: IEmbeddingEvents (any number of sinks) and
  // IAllowSetForegroundWindow (one sink, which must answer that interface).
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** enumerator) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // --- IOleObject
  // OLECLOSE_NOSAVE closes the session's notebooks without asking about their changes. E_ABORT
  // when a notebook refuses or a modal state is active: the control stays alive.
  HRESULT Close(DWORD option) override;
  HRESULT DoVerb(std::int32_t verb, std::int64_t parent) override;

  // --- IOleInPlaceActiveObject
  HRESULT OnFrameWindowActivate(bool activate) override;
  HRESULT OnDocWindowActivate(bool activate) override;
  HRESULT EnableModeless(bool enable) override;

  // The window's activation by its host: ignored while the window is going; with true the
  // window becomes the process's current main window and its menus are brought up to date; a
  // window that is not a desktop window also takes the active state.
  void DoExternalActivate(bool active);
  // Fires IEmbeddingEvents member `id` with `args` (first to last); nothing without a sink.
  void Fire(DISPID id, const std::vector<Variant>& args = {});
  // Fires OnKeyPress: answers the character the host left (0: swallow the key).
  std::int16_t FireKeyPress(std::int16_t key);

private:
  // IEmbeddingHostEvents: the login's progress and outcome, and the modal state's foreground call.
  void LoginState(const std::string& text, bool done) override;
  void LoginSucceeded(const std::string& root_name) override;
  void LoginFailed(const std::string& message) override;
  void AllowSetForeground(qint64 pid) override;

  TEmbedding& Form() const;

  QPointer<TEmbedding> window_;
  QPointer<TArrowWindow> arrow_;
  TEmbeddingAxFilter* filter_ = nullptr;
  TConnectionPoint events_;
  TConnectionPoint foreground_;
  qv98::TxActiveFormBorderStyle border_style_ = qv98::afbNone;
  bool auto_scroll_ = true;
  bool auto_size_ = false;
  bool key_preview_ = false;
  std::int32_t pixels_per_inch_ = 96;
  std::int32_t print_scale_ = 1;
  bool scaled_ = true;
  bool double_buffered_ = false;
  std::int16_t cursor_ = 0;
  std::string help_file_;
};

// The control's window child named `name` (without regard to case): the direct children first,
// then each child's children the same way, depth first, in child order; null when none.
QWidget* FindControlByName(QWidget& window, const std::string& name);

// The factory of Embedding controls: never registered, never offered to other processes.
TAutoObjectFactory& EmbeddingFactory();
// A new control, for IConnectionApp.CreateControl.
ComPtr<IUnknown> CreateEmbeddingControl();

}  // namespace qv::app
