// The options dialog on a scratch registry: what it shows of the user's options, what OK
// writes back (and refuses), the administrator's session options, the override check boxes and
// the cache page.

#include "config/gui/options_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/file_cache.h"
#include "config/system_component.h"
#include "database/connection/option_value.h"
#include "foundation/modal_message.h"
#include "foundation/trace_service.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::GuiApplication;
using testing_support::TScratchFolder;

// A value of the user's "Options" key: an integer, a text or nothing.
struct TOption {
  // At most one of the two is set. Both stay empty when the key or the value is missing, so a
  // comparison with a number also fails for a missing value or one stored as text.
  std::optional<int> number;
  std::optional<std::string> text;
};

TOption UserOption(const std::string& name) {
  TRegistry registry;
  TOption option;
  if (!registry.OpenKeyReadOnly(kOptionsRegistryKey) || !registry.ValueExists(name)) return option;
  // Just a DWORD is read as an integer; any other kind goes through the text reader.
  if (registry.GetValueKind(name) == TRegValueKind::REG_DWORD)
    option.number = registry.ReadInteger(name);
  else
    option.text = registry.ReadString(name);
  return option;
}

// Creates the key when it doesn't exist yet. A failed assertion ends this helper but not the test
// that called it.
void WriteOption(HKEY root, const char* key, const std::string& name, int value) {
  TRegistry registry;
  registry.SetRootKey(root);
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteInteger(name, value);
}
void WriteOption(const std::string& name, int value) {
  WriteOption(HKEY_CURRENT_USER, kOptionsRegistryKey, name, value);
}
// Stores a text, even one made of digits, which lets a test put a value of the wrong kind where
// the dialog expects an integer.
void WriteOption(const std::string& name, const std::string& value) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kOptionsRegistryKey, true));
  registry.WriteString(name, value);
}

// Records the trace service's window calls.
class TTraceRecorder : public ITraceService {
public:
  // The timer and exception calls do nothing, and every timer gets the number 0; the two window
  // calls alone leave a mark.
  int NewTimer(std::string_view, TTraceArgs) override { return 0; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string&) override {}
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
  void ShowWindows() override { calls.push_back("show"); }
  void HideWindows() override { calls.push_back("hide"); }
  std::vector<std::string> calls;
};

class OptionsDialogTest : public ::testing::Test {
protected:
  // The order matters: both environment variables must point into the scratch folder before the
  // file cache is built and before a registry is opened, or the tests would work on the user's own
  // settings.
  void SetUp() override {
    GuiApplication();
    // An empty path would turn the folders below into "/registry" and "/cache" at the root of the
    // file system.
    ASSERT_FALSE(folder_.Path().empty());
    std::filesystem::create_directories(folder_.Path() + "/registry");
    setenv("QUORVIA_REGISTRY_DIR", (folder_.Path() + "/registry").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder_.Path() + "/cache").c_str(), 1);
    cache_ = std::make_unique<TFileCache>();
    messages_before_ = SetModalMessageHandlers({{}, [this](const std::string& text) { messages_.push_back(text); }});
  }
  // The hooks are emptied because a test may have set lambdas that refer to its own local
  // variables, which are gone by now.
  void TearDown() override {
    SetModalMessageHandlers(messages_before_);
    OptionsDialogHooks() = {};
  }

  // Builds a component without a session. The user counts as administrator when the component's
  // own administrator group key is among the access entries; otherwise group 103 takes its place.
  std::unique_ptr<TSystemComponent> System(bool administrator) {
    auto system = std::make_unique<TSystemComponent>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.key_list = &keys;
    system->CreateFromTemplate(build);
    system->AppendAccess(7, 1);
    system->AppendAccess(administrator ? system->AdminGroupKey() : 103, 100);
    return system;
  }
  // A dialog that has been shown (its show step has run).
  std::unique_ptr<TqvOptions> Shown(TSystemComponent& system) {
    auto dialog = std::make_unique<TqvOptions>(nullptr, system, *cache_);
    dialog->show();
    return dialog;
  }
  // Both conditions are needed: a dialog still open after a refused OK is visible, and one closed
  // by other means has another result.
  static bool Accepted(const TqvOptions& dialog) { return !dialog.isVisible() && dialog.result() == QDialog::Accepted; }

  TFormatSettingsOverride keep_settings_{FormatSettings()};
  TScratchFolder folder_;
  // Declared after the scratch folder, so it is destroyed first, while the folder it works in
  // still exists.
  std::unique_ptr<TFileCache> cache_;
  std::vector<std::string> messages_;
  TModalMessageHandlers messages_before_;
};

