/*
 * Stands in for the main window and its surroundings so that the command routing can be run and
 * observed without a login. TCommandWindow hands a message, dispatched directly or posted and
 * picked up in its event override, to its TMainWindowCommands; what that declines lands in
 * DefaultHandled. The routing finds forms through the active form source, which TFakeFormSource
 * replaces for its own lifetime, and a TFakeNotebook set as Active answers with the state a test
 * gave it. TRecordedBoxes replaces the box handlers and the error sink in the same way. Doubles
 * that replace the same global must be destroyed in reverse order of their making.
 */
#pragma once
// Doubles for the main window's command tests: a main window whose messages go to the command
// routing, with command items under it; a notebook whose state a test sets and which records
// what it is sent; the active-form source that answers it; and boxes that record their texts.

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "shell/main_window/command_numbers.h"
#include "shell/main_window/main_window_commands.h"
#include "shell/main_window/routed_form.h"
#include "shell/modal_state.h"
#include "shell/window_message.h"
#include "tests/support/gui_application.h"

namespace qv::testing_support {

// Made before a widget base: the application exists before any widget.
struct TWithApplication {
  TWithApplication() { GuiApplication(); }
};

// TWithApplication has to stay the first base: bases are built in the order listed, and QWidget
// needs a running application.
class TFakeNotebook : private TWithApplication, public QWidget, public IRoutedForm {
public:
  TFakeNotebook() {
    // By default the notebook is visible and has an active section with a header grid; a test
    // changes Inputs for other states.
    Inputs.has_section_set = Inputs.has_active_section = Inputs.has_header_grid = true;
    Inputs.visible = true;
  }
  TRoutedFormKind FormKind = TRoutedFormKind::Notebook;
  TMenuInputs Inputs;
  TQvConfiguration* FormSession = nullptr;
  // Holds dispatched and posted messages in one list. Post adds no entry to ReceivedWParams, so
  // the two lists stop matching by index once a message has been posted.
  std::vector<std::uint32_t> Received;
  std::vector<std::intptr_t> ReceivedWParams;
  std::vector<TEditCommand> Edits;
  std::function<void(TMessage&)> OnDispatch;
  // Mutable because MenuInputs is const; a test reads it to tell how many times the menu state was
  // worked out.
  mutable int InputQueries = 0;
  bool IsDirty = false;
  bool Closed = false;
  bool DesignFails = false;
  bool Designing = false;
  bool WheelTaken = false;

  void Dispatch(TMessage& message) override {
    Received.push_back(message.msg);
    ReceivedWParams.push_back(message.wparam);
    // Runs after the message is recorded, so a handler that throws still leaves its trace in
    // Received.
    if (OnDispatch) OnDispatch(message);
  }
  void Post(const TMessage& message) override { Received.push_back(message.msg); }
  TRoutedFormKind Kind() const override { return FormKind; }
  QWidget* Widget() override { return this; }
  TQvConfiguration* Session() const override { return FormSession; }
  void RunEditCommand(TEditCommand command) override { Edits.push_back(command); }
  TMenuInputs MenuInputs(bool) const override {
    ++InputQueries;
    return Inputs;
  }
  void EnterDesignMode() override {
    // Thrown before Designing is set, so a failed entry leaves the notebook out of design mode.
    if (DesignFails) throw Exception("no designer");
    Designing = true;
  }
  void LeaveDesignMode() override { Designing = false; }
  bool DesignModePossible() const override { return true; }
  void CloseForm() override { Closed = true; }
  void ImportIntoActiveGrid() override {}
  std::string CreateScript(int) override { return "script text"; }
  bool HandleWheel(QWheelEvent&) override { return WheelTaken; }
  bool Minimized() const override { return false; }
  bool Dirty() const override { return IsDirty; }
};

// Registers its own address, which is why it can't be copied: a copy's destructor would put the
// earlier source back too soon.
class TFakeFormSource : public IActiveFormSource {
public:
  TFakeFormSource() { before_ = SetActiveFormSource(this); }
  ~TFakeFormSource() override { SetActiveFormSource(before_); }
  TFakeFormSource(const TFakeFormSource&) = delete;
  TFakeFormSource& operator=(const TFakeFormSource&) = delete;

