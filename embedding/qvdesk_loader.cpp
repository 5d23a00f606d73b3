#include "embedding/qvdesk_loader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "foundation/gui/ole_control_values.h"
#include "platform/com/font_object.h"

namespace qv::plug {
namespace {

using namespace qvdeskplug_tlb;

VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

template <class Body>
HRESULT Guarded(Body&& body) {
  try {
    body();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException(kLoaderProgID, IqvdeskLoader::kIID);
  }
}

template <class T>
void Answer(T* out, T value) {
  if (!out) OleCheck(E_POINTER);
  *out = std::move(value);
}

// A small picture of the loaded control: a blue square with a white Q.
QPixmap LoadedPicture() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1F, 0x4E, 0x99));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(20);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "Q");
  return picture;
}

// Login events and their dispatch ids.
constexpr DISPID kOnCanResize = 1;
constexpr DISPID kOnClick = 2;
constexpr DISPID kOnDblClick = 7;
constexpr DISPID kOnResize = 16;
constexpr DISPID kOnLoginSucceeded = 4;
constexpr DISPID kOnLoginFailed = 5;

}  // namespace

TqvdeskLoadedFrame::TqvdeskLoadedFrame(QWidget* parent) : QFrame(parent) {
  setObjectName("qvdeskLoadedFrame");
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  auto* image = new QLabel(this);
  image->setObjectName("Image1");
  image->setPixmap(LoadedPicture());
  image->setGeometry(0, 0, 32, 32);
  auto* title = new QLabel("Quorvia", this);
  title->setObjectName("Label1");
  QFont bold = font;
  bold.setBold(true);
  title->setFont(bold);
  title->move(40, 0);
  title->adjustSize();
  auto* text = new QLabel("was successfully loaded.", this);
  text->setObjectName("Label2");
  text->move(40, 16);
  text->adjustSize();
  setFixedSize(std::max(title->geometry().right(), text->geometry().right()) + 1, 32);
}

// The panel's own events, raised to the host.
class TqvdeskLoaderFilter final : public QObject {
public:
  explicit TqvdeskLoaderFilter(TqvdeskLoader& owner) : owner_(owner) {}
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonRelease: owner_.Fire(kOnClick); break;
      case QEvent::MouseButtonDblClick: owner_.Fire(kOnDblClick); break;
      case QEvent::Resize: owner_.Fire(kOnResize); break;
      default: break;
    }
    return false;
  }

private:
  TqvdeskLoader& owner_;
};

TqvdeskLoader::TqvdeskLoader()
    : events_(*this, qvdeskplug_tlb::IqvdeskLoaderEvents::kIID, TConnectionPoint::kNoLimit),
      version_{ReadFileVersion()} {
  panel_ = new QFrame;
  panel_->setObjectName("qvdeskLoader");
  panel_->setAutoFillBackground(true);
  QPalette palette = panel_->palette();
  palette.setColor(QPalette::Window, QtColor(color_));
  panel_->setPalette(palette);
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TqvdeskLoadedFrame(panel_), 0, Qt::AlignLeft | Qt::AlignTop);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // AutoSize
  ApplyFrameShape();
  filter_ = new TqvdeskLoaderFilter(*this);
  panel_->installEventFilter(filter_);
  (void)kOnCanResize;
}

TqvdeskLoader::~TqvdeskLoader() {
  if (panel_) {
    panel_->removeEventFilter(filter_);
    delete panel_.data();
  }
  delete filter_;
}

QFrame& TqvdeskLoader::Frame() const {
  if (!panel_) throw EOleSysError("TqvdeskLoader: the control's window has gone", E_UNEXPECTED);
  return *panel_;
}

void TqvdeskLoader::ApplyFrameShape() {
  if (!panel_) return;
  QFrame::Shape shape = border_style_ == bsSingle ? QFrame::Box : QFrame::NoFrame;
  QFrame::Shadow shadow = QFrame::Plain;
  if (shape == QFrame::NoFrame && (bevel_outer_ == bvLowered || bevel_outer_ == bvRaised)) {
    shape = QFrame::Panel;
    shadow = bevel_outer_ == bvLowered ? QFrame::Sunken : QFrame::Raised;
  }
  panel_->setFrameShape(shape);
  panel_->setFrameShadow(shadow);
}

void TqvdeskLoader::Fire(DISPID id, const std::vector<Variant>& args) { events_.FireDispatch(id, args); }

