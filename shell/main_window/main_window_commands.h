#pragma once
// TMainWindowCommands: the command routing and menu state of one main window. It answers the
// window's own private messages, passes every other message of the forwarding range to the
// session's active base form, keeps the standard menu items in step with that form
// (UpdateMenus), writes the status texts, builds the databases menu and switches the main
// database, toggles design mode, and carries out the File commands.
//
// The window (TEmbedding) owns one and reaches it from its message handlers; what the commands
// need of the window comes through IMainWindowCommandHost. GUI thread only.

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/modal_message.h"
#include "platform/messages/messages.h"
#include "shell/main_window/command_items.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/menu_state.h"
#include "shell/main_window/routed_form.h"
#include "shell/main_window/status_texts.h"

namespace qv {

class IModalMainWindow;
class TQvConfiguration;

class IMainWindowCommandHost {
public:
  virtual ~IMainWindowCommandHost() = default;
  virtual TQvConfiguration* Session() const = 0;
  // The window: its command items live below it and messages to itself are posted to it.
  virtual QWidget* Widget() = 0;
  // The window as its modal side and message target.
  virtual IModalMainWindow* ModalWindow() = 0;
  virtual bool Destroying() const = 0;
  virtual bool DesktopMode() const = 0;
  // Whether the process may close (no session window refuses).
  virtual bool CanCloseApplication() const = 0;
  // Whether reports can be made for the session.
  virtual bool ReportingAvailable() const = 0;
  virtual void RefreshWindowCaptions() = 0;
  // Runs a script file chosen with File Open.
  virtual void RunScriptFile(const std::string& file) = 0;
  // Puts the active notebook's own reports submenu into the Reports menu (null: removes it).
  virtual void RefreshNotebookReportsLink(IRoutedForm* /*notebook*/) {}
  // The OCF script's download ($4426) and run ($4427) of an embedded window; the embedding
  // control's part (nothing until it is built).
  virtual void OcfScript(std::uint32_t /*msg*/) {}
  // One of the Help menu's commands 801 to 806 (nothing until the help router is installed).
  virtual void HelpCommand(int /*command*/) {}
  // The form's own handling of a message the window does not take.
  virtual void FormDefaultHandling(TMessage& /*message*/) {}
};

// The lists of the databases menu: the registered database aliases (kind 8) and the session's
// own middle-tier databases (kind 4), each sorted.
using TDatabaseLists = std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(TQvConfiguration&)>;
// Makes `name` the main database of the session ("?": the login dialog in its expert layout)
// and answers whether the session has a main database afterwards; the previous main database's
// alias is answered in `previous` before the switch.
struct TDatabaseSwitch {
  std::function<std::string(TQvConfiguration&)> main_alias;  // the current main database's alias
  std::function<bool(TQvConfiguration&, const std::string& name)> select;
};

// How a command's failure is shown: nothing for the quiet kinds (find cancelled, missing column,
// parse error), else the box text and type.
struct TCommandFailure {
  std::string text;
  TMsgDlgType type = mtError;
};
std::optional<TCommandFailure> CommandFailureOf(const std::exception_ptr& failure);

constexpr const char* kNoWindowToPerformAction = "TQuorvia.DefaultHandler: No window to perform action";
constexpr const char* kNoCurrentDatabase = "Current database unavailable. Cannot change password";

class TMainWindowCommands {
public:
  explicit TMainWindowCommands(IMainWindowCommandHost& host);
  TMainWindowCommands(const TMainWindowCommands&) = delete;
  TMainWindowCommands& operator=(const TMainWindowCommands&) = delete;

  // A message the window's life cycle does not take: the window's own messages of the command
  // routing are answered here, every other one of the forwarding range goes to DefaultHandler.
  // False for a number outside the range that has no handler here.
  bool HandleMessage(TMessage& message);

