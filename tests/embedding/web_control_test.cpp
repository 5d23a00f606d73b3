// The web control and its embedding host, against an embedding object of this process behind a
// connection application object published in this process's own table: forwarding by dispatch
// id, kind and argument types, the host's events raised again, the top-level watch, hiding and
// destruction.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <type_traits>

#include "embedding/qvdeskax.h"
#include "platform/com/dual_forwarder.h"
#include "platform/com/moniker.h"
#include "platform/com/variant_convert.h"
#include "tests/support/gui_application.h"

namespace qv::plug {
namespace {

using qvdeskapp::IConnections;
using qvdeskapp::IGlobalApp;

void Spin() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// An embedding object: every member answers S_OK and is recorded with its kind and argument
// kinds; Database answers `database`. It offers IEmbeddingEvents (any sinks) and
// IAllowSetForegroundWindow (one), and answers IEmbedding through the dual forwarder.
class TFakeEmbedding final : public TEventSource<IDispatch> {
public:
  struct TCall {
    DISPID id;
    WORD flags;
    std::vector<VARTYPE> kinds;  // first to last, by-reference marks kept
    std::vector<Variant> values;
  };
  std::vector<TCall> calls;
  std::string database = "demo";

  TFakeEmbedding()
      : events_(&AddConnectionPoint(qvdeskapp::IEmbeddingEvents::kIID)),
        foreground_(&AddConnectionPoint(qvdeskapp::IAllowSetForegroundWindow::kIID, 1)) {}

  TConnectionPoint& Events() { return *events_; }
  TConnectionPoint& Foreground() { return *foreground_; }
  // The calls of member `id`.
  std::vector<TCall> CallsOf(DISPID id) const {
    std::vector<TCall> found;
    for (const TCall& c : calls)
      if (c.id == id) found.push_back(c);
    return found;
  }

  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    TCall call{id, flags, {}, {}};
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
      call.kinds.push_back(params->rgvarg[i].vt());
      Variant value;
      VariantCopyInd(value, params->rgvarg[i]);
      call.values.push_back(value);
    }
    calls.push_back(call);
    if (result && id == 0x14 && (flags & DISPATCH_PROPERTYGET)) *result = Variant(database);
    if (result && id == 0x21 && (flags & DISPATCH_PROPERTYGET)) *result = Variant(static_cast<IDispatch*>(this));
    return S_OK;
  }

protected:
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    if (iid == qvdeskapp::IEmbedding::kIID) return CreateDualForwarder(iid, static_cast<IDispatch*>(this), object);
    return E_NOINTERFACE;
  }

private:
  TConnectionPoint* events_;
  TConnectionPoint* foreground_;
};

// The program's connection application object: CreateControl hands out new fake embeddings.
class TFakeApp final : public TDualDispatch<IConnectionApp, IGlobalApp> {
public:
  std::vector<ComPtr<TFakeEmbedding>> made;
  std::string database = "demo";  // what the embeddings made from now on answer
  HRESULT get_ClassName(BStr* value) override { return *value = BStr("ConnectionApp"), S_OK; }
  HRESULT get_Property(const BStr&, Variant*) override { return E_NOTIMPL; }
  HRESULT put_Property(const BStr&, const Variant&) override { return E_NOTIMPL; }
  HRESULT NewProperty(const BStr&, const BStr&, const Variant&, const Variant&, const Variant&, const Variant&,
                      const Variant&, const Variant&, IDispatch**) override {
    return E_NOTIMPL;
  }
  HRESULT DeleteProperty(const BStr&) override { return E_NOTIMPL; }
  HRESULT Describe(const Variant&) override { return E_NOTIMPL; }
  HRESULT get_PropertyExists(const BStr&, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_Connections(IConnections**) override { return E_NOTIMPL; }
  HRESULT CreateControl(std::int32_t type, IUnknown* controller, IUnknown** result) override {
    if (type != 0 || controller) return E_INVALIDARG;
    made.push_back(MakeComObject<TFakeEmbedding>());
    made.back()->database = database;
    *result = static_cast<IDispatch*>(made.back().Get());
    (*result)->AddRef();
    return S_OK;
  }
  HRESULT Login(IDispatch*, IUnknown*, const BStr&, const BStr&, const BStr&, const BStr&) override {
    return E_NOTIMPL;
  }
  HRESULT LoginEx(IDispatch*, IUnknown*, const BStr&, const BStr&, const BStr&, const BStr&, VARIANT_BOOL) override {
    return E_NOTIMPL;
  }
};

// Records the web control's events; by-reference values are answered with `answer`.
class TControlSink final : public TComObject<IDispatch> {
public:
  std::vector<DISPID> heard;
  std::function<void(DISPID, DISPPARAMS&)> answer;
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object && iid == qvdeskplug_tlb::IqvdeskaxEvents::kIID) {
      AddRef();
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    return TComObject<IDispatch>::QueryInterface(iid, object);
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*, UINT*) override {
    heard.push_back(id);
    if (answer && params) answer(id, *params);
    return S_OK;
  }
};