// AutoStart decides whether there is a choice at all: it must be present as an integer, while its
// value, 0 or 1, makes no difference to whether the keep time is read. Then a positive time
// selects the custom button, 0 or less selects "never", and a missing one counts as 30.
TEST_F(OptionsDialogTest, TheKeepTimeShownFollowsTheUsersOptions) {
  struct Case {
    const char* what;
    // Writes the options of the case and runs after the registry has been pointed at that case's
    // empty folder.
    std::function<void()> prepare;
    bool custom, never;
    const char* edit;
  };
  const std::vector<Case> cases = {
      {"15", [] { WriteOption("AutoStart", 1), WriteOption("Config Timeout", 15); }, true, false, "15"},
      {"0 is never", [] { WriteOption("AutoStart", 0), WriteOption("Config Timeout", 0); }, false, true, "0"},
      {"below 0 is never", [] { WriteOption("AutoStart", 0), WriteOption("Config Timeout", -3); }, false, true, "-3"},
      {"missing is 30", [] { WriteOption("AutoStart", 1); }, true, false, "30"},
      {"no AutoStart", [] { WriteOption("Config Timeout", 15); }, false, false, "0"},
      {"AutoStart as text", [] { WriteOption("AutoStart", "1"), WriteOption("Config Timeout", 15); }, false, false,
       "0"},
      {"no Options key", [] {}, false, false, "0"},
  };
  for (const Case& c : cases) {
    // A fresh folder per case keeps the options of one case from leaking into the next.
    TScratchFolder hive;
    setenv("QUORVIA_REGISTRY_DIR", hive.Path().c_str(), 1);
    c.prepare();
    auto system = System(true);
    auto dialog = Shown(*system);
    EXPECT_EQ(dialog->rbConfigTimeout->isChecked(), c.custom) << c.what;
    EXPECT_EQ(dialog->rbNever->isChecked(), c.never) << c.what;
    EXPECT_EQ(dialog->edConfigTimeout->text().toStdString(), c.edit) << c.what;
    // The number can be edited just while the custom button is chosen, even where a number such as
    // -3 is shown.
    EXPECT_EQ(dialog->edConfigTimeout->isEnabled(), c.custom) << c.what;
  }
}