  // The click of a command item: Tag + $47E7 to the window, synchronously; nothing for a Tag of
  // 0 or less.
  void DispatchCommand(int tag);
  // A message no handler of the window took: within $4400..$4C34 the session's active base form
  // gets it (no such form: a configuration error and the form's own handling), any other
  // number the form's own handling. A failure is shown by its kind.
  void DefaultHandler(TMessage& message);
  // Runs a handler of a command and shows its failure as a command failure.
  void Guarded(const std::function<void()>& command);

  // --- Menu state
  void UpdateMenus();
  // Requests one update: marks the menus dirty and posts $4423 (a burst costs one update).
  void PostUpdateMenus();
  bool MenusDirty() const { return menus_dirty_; }
  bool Updating() const { return updating_; }
  // The Edit and Records menus alone (their pop-up handlers).
  void UpdateEditMenu(bool from_edit_popup);
  void UpdateRecordsMenu();
  // The context the update sees now.
  TMenuContext MenuContext(bool from_edit_popup) const;

  // --- Status texts
  TStatusTexts& StatusTexts() { return texts_; }
  TCommandItems& Items() { return items_; }
  void SetStatusHint(const std::string& text) { texts_.SetStatusHint(text); }
  std::string GetStatusHint() const { return texts_.GetStatusHint(); }

  // --- Databases menu
  void SetDatabaseLists(TDatabaseLists lists) { database_lists_ = std::move(lists); }
  void SetDatabaseSwitch(TDatabaseSwitch change) { database_switch_ = std::move(change); }
  // Rebuilds the "Databases" items (with a system component only).
  void RebuildDatabasesMenu();
  // $4429: switches the main database to the item's database (wparam -1: "Other...").
  void SwitchDatabase(std::intptr_t wparam, const std::string& caption);
  // For the window's event(), before its message table: the posted messages that carry a text
  // ($441B shows it in a box, $4429 switches to the database it names); true when `event` was
  // one of them.
  bool DeliverTextMessage(QEvent* event);
  // The caption of the checked "Databases" item; empty for none.
  std::string GetCheckedDatabaseName() const;

  // --- Design mode and the Tools commands
  bool InDesignMode() const { return design_form_ != nullptr; }
  void SetDesignMode(bool on);
  void ChangePassword();

  // --- File commands
  // The open-file and save-file choices (replaceable for tests); an empty answer is a cancel.
  using TFileChoice = std::function<std::string(QWidget* parent, const std::string& title, const std::string& filter)>;
  void SetFileChoices(TFileChoice open, TFileChoice save) {
    open_choice_ = std::move(open);
    save_choice_ = std::move(save);
  }
  void FileOpen();
  void FileClose();
  void FileImport();
  void FileSaveQuery();
  void FilePrintSetup();
  void FilePrint();
  void FileExit();

  // The session's active window, when it is a base form.
  IRoutedForm* ActiveForm() const;

private:
  void AddOwnHandlers();
  void EditCommand(TEditCommand command, TMessage& message);
  void RetrievalRunning(bool running);
  void FindAvailability();
  void RunMainProc(TMessage& message);
  // Minimises (or restores) every notebook window of the session.
  void ShowNotebooks(bool minimized);

  IMainWindowCommandHost& host_;
  std::unordered_map<std::uint32_t, std::function<void(TMessage&)>> handlers_;
  TCommandItems items_;
  TStatusTexts texts_;
  bool updating_ = false;
  bool menus_dirty_ = false;
  IRoutedForm* design_form_ = nullptr;
  TDatabaseLists database_lists_;
  TDatabaseSwitch database_switch_;
  TFileChoice open_choice_;
  TFileChoice save_choice_;
};

// Processes at once what waits for the focused window and the "Sto&p Finding" item's windows,
// and every paint; true when anything was processed. A running retrieval calls it so that the
// user can stop it.
bool ProcessStopFindingInput();

// The main window unit's process-wide services: the active form source's Stop Finding click
// (command 202 straight to the first notebook window) and the retrieval's input hook.
void StopFindingPressed(TQvConfiguration* session);

}  // namespace qv