class QvdeskWebControl : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    control_ = MakeComObject<Tqvdeskax>();
    ComPtr<IMoniker> moniker;
    ASSERT_EQ(CreateItemMoniker("!", "{B6D2209B-F0A2-11D1-BC8D-00104B226CE4}", moniker.Put()), S_OK);
    ASSERT_EQ(GetRunningObjectTable(0, table_.Put()), S_OK);
    ASSERT_TRUE(SUCCEEDED(table_->Register(0, static_cast<IDispatch*>(app_.Get()), moniker.Get(), &cookie_)));
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(control_->FindConnectionPoint(qvdeskplug_tlb::IqvdeskaxEvents::kIID, point.Put()), S_OK);
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink_.Get()), &sink_cookie_), S_OK);
  }
  void TearDown() override {
    control_ = nullptr;
    if (cookie_) table_->Revoke(cookie_);
  }

  TFakeEmbedding& Embedding() { return *app_->made.at(0).Get(); }
  void Show() {
    control_->Form()->resize(400, 300);
    control_->Form()->show();
    Spin();
    ASSERT_TRUE(control_->Control().Host()) << control_->ShowError();
  }
  // Raises IEmbeddingEvents member `id` from the embedding with `args` (first to last).
  void Raise(DISPID id, const std::vector<Variant>& args = {}) { Embedding().Events().FireDispatch(id, args); }

  ComPtr<TFakeApp> app_ = MakeComObject<TFakeApp>();
  ComPtr<Tqvdeskax> control_;
  ComPtr<TControlSink> sink_ = MakeComObject<TControlSink>();
  ComPtr<IRunningObjectTable> table_;
  DWORD cookie_ = 0;
  DWORD sink_cookie_ = 0;
};

// A getter's answer is let go again: an interface (the embedding's Application is the embedding
// itself) would otherwise keep what it names alive.
template <typename T>
void LetGo(T& value) {
  if constexpr (std::is_pointer_v<T>) {
    if (value) value->Release();
  }
}

#define QV_GET(member, type)         \
  [](Iqvdeskax& c) {                 \
    type v{};                        \
    const HRESULT hr = c.member(&v); \
    LetGo(v);                        \
    return hr;                       \
  }
#define QV_PUT(member, value) [](Iqvdeskax& c) { return c.member(value); }
#define QV_CONTROL(member)             \
  [](Iqvdeskax& c) {                   \
    std::int32_t v = 0;                \
    return c.member(BStr("Grid"), &v); \
  }

