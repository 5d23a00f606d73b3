/*
 * Turns a main window's numbered messages into actions and keeps its menus in step with the active
 * form. HandleMessage looks a number up in handlers_, filled at construction by AddOwnHandlers,
 * and passes forwarded numbers without an own handler to the active form. Handlers and the form's
 * dispatch run inside Guarded, which turns an exception into a message box or into silence. A menu
 * update gathers a context, computes a state from it and applies that; PostUpdateMenus defers it
 * through the event queue. Texts and database switches arrive as posted events through
 * DeliverTextMessage instead of the table.
 */
#include "shell/main_window/main_window_commands.h"

#include <sys/wait.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <thread>

#include "config/component_classes.h"
#include "config/gui/notebook_browser.h"
#include "config/gui/options_dialog.h"
#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/login/connection_settings.h"
#include "database/login/password_change.h"
#include "database/query_language/parse_node.h"
#include "foundation/quiet_exceptions.h"
#include "foundation/standard_helpers.h"
#include "foundation/system_utils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_debugger.h"
#include "shell/bars/bar_manager.h"
#include "shell/main_window/main_window_services.h"
#include "shell/modal_state.h"
#include "shell/window_message.h"

namespace qv {

namespace {

// Window > Cascade, Tile Horizontally (one above the other), Tile Vertically (side by side) and
// Arrange Icons (the minimised windows in a row along the bottom) for the notebook windows.
void ArrangeNotebookWindows(QMdiArea& area, int how) {
  if (how == cmd::WindowCascade) {
    area.cascadeSubWindows();
    return;
  }
  std::vector<QMdiSubWindow*> shown, minimised;
  for (QMdiSubWindow* window : area.subWindowList()) {
    // Hidden sub-windows get no place, so they leave no hole in the arrangement.
    if (!window->isVisible()) continue;
    (window->isMinimized() ? minimised : shown).push_back(window);
  }
  const QRect free = area.viewport()->rect();
  if (how == cmd::WindowArrangeIcons) {
    int x = 0;
    for (QMdiSubWindow* window : minimised) {
      // QRect::bottom() is one less than the height here, hence the + 1: in an area 600 high, a
      // window 30 high lands at y = 570.
      window->move(x, free.bottom() + 1 - window->height());
      x += window->width();
    }
    return;
  }
  const int n = static_cast<int>(shown.size());
  // With no window shown the loop does not run, so the divisions by n below cannot meet zero.
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* window = shown[static_cast<std::size_t>(i)];
    // A maximised window has to be restored first to take the tile's geometry.
    if (window->isMaximized()) window->showNormal();
    // Each size is the difference of two rounded edges, so the tiles meet exactly and fill the
    // area. A height of 100 for three windows gives tops 0, 33 and 66 and heights 33, 33 and 34.
    if (how == cmd::WindowTileHorizontally)
      window->setGeometry(0, free.height() * i / n, free.width(), free.height() * (i + 1) / n - free.height() * i / n);
    else
      window->setGeometry(free.width() * i / n, 0, free.width() * (i + 1) / n - free.width() * i / n, free.height());
  }
}

// The cursor a command left set goes back to the default, also after a failure.
class TCursorReset {
public:
  // Override cursors form a stack; a single restore would just uncover the one below, so the loop
  // empties it.
  ~TCursorReset() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
};

constexpr const char* kDatabasesCategory = "Databases";
// The Tag of "Other..." in the databases menu.
constexpr int kOtherDatabaseTag = -1;

bool ClipboardHoldsData() {
  // Both the clipboard and its data may be null; either case counts as nothing to paste.
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  return data && (data->hasText() || data->hasFormat(QStringLiteral("application/x-qv-grid")));
}

TSystemComponent* SystemOf(TQvConfiguration* session) { return session ? session->SystemComponentObject() : nullptr; }

}  // namespace

