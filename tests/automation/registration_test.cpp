// The object model's class rows and factories: the rows themselves, ProgIDs and interface
// entries, what registration writes and removes (in the test's own registry), and which
// classes the running program offers to other processes in each start mode.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "automation/auto_object.h"
#include "automation/object_model_classes.h"
#include "config/qv_component.h"
#include "config/session_list.h"
#include "platform/registry/registry.h"
#include "tests/automation/automation_fixture.h"

namespace qv {
namespace {

// The default (name "") or named value of HKCR\<key>; "<none>" when the key or value is missing.
std::string ClassesValue(const std::string& key, const std::string& name = "") {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return "<none>";
  return registry.ReadString(name);
}

// Tells whether the key itself is there, even if it holds no values.
bool ClassesKeyExists(const std::string& key) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  return registry.KeyExists(key);
}

class RegistrationTest : public ::testing::Test, public test::TAutomationTest {};

// Pins the rows with their order: a class added, removed or moved must be changed in this list as
// well.
TEST_F(RegistrationTest, TheObjectModelsRows) {
  const std::vector<std::string> names = {"Component",
                                          "Cell",
                                          "Row",
                                          "Navigatable",
                                          "Column",
                                          "Notebook",
                                          "NotebookSection",
                                          "Grid",
                                          "CSVFile",
                                          "TextFile",
                                          "DataSet",
                                          "Tabs",
                                          "Tab",
                                          "Worksheet",
                                          "Control",
                                          "Report",
                                          "System",
                                          "CrystalAlias",
                                          "ConfigSession",
                                          "Database",
                                          "Databases",
                                          "ReportWizard",
                                          "ReportWizardOptions",
                                          "MenuItem",
                                          "ImportWizard",
                                          "Drop",
                                          "NotesInfo",
                                          "Application",
                                          "Notebooks"};
  const auto rows = ObjectModelClasses();
  // Fatal, because the loop below indexes names by the row number.
  ASSERT_EQ(rows.size(), names.size());
  std::set<std::string> clsids;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TObjectModelClass& row = rows[i];
    EXPECT_EQ(row.name, names[i]);
    // Each class ID closes its quartet (I, DI, D, coclass) in the object model's range.
    EXPECT_EQ(row.clsid.Data1 % 4, 3u) << row.name;
    // The first 10 characters, the brace, eight digits and dash as in "{B6D2205B-", are the part
    // that varies. The rest is common to the whole range.
    EXPECT_EQ(GuidToString(row.clsid).substr(10), "F0A2-11D1-BC8D-00104B226CE4}") << row.name;
    // insert answers false in second for an ID already in the set, so a duplicate is reported at
    // the row that repeats it.
    EXPECT_TRUE(clsids.insert(GuidToString(row.clsid)).second) << row.name;
    // Only the two file classes are meant for other programs; each other row must have a different
    // instancing.
    const bool for_clients = row.name == std::string("CSVFile") || row.name == std::string("TextFile");
    EXPECT_EQ(row.instancing == oiAutomation, for_clients) << row.name;
  }
  EXPECT_EQ(GuidToString(rows[0].clsid), "{B6D2205B-F0A2-11D1-BC8D-00104B226CE4}");
  EXPECT_EQ(GuidToString(rows[26].clsid), "{B6D220AF-F0A2-11D1-BC8D-00104B226CE4}");
  EXPECT_EQ(WrappedClassByName("TQvComponent"), &TQvComponent::StaticClassInfo());
}

