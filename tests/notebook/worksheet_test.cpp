// The notebook window over the demo Matters worksheet without a main window: the opening modes
// with the rights check, the caption and icon, the notebook scripts, the messages it handles
// and its life with its automation object.

#include "notebook/worksheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "automation/wrapper_cache.h"
#include "config/components_config.h"
#include "foundation/modal_message.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "platform/com/safearray.h"
#include "script/host/ovra_environment.h"
#include "shell/main_window/main_window_services.h"
#include "tests/grids/grid_fixture.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::kMattersWorksheet;

void Flush() { testing_support::FlushEvents(); }

using TBoxes = testing_support::TMessageBoxes;

class WorksheetTest : public testing_support::NotebookWindowsFixture {
protected:
  // Sets a property of the worksheet component's configuration (the Property row made when the
  // demo has none) and reads the templates again.
  void SetWorksheetProperty(const std::string& name, const std::string& value, int component = kMattersWorksheet) {
    Variant key = Scalar("select property_key from Property where property_name = '" + name + "'");
    if (key.IsNull() || key.IsEmpty()) {
      key = Variant(99000 + next_property_++);
      Exec("INSERT INTO Property (property_key, property_name) VALUES (" + key.ToString() + ", '" + name + "')");
    }
    Exec("DELETE FROM ComponentProperty WHERE component_key = " + std::to_string(component) +
         " AND property_key = " + key.ToString());
    Exec(
        "INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value, "
        "object_key, object_kind) VALUES (" +
        std::to_string(99100 + next_value_++) + ", " + std::to_string(component) + ", " + key.ToString() + ", '" +
        Quoted(value) + "', 0, 0)");
    Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
  }
  static std::string Quoted(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
  }

  // Finds the matters of `keys` through the header criteria.
  static void FindMatters(TDataSectionSet& set, const std::vector<int>& keys) {
    auto array = SafeArray::Create(VT_VARIANT, {{2, 0}, {static_cast<ULONG>(keys.size()), 0}});
    for (std::size_t i = 0; i < keys.size(); ++i) {
      array->Put({0, static_cast<LONG>(i)}, Variant("matter_key"));
      array->Put({1, static_cast<LONG>(i)}, Variant(keys[i]));
    }
    set.SetHeaderCriteria(Variant::FromArray(std::move(array)));
  }

  int next_property_ = 0;
  int next_value_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Demo, WorksheetTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(WorksheetTest, ANormalOpeningBuildsTheSetAndClosingFreesTheWindowAfterItsAfterNotebookCodeRanOnce) {
  SetWorksheetProperty("BeforeNotebookCode", "Log('before')");
  SetWorksheetProperty("AfterNotebookCode", "Log('after')");
  QPointer<TWorksheet> window = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->SectionSet(), nullptr);
  EXPECT_EQ(window->WorksheetComponent()->SectionSet(), window->SectionSet());
  EXPECT_EQ(window->ComponentKey(), kMattersWorksheet);
  EXPECT_TRUE(window->windowTitle().startsWith("Matters"));
  EXPECT_EQ(OpenNotebooks(), std::vector<TWorksheet*>{window.data()});
  EXPECT_EQ(log, std::vector<std::string>{"before"});
  EXPECT_TRUE(window->isVisible());

  window->close();
  EXPECT_FALSE(window.isNull()) << "the release comes through the event loop";
  Flush();
  EXPECT_TRUE(window.isNull()) << "the automation object frees the window once its own reference goes";
  EXPECT_TRUE(OpenNotebooks().empty());
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
}

TEST(WorksheetRules, TheRightsCheckKeepsOrTurnsTheStartingModeAndRefusesWithoutRights) {
  struct TCase {
    std::string mode;
    bool find, add;
    std::string result;  // empty: refused
  };
  const std::vector<TCase> cases = {
      {"FIND", true, false, "FIND"}, {"find", true, true, "find"}, {"FIND", false, true, "ADD"},
      {"ADD", true, true, "ADD"},    {"", false, true, ""},        {"ADD", true, false, "FIND"},
      {"FIND", false, false, "-"},   {"ADD", false, false, "-"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode + (c.find ? " find" : "") + (c.add ? " add" : ""));
    if (c.result == "-") {
      try {
        CheckedStartingMode(c.mode, c.find, c.add);
        ADD_FAILURE() << "must refuse";
      } catch (const EWorksheetException& e) {
        EXPECT_STREQ(e.what(), kRightsRefused);
      }
    } else {
      EXPECT_EQ(CheckedStartingMode(c.mode, c.find, c.add), c.result);
    }
  }
}