TEST_F(QvdeskWebControl, ForwardedMembersKeepTheirDispidKindAndArgumentTypes) {
  constexpr WORD kGet = DISPATCH_PROPERTYGET, kPut = DISPATCH_PROPERTYPUT, kCall = DISPATCH_METHOD;
  struct TCase {
    int slot;
    std::function<HRESULT(Iqvdeskax&)> call;
    DISPID id;
    WORD flags;
    std::vector<VARTYPE> kinds;
  };
  IDispatch* none = nullptr;
  (void)none;
  const std::vector<TCase> cases = {
      {7, QV_GET(get_Color, std::uint32_t), -501, kGet, {}},
      {8, QV_PUT(put_Color, 0x00FF8040u), -501, kPut, {VT_I4}},
      {9, QV_GET(get_Font, IDispatch*), -512, kGet, {}},
      {10, QV_PUT(put_Font, nullptr), -512, kPut, {VT_DISPATCH}},
      {11, QV_PUT(putref_Font, nullptr), -512, kPut, {VT_DISPATCH}},
      {12, QV_GET(get_KeyPreview, VARIANT_BOOL), 0x5, kGet, {}},
      {13, QV_PUT(put_KeyPreview, VARIANT_TRUE), 0x5, kPut, {VT_BOOL}},
      {14, QV_GET(get_PixelsPerInch, std::int32_t), 0x6, kGet, {}},
      {15, QV_PUT(put_PixelsPerInch, 120), 0x6, kPut, {VT_I4}},
      {16, QV_GET(get_PrintScale, qvdeskplug_tlb::TxPrintScale), 0x7, kGet, {}},
      {17, QV_PUT(put_PrintScale, qvdeskplug_tlb::txpoPrintToFit), 0x7, kPut, {VT_I4}},
      {18, QV_GET(get_Scaled, VARIANT_BOOL), 0x8, kGet, {}},
      {19, QV_PUT(put_Scaled, VARIANT_FALSE), 0x8, kPut, {VT_BOOL}},
      {20, QV_GET(get_Active, VARIANT_BOOL), 0x9, kGet, {}},
      {21, QV_GET(get_DropTarget, VARIANT_BOOL), 0xa, kGet, {}},
      {22, QV_PUT(put_DropTarget, VARIANT_TRUE), 0xa, kPut, {VT_BOOL}},
      {23, QV_GET(get_HelpFile, BStr), 0xb, kGet, {}},
      {24, QV_PUT(put_HelpFile, BStr("help.chm")), 0xb, kPut, {VT_BSTR}},
      {27, QV_GET(get_Cursor, std::int16_t), 0xe, kGet, {}},
      {28, QV_PUT(put_Cursor, std::int16_t(-11)), 0xe, kPut, {VT_I2}},
      {29, QV_GET(get_URL, BStr), 0xf, kGet, {}},
      {30, QV_PUT(put_URL, BStr("http://x/")), 0xf, kPut, {VT_BSTR}},
      {31, QV_GET(get_OCFURL, BStr), 0x10, kGet, {}},
      {32, QV_PUT(put_OCFURL, BStr("ocf")), 0x10, kPut, {VT_BSTR}},
      {33, QV_GET(get_ShowFlags, std::int32_t), 0x11, kGet, {}},
      {34, QV_PUT(put_ShowFlags, 3), 0x11, kPut, {VT_I4}},
      {35, QV_GET(get_Username, BStr), 0x12, kGet, {}},
      {36, QV_PUT(put_Username, BStr("MHarlow")), 0x12, kPut, {VT_BSTR}},
      {37, QV_GET(get_Password, BStr), 0x13, kGet, {}},
      {38, QV_PUT(put_Password, BStr("secret")), 0x13, kPut, {VT_BSTR}},
      {39, QV_GET(get_Database, BStr), 0x14, kGet, {}},
      {40, QV_PUT(put_Database, BStr("demo")), 0x14, kPut, {VT_BSTR}},
      {41, QV_GET(get_AutoLogin, VARIANT_BOOL), 0x15, kGet, {}},
      {42, QV_PUT(put_AutoLogin, VARIANT_TRUE), 0x15, kPut, {VT_BOOL}},
      {43,
       [](Iqvdeskax& c) { return c.Login(BStr("demo"), BStr("MHarlow"), BStr("pw")); },
       0x16,
       kCall,
       {VT_BSTR, VT_BSTR, VT_BSTR}},
      {44, QV_GET(get_ShowSplash, VARIANT_BOOL), 0x17, kGet, {}},
      {45, QV_PUT(put_ShowSplash, VARIANT_TRUE), 0x17, kPut, {VT_BOOL}},
      {46, QV_GET(get_GuaranteeLoad, VARIANT_BOOL), 0x18, kGet, {}},
      {47, QV_PUT(put_GuaranteeLoad, VARIANT_TRUE), 0x18, kPut, {VT_BOOL}},
      {48,
       [](Iqvdeskax& c) { return c.DisplayArrow(qvdeskplug_tlb::adArrowUp, Variant(10), Variant(20)); },
       0x19,
       kCall,
       {VT_I4, VT_I4, VT_I4}},
      {49, QV_CONTROL(ControlLeft), 0x1a, kCall, {VT_BSTR}},
      {50, QV_CONTROL(ControlTop), 0x1b, kCall, {VT_BSTR}},
      {51, QV_CONTROL(ControlRight), 0x1c, kCall, {VT_BSTR}},
      {52, QV_CONTROL(ControlBottom), 0x1d, kCall, {VT_BSTR}},
      {53, QV_CONTROL(ControlWidth), 0x1e, kCall, {VT_BSTR}},
      {54, QV_CONTROL(ControlHeight), 0x1f, kCall, {VT_BSTR}},
      {55,
       [](Iqvdeskax& c) {
         Variant v;
         return c.ControlPlacement(BStr("Grid"), &v);
       },
       0x20,
       kCall,
       {VT_BSTR, VT_BYREF | VT_VARIANT}},
      {56, QV_GET(get_Application, IDispatch*), 0x21, kGet, {}},
      {57, QV_GET(get_Ovra, IDispatch*), 0x22, kGet, {}},
      {58, QV_GET(get_ConnectionsApp, IDispatch*), 0x23, kGet, {}},
      {59, QV_GET(get_ShowDialog, VARIANT_BOOL), 0x25, kGet, {}},
      {60, QV_PUT(put_ShowDialog, VARIANT_TRUE), 0x25, kPut, {VT_BOOL}},
      {61, QV_GET(get_ErrorMessage, BStr), 0x26, kGet, {}},
      {62, QV_GET(get_ConfigName, BStr), 0x27, kGet, {}},
      {63, QV_PUT(put_ConfigName, BStr("Conn_1")), 0x27, kPut, {VT_BSTR}},
      {64, QV_GET(get_LoginState, BStr), 0x28, kGet, {}},
      {65, QV_GET(get_LoginDone, VARIANT_BOOL), 0x29, kGet, {}},
  };
  Iqvdeskax& control = *control_.Get();
  for (const TCase& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    ASSERT_EQ(c.call(control), S_OK);
    ASSERT_FALSE(Embedding().calls.empty());
    const TFakeEmbedding::TCall& call = Embedding().calls.back();
    EXPECT_EQ(call.id, c.id);
    EXPECT_EQ(call.flags, c.flags);
    EXPECT_EQ(call.kinds, c.kinds);
  }
  // One embedding for all of them, and nothing was shown.
  EXPECT_EQ(app_->made.size(), 1u);
  EXPECT_TRUE(Embedding().CallsOf(0x1).empty());
  // Enabled is the form's own.
  const std::size_t before = Embedding().calls.size();
  ASSERT_EQ(control.put_Enabled(VARIANT_FALSE), S_OK);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  ASSERT_EQ(control.get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  EXPECT_FALSE(control_->Form()->isEnabled());
  EXPECT_EQ(Embedding().calls.size(), before);
}

TEST_F(QvdeskWebControl, ReadingDatabaseOfAnUnshownControlMakesTheEmbeddingWithoutShowingIt) {
  BStr database;
  ASSERT_EQ(control_->get_Database(&database), S_OK);
  EXPECT_EQ(database.str(), "demo");
  ASSERT_EQ(app_->made.size(), 1u);
  EXPECT_EQ(control_->Control().Host(), nullptr);
  EXPECT_TRUE(Embedding().CallsOf(0x1).empty());  // Visible never set
  // The foreground sink answers its interface and does nothing with the call.
  ASSERT_EQ(Embedding().Foreground().Sinks().size(), 1u);
  EXPECT_EQ(Embedding().Foreground().FireDispatch(1, {Variant(1234)}), S_OK);
  EXPECT_EQ(Embedding().Foreground().FireDispatch(2, {}), E_NOTIMPL);
  // Without a running program a member fails with the lookup's code and text.
  ComPtr<Tqvdeskax> lone = MakeComObject<Tqvdeskax>();
  table_->Revoke(cookie_);
  cookie_ = 0;
  EXPECT_TRUE(FAILED(lone->get_Database(&database)));
}

TEST_F(QvdeskWebControl, TheFirstShowFillsTheFormAndTheHostsEventsAreRaisedAgain) {
  Show();
  TqvdeskaxEmbedding& host = *control_->Control().Host();
  EXPECT_EQ(host.parentWidget(), control_->Form());
  EXPECT_FALSE(control_->WebControl()->isVisible());
  EXPECT_EQ(Embedding().CallsOf(0x1).size(), 1u);  // shown in place
  EXPECT_EQ(control_->Control().Application(), static_cast<IDispatch*>(&Embedding()));
  EXPECT_EQ(sink_->heard, std::vector<DISPID>{3});  // OnCreate
  EXPECT_EQ(host.HookedWindow(), control_->Form());
  // A second show changes nothing.
  control_->VisibleChanged(true);
  EXPECT_EQ(control_->Control().Host(), &host);

  sink_->heard.clear();
  sink_->answer = [](DISPID id, DISPPARAMS& p) {
    for (UINT i = 0; i < p.cArgs; ++i)
      if (p.rgvarg[i].IsByRef()) VariantStoreByRef(p.rgvarg[i], Variant(id * 10 + static_cast<int>(i)), {});
  };
  for (DISPID id : {1, 2, 5, 7, 16, 22}) Raise(id);
  Spin();
  EXPECT_EQ(sink_->heard, (std::vector<DISPID>{1, 2, 5, 7, 16, 22}));
  // Activation changes go to the embedding first.
  const auto activations = Embedding().CallsOf(0x2b);
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0].values[0].boolVal(), VARIANT_TRUE);
  EXPECT_EQ(activations[1].values[0].boolVal(), VARIANT_FALSE);

  // By-reference values come back to the raiser.
  std::int16_t key = 'a';
  Raise(11, {Variant::ByRef(VT_I2, &key)});
  EXPECT_EQ(key, 110);
  std::int32_t width = 1, height = 2;
  VARIANT_BOOL resize = VARIANT_FALSE;
  Raise(20, {Variant::ByRef(VT_I4, &width), Variant::ByRef(VT_I4, &height), Variant::ByRef(VT_BOOL, &resize)});
  // Last first: the third argument is index 0.
  EXPECT_EQ(width, 202);
  EXPECT_EQ(height, 201);
  EXPECT_NE(resize, VARIANT_FALSE);
  std::int32_t limits[4] = {0, 0, 0, 0};
  Raise(21, {Variant::ByRef(VT_I4, &limits[0]), Variant::ByRef(VT_I4, &limits[1]), Variant::ByRef(VT_I4, &limits[2]),
             Variant::ByRef(VT_I4, &limits[3])});
  EXPECT_EQ(limits[0], 213);
  EXPECT_EQ(limits[3], 210);
  // The form's own key press keeps only the low byte of the answer.
  sink_->answer = [](DISPID, DISPPARAMS& p) { VariantStoreByRef(p.rgvarg[0], Variant(0x1241), {}); };
  EXPECT_EQ(control_->FormKeyPress(u'z'), u'A');
  sink_->answer = nullptr;

  // The login's outcome is the control's own.
  auto status = [&] {
    BStr text;
    std::int32_t error = -1;
    EXPECT_EQ(control_->get_LoginStatus(&text), S_OK);
    EXPECT_EQ(control_->get_LoginError(&error), S_OK);
    return std::pair{text.str(), error};
  };
  EXPECT_EQ(status(), std::pair(std::string("Not logged in"), 0));
  Raise(19, {Variant("Opening notebooks"), Variant(false)});
  EXPECT_EQ(status(), std::pair(std::string("Opening notebooks"), 0));
  Raise(18, {Variant("Login failed: wrong password")});
  EXPECT_EQ(status(), std::pair(std::string("Login failed: wrong password"), static_cast<std::int32_t>(E_FAIL)));
  Raise(17, {Variant("Conn_1")});
  EXPECT_EQ(status(), std::pair(std::string("OK"), 0));
}