TEST_F(OptionsDialogTest, NeverIsStoredAsZeroAndShownNextTime) {
  WriteOption("AutoStart", 1);
  WriteOption("Config Timeout", 15);
  auto system = System(true);
  {
    // The inner block ends this dialog before the next one opens, so the second can learn of the
    // choice from the registry alone.
    auto dialog = Shown(*system);
    ASSERT_TRUE(dialog->rbConfigTimeout->isChecked());
    dialog->rbNever->click();
    EXPECT_FALSE(dialog->rbConfigTimeout->isChecked());
    EXPECT_FALSE(dialog->edConfigTimeout->isEnabled());
    dialog->btOK->click();
    EXPECT_TRUE(Accepted(*dialog));
  }
  // Zero is compared with an optional, so this also proves that the value exists and was not
  // simply deleted.
  EXPECT_EQ(UserOption("Config Timeout").number, 0);
  auto again = Shown(*system);
  EXPECT_TRUE(again->rbNever->isChecked());
  EXPECT_FALSE(again->rbConfigTimeout->isChecked());
  // Back to a custom time: the edit is enabled and its number stored.
  again->rbConfigTimeout->click();
  // Choosing the button must enable the edit at once, without OK or a new dialog.
  EXPECT_TRUE(again->edConfigTimeout->isEnabled());
  again->edConfigTimeout->setText("45");
  again->btOK->click();
  EXPECT_TRUE(Accepted(*again));
  EXPECT_EQ(UserOption("Config Timeout").number, 45);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(OptionsDialogTest, AKeepTimeThatIsNotAllDigitsKeepsTheDialogOpenOnLocations) {
  // Signs, blanks, letters, a decimal point and the empty text are refused. So is 99999999999,
  // which is all digits but beyond the 2147483647 a 32-bit integer can hold.
  for (const char* text : {"-5", "1x", "", " 5", "5 ", "+5", "99999999999", "1.5"}) {
    TScratchFolder hive;
    setenv("QUORVIA_REGISTRY_DIR", hive.Path().c_str(), 1);
    WriteOption("AutoStart", 1);
    WriteOption("Config Timeout", 15);
    // The list belongs to the fixture and would otherwise still hold the message of the round
    // before.
    messages_.clear();
    auto system = System(true);
    auto dialog = Shown(*system);
    // A valid change beside the bad number shows whether the other options are still saved.
    dialog->edConfigURL->setText("https://config.example/firm");
    dialog->edConfigTimeout->setText(text);
    dialog->btOK->click();
    EXPECT_TRUE(dialog->isVisible()) << text;
    // Page 1 holds the refused edit, so the user is taken to it from whichever page OK was pressed
    // on.
    EXPECT_EQ(dialog->TabSet->currentIndex(), 1) << text;
    EXPECT_EQ(messages_, std::vector<std::string>{"The value for Config Timeout must be a valid integer"}) << text;
    // The rest is saved with the keep time as it was.
    EXPECT_EQ(UserOption("Config Timeout").number, 15) << text;
    EXPECT_EQ(UserOption("Config URL").text, "https://config.example/firm") << text;
  }
}

TEST_F(OptionsDialogTest, OnlyAnAdministratorSeesAndWritesTheSessionOptions) {
  struct Case {
    bool administrator;
    const char* url;
    std::optional<std::string> stored_url;
    std::optional<int> stored_timeout;
  };
  const std::vector<Case> cases = {
      {false, "", "https://old.example/", 20},  // not read, not written: left as they were
      {true, "https://new.example/", "https://new.example/", 20},
      {true, "", std::nullopt, 20},  // an empty URL deletes the value
  };
  for (const Case& c : cases) {
    TScratchFolder hive;
    setenv("QUORVIA_REGISTRY_DIR", hive.Path().c_str(), 1);
    WriteOption("AutoStart", 1);
    WriteOption("Config Timeout", 20);
    WriteOption("Config URL", "https://old.example/");
    auto system = System(c.administrator);
    auto dialog = Shown(*system);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{(dialog->cbExpertMode), dialog->cbPreviewSql, dialog->cbOvraDebugging})
      EXPECT_EQ(widget->isVisibleTo(dialog.get()), c.administrator);
    // This box, like the report writer's edit further down, is there for every user.
    EXPECT_TRUE(dialog->DontShowDebugLog->isVisibleTo(dialog.get()));
    // The widgets of a page that is not in front count as hidden even for an administrator, so the
    // page is brought forward before its widgets are checked.
    dialog->TabSet->setCurrentIndex(1);
    for (QWidget* widget : std::initializer_list<QWidget*>{(dialog->edConfigURL), dialog->rbConfigTimeout,
                                                           dialog->edConfigTimeout, dialog->rbNever})
      EXPECT_EQ(widget->isVisibleTo(dialog.get()), c.administrator);
    EXPECT_TRUE(dialog->edReportWriter->isVisibleTo(dialog.get()));
    if (!c.administrator) {
      EXPECT_TRUE(dialog->edConfigURL->text().isEmpty());  // never read for a user either
      // Setting the text from code gets past the hidden edit. OK must go by the user's access and
      // not by what the widgets contain, so neither value may reach the registry.
      dialog->edConfigURL->setText("https://attacker.example/");
      dialog->edConfigTimeout->setText("1");
    } else {
      dialog->edConfigURL->setText(c.url);
    }
    dialog->btOK->click();
    EXPECT_TRUE(Accepted(*dialog));
    // An empty optional stands for a deleted value, which differs from a value holding an empty
    // text.
    EXPECT_EQ(UserOption("Config URL").text, c.stored_url) << c.administrator << c.url;
    EXPECT_EQ(UserOption("Config Timeout").number, c.stored_timeout) << c.administrator << c.url;
    EXPECT_EQ(UserOption("AutoStart").number, 1);
  }
}

