/*
 * Presents a TEmbedding window as a COM control that a host can embed, drive through properties
 * and methods, and listen to. Calls from the host mostly run inside Guarded, which turns
 * exceptions into HRESULTs, and reach the window through Form(), which raises when the window is
 * gone. In the other direction TEmbeddingAxFilter picks up the window's Qt events and the window
 * reports its login progress to the control; both leave through the connection point events_. The
 * window can disappear before the control does, so window_ has to be tested wherever Form() is not
 * used. Controls come from one factory, registered with the COM server on first use.
 */
#include "shell/app/embedding_ax.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <array>
#include <utility>

#include "automation/auto_object_factory.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "foundation/gui/ole_control_values.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"
#include "platform/com/font_object.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/com/variant_convert.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"
#include "shell/app/arrow_window.h"
#include "shell/app/connection_app.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/embedding.h"
#include "shell/window_message.h"

namespace qv::app {

// The window's events that reach the host: activation, clicks, keys, painting and the host's
// activation message.
class TEmbeddingAxFilter : public QObject {
public:
  explicit TEmbeddingAxFilter(TEmbeddingAx& control) : control_(control) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    TEmbedding* window = control_.Window();
    // Once the window is released, `window` is null and differs from `watched`, so the code below
    // can rely on a live window.
    if (watched != window) return false;
    if (event->type() == TWindowMessageEvent::TypeOf(kMsgExternalActivate)) {
      // Only the low byte of WParam carries the flag: 0x0101 activates, 0x0100 deactivates. The
      // message is consumed either way.
      if (TWindowMessageEvent* message = TWindowMessageEvent::Of(event))
        control_.DoExternalActivate((message->WParam() & 0xFF) != 0);
      return true;
    }
    // The host is told before the window handles the event itself. These cases return false, so
    // the window still gets the event; only a key press can be withheld.
    switch (event->type()) {
      case QEvent::WindowActivate:
        control_.Fire(qv98::IEmbeddingEvents::DISPID_OnActivate);
        // The window is fetched anew because the host's handler for OnActivate may have released
        // it.
        if (control_.Window()) control_.Window()->PrepareFirstVisible();
        break;
      case QEvent::WindowDeactivate: control_.Fire(qv98::IEmbeddingEvents::DISPID_OnDeactivate); break;
      case QEvent::MouseButtonRelease: control_.Fire(qv98::IEmbeddingEvents::DISPID_OnClick); break;
      case QEvent::MouseButtonDblClick: control_.Fire(qv98::IEmbeddingEvents::DISPID_OnDblClick); break;
      case QEvent::Paint: control_.Fire(qv98::IEmbeddingEvents::DISPID_OnPaint); break;
      case QEvent::KeyPress: return KeyPress(*window, static_cast<QKeyEvent&>(*event));
      default: break;
    }
    return false;
  }

private:
  // The host may replace the character (0: the key is swallowed).
  bool KeyPress(TEmbedding& window, QKeyEvent& event) {
    // The replacement sent below passes through this same filter, and replacing_ keeps it from
    // being reported to the host again. Keys without text, such as the arrow keys, and texts of
    // more than one UTF-16 unit go on unreported.
    if (replacing_ || event.text().size() != 1) return false;
    const char16_t character = event.text().at(0).unicode();
    // The event's argument is a signed 16-bit number, so a character above 0x7FFF turns negative:
    // 0xFF21 is sent as -223. The comparisons use the same type, and the cast to char16_t below
    // restores the character.
    const std::int16_t answer = control_.FireKeyPress(static_cast<std::int16_t>(character));
    if (answer == static_cast<std::int16_t>(character)) return false;
    if (answer == 0) return true;
    const QString text(QChar(static_cast<char16_t>(answer)));
    // Carries the new text with key code 0 and the old modifiers. If the host answers 'b' for 'a',
    // the window receives 'b' here, and the `true` below drops the 'a'.
    QKeyEvent replaced(QEvent::KeyPress, 0, event.modifiers(), text);
    replacing_ = true;
    QApplication::sendEvent(&window, &replaced);
    replacing_ = false;
    return true;
  }

  // A plain reference: the control's destructor removes this filter from the window before the
  // control is gone.
  TEmbeddingAx& control_;
  bool replacing_ = false;
};

