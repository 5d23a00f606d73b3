// The embedding control in this process: its members by dispatch id, its events and foreground
// sink, its close, and the pointer arrow.

#include "shell/app/embedding_ax.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "config/qv_configuration.h"
#include "foundation/system_utils.h"
#include "platform/com/connection_point.h"
#include "platform/com/error_info.h"
#include "platform/com/font_object.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_convert.h"
#include "shell/app/connection_app.h"
#include "shell/modal_state.h"
#include "tests/support/gui_application.h"

namespace qv::app {
namespace {

// Records every call; OnKeyPress answers `key_answer` through its by-reference argument.
template <class I>
class TRecordingSink final : public TComObject<I> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  // The arguments are recorded before the key answer is written, so calls keeps what the control
  // sent and not what the sink made of it.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*, UINT*) override {
    std::vector<Variant> args;
    // DISPPARAMS holds its arguments last first. Counting down from cArgs restores the declared
    // order: with two arguments, rgvarg[1] is stored first and rgvarg[0] second. The index is i -
    // 1 so that the unsigned counter can stop at 0 without wrapping.
    for (UINT i = params->cArgs; i > 0; --i) {
      const Variant& arg = params->rgvarg[i - 1].Deref();
      // A by-reference argument points into the caller's storage, which may be gone when the test
      // looks at it. Converting to the same type without VT_BYREF keeps the value itself.
      args.push_back(arg.IsByRef() ? ChangeType(arg, static_cast<VARTYPE>(arg.vt() & ~VT_BYREF)) : arg);
    }
    calls.emplace_back(id, args);
    if (id == qv98::IEmbeddingEvents::DISPID_OnKeyPress && key_answer >= 0)
      *static_cast<std::int16_t*>(params->rgvarg[0].byref()) = static_cast<std::int16_t>(key_answer);
    return S_OK;
  }
  std::vector<std::pair<DISPID, std::vector<Variant>>> calls;
  // Negative means "leave the character as it is". 0 is a real answer, the one that swallows the
  // key, so it cannot serve as the default.
  int key_answer = -1;
};
using TEventSink = TRecordingSink<qv98::IEmbeddingEvents>;
using TForegroundSink = TRecordingSink<qv98::IAllowSetForegroundWindow>;
using TPlainSink = TRecordingSink<IDispatch>;

// Notebooks that refuse to close (or agree), counting the questions.
class TChildWindow final : public ISessionChildWindow {
public:
  // The answer is fixed for the life of the double. Questions and closes are counted apart, so a
  // test can tell a window that was closed after being asked from one closed without a question.
  explicit TChildWindow(bool agrees) : agrees_(agrees) {}
  bool CloseQuery() override {
    ++asked;
    return agrees_;
  }
  void Close() override { ++closed; }
  int asked = 0, closed = 0;

private:
  bool agrees_;
};
class TChildWindows final : public ISessionChildWindows {
public:
  QWidget* OpenWorksheet(TEmbedding&, int, int) override { return nullptr; }
  QWidget* OpenDataEntry(TEmbedding&, int) override { return nullptr; }
  // Hands out the address of a member, so the pointer stays good only as long as this object. With
  // no report windows below, this notebook is the one window that can object to a close.
  std::vector<ISessionChildWindow*> NotebookWindows(TQvConfiguration&) override { return {&notebook}; }
  std::vector<ISessionChildWindow*> ReportWindows(TQvConfiguration&) override { return {}; }
  void FreeNotebookWindows(TQvConfiguration&) override {}
  std::string Caption(QWidget*, bool) override { return {}; }
  bool IsNotebookWindow(QWidget*) override { return true; }
  TChildWindow notebook{false};
};