// Rethrows the failure to sort it by type, so the pointer must hold an exception. An empty result
// means that nothing is shown: a cancelled find, a missing column or a parse error ends quietly.
// The particular types stand before std::exception, which would otherwise take those derived from
// it.
std::optional<TCommandFailure> CommandFailureOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EFindCancelled&) {
    return std::nullopt;
  } catch (const EMissingColException&) {
    return std::nullopt;
  } catch (const EParseException&) {
    return std::nullopt;
  } catch (const EQueryAbort&) {
    return TCommandFailure{"The operation was aborted by the user.", mtWarning};
  } catch (const std::exception& e) {
    return TCommandFailure{std::string("Error: ") + e.what(), mtError};
  } catch (...) {
    return TCommandFailure{"An unknown type of error has occurred.", mtError};
  }
}

// The handlers capture this object's address, so it has to stay in place for as long as the table
// is used.
TMainWindowCommands::TMainWindowCommands(IMainWindowCommandHost& host) : host_(host), items_(host.Widget()), texts_() {
  AddOwnHandlers();
}

IRoutedForm* TMainWindowCommands::ActiveForm() const {
  IActiveFormSource* source = ActiveFormSource();
  TQvConfiguration* session = host_.Session();
  // The form is asked for by session, so a window does not act on a form that the source assigns
  // to another session.
  return source && session ? source->ActiveForm(session) : nullptr;
}

void TMainWindowCommands::Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    // An empty failure skips the box; the command then simply ends.
    if (std::optional<TCommandFailure> failure = CommandFailureOf(std::current_exception()))
      ModalMessageDlg(failure->text, failure->type, MsgDlgButton(mbOK));
  }
}

void TMainWindowCommands::DispatchCommand(int tag) {
  if (tag <= 0) return;
  IModalMainWindow* window = host_.ModalWindow();
  if (!window) return;
  // Menu items and posted messages meet here: the tag becomes a message number and takes the
  // window's normal dispatch, at once and not through the queue.
  TMessage message{CommandMessage(tag), 0, 0, 0};
  window->Dispatch(message);
}

void TMainWindowCommands::DefaultHandler(TMessage& message) {
  if (!IsForwardedMessage(message.msg)) {
    host_.FormDefaultHandling(message);
    return;
  }
  IRoutedForm* form = ActiveForm();
  if (!form) {
    // With no form to receive it, the command is reported and then still given the default
    // handling.
    if (TQvConfiguration* session = host_.Session()) session->ReportConfigurationError(kNoWindowToPerformAction);
    host_.FormDefaultHandling(message);
    return;
  }
  Guarded([&] {
    // Lives inside the guarded call, so a throwing command has its cursor reset before Guarded
    // shows the message box.
    TCursorReset reset;
    form->Dispatch(message);
  });
}

// --- The message table

bool TMainWindowCommands::HandleMessage(TMessage& message) {
  // Own handlers come before forwarding, so a number in the table does not reach the form from
  // here unless its handler sends it on.
  auto own = handlers_.find(message.msg);
  if (own != handlers_.end()) {
    // A copy: the handler may end up replacing the table's entry.
    const std::function<void(TMessage&)> handler = own->second;
    Guarded([&] { handler(message); });
    return true;
  }
  // False tells the caller that the message belongs to neither group and is still unhandled.
  if (!IsForwardedMessage(message.msg)) return false;
  DefaultHandler(message);
  return true;
}