// Without AutoStart the stored 15 is ignored and the keep time is 0. OK then writes both values,
// replacing the 15, and since AutoStart now exists the next dialog would show "never".
TEST_F(OptionsDialogTest, NoAutoStartShowsNoChoiceAndAnAdministratorsOkWritesZero) {
  WriteOption("Config Timeout", 15);
  auto system = System(true);
  auto dialog = Shown(*system);
  EXPECT_EQ(dialog->KeepTime(), 0);
  dialog->btOK->click();
  EXPECT_TRUE(Accepted(*dialog));
  EXPECT_EQ(UserOption("Config Timeout").number, 0);
  EXPECT_EQ(UserOption("AutoStart").number, 0);
}

TEST_F(OptionsDialogTest, AMachineOverrideWinsAndIsCopiedToTheUsersKey) {
  WriteOption("AutoStart", 1);
  WriteOption("Config Timeout", 15);
  // The override sits under the machine's root in a key of its own, so the user's 15 and this 45
  // exist side by side until the dialog reads them.
  WriteOption(HKEY_LOCAL_MACHINE, kOptionsOverrideRegistryKey, "Config Timeout", 45);
  auto system = System(true);
  auto dialog = Shown(*system);
  EXPECT_EQ(dialog->edConfigTimeout->text().toStdString(), "45");
  // The user's 15 is already overwritten at this point, although no button has been pressed.
  EXPECT_EQ(UserOption("Config Timeout").number, 45);  // copied when read, before any OK
}

TEST_F(OptionsDialogTest, TheOverrideBoxesShowTheValuesTheyWouldGiveAndEnableTheirDependants) {
  auto system = System(false);
  // Configured: case sensitive, popups enabled. Local overrides: the opposite.
  system->SnapshotOptions();
  system->SetCaseInsensitive(true);
  system->SetFindOnlyStartingCaps(true);
  system->SetDisablePopupHints(true);
  system->SetShowPopupHints(true);
  auto dialog = Shown(*system);
  // What the boxes show at one moment. The last flag is true when both popup boxes are enabled, so
  // one disabled box is enough to make it false.
  struct State {
    bool case_insensitive, case_enabled, starting_caps, starting_caps_enabled;
    bool disable, force, popups_enabled;
  };
  auto state = [&] {
    return State{dialog->cbCaseInsensitive->isChecked(),
                 dialog->cbCaseInsensitive->isEnabled(),
                 dialog->cbFindOnlyStartingCaps->isChecked(),
                 dialog->cbFindOnlyStartingCaps->isEnabled(),
                 dialog->DisablePopupHints->isChecked(),
                 dialog->ForcePopupHints->isChecked(),
                 dialog->DisablePopupHints->isEnabled() && dialog->ForcePopupHints->isEnabled()};
  };
  // Compares field by field, so a failure names the step and the flag instead of just saying that
  // two states differ.
  auto expect = [&](const char* step, State want) {
    const State got = state();
    EXPECT_EQ(got.case_insensitive, want.case_insensitive) << step;
    EXPECT_EQ(got.case_enabled, want.case_enabled) << step;
    EXPECT_EQ(got.starting_caps, want.starting_caps) << step;
    EXPECT_EQ(got.starting_caps_enabled, want.starting_caps_enabled) << step;
    EXPECT_EQ(got.disable, want.disable) << step;
    EXPECT_EQ(got.force, want.force) << step;
    EXPECT_EQ(got.popups_enabled, want.popups_enabled) << step;
  };
  // While an override is off, its boxes show the configured values and are disabled.
  expect("shown without overrides", {false, false, false, false, false, false, false});
  dialog->cbOverrideSystem->click();
  // Ticking the case override brings up the local values, case insensitive and starting capitals,
  // and leaves the popup boxes alone.
  expect("case override on", {true, true, true, true, false, false, false});
  dialog->cbOverridePopups->click();
  // The popup override works in the same way on its own pair of boxes, independently of the case
  // override.
  expect("popup override on", {true, true, true, true, true, true, true});
  dialog->cbCaseInsensitive->click();
  // Starting capitals make sense only with case-insensitive search, so turning that off both
  // clears and disables the box.
  expect("case sensitive", {false, true, false, false, true, true, true});
  dialog->cbCaseInsensitive->click();
  // Turning it on again enables the dependent box but does not bring back its tick.
  expect("case insensitive again", {true, true, false, true, true, true, true});
  dialog->cbOverrideSystem->click();
  // Dropping the override returns to the configured values, not to the last clicks. The popup
  // boxes keep theirs.
  expect("case override off", {false, false, false, false, true, true, true});
  // The clicks only looked: the component's own flags are as they were.
  EXPECT_FALSE(system->OverrideSystem());
  EXPECT_FALSE(system->OverridePopups());
}

