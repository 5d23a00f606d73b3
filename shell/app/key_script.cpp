#include "shell/app/key_script.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace qv::app {

namespace {

constexpr int kStepMilliseconds = 50;
constexpr qint64 kWaitLimitMilliseconds = 30000;

struct TKeyName {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
constexpr TKeyName kKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},      {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Escape", Qt::Key_Escape, Qt::NoModifier},      {"Tab", Qt::Key_Tab, Qt::NoModifier},
    {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier},
};

class TKeyScript : public QObject {
public:
  TKeyScript(std::vector<std::string> steps, std::string log_path, QObject* parent)
      : QObject(parent), steps_(std::move(steps)), log_(log_path, std::ios::app) {
    timer_.setInterval(kStepMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
    timer_.start();
  }

private:
  void Log(const std::string& line) { log_ << line << '\n' << std::flush; }

  static QWidget* ActiveWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
  }

  static bool Showing(const std::string& title) {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible() && widget->windowTitle().toStdString() == title) return true;
    return false;
  }

  // Posts one key press and release to the focus object, as the window system delivers them:
  // through the event loop, so that what a key starts (a login and its boxes) runs after this
  // step and not inside it.
  static bool SendKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QObject* target = QGuiApplication::focusObject();
    if (!target) target = QApplication::focusWidget();
    if (!target) return false;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    return true;
  }

  static Qt::Key KeyOf(QChar c) {
    if (c.isLetter() && c.toLatin1() != 0) return static_cast<Qt::Key>(Qt::Key_A + (c.toUpper().toLatin1() - 'A'));
    return static_cast<Qt::Key>(c.unicode());
  }

  bool Waiting(const std::string& what) {
    if (!waiting_.isValid()) waiting_.start();
    if (waiting_.elapsed() < kWaitLimitMilliseconds) return true;
    const QWidget* window = ActiveWindow();
    const QWidget* focus = QApplication::focusWidget();
    Log("timeout " + what + " (active: " + (window ? window->windowTitle().toStdString() : std::string("none")) +
        ", focus=" + (focus ? focus->objectName().toStdString() : std::string("(none)")) + ")");
    steps_.clear();
    return true;
  }

  void LogWindow(QWidget* window) {
    const QWidget* focus = QApplication::focusWidget();
    Log("window " + window->windowTitle().toStdString() +
        " focus=" + (focus ? focus->objectName().toStdString() : std::string("(none)")));
    for (const QLabel* label : window->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) Log("text: " + label->text().toStdString());
  }

  void Step() {
    if (next_ >= steps_.size()) {
      timer_.stop();
      deleteLater();
      return;
    }
    const std::string& step = steps_[next_];
    const std::size_t blank = step.find(' ');
    const std::string verb = step.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : step.substr(blank + 1);
    if (verb == "wait") {
      QWidget* window = ActiveWindow();
      const QWidget* focus = QApplication::focusWidget();
      // Shown, and the keyboard in it.
      if (!window || !window->isVisible() || window->windowTitle().toStdString() != rest || !focus ||
          (focus != window && !window->isAncestorOf(focus))) {
        Waiting("wait " + rest);
        return;
      }
      LogWindow(window);
    } else if (verb == "gone") {
      if (Showing(rest)) {
        Waiting("gone " + rest);
        return;
      }
      Log("gone " + rest);
    } else if (verb == "type") {
      for (const QChar c : QString::fromStdString(rest))
        if (!SendKey(KeyOf(c), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c))) {
          Log("no focus for type");
          break;
        }
    } else if (verb == "key") {
      bool known = false;
      for (const TKeyName& key : kKeys)
        if (rest == key.name) {
          known = true;
          if (!SendKey(key.key, key.modifiers, key.key == Qt::Key_Return || key.key == Qt::Key_Enter ? "\r" : ""))
            Log("no focus for key " + rest);
        }
      if (!known) Log("unknown key " + rest);
    } else {
      Log("unknown step " + verb);
    }
    waiting_.invalidate();
    ++next_;
  }

  std::vector<std::string> steps_;
  std::size_t next_ = 0;
  std::ofstream log_;
  QTimer timer_;
  QElapsedTimer waiting_;
};

}  // namespace

std::vector<std::string> KeyScriptSteps(const std::string& text) {
  std::vector<std::string> steps;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    steps.push_back(line);
  }
  return steps;
}

void StartKeyScript() {
  const char* path = std::getenv(kKeyScriptVariable);
  if (!path || !*path || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  std::ifstream file(path, std::ios::binary);
  if (!file) return;
  std::ostringstream text;
  text << file.rdbuf();
  const char* log = std::getenv(kKeyScriptLogVariable);
  const std::string log_path = log && *log ? log : std::string(path) + ".log";
  // Frees itself at the end of the script, or goes with the application when the program ends
  // first (a script that still waits for a window).
  new TKeyScript(KeyScriptSteps(text.str()), log_path, QCoreApplication::instance());
}

}  // namespace qv::app
