/*
 * Keeps the process's active form source and lets a running find notice the user's wish to stop.
 * ProcessStopFindingInput handles the waiting events once, under a filter that admits user input
 * only for the focused widget and the widgets carrying the Stop Finding item. StopFindingPressed
 * passes the stop on to a notebook of the session.
 */
#include "shell/main_window/routed_form.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <vector>

#include "shell/main_window/command_items.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/main_window_commands.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// Not owned: whoever installs a source keeps it alive until it is replaced.
IActiveFormSource* g_active_form_source = nullptr;

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu: return true;
    default: return false;
  }
}

// Lets input through only to the allowed windows while it counts what it sees.
class TStopFindingFilter : public QObject {
public:
  explicit TStopFindingFilter(std::vector<QWidget*> allowed) : allowed_(std::move(allowed)) {}
  int Seen = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Counts every event, including those held back below.
    ++Seen;
    if (!IsUserInput(event->type())) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A filter on the application also sees receivers that are not widgets, such as native window
    // objects. They pass here, and the input is judged once it reaches a widget.
    if (!widget) return false;
    for (QWidget* allowed : allowed_)
      if (allowed == widget || allowed->isAncestorOf(widget)) return false;
    // Input for another window waits no longer: the find that runs cannot serve it.
    return true;
  }

private:
  std::vector<QWidget*> allowed_;
};

}  // namespace

IActiveFormSource* ActiveFormSource() { return g_active_form_source; }

// Answers the source before, so that a caller can put it back.
IActiveFormSource* SetActiveFormSource(IActiveFormSource* source) {
  IActiveFormSource* before = g_active_form_source;
  g_active_form_source = source;
  return before;
}

bool ProcessStopFindingInput() {
  if (!qApp) return false;
  std::vector<QWidget*> allowed;
  if (QWidget* focused = QApplication::focusWidget()) allowed.push_back(focused);
  if (IMainWindowList* list = MainWindowList()) {
    for (IModalMainWindow* window : list->MainWindows()) {
      QWidget* widget = window ? window->Widget() : nullptr;
      if (!widget) continue;
      for (QAction* action : TCommandItems(widget).Find(cmd::RecordsStopFinding))
        for (QObject* object : action->associatedObjects())
          if (auto* linked = qobject_cast<QWidget*>(object)) allowed.push_back(linked);
    }
  }
  TStopFindingFilter filter(std::move(allowed));
  qApp->installEventFilter(&filter);
  // Handles what is waiting and returns without blocking for more, so the find can go on.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  qApp->removeEventFilter(&filter);
  // True for any event seen, such as a paint or timer event, not only for input.
  return filter.Seen > 0;
}

void StopFindingPressed(TQvConfiguration* session) {
  IActiveFormSource* source = ActiveFormSource();
  if (!source || !session) return;
  for (IRoutedForm* notebook : source->Notebooks()) {
    if (notebook && notebook->Session() == session) {
      // Only the session's first notebook in the list gets the message.
      DispatchCodedMessage(*notebook, 2, 1);
      return;
    }
  }
}

}  // namespace qv