TEST_F(OptionsDialogTest, OkSavesTheLocalOverridesForTheNextComponent) {
  TTraceRecorder trace;
  // The former service is kept, because the recorder lives on this function's stack and must be
  // taken out again before it ends.
  ITraceService* trace_before = SetDebugging(&trace);
  // The trace service has a component of its own, and OK must pass the "Show Errors" choice on to
  // it as well as to the dialog's component.
  auto trace_system = System(false);
  OptionsDialogHooks().TraceSystemComponent = [&] { return trace_system.get(); };
  OptionsDialogHooks().TraceWindowsVisible = [] { return true; };
  int popup_hints_applied = 0;
  OptionsDialogHooks().ApplyPopupHints = [&] { ++popup_hints_applied; };

  auto system = System(false);
  auto dialog = Shown(*system);
  // The box starts out as the hook reports the trace windows. It is left ticked, so OK asks for
  // them to be shown, exactly once.
  EXPECT_TRUE(dialog->cbDebuggingWindow->isChecked());
  dialog->cbAutoUpdate->click();
  dialog->cbOverrideSystem->click();
  dialog->cbCaseInsensitive->click();
  dialog->cbFindOnlyStartingCaps->click();
  // The flag runs against the box: unticking "Show Errors" makes dontShowDebugLog_ true.
  dialog->DontShowDebugLog->click();       // "Show Errors" off
  dialog->cbExpertMode->setChecked(true);  // hidden from a user: not taken
  dialog->edReportWriter->setText("/usr/local/bin/qv-writer");
  dialog->btOK->click();
  EXPECT_TRUE(Accepted(*dialog));

  EXPECT_TRUE(system->GetAutoUpdate());
  EXPECT_TRUE(system->dontShowDebugLog_);
  EXPECT_FALSE(system->expertMode_);
  EXPECT_TRUE(trace_system->dontShowDebugLog_);
  EXPECT_EQ(trace.calls, std::vector<std::string>{"show"});
  EXPECT_EQ(popup_hints_applied, 1);

  // Made after OK, so it can know the choices just from what was saved. Expert mode must be
  // missing here too, since an ordinary user can't set it.
  std::unique_ptr<TSystemComponent> next = CreateStandaloneSystemComponent();
  EXPECT_TRUE(next->GetAutoUpdate());
  EXPECT_TRUE(next->OverrideSystem());
  EXPECT_TRUE(next->GetCaseInsensitive());
  EXPECT_TRUE(next->GetFindOnlyStartingCaps());
  EXPECT_TRUE(next->dontShowDebugLog_);
  EXPECT_FALSE(next->expertMode_);
  EXPECT_EQ(next->reportWriterPath_, "/usr/local/bin/qv-writer");

  // Unchecking "Debugging Window" hides the windows.
  trace.calls.clear();
  // An empty hook leaves the box unticked.
  OptionsDialogHooks().TraceWindowsVisible = {};
  auto second = Shown(*system);
  EXPECT_FALSE(second->cbDebuggingWindow->isChecked());
  second->btOK->click();
  EXPECT_EQ(trace.calls, std::vector<std::string>{"hide"});
  // Takes the recorder out while it still exists; the trace service would otherwise point at a
  // dead object.
  SetDebugging(trace_before);
}