// Makes the control the way a host does, through the application object, and talks to it over
// IDispatch. The concrete pointer beside it lets the tests compare what a host sees with the state
// of the form.
class EmbeddingAx : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    IUnknown* made = nullptr;
    ASSERT_EQ(GetConnectionApp()->CreateControl(0, nullptr, &made), S_OK);
    // The smart pointer takes a reference of its own, so the one that came with CreateControl is
    // given back on the next step. Without that the control would never be destroyed.
    unknown_ = ComPtr<IUnknown>(made);
    made->Release();
    dispatch_ = unknown_.As<IDispatch>();
    ASSERT_TRUE(dispatch_);
    // The downcast is possible because the control lives in this process, with no proxy in
    // between. The raw pointer holds no reference; unknown_ keeps the object alive.
    control_ = static_cast<TEmbeddingAx*>(unknown_.As<qv98::IEmbedding>().Get());
  }
  void TearDown() override {
    if (TEmbedding* window = control_->Window()) window->SetSession(nullptr);
  }

  // Takes the arguments in their declared order and turns the local copy round, as DISPPARAMS
  // wants the last one first. For either put flag the value must also be passed as the named
  // argument DISPID_PROPERTYPUT, so one named argument is announced; for gets and methods there is
  // none.
  HRESULT Call(DISPID id, WORD flags, std::vector<Variant> args, Variant* result = nullptr) {
    std::reverse(args.begin(), args.end());
    DISPID put = DISPID_PROPERTYPUT;
    const bool is_put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    DISPPARAMS params{args.data(), is_put ? &put : nullptr, static_cast<UINT>(args.size()), is_put ? 1u : 0u};
    EXCEPINFO info;
    const HRESULT hr = dispatch_->Invoke(id, GUID_NULL, 0, flags, &params, result, &info, nullptr);
    // Cleared on every call that does not end in DISP_E_EXCEPTION, so a test cannot take the text
    // of an earlier failure for that of the latest call.
    error_ = hr == DISP_E_EXCEPTION ? info.bstrDescription.str() : std::string();
    return hr;
  }
  // A failed get is reported with its dispatch id but does not stop the test; the caller goes on
  // with an empty Variant.
  Variant Get(DISPID id) {
    Variant result;
    EXPECT_EQ(Call(id, DISPATCH_PROPERTYGET, {}, &result), S_OK) << "get " << id;
    return result;
  }
  HRESULT Put(DISPID id, const Variant& value) { return Call(id, DISPATCH_PROPERTYPUT, {value}); }
  TEmbedding& Window() { return *control_->Window(); }
  // Makes a sink and advises it on the connection point of the given interface. The expected
  // result is a parameter so that the same helper can test refusals, in which case the returned
  // sink is simply not connected. The cookie is dropped, so a connection made here is not undone
  // by the test.
  template <class Sink>
  ComPtr<Sink> Connect(REFIID iid, HRESULT expected = S_OK) {
    ComPtr<Sink> sink = MakeComObject<Sink>();
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(unknown_.As<IConnectionPointContainer>()->FindConnectionPoint(iid, point.Put()), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(static_cast<IUnknown*>(static_cast<IDispatch*>(sink.Get())), &cookie), expected);
    return sink;
  }

  ComPtr<IUnknown> unknown_;
  ComPtr<IDispatch> dispatch_;
  std::string error_;  // the description of the last call's exception
  TEmbeddingAx* control_ = nullptr;
};

