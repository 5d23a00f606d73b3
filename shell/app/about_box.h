#pragma once
// The About box: the program's version, the configuration's version and the support
// information of a session; a falling-text effect hides behind a double click on the logo
// with Ctrl and Shift held.
//
// The effect is drawn by the native library "libqvmtx.so" (native/qvmtx/qvmtx.h declares its
// four entry points), loaded from the program's folder or the system's library path (never the
// working folder) when the effect starts and unloaded when it stops. The renderer it hands out
// is released with its Release. Without the library or an entry point there is no effect and
// nothing is shown.

#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "native/qvmtx/qvmtx.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {
class TQvConfiguration;
}

namespace qv::app {

class TQvMTX : public QWidget {
public:
  // Loads the library and binds its entry points; raises "Unable to create library link" or
  // "Unable to link to procedures".
  explicit TQvMTX(QWidget* parent);
  ~TQvMTX() override;
  // The lines of the effect and the picture it starts from.
  void SetLines(std::vector<std::string> lines) { lines_ = std::move(lines); }
  void SetPicture(const QImage& picture);
  // Frames every `ms` milliseconds while running (default 100).
  void SetInterval(int ms);
  void SetRunning(bool running);
  bool Running() const { return timer_ != 0; }

  // The library's file name, and where it is looked for (tests).
  static constexpr const char* kLibraryName = "libqvmtx.so";

protected:
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void InitializeRenderer();

  void* library_ = nullptr;
  TInitializeMTX initialize_ = nullptr;
  TClearMTXStrings clear_ = nullptr;
  TAddMTXString add_ = nullptr;
  TRenderMTX render_ = nullptr;
  QImage frame_;
  ComPtr<IUnknown> renderer_;
  std::vector<std::string> lines_;
  int interval_ = 100;
  int timer_ = 0;
};

class TAboutBox : public QDialog {
public:
  // `session` may be null: the box then has no information to show.
  explicit TAboutBox(TQvConfiguration* session, QWidget* parent = nullptr);

  // The About page (panel shown, memo hidden) or the support information (the other way).
  void ShowAboutPage();
  void ShowSupportPage();
  // How often a double click on the logo started the effect (with Ctrl and Shift held).
  int EffectStarts() const { return effect_starts_; }
  TQvMTX* Effect() const { return effect_; }

  QLabel* LogoImage = nullptr;
  QWidget* AboutInfoPanel = nullptr;
  QLabel* VersionLabel = nullptr;
  QLabel* ConfigVersionLabel = nullptr;
  QPushButton* AboutButton = nullptr;
  QPushButton* SupportInfoButton = nullptr;
  QPlainTextEdit* SupportInfo = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void StartEffect();
  void StopEffect();

  TQvConfiguration* session_;
  TQvMTX* effect_ = nullptr;
  int effect_starts_ = 0;
};

// Shows the About box for `session` (may be null) modally, inside the modal state of `window`'s
// main window.
void ShowAboutBox(TQvConfiguration* session, QWidget* window);

}  // namespace qv::app
