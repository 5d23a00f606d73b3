// The component family of the object model (Component, System, DataSet) and the database
// objects of a session, called as scripts call them: by name through IDispatch, and through
// their dual interfaces where a member's own code matters.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/component_object.h"
#include "automation/database_objects.h"
#include "automation/dataset_object.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/ovra_proc.h"
#include "config/session_list.h"
#include "config/system_component.h"
#include "database/connection/session_window.h"
#include "grids/grid_hooks.h"
#include "platform/dbengine/session.h"
#include "tests/automation/automation_fixture.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/config/config_test_support.h"

namespace qv::test {
namespace {

using testing_support::OnEveryBackend;

// Builds a component of class T the way a template load does, through CreateFromTemplate. The
// session is held as a plain pointer that the caller owns, so a test declares its session before
// the components and they are destroyed first.
template <class T>
std::unique_ptr<T> Fresh(TQvConfiguration* session, int key = 0, const std::string& name = {}) {
  auto c = std::make_unique<T>();
  // The key list lives on this stack frame, so the pointer put in the build record is good for the
  // length of the CreateFromTemplate call and no longer.
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = session;
  build.key = key;
  build.name = name;
  build.key_list = &keys;
  c->CreateFromTemplate(build);
  return c;
}

// Asks a dispatch object for one of its dual interfaces. The reference that QueryInterface adds
// belongs to the returned ComPtr, which is why callers may pass the pointer of a temporary, as in
// Face<...>(Whole().Get()). The check is EXPECT because the fatal assertions need a void function,
// so a failed query still returns to the caller.
template <class I>
ComPtr<I> Face(IDispatch* d) {
  ComPtr<I> face;
  EXPECT_EQ(d->QueryInterface(I::kIID, face.PutVoid()), S_OK);
  return face;
}

// Reads the description of the current error object, or an empty string when there is none. Call
// it straight after the failing call, before another one can set its own error.
std::string ErrorText() {
  ComPtr<IErrorInfo> info;
  GetErrorInfo(0, info.Put());
  std::string text;
  if (info) info->GetDescription(&text);
  return text;
}

// ---------------------------------------------------------------- Component and System

TEST(ComponentObjects, NamesKeysAndRelatedComponentsComeThroughTheCache) {
  TAutomationTest automation;
  TQvConfiguration session;
  // 28 characters with two of two bytes each, and 30 of the same kind.
  const std::string name28 = "Dossier é du client numéro 1";
  // This name has 30 characters in 32 bytes, the other 28 in 30. The simplified name drops the
  // leading "xy" here and leaves the shorter one whole, so the limit counts characters: keeping
  // the last 28 bytes would have cut "xyDo" here and "Do" from the other name.
  const std::string name30 = "xyDossier é du client numéro 1";
  auto parent = Fresh<TColumnComponent>(&session, 41, name30);
  auto child = Fresh<TColumnComponent>(&session, 42, name28);
  // Taken before the move below, which leaves `child` null. From then on the parent owns the
  // component and this pointer lasts as long as the parent does.
  TColumnComponent* child_raw = child.get();
  // The link upwards is set by hand while `child` still holds the component; AddChild then makes
  // the link downwards. The test reads both directions.
  child->SetParentComponent(parent.get());
  parent->AddChild(std::move(child));

  // Both references are held through the whole test, so the pointer comparisons below are made
  // against live objects and can't match a new object at a reused address.
  ComPtr<IDispatch> p = ObjectToDispatch(parent.get());
  ComPtr<IDispatch> c = ObjectToDispatch(child_raw);
  ASSERT_TRUE(p && c);
  EXPECT_EQ(Call(c.Get(), "SimplifiedComponentName", DISPATCH_PROPERTYGET).result.ToString(), name28);
  EXPECT_EQ(Call(p.Get(), "SimplifiedComponentName", DISPATCH_PROPERTYGET).result.ToString(), name28);
  EXPECT_EQ(Call(p.Get(), "ComponentName", DISPATCH_PROPERTYGET).result.ToString(), name30);
  EXPECT_EQ(Call(c.Get(), "ComponentKey", DISPATCH_PROPERTYGET).result.ToInt(), 42);
  EXPECT_EQ(Call(p.Get(), "RelatedCount", DISPATCH_PROPERTYGET).result.ToInt(), 1);
  // Every object answer is the cache's object of that component.
  EXPECT_EQ(Call(c.Get(), "ParentComponent", DISPATCH_PROPERTYGET).result.pdispVal(), p.Get());
  // Related counts from 0, so with a RelatedCount of 1 the only valid index is 0. ChildRelated
  // finds the same child by its full name.
  EXPECT_EQ(Call(p.Get(), "Related", DISPATCH_PROPERTYGET, {Variant(0)}).result.pdispVal(), c.Get());
  EXPECT_EQ(Call(p.Get(), "ChildRelated", DISPATCH_PROPERTYGET, {Variant(name28)}).result.pdispVal(), c.Get());
  // An index past the end may answer with an empty value or with a null object; both are accepted.
  // The empty case is tested first, so pdispVal is read only from a value that holds something.
  EXPECT_TRUE(Call(p.Get(), "Related", DISPATCH_PROPERTYGET, {Variant(5)}).result.IsEmpty() ||
              !Call(p.Get(), "Related", DISPATCH_PROPERTYGET, {Variant(5)}).result.pdispVal());
  EXPECT_TRUE(!Call(p.Get(), "ParentComponent", DISPATCH_PROPERTYGET).result.pdispVal());
}

TEST(ComponentObjects, ObjectsThatCannotActAsTheClassNameBothClasses) {
  TAutomationTest automation;
  TQvConfiguration session;
  auto column = Fresh<TColumnComponent>(&session, 7, "Amount");
  // Made directly instead of through ObjectToDispatch, which would choose the wrapper by the
  // component's class. This is how a System object comes to stand over a column.
  ComPtr<TQvSystemSettings> system = MakeObjectModelWrapper<TQvSystemSettings>("System", column.get());
  ComPtr<qv98::ISystem> face = Face<qv98::ISystem>(DispatchOf(system.Get()));
  BStr value;
  // StaticVariable needs a TSystemComponent behind the wrapper. The cast fails at the call, not
  // when the wrapper is made, and the message gives the actual class first and the wanted one
  // second.
  EXPECT_EQ(face->get_StaticVariable(BStr("x"), &value), E_FAIL);
  EXPECT_EQ(ErrorText(),
            "Object of type 'TColumnComponent' cannot handle this message (It cannot be casted to an object of "
            "type 'TSystemComponent'.)");
  // The column is a component all the same.
  std::int32_t key = 0;
  EXPECT_EQ(face->get_ComponentKey(&key), S_OK);
  EXPECT_EQ(key, 7);
  // Shut down, the object wraps nothing.
  EXPECT_EQ(face->ShutdownComponent(), S_OK);
  // The same getter answered 7 a moment ago. With the link gone there is no class to report, so
  // the text speaks of a nil object, and the wanted type is now TQvComponent because ComponentKey
  // asks for no more than that.
  EXPECT_EQ(face->get_ComponentKey(&key), E_FAIL);
  EXPECT_EQ(ErrorText(),
            "Object of an unknown type (nil object) cannot handle this message (It cannot be casted to an object of "
            "type 'TQvComponent'.)");
}

TEST(ComponentObjects, RowsOfLaterLayersTakeTheirPlaceByNumber) {
  TAutomationTest automation;
  TQvConfiguration session;
  auto column = Fresh<TColumnComponent>(&session, 7, "Amount");
  auto data_set = Fresh<TDataSetComponent>(&session, 8, "People");
  auto system = Fresh<TSystemComponent>(&session, 9, "System");
  // Each pair is an object and the start of the class name its wrapper must report, as the mapping
  // stands before the test adds a row.
  const struct {
    TReflected* object;
    const char* class_name;
  } before[] = {{column.get(), "Component"}, {data_set.get(), "DataSet"}, {system.get(), "System"}};
  for (const auto& c : before) {
    ComPtr<IDispatch> d = ObjectToDispatch(c.object);
    // Only the start is compared: for "DataSet" the first 7 characters, whatever may follow them
    // in the wrapper's class name.
    EXPECT_EQ(AutoObjectOfDispatch(d.Get())->GetClassName().substr(0, std::string(c.class_name).size()), c.class_name);
  }
  // The loop left a wrapper for the column in the cache. Unless it is dropped, the next
  // ObjectToDispatch would hand that one back and the new mapping row would not be consulted.
  ReleaseObjectWrappers(column.get());
  // The column row, entered after rows 12 to 17, is tested before them.
  AddWrapperMapping({3, "TColumnComponent",
                     [](TReflected& o) { return dynamic_cast<TColumnComponent*>(&o) != nullptr; },
                     [](TReflected& o) { return TQvAutoObject::Create(&o); }, nullptr});
  ComPtr<IDispatch> d = ObjectToDispatch(column.get());
  EXPECT_EQ(AutoObjectOfDispatch(d.Get())->GetClassName().substr(0, 7), "AutoObj");

  // The related-object lookup: the object's own class first, then the rows by their order.
  EXPECT_EQ(ResolveRelatedObject("TQvComponent", column.get()), column.get());
  EXPECT_EQ(ResolveRelatedObject("TGridManager", column.get()), nullptr);
  // Rows of later layers: tested by their order, the first answer wins.
  static TReflected* from_fifteen = nullptr;
  // The row callbacks capture nothing, so they reach their answers through statics. The values are
  // assigned in separate statements because a static's initialiser runs once per process, and a
  // repeated run of the test would otherwise keep the addresses of the first run.
  static TReflected* from_five = nullptr;
  from_fifteen = data_set.get();
  from_five = system.get();
  AddRelatedObjectRow({15, [](std::string_view name, TReflected& o) -> TReflected* {
                         return name == "TGridManager" && dynamic_cast<TColumnComponent*>(&o) ? from_fifteen : nullptr;
                       }});
  EXPECT_EQ(ResolveRelatedObject("TGridManager", column.get()), data_set.get());
  // Entered after row 15 but with the lower number 5, so it is asked first: the same lookup that
  // gave the data set now gives the system component.
  AddRelatedObjectRow({5, [](std::string_view name, TReflected& o) -> TReflected* {
                         return name == "TGridManager" && dynamic_cast<TColumnComponent*>(&o) ? from_five : nullptr;
                       }});
  EXPECT_EQ(ResolveRelatedObject("TGridManager", column.get()), system.get());
  // Both added rows answer for TGridManager and return null for other names, so an unknown class
  // still ends in null after every row has been asked.
  EXPECT_EQ(ResolveRelatedObject("TDataSection", column.get()), nullptr);
}

// The System object over the demo session's system component, logged in as a member of a group.
class SystemObjectTest : public testing_support::DemoConfigurationTest, public TAutomationTest {
protected:
  // The test's own query, after the session's stored procedures made their engine session the
  // current one.
  Variant TestScalar(const std::string& sql) {
    // This has to be repeated before each query, since a call on the System object in between can
    // make the other engine session current again.
    Sessions().SetCurrentSession(nullptr);
    return Scalar(sql);
  }
};
using SystemObjectOnBackends = OnEveryBackend<SystemObjectTest>;
INSTANTIATE_TEST_SUITE_P(Demo, SystemObjectOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(SystemObjectOnBackends, VariablesAreStoredPerUserGroupOrGloballyAndEncryptedWhenTheTypeSays) {
  TQvConfiguration& session = NewSession();
  // Authentication mode and login name are set before the templates and the system component are
  // loaded, so the variables belong to this user and the groups of that user from the start.
  session.ConfigDatabase()->SetAuthentication(authQuorviaDES);
  session.SetLoginName("MHarlow");
  session.ComponentsConfig().LoadComponentTemplates(session, false);
  LoadSystemComponent(session);
  ASSERT_TRUE(session.SystemComponentObject());
  ComPtr<IDispatch> system = ObjectToDispatch(session.SystemComponentObject());
  ASSERT_TRUE(system);
  ComPtr<qv98::ISystem> face = Face<qv98::ISystem>(system.Get());
  const auto dynamic = [&](const char* name) {
    return Call(system.Get(), "DynamicVariable", DISPATCH_PROPERTYGET, {Variant(name)}).result.ToString();
  };
  // The order runs from the widest scope to the narrowest. Each new value must hide the one before
  // it: "firm", then "attorneys", then "mine". In the opposite order "mine" would be read back at
  // every step and the precedence would go untested.
  const struct {
    std::int32_t storage;
    const char* value;
  } steps[] = {{0, "firm"}, {vsPerGroup, "attorneys"}, {vsPerUser, "mine"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.value);
    ASSERT_EQ(face->AssignVariable(BStr("Letterhead"), BStr(step.value), step.storage), S_OK);
    EXPECT_EQ(dynamic("Letterhead"), step.value);
  }
  // One row per scope: the narrower assignments were added beside the wider ones and did not
  // overwrite them.
  EXPECT_EQ(TestScalar("select count(*) from QvVariable").ToInt(), 3);
  // An unknown variable reads as an empty string and is no error.
  EXPECT_EQ(Call(system.Get(), "StaticVariable", DISPATCH_PROPERTYGET, {Variant("NoSuchName")}).result.ToString(), "");

  // An encrypted type keeps its values enciphered: by AES with 0x400, else by DES.
  for (const auto& c : {std::pair<const char*, std::int32_t>{"ApiKey", vsEncryptWithAES}, {"OldKey", vsPerUser}}) {
    SCOPED_TRACE(c.first);
    ASSERT_EQ(face->DefineSystemVariable(BStr(c.first), BStr("default"), vsPerUser | vsGlobal, VARIANT_TRUE), S_OK);
    ASSERT_EQ(face->AssignVariable(BStr(c.first), BStr("s3cret"), c.second), S_OK);
    // Read from the table itself, because the object deciphers on reading and would show the plain
    // value in either case.
    const std::string stored = TestScalar(
                                   "select v.variable_value_store from QvVariable v, QvVariableType t where "
                                   "v.variable_type_key = t.variable_type_key and t.name = '" +
                                   std::string(c.first) + "'")
                                   .ToString();
    // The rfind at position 0 is a test for the start of the text. Both sides are booleans, so one
    // line demands the "aes:" mark for ApiKey and its absence for OldKey.
    EXPECT_EQ(stored.rfind("aes:", 0) == 0, (c.second & vsEncryptWithAES) != 0) << stored;
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    // Read through the object, the value comes back in plain text, so the cipher is undone on the
    // way out for both kinds.
    EXPECT_EQ(dynamic(c.first), "s3cret");
  }
  EXPECT_EQ(face->ReloadVariables(), S_OK);
}

// ---------------------------------------------------------------- DataSet

// A people table of six rows and a data set over it.
class DataSetObjectTest : public testing_support::ConfigTest, public TAutomationTest {
protected:
  bool WithTables() const override { return false; }
  void SetUp() override {
    ConfigTest::SetUp();
    // A skip or fatal failure inside the base SetUp ends that function but not this one, so it has
    // to be checked here before the connection is used.
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("create table people (person_key integer not null primary key, name varchar(20), ts integer)");
    const char* names[] = {"ab", "smith", "cab", "lee", "ng", "ortiz"};
    // Keys run from 1 and records from 0, so record n holds person_key n + 1. Record 2, for
    // example, is key 3, "cab", which later tests use to compare the data set with the table.
    for (int i = 0; i < 6; ++i)
      Exec("insert into people values (" + std::to_string(i + 1) + ", '" + names[i] + "', 1)");
    testing_support::AdoptWorldUser(Session());
    InstallDataSetObjectHooks();
    data_set_ = Open(7);
  }
  void TearDown() override {
    // The find test installs a runner that refers to its own local variables. They are gone by
    // now, so the runner is removed before anything else can call it.
    SetOvraHookRunner(nullptr);
    // The data set was opened on the fixture's session and has to go before the base class takes
    // that down.
    data_set_.reset();
    ConfigTest::TearDown();
  }
  // The statement and the primary key are set before Open. The order by clause makes record
  // numbers predictable, and the tests depend on it.
  std::unique_ptr<TDataSetComponent> Open(int key) {
    auto data_set = Fresh<TDataSetComponent>(&Session(), key, "People");
    data_set->SetSQL("select person_key, name, ts from people order by person_key");
    data_set->SetPrimaryKeys({"person_key"});
    data_set->Open();
    return data_set;
  }
  ComPtr<IDispatch> Whole() { return ObjectToDispatch(data_set_.get()); }
  // An object bound to one record of the shared data set, unlike Whole(), which gives the cache's
  // object for the data set as a whole. Writes through either one reach the same records.
  ComPtr<IDispatch> Fixed(int record) {
    ComPtr<TQvDataSetComponent> object = MakeFixedRecordDataSet(*data_set_, record);
    return ComPtr<IDispatch>(DispatchOf(object.Get()));
  }
  // Reads the cell from the data set itself, so a write made through automation is checked without
  // going back through automation.
  std::string Name(int row) { return data_set_->GetAsString(data_set_->GetColumnIndex("name"), row); }
  std::unique_ptr<TDataSetComponent> data_set_;
};
using DataSetObjectOnBackends = OnEveryBackend<DataSetObjectTest>;
INSTANTIATE_TEST_SUITE_P(Backends, DataSetObjectOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(DataSetObjectOnBackends, RecordsFollowTheFixedRecordRule) {
  ComPtr<IDispatch> whole = Whole();
  ComPtr<IDispatch> fixed = Fixed(3);
  ComPtr<qv98::IDataSet> whole_face = Face<qv98::IDataSet>(whole.Get());
  ComPtr<qv98::IDataSet> fixed_face = Face<qv98::IDataSet>(fixed.Get());
  // Stands for an optional argument that the caller left out, which is different from an empty
  // value.
  const Variant missing = Variant::Missing();
  struct TCase {
    qv98::IDataSet* face;
    Variant column;
    Variant row;
    HRESULT hr;
    std::string name;
  };
  // Columns are given by name in either case or by index, records by number or as text. Variant(1)
  // with "2" is column 1, name, at record 2: "cab". Without a record the whole object reads record
  // 0 and the one bound to record 3 reads "lee"; giving that one a record as well is an argument
  // too many.
  const TCase cases[] = {
      {whole_face.Get(), Variant("name"), missing, S_OK, "ab"},
      {whole_face.Get(), Variant("NAME"), Variant(4), S_OK, "ng"},
      {whole_face.Get(), Variant(1), Variant("2"), S_OK, "cab"},
      {fixed_face.Get(), Variant("name"), missing, S_OK, "lee"},
      {fixed_face.Get(), Variant("name"), Variant(2), DISP_E_BADPARAMCOUNT, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.column.ToString() + " " + (c.row.IsMissing() ? std::string("-") : c.row.ToString()));
    Variant value;
    EXPECT_EQ(c.face->get_Item(c.column, c.row, &value), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(value.ToString(), c.name);
    }
  }
  // By name, as scripts call Item: the row left out, or given.
  EXPECT_EQ(Call(fixed.Get(), "Item", DISPATCH_PROPERTYGET, {Variant("name")}).result.ToString(), "lee");
  EXPECT_EQ(Call(whole.Get(), "Item", DISPATCH_PROPERTYGET, {Variant("name"), Variant(1)}).result.ToString(), "smith");
  // The same mistake as in the last case of the table, but Item called through Invoke reports it
  // as an exception instead of returning the code itself. The column member further down does
  // return DISP_E_BADPARAMCOUNT from Invoke.
  EXPECT_EQ(Call(fixed.Get(), "Item", DISPATCH_PROPERTYGET, {Variant("name"), Variant(1)}).hr, DISP_E_EXCEPTION);
  // In a property put the new value comes last, after the column and the record.
  ASSERT_EQ(Call(whole.Get(), "Item", DISPATCH_PROPERTYPUT, {Variant("name"), Variant(4), Variant("last")}).hr, S_OK);
  EXPECT_EQ(Name(4), "last");
  // QueryMode takes a record even on a fixed object.
  std::int32_t mode = 0;
  EXPECT_EQ(fixed_face->get_QueryMode(Variant("name"), Variant(2), &mode), S_OK);
  EXPECT_EQ(mode, 1);

  // The column members: record 0 or the fixed one without argument, the record given with one.
  EXPECT_EQ(Call(whole.Get(), "name", DISPATCH_PROPERTYGET).result.ToString(), "ab");
  EXPECT_EQ(Call(whole.Get(), "name", DISPATCH_PROPERTYGET, {Variant(5)}).result.ToString(), "ortiz");
  EXPECT_EQ(Call(fixed.Get(), "Name", DISPATCH_PROPERTYGET).result.ToString(), "lee");
  EXPECT_EQ(CallId(fixed.Get(), IdOf(fixed.Get(), "name"), DISPATCH_PROPERTYGET, {Variant(1)}).hr,
            DISP_E_BADPARAMCOUNT);
  // Without an argument a put follows the same rule as a get: record 0 for the whole object,
  // record 3 for the bound one. The two checks below read both records to show that neither write
  // went astray.
  ASSERT_EQ(Call(whole.Get(), "name", DISPATCH_PROPERTYPUT, {Variant("first")}).hr, S_OK);
  ASSERT_EQ(Call(fixed.Get(), "name", DISPATCH_PROPERTYPUT, {Variant("fourth")}).hr, S_OK);
  EXPECT_EQ(Name(0), "first");
  EXPECT_EQ(Name(3), "fourth");
  // Column members have ids that start at kDataSetColumnBase and follow the select list:
  // person_key is 0, name 1 and ts 2.
  EXPECT_EQ(IdOf(whole.Get(), "ts"), kDataSetColumnBase + 2);
}

TEST_P(DataSetObjectOnBackends, BadColumnsAndAMissingDataSetAreNamed) {
  ComPtr<qv98::IDataSet> face = Face<qv98::IDataSet>(Whole().Get());
  Variant value;
  EXPECT_EQ(face->get_Item(Variant("nope"), Variant::Missing(), &value), E_FAIL);
  EXPECT_EQ(ErrorText(), "The column 'nope' does not exist in this data set.");
  // A fraction is neither a column name nor an index, so it is refused as a specification and not
  // looked up as a column.
  EXPECT_EQ(face->get_Item(Variant(1.5), Variant::Missing(), &value), E_FAIL);
  EXPECT_EQ(ErrorText(), "Invalid specification for column.");
  // A wrapper with no data set behind it. Members that need one fail with their own message, while
  // ParentRecord below succeeds and gives a null object.
  ComPtr<TQvDataSetComponent> empty = MakeObjectModelWrapper<TQvDataSetComponent>("DataSet", nullptr);
  ComPtr<qv98::IDataSet> none = Face<qv98::IDataSet>(DispatchOf(empty.Get()));
  std::int32_t count = 0;
  EXPECT_EQ(none->get_RecordCount(&count), E_FAIL);
  EXPECT_EQ(ErrorText(), "DataSetComponent object is not initialize (call LinkToComponent.)");
  ComPtr<IDispatch> parent;
  EXPECT_EQ(none->get_ParentRecord(parent.Put()), S_OK);
  EXPECT_FALSE(parent);
}

TEST_P(DataSetObjectOnBackends, StatusPutsKeepTheirRules) {
  ComPtr<IDispatch> whole = Whole();
  ComPtr<qv98::IDataSet> face = Face<qv98::IDataSet>(whole.Get());
  // Records count from 0, so this is the second one, "smith".
  const Variant name("name"), row1(1);
  // A cell is not deleted by itself: the same value is nothing, another one a failure.
  EXPECT_EQ(face->put_Deleted(name, row1, VARIANT_FALSE), S_OK);
  EXPECT_EQ(face->put_Deleted(name, row1, VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(ErrorText(), "Should delete record");
  // The refused put must leave the record as it was, not marked as deleted halfway.
  EXPECT_EQ(data_set_->GetRecordStatus(1) & rsDeleted, 0);
  // Updated and RecordUpdated need a stored record.
  EXPECT_EQ(face->put_Updated(name, row1, VARIANT_TRUE), S_OK);
  VARIANT_BOOL on = VARIANT_FALSE;
  EXPECT_EQ(face->get_Modified(name, row1, &on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  // A new record is by definition not stored, which sets up the refusal of put_RecordUpdated
  // below. Taking the mark off again makes the record stored, and the same member then succeeds.
  EXPECT_EQ(face->put_RecordNew(row1, VARIANT_TRUE), S_OK);
  EXPECT_EQ(face->get_RecordNew(row1, &on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  EXPECT_EQ(face->put_RecordUpdated(row1, VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(ErrorText(), "Record should be stored");
  EXPECT_EQ(face->put_RecordNew(row1, VARIANT_FALSE), S_OK);
  EXPECT_EQ(face->put_RecordUpdated(row1, VARIANT_FALSE), S_OK);
  EXPECT_EQ(face->get_RecordModified(row1, &on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  EXPECT_EQ(face->get_RecordStored(row1, &on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  // Permission bits cross reversed: the script's 4 (read) is the data set's 1.
  EXPECT_EQ(face->put_RecordPermissions(row1, 4), S_OK);
  EXPECT_EQ(data_set_->GetPermissions(1), 1);
  // The three bits are mirrored: 4 and 1 change places and 2 stays. So 4 | 2 in the data set reads
  // as 1 | 2 in the script, just as the script's 4 was stored as 1 above.
  data_set_->SetPermissions(1, 4 | 2);
  std::int32_t bits = 0;
  EXPECT_EQ(face->get_RecordPermissions(row1, &bits), S_OK);
  EXPECT_EQ(bits, 1 | 2);
}

TEST_P(DataSetObjectOnBackends, CommitListsAndTheirTransactions) {
  using L = std::vector<std::string>;
  // An empty second argument leaves just the key columns. With "TS" the list gains "True" and that
  // column in front, and "A, B" is split at the comma with the blank removed. An argument left out
  // counts like an empty one.
  EXPECT_EQ(TQvDataSetComponent::CommitList("ID", Variant("")), L{"ID"});
  EXPECT_EQ(TQvDataSetComponent::CommitList("A, B", Variant("TS")), (L{"True", "TS", "A", "B"}));
  EXPECT_EQ(TQvDataSetComponent::CommitList("person_key", Variant::Missing()), L{"person_key"});

  ComPtr<qv98::IDataSet> face = Face<qv98::IDataSet>(Whole().Get());
  TQvDatabase& database = *Session().ActiveDatabase();
  // CommitDataset inside the caller's transaction: rolled back with it.
  ASSERT_TRUE(database.BeginTransaction(Variant(true)));
  // SetAsVariant takes the column first and the record second: column 1 is name, and record 2 is
  // the row with person_key 3.
  data_set_->SetAsVariant(1, 2, Variant("kept back"));
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(face->CommitDataset(BStr("person_key"), Variant::Missing(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // CommitDataset reports success yet leaves the caller's transaction open, so the rollback that
  // follows can still withdraw the update.
  EXPECT_TRUE(database.InTransaction());
  ASSERT_TRUE(database.RollbackTransaction(Variant(true)));
  // Asked of the table, since the data set in memory can't show what the rollback did in the
  // database.
  EXPECT_EQ(Scalar("select name from people where person_key = 3").ToString(), "cab");
  // ExecuteSQL in a transaction of its own: stored, and no transaction left open.
  data_set_->SetAsVariant(1, 2, Variant("saved"));
  // No transaction is open at this point, so the call has to begin and finish one itself; the two
  // checks below show it closed and the value stored.
  EXPECT_EQ(face->ExecuteSQL(BStr("person_key"), Variant(""), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_FALSE(database.InTransaction());
  EXPECT_EQ(Scalar("select name from people where person_key = 3").ToString(), "saved");
}

TEST_P(DataSetObjectOnBackends, ParentRecordAndFindScriptsSeeObjectsFixedOnTheirRow) {
  // The arguments' source record: the parent record of the other data set.
  auto detail = Fresh<TDataSetComponent>(&Session(), 8, "Detail");
  // Binds record 2 of the people data set as the source of the arguments. ParentRecord then gives
  // an object bound to that record, hence "cab" below.
  detail->BindArguments(data_set_.get(), 2);
  ComPtr<IDispatch> detail_object = ObjectToDispatch(detail.get());
  Variant parent = Call(detail_object.Get(), "ParentRecord", DISPATCH_PROPERTYGET).result;
  ASSERT_EQ(parent.vt(), VT_DISPATCH);
  EXPECT_EQ(Call(parent.pdispVal(), "name", DISPATCH_PROPERTYGET).result.ToString(), "cab");
  // The way back from an object on one record to the object of the whole data set. It must be the
  // cached one, so pointers are compared and not contents.
  Variant whole = Call(parent.pdispVal(), "WholeDataSet", DISPATCH_PROPERTYGET).result;
  EXPECT_EQ(whole.pdispVal(), Whole().Get());
  // A grid over the data set hands out the same object.
  EXPECT_EQ(MakeGridDataSetObject(*data_set_).Get(), Whole().Get());

  // The find script runs once per fetched row with the row's rights, its Sender fixed on it.
  std::vector<std::string> seen;
  // Stands in for the script engine: it records what the script would see and answers for it. The
  // runner is shared state outside the test and refers to `seen`, so TearDown has to remove it.
  SetOvraHookRunner([&](TOvraProc&, const TOvraHookRun& run) {
    const auto* row = dynamic_cast<const TQvDataSetComponent*>(run.sender);
    EXPECT_NE(row, nullptr);
    // A fatal assertion can't be used in a lambda that returns a value, so a wrong sender is
    // recorded above and left here before it is dereferenced.
    if (!row) return Variant();
    EXPECT_TRUE(row->HasFixedRecord());
    // Each entry reads name/rights/description. The first record gives "ab/7/dataset on find",
    // where 7 is the first argument passed to the script.
    seen.push_back(row->CellValue(1, row->FixedRecord()).ToString() + "/" + run.args.at(0).ToString() + "/" +
                   run.description);
    // One row is rejected.
    return row->CellValue(1, row->FixedRecord()).ToString() == "cab" ? Variant(false) : Variant();
  });
  auto found = Fresh<TDataSetComponent>(&Session(), 9, "People");
  // The condition leaves four rows, keys 1 to 4, and the name stays at column 1, where the runner
  // looks for it.
  found->SetSQL("select person_key, name from people where person_key < 5 order by person_key");
  found->SetOnFindCode(new TOvraProc("OnFindCode", "", found.get()));
  found->Open();
  // Emptied after Open, so that what is compared below comes from Find alone.
  seen.clear();
  EXPECT_TRUE(found->Find());
  EXPECT_EQ(seen, (std::vector<std::string>{"ab/7/dataset on find", "smith/7/dataset on find", "cab/7/dataset on find",
                                            "lee/7/dataset on find"}));
  // Of four rows fetched, "cab" was answered with false and dropped. An empty answer keeps a row,
  // so a script need not return true.
  EXPECT_EQ(found->GetRecordCount(), 3);
}

// ---------------------------------------------------------------- databases

class TTestWindow : public ISessionWindow {
public:
  // The one answer of this window that a test sets. Empty means that no database item is checked;
  // the remaining members do nothing or return false or null.
  std::string checked;
  std::string GetCheckedDatabaseName() const override { return checked; }
  void SendStatusMessage(unsigned, const std::string&) override {}
  IConfigurationSession* Session() const override { return nullptr; }
  void SetSession(IConfigurationSession*) override {}
  bool ShowSplash() const override { return false; }
  bool ShowDialog() const override { return false; }
  void LoginComplete() override {}
  void SetStatusHint(const std::string&) override {}
  bool StopRequested() const override { return false; }
  void DispatchSessionMessage(int, int) override {}
  void DetachEvents() override {}
  void CloseWindow() override {}
  void SessionFreed() override {}
  void StartInactivityTimers() override {}
  void PostShowText(const std::string&) override {}
  void DispatchCodedCommand(int, int) override {}
  void RebuildMenus() override {}
};

// A session whose sandbox state can be switched in the middle of a test. The override reads the
// flag at each call, so a change takes effect for objects already handed out.
class TSandboxedSession : public TQvConfiguration {
public:
  bool sandboxed = false;
  bool RunningSandboxedScript() const override { return sandboxed; }
};

class DatabaseObjectsTest : public testing_support::ConfigTest, public TAutomationTest {
protected:
  bool WithTables() const override { return false; }
  void SetUp() override {
    ConfigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("create table x (k integer)");
    Exec("insert into x values (1)");
    Exec("insert into x values (2)");
  }
  // A closed connection of `session` named `name` with `params`, kept in `keep`.
  TQvDatabase& Alias(TQvConfiguration& session, std::vector<std::unique_ptr<TQvDatabase>>& keep,
                     const std::string& name, const std::string& params) {
    // Tied to the configuration session and its engine session but not opened, so the made-up
    // servers and passwords in the parameters are not put to use.
    auto db = std::make_unique<TQvDatabase>(nullptr, &session.BDESession(), &session);
    db->SetDatabaseName(name);
    TStringList lines;
    lines.SetText(params);
    for (int i = 0; i < lines.Count(); ++i) db->Params().Add(lines.Strings(i));
    // Moving the unique_ptr into the list does not move the connection, so this reference stays
    // good, also when the vector grows later.
    TQvDatabase& result = *db;
    keep.push_back(std::move(db));
    return result;
  }
};
using DatabaseObjectsOnBackends = OnEveryBackend<DatabaseObjectsTest>;
INSTANTIATE_TEST_SUITE_P(Backends, DatabaseObjectsOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(DatabaseObjectsOnBackends, ParametersCredentialsAndCounts) {
  TSandboxedSession session;
  // Declared after the session, so the connections are destroyed before the session they point to.
  std::vector<std::unique_ptr<TQvDatabase>> own;
  TQvDatabase& odbc = Alias(session, own, "Billing",
                            "USER NAME=clerk\nPASSWORD=s3cret\nODBC DSN=billing_dsn\n"
                            "SERVER NAME=ignored\nHOST NAME=ws12");
  // The data source name is present but empty, which counts as no ODBC: Server falls back to
  // SERVER NAME, "db7". In the connection above the filled one wins over SERVER NAME.
  TQvDatabase& plain = Alias(session, own, "Archive", "SERVER NAME=db7\nODBC DSN=");
  ComPtr<IDispatch> a = DatabaseDispatch(&session, &odbc);
  ComPtr<IDispatch> b = DatabaseDispatch(&session, &plain);
  EXPECT_EQ(DatabaseDispatch(&session, &odbc).Get(), a.Get()) << "one object per connection";
  EXPECT_EQ(Call(a.Get(), "Server", DISPATCH_PROPERTYGET).result.ToString(), "billing_dsn");
  EXPECT_TRUE(Call(a.Get(), "ODBC", DISPATCH_PROPERTYGET).result.ToBool());
  EXPECT_EQ(Call(b.Get(), "Server", DISPATCH_PROPERTYGET).result.ToString(), "db7");
  EXPECT_FALSE(Call(b.Get(), "ODBC", DISPATCH_PROPERTYGET).result.ToBool());
  EXPECT_EQ(Call(a.Get(), "userName", DISPATCH_PROPERTYGET).result.ToString(), "clerk");

  // A sandboxed run reads the connection's name and server, never its credentials.
  session.sandboxed = true;
  for (const char* member : {"userName", "password"}) {
    SCOPED_TRACE(member);
    // The name still resolves to an id under the sandbox; it is the call that is refused. The dual
    // interface is tried separately below because it reaches the member without going through
    // Invoke.
    EXPECT_EQ(CallId(a.Get(), IdOf(a.Get(), member), DISPATCH_PROPERTYGET, {}).hr, E_ACCESSDENIED);
  }
  BStr value;
  EXPECT_EQ(Face<qv98::IDatabase>(a.Get())->get_password(&value), E_ACCESSDENIED);
  EXPECT_TRUE(value.str().empty());
  EXPECT_EQ(Call(a.Get(), "DatabaseName", DISPATCH_PROPERTYGET).result.ToString(), "Billing");
  EXPECT_EQ(Call(a.Get(), "HostName", DISPATCH_PROPERTYGET).result.ToString(), "ws12");
  session.sandboxed = false;

  // CountRecords on the test's database; a table name that is no identifier runs nothing.
  ComPtr<IDispatch> config = DatabaseDispatch(&Session(), Session().ConfigDatabase());
  EXPECT_EQ(Call(config.Get(), "CountRecords", DISPATCH_PROPERTYGET, {Variant("x")}).result.ToInt(), 2);
  ComPtr<qv98::IDatabase> face = Face<qv98::IDatabase>(config.Get());
  std::int32_t count = -1;
  // The name is checked as an identifier before any statement is built. The count of 2 afterwards
  // shows that the table is still there with both rows.
  EXPECT_EQ(face->get_CountRecords(BStr("x; drop table x"), &count), E_FAIL);
  EXPECT_EQ(ErrorText(), "Invalid identifier 'x; drop table x'.");
  EXPECT_EQ(Scalar("select count(*) from x").ToInt(), 2);
  // A well-formed name passes the identifier check, and the failure comes from the database, which
  // has no such table.
  EXPECT_EQ(face->get_CountRecords(BStr("no_such_table"), &count), E_FAIL);
}

TEST_P(DatabaseObjectsOnBackends, TheSessionsDatabasesAndTheirWalk) {
  TQvConfiguration& session = Session();
  // Kept in the fixture's own list beside the main connection, which makes three databases in the
  // order main, Second, Third.
  TQvDatabase& second = Alias(session, databases_, "Second", "SERVER NAME=a");
  Alias(session, databases_, "Third", "SERVER NAME=b");
  ComPtr<IDispatch> config_session = ConfigSessionDispatch(session);
  Variant databases = Call(config_session.Get(), "Databases", DISPATCH_PROPERTYGET).result;
  ASSERT_EQ(databases.vt(), VT_DISPATCH);
  IDispatch* list = databases.pdispVal();
  EXPECT_EQ(Call(list, "Count", DISPATCH_PROPERTYGET).result.ToInt(), 3);
  const Variant active = Call(config_session.Get(), "ActiveDatabase", DISPATCH_PROPERTYGET).result;
  // Database without an index gives the active database, as the same object that the session's own
  // property hands out.
  EXPECT_EQ(Call(list, "Database", DISPATCH_PROPERTYGET).result.pdispVal(), active.pdispVal());
  EXPECT_FALSE(Call(config_session.Get(), "WebConnection", DISPATCH_PROPERTYGET).result.ToBool());
  EXPECT_FALSE(Call(config_session.Get(), "IsActiveX", DISPATCH_PROPERTYGET).result.ToBool());

  // UserDatabase: the checked database item, else the main database.
  TTestWindow window;
  session.SetMainWindow(&window);
  EXPECT_EQ(Call(config_session.Get(), "UserDatabase", DISPATCH_PROPERTYGET).result.pdispVal(), active.pdispVal());
  // Written in lower case although the connection is called "Second": the match ignores case.
  window.checked = "second";
  EXPECT_EQ(Call(config_session.Get(), "UserDatabase", DISPATCH_PROPERTYGET).result.pdispVal(),
            DatabaseDispatch(&session, &second).Get());
  // The window is a local of this test and the session outlives it, so the link is taken off
  // before the window goes.
  session.SetMainWindow(nullptr);

  // The walk serves the count asked, S_FALSE with fewer, and clones at its position.
  ComPtr<qv98::IDatabases> face = Face<qv98::IDatabases>(list);
  ComPtr<IUnknown> made;
  ASSERT_EQ(face->get__NewEnum(made.Put()), S_OK);
  ComPtr<IEnumVARIANT> walk = made.As<IEnumVARIANT>();
  ASSERT_TRUE(walk);
  Variant items[2];
  ULONG fetched = 0;
  // The first two of the three databases are served, which leaves the walk at position 2.
  EXPECT_EQ(walk->Next(2, items, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(Call(items[1].pdispVal(), "DatabaseName", DISPATCH_PROPERTYGET).result.ToString(), "Second");
  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(walk->Clone(clone.Put()), S_OK);
  // Two are asked for and one is left, so the call fills a single item and says so through S_FALSE
  // and the count.
  EXPECT_EQ(walk->Next(2, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(Call(items[0].pdispVal(), "DatabaseName", DISPATCH_PROPERTYGET).result.ToString(), "Third");
  // The clone was taken at position 2 and moves by itself: it still serves "Third" although the
  // original walk has reached its end.
  EXPECT_EQ(clone->Next(1, items, &fetched), S_OK);
  EXPECT_EQ(Call(items[0].pdispVal(), "DatabaseName", DISPATCH_PROPERTYGET).result.ToString(), "Third");
  EXPECT_EQ(clone->Reset(), S_OK);
  // Skipping 10 from the start goes past the three entries and stops at the end, so the next call
  // serves nothing.
  clone->Skip(10);
  EXPECT_EQ(clone->Next(1, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // Outside the list: the list's own error.
  EXPECT_NE(Call(list, "Database", DISPATCH_PROPERTYGET, {Variant(3)}).hr, S_OK);
}

}  // namespace
}  // namespace qv::test
