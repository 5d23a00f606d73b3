/*
 * Keeps a list of open notebook windows and a map from session to activated window, and lets the
 * rest of the program reach them through installed hooks. The hooks look the windows up at each
 * call instead of holding on to them, mostly through SessionNotebooks and ActiveOrFirst.
 * Activation needs a listed window, so AddOpenNotebook has to come before SetActiveNotebook, and
 * RemoveOpenNotebook clears both records. Qt's focus changes drive activation while the hooks are
 * installed, and uninstalling puts the earlier hooks back.
 */
#include "notebook/notebook_windows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <map>
#include <memory>

#include "automation/wrapper_cache.h"
#include "config/qv_configuration.h"
#include "notebook/base_form.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "platform/rtl/installed_hook.h"
#include "script/host/ovra_environment.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "shell/main_window/routed_form.h"
#include "shell/session_support.h"

namespace qv {

namespace {

// A local static is built on first use, so code running during static initialisation of another
// unit can already call this. The pointers are not owned by the list.
std::vector<TWorksheet*>& Notebooks() {
  static std::vector<TWorksheet*> notebooks;
  return notebooks;
}

std::map<const TQvConfiguration*, TWorksheet*>& ActiveBySession() {
  static std::map<const TQvConfiguration*, TWorksheet*> active;
  return active;
}

TInstalledHook<TReportWindowLister>& ReportWindowLister() {
  static TInstalledHook<TReportWindowLister> lister;
  return lister;
}

// Compares pointers without following them, so it can also be asked about a window that has
// already been destroyed.
bool IsOpen(const TWorksheet* window) {
  return std::find(Notebooks().begin(), Notebooks().end(), window) != Notebooks().end();
}

// The open notebook window that holds `widget`; null when none does.
TWorksheet* NotebookOf(QWidget* widget) {
  // Starts with the widget itself and climbs through its parents. A notebook that is not in the
  // list is passed over, and a null widget gives null.
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* window = dynamic_cast<TWorksheet*>(w); window && IsOpen(window)) return window;
  return nullptr;
}

// The session's active notebook, else its first visible one, else its first one.
TWorksheet* ActiveOrFirst(const TQvConfiguration& session) {
  if (TWorksheet* active = ActiveNotebook(session)) return active;
  const std::vector<TWorksheet*> windows = SessionNotebooks(session);
  for (TWorksheet* window : windows)
    if (window->isVisible()) return window;
  return windows.empty() ? nullptr : windows.front();
}

// The session's report dialog that is the active window or the main window's active
// sub-window; null when another window is active.
IRoutedForm* ActiveReportDialog(TQvConfiguration* session) {
  if (!session) return nullptr;
  // Both the kind and the session must fit, so a report dialog of another session is not taken for
  // this one's. A null widget fails the cast and gives null.
  const auto dialog_of = [session](QWidget* widget) -> IRoutedForm* {
    auto* form = dynamic_cast<TBaseForm*>(widget);
    return form && form->Kind() == TRoutedFormKind::ReportDialog && form->Session() == session ? form : nullptr;
  };
  if (IRoutedForm* form = dialog_of(QApplication::activeWindow())) return form;
  auto* main = dynamic_cast<TEmbedding*>(session->MainWindow());
  QMdiSubWindow* active = main && main->MdiArea ? main->MdiArea->activeSubWindow() : nullptr;
  return active ? dialog_of(active->widget()) : nullptr;
}

ComPtr<IDispatch> DispatchOf(TWorksheet* window) {
  return window ? ObjectToDispatch(static_cast<TReflected*>(window)) : ComPtr<IDispatch>();
}

class TNotebookChildWindows : public ISessionChildWindows {
public:
  QWidget* OpenWorksheet(TEmbedding& window, int key, int mode) override {
    // Mode 1 asks for a modal window; any other value opens an ordinary one and returns at once.
    if (mode != 1) return TWorksheet::CreateNormal(RequireSession(window), key, 0);
    // Modal: the window with its button bar, shown as a modal window of its own.
    TWorksheet* notebook = TWorksheet::CreateNormal(RequireSession(window), key, kShowModeHidden);
    // The main window is in its modal state around this.
    notebook->BuildButtonBar();
    notebook->TakeOutOfMainWindow();
    // Over the middle of the main window it belongs to, not wherever the window manager puts it.
    if (window.isVisible()) notebook->move(window.frameGeometry().center() - notebook->rect().center());
    // The window may be destroyed while it is shown modally. The guarded pointer then turns null,
    // and the caller gets null instead of a dangling pointer.
    QPointer<TWorksheet> alive(notebook);
    notebook->ShowModally();
    return alive.data();
  }
  QWidget* OpenDataEntry(TEmbedding& window, int key) override {
    return TWorksheet::CreateDataEntry(RequireSession(window), key, 0);
  }
  std::vector<ISessionChildWindow*> NotebookWindows(TQvConfiguration& session) override {
    std::vector<ISessionChildWindow*> out;
    for (TWorksheet* window : SessionNotebooks(session)) out.push_back(window);
    return out;
  }
  std::vector<ISessionChildWindow*> ReportWindows(TQvConfiguration& session) override {
    // Works on a copy of the lister, so replacing the installed one during the call does not
    // disturb it.
    const TReportWindowLister lister = ReportWindowLister().Get();
    return lister ? lister(session) : std::vector<ISessionChildWindow*>();
  }
  void FreeNotebookWindows(TQvConfiguration& session) override {
    // The list is fetched anew after each deletion, because destroying one window may close others
    // and a list taken once would then hold dead pointers.
    for (std::vector<TWorksheet*> open = SessionNotebooks(session); !open.empty(); open = SessionNotebooks(session)) {
      TWorksheet* window = open.front();
      // Removed before the deletion, so code running during the destruction does not get the dying
      // window as the session's active one.
      ActiveBySession().erase(&session);
      const std::size_t before = Notebooks().size();
      delete window;
      // A window that did not leave the list would be freed again.
      if (Notebooks().size() == before) RemoveOpenNotebook(window);
    }
  }
  std::string Caption(QWidget* form, bool refresh) override {
    // Only a notebook can rebuild its caption. Other forms give the title they have, and a null
    // form gives an empty string.
    if (auto* window = dynamic_cast<TWorksheet*>(form); window && refresh) window->RefreshCaption();
    return form ? form->windowTitle().toStdString() : std::string();
  }
  bool IsNotebookWindow(QWidget* form) override { return dynamic_cast<TWorksheet*>(form) != nullptr; }
  void DestroyUnusedTabs(QWidget* form) override {
    if (auto* window = dynamic_cast<TWorksheet*>(form)) window->DestroyUnusedTabs();
  }

private:
  static TQvConfiguration& RequireSession(TEmbedding& window) {
    if (!window.Configuration()) throw Exception("The main window has no session.");
    return *window.Configuration();
  }
};

class TNotebookFormSource : public IActiveFormSource {
public:
  IRoutedForm* ActiveForm(TQvConfiguration* session) override {
    // An active report dialog goes before any notebook, even if the session has an activated one.
    // A null session passes through both lookups and gives null.
    if (IRoutedForm* dialog = ActiveReportDialog(session)) return dialog;
    TWorksheet* window = session ? ActiveOrFirst(*session) : nullptr;
    return window;
  }
  std::vector<IRoutedForm*> Notebooks() override {
    std::vector<IRoutedForm*> out;
    for (TWorksheet* window : OpenNotebooks()) out.push_back(window);
    return out;
  }
};

// The application's wheel events while a combo box of a notebook has the focus with its list
// closed: the box would change its value under the user's hand, so the wheel does nothing.
class TComboWheelFilter : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
    // The focus decides, not the widget under the pointer: while a closed combo box has it, wheel
    // events elsewhere in the application are swallowed too. Returning false lets the event go on.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !NotebookOf(focused)) return false;
    // Climbs from the focused widget because the focus may lie in a child of the box, such as its
    // line edit. The wheel still works while the list is open.
    for (QWidget* w = focused; w; w = w->parentWidget())
      if (auto* combo = qobject_cast<QComboBox*>(w)) return !(combo->view() && combo->view()->isVisible());
    return false;
  }
};