TEST_F(EmbeddingAx, PropertiesRoundTripByDispatchId) {
  // Each row is put and read back through Invoke alone, so the table covers the dispatch ids and
  // the conversion of the arguments as well as the stored values.
  struct TCase {
    DISPID id;
    Variant value;
  };
  const std::vector<TCase> cases = {
      {0x2, Variant(false)},
      {0x3, Variant(true)},
      {0x4, Variant(2)},
      {-518, Variant("Matters")},
      {-501, Variant(0x00FF8040u)},
      {0x5, Variant(true)},
      {0x6, Variant(120)},
      {0x7, Variant(2)},
      {0x8, Variant(false)},
      {0xa, Variant(true)},
      {0xb, Variant("help.chm")},
      {0xc, Variant(true)},
      {-514, Variant(false)},
      {0xe, Variant(short(-11))},
      {0xf, Variant("qvi://server/x")},
      {0x12, Variant("maria")},
      {0x14, Variant("Main")},
      {0x15, Variant(true)},
      {0x17, Variant(false)},
      {0x18, Variant(true)},
      {0x25, Variant(false)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(Put(c.id, c.value), S_OK);
    Variant read = Get(c.id);
    // Both sides are compared as text, because the type read back need not be the type put: a
    // short -11 and a wider integer -11 both become "-11".
    EXPECT_EQ(ChangeType(read, VT_BSTR).bstrVal().str(), ChangeType(c.value, VT_BSTR).bstrVal().str());
  }
  // A control starts without logging in by itself, as a hidden frameless window.
  EXPECT_EQ(Window().windowTitle().toStdString(), "Matters");
  // The value put was 0x00FF8040, with blue FF in the high byte, then green 80 and red 40. Read in
  // the usual red, green, blue order it would give the wrong colour.
  EXPECT_EQ(Window().palette().color(QPalette::Window), QColor(0x40, 0x80, 0xFF)) << "colours are 0x00BBGGRR";
  // Either put flag carries out a put.
  EXPECT_EQ(Call(-518, DISPATCH_PROPERTYPUTREF, {Variant("By reference")}), S_OK);
  EXPECT_EQ(Window().windowTitle().toStdString(), "By reference");
}

TEST_F(EmbeddingAx, ThePasswordIsWriteOnlyAndTheReadOnlyStateStartsEmpty) {
  ASSERT_EQ(Put(0x13, Variant("secret")), S_OK);
  EXPECT_EQ(Window().password, "secret");
  // The get succeeds and yields an empty string even though the form holds the password, so a host
  // cannot read it back through the control.
  EXPECT_EQ(Get(0x13).bstrVal().str(), "");
  EXPECT_EQ(Get(0x26).bstrVal().str(), "") << "ErrorMessage";
  EXPECT_EQ(Get(0x28).bstrVal().str(), "") << "LoginState";
  EXPECT_FALSE(Get(0x29).ToBool()) << "LoginDone";
  EXPECT_FALSE(Get(0x1).ToBool()) << "Visible";
  EXPECT_NE(Get(0x2c).ToInt(), 0) << "Window";
  // Without a session these properties still return S_OK, as Get checks, and hand out a null
  // object pointer; a host has to test the pointer and not the result code.
  EXPECT_TRUE(Get(0x22).pdispVal() == nullptr) << "Ovra without a session";
  EXPECT_TRUE(Get(0x21).pdispVal() == nullptr) << "Application without a session";
  EXPECT_TRUE(Get(0x23).pdispVal() != nullptr) << "ConnectionsApp";
  // Login stores the three values and switches the automatic login on.
  EXPECT_EQ(Call(0x16, DISPATCH_METHOD, {Variant("Main"), Variant("ann"), Variant("pw")}), S_OK);
  EXPECT_EQ(Window().Database, "Main");
  EXPECT_EQ(Window().userName, "ann");
  EXPECT_TRUE(Window().AutoLogin);
  // Login returns after storing its values and starting the timer; the login itself is not carried
  // out inside the call.
  EXPECT_TRUE(Window().Timer1->isActive());
}

TEST_F(EmbeddingAx, TheFontIsAnOleFontObjectAndPutsCopyItIntoTheForm) {
  // Fetched before the other font is put, and used again at the end. It has to remain the form's
  // own font object after that put.
  Variant font = Get(-512);
  ASSERT_EQ(font.vt(), VT_DISPATCH);
  TFontDesc desc;
  desc.name = "Courier";
  desc.size = 14;
  desc.italic = true;
  ComPtr<IFontDisp> given = CreateFontObject(desc);
  // The name, size and style of the given object are copied into the form, so the form does not
  // become tied to the host's object.
  EXPECT_EQ(Call(-512, DISPATCH_PROPERTYPUTREF, {Variant(static_cast<IDispatch*>(given.Get()))}), S_OK);
  EXPECT_EQ(Window().font().family().toStdString(), "Courier");
  EXPECT_TRUE(Window().font().italic());
  EXPECT_EQ(Window().font().pointSizeF(), 14);
  // A put through the form's own font object changes the form too.
  DISPID put = DISPID_PROPERTYPUT;
  Variant bold(true);
  // Built by hand because this call goes to the font object and not to the control that Call
  // addresses. A put needs its single value named DISPID_PROPERTYPUT here too.
  DISPPARAMS params{&bold, &put, 1, 1};
  EXPECT_EQ(
      font.pdispVal()->Invoke(DISPID_FONT_BOLD, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
      S_OK);
  EXPECT_TRUE(Window().font().bold());
  EXPECT_NE(Put(-512, Variant(3)), S_OK) << "a number is no font";
}

TEST_F(EmbeddingAx, ShowFlagsUnchangedDoNothingAndWhileHiddenAreOnlyStored) {
  EXPECT_EQ(Put(0x11, Variant(-1)), S_OK);
  // The two flags are read back together as 2 + 16 = 18, while the window stays hidden: storing
  // the flags must not show it.
  EXPECT_EQ(Put(0x11, Variant(2 | 16)), S_OK);
  EXPECT_EQ(Get(0x11).ToInt(), 18);
  EXPECT_FALSE(Window().isVisible());
}

TEST_F(EmbeddingAx, ConfigNameBeforeAndAfterALoginAttempt) {
  ASSERT_EQ(Put(0x27, Variant("Demo")), S_OK) << "before a login the name is only stored";
  EXPECT_EQ(Get(0x27).bstrVal().str(), "Demo");
  Window().EmbeddedLogin();  // AutoLogin is off: the attempt does nothing but count
  ASSERT_TRUE(Window().LoginAttempted());
  // Once a login has been attempted, a put looks the name up at once and fails with the name in
  // its message. Before the attempt any name is taken unchecked.
  EXPECT_EQ(Put(0x27, Variant("Nowhere")), DISP_E_EXCEPTION);
  EXPECT_EQ(error_, "No configuration with the name 'Nowhere' was found.");
  TQvConfiguration session;
  Window().SetSession(&session);
  // The very name that was accepted at the start is refused now, with a different message: a
  // loaded session rules out the change before the name matters.
  EXPECT_EQ(Put(0x27, Variant("Demo")), DISP_E_EXCEPTION);
  EXPECT_EQ(error_, "Configuration already loaded.");
}

TEST_F(EmbeddingAx, ControlLookupsAndPlacement) {
  auto* label = new QLabel("x", Window().centralWidget());
  label->setObjectName("StatusLabel");
  // Left 10, top 20, width 30 and height 40 give a right edge of 10 + 30 = 40 and a bottom of 20 +
  // 40 = 60, the numbers expected below.
  label->setGeometry(10, 20, 30, 40);
  struct TCase {
    DISPID id;
    std::string name;
    int expected;
  };
  // The first row spells the name in lower case, so the lookup must ignore case. The last row asks
  // for a control that does not exist, which is answered with 0 and S_OK and not with an error.
  for (const TCase& c : std::vector<TCase>{{0x1a, "statuslabel", 10},
                                           {0x1b, "StatusLabel", 20},
                                           {0x1c, "StatusLabel", 40},
                                           {0x1d, "StatusLabel", 60},
                                           {0x1e, "StatusLabel", 30},
                                           {0x1f, "StatusLabel", 40},
                                           {0x1a, "Missing", 0}}) {
    SCOPED_TRACE(c.name);
    // Starts at a value that no row expects, so that the 0 for the missing control proves the
    // argument was written and not just left alone.
    std::int32_t value = -5;
    EXPECT_EQ(Call(c.id, DISPATCH_METHOD, {Variant(c.name), Variant::ByRef(VT_I4, &value)}), S_OK);
    EXPECT_EQ(value, c.expected);
  }
  // The placement comes as one array in the order top, left, bottom, right. An unknown name still
  // gives an array of four elements, all zero, so a host can index it without a check.
  for (const auto& [name, expected] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"StatusLabel", {20, 10, 60, 40}}, {"Missing", {0, 0, 0, 0}}}) {
    Variant placement;
    EXPECT_EQ(Call(0x20, DISPATCH_METHOD, {Variant(name), Variant::ByRef(&placement)}), S_OK);
    ASSERT_TRUE(placement.IsArray());
    std::vector<int> got;
    for (LONG i = 0; i < 4; ++i) got.push_back(placement.parray()->Get({i}).ToInt());
    EXPECT_EQ(got, expected) << name;
  }
}