TEST_F(QvdeskWebControl, HidingShutsTheEmbeddingDownAndDestructionCutsTheHost) {
  Show();
  QPointer<TqvdeskaxEmbedding> host = control_->Control().Host();
  EXPECT_EQ(Embedding().Events().Sinks().size(), 1u);
  control_->Form()->hide();
  Spin();
  EXPECT_EQ(Embedding().CallsOf(0x2a).size(), 1u);  // ShutdownControl
  EXPECT_TRUE(host.isNull());
  EXPECT_TRUE(Embedding().Events().Sinks().empty());
  EXPECT_TRUE(Embedding().Foreground().Sinks().empty());
  // Showing again starts over with a new embedding.
  Show();
  EXPECT_EQ(app_->made.size(), 2u);
  // Closing runs the form's destroy handling.
  sink_->heard.clear();
  ASSERT_EQ(control_->Close(0), S_OK);
  EXPECT_EQ(sink_->heard, std::vector<DISPID>{6});
  EXPECT_EQ(app_->made[1]->CallsOf(0x2a).size(), 1u);
}

// An object of the mail client by member name: each member a function of its arguments (first
// to last, by-reference ones as given) that answers the result.
class TNamed final : public TComObject<IDispatch> {
public:
  using TMember = std::function<Variant(std::vector<Variant*>&)>;
  std::vector<std::pair<std::string, TMember>> members;
  std::vector<std::string> called;

  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT, LCID, DISPID* ids) override {
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i].first == names[0]) return ids[0] = static_cast<DISPID>(i + 1), S_OK;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    if (id < 1 || static_cast<std::size_t>(id) > members.size()) return DISP_E_MEMBERNOTFOUND;
    std::vector<Variant*> args;
    for (UINT i = params->cArgs; i-- > 0;)
      args.push_back(params->rgvarg[i].IsByRef() ? params->rgvarg[i].pvarVal() : &params->rgvarg[i]);
    called.push_back(members[id - 1].first);
    Variant answer = members[id - 1].second(args);
    if (result) *result = answer;
    return S_OK;
  }
};