void TMainWindowCommands::AddOwnHandlers() {
  // Registering a number a second time replaces its first handler.
  auto on = [this](std::uint32_t msg, std::function<void(TMessage&)> handler) { handlers_[msg] = std::move(handler); };
  auto command = [&on](int code, std::function<void(TMessage&)> handler) {
    on(CommandMessage(code), std::move(handler));
  };

  on(kMsgRebuildDatabases, [this](TMessage&) { RebuildDatabasesMenu(); });
  // An empty handler still marks the number as handled, which keeps it from being forwarded.
  on(kMsgDatabaseNotice, [](TMessage&) {});
  on(kMsgRecordStatus, [this](TMessage& message) { texts_.RecordStatus(message); });
  on(kMsgFindProgress, [this](TMessage& message) {
    // The retrieval's progress carries only its count, in WParam.
    TMessage progress = message;
    // With both other fields zero the count is copied into them: a WParam of 250 is passed on with
    // LParam and Result at 250 too. The change is made on a copy, so the sender's message stays as
    // it was.
    if (progress.lparam == 0 && progress.result == 0) progress.lparam = progress.result = progress.wparam;
    texts_.FindProgress(progress);
  });
  // Just the low byte is read as the switch: 1 means on, while 0x100 means off.
  on(kMsgFindMode, [this](TMessage& message) { texts_.FindModeDisplay((message.wparam & 0xFF) != 0, items_); });
  on(kMsgDetailMode,
     [this](TMessage& message) { items_.SetDown(cmd::ToggleMainSection, (message.wparam & 0xFF) != 0); });
  on(kMsgModified, [this](TMessage& message) {
    texts_.ModifiedDisplay((message.wparam & 0xFF) != 0);
    PostUpdateMenus();
  });
  on(kMsgRefreshMenus, [this](TMessage&) { PostUpdateMenus(); });
  on(kMsgFindAvailability, [this](TMessage&) { FindAvailability(); });
  on(kMsgRefreshCaptions, [this](TMessage&) { host_.RefreshWindowCaptions(); });
  on(kMsgRetrievalRunning, [this](TMessage& message) { RetrievalRunning((message.wparam & 0xFF) != 0); });
  on(kMsgSwallowed, [](TMessage&) {});
  on(kMsgRunMainProc, [this](TMessage& message) { RunMainProc(message); });
  on(kMsgOcfDownload, [this](TMessage& message) { host_.OcfScript(message.msg); });
  on(kMsgOcfRun, [this](TMessage& message) { host_.OcfScript(message.msg); });
  on(kMsgTerminateApplication, [](TMessage&) {
    if (const auto& terminate = MainWindowServices().TerminateApplication) terminate();
  });
  on(kMsgMinimizeNotebooks, [this](TMessage&) { ShowNotebooks(true); });
  on(kMsgRestoreNotebooks, [this](TMessage&) { ShowNotebooks(false); });
  on(kMsgUpdateMenus, [this](TMessage&) {
    UpdateMenus();
    if (QWidget* window = host_.Widget())
      QCoreApplication::removePostedEvents(window, TWindowMessageEvent::TypeOf(kMsgUpdateMenus));
  });

  command(cmd::FileOpen, [this](TMessage&) { FileOpen(); });
  command(cmd::FileClose, [this](TMessage&) { FileClose(); });
  command(cmd::FileImport, [this](TMessage&) { FileImport(); });
  command(cmd::FileSaveQuery, [this](TMessage&) { FileSaveQuery(); });
  command(cmd::FilePrintSetup, [this](TMessage&) { FilePrintSetup(); });
  command(cmd::FilePrint, [this](TMessage&) { FilePrint(); });
  command(cmd::FileExit, [this](TMessage&) { FileExit(); });
  // Relies on the six command numbers following EditUndo without a gap and in the order of
  // TEditCommand: i = 2 joins EditUndo + 2 with the edit command of value 2.
  for (int i = 0; i < 6; ++i) {
    const auto edit = static_cast<TEditCommand>(i);
    command(cmd::EditUndo + i, [this, edit](TMessage& message) { EditCommand(edit, message); });
  }
  command(cmd::ReportWriter, [this](TMessage&) {
    TSystemComponent* system = SystemOf(host_.Session());
    if (!system || system->reportWriterPath_.empty()) return;
    const std::string line = system->reportWriterPath_.substr(0, 255);
    const pid_t pid = RunProgram(line);
    // A failed start is thrown from the handler, so the user sees it through Guarded.
    if (pid <= 0) throw Exception(ShellErrorText());
    // The report writer runs on its own; its exit status is collected when it ends.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  });
  // One handler covers the whole range and captures its number by value. A command number inserted
  // between the two ends would be taken as help too.
  for (int help = cmd::HelpContents; help <= cmd::HelpOnTheWeb; ++help)
    command(help, [this, help](TMessage&) { host_.HelpCommand(help); });
  command(cmd::ToolsNone1, [](TMessage&) {});
  command(cmd::ToolsNone2, [](TMessage&) {});
  command(cmd::ToolsDesignMode, [this](TMessage&) { SetDesignMode(!InDesignMode()); });
  command(cmd::ToolsReloadMenus, [this](TMessage&) {
    TQvConfiguration* session = host_.Session();
    if (session && session->GetHasMiddleTier()) return;
    // Posted, not run here, so the handler has returned to its caller before the menus are
    // rebuilt.
    if (QWidget* window = host_.Widget()) PostWindowMessage(window, new TWindowMessageEvent(kMsgReloadMenus));
  });
  command(cmd::ToolsOptions, [this](TMessage&) {
    TSystemComponent* system = SystemOf(host_.Session());
    if (!system) return;
    TqvOptions options(host_.Widget(), *system);
    options.ShowModal();
  });
  command(cmd::ToolsChangePassword, [this](TMessage&) { ChangePassword(); });
  for (int arrange = cmd::WindowCascade; arrange <= cmd::WindowArrangeIcons; ++arrange)
    command(arrange, [this, arrange](TMessage&) {
      if (QMdiArea* area = host_.Widget() ? host_.Widget()->findChild<QMdiArea*>() : nullptr)
        ArrangeNotebookWindows(*area, arrange);
    });
  // The script browser and the script debugger are outside programs, not for middle-tier
  // sessions; a missing one leaves nothing to show.
  command(cmd::ToolsStartServer, [this](TMessage&) {
    TQvConfiguration* session = host_.Session();
    if (session && session->GetHasMiddleTier()) return;
    ShowScriptBrowser(true);
  });
  command(cmd::ToolsShowServer, [this](TMessage&) {
    TQvConfiguration* session = host_.Session();
    if (session && session->GetHasMiddleTier()) return;
    ShowScriptDebugger(true);
  });
  command(cmd::ToolsNotebookBrowser, [this](TMessage&) {
    TQvConfiguration* session = host_.Session();
    if (!session) return;
    // Declared before the browser, so the window's modal state lasts until the browser has been
    // destroyed.
    TModalStateGuard modal(host_.ModalWindow());
    TNDBrowserForm browser(*session);
    browser.exec();
  });
}

void TMainWindowCommands::EditCommand(TEditCommand command, TMessage& message) {
  if (IRoutedForm* form = ActiveForm()) {
    // The form takes the command whole; the default handling below is for the case without a form.
    form->RunEditCommand(command);
    return;
  }
  host_.FormDefaultHandling(message);
}

void TMainWindowCommands::RetrievalRunning(bool running) {
  for (QAction* action : items_.InCategory("Records")) {
    bool ok = false;
    const int code = action->data().toInt(&ok);
    // While a retrieval runs, the stop command is the one enabled item of the category; afterwards
    // all of them turn round. An action whose data is no number is treated like the other
    // commands.
    action->setEnabled(ok && code == cmd::RecordsStopFinding ? running : !running);
  }
}

void TMainWindowCommands::FindAvailability() {
  IRoutedForm* form = ActiveForm();
  if (!form || form->Kind() != TRoutedFormKind::Notebook) return;
  const TMenuInputs in = form->MenuInputs(false);
  // A notebook without a section set has nothing to find in, so its items keep their state.
  if (!in.has_section_set) return;
  items_.SetEnabled(cmd::RecordsFind, !in.designing);
  texts_.FindModeDisplay(in.find_mode, items_);
}

void TMainWindowCommands::ShowNotebooks(bool minimized) {
  IActiveFormSource* source = ActiveFormSource();
  TQvConfiguration* session = host_.Session();
  if (!source || !session) return;
  for (IRoutedForm* notebook : source->Notebooks()) {
    QWidget* widget = notebook ? notebook->Widget() : nullptr;
    // The source may list notebooks of other sessions; those stay as they are.
    if (!widget || notebook->Session() != session) continue;
    if (minimized)
      widget->showMinimized();
    else
      widget->showNormal();
  }
}

void TMainWindowCommands::RunMainProc(TMessage& message) {
  TOvraEnvironment* environment = EnvironmentOf(host_.Session());
  if (!environment) return;
  // The procedure number is the low word of WParam. With 7 there and LParam 42, the code becomes
  // load ('Main Proc 7', 42).
  const int number = static_cast<int>(message.wparam & 0xFFFF);
  const std::string code = "load ('Main Proc " + std::to_string(number) + "', " +
                           std::to_string(static_cast<long long>(message.lparam)) + ")";
  TScriptCall call;
  // The cast gives null when the window is missing or is not a TReflected; the call then has no
  // sender.
  call.sender = dynamic_cast<const TReflected*>(host_.Widget());
  call.script_name = "message code in main";
  environment->ExecuteCodeProtected(code, call);
}

// --- Menu state

TMenuContext TMainWindowCommands::MenuContext(bool from_edit_popup) const {
  TMenuContext c;
  TQvConfiguration* session = host_.Session();
  IRoutedForm* form = ActiveForm();
  // Without a form the kind, the inputs and the design flag keep their defaults, so has_window has
  // to be asked before they mean anything.
  c.has_window = form != nullptr;
  if (form) {
    c.kind = form->Kind();
    c.in = form->MenuInputs(from_edit_popup);
    c.design_mode_possible = form->DesignModePossible();
  }
  c.desktop = host_.DesktopMode();
  c.can_close_application = host_.CanCloseApplication();
  c.reporting_available = host_.ReportingAvailable();
  c.in_design_mode = InDesignMode();
  c.clipboard_has_data = ClipboardHoldsData();
  c.has_system_component = SystemOf(session) != nullptr;
  c.from_edit_popup = from_edit_popup;
  return c;
}

void TMainWindowCommands::UpdateMenus() {
  // Applying a state can lead back here through the dispatched status message; the flag stops that
  // nested update.
  if (updating_ || host_.Destroying() || QCoreApplication::closingDown()) return;
  updating_ = true;
  struct TDone {
    TMainWindowCommands& self;
    // Runs on each way out below, including the early returns and a caught failure. A flag left
    // set would stop later updates for good.
    ~TDone() {
      self.updating_ = false;
      self.menus_dirty_ = false;
    }
  } done{*this};
  try {
    if (!host_.Session()) return;
    const TMenuContext context = MenuContext(false);
    const TMenuState state = ComputeMenuState(context);
    // A skipped state holds nothing to apply, so items and texts stay as they were.
    if (state.skipped) return;
    // The Reports menu offers the active notebook's reports, and none while no notebook is active.
    host_.RefreshNotebookReportsLink(context.has_window && context.kind == TRoutedFormKind::Notebook ? ActiveForm()
                                                                                                     : nullptr);
    ApplyMenuState(state, items_, texts_);
    if (state.record_status) {
      // A copy, because dispatching takes a message that the receiver may change.
      TMessage status = *state.record_status;
      if (IModalMainWindow* window = host_.ModalWindow())
        window->Dispatch(status);
      else
        texts_.RecordStatus(status);
    }
  } catch (...) {
    // A menu update never fails visibly: what it could not set keeps its state.
  }
}

void TMainWindowCommands::PostUpdateMenus() {
  // A request made during an update is dropped; otherwise changes caused by the update itself
  // could keep asking for the next one.
  if (updating_) return;
  if (!SystemOf(host_.Session())) return;
  menus_dirty_ = true;
  if (QWidget* window = host_.Widget()) PostWindowMessageOnce(window, new TWindowMessageEvent(kMsgUpdateMenus));
}

// Works at once, so the caller can read the items' enabled state right afterwards, as the Delete
// key handling does. Unlike UpdateMenus it catches nothing, so a failure reaches the caller.
void TMainWindowCommands::UpdateEditMenu(bool from_edit_popup) {
  TMenuState state;
  ComputeEditMenuState(MenuContext(from_edit_popup), state);
  ApplyMenuState(state, items_, texts_);
}

void TMainWindowCommands::UpdateRecordsMenu() {
  TMenuState state;
  ComputeRecordsMenuState(MenuContext(false), state);
  ApplyMenuState(state, items_, texts_);
}

// --- Databases menu

void TMainWindowCommands::RebuildDatabasesMenu() {
  TQvConfiguration* session = host_.Session();
  TSystemComponent* system = SystemOf(session);
  if (!system) return;
  // Under a bar manager the entries are its items linked into the "Open Database" sub-menu, so
  // they survive the manager's rebuild of the menu's widget.
  TBarSubMenu* sub_menu = nullptr;
  for (QAction* holder : items_.Find(cmd::FileOpenDatabase))
    if ((sub_menu = qobject_cast<TBarSubMenu*>(holder))) break;
  // A manager without the category gives a negative index; the entries are then built as plain
  // actions.
  const int bar_category = sub_menu ? sub_menu->Manager()->CategoryIndex(kDatabasesCategory) : -1;
  if (sub_menu && bar_category >= 0) sub_menu->Manager()->ClearCategoryItems(bar_category);
  // Takes the remaining entries of the last build, separators included, since those carry the
  // category as well. Deleting a QAction also removes it from its menu.
  for (QAction* action : items_.InCategory(kDatabasesCategory)) delete action;
  QMenu* menu = nullptr;
  for (QAction* holder : items_.Find(cmd::FileOpenDatabase))
    if (holder->menu()) {
      menu = holder->menu();
      break;
    }
  QWidget* window = host_.Widget();
  // Matched by EndUpdate after the last entry, under the same condition.
  if (sub_menu && bar_category >= 0) sub_menu->Manager()->BeginUpdate();
  int item_number = 0;
  // Plain actions belong to the menu and go with it; with no menu found, the window owns them.
  QObject* owner = menu ? static_cast<QObject*>(menu) : window;
  const std::string main_alias = database_switch_.main_alias ? database_switch_.main_alias(*session) : "";
  // Makes one entry, either as a bar item linked into the sub-menu or as a plain action. The hint,
  // the check mark and the click are then set the same way for both.
  auto add = [&](const std::string& caption, const std::string& hint, int tag, bool begin_group) {
    QAction* action = nullptr;
    if (sub_menu && bar_category >= 0) {
      // The numbering starts again at DatabaseItem1 with each rebuild, which is why the old items
      // are cleared beforehand.
      TBarItem* item = sub_menu->Manager()->AddButton("DatabaseItem" + std::to_string(++item_number), bar_category);
      item->SetCaption(caption);
      item->SetTag(tag);
      sub_menu->AddLink(item).BeginGroup = begin_group;
      action = item;
    } else {
      // The separator is marked with the category so that the next rebuild finds and deletes it.
      if (begin_group && menu) menu->addSeparator()->setProperty(kCategoryProperty, kDatabasesCategory);
      action = new QAction(QString::fromStdString(caption), owner);
      action->setProperty(kCategoryProperty, kDatabasesCategory);
      action->setData(tag);
    }
    action->setStatusTip(QString::fromStdString(hint));
    action->setToolTip(QString::fromStdString(hint));
    // The check mark is the record that GetCheckedDatabaseName reads back. An unknown main alias
    // checks nothing, and neither does the entry for other databases, even if the names agree.
    if (tag != kOtherDatabaseTag && SameText(caption, main_alias) && !main_alias.empty()) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    QPointer<QWidget> target = window;
    const std::string name = caption;
    // The switch is posted because it rebuilds this menu: done directly, it would delete the
    // action while its triggered signal is still being delivered. The guarded pointer covers a
    // window that is gone by the time of the click.
    QObject::connect(action, &QAction::triggered, action, [target, tag, name] {
      if (target)
        PostWindowMessage(
            target, new TWindowMessageEvent(kMsgSwitchDatabase, tag == kOtherDatabaseTag ? -1 : 0, 0, nullptr, name));
    });
    if (menu && !sub_menu) menu->addAction(action);
  };
  if (DatabaseEngineAvailable() && database_lists_) {
    const auto [registered, middle_tier] = database_lists_(*session);
    for (const std::string& name : registered) add(name, "Connect to the " + name + " database.", 0, false);
    bool first = true;
    for (const std::string& name : middle_tier) {
      // The group line goes before the first middle-tier name, and just when registered names
      // precede it: with A and B registered and C and D from the middle tier, it stands before C.
      add(name, "Connect to the " + name + " database.", 0, first && !registered.empty());
      first = false;
    }
  }
  if (system->ExpertMode()) add("Other...", "Connect to a user-defined database.", kOtherDatabaseTag, true);
  if (sub_menu && bar_category >= 0) sub_menu->Manager()->EndUpdate();
}

std::string TMainWindowCommands::GetCheckedDatabaseName() const {
  // Takes the name from the checked menu entry, so it is as current as the last rebuild. With no
  // entry checked the result is empty.
  for (QAction* action : items_.InCategory(kDatabasesCategory))
    if (action->isCheckable() && action->isChecked() && action->data().toInt() != kOtherDatabaseTag)
      return action->text().toStdString();
  return {};
}

void TMainWindowCommands::SwitchDatabase(std::intptr_t wparam, const std::string& caption) {
  TQvConfiguration* session = host_.Session();
  if (!session || !database_switch_.select) return;
  // WParam -1 stands for the entry for other databases and asks with a question mark. A real
  // caption loses its ampersands, which menus use as shortcut marks.
  const std::string name = wparam == -1 ? "?" : StripAmpersands(caption);
  // Read before selecting, since afterwards the main alias may already be the new one.
  const std::string previous = database_switch_.main_alias ? database_switch_.main_alias(*session) : "";
  bool opened = false;
  std::exception_ptr failure;
  try {
    opened = database_switch_.select(*session, name);
  } catch (...) {
    // The previous database comes back below; the failure is shown afterwards.
    failure = std::current_exception();
  }
  // Rebuild requests still waiting for any window are served by the rebuild now.
  QCoreApplication::removePostedEvents(nullptr, TWindowMessageEvent::TypeOf(kMsgRebuildDatabases));
  // A plain false from the selection brings the previous database back just as an exception does.
  if (!opened && !previous.empty()) {
    try {
      database_switch_.select(*session, previous);
    } catch (...) {
      // The first failure is kept, as it tells why the switch itself did not work.
      if (!failure) failure = std::current_exception();
    }
  }
  // Menu and captions are refreshed on failure too, before the rethrow, so they match the session
  // while the message is shown.
  RebuildDatabasesMenu();
  host_.RefreshWindowCaptions();
  if (failure) std::rethrow_exception(failure);
}

bool TMainWindowCommands::DeliverTextMessage(QEvent* event) {
  // Other kinds of events give null and are left to the window's normal event handling.
  TWindowMessageEvent* posted = TWindowMessageEvent::Of(event);
  if (!posted) return false;
  if (posted->Msg() == kMsgShowText) {
    // Copied out before the modal message, which runs an event loop of its own.
    const std::string text = posted->Text();
    Guarded([&] { ModalShowMessage(text); });
    return true;
  }
  if (posted->Msg() == kMsgSwitchDatabase) {
    const std::intptr_t wparam = posted->WParam();
    const std::string caption = posted->Text();
    Guarded([&] { SwitchDatabase(wparam, caption); });
    return true;
  }
  return false;
}

// --- Design mode, password

void TMainWindowCommands::SetDesignMode(bool on) {
  if (on == InDesignMode()) return;
  if (on) {
    IRoutedForm* form = ActiveForm();
    if (form && (form->Kind() == TRoutedFormKind::Notebook || form->Kind() == TRoutedFormKind::ReportDialog)) {
      try {
        form->EnterDesignMode();
        // Set after the form has entered design mode; if entering throws, the handler below leaves
        // no design form behind.
        design_form_ = form;
      } catch (...) {
        design_form_ = nullptr;
      }
    }
  } else {
    IRoutedForm* form = design_form_;
    design_form_ = nullptr;
    form->LeaveDesignMode();
  }
  IRoutedForm* active = ActiveForm();
  const bool target =
      active && (active->Kind() == TRoutedFormKind::Notebook || active->Kind() == TRoutedFormKind::ReportDialog);
  const bool possible = active && active->DesignModePossible();
  // The command stays enabled during design mode even if the active form does not allow it, since
  // it is also the way out.
  items_.SetCommandState(5, 2, InDesignMode(), (possible && target) || InDesignMode());
}

void TMainWindowCommands::ChangePassword() {
  TQvConfiguration* session = host_.Session();
  if (!session) return;
  const std::string checked = GetCheckedDatabaseName();
  TQvDatabase* before = session->ActiveDatabase();
  // Puts the session's active database back on each way out, including the early return and a
  // failure while opening. The dialog itself works on the checked database.
  struct TRestore {
    TQvConfiguration* session;
    TQvDatabase* before;
    ~TRestore() { session->SetActiveDatabase(before); }
  } restore{session, before};
  TQvDatabase* database = checked.empty() ? nullptr : OpenDatabase(*session, checked);
  // Covers both a menu without a checked entry and a database that was not opened.
  if (!database) {
    ModalMessageDlg(kNoCurrentDatabase, mtError, MsgDlgButton(mbOK));
    return;
  }
  session->SetActiveDatabase(database);
  if (IPasswordChangeDialog* dialog = PasswordChangeDialog())
    dialog->Execute(*session, SessionPasswordChangeTarget(*session), false, "");
}

// --- File commands

void TMainWindowCommands::FileOpen() {
  std::string file;
  {
    // The block ends the modal state before the chosen script runs, so the script finds the window
    // out of it.
    TModalStateGuard modal(host_.ModalWindow());
    const std::string title = "Open Notebook Report";
    const std::string filter = "Quorvia Script File (*.QVS *.OCF *.qvs *.ocf)";
    // An installed chooser replaces the file dialog. In both cases an empty name means cancelled.
    if (open_choice_)
      file = open_choice_(host_.Widget(), title, filter);
    else
      file = QFileDialog::getOpenFileName(host_.Widget(), QString::fromStdString(title), QString(),
                                          QString::fromStdString(filter))
                 .toStdString();
  }
  if (!file.empty()) host_.RunScriptFile(file);
}

void TMainWindowCommands::FileClose() {
  if (IRoutedForm* form = ActiveForm()) form->CloseForm();
}

void TMainWindowCommands::FileImport() {
  IRoutedForm* form = ActiveForm();
  if (form && form->Kind() == TRoutedFormKind::Notebook) form->ImportIntoActiveGrid();
}

void TMainWindowCommands::FileSaveQuery() {
  IRoutedForm* form = ActiveForm();
  if (!form || form->Kind() != TRoutedFormKind::Notebook) return;
  // Made before the dialog opens, so the file gets the notebook as it was when the command was
  // given, and a failing script asks for no name.
  const std::string script = form->CreateScript(16);
  const std::string filter = "Quorvia Script File (*.QVS);;Ovra Code File (*.OCF)";
  std::string file;
  {
    // The block releases the modal state before the replace question, which is a separate dialog.
    TModalStateGuard modal(host_.ModalWindow());
    if (save_choice_) {
      file = save_choice_(host_.Widget(), "", filter);
    } else {
      QFileDialog dialog(host_.Widget());
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setDefaultSuffix(QStringLiteral("QVS"));
      dialog.setNameFilter(QString::fromStdString(filter));
      // The replace question below is the program's own.
      dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        file = dialog.selectedFiles().first().toStdString();
    }
  }
  if (file.empty()) return;
  if (QFileInfo::exists(QString::fromStdString(file))) {
    const int answer = ModalMessageDlg(file + " already exists. Do you want to replace it?", mtWarning, mbYesNo);
    if (answer != mrYes) return;
  }
  QFile out(QString::fromStdString(file));
  // A file that cannot be opened is reported through Guarded; an existing one is emptied by the
  // open itself.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw EFCreateError("Cannot create file \"" + file + "\"");
  const QByteArray bytes = QByteArray::fromStdString(script);
  // QFile::write returns the bytes accepted or -1, so the comparison catches a short write as well
  // as an outright failure.
  if (out.write(bytes) != bytes.size()) throw EWriteError("Cannot write file \"" + file + "\"");
}

void TMainWindowCommands::FilePrintSetup() {
  QPrinter printer;
  TModalStateGuard modal(host_.ModalWindow());
  QPrintDialog dialog(&printer, host_.Widget());
  dialog.exec();
}

void TMainWindowCommands::FilePrint() {
  if (IRoutedForm* form = ActiveForm()) DispatchCodedMessage(*form, 4, 0);
}

void TMainWindowCommands::FileExit() {
  // An embedded window does not end the application that hosts it; there the command does nothing.
  if (!host_.DesktopMode()) return;
  // Posted so that this command has finished before the application is told to end.
  if (QWidget* window = host_.Widget()) PostWindowMessage(window, new TWindowMessageEvent(kMsgTerminateApplication));
}

}  // namespace qv