namespace {

constexpr const char* kSource = "Embedding";

// COM's true is -1, not 1, so a bool cannot simply be cast.
VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Runs `body`, turning an exception into a failure HRESULT with its text.
template <class Body>
HRESULT Guarded(Body&& body) {
  try {
    body();
    return S_OK;
  } catch (...) {
    // Gets no exception object, so it has to be called here, while the exception is still being
    // handled. No exception may cross a COM boundary.
    return HandleSafeCallException(kSource, qv98::IEmbedding::kIID);
  }
}

// Stores a getter's result. A null `out` raises, which Guarded reports as E_POINTER. T is deduced
// from both arguments, so the value must have exactly the type `out` points to.
template <class T>
void Answer(T* out, T value) {
  if (!out) OleCheck(E_POINTER);
  *out = std::move(value);
}

// Answers with an interface pointer that the host must release, hence the AddRef; the caller of
// this function keeps its own reference. A null value is a valid answer and is stored as such.
void AnswerDispatch(IDispatch** out, IDispatch* value) {
  if (!out) OleCheck(E_POINTER);
  *out = value;
  if (value) value->AddRef();
}

// The target of DisplayArrow: a number pair, or the centre of a named control; (-1, -1) when
// neither.
QPoint ArrowTarget(QWidget& window, const Variant& x_pos, const Variant& y_pos) {
  // Script hosts often pass variables by reference, so the values behind them are looked at.
  const Variant& x = x_pos.Deref();
  const Variant& y = y_pos.Deref();
  auto numeric = [](const Variant& v) {
    const VARTYPE vt = v.vt();
    return IsIntegerVarType(vt) || vt == VT_R4 || vt == VT_R8 || vt == VT_CY || vt == VT_DECIMAL;
  };
  auto whole = [](const Variant& v) { return ChangeType(v, VT_I4).lVal(); };
  // A numeric x decides for the number pair. If y is then no number, it becomes -1, which
  // DisplayArrow takes as no target.
  if (numeric(x)) return {whole(x), numeric(y) ? whole(y) : -1};
  // With a control's name in x, y_pos is ignored. A control at x 40 that is 100 wide gives 90.
  if (x.IsString()) {
    if (QWidget* control = FindControlByName(window, x.bstrVal().str()))
      return {control->x() + control->width() / 2, control->y() + control->height() / 2};
  }
  return {-1, -1};
}

}  // namespace

// Compares the direct children first and then searches each child's subtree in turn, so a direct
// child wins over a deeper control of the same name. Case is ignored, and `window` itself is not
// compared. Answers null when nothing matches.
QWidget* FindControlByName(QWidget& window, const std::string& name) {
  const QList<QWidget*> children = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children)
    if (SameText(child->objectName().toStdString(), name)) return child;
  for (QWidget* child : children)
    if (QWidget* found = FindControlByName(*child, name)) return found;
  return nullptr;
}

// --- The control ---------------------------------------------------------------------------

TEmbeddingAx::TEmbeddingAx(TAutoObjectFactory* factory)
    : TAutoObject(factory),
      events_(*this, qv98::IEmbeddingEvents::kIID, TConnectionPoint::kNoLimit),
      foreground_(*this, qv98::IAllowSetForegroundWindow::kIID, 1) {
  // The window has no Qt parent, so the control's destructor deletes it if it still exists by
  // then.
  auto* window = new TEmbedding();
  window_ = window;
  // No login starts by itself until the host has had a chance to supply the values; Login and
  // put_AutoLogin change this.
  window->AutoLogin = false;
  window->setWindowFlag(Qt::FramelessWindowHint);
  window->setFocusPolicy(Qt::TabFocus);
  // From here on the window can call LoginState, LoginSucceeded, LoginFailed and
  // AllowSetForeground on this object.
  window->SetHostEvents(this);
  pixels_per_inch_ = window->logicalDpiY() > 0 ? window->logicalDpiY() : 96;
  filter_ = new TEmbeddingAxFilter(*this);
  // Owned by the window and deleted along with it.
  filter_->setParent(window);
  window->installEventFilter(filter_);
}

// The order matters. The filter goes first, so that closing and deleting the window fire no
// further window events. OnDestroy is fired while the window still exists, and the host events are
// unhooked before the delete, so the dying window cannot call back into a control that is being
// destroyed. If the window is already gone, OnDestroy is not fired.
TEmbeddingAx::~TEmbeddingAx() {
  if (TEmbedding* window = window_.data()) {
    window->removeEventFilter(filter_);
    if (QWidget* popup = QApplication::activePopupWidget(); popup && window->isAncestorOf(popup)) popup->close();
    Fire(qv98::IEmbeddingEvents::DISPID_OnDestroy);
    window->SetHostEvents(nullptr);
    delete window;
  }
}