// The mail client: its application object (made through the class registry), the list of
// add-ins, the add-in's item and the add-in, which keeps one shared item and three credentials.
class MailClient : public QvdeskWebControl {
protected:
  class TFactory final : public TComObject<IClassFactory> {
  public:
    explicit TFactory(IDispatch* application) : application_(application) {}
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override {
      return application_->QueryInterface(iid, object);
    }
    HRESULT LockServer(bool) override { return S_OK; }

  private:
    ComPtr<IDispatch> application_;
  };

  void SetUp() override {
    QvdeskWebControl::SetUp();
    app_->database = "Outlook";
    auto dispatch = [](IDispatch* object) { return Variant(object); };
    add_in_->members = {
        {"GetSharedItem",
         [this](std::vector<Variant*>& a) {
           if (a.at(0)->StrView() == "s36y") *a.at(1) = shared_;
           return Variant();
         }},
        {"StoreSharedItem",
         [this](std::vector<Variant*>& a) {
           shared_ = *a.at(0);
           return Variant();
         }},
        {"GetUserName", [](std::vector<Variant*>& a) { return *a.at(0) = Variant("MHarlow"), Variant(); }},
        {"GetDatabase", [](std::vector<Variant*>& a) { return *a.at(0) = Variant("demo"), Variant(); }},
        {"GetPassword", [](std::vector<Variant*>& a) { return *a.at(0) = Variant("Brief$Case7"), Variant(); }},
    };
    item_->members = {{"Object", [this, dispatch](std::vector<Variant*>&) { return dispatch(add_in_.Get()); }}};
    add_ins_->members = {{"Item", [this, dispatch](std::vector<Variant*>& a) {
                            return a.at(0)->StrView() == "qvOLAddIn.qvOLAddInImpl" ? dispatch(item_.Get()) : Variant();
                          }}};
    application_->members = {
        {"COMAddIns", [this, dispatch](std::vector<Variant*>&) { return dispatch(add_ins_.Get()); }}};
    ComPtr<TFactory> factory = MakeComObject<TFactory>(application_.Get());
    ASSERT_EQ(CoRegisterClassObject(MakeGuid("{0006F03A-0000-0000-C000-000000000046}"), factory.Get(),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &class_cookie_),
              S_OK);
  }
  void TearDown() override {
    CoRevokeClassObject(class_cookie_);
    QvdeskWebControl::TearDown();
  }