TEST_F(OptionsDialogTest, TheCachePageSetsSizeAndFolderAndRefusesABadSize) {
  // Builds a path of exactly 200 characters: with a scratch path of 20 characters, a slash and 179
  // letters are added. The scratch path itself must be shorter than 200, or the unsigned
  // subtraction would wrap round.
  const std::string long_folder = folder_.Path() + "/" + std::string(200 - folder_.Path().size() - 1, 'd');
  ASSERT_EQ(long_folder.size(), 200u);
  auto system = System(false);
  {
    auto dialog = Shown(*system);
    EXPECT_EQ(dialog->seDiskCache->value(), 64);
    EXPECT_EQ(dialog->lbCacheStatus->text().toStdString(), "A total of 0k used out of 64k allocated.");
    dialog->seDiskCache->setValue(128);
    dialog->edCacheDirectory->setText(QString::fromStdString(long_folder));
    dialog->btOK->click();
    EXPECT_TRUE(Accepted(*dialog));
  }
  // The cache counts 1000 bytes to the k, so 128 becomes 128000.
  EXPECT_EQ(cache_->Size(), 128000);
  // The folder is cut to 128 characters before the closing slash is added, which makes 129 in all.
  EXPECT_EQ(cache_->Directory(), long_folder.substr(0, 128) + "/");

  const std::string folder_before = cache_->Directory();
  auto dialog = Shown(*system);
  // The step of the spin box limits its arrows and not its value, so 100 gets through to OK, where
  // it is refused for not being a multiple of 64.
  dialog->seDiskCache->setValue(100);  // typed: not a step of 64
  dialog->edCacheDirectory->setText(QString::fromStdString(folder_.Path() + "/other"));
  dialog->btOK->click();
  EXPECT_TRUE(Accepted(*dialog));  // the message is shown and the dialog closes
  EXPECT_EQ(messages_, std::vector<std::string>{"The size must be specified in increments of 64k."});
  EXPECT_EQ(cache_->Size(), 128000);
  // The folder typed together with the bad size is dropped as well: the page is taken as a whole
  // or not at all.
  EXPECT_EQ(cache_->Directory(), folder_before);
}

TEST_F(OptionsDialogTest, TheToolChooserListsExecutablesAndReplacesTheEditsText) {
  const std::string tools = folder_.Path() + "/tools";
  std::filesystem::create_directories(tools);
  for (const char* name : {"writer", "processor"}) {
    std::ofstream(tools + "/" + name) << "#!/bin/sh\n";
    // A new file normally lacks the execute permission, and the chooser's filter would then leave
    // it out.
    std::filesystem::permissions(tools + "/" + name, std::filesystem::perms::owner_all);
  }
  auto system = System(false);
  auto dialog = Shown(*system);
  // The present tool gives the chooser its starting folder, checked below as the folder that holds
  // "writer".
  dialog->edWordProcessor->setText(QString::fromStdString(tools + "/writer"));
  QString title;
  QDir::Filters filter;
  QString start;
  // The answer is set up before the click, because the click doesn't return until the modal
  // chooser has closed. For the same reason the lambda may safely fill the local variables above.
  testing_support::AnswerNextModal({"Open", [&](QWidget* modal) {
                                      auto* chooser = qobject_cast<QFileDialog*>(modal);
                                      ASSERT_NE(chooser, nullptr);
                                      title = chooser->windowTitle();
                                      filter = chooser->filter();
                                      start = chooser->directory().absolutePath();
                                      chooser->selectFile(QString::fromStdString(tools + "/processor"));
                                      // The Open button waits for the folder's listing; accept as it would.
                                      QMetaObject::invokeMethod(static_cast<QDialog*>(chooser), &QDialog::accept,
                                                                Qt::QueuedConnection);
                                    }});
  dialog->btWordProcessor->click();
  EXPECT_EQ(title.toStdString(), "Select a Word Processor");
  EXPECT_TRUE(filter.testFlag(QDir::Executable));
  EXPECT_EQ(start.toStdString(), tools);
  EXPECT_EQ(dialog->edWordProcessor->text().toStdString(), tools + "/processor");
  // The other tool's edit is checked to show that the choice went to the one whose button was
  // pressed.
  EXPECT_TRUE(dialog->edReportWriter->text().isEmpty());
}

}  // namespace
}  // namespace qv