// Holds what installing handed out and what it replaced. The services keep plain pointers to
// `children` and `source`, so the object must stay at one address until they are taken back.
struct TInstalled {
  TNotebookChildWindows children;
  TNotebookFormSource source;
  std::unique_ptr<TComboWheelFilter> wheel;
  QMetaObject::Connection focus;
  IActiveFormSource* previous_source = nullptr;
  TScriptWindowHooks previous_hooks;
  TSessionNotebooksHook previous_notebooks;
};

std::unique_ptr<TInstalled>& Installed() {
  static std::unique_ptr<TInstalled> installed;
  return installed;
}

}  // namespace

const std::vector<TWorksheet*>& OpenNotebooks() { return Notebooks(); }

std::vector<TWorksheet*> SessionNotebooks(const TQvConfiguration& session) {
  std::vector<TWorksheet*> out;
  for (TWorksheet* window : Notebooks())
    if (window->Configuration() == &session) out.push_back(window);
  return out;
}

void AddOpenNotebook(TWorksheet* window) {
  // Null and windows already listed are ignored, so a window is in the list at most once and a
  // single removal is enough.
  if (window && !IsOpen(window)) Notebooks().push_back(window);
}

void RemoveOpenNotebook(TWorksheet* window) {
  Notebooks().erase(std::remove(Notebooks().begin(), Notebooks().end(), window), Notebooks().end());
  // Erasing returns the following entry, so the iterator is advanced only when nothing was erased.
  for (auto it = ActiveBySession().begin(); it != ActiveBySession().end();)
    it = it->second == window ? ActiveBySession().erase(it) : std::next(it);
}