  ComPtr<TNamed> application_ = MakeComObject<TNamed>();
  ComPtr<TNamed> add_ins_ = MakeComObject<TNamed>();
  ComPtr<TNamed> item_ = MakeComObject<TNamed>();
  ComPtr<TNamed> add_in_ = MakeComObject<TNamed>();
  Variant shared_;
  DWORD class_cookie_ = 0;
};

TEST_F(MailClient, OneHostIsSharedParkedWhenItsFormClosesAndTakenOverByTheNextControl) {
  Show();
  TqvdeskaxEmbedding* shared = control_->Control().Host();
  TFakeEmbedding& first = *app_->made.at(0).Get();
  // Only the creator logs in, with the add-in's credentials; AutoLogin was turned off first.
  ASSERT_EQ(first.CallsOf(0x15).size(), 1u);
  EXPECT_EQ(first.CallsOf(0x15)[0].values[0].boolVal(), VARIANT_FALSE);
  ASSERT_EQ(first.CallsOf(0x16).size(), 1u);
  EXPECT_EQ(first.CallsOf(0x16)[0].values[0].StrView(), "demo");
  EXPECT_EQ(first.CallsOf(0x16)[0].values[1].StrView(), "MHarlow");
  EXPECT_EQ(first.CallsOf(0x16)[0].values[2].StrView(), "Brief$Case7");
  ASSERT_TRUE(shared_.vt() == VT_UNKNOWN || shared_.vt() == VT_DISPATCH);

  // Closing the mail form parks the host: no shutdown, no events, no bind host.
  control_->Form()->hide();
  Spin();
  EXPECT_TRUE(first.CallsOf(0x2a).empty());
  ASSERT_TRUE(shared->Parked());
  sink_->heard.clear();
  first.Events().FireDispatch(2);
  EXPECT_TRUE(sink_->heard.empty());
  ComPtr<IBindHost> bind_host;
  EXPECT_EQ(shared->Site()->QueryInterface(IBindHost::kIID, bind_host.PutVoid()), E_NOINTERFACE);

  // A second control takes the parked host over: its own embedding answers its members, the
  // shared one's desktop and events are shown, and nobody logs in again.
  ComPtr<Tqvdeskax> second = MakeComObject<Tqvdeskax>();
  ComPtr<TControlSink> heard = MakeComObject<TControlSink>();
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(second->FindConnectionPoint(qvdeskplug_tlb::IqvdeskaxEvents::kIID, point.Put()), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(heard.Get()), &cookie), S_OK);
  second->Form()->show();
  Spin();
  ASSERT_EQ(second->Control().Host(), shared) << second->ShowError();
  EXPECT_FALSE(shared->Parked());
  EXPECT_EQ(shared->parentWidget(), second->Form());
  ASSERT_EQ(app_->made.size(), 2u);
  EXPECT_TRUE(app_->made[1]->CallsOf(0x16).empty());
  EXPECT_EQ(first.CallsOf(0x16).size(), 1u);
  heard->heard.clear();
  first.Events().FireDispatch(2);
  EXPECT_EQ(heard->heard, std::vector<DISPID>{2});
  // Its activation goes to its own embedding.
  first.Events().FireDispatch(1);
  Spin();
  EXPECT_EQ(app_->made[1]->CallsOf(0x2b).size(), 1u);
  second->Form()->hide();
  Spin();
}