  // Not owned; null stands for no active form. Both lookups ignore the session they are asked for,
  // so choosing by session is left to the caller.
  IRoutedForm* Active = nullptr;
  std::vector<IRoutedForm*> All;
  IRoutedForm* ActiveForm(TQvConfiguration*) override { return Active; }
  std::vector<IRoutedForm*> Notebooks() override { return All; }

private:
  IActiveFormSource* before_ = nullptr;
};

// Records every box and configuration error; answers boxes with `Answer`.
class TRecordedBoxes : public IProgramErrorSink {
public:
  // The handlers capture this object, so the destructor must put the earlier ones back before its
  // lists are gone. Copying is ruled out for the same reason.
  TRecordedBoxes() {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType type, TMsgDlgButtons, int) {
      Boxes.push_back(text);
      Types.push_back(type);
      return Answer;
    };
    // Adds to Boxes but not to Types, as a plain message has no type; Types[i] belongs to Boxes[i]
    // only while no plain message has come in between.
    handlers.ShowMessage = [this](const std::string& text) { Boxes.push_back(text); };
    before_ = SetModalMessageHandlers(handlers);
    before_sink_ = SetProgramErrorSink(this);
  }
  ~TRecordedBoxes() override {
    SetModalMessageHandlers(before_);
    SetProgramErrorSink(before_sink_);
  }
  TRecordedBoxes(const TRecordedBoxes&) = delete;
  TRecordedBoxes& operator=(const TRecordedBoxes&) = delete;

  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { Errors.push_back(message); }

  std::vector<std::string> Boxes;
  std::vector<TMsgDlgType> Types;
  std::vector<std::string> Errors;
  // Read when a box is raised, so a test can change it between two commands, for instance to mrNo.
  int Answer = mrOk;

private:
  TModalMessageHandlers before_;
  IProgramErrorSink* before_sink_ = nullptr;
};