TEST(WorksheetRules, CaptionsShowTheDatabaseWithoutItsPrefixAndAddModesSayAddNew) {
  const std::vector<std::pair<std::string, std::string>> names = {{"qv98_Archive", "Archive"},
                                                                  {"QV96_Archive", "Archive"},
                                                                  {"qv98_", "qv98_"},
                                                                  {"Archive", "Archive"},
                                                                  {"xqv98_A", "xqv98_A"}};
  for (const auto& [name, shown] : names) EXPECT_EQ(DatabaseDisplayName(name), shown) << name;
  EXPECT_EQ(AddNewCaption("Matters Notebook of Firm Notebook"), "Add New Matters");
  EXPECT_EQ(AddNewCaption("Matters"), "Add New Matters");
}

TEST(WorksheetRules, TheIconIsHalfAsWideAsAWideToolbarImageAndTakesItsBottomLeftColourAsTransparent) {
  testing_support::GuiApplication();
  QImage wide(32, 16, QImage::Format_RGB32);
  wide.fill(Qt::magenta);
  wide.setPixelColor(3, 3, Qt::blue);
  const QImage icon = WorksheetIconImage(wide);
  EXPECT_EQ(icon.size(), QSize(16, 16));
  EXPECT_EQ(icon.pixelColor(3, 3), QColor(Qt::blue));
  EXPECT_EQ(icon.pixelColor(0, 15).alpha(), 0) << "the bottom-left colour is the mask";
  EXPECT_EQ(WorksheetIconImage(QImage(16, 16, QImage::Format_RGB32)).size(), QSize(16, 16));
  EXPECT_EQ(WorksheetIconImage(QImage(24, 16, QImage::Format_RGB32)).size(), QSize(24, 16))
      << "not wider than one and a half times its height";
}

TEST_P(WorksheetTest, StartingModeAndRightsDecideHowTheNotebookOpensOrThatItDoesNot) {
  // "find" in lower case passes the rights check, yet only exactly "FIND" starts a find.
  SetWorksheetProperty("StartingMode", "find");
  TWorksheet* lower = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  EXPECT_FALSE(lower->GetFindMode()) << "starts in data entry";
  delete lower;

  SetWorksheetProperty("StartingMode", "ADD");
  SetWorksheetProperty("AllowAdd", "N");
  TWorksheet* find_only = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
  EXPECT_EQ(find_only->WorksheetComponent()->StartingMode(), "FIND");
  EXPECT_TRUE(find_only->GetFindMode());
  delete find_only;

  SetWorksheetProperty("AllowFind", "N");
  try {
    TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
    ADD_FAILURE() << "must refuse";
  } catch (const EWorksheetException& e) {
    EXPECT_STREQ(e.what(), kRightsRefused);
  }
  Flush();
  EXPECT_TRUE(OpenNotebooks().empty()) << "nothing is left behind";

  try {
    TWorksheet::CreateFind(Session(), 987654, 0);
    ADD_FAILURE() << "must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Was not able to create the worksheet with key 987654.");
  }
}