TWorksheet* ActiveNotebook(const TQvConfiguration& session) {
  const auto at = ActiveBySession().find(&session);
  // The map alone is not trusted: an entry counts only while its window is still in the open list.
  return at != ActiveBySession().end() && IsOpen(at->second) ? at->second : nullptr;
}

void SetActiveNotebook(TWorksheet* window) {
  // Does nothing for a window that has no session or is not in the list yet.
  if (window && window->Configuration() && IsOpen(window)) ActiveBySession()[window->Configuration()] = window;
}

INotebookLink* FindNotebookLink(const std::string& identifier) {
  // Windows without a section set are skipped. Should two share an identifier, the one opened
  // first is returned.
  for (TWorksheet* window : Notebooks())
    if (TDataSectionSet* set = window->SectionSet(); set && set->NotebookIdentifier() == identifier) return set;
  return nullptr;
}

TReportWindowLister SetReportWindowLister(TReportWindowLister lister) {
  return ReportWindowLister().Set(std::move(lister));
}

void InstallNotebookWindows() {
  // A second call must change nothing, or the hooks saved as the previous ones would be those
  // installed here and uninstalling could not restore the earlier ones.
  if (Installed()) return;
  auto installed = std::make_unique<TInstalled>();
  // The address stays valid when `installed` is moved at the end, because only the owning pointer
  // moves and not the object.
  MainWindowServices().ChildWindows = &installed->children;
  installed->previous_source = SetActiveFormSource(&installed->source);
  TScriptWindowHooks hooks;
  hooks.ActiveWindow = [](TQvConfiguration& session) { return DispatchOf(ActiveOrFirst(session)); };
  hooks.FirstWorksheet = [](TQvConfiguration& session) {
    const std::vector<TWorksheet*> windows = SessionNotebooks(session);
    return DispatchOf(windows.empty() ? nullptr : windows.front());
  };
  installed->previous_hooks = SetScriptWindowHooks(std::move(hooks));
  installed->previous_notebooks = SetSessionNotebooksHook([](TQvConfiguration& session) {
    std::vector<TSupportNotebook> out;
    for (TWorksheet* window : SessionNotebooks(session))
      out.push_back({window->isVisible(), window->windowTitle().toStdString()});
    return out;
  });
  // Without a QApplication, the wheel filter and the focus connection are left out and the other
  // hooks still work.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    installed->wheel = std::make_unique<TComboWheelFilter>();
    app->installEventFilter(installed->wheel.get());
    // The window that takes the focus is its session's active notebook.
    installed->focus = QObject::connect(app, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
      // Moving the focus within the active notebook does not activate it again. When the focus
      // leaves the application `now` is null, and the active notebook stays as it was.
      if (TWorksheet* window = NotebookOf(now); window && !window->IsActiveNotebook()) window->Activate();
    });
  }
  Installed() = std::move(installed);
}

void UninstallNotebookWindows() {
  // Taken out first, so the unit already counts as not installed, while the object lives until the
  // end of this function, after its pointers have been withdrawn.
  std::unique_ptr<TInstalled> installed = std::move(Installed());
  if (!installed) return;
  // Cleared only while it is still this unit's object, so a service installed later by others is
  // kept.
  if (MainWindowServices().ChildWindows == &installed->children) MainWindowServices().ChildWindows = nullptr;
  SetActiveFormSource(installed->previous_source);
  SetScriptWindowHooks(std::move(installed->previous_hooks));
  SetSessionNotebooksHook(std::move(installed->previous_notebooks));
  QObject::disconnect(installed->focus);
  // The application object may already be gone at shutdown, and then there is nothing to remove
  // the filter from.
  if (installed->wheel && QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(installed->wheel.get());
}

}  // namespace qv