// A main window with the standard command items; its messages go to its command routing.
class TCommandWindow : private TWithApplication,
                       public QMainWindow,
                       public IModalMainWindow,
                       public IMainWindowCommandHost {
public:
  // Builds the menus first and the routing last, so the command items exist by the time
  // TMainWindowCommands is made. Passing false leaves the configuration without a system
  // component.
  explicit TCommandWindow(bool with_system = true) {
    if (with_system) Configuration.AdoptSystemComponent(std::make_unique<TSystemComponent>());
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    for (int code : {cmd::FileOpen, cmd::FileClose, cmd::FileImport, cmd::FileSaveQuery, cmd::FilePrintSetup,
                     cmd::FilePrint, cmd::FileExit})
      AddItem(file, code);
    DatabaseMenu = file->addMenu(QStringLiteral("Open &Database"));
    // A sub-menu has its code on its menu action, the same place where AddItem puts the code of a
    // plain item.
    DatabaseMenu->menuAction()->setData(cmd::FileOpenDatabase);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Walks the codes by number, so each value from the first constant to the last gets an item; a
    // constant moved out of this run would lose its item here.
    for (int code = cmd::EditUndo; code <= cmd::ToggleBinderSection; ++code) AddItem(edit, code);
    QMenu* records = menuBar()->addMenu(QStringLiteral("&Records"));
    for (int code = cmd::RecordsFind; code <= cmd::RecordsRefreshRow; ++code)
      AddItem(records, code)->setProperty(kCategoryProperty, "Records");
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    for (int code : {cmd::ReportWizard, cmd::ToolsDesignMode, cmd::ToolsNotebook}) AddItem(tools, code);
    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    for (int code = cmd::WindowNewBinder; code <= cmd::WindowArrangeIcons; ++code) AddItem(window, code);
    QMenu* go = menuBar()->addMenu(QStringLiteral("&Go To"));
    for (int code = cmd::GotoFirst; code <= cmd::GotoNewRecord; ++code) AddItem(go, code);
    Commands = std::make_unique<TMainWindowCommands>(*this);
  }
  // Ends the routing while the window, its menus and its overrides are still whole; left to member
  // destruction, it would outlive this class's overrides.
  ~TCommandWindow() override { Commands.reset(); }

  QAction* AddItem(QMenu* menu, int code) {
    QAction* action = menu->addAction(QStringLiteral("item %1").arg(code));
    action->setData(code);
    return action;
  }
  // Searches by code in the way the routing's TCommandItems does. Gives the first match, or null
  // when no item has the code.
  QAction* Item(int code) {
    QList<QAction*> found = TCommandItems(this).Find(code);
    return found.isEmpty() ? nullptr : found.first();
  }

  TQvConfiguration Configuration;
  std::unique_ptr<TMainWindowCommands> Commands;
  QMenu* DatabaseMenu = nullptr;
  // Filled from two sides: by Dispatch when the routing declines a message, and by
  // FormDefaultHandling when the routing itself passes one on.
  std::vector<std::uint32_t> DefaultHandled;
  std::vector<std::string> Scripts;
  int CaptionRefreshes = 0;
  bool IsDesktop = true;
  bool HasSession = true;

  // --- IModalMainWindow
  void Dispatch(TMessage& message) override {
    if (!Commands->HandleMessage(message)) DefaultHandled.push_back(message.msg);
  }
  void Post(const TMessage& message) override {
    // The event comes back through the event override below, so a posted message takes effect once
    // events are processed, not at this call.
    PostWindowMessage(this, new TWindowMessageEvent(message.msg, message.wparam, message.lparam));
  }
  TQvConfiguration* ActiveSession() const override {
    // The configuration is a plain member while the interface asks for a non-const pointer from a
    // const method, hence the cast. With HasSession false the window acts as if no one were logged
    // in.
    return HasSession ? const_cast<TQvConfiguration*>(&Configuration) : nullptr;
  }
  QWidget* Widget() override { return this; }
  int ModalCount() const override { return modal_; }
  void SetModalCount(int count) override { modal_ = count; }
  bool ClosePending() const override { return false; }
  void DetachSession() override {}
  bool Quitting() const override { return false; }
  void SetQuitting(bool) override {}
  void HostAllowSetForeground(qint64) override {}
  void HostEnableModeless(bool) override {}

  // --- IMainWindowCommandHost
  TQvConfiguration* Session() const override { return ActiveSession(); }
  IModalMainWindow* ModalWindow() override { return this; }
  bool Destroying() const override { return false; }
  bool DesktopMode() const override { return IsDesktop; }
  bool CanCloseApplication() const override { return true; }
  bool ReportingAvailable() const override { return true; }
  void RefreshWindowCaptions() override { ++CaptionRefreshes; }
  void RunScriptFile(const std::string& file) override { Scripts.push_back(file); }
  void FormDefaultHandling(TMessage& message) override { DefaultHandled.push_back(message.msg); }

protected:
  bool event(QEvent* event) override {
    // Commands is null until the constructor's last step and again during destruction, and Qt can
    // deliver events at both times. Text messages are offered to the routing first, then posted
    // window messages are unpacked, and the rest is left to Qt.
    if (Commands && Commands->DeliverTextMessage(event)) return true;
    if (TWindowMessageEvent* posted = TWindowMessageEvent::Of(event)) {
      TMessage message{posted->Msg(), posted->WParam(), posted->LParam()};
      Dispatch(message);
      return true;
    }
    return QMainWindow::event(event);
  }

private:
  int modal_ = 0;
};

}  // namespace qv::testing_support