TEST_F(EmbeddingAx, DisplayArrowPointsItsTipAtTheTargetAndRestartsItsTimer) {
  Window().resize(400, 300);
  auto* label = new QLabel("x", &Window());
  label->setObjectName("Target");
  label->setGeometry(100, 50, 40, 20);
  // Nothing for an unknown name, or a numeric x with a string y.
  EXPECT_EQ(Call(0x19, DISPATCH_METHOD, {Variant(0), Variant("Nowhere"), Variant(0)}), S_OK);
  EXPECT_EQ(Call(0x19, DISPATCH_METHOD, {Variant(0), Variant(30), Variant("40")}), S_OK);
  EXPECT_EQ(control_->ArrowWindow(), nullptr);

  EXPECT_EQ(Call(0x19, DISPATCH_METHOD, {Variant(2), Variant(100), Variant(60)}), S_OK);
  TArrowWindow* arrow = control_->ArrowWindow();
  ASSERT_NE(arrow, nullptr);
  // The form itself was never shown, so isVisible() would be false for any child. isVisibleTo asks
  // whether the arrow would appear along with the form.
  EXPECT_TRUE(arrow->isVisibleTo(&Window()));
  // The window's corner is not the target. Its position is the target minus the tip offset of the
  // chosen arrow, so adding the offset has to give back the requested point.
  EXPECT_EQ(arrow->pos() + TArrowWindow::TipOffset(2), QPoint(100, 60));
  EXPECT_EQ(arrow->size(), QSize(50, 32));
  // The arrow lies on top of the form's controls, and mouse input has to pass through it to the
  // control it points at.
  EXPECT_TRUE(arrow->testAttribute(Qt::WA_TransparentForMouseEvents));

  // A second arrow within the 5 seconds moves the same window to a control's centre.
  EXPECT_EQ(Call(0x19, DISPATCH_METHOD, {Variant(0), Variant("target"), Variant()}), S_OK);
  EXPECT_EQ(control_->ArrowWindow(), arrow);
  // The label spans 100 to 140 across and 50 to 70 down, so its centre is (100 + 20, 50 + 10) =
  // (120, 60). The name alone fixes the point, which is why the last argument can be empty.
  EXPECT_EQ(arrow->pos() + TArrowWindow::TipOffset(0), QPoint(120, 60));
  EXPECT_TRUE(arrow->TimerActive());
}

