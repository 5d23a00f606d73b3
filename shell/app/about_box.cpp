/*
 * Shows the About dialog, whose version page and support page take turns over a drawn logo, and
 * plays an animation when the logo is double-clicked with Ctrl and Shift held. The animation is
 * drawn by a library loaded at run time, which TQvMTX binds, feeds with a pixel buffer and calls
 * on a timer. The order matters there: picture and lines must be set before the widget is shown,
 * because showing it creates the renderer, and the renderer must be released before the library is
 * unloaded. A failure to start the animation leaves the dialog usable.
 */
#include "shell/app/about_box.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "foundation/standard_helpers.h"
#include "foundation/system_utils.h"
#include "platform/rtl/exceptions.h"
#include "shell/main_window/embedding.h"
#include "shell/modal_state.h"
#include "shell/session_support.h"
#include "shell/support_information.h"

namespace qv::app {
namespace {

// The library from the program's folder, else by name from the system's library path. A bare
// name never searches the working folder.
void* LoadEffectLibrary() {
  const std::string local = QCoreApplication::applicationDirPath().toStdString() + "/" + TQvMTX::kLibraryName;
  if (void* handle = ::dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  return ::dlopen(TQvMTX::kLibraryName, RTLD_NOW | RTLD_LOCAL);
}

QImage Logo(QSize size) {
  QImage logo(size, QImage::Format_RGB32);
  logo.fill(Qt::white);
  QPainter painter(&logo);
  painter.setPen(QColor(0, 0, 128));
  painter.setFont(QFont("Arial", 32, QFont::Bold));
  painter.drawText(logo.rect(), Qt::AlignCenter, "Quorvia");
  return logo;
}

}  // namespace

// --- The falling-text control -----------------------------------------------------------------

TQvMTX::TQvMTX(QWidget* parent) : QWidget(parent) {
  // Tells Qt not to erase the background before painting, as paintEvent covers the widget with the
  // frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  library_ = LoadEffectLibrary();
  if (!library_) throw Exception("Unable to create library link");
  render_ = reinterpret_cast<TRenderMTX>(::dlsym(library_, "RenderMTX"));
  initialize_ = reinterpret_cast<TInitializeMTX>(::dlsym(library_, "InitializeMTX"));
  add_ = reinterpret_cast<TAddMTXString>(::dlsym(library_, "AddMTXString"));
  clear_ = reinterpret_cast<TClearMTXStrings>(::dlsym(library_, "ClearMTXStrings"));
  // All four functions are required. The library is closed here by hand because the destructor
  // does not run when a constructor raises.
  if (!render_ || !initialize_ || !add_ || !clear_) {
    ::dlclose(library_);
    library_ = nullptr;
    throw Exception("Unable to link to procedures");
  }
  if (parent) setGeometry(0, 0, parent->width(), parent->height());
}

TQvMTX::~TQvMTX() {
  // The timer stops first so that no tick meets a half-destroyed object. The renderer goes before
  // dlclose, since the code that releases it lives in the library.
  SetRunning(false);
  renderer_ = nullptr;
  if (library_) ::dlclose(library_);
}

// This format has four bytes per pixel, so the pixels can be passed to the library as an array of
// 32-bit values.
void TQvMTX::SetPicture(const QImage& picture) { frame_ = picture.convertToFormat(QImage::Format_RGBA8888); }

void TQvMTX::SetInterval(int ms) {
  interval_ = ms;
  // A running Qt timer keeps the interval it was started with, so it is stopped and started anew;
  // a stopped one picks the value up in SetRunning.
  if (timer_) {
    killTimer(timer_);
    timer_ = startTimer(interval_);
  }
}

void TQvMTX::SetRunning(bool running) {
  // Starting twice would overwrite the first timer's id, and that timer could no longer be
  // stopped.
  if (running == Running()) return;
  if (running) {
    timer_ = startTimer(interval_);
  } else {
    killTimer(timer_);
    timer_ = 0;
  }
}

// Runs at each show event and builds a new renderer every time, after fitting the widget to its
// parent's present size.
void TQvMTX::InitializeRenderer() {
  if (parentWidget()) setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
  // The frame must match the widget exactly. A picture of another size is replaced by a black
  // frame, not scaled.
  if (frame_.isNull() || frame_.size() != size()) {
    frame_ = QImage(size(), QImage::Format_RGBA8888);
    frame_.fill(Qt::black);
  }
  renderer_ = nullptr;
  IUnknown* made = nullptr;
  // winId() makes Qt create a native window if the widget has none yet. On failure renderer_ stays
  // null, timer ticks do nothing and the still picture remains on screen.
  if (FAILED(initialize_(static_cast<std::uint64_t>(winId()), reinterpret_cast<std::uint32_t*>(frame_.bits()),
                         frame_.width(), frame_.height(), &made)) ||
      !made)
    return;
  // The smart pointer takes a reference of its own, so the one handed over by the library is
  // released on the next line; otherwise the renderer would never be freed.
  renderer_ = ComPtr<IUnknown>(made);
  made->Release();
  // The list is emptied first so that it holds just this widget's lines. Each text pointer passed
  // below is valid only during its call, as the string behind it is a temporary.
  clear_(renderer_.Get());
  for (const std::string& line : lines_)
    add_(renderer_.Get(), reinterpret_cast<const char16_t*>(QString::fromStdString(line).utf16()));
}

void TQvMTX::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  InitializeRenderer();
}

void TQvMTX::timerEvent(QTimerEvent* event) {
  // Ignores other timers, and also ticks that arrive while there is no renderer.
  if (event->timerId() != timer_ || !renderer_) return;
  // The pixel address is fetched at each tick because bits() copies the image to a new place if
  // its data is shared at that moment.
  render_(renderer_.Get(), reinterpret_cast<std::uint32_t*>(frame_.bits()));
  update();
}

void TQvMTX::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, frame_);
}