TEST_F(MailClient, TheAddInLettingGoFreesAParkedHostAtOnceAndAShownOneWhenItsFormCloses) {
  // Parked, then let go of: the host goes, with its events connection and its entry.
  Show();
  QPointer<TqvdeskaxEmbedding> parked = control_->Control().Host();
  const std::uint32_t parked_id = parked->InstanceId();
  TFakeEmbedding& first = *app_->made.at(0).Get();
  control_->Form()->hide();
  Spin();
  ASSERT_FALSE(parked.isNull());
  ASSERT_TRUE(parked->Parked());
  EXPECT_FALSE(first.Events().Sinks().empty());
  shared_ = Variant();
  EXPECT_TRUE(parked.isNull());
  EXPECT_EQ(TqvdeskaxEmbedding::FindInstance(parked_id), nullptr);
  EXPECT_TRUE(first.Events().Sinks().empty());

  // The next control finds nothing stored, makes a host of its own and logs in; let go of while
  // it is shown, the host stays until its form closes and is then freed instead of parked.
  control_->Form()->show();
  Spin();
  QPointer<TqvdeskaxEmbedding> shown = control_->Control().Host();
  ASSERT_FALSE(shown.isNull()) << control_->ShowError();
  EXPECT_NE(shown->InstanceId(), parked_id);
  EXPECT_TRUE(shown->Shared());
  ASSERT_EQ(app_->made.size(), 2u);
  EXPECT_EQ(app_->made[1]->CallsOf(0x16).size(), 1u);
  shared_ = Variant();
  ASSERT_FALSE(shown.isNull());
  EXPECT_FALSE(shown->Shared());
  EXPECT_EQ(shown->parentWidget(), control_->Form());
  control_->Form()->hide();
  Spin();
  EXPECT_TRUE(shown.isNull());
  EXPECT_EQ(control_->Control().Host(), nullptr);
}

TEST_F(MailClient, AStoredItemThatNamesNoLiveHostGivesNoHostAndANewOneIsMade) {
  // A stored item whose id is no live host's: refused, and this control makes its own host.
  class TStale final : public TComObject<IEmbeddingInstance> {
  public:
    std::uint32_t Instance() override { return 0xFFFFFFF0u; }
  };
  shared_ = Variant(static_cast<IUnknown*>(MakeComObject<TStale>().Get()));
  Show();
  EXPECT_EQ(app_->made.at(0)->CallsOf(0x16).size(), 1u);  // created, so it logs in
  // Without the mail client's application object the first show fails with E_NOINTERFACE.
  CoRevokeClassObject(class_cookie_);
  class_cookie_ = 0;
  ComPtr<Tqvdeskax> lone = MakeComObject<Tqvdeskax>();
  lone->Form()->show();
  Spin();
  EXPECT_EQ(lone->Control().Host(), nullptr);
  EXPECT_FALSE(lone->ShowError().empty());
  lone->Form()->hide();
  control_->Form()->hide();
  Spin();
}

// ---- the host on its own ------------------------------------------------------------------

class EmbeddingHost : public ::testing::Test {
protected:
  void SetUp() override { testing_support::GuiApplication(); }
  ComPtr<qvdeskapp::IEmbedding> AsEmbedding(TFakeEmbedding& fake) {
    ComPtr<qvdeskapp::IEmbedding> e;
    EXPECT_EQ(fake.QueryInterface(qvdeskapp::IEmbedding::kIID, e.PutVoid()), S_OK);
    return e;
  }
  std::size_t Deactivations(TFakeEmbedding& fake) {
    std::size_t n = 0;
    for (const auto& c : fake.CallsOf(0x2b))
      if (c.values[0].boolVal() == VARIANT_FALSE) ++n;
    return n;
  }
  ComPtr<TFakeEmbedding> fake_ = MakeComObject<TFakeEmbedding>();
};