// Registration may be called again at any time, and the rows must not gain a second set of
// factories.
TEST_F(RegistrationTest, RegisteringTheRowsTwiceAddsNothing) {
  RegisterObjectModelClasses();
  // Counted after the first call, since the server may hold other factories besides those of the
  // rows.
  const std::size_t factories = ComServer().Factories().size();
  RegisterObjectModelClasses();
  EXPECT_EQ(ComServer().Factories().size(), factories);
  TQvAutoObjectFactory* component = ObjectModelFactory("Component");
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->GetProgID(), "qvdesk.Component");
  EXPECT_EQ(component->WrappedClasses(), (std::vector<const TClassInfo*>{&TQvComponent::StaticClassInfo()}));
  ComPtr<IUnknown> object;
  // The null first argument means that the object is created on its own, not as part of an outer
  // one.
  EXPECT_EQ(component->CreateInstance(nullptr, IUnknown::kIID, object.PutVoid()), S_OK);
  // A class still waiting for its automation class answers that it is not available.
  TQvAutoObjectFactory* cell = ObjectModelFactory("Cell");
  ASSERT_NE(cell, nullptr);
  ComPtr<IUnknown> waiting;
  EXPECT_EQ(cell->CreateInstance(nullptr, IUnknown::kIID, waiting.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(RegistrationTest, ProgIDsAndInterfaceEntries) {
  // A wrapper around no program object, enough to serve as an identity to compare. The cast goes
  // by way of IAutoObject to reach one definite IUnknown base.
  ComPtr<IUnknown> app = ComPtr<IUnknown>(static_cast<IUnknown*>(
      static_cast<qv98::IAutoObject*>(TQvAutoObject::Create(static_cast<TReflected*>(nullptr)).Get())));
  // The creator hands out the same object on each call, so both CreateComObject calls below must
  // give the pointer held in app. The lambda captures app by reference, so app has to outlive
  // those calls.
  auto connection = MakeComObject<TQvAppAutoObjectFactory>(
      MakeGuid("{B6D2209B-F0A2-11D1-BC8D-00104B226CE4}"), [&] { return app; }, ciSingleInstance, "ConnectionsApp");
  EXPECT_EQ(connection->GetProgID(), "qvdesk.ConnectionsApp");
  EXPECT_EQ(connection->CreateComObject(nullptr).Get(), app.Get());
  EXPECT_EQ(connection->CreateComObject(nullptr).Get(), app.Get());
  // Asked for the ID ending in 200A, the factory answers with the entry whose ID ends in 2008, so
  // the entry found need not carry the ID it was looked up by.
  EXPECT_EQ(GuidToString(*connection->GetIntfEntry(MakeGuid("{B6D2200A-F0A2-11D1-BC8D-00104B226CE4}"))),
            "{B6D22008-F0A2-11D1-BC8D-00104B226CE4}");
  // No argument here carries the name HashTable; the factory supplies it itself and puts the
  // qvdesk prefix in front.
  TNamedAutoObjectFactory hash(MakeGuid("{2483393E-E7BC-40BE-B5E1-35EB09AE3D92}"), nullptr, ciInternal, nullptr);
  EXPECT_EQ(hash.GetProgID(), "qvdesk.HashTable");
  // The plain wrapper's class, and its dual interface found through the dispinterface.
  EXPECT_EQ(AutoObjectFactory().GetProgID(), "qvdesk.AutoObj");
  ASSERT_NE(AutoObjectFactory().DualTypeInfo(), nullptr);
  EXPECT_EQ(AutoObjectFactory().Instancing(), ciInternal);
}

// Follows the entries through their life: written twice, removed, then not brought back by the
// start modes that do not register.
TEST_F(RegistrationTest, RegistryEntriesWrittenAgainAndRemoved) {
  RegisterObjectModelClasses();
  // File name only. It is both the default value of the AppID key and the name of a second key
  // under AppID, whereas LocalServer32 holds the full path.
  const std::string exe = std::filesystem::path(TAutoObjectFactory::ServerPath()).filename().string();
  const std::string app_id = "{B6D2200B-F0A2-11D1-BC8D-00104B226CE4}";
  const std::string text_file = "CLSID\\{B6D2207F-F0A2-11D1-BC8D-00104B226CE4}";
  const std::string component = "CLSID\\{B6D2205B-F0A2-11D1-BC8D-00104B226CE4}";
  const std::string connection = "CLSID\\{B6D2209B-F0A2-11D1-BC8D-00104B226CE4}";
  // ConnectionsApp is not one of the object model's rows, so the test makes its factory and calls
  // UpdateRegistry on it directly. The creator is null because no instance is made here.
  auto connection_factory = MakeComObject<TQvAppAutoObjectFactory>(MakeGuid("{B6D2209B-F0A2-11D1-BC8D-00104B226CE4}"),
                                                                   nullptr, ciSingleInstance, "ConnectionsApp");

  for (int pass = 0; pass < 2; ++pass) {  // registering again leaves the same entries
    ASSERT_EQ(UpdateServerRegistry(TStartMode::kRegister), S_OK);
    connection_factory->UpdateRegistry(true);
    EXPECT_EQ(ClassesValue(text_file + "\\LocalServer32"), TAutoObjectFactory::ServerPath());
    EXPECT_EQ(ClassesValue(text_file + "\\ProgID"), "qvdesk.TextFile");
    // The link is stored in both directions: from class ID to ProgID, which COM reads to name a
    // class, and from ProgID to class ID, which it reads to find one.
    EXPECT_EQ(ClassesValue("qvdesk.TextFile\\CLSID"), "{B6D2207F-F0A2-11D1-BC8D-00104B226CE4}");
    EXPECT_EQ(ClassesValue(text_file, "AppID"), app_id);
    EXPECT_EQ(ClassesValue("CLSID\\{B6D2202F-F0A2-11D1-BC8D-00104B226CE4}\\ProgID"), "qvdesk.CSVFile");
    // Internal classes write nothing of their own.
    EXPECT_FALSE(ClassesKeyExists(component));
    EXPECT_FALSE(ClassesKeyExists("qvdesk.Component"));
    EXPECT_FALSE(ClassesKeyExists("CLSID\\{B6D22003-F0A2-11D1-BC8D-00104B226CE4}"));
    // The program's AppID, through the connection-application class.
    EXPECT_EQ(ClassesValue("AppID\\" + app_id), exe);
    // "Interactive User" makes COM start the server in the session of the user logged on at the
    // machine, where its windows can be seen.
    EXPECT_EQ(ClassesValue("AppID\\" + app_id, "RunAs"), "Interactive User");
    // The key named after the program leads back to the AppID, so the settings can be found from
    // the executable's name.
    EXPECT_EQ(ClassesValue("AppID\\" + exe, "AppID"), app_id);
    EXPECT_EQ(ClassesValue(connection, "AppID"), app_id);
    EXPECT_EQ(ClassesValue(connection + "\\ProgID"), "qvdesk.ConnectionsApp");
  }
  // Other start modes write nothing.
  ASSERT_EQ(UpdateServerRegistry(TStartMode::kUnregister), S_OK);
  // False removes the entries that true wrote. This must come before the two start modes below, so
  // that anything they wrote would show up as a key in the loop.
  connection_factory->UpdateRegistry(false);
  ASSERT_EQ(UpdateServerRegistry(TStartMode::kAutomation), S_OK);
  ASSERT_EQ(UpdateServerRegistry(TStartMode::kNormal), S_OK);
  // Covers class IDs, ProgIDs and both AppID keys, since a leftover in one of them would still
  // point at the program.
  for (const std::string& key : {text_file, std::string("qvdesk.TextFile"), connection, std::string("AppID\\") + app_id,
                                 std::string("AppID\\") + exe, std::string("qvdesk.ConnectionsApp")})
    EXPECT_FALSE(ClassesKeyExists(key)) << key;
}

// The factory puts "qvdesk." before the class name itself, so a name that already has the prefix
// would give "qvdesk.qvdesk.Bad".
TEST_F(RegistrationTest, ClassNameWithTheProgIDPrefixIsRefused) {
  // Built outside the try block: the constructor accepts the name, and the refusal comes only when
  // the class is registered.
  TQvAutoObjectFactory bad(MakeGuid("{B6D2FFF3-F0A2-11D1-BC8D-00104B226CE4}"), nullptr, ciMultiInstance, "qvdesk.Bad",
                           {});
  try {
    bad.UpdateRegistry(true);
    // FAIL records the failure and returns from the test; it does not throw, so the handler below
    // sees only the factory's own exception.
    FAIL() << "registered";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid Name");
  }
  // The refusal must come before the class key is written, or half an entry would stay behind.
  EXPECT_FALSE(ClassesKeyExists("CLSID\\{B6D2FFF3-F0A2-11D1-BC8D-00104B226CE4}"));
}

TEST_F(RegistrationTest, StartModeDecidesWhichClassesTheProgramOffers) {
  RegisterObjectModelClasses();
  // The start mode is shared by the whole process, so it is kept here and put back at the end.
  const bool before = IsStandaloneStart();
  struct TCase {
    bool standalone;
    bool files_offered;
  };
  // Started by its user, the program offers neither file class; started otherwise, it offers both.
  // The factories are registered once, before the loop, so the answer has to follow the current
  // mode and not the one at registration.
  for (const TCase c : {TCase{true, false}, TCase{false, true}}) {
    SetStandaloneStart(c.standalone);
    EXPECT_EQ(ObjectModelFactory("TextFile")->OfferedToClients(), c.files_offered);
    EXPECT_EQ(ObjectModelFactory("CSVFile")->OfferedToClients(), c.files_offered);
    // No other class of the rows is offered to other processes.
    for (const TObjectModelClass& row : ObjectModelClasses()) {
      // The two file classes are left out by their instancing, having been checked just above.
      if (row.instancing == oiInternal) {
        EXPECT_FALSE(ObjectModelFactory(row.name)->OfferedToClients()) << row.name;
      }
    }
    // Registration does not depend on the start mode.
    EXPECT_EQ(ObjectModelFactory("TextFile")->Instancing(), ciMultiInstance);
  }
  // An ASSERT in the loop would return before this line and leave the changed mode to later tests;
  // the checks there are EXPECTs, which go on.
  SetStandaloneStart(before);
}

}  // namespace
}  // namespace qv