TEST_F(EmbeddingAx, EventsReachTheSinkAndNothingHappensWithoutOne) {
  Window().SetProgressText("Opening quorvia database...");  // no sink yet: nothing to call
  ComPtr<TEventSink> sink = Connect<TEventSink>(qv98::IEmbeddingEvents::kIID);
  Window().SetProgressText("Setting up menus...");
  Window().HostEvents()->LoginFailed("Login failed: no database");
  // Two calls and not three: the progress text set before the sink connected is lost and is not
  // sent again later.
  ASSERT_EQ(sink->calls.size(), 2u);
  EXPECT_EQ(sink->calls[0].first, qv98::IEmbeddingEvents::DISPID_OnLoginState);
  EXPECT_EQ(sink->calls[0].second[0].bstrVal().str(), "Setting up menus...");
  EXPECT_FALSE(sink->calls[0].second[1].ToBool());
  EXPECT_EQ(sink->calls[1].first, qv98::IEmbeddingEvents::DISPID_OnLoginFailed);
  EXPECT_EQ(sink->calls[1].second[0].bstrVal().str(), "Login failed: no database");

  // A key press: the host's answer replaces the character, 0 swallows it.
  Window().show();
  QApplication::setActiveWindow(&Window());
  sink->key_answer = 'B';
  QTest::keyClick(&Window(), Qt::Key_A, Qt::NoModifier);
  ASSERT_FALSE(sink->calls.empty());
  bool pressed = false;
  for (const auto& [id, args] : sink->calls)
    if (id == qv98::IEmbeddingEvents::DISPID_OnKeyPress) pressed = args[0].ToInt() == 'a';
  EXPECT_TRUE(pressed);
}

