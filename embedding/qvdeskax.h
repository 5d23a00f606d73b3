#pragma once
// The web control ("qvdesk.AXControl"): the running program's desktop inside a container. On
// first use the control asks the program's connection application object for a new embedding
// object (GetEmbedding); nearly every member of Iqvdeskax is that embedding's member of the
// same dispatch id, kind and argument types. When the form is first shown, an embedding host
// (TqvdeskaxEmbedding) fills it, the host's events are raised again as IqvdeskaxEvents, and the
// container's activation is posted to the embedding.
//
// Tqvdeskax is the form and its automation object; TqvdeskActiveFormControl holds what the
// form's container relation keeps (the embedding object, the host, the foreground sink's cookie
// and the embedding's Application). Inside a mail client (the embedding's Database is
// "outlook") one host is shared by every control of the process through the mail client's
// add-in. GUI thread only.

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "embedding/plug_shared.h"
#include "embedding/qvdeskax_embedding.h"
#include "embedding/qvdeskplug_tlb.h"
#include "platform/com/connection_point.h"
#include "platform/com/error_info.h"
#include "platform/com/ole_object.h"
#include "platform/com/typelib/dual_dispatch.h"

namespace qv::plug {

using qvdeskplug_tlb::Iqvdeskax;

inline constexpr const char* kWebControlProgID = "qvdesk.AXControl";

class Tqvdeskax;

// The program's foreground call: answers IAllowSetForegroundWindow with its IDispatch while its
// form lives. This platform has no foreground permission to give: the call is accepted and
// does nothing.
class TAllowSetForegroundWindowEvent final : public TComObject<IDispatch> {
public:
  explicit TAllowSetForegroundWindowEvent(Tqvdeskax* owner) : owner_(owner) {}
  ~TAllowSetForegroundWindowEvent() override;
  void ForgetOwner() { owner_ = nullptr; }

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*, UINT*) override;

private:
  Tqvdeskax* owner_;
};

// The control's relation to its container: the embedding object and the host.
class TqvdeskActiveFormControl final : public IEmbeddingOwner {
public:
  explicit TqvdeskActiveFormControl(Tqvdeskax& form) : form_(form) {}
  ~TqvdeskActiveFormControl();

  IUnknown* EmbeddingObject() const { return embedding_.Get(); }
  TqvdeskaxEmbedding* Host() const { return host_.data(); }
  IDispatch* Application() const { return application_.Get(); }
  IDispatch* AddIn() const { return add_in_.Get(); }

  // Shuts the embedding down (or parks a shared host) and lets the host go; every step's
  // failure is swallowed.
  void ShutdownEmbedding();
  // The first show's steps (Tqvdeskax::FirstShow).
  void Show();
  // The container activates or deactivates its frame or document window.
  void PostActivate(bool active);
  // IOleObject::Close: with no add-in the form's destroy handling runs; with one only the host
  // is deactivated, so a shared desktop survives the mail form.
  void Close(DWORD option);
  // The form's size changed: the host follows.
  void SetBounds(int width, int height);
  ComPtr<IBindHost> BindHost() override;

private:
  friend class Tqvdeskax;
  Tqvdeskax& form_;
  ComPtr<IDispatch> add_in_;
  QPointer<TqvdeskaxEmbedding> host_;
  bool owns_host_ = false;
  ComPtr<IUnknown> embedding_;
  DWORD sink_cookie_ = 0;
  ComPtr<IDispatch> application_;
};

class TqvdeskaxFilter;