TEST_P(WorksheetTest, EveryModeRunsBeforeNotebookCodeOnceAndBuildsItsSet) {
  SetWorksheetProperty("BeforeNotebookCode", "Log('before')");
  struct TCase {
    const char* mode;
    std::function<TWorksheet*()> open;
    bool find;
    std::string caption;  // the caption's start
  };
  const std::vector<TCase> cases = {
      {"normal", [&] { return TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0); }, true, "Matters"},
      {"find", [&] { return TWorksheet::CreateFind(Session(), kMattersWorksheet, 0); }, true, "Matters"},
      {"object", [&] { return TWorksheet::CreateForObject(Session(), kMattersWorksheet, -2, 100, 0); }, false,
       "Matters"},
      {"relation", [&] { return TWorksheet::CreateForRelation(Session(), kMattersWorksheet, 1, 0); }, false, "Matters"},
      {"add", [&] { return TWorksheet::CreateAddObject(Session(), kMattersWorksheet, "Smith v. Jones", 0); }, false,
       "Add New Matters"},
      {"data entry", [&] { return TWorksheet::CreateDataEntry(Session(), 8300, 0); }, false, "Matters"},
      {"data entry named", [&] { return TWorksheet::CreateDataEntryNamed(Session(), 8300, "Smith v. Jones", 0); },
       false, "Add New New Matter"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode);
    log.clear();
    QPointer<TWorksheet> window = c.open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"before"});
    ASSERT_NE(window->SectionSet(), nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith(QString::fromStdString(c.caption)))
        << window->windowTitle().toStdString();
    if (c.find) {
      EXPECT_TRUE(window->GetFindMode());
    }
    const bool add_mode = c.caption.rfind("Add New", 0) == 0;
    EXPECT_EQ(window->CloseQueryEnabled(), !add_mode);
    if (std::string(c.mode).rfind("data entry", 0) == 0) {
      EXPECT_EQ(window->SectionSet()->NavigationList(), (std::vector<std::int32_t>{2016, 1120, 2002, 2001, 1100}));
    }
    delete window.data();
  }
  EXPECT_TRUE(OpenNotebooks().empty());
}

TEST_P(WorksheetTest, ADataEntryWithoutChildrenIsRefusedAndLeavesNothingBehind) {
  try {
    TWorksheet::CreateDataEntry(Session(), 5212, 0);
    ADD_FAILURE() << "must refuse";
  } catch (const EWorksheetException& e) {
    EXPECT_STREQ(e.what(), kNoDataEntryChildren);
  }
  EXPECT_TRUE(OpenNotebooks().empty());
}

TEST_P(WorksheetTest, AllowedOperationsComeFromTheHeaderAndWithTabsFromEveryMadeGrid) {
  TWorksheet* window = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  TDataSectionSet& set = *window->SectionSet();
  set.HeaderPermissions() = THeaderPermissions{};
  set.HeaderPermissions().Find = true;
  const TDataOperationsSet find = DataOperationBit(TDataOperations::oaFindAllowed);
  EXPECT_EQ(window->GetAllowedOperations(false), find);
  EXPECT_EQ(window->OperationsAllowed(), find);
  // With tabs the configured grids speak: the demo header and tab grids allow update and add.
  const TDataOperationsSet with_tabs = window->GetAllowedOperations(true);
  EXPECT_TRUE(with_tabs & find);
  EXPECT_TRUE(with_tabs & DataOperationBit(TDataOperations::oaUpdateAllowed));
  EXPECT_TRUE(with_tabs & DataOperationBit(TDataOperations::oaAddAllowed));
  set.HeaderPermissions().Delete = true;
  EXPECT_EQ(window->GetAllowedOperations(false), find | DataOperationBit(TDataOperations::oaDeleteAllowed));
  EXPECT_EQ(MenuOperations(window->GetAllowedOperations(false)), unsigned(oaFindAllowed | oaDeleteAllowed));
  delete window;
}

TEST_P(WorksheetTest, TheCaptionNamesTheDatabaseOnlyWhileAnotherIsOpenAndFollowsTheHeaderRecord) {
  TWorksheet* window = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  // The fixture's "main" is open besides the configuration database.
  const std::string with_database = window->BuildCaption();
  EXPECT_EQ(with_database.rfind("Matters for ", 0), 0u) << with_database;
  FindMatters(*window->SectionSet(), {2});
  window->RefreshCaption();
  TDataGrid& header = *window->SectionSet()->GetHeaderGrid();
  ASSERT_EQ(header.GetRecordCount(), 1);
  ASSERT_FALSE(header.GetRecordName(0).empty());
  EXPECT_EQ(window->windowTitle().toStdString(), with_database + " - " + header.GetRecordName(0));
  main_->Close();
  EXPECT_EQ(window->BuildCaption(), "Matters") << "no database besides the standard ones";
  main_->Open();
  delete window;
}