TEST_F(EmbeddingHost, PressesAndMovesOfTheTopLevelPostADeactivation) {
  QWidget top;
  auto* host = new TqvdeskaxEmbedding(AsEmbedding(*fake_), nullptr, &top);
  top.show();
  Spin();
  EXPECT_TRUE(host->EventsConnected());
  host->SetUIActive(true);
  ASSERT_EQ(host->HookedWindow(), &top);
  struct TCase {
    const char* name;
    std::function<void()> send;
    std::size_t posted;
  };
  const std::vector<TCase> cases = {
      {"left press",
       [&] {
         QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, {});
         QCoreApplication::sendEvent(&top, &e);
       },
       1},
      {"middle press",
       [&] {
         QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::MiddleButton, Qt::MiddleButton, {});
         QCoreApplication::sendEvent(&top, &e);
       },
       0},
      {"right press",
       [&] {
         QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton, {});
         QCoreApplication::sendEvent(&top, &e);
       },
       1},
      {"move",
       [&] {
         QMoveEvent e(QPoint(5, 5), QPoint(0, 0));
         QCoreApplication::sendEvent(&top, &e);
       },
       1},
      {"key",
       [&] {
         QKeyEvent e(QEvent::KeyPress, Qt::Key_A, {}, "a");
         QCoreApplication::sendEvent(&top, &e);
       },
       0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Deactivations(*fake_);
    c.send();
    EXPECT_EQ(Deactivations(*fake_), before);  // posted, not sent
    Spin();
    EXPECT_EQ(Deactivations(*fake_), before + c.posted);
  }
  // Once released nothing is posted.
  host->SetUIActive(false);
  EXPECT_EQ(host->HookedWindow(), nullptr);
  const std::size_t before = Deactivations(*fake_);
  QMoveEvent e(QPoint(9, 9), QPoint(5, 5));
  QCoreApplication::sendEvent(&top, &e);
  Spin();
  EXPECT_EQ(Deactivations(*fake_), before);
}

TEST_F(EmbeddingHost, TheTopHookConsumesTheReleaseAndAnotherTopLevelReleasesTheOld) {
  auto top = std::make_unique<QWidget>();
  auto* first = new TqvdeskaxEmbedding(AsEmbedding(*fake_), nullptr, top.get());
  ComPtr<TFakeEmbedding> other = MakeComObject<TFakeEmbedding>();
  auto* second = new TqvdeskaxEmbedding(AsEmbedding(*other), nullptr, top.get());
  first->SetUIActive(true);
  second->SetUIActive(true);
  ASSERT_EQ(first->HookedWindow(), top.get());
  ASSERT_EQ(second->HookedWindow(), top.get());
  // A second activation for the same top-level changes nothing.
  second->SetUIActive(true);
  EXPECT_EQ(first->HookedWindow(), top.get());
  // The release goes to the hook on top only.
  second->SendReleaseMessage();
  EXPECT_EQ(second->HookedWindow(), nullptr);
  EXPECT_EQ(first->HookedWindow(), top.get());
  // Activation under another top-level releases the old hook first.
  QWidget elsewhere;
  first->setParent(&elsewhere);
  first->SetUIActive(true);
  EXPECT_EQ(first->HookedWindow(), &elsewhere);
  second->SetUIActive(true);
  // Destroying the top-level releases its hook; the hosts go with it.
  QPointer<TqvdeskaxEmbedding> gone = second;
  top.reset();
  EXPECT_TRUE(gone.isNull());
  EXPECT_TRUE(other->Events().Sinks().empty());
  EXPECT_EQ(first->HookedWindow(), &elsewhere);
}

TEST_F(EmbeddingHost, ItsSiteAnswersTheEmbeddingItsLiveIdAndAParkedHostRaisesNothing) {
  QWidget top;
  auto* host = new TqvdeskaxEmbedding(AsEmbedding(*fake_), nullptr, &top);
  top.show();
  Spin();
  ComPtr<IEmbeddingInstance> instance;
  ASSERT_EQ(host->Site()->QueryInterface(IEmbeddingInstance::kIID, instance.PutVoid()), S_OK);
  EXPECT_EQ(TqvdeskaxEmbedding::FindInstance(instance->Instance()), host);
  EXPECT_EQ(TqvdeskaxEmbedding::FindInstance(instance->Instance() + 1000), nullptr);
  ComPtr<IUnknown> embedding;
  ASSERT_EQ(host->Site()->QueryInterface(qvdeskapp::IEmbedding::kIID, embedding.PutVoid()), S_OK);
  ComPtr<IBindHost> bind_host;
  EXPECT_EQ(host->Site()->QueryInterface(IBindHost::kIID, bind_host.PutVoid()), E_NOINTERFACE);

  int clicks = 0;
  host->OnClick = [&] { ++clicks; };
  fake_->Events().FireDispatch(2);
  EXPECT_EQ(clicks, 1);
  host->Park();
  fake_->Events().FireDispatch(2);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(host->Parked());
  const std::uint32_t id = instance->Instance();
  instance = nullptr;
  delete host;
  EXPECT_EQ(TqvdeskaxEmbedding::FindInstance(id), nullptr);
  EXPECT_TRUE(fake_->Events().Sinks().empty());
}

}  // namespace
}  // namespace qv::plug