// Raises instead of answering null, so callers need no check of their own but must run inside
// Guarded. Code outside Guarded tests window_ directly.
TEmbedding& TEmbeddingAx::Form() const {
  TEmbedding* window = window_.data();
  if (!window) throw Exception("TEmbeddingAx: The control's window has been released.");
  return *window;
}

HRESULT TEmbeddingAx::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                             EXCEPINFO* excep_info, UINT* arg_err) {
  // Either kind of property assignment is widened to both, so a host may write a property with or
  // without Set, whichever kind the type information declares. Reads and method calls keep their
  // flags.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) flags |= DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
  return TAutoObject::Invoke(id, iid, lcid, flags, params, result, excep_info, arg_err);
}

// A host's failure stops here; it must not travel back into the Qt event handling or the login
// code that caused the event.
void TEmbeddingAx::Fire(DISPID id, const std::vector<Variant>& args) {
  IgnoreFailure("a host's failing event handler is the host's", [&] { events_.FireDispatch(id, args); });
}

// Sends the key by reference, which is why it does not go through Fire. The sinks are called in
// turn on the same variable: if the first changes 97 to 98, the second is given 98, and the last
// value is the answer. Sinks without IDispatch are passed over, and one that fails does not keep
// the others from being called.
std::int16_t TEmbeddingAx::FireKeyPress(std::int16_t key) {
  for (const ComPtr<IUnknown>& sink : events_.Sinks()) {
    ComPtr<IDispatch> dispatch = sink.As<IDispatch>();
    if (!dispatch) continue;
    Variant argument = Variant::ByRef(VT_I2, &key);
    DISPPARAMS params{&argument, nullptr, 1, 0};
    IgnoreFailure("a host's failing event handler is the host's", [&] {
      dispatch->Invoke(qv98::IEmbeddingEvents::DISPID_OnKeyPress, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                       nullptr, nullptr);
    });
  }
  return key;
}

// This and the next two are called by the window through SetHostEvents and pass its login progress
// on to the host's sinks.
void TEmbeddingAx::LoginState(const std::string& text, bool done) {
  Fire(qv98::IEmbeddingEvents::DISPID_OnLoginState, {Variant(text), Variant(done)});
}
void TEmbeddingAx::LoginSucceeded(const std::string& root_name) {
  Fire(qv98::IEmbeddingEvents::DISPID_OnLoginSucceeded, {Variant(root_name)});
}
void TEmbeddingAx::LoginFailed(const std::string& message) {
  Fire(qv98::IEmbeddingEvents::DISPID_OnLoginFailed, {Variant(message)});
}
// Goes out over foreground_, a connection point of its own that takes a single sink, and not over
// events_. The process id is narrowed to the int the call carries.
void TEmbeddingAx::AllowSetForeground(qint64 pid) {
  IgnoreFailure("the host's foreground call may fail", [&] {
    foreground_.FireDispatch(qv98::IAllowSetForegroundWindow::DISPID_AllowSetForegroundWindow,
                             {Variant(static_cast<int>(pid))});
  });
}

// Reached both from the window's message and from the host's ExternalActivate. It does nothing
// when the window is gone or being destroyed.
void TEmbeddingAx::DoExternalActivate(bool active) {
  TEmbedding* window = window_.data();
  if (!window || window->Destroying()) return;
  if (active) {
    // The window becomes the current one: its menus follow the active notebook.
    window->Post(TMessage{kMsgRefreshMenus});
  } else if (QWidget* popup = QApplication::activePopupWidget(); popup && window->isAncestorOf(popup)) {
    // An open menu of this window must not stay up once the host has turned elsewhere. Popups that
    // belong to other windows are left alone.
    popup->close();
  }
  // Takes the activation only if the window has no Desktop().
  if (!window->Desktop() && active) window->activateWindow();
}

// --- IEmbedding: the form's properties