// --- panel properties
HRESULT TqvdeskLoader::get_Alignment(TxAlignment* Value) {
  return Guarded([&] { Answer(Value, alignment_); });
}
HRESULT TqvdeskLoader::put_Alignment(TxAlignment Value) {
  return Guarded([&] { alignment_ = Value; });
}
HRESULT TqvdeskLoader::get_AutoSize(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(auto_size_)); });
}
HRESULT TqvdeskLoader::put_AutoSize(VARIANT_BOOL Value) {
  return Guarded([&] {
    auto_size_ = Value != VARIANT_FALSE;
    if (QLayout* layout = Frame().layout())
      layout->setSizeConstraint(auto_size_ ? QLayout::SetFixedSize : QLayout::SetDefaultConstraint);
  });
}
HRESULT TqvdeskLoader::get_BevelInner(TxBevelCut* Value) {
  return Guarded([&] { Answer(Value, bevel_inner_); });
}
HRESULT TqvdeskLoader::put_BevelInner(TxBevelCut Value) {
  return Guarded([&] { bevel_inner_ = Value; });
}
HRESULT TqvdeskLoader::get_BevelOuter(TxBevelCut* Value) {
  return Guarded([&] { Answer(Value, bevel_outer_); });
}
HRESULT TqvdeskLoader::put_BevelOuter(TxBevelCut Value) {
  return Guarded([&] {
    bevel_outer_ = Value;
    ApplyFrameShape();
  });
}
HRESULT TqvdeskLoader::get_BorderStyle(TxBorderStyle* Value) {
  return Guarded([&] { Answer(Value, border_style_); });
}
HRESULT TqvdeskLoader::put_BorderStyle(TxBorderStyle Value) {
  return Guarded([&] {
    border_style_ = Value;
    ApplyFrameShape();
  });
}
HRESULT TqvdeskLoader::get_Caption(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(caption_)); });
}
HRESULT TqvdeskLoader::put_Caption(const BStr& Value) {
  return Guarded([&] {
    caption_ = Value.str();
    Frame().setWindowTitle(QString::fromStdString(caption_));
  });
}
HRESULT TqvdeskLoader::get_Color(std::uint32_t* Value) {
  return Guarded([&] { Answer(Value, color_); });
}
HRESULT TqvdeskLoader::put_Color(std::uint32_t Value) {
  return Guarded([&] {
    QPalette palette = Frame().palette();
    palette.setColor(QPalette::Window, QtColor(Value));
    Frame().setPalette(palette);
    color_ = Value;
  });
}
HRESULT TqvdeskLoader::get_Ctl3D(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(ctl3d_)); });
}
HRESULT TqvdeskLoader::put_Ctl3D(VARIANT_BOOL Value) {
  return Guarded([&] { ctl3d_ = Value != VARIANT_FALSE; });
}
HRESULT TqvdeskLoader::get_UseDockManager(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(use_dock_manager_)); });
}
HRESULT TqvdeskLoader::put_UseDockManager(VARIANT_BOOL Value) {
  return Guarded([&] { use_dock_manager_ = Value != VARIANT_FALSE; });
}
HRESULT TqvdeskLoader::get_DockSite(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(dock_site_)); });
}
HRESULT TqvdeskLoader::put_DockSite(VARIANT_BOOL Value) {
  return Guarded([&] { dock_site_ = Value != VARIANT_FALSE; });
}
HRESULT TqvdeskLoader::get_DragCursor(std::int16_t* Value) {
  return Guarded([&] { Answer(Value, drag_cursor_); });
}
HRESULT TqvdeskLoader::put_DragCursor(std::int16_t Value) {
  return Guarded([&] { drag_cursor_ = Value; });
}
HRESULT TqvdeskLoader::get_DragMode(TxDragMode* Value) {
  return Guarded([&] { Answer(Value, drag_mode_); });
}
HRESULT TqvdeskLoader::put_DragMode(TxDragMode Value) {
  return Guarded([&] { drag_mode_ = Value; });
}
HRESULT TqvdeskLoader::get_Enabled(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(Frame().isEnabled())); });
}
HRESULT TqvdeskLoader::put_Enabled(VARIANT_BOOL Value) {
  return Guarded([&] { Frame().setEnabled(Value != VARIANT_FALSE); });
}
HRESULT TqvdeskLoader::get_FullRepaint(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(full_repaint_)); });
}
HRESULT TqvdeskLoader::put_FullRepaint(VARIANT_BOOL Value) {
  return Guarded([&] { full_repaint_ = Value != VARIANT_FALSE; });
}
HRESULT TqvdeskLoader::get_Font(IDispatch** Value) {
  return Guarded([&] {
    if (!Value) OleCheck(E_POINTER);
    QPointer<QFrame> panel = panel_;
    ComPtr<IFontDisp> font = CreateFontObject(FontDescOf(Frame().font()), [panel](const TFontDesc& desc) {
      if (panel) panel->setFont(QtFont(desc));
    });
    *Value = font.Detach();
  });
}
HRESULT TqvdeskLoader::put_Font(IDispatch* Value) {
  return Guarded([&] {
    TFontDesc desc = FontDescOf(Frame().font());
    OleCheck(ReadFontObject(Value, desc));
    Frame().setFont(QtFont(desc));
  });
}
HRESULT TqvdeskLoader::putref_Font(IDispatch* Value) { return put_Font(Value); }
HRESULT TqvdeskLoader::get_Locked(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(locked_)); });
}
HRESULT TqvdeskLoader::put_Locked(VARIANT_BOOL Value) {
  return Guarded([&] { locked_ = Value != VARIANT_FALSE; });
}
HRESULT TqvdeskLoader::get_ParentColor(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(parent_color_)); });
}
HRESULT TqvdeskLoader::put_ParentColor(VARIANT_BOOL Value) {
  return Guarded([&] {
    parent_color_ = Value != VARIANT_FALSE;
    Frame().setAutoFillBackground(!parent_color_);
  });
}
HRESULT TqvdeskLoader::get_ParentCtl3D(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(parent_ctl3d_)); });
}
HRESULT TqvdeskLoader::put_ParentCtl3D(VARIANT_BOOL Value) {
  return Guarded([&] { parent_ctl3d_ = Value != VARIANT_FALSE; });
}
HRESULT TqvdeskLoader::get_Visible(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(!Frame().isHidden())); });
}
HRESULT TqvdeskLoader::put_Visible(VARIANT_BOOL Value) {
  return Guarded([&] { Frame().setVisible(Value != VARIANT_FALSE); });
}
HRESULT TqvdeskLoader::get_DoubleBuffered(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, Bool(double_buffered_)); });
}
HRESULT TqvdeskLoader::put_DoubleBuffered(VARIANT_BOOL Value) {
  return Guarded([&] { double_buffered_ = Value != VARIANT_FALSE; });
}
HRESULT TqvdeskLoader::get_VisibleDockClientCount(std::int32_t* Value) {
  return Guarded([&] { Answer(Value, 0); });
}
// Text runs left to right here: the right-to-left questions answer no.
HRESULT TqvdeskLoader::DrawTextBiDiModeFlagsReadingOnly(std::int32_t* Value) {
  return Guarded([&] { Answer(Value, 0); });
}
HRESULT TqvdeskLoader::InitiateAction() {
  return Guarded([] {});
}
HRESULT TqvdeskLoader::IsRightToLeft(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, VARIANT_FALSE); });
}
HRESULT TqvdeskLoader::UseRightToLeftReading(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, VARIANT_FALSE); });
}
HRESULT TqvdeskLoader::UseRightToLeftScrollBar(VARIANT_BOOL* Value) {
  return Guarded([&] { Answer(Value, VARIANT_FALSE); });
}
HRESULT TqvdeskLoader::get_Cursor(std::int16_t* Value) {
  return Guarded([&] { Answer(Value, cursor_); });
}
HRESULT TqvdeskLoader::put_Cursor(std::int16_t Value) {
  return Guarded([&] {
    cursor_ = Value;
    ApplyCursorCode(Frame(), Value);
  });
}