// --- The About box ----------------------------------------------------------------------------

TAboutBox::TAboutBox(TQvConfiguration* session, QWidget* parent) : QDialog(parent), session_(session) {
  setWindowTitle("About Quorvia");
  setFixedSize(460, 327);
  LogoImage = new QLabel(this);
  LogoImage->setObjectName("LogoImage");
  LogoImage->setGeometry(0, 0, 462, 289);
  LogoImage->setPixmap(QPixmap::fromImage(Logo(LogoImage->size())));
  // Sends the label's events through eventFilter, where the double-click is caught without a label
  // class of its own.
  LogoImage->installEventFilter(this);
  AboutInfoPanel = new QWidget(this);
  AboutInfoPanel->setObjectName("AboutInfoPanel");
  // Child widgets are transparent by default; without the fill the logo would show through behind
  // the version text.
  AboutInfoPanel->setAutoFillBackground(true);
  QPalette white = AboutInfoPanel->palette();
  white.setColor(QPalette::Window, Qt::white);
  AboutInfoPanel->setPalette(white);
  AboutInfoPanel->setGeometry(8, 200, 300, 80);
  auto* info = new QVBoxLayout(AboutInfoPanel);
  VersionLabel = new QLabel(QString::fromStdString("Version " + GetVersionString(true)), AboutInfoPanel);
  ConfigVersionLabel = new QLabel(AboutInfoPanel);
  info->addWidget(VersionLabel);
  info->addWidget(ConfigVersionLabel);
  SupportInfo = new QPlainTextEdit(this);
  SupportInfo->setObjectName("SupportInfo");
  SupportInfo->setReadOnly(true);
  SupportInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  SupportInfo->setGeometry(150, 8, 302, 281);
  AboutButton = new QPushButton("About", this);
  AboutButton->setGeometry(8, 296, 90, 25);
  SupportInfoButton = new QPushButton("Support Info", this);
  SupportInfoButton->setGeometry(104, 296, 90, 25);
  connect(AboutButton, &QPushButton::clicked, this, [this] { ShowAboutPage(); });
  connect(SupportInfoButton, &QPushButton::clicked, this, [this] { ShowSupportPage(); });

  if (session_) {
    const TSystemComponent* system = session_->SystemComponentObject();
    // Without a system component, or with an empty version, the second label simply stays blank.
    const std::string version = system ? system->ConfigurationVersion() : std::string();
    if (!version.empty())
      ConfigVersionLabel->setText(QString::fromStdString("Configuration Version: " + EscapeAmpersands(version)));
    // A reference for the lambda to capture, hiding the pointer parameter of the same name. The
    // session must exist while SupportInformation runs.
    TQvConfiguration& session = *session_;
    std::string text;
    for (const std::string& line : SupportInformation([&session] { return SupportSessionOf(session); }, true))
      text += line + "\n";
    SupportInfo->setPlainText(QString::fromStdString(text));
  } else {
    VersionLabel->setText("No information available");
    ConfigVersionLabel->hide();
    SupportInfo->setPlainText("No global info.");
  }
  // Neither page has been hidden so far and their areas overlap, so one has to be chosen before
  // the dialog appears.
  ShowAboutPage();
}

void TAboutBox::ShowAboutPage() {
  AboutInfoPanel->show();
  SupportInfo->hide();
}

void TAboutBox::ShowSupportPage() {
  AboutInfoPanel->hide();
  SupportInfo->show();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LogoImage && event->type() == QEvent::MouseButtonDblClick) {
    const Qt::KeyboardModifiers held = static_cast<QMouseEvent*>(event)->modifiers();
    if ((held & Qt::ControlModifier) && (held & Qt::ShiftModifier) && !effect_) StartEffect();
    // Double-clicks on the logo end here even without the keys held or while the effect is
    // running.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// A key press that reaches the dialog ends the effect; Escape closes the dialog as well.
void TAboutBox::keyPressEvent(QKeyEvent* event) {
  StopEffect();
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TAboutBox::StartEffect() {
  // Counts attempts, including those that fail, as it is raised before the library is loaded.
  ++effect_starts_;
  IgnoreFailure("a missing effect library only prevents the effect", [this] {
    auto* effect = new TQvMTX(LogoImage);
    // Picture and lines come before show(), whose show event hands them to the renderer. An
    // interval of 50 ms asks for 20 frames a second.
    effect->SetPicture(LogoImage->pixmap().toImage());
    effect->SetInterval(50);
    effect->SetLines(
        {"Quorvia has you", "Follow the docket", "Knock, knock", "Every matter matters", "The record is the rule"});
    effect->show();
    effect->SetRunning(true);
    // Set last, so after a failed start effect_ is still null and the next double-click tries
    // again.
    effect_ = effect;
  });
}

void TAboutBox::StopEffect() {
  if (!effect_) return;
  // Deleting the widget takes it off the logo, stops its timer and unloads the library. The
  // pointer is then cleared so that the effect can be started again.
  delete effect_;
  effect_ = nullptr;
}

void ShowAboutBox(TQvConfiguration* session, QWidget* window) {
  // Declared before the box and so destroyed after it: the guard covers the box's whole life,
  // including the clean-up of an effect still running when the dialog closes.
  TModalStateGuard modal(dynamic_cast<IModalMainWindow*>(window));
  TAboutBox box(session, window);
  box.exec();
}

}  // namespace qv::app