HRESULT TEmbeddingAx::get_Visible(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(Form().isVisible())); });
}
HRESULT TEmbeddingAx::put_Visible(VARIANT_BOOL Value) {
  // Compared with VARIANT_FALSE, not VARIANT_TRUE, so a host that passes 1 instead of -1 still
  // means true. The other Boolean setters do the same.
  return Guarded([&] { Form().setVisible(Value != VARIANT_FALSE); });
}
HRESULT TEmbeddingAx::get_AutoScroll(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(auto_scroll_)); });
}
HRESULT TEmbeddingAx::put_AutoScroll(VARIANT_BOOL Value) {
  // Only keeps the value for the getter, as the setters of AxBorderStyle, KeyPreview,
  // PixelsPerInch, PrintScale, Scaled, HelpFile and DoubleBuffered do. None of them touches the
  // window, so they also work after it is released.
  return Guarded([&] { auto_scroll_ = Value != VARIANT_FALSE; });
}
HRESULT TEmbeddingAx::get_AutoSize(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(auto_size_)); });
}
HRESULT TEmbeddingAx::put_AutoSize(VARIANT_BOOL Value) {
  return Guarded([&] {
    // Switching it on fits the window to its contents once, at this moment; switching it off
    // leaves the size as it is.
    auto_size_ = Value != VARIANT_FALSE;
    if (auto_size_) Form().adjustSize();
  });
}
HRESULT TEmbeddingAx::get_AxBorderStyle(qv98::TxActiveFormBorderStyle* Value) {
  return Guarded([&] { Answer(Value, border_style_); });
}
HRESULT TEmbeddingAx::put_AxBorderStyle(qv98::TxActiveFormBorderStyle Value) {
  return Guarded([&] { border_style_ = Value; });
}
HRESULT TEmbeddingAx::get_Caption(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(Form().windowTitle().toStdString())); });
}
HRESULT TEmbeddingAx::put_Caption(const BStr& Value) {
  return Guarded([&] { Form().setWindowTitle(QString::fromStdString(Value.str())); });
}
HRESULT TEmbeddingAx::get_Color(std::uint32_t* Value) {
  return Guarded([&] { Answer(Value, OleColor(Form().palette().color(QPalette::Window))); });
}
HRESULT TEmbeddingAx::put_Color(std::uint32_t Value) {
  return Guarded([&] {
    TEmbedding& form = Form();
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, QtColor(Value));
    form.setPalette(palette);
    // Makes Qt fill the window with the palette's colour before painting.
    form.setAutoFillBackground(true);
  });
}
HRESULT TEmbeddingAx::get_Font(IDispatch** Value) {
  return Guarded([&] {
    // The host may keep the font object longer than the window lives. The callback therefore holds
    // a guarded pointer, and changes made after the window is gone are dropped.
    QPointer<TEmbedding> window = window_;
    ComPtr<IFontDisp> font = CreateFontObject(FontDescOf(Form().font()), [window](const TFontDesc& desc) {
      if (window) window->setFont(QtFont(desc));
    });
    // Takes a reference for the host, since `font` gives up its own at the end of the block.
    AnswerDispatch(Value, font.Get());
  });
}
HRESULT TEmbeddingAx::put_Font(IDispatch* Value) {
  return Guarded([&] {
    TFontDesc desc = FontDescOf(Form().font());
    // A font object that cannot be read raises here, before setFont, so the window keeps its font.
    OleCheck(ReadFontObject(Value, desc));
    Form().setFont(QtFont(desc));
  });
}
// Assigning with or without Set does the same: the font's values are copied to the window.
HRESULT TEmbeddingAx::putref_Font(IDispatch* Value) { return put_Font(Value); }
HRESULT TEmbeddingAx::get_KeyPreview(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(key_preview_)); });
}
HRESULT TEmbeddingAx::put_KeyPreview(VARIANT_BOOL Value) {
  return Guarded([&] { key_preview_ = Value != VARIANT_FALSE; });
}
HRESULT TEmbeddingAx::get_PixelsPerInch(std::int32_t* Value) {
  return Guarded([&] { Answer(Value, pixels_per_inch_); });
}
HRESULT TEmbeddingAx::put_PixelsPerInch(std::int32_t Value) {
  return Guarded([&] { pixels_per_inch_ = Value; });
}
HRESULT TEmbeddingAx::get_PrintScale(std::int32_t* Value) {
  return Guarded([&] { Answer(Value, print_scale_); });
}
HRESULT TEmbeddingAx::put_PrintScale(std::int32_t Value) {
  return Guarded([&] { print_scale_ = Value; });
}
HRESULT TEmbeddingAx::get_Scaled(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(scaled_)); });
}
HRESULT TEmbeddingAx::put_Scaled(VARIANT_BOOL Value) {
  return Guarded([&] { scaled_ = Value != VARIANT_FALSE; });
}
HRESULT TEmbeddingAx::get_Active(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(Form().isActiveWindow())); });
}
HRESULT TEmbeddingAx::get_DropTarget(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(Form().acceptDrops())); });
}
HRESULT TEmbeddingAx::put_DropTarget(VARIANT_BOOL Value) {
  return Guarded([&] { Form().setAcceptDrops(Value != VARIANT_FALSE); });
}
HRESULT TEmbeddingAx::get_HelpFile(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(help_file_)); });
}
HRESULT TEmbeddingAx::put_HelpFile(const BStr& Value) {
  return Guarded([&] { help_file_ = Value.str(); });
}
HRESULT TEmbeddingAx::get_DoubleBuffered(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(double_buffered_)); });
}
HRESULT TEmbeddingAx::put_DoubleBuffered(VARIANT_BOOL Value) {
  return Guarded([&] { double_buffered_ = Value != VARIANT_FALSE; });
}
HRESULT TEmbeddingAx::get_VisibleDockClientCount(std::int32_t* Value) {
  return Guarded([&] {
    std::int32_t count = 0;
    // Searches all levels below the window. isVisible is false for a dock inside a hidden window,
    // so the count is 0 until the window is shown. Of three docks in a visible window, one hidden
    // and one floating, 1 is counted.
    for (QDockWidget* dock : Form().findChildren<QDockWidget*>())
      if (dock->isVisible() && !dock->isFloating()) ++count;
    Answer(Value, count);
  });
}
HRESULT TEmbeddingAx::get_Enabled(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(Form().isEnabled())); });
}
HRESULT TEmbeddingAx::put_Enabled(VARIANT_BOOL Value) {
  return Guarded([&] { Form().setEnabled(Value != VARIANT_FALSE); });
}
HRESULT TEmbeddingAx::get_Cursor(std::int16_t* Value) {
  return Guarded([&] { Answer(Value, cursor_); });
}
HRESULT TEmbeddingAx::put_Cursor(std::int16_t Value) {
  return Guarded([&] {
    // Kept so that the getter answers with the host's own code instead of working it out from the
    // Qt cursor.
    cursor_ = Value;
    ApplyCursorCode(Form(), Value);
  });
}