// --- the login
HRESULT TqvdeskLoader::DoLogin(const BStr& url, const BStr& alias, const BStr& user_name, const BStr& password,
                               const bool* show_desktop, BStr* config_name) {
  return Guarded([&] {
    if (!config_name) OleCheck(E_POINTER);
    ComPtr<IConnectionApp> app;
    FindRunningConnectionApp(app.Put());
    if (!app) throw EOleSysError("Unable to connect to application.", E_FAIL);
    std::string config_url;
    ResolveBindHostUrl(GetBindHost(site_.Get()).Get(), url.str(), config_url);
    IDispatch* loader = static_cast<IqvdeskLoader*>(this);
    const HRESULT hr =
        show_desktop ? app->LoginEx(loader, nullptr, BStr(config_url), alias, user_name, password, Bool(*show_desktop))
                     : app->Login(loader, nullptr, BStr(config_url), alias, user_name, password);
    OleCheck(hr);
    *config_name = BStr(config_name_);
  });
}

HRESULT TqvdeskLoader::Login(const BStr& aURL, const BStr& aAlias, const BStr& aUsername, const BStr& aPassword,
                             BStr* aConfigName) {
  return DoLogin(aURL, aAlias, aUsername, aPassword, nullptr, aConfigName);
}
HRESULT TqvdeskLoader::LoginEx(const BStr& aURL, const BStr& aAlias, const BStr& aUsername, const BStr& aPassword,
                               VARIANT_BOOL aShowDesktop, BStr* aConfigName) {
  const bool show = aShowDesktop != VARIANT_FALSE;
  return DoLogin(aURL, aAlias, aUsername, aPassword, &show, aConfigName);
}
HRESULT TqvdeskLoader::_LoginComplete(std::int32_t Error, const BStr& ErrorText) {
  return Guarded([&] {
    if (Error >= 0) {
      config_name_ = ErrorText.str();
      login_error_ = 0;
      Fire(kOnLoginSucceeded, {Variant(ErrorText.str())});
    } else {
      error_message_ = ErrorText.str();
      login_error_ = Error;
      Fire(kOnLoginFailed, {Variant(ErrorText.str())});
    }
  });
}
HRESULT TqvdeskLoader::get_ErrorMessage(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(error_message_)); });
}
HRESULT TqvdeskLoader::get_ConfigName(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(config_name_)); });
}
HRESULT TqvdeskLoader::_LoginState(const BStr& Status, VARIANT_BOOL AllDone) {
  return Guarded([&] {
    login_status_ = Status.str();
    login_done_ = AllDone != VARIANT_FALSE;
  });
}
HRESULT TqvdeskLoader::get_LoginStatus(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(login_status_)); });
}
HRESULT TqvdeskLoader::get_LoginDone(std::uint8_t* Value) {
  return Guarded([&] { Answer(Value, static_cast<std::uint8_t>(login_done_ ? 1 : 0)); });
}