TEST_P(WorksheetTest, ClosingIsRefusedInDesignModeAndWhileAFindRuns) {
  TBoxes boxes;
  QPointer<TWorksheet> window = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  TDataSectionSet& set = *window->SectionSet();
  set.SetBeingDesigned(true);
  window->close();
  Flush();
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(boxes.shown, std::vector<std::string>{kCloseRefusedDesigning});
  set.SetBeingDesigned(false);

  // A script of the header's find asks for the close (no data changed).
  ovra_->Functions->Member("CloseNotebook", [&](std::vector<Variant>&, bool) {
    if (window) window->close();
    return Variant();
  });
  TGridComponent& header = *set.GetHeaderGrid()->GridComponent();
  header.SetBeforeFindCode(Hook("BeforeFindCode", "CloseNotebook", &header));
  FindMatters(set, {2, 3});
  Flush();
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(boxes.shown, (std::vector<std::string>{kCloseRefusedDesigning, kCloseRefusedFinding}));
  header.SetBeforeFindCode(nullptr);
  window->close();
  Flush();
  EXPECT_TRUE(window.isNull()) << "once the find is over the window closes";
}

TEST_P(WorksheetTest, AnOutsideReferenceOutlivesTheWindowAndThenGetsAnError) {
  SetWorksheetProperty("AfterNotebookCode", "Log('after')");
  QPointer<TWorksheet> window = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  ComPtr<IDispatch> held = ObjectToDispatch(window.data());
  ASSERT_TRUE(held);
  window->close();
  Flush();
  ASSERT_FALSE(window.isNull()) << "the held object keeps the closed window";
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(OpenNotebooks().size() == 1);
  MainWindowServices().ChildWindows->FreeNotebookWindows(Session());
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(OpenNotebooks().empty());
  EXPECT_EQ(log, std::vector<std::string>{"after"});

  // The script still holding it gets an error, not a crash.
  std::string name = "ComponentKey";
  DISPID id = 0;
  const HRESULT found = held->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
  if (SUCCEEDED(found)) {
    DISPPARAMS none{};
    Variant result;
    EXCEPINFO info{};
    EXPECT_TRUE(FAILED(held->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &info, nullptr)));
  }
  held.Reset();
  ReleaseDeferredAutoObjects(true);
  EXPECT_EQ(log, std::vector<std::string>{"after"}) << "once";
}

TEST_P(WorksheetTest, NotebookProcMessagesRunTheStoredScriptAndWindowsAreFoundForScripts) {
  EXPECT_FALSE(environment_->GetActiveWindow());
  EXPECT_FALSE(environment_->GetFirstWorksheet());
  TWorksheet* first = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  TWorksheet* second = TWorksheet::CreateFind(Session(), kMattersWorksheet, 0);
  EXPECT_EQ(environment_->GetFirstWorksheet().Get(), ObjectToDispatch(first).Get());
  EXPECT_EQ(environment_->GetActiveWindow().Get(), ObjectToDispatch(second).Get()) << "the last one shown";
  first->Activate();
  EXPECT_EQ(environment_->GetActiveWindow().Get(), ObjectToDispatch(first).Get());

  // The stored script runs protected: the test's built-ins have no Load, and the failure is
  // reported, never raised.
  TMessage proc{kMsgNotebookProc, (1 << 16) | 7, 42, 0};
  EXPECT_NO_THROW(first->Dispatch(proc));
  EXPECT_EQ(NotebookProcCode((1 << 16) | 7, 42), "load ('Notebook Proc 7', 42)") << "the high word is not part of it";
  EXPECT_EQ(NotebookProcCode(0xFFFF, -1), "load ('Notebook Proc 65535', -1)");
  delete second;
  delete first;
  EXPECT_FALSE(environment_->GetActiveWindow());
}

}  // namespace
}  // namespace qv