// --- IEmbedding: the login values and the window's state

HRESULT TEmbeddingAx::get_url(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(Form().url)); });
}
HRESULT TEmbeddingAx::put_url(const BStr& Value) {
  return Guarded([&] { Form().url = Value.str(); });
}
HRESULT TEmbeddingAx::get_OCFURL(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(Form().OCFURL)); });
}
HRESULT TEmbeddingAx::put_OCFURL(const BStr& Value) {
  return Guarded([&] {
    TEmbedding& form = Form();
    form.OCFURL = Value.str();
    // A new address makes an earlier download obsolete. A visible window is sent the download
    // message at once; for a hidden one only the flag is reset.
    form.OCFDownloaded = false;
    if (form.isVisible()) form.Post(TMessage{kMsgOcfDownload});
  });
}
HRESULT TEmbeddingAx::get_ShowFlags(std::int32_t* Value) {
  return Guarded([&] { Answer(Value, Form().ShowFlags); });
}
HRESULT TEmbeddingAx::put_ShowFlags(std::int32_t Value) {
  return Guarded([&] {
    TEmbedding& form = Form();
    // Setting the same flags again does not rebuild anything. On a hidden window the new flags are
    // only stored.
    if (form.ShowFlags == Value) return;
    form.ShowFlags = Value;
    if (form.isVisible()) form.Steps().ApplyShowFlags();
  });
}
HRESULT TEmbeddingAx::get_userName(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(Form().userName)); });
}
HRESULT TEmbeddingAx::put_userName(const BStr& Value) {
  return Guarded([&] { Form().userName = Value.str(); });
}
HRESULT TEmbeddingAx::get_password(BStr* Value) {
  return Guarded([&] {
    // Called only for its check, so that a released window is reported as an error. The stored
    // password is not handed back: the answer is an empty string whatever put_password was given.
    Form();
    Answer(Value, BStr());
  });
}
HRESULT TEmbeddingAx::put_password(const BStr& Value) {
  return Guarded([&] { Form().password = Value.str(); });
}
HRESULT TEmbeddingAx::get_Database(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(Form().Database)); });
}
HRESULT TEmbeddingAx::put_Database(const BStr& Value) {
  return Guarded([&] { Form().Database = Value.str(); });
}
HRESULT TEmbeddingAx::get_AutoLogin(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(Form().AutoLogin)); });
}
HRESULT TEmbeddingAx::put_AutoLogin(VARIANT_BOOL Value) {
  return Guarded([&] { Form().AutoLogin = Value != VARIANT_FALSE; });
}
// Stores the values before starting the timer, because the login itself happens later. S_OK
// therefore says only that it was requested; the host learns the outcome from the login events or
// from LoginState and LoginDone.
HRESULT TEmbeddingAx::Login(const BStr& Database, const BStr& userName, const BStr& password) {
  return Guarded([&] {
    TEmbedding& form = Form();
    form.Database = Database.str();
    form.userName = userName.str();
    form.password = password.str();
    form.AutoLogin = true;
    form.Timer1->start();
  });
}
HRESULT TEmbeddingAx::get_ShowSplash(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(Form().ShowSplash())); });
}
HRESULT TEmbeddingAx::put_ShowSplash(VARIANT_BOOL Value) {
  return Guarded([&] { Form().SetShowSplash(Value != VARIANT_FALSE); });
}
HRESULT TEmbeddingAx::get_GuaranteeLoad(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(Form().GuaranteeLoad)); });
}
HRESULT TEmbeddingAx::put_GuaranteeLoad(VARIANT_BOOL Value) {
  return Guarded([&] { Form().GuaranteeLoad = Value != VARIANT_FALSE; });
}
HRESULT TEmbeddingAx::get_ShowDialog(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(Form().ShowDialog())); });
}
HRESULT TEmbeddingAx::put_ShowDialog(VARIANT_BOOL Value) {
  return Guarded([&] { Form().SetShowDialog(Value != VARIANT_FALSE); });
}
HRESULT TEmbeddingAx::get_ErrorMessage(BStr* aError) {
  return Guarded([&] { Answer(aError, BStr()); });
}
HRESULT TEmbeddingAx::get_ConfigName(BStr* aConfigName) {
  return Guarded([&] { Answer(aConfigName, BStr(Form().ConfigName)); });
}
HRESULT TEmbeddingAx::put_ConfigName(const BStr& aConfigName) {
  // Before a login attempt this only stores the name. After one it chooses the configuration to
  // load, which is possible just once: with a configuration already loaded, the call fails.
  return Guarded([&] {
    TEmbedding& form = Form();
    const std::string name = aConfigName.str();
    form.ConfigName = name;
    if (!form.LoginAttempted()) return;
    if (form.Configuration()) throw Exception("Configuration already loaded.");
    // Both are checked: a session must be found under the name, and the window must have a
    // configuration afterwards.
    if (!FindSessionByName(name, &form) || !form.Configuration())
      throw Exception("No configuration with the name '" + name + "' was found.");
    // From now on the getter answers with the name the configuration itself carries, not with what
    // the host typed.
    form.ConfigName = form.Configuration()->GetRootName();
  });
}
HRESULT TEmbeddingAx::get_LoginState(BStr* aLoginState) {
  return Guarded([&] { Answer(aLoginState, BStr(Form().LoginState())); });
}
HRESULT TEmbeddingAx::get_LoginDone(VARIANT_BOOL* aLoginDone) {
  return Guarded([&] { Answer(aLoginDone, Bool(Form().LoginDone())); });
}
HRESULT TEmbeddingAx::ShutdownControl() {
  return Guarded([&] {
    TEmbedding& form = Form();
    // An open menu is closed first, so that it does not stay up over a closing window.
    if (QWidget* popup = QApplication::activePopupWidget(); popup && form.isAncestorOf(popup)) popup->close();
    form.close();
  });
}
HRESULT TEmbeddingAx::ExternalActivate(VARIANT_BOOL aActive) {
  return Guarded([&] {
    // DoExternalActivate passes over a missing window in silence, so this call makes the host see
    // an error instead.
    Form();
    DoExternalActivate(aActive != VARIANT_FALSE);
  });
}
HRESULT TEmbeddingAx::get_Window(std::int32_t* aHandle) {
  // winId creates the native window if there is none yet. The cast fits the interface's 32-bit
  // handle; X11 window ids and the significant part of Windows handles are no wider.
  return Guarded([&] { Answer(aHandle, static_cast<std::int32_t>(Form().winId())); });
}

