/*
 * An application-wide event filter and a focus signal turn Qt's show, hide and focus changes into
 * accessibility events. Each handler looks the widget up with LookupAccessible and stays silent
 * when that finds no object; otherwise NotifyObject passes the event number to the object. Message
 * boxes bypass this lookup and announce themselves through NotifyWinEvent.
 */
#include "foundation/gui/acc_hooks.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <map>

#include "foundation/gui/acc_component.h"
#include "foundation/gui/control_hash.h"

namespace qv {

namespace {

// Accepts null; an object that does not answer IAccNotification raises nothing.
void NotifyObject(IDispatch* object, std::int32_t event) {
  ComPtr<IAccNotification> notification;
  if (object && SUCCEEDED(object->QueryInterface(IAccNotification::kIID, notification.PutVoid())) && notification)
    notification->Notify(event);
}

class TAccessibilityWatcher : public QObject {
public:
  explicit TAccessibilityWatcher(QApplication* app) : QObject(app) {
    app->installEventFilter(this);
    connect(app, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) { FocusMoved(now); });
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    try {
      switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
          // These two types come only from the widget's own show or hide, so children that merely
          // follow their parent raise nothing here.
          if (watched->isWidgetType()) VisibilityChanged(static_cast<QWidget*>(watched), event->type());
          break;
        case QEvent::Show:
          if (watched->isWidgetType()) WindowShown(static_cast<QWidget*>(watched));
          break;
        case QEvent::Hide:
          if (watched->isWidgetType()) WindowHidden(static_cast<QWidget*>(watched));
          break;
        default: break;
      }
    } catch (...) {
      // An event that cannot be raised must not disturb the widget's own handling.
    }
    // False lets the event go on to its widget; true would swallow it.
    return false;
  }

private:
  static void VisibilityChanged(QWidget* widget, QEvent::Type type) {
    QWidget* parent = widget->parentWidget();
    if (!parent || !parent->isVisible() || widget->isWindow()) return;
    if (ComPtr<IDispatch> object = LookupAccessible(widget))
      NotifyObject(object.Get(), type == QEvent::ShowToParent ? acc::EVENT_OBJECT_SHOW : acc::EVENT_OBJECT_HIDE);
  }

  void WindowShown(QWidget* widget) {
    if (!widget->isWindow() || widget->windowModality() == Qt::NonModal) return;
    // A repeated Show without a Hide between raises no second DIALOGSTART.
    if (modal_.count(widget)) return;
    ComPtr<IDispatch> object = LookupAccessible(widget);
    if (!object) return;
    // The counted reference keeps the object alive until the window hides, so DIALOGEND needs no
    // second lookup.
    modal_[widget] = object;
    NotifyObject(object.Get(), acc::EVENT_SYSTEM_DIALOGSTART);
  }

  void WindowHidden(QWidget* widget) {
    const auto held = modal_.find(widget);
    if (held == modal_.end()) return;
    const ComPtr<IDispatch> object = std::move(held->second);
    // The entry goes before the event is raised, so a further Hide finds nothing and DIALOGEND is
    // not repeated.
    modal_.erase(held);
    NotifyObject(object.Get(), acc::EVENT_SYSTEM_DIALOGEND);
  }

  static void FocusMoved(QWidget* now) {
    try {
      // Qt passes null when no widget has the focus any more.
      if (!now) return;
      ComPtr<IDispatch> object = LookupAccessible(now);
      if (!object) return;
      ComPtr<IAccessible> accessible;
      if (FAILED(object->QueryInterface(IAccessible::kIID, accessible.PutVoid())) || !accessible) return;
      Variant focused;
      // Any answer but S_OK means no focused child was named, so the widget's own object takes
      // both events.
      if (accessible->get_accFocus(&focused) != S_OK) {
        NotifyObject(object.Get(), acc::EVENT_OBJECT_FOCUS);
        NotifyObject(object.Get(), acc::EVENT_OBJECT_SELECTION);
        return;
      }
      ComPtr<IDispatch> target;
      // A child that was named but cannot be reached ends the move without events; there is no
      // fallback to the widget's object.
      if (accessible->get_accChild(focused, target.Put()) != S_OK) return;
      NotifyObject(target.Get(), acc::EVENT_OBJECT_FOCUS);
      NotifyObject(target.Get(), acc::EVENT_OBJECT_SELECTION);
    } catch (...) {
      // As above: focus moves on without its event.
    }
  }

  std::map<QWidget*, ComPtr<IDispatch>> modal_;  // modal windows shown and not yet hidden
};

}  // namespace

void InstallAccessibilityHooks() {
  static QPointer<QObject> installed;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The QPointer turns null when the application deletes the watcher it owns, so a later
  // application gets a new one.
  if (!app || installed) return;
  installed = new TAccessibilityWatcher(app);
}

TMessageDialogEvents::TMessageDialogEvents(QWidget* dialog) : dialog_(dialog) {
  NotifyWinEvent(acc::EVENT_SYSTEM_DIALOGSTART, dialog_, acc::OBJID_WINDOW, acc::CHILDID_SELF);
}

// The two zeros equal OBJID_WINDOW and CHILDID_SELF, so the end names the same element as the
// start.
TMessageDialogEvents::~TMessageDialogEvents() { NotifyWinEvent(acc::EVENT_SYSTEM_DIALOGEND, dialog_, 0, 0); }

}  // namespace qv