// --- the version
HRESULT TqvdeskLoader::IsVersionAtLeast(std::int32_t Major, std::int32_t Minor, std::int32_t Release,
                                        std::int32_t Build, VARIANT_BOOL* Result) {
  return Guarded([&] { Answer(Result, Bool(version_.IsVersionAtLeast(Major, Minor, Release, Build))); });
}
HRESULT TqvdeskLoader::get_VersionString(BStr* Value) {
  return Guarded([&] { Answer(Value, BStr(FileVersionString(version_, true))); });
}
HRESULT TqvdeskLoader::get_VersionMajor(std::int32_t* Value) {
  return Guarded([&] { Answer(Value, version_.Major()); });
}
HRESULT TqvdeskLoader::get_VersionMinor(std::int32_t* Value) {
  return Guarded([&] { Answer(Value, version_.Minor()); });
}
HRESULT TqvdeskLoader::get_VersionRelease(std::int32_t* Value) {
  return Guarded([&] { Answer(Value, version_.Release()); });
}
HRESULT TqvdeskLoader::get_VersionBuild(std::int32_t* Value) {
  return Guarded([&] { Answer(Value, version_.Build()); });
}

// --- IConnectionPointContainer
HRESULT TqvdeskLoader::EnumConnectionPoints(IEnumConnectionPoints** enumerator) {
  return MakeConnectionPointEnumerator({&events_}, enumerator);
}
HRESULT TqvdeskLoader::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (!(events_.Iid() == iid)) return CONNECT_E_NOCONNECTION;
  *point = &events_;
  events_.AddRef();
  return S_OK;
}

// --- IOleObject
HRESULT TqvdeskLoader::Close(DWORD) {
  return Guarded([&] {
    if (panel_) panel_->hide();
  });
}
HRESULT TqvdeskLoader::DoVerb(std::int32_t verb, std::int64_t parent) {
  return Guarded([&] {
    QFrame& frame = Frame();
    if (verb == OLEIVERB_HIDE) {
      frame.hide();
      return;
    }
    if (parent != 0) {
      // A window of this process: the panel becomes its child.
      QWidget* container = QWidget::find(static_cast<WId>(parent));
      if (!container)
        throw EOleSysError("TqvdeskLoader.DoVerb: the container window is not in this process", E_INVALIDARG);
      if (frame.parentWidget() != container) {
        frame.setParent(container);
        if (QLayout* layout = container->layout()) layout->addWidget(&frame);
      }
    }
    frame.show();
  });
}

// --- IObjectWithSite
HRESULT TqvdeskLoader::SetSite(IUnknown* site) {
  site_ = ComPtr<IUnknown>(site);
  return S_OK;
}
HRESULT TqvdeskLoader::GetSite(REFIID iid, void** site) {
  if (!site) return E_POINTER;
  *site = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(iid, site);
}
HRESULT TqvdeskLoader::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IqvdeskLoader::kIID ? S_OK : S_FALSE; }

}  // namespace qv::plug