// --- IEmbedding: arrows, control lookups and the session's objects

HRESULT TEmbeddingAx::DisplayArrow(std::int32_t WhichArrow, const Variant& xPos, const Variant& yPos) {
  return Guarded([&] {
    TEmbedding& form = Form();
    const QPoint target = ArrowTarget(form, xPos, yPos);
    // No usable target is not an error: the host gets S_OK and no arrow. A numeric x of 120 with a
    // y that is no number gives (120, -1) and ends here.
    if (target.x() < 0 || target.y() < 0) return;
    // Made on first use and then reused. The form is its parent and deletes it.
    if (!arrow_) arrow_ = new TArrowWindow(&form);
    arrow_->SetArrow(WhichArrow);
    arrow_->ShowAt(target.x(), target.y());
  });
}

namespace {
// One of the control lookups: `measure` of the named control, 0 when not found.
template <class Measure>
HRESULT ControlMeasure(TEmbeddingAx& control, const BStr& name, std::int32_t* value, Measure measure) {
  return Guarded([&] {
    // The result is set to 0 before anything can fail, so the host never reads an undefined value.
    // An unknown name also answers 0 with S_OK, which looks the same as a real 0.
    if (!value) OleCheck(E_POINTER);
    *value = 0;
    TEmbedding* window = control.Window();
    if (!window) throw Exception("TEmbeddingAx: The control's window has been released.");
    if (QWidget* found = FindControlByName(*window, name.str())) *value = measure(*found);
  });
}
}  // namespace