class Tqvdeskax final : public TDualDispatch<Iqvdeskax, IConnectionPointContainer, IOleObject, IOleInPlaceActiveObject,
                                             IObjectWithSite, ISupportErrorInfo> {
public:
  Tqvdeskax();
  ~Tqvdeskax() override;

  // The form (null once it has gone) and its placeholder panel.
  QWidget* Form() const { return form_.data(); }
  QLabel* WebControl() const { return web_control_.data(); }
  TqvdeskActiveFormControl& Control() { return *control_; }
  IUnknown* ContainerSite() const { return site_.Get(); }
  // The text of the first show's failure, reported once; empty when it succeeded.
  const std::string& ShowError() const { return show_error_; }
  bool ControlDestroying() const { return destroying_; }

  // The embedding object as IEmbedding, made on first use (the lookup of the running program,
  // CreateControl, the foreground sink). Raises on failure.
  ComPtr<qvdeskapp::IEmbedding> GetEmbedding();
  // The form became visible or invisible.
  void VisibleChanged(bool visible);
  // The form's own key press: raises OnKeyPress with the character; answers the character the
  // container left (only the low byte of its answer).
  char16_t FormKeyPress(char16_t key);
  void ForgetForegroundSink() { foreground_ = nullptr; }
  // Raises event `id` of IqvdeskaxEvents with `args` (first to last); nothing without a sink.
  void Fire(DISPID id, const std::vector<Variant>& args = {});

  // --- Iqvdeskax
  HRESULT get_Color(std::uint32_t* Value) override;
  HRESULT put_Color(std::uint32_t Value) override;
  HRESULT get_Font(IDispatch** Value) override;
  HRESULT put_Font(IDispatch* Value) override;
  HRESULT putref_Font(IDispatch* Value) override;
  HRESULT get_KeyPreview(VARIANT_BOOL* Value) override;
  HRESULT put_KeyPreview(VARIANT_BOOL Value) override;
  HRESULT get_PixelsPerInch(std::int32_t* Value) override;
  HRESULT put_PixelsPerInch(std::int32_t Value) override;
  HRESULT get_PrintScale(qvdeskplug_tlb::TxPrintScale* Value) override;
  HRESULT put_PrintScale(qvdeskplug_tlb::TxPrintScale Value) override;
  HRESULT get_Scaled(VARIANT_BOOL* Value) override;
  HRESULT put_Scaled(VARIANT_BOOL Value) override;
  HRESULT get_Active(VARIANT_BOOL* Value) override;
  HRESULT get_DropTarget(VARIANT_BOOL* Value) override;
  HRESULT put_DropTarget(VARIANT_BOOL Value) override;
  HRESULT get_HelpFile(BStr* Value) override;
  HRESULT put_HelpFile(const BStr& Value) override;
  HRESULT get_Enabled(VARIANT_BOOL* Value) override;
  HRESULT put_Enabled(VARIANT_BOOL Value) override;
  HRESULT get_Cursor(std::int16_t* Value) override;
  HRESULT put_Cursor(std::int16_t Value) override;
  HRESULT get_URL(BStr* Value) override;
  HRESULT put_URL(const BStr& Value) override;
  HRESULT get_OCFURL(BStr* Value) override;
  HRESULT put_OCFURL(const BStr& Value) override;
  HRESULT get_ShowFlags(std::int32_t* Value) override;
  HRESULT put_ShowFlags(std::int32_t Value) override;
  HRESULT get_Username(BStr* Value) override;
  HRESULT put_Username(const BStr& Value) override;
  HRESULT get_Password(BStr* Value) override;
  HRESULT put_Password(const BStr& Value) override;
  HRESULT get_Database(BStr* Value) override;
  HRESULT put_Database(const BStr& Value) override;
  HRESULT get_AutoLogin(VARIANT_BOOL* Value) override;
  HRESULT put_AutoLogin(VARIANT_BOOL Value) override;
  HRESULT Login(const BStr& Database, const BStr& Username, const BStr& Password) override;
  HRESULT get_ShowSplash(VARIANT_BOOL* Value) override;
  HRESULT put_ShowSplash(VARIANT_BOOL Value) override;
  HRESULT get_GuaranteeLoad(VARIANT_BOOL* Value) override;
  HRESULT put_GuaranteeLoad(VARIANT_BOOL Value) override;
  HRESULT DisplayArrow(qvdeskplug_tlb::TxArrowDirection WhichArrow, const Variant& xPos, const Variant& yPos) override;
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
  HRESULT get_LoginError(std::int32_t* Value) override;
  HRESULT get_LoginStatus(BStr* Value) override;
  HRESULT IsVersionAtLeast(std::int32_t Major, std::int32_t Minor, std::int32_t Release, std::int32_t Build,
                           VARIANT_BOOL* Result) override;
  HRESULT get_VersionString(BStr* Value) override;
  HRESULT get_VersionMajor(std::int32_t* Value) override;
  HRESULT get_VersionMinor(std::int32_t* Value) override;
  HRESULT get_VersionRelease(std::int32_t* Value) override;
  HRESULT get_VersionBuild(std::int32_t* Value) override;

  // --- IConnectionPointContainer: IqvdeskaxEvents, one sink at a time
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** enumerator) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  // --- IOleObject: DoVerb shows the form inside the window `parent` of this process
  HRESULT Close(DWORD option) override;
  HRESULT DoVerb(std::int32_t verb, std::int64_t parent) override;
  // --- IOleInPlaceActiveObject: the activation is posted to the embedding
  HRESULT OnFrameWindowActivate(bool activate) override;
  HRESULT OnDocWindowActivate(bool activate) override;
  HRESULT EnableModeless(bool enable) override;
  // --- IObjectWithSite
  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID iid, void** site) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

private:
  friend class TqvdeskActiveFormControl;
  // The forwarded members: the embedding's member `id` of kind `flags` with `args` (first to
  // last); its result in *result.
  HRESULT Forward(DISPID id, WORD flags, std::vector<Variant> args, Variant* result = nullptr);
  template <class T>
  HRESULT ForwardGet(DISPID id, T* value);
  HRESULT ForwardPut(DISPID id, Variant value);
  // The host's handlers pointed at this form.
  void BindHostHandlers(TqvdeskaxEmbedding& host);
  void Destroyed();

  QPointer<QWidget> form_;
  QPointer<QLabel> web_control_;
  TqvdeskaxFilter* filter_ = nullptr;
  std::unique_ptr<TqvdeskActiveFormControl> control_;
  TConnectionPoint events_;
  ComPtr<IUnknown> site_;
  TAllowSetForegroundWindowEvent* foreground_ = nullptr;  // no counted reference
  TVersionInfo version_;
  std::string login_status_ = "Not logged in";
  std::int32_t login_error_ = 0;
  std::string show_error_;
  bool destroying_ = false;
  bool created_handlers_ = false;
};

}  // namespace qv::plug