TEST_F(EmbeddingAx, TheForegroundSinkMustAnswerItsInterfaceAndHearsTheModalState) {
  // A sink that answers only IDispatch is turned away with CONNECT_E_CANNOTCONNECT, and a refused
  // sink does not use up the place: the right one connects next. After that the point is full, and
  // a further sink gets CONNECT_E_ADVISELIMIT.
  Connect<TPlainSink>(qv98::IAllowSetForegroundWindow::kIID, CONNECT_E_CANNOTCONNECT);
  ComPtr<TForegroundSink> sink = Connect<TForegroundSink>(qv98::IAllowSetForegroundWindow::kIID);
  Connect<TForegroundSink>(qv98::IAllowSetForegroundWindow::kIID, CONNECT_E_ADVISELIMIT);
  InstallMainWindows();
  { TModalStateGuard modal(&Window()); }
  UninstallMainWindows();
  // The guard both enters and leaves the modal state, but the sink hears a single call for the
  // pair, carrying the id of this process.
  ASSERT_EQ(sink->calls.size(), 1u);
  EXPECT_EQ(sink->calls[0].first, qv98::IAllowSetForegroundWindow::DISPID_AllowSetForegroundWindow);
  EXPECT_EQ(sink->calls[0].second[0].ToInt(), static_cast<int>(QCoreApplication::applicationPid()));
}

TEST_F(EmbeddingAx, CloseIsRefusedByANotebookUnlessTheHostSaysNoSave) {
  TChildWindows windows;
  // The services are shared by the whole process and windows is a local, so the former pointer is
  // kept and put back at the end; otherwise later tests would reach a destroyed object.
  ISessionChildWindows* before = MainWindowServices().ChildWindows;
  MainWindowServices().ChildWindows = &windows;
  TQvConfiguration session;
  Window().SetSession(&session);
  auto ole = unknown_.As<IOleObject>();
  // Saving if dirty lets the notebook be asked, and its refusal ends the close with E_ABORT before
  // anything is torn down.
  EXPECT_EQ(ole->Close(OLECLOSE_SAVEIFDIRTY), E_ABORT);
  EXPECT_EQ(windows.notebook.asked, 1);
  EXPECT_NE(control_->Window(), nullptr) << "the control stays alive";
  // Without saving, CloseQuery is skipped and the notebook is closed outright, so the count of
  // questions stays at the 1 from the first attempt.
  EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(windows.notebook.asked, 1) << "no notebook is asked about its changes";
  EXPECT_EQ(windows.notebook.closed, 1);
  MainWindowServices().ChildWindows = before;
}

TEST_F(EmbeddingAx, TheWindowPublishesItsClientSizeAndTheVersionMostSignificantFirst) {
  Window().resize(300, 200);
  EXPECT_EQ(GetPropValue(Window(), "RealEstateWidth").ToInt(), Window().RealEstateWidth());
  EXPECT_EQ(GetPropValue(Window(), "RealEstateHeight").ToInt(), Window().RealEstateHeight());
  EXPECT_EQ(GetPropValue(Window(), "VersionStr").ToString(), GetVersionString(true));
  const TFileVersion version = ProgramVersion();
  const std::vector<std::pair<const char*, int>> numbers = {{"VersionRelease", version.Major},
                                                            {"VersionMajor", version.Minor},
                                                            {"VersionMinor", version.Release},
                                                            {"VersionBuild", version.Build}};
  for (const auto& [name, number] : numbers) EXPECT_EQ(GetPropValue(Window(), name).ToInt(), number) << name;
  // The published numbers can only be read; a write raises EPropertyError and is not silently
  // ignored.
  EXPECT_THROW(SetPropValue(Window(), "VersionBuild", Variant(1)), EPropertyError);
}

}  // namespace
}  // namespace qv::app