// Left, Top, Right and Bottom count from the control's direct parent widget.
HRESULT TEmbeddingAx::ControlLeft(const BStr& ControlName, std::int32_t* aValue) {
  return ControlMeasure(*this, ControlName, aValue, [](QWidget& w) { return w.x(); });
}
HRESULT TEmbeddingAx::ControlTop(const BStr& ControlName, std::int32_t* aValue) {
  return ControlMeasure(*this, ControlName, aValue, [](QWidget& w) { return w.y(); });
}
HRESULT TEmbeddingAx::ControlRight(const BStr& ControlName, std::int32_t* aValue) {
  // The first column beyond the control: x 10 and width 50 give 60, where QRect::right would give
  // 59. ControlBottom counts the same way.
  return ControlMeasure(*this, ControlName, aValue, [](QWidget& w) { return w.x() + w.width(); });
}
HRESULT TEmbeddingAx::ControlBottom(const BStr& ControlName, std::int32_t* aValue) {
  return ControlMeasure(*this, ControlName, aValue, [](QWidget& w) { return w.y() + w.height(); });
}
HRESULT TEmbeddingAx::ControlWidth(const BStr& ControlName, std::int32_t* aValue) {
  return ControlMeasure(*this, ControlName, aValue, [](QWidget& w) { return w.width(); });
}
HRESULT TEmbeddingAx::ControlHeight(const BStr& ControlName, std::int32_t* aValue) {
  return ControlMeasure(*this, ControlName, aValue, [](QWidget& w) { return w.height(); });
}
HRESULT TEmbeddingAx::ControlPlacement(const BStr& ControlName, Variant* aValue) {
  return Guarded([&] {
    if (!aValue) OleCheck(E_POINTER);
    // The order is top, left, bottom, right. A control at x 10, y 20, 50 wide and 30 high gives
    // 20, 10, 50, 60; an unknown name gives four zeros.
    std::array<int, 4> place{0, 0, 0, 0};
    if (QWidget* found = FindControlByName(Form(), ControlName.str()))
      place = {found->y(), found->x(), found->y() + found->height(), found->x() + found->width()};
    // The elements are variants and not plain integers because script languages such as VBScript
    // can index only arrays of variants.
    std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, 4);
    for (LONG i = 0; i < 4; ++i) array->Put({i}, Variant(place[static_cast<std::size_t>(i)]));
    *aValue = Variant::FromArray(std::move(array));
  });
}
HRESULT TEmbeddingAx::get_Application(IDispatch** aValue) {
  return Guarded([&] {
    // Checks the pointer and stores null before the rest. No configuration yet is a normal state
    // and answers null with S_OK, while a loaded one without an Application object is reported as
    // a failure.
    AnswerDispatch(aValue, nullptr);
    TQvConfiguration* session = Form().Configuration();
    if (!session) return;
    IApplicationObject* application = MainWindowServices().Application;
    IDispatch* dispatch = application ? application->ApplicationDispatch(*session) : nullptr;
    if (!dispatch) throw EOleSysError("The session's Application object is not available.", E_NOTIMPL);
    AnswerDispatch(aValue, dispatch);
  });
}
HRESULT TEmbeddingAx::get_Ovra(IDispatch** aValue) {
  return Guarded([&] {
    // The answer stays null, with S_OK, while the configuration has no script environment.
    AnswerDispatch(aValue, nullptr);
    if (TOvraEnvironment* environment = EnvironmentOf(Form().Configuration()))
      AnswerDispatch(aValue, environment->GetOvraIntf());
  });
}
HRESULT TEmbeddingAx::get_ConnectionsApp(IDispatch** aValue) {
  return Guarded([&] {
    // Does not touch the window, so it also works once that is released. `app` holds its reference
    // until AnswerDispatch has taken one for the host.
    ComPtr<IDispatch> app = GetConnectionApp().As<IDispatch>();
    AnswerDispatch(aValue, app.Get());
  });
}

// --- Connection points

HRESULT TEmbeddingAx::EnumConnectionPoints(IEnumConnectionPoints** enumerator) {
  return MakeConnectionPointEnumerator({&events_, &foreground_}, enumerator);
}
// Offers the two points the enumerator lists: events_ for the control's events and foreground_ for
// the foreground request. The point found carries a reference that the caller must release; for
// any other interface the pointer is null.
HRESULT TEmbeddingAx::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  for (TConnectionPoint* p : {&events_, &foreground_})
    if (p->Iid() == iid) {
      *point = p;
      p->AddRef();
      return S_OK;
    }
  return CONNECT_E_NOCONNECTION;
}

// --- IOleObject and IOleInPlaceActiveObject

HRESULT TEmbeddingAx::Close(DWORD option) {
  TEmbedding* window = window_.data();
  if (!window) return S_OK;
  // Set before the session windows are closed, so that it already holds while they close.
  if (option == OLECLOSE_NOSAVE) window->CloseWithoutSaving = true;
  const HRESULT hr = window->CloseSessionWindows();
  // If the session windows cannot be closed, the window stays visible and the host gets the
  // reason. On success it is only hidden, as the control's destructor deletes it.
  if (FAILED(hr)) return hr;
  window->hide();
  return S_OK;
}

HRESULT TEmbeddingAx::DoVerb(std::int32_t verb, std::int64_t parent) {
  return Guarded([&] {
    TEmbedding& form = Form();
    // Hiding is the one verb with a meaning of its own; the others all show the window.
    if (verb == OLEIVERB_HIDE) {
      form.hide();
      return;
    }
    // Only X11 embeds a window of another process (XEmbed); elsewhere the control stays a
    // top-level window of its own.
    if (parent != 0 && QGuiApplication::platformName() == "xcb") {
      // Called for its effect: it creates the native window, without which windowHandle() would be
      // null. The move into the host's container comes before show(), so the window does not first
      // appear on its own. If the container cannot be wrapped, the window stays top-level.
      form.winId();
      if (QWindow* container = QWindow::fromWinId(static_cast<WId>(parent))) form.windowHandle()->setParent(container);
    }
    form.show();
    // Also called on window, frame and document activation, so it has to cope with being called
    // repeatedly.
    form.PrepareFirstVisible();
  });
}

// Deactivation changes nothing, but a released window is still reported, because Form() is called
// first. OnDocWindowActivate looks at the window only when activating.
HRESULT TEmbeddingAx::OnFrameWindowActivate(bool activate) {
  return Guarded([&] {
    TEmbedding& form = Form();
    if (activate) {
      form.Post(TMessage{kMsgRefreshMenus});
      form.PrepareFirstVisible();
    }
  });
}
HRESULT TEmbeddingAx::OnDocWindowActivate(bool activate) {
  return Guarded([&] {
    if (activate) Form().PrepareFirstVisible();
  });
}
// Accepted without doing anything, so a host that shows a modal dialog does not see a failure.
HRESULT TEmbeddingAx::EnableModeless(bool) { return S_OK; }

// --- The factory -----------------------------------------------------------------------------

namespace {

// Never writes the control class to the registry: controls are made only through
// IConnectionApp.CreateControl.
class TMyActiveFormFactory final : public TAutoObjectFactory {
public:
  TMyActiveFormFactory()
      : TAutoObjectFactory(
            qv98::CLSID_Embedding, "", "Embedding Control",
            [](TAutoObjectFactory& factory) {
              ComPtr<TEmbeddingAx> control = MakeComObject<TEmbeddingAx>(&factory);
              // The control reaches IUnknown through more than one interface, so a direct cast
              // would be ambiguous; the way through IEmbedding picks one.
              return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<qv98::IEmbedding*>(control.Get())));
            },
            ciInternal, QvClassTypeInfo(qv98::CLSID_Embedding), tmApartment) {}
  void UpdateRegistry(bool) override {}
};

}  // namespace

// Makes and registers the factory on the first call; a static's initializer runs once, even with
// several threads. The raw pointer is taken before the move empties `made`, and it stays valid for
// as long as the COM server holds the factory.
TAutoObjectFactory& EmbeddingFactory() {
  static TAutoObjectFactory* factory = [] {
    ComPtr<TMyActiveFormFactory> made = MakeComObject<TMyActiveFormFactory>();
    TAutoObjectFactory* raw = made.Get();
    ComServer().AddFactory(std::move(made));
    return raw;
  }();
  return *factory;
}

// Each call makes a new control with its own window. The null argument means that no outer object
// aggregates it.
ComPtr<IUnknown> CreateEmbeddingControl() { return EmbeddingFactory().CreateComObject(nullptr); }

}  // namespace qv::app
