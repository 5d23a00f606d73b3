// Loading the template list from the configuration tables: the four passes, their failures and
// the partial reload.

#include <gtest/gtest.h>

#include <algorithm>

#include "config/component_template_list.h"
#include "tests/config/config_test_support.h"

namespace qv {
namespace {

using testing_support::ConfigTest;
using testing_support::OnEveryBackend;

class TemplateLoadTest : public ConfigTest {
protected:
  TQvComponentTemplateList& Load() {
    TQvConfiguration& session = Session();
    session.ComponentsConfig().LoadComponentTemplates(session, false);
    return *session.Templates();
  }
};

using TemplateLoadOnBackends = OnEveryBackend<TemplateLoadTest>;
INSTANTIATE_TEST_SUITE_P(Backends, TemplateLoadOnBackends, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(TemplateLoadOnBackends, FourPassesBuildTemplatesAndReportBadRowsOnce) {
  AddPropertyName(1, "Caption");
  AddPropertyName(2, "Width");
  AddComponent(10, "Main", 0, 3);
  AddComponent(20, "Grid", 10, 1);
  AddComponent(30, "Twin");
  AddComponent(31, "Twin");
  AddComponent(40, "First");
  AddComponent(40, "Second");  // the same key again
  AddRelation(10, 20, 2);
  AddRelation(10, 30, 1);
  AddRelation(99, 31, 1);  // no such parent
  AddProperty(100, 10, 1, "Matters");
  AddProperty(101, 20, 2, "80");
  AddProperty(102, 77, 1, "lost");  // no such component
  AddProperty(103, 77, 2, "lost too");

  TQvComponentTemplateList& list = Load();

  EXPECT_EQ(list.TemplateCount(), 5);
  EXPECT_EQ(list.PropertyNameCount(), 2);
  EXPECT_EQ(list.GetTemplate(20).InheritedKey(), 10);
  EXPECT_EQ(list.GetTypeKey(10), 3);
  EXPECT_EQ(list.GetTemplate(10).OwnProperties().Count(), 1);
  EXPECT_EQ(list.GetTemplate(10).OwnProperties().Item(0)->value, "Matters");
  // The relations are ordered by sort order.
  ASSERT_EQ(list.GetTemplate(10).Relations().Count(), 2);
  EXPECT_EQ(list.GetTemplate(10).Relations().Item(0)->child_key, 30);
  EXPECT_EQ(list.GetTemplate(10).Relations().Item(1)->child_key, 20);

  // The dangling properties are reported once per row, and give no property.
  EXPECT_EQ(errors_.Count("Component 77 not found in list.\r\n"
                          "Dangling property for deleted component:\r\n"
                          "To find this offending property do:\r\n"
                          "  select * from ComponentProperty where component_property_key = 102\r\n"
                          "To find all properties for this missing component do:\r\n"
                          "  select * from ComponentProperty where component_key = 77"),
            1);
  EXPECT_EQ(errors_.CountPrefix("Component 77 not found in list."), 2);
  // The first of two rows with one key is kept, the second is reported and not indexed.
  EXPECT_EQ(errors_.Count("Duplicate component key 40 with name Second is being ignored in favor of First"), 1);
  EXPECT_EQ(list.GetTemplate(40).ComponentName(), "First");
  EXPECT_EQ(list.GetComponentKeyByName("first"), 40);
  EXPECT_THROW(list.FindByName("Second"), EQvComponentMissingException);
  // A relation of an unknown parent is dropped; its child is still there.
  EXPECT_EQ(errors_.Count("Invalid parent component key 99 on component 31"), 1);
  EXPECT_NE(list.FindTemplate(31), nullptr);
  // Two components of one name: the first read answers, with a warning.
  errors_.shown.clear();
  EXPECT_EQ(list.FindByName("TWIN").ComponentKey(), 30);
  EXPECT_EQ(errors_.shown, std::vector<std::string>{
                               "Component TWIN(30) was requested by name, but there are 2 components with that name."});

  // Each pass in its own section, in order, inside the load's section.
  std::vector<std::string> sections;
  for (const std::string& c : trace_.calls)
    if (c.rfind("new Load", 0) == 0) sections.push_back(c);
  EXPECT_EQ(sections, (std::vector<std::string>{"new Loading component template list", "new Loading property list",
                                                "new Loading component list", "new Loading component relation list",
                                                "new Loading component property list"}));
}

TEST_P(TemplateLoadOnBackends, AFailingPassRaisesAndKeepsWhatWasLoaded) {
  AddPropertyName(1, "Caption");
  AddComponent(10, "Main");
  Exec("drop table ComponentProperty");
  TQvConfiguration& session = Session();
  auto list = std::make_unique<TQvComponentTemplateList>(session);
  EXPECT_ANY_THROW(list->LoadFromDatabase(session));
  EXPECT_EQ(list->TemplateCount(), 1);
  EXPECT_EQ(list->GetPropertyName(1), "Caption");
  // The failure is recorded in the pass's section before it leaves.
  auto stop = std::find(trace_.calls.begin(), trace_.calls.end(), "stop Loading component property list");
  ASSERT_NE(stop, trace_.calls.end());
  EXPECT_EQ(std::prev(stop)->rfind("exception ", 0), 0u);
}

TEST_P(TemplateLoadOnBackends, APartialReloadReadsOnlyTheGivenKeys) {
  AddPropertyName(1, "Caption");
  AddComponent(5, "Five");
  AddComponent(6, "Six");
  AddComponent(7, "Seven", 5);
  AddRelation(5, 6, 1);
  AddRelation(6, 7, 1);
  AddProperty(100, 5, 1, "old five");
  AddProperty(101, 6, 1, "old six");
  TQvComponentTemplateList& list = Load();
  TQvConfiguration& session = Session();
  EXPECT_EQ(list.GetTemplate(7).GetPropertyValue(&session, "Caption"), "old five");

  Exec("update ComponentProperty set property_value = 'new five' where component_key = 5");
  Exec("update ComponentProperty set property_value = 'new six' where component_key = 6");
  Exec("update Component set component_name = 'Cinq' where component_key = 5");
  Exec("insert into Property values (2, 'Width')");
  trace_.sql.clear();
  trace_.calls.clear();
  const std::vector<std::int32_t> keys{5};
  list.LoadFromDatabase(session, &keys);

  EXPECT_EQ(trace_.sql, (std::vector<std::string>{
                            "select component_key, component_name, inherited_component_key,\n"
                            "component_type_key from Component where (component_key = 5)",
                            "select child_component_key, object_key, object_kind, parent_component_key, sort_order\n"
                            "from ComponentRelation where (parent_component_key = 5)",
                            "select c.property_key, c.property_value,\n"
                            "       c.object_key, c.object_kind, c.component_key, c.component_property_key\n"
                            "from   ComponentProperty c\nwhere (c.component_key = 5)\norder by c.component_key"}));
  EXPECT_EQ(trace_.Count("new Loading property list"), 0);
  EXPECT_EQ(list.GetTemplate(5).ComponentName(), "Cinq");
  EXPECT_EQ(list.GetComponentKeyByName("Cinq"), 5);
  EXPECT_THROW(list.FindByName("Five"), EQvComponentMissingException);
  EXPECT_EQ(list.GetTemplate(5).Relations().Count(), 1);
  EXPECT_EQ(list.GetTemplate(6).Relations().Count(), 1);
  EXPECT_EQ(list.GetTemplate(6).OwnProperties().Item(0)->value, "old six");
  // A template inheriting from the reloaded one resolves against its new rows.
  EXPECT_EQ(list.GetTemplate(7).GetPropertyValue(&session, "Caption"), "new five");
  list.GetTemplate(5).ResolveChildren(&session);
  ASSERT_EQ(list.GetTemplate(5).ResolvedChildren().Count(), 1);
  EXPECT_EQ(list.GetTemplate(5).ResolvedChildren().Item(0)->child, &list.GetTemplate(6));

  // Several keys are joined with "or".
  trace_.sql.clear();
  const std::vector<std::int32_t> two{5, 6};
  list.LoadFromDatabase(session, &two);
  ASSERT_FALSE(trace_.sql.empty());
  EXPECT_NE(trace_.sql[0].find("where (component_key = 5) or (component_key = 6)"), std::string::npos);
  EXPECT_EQ(list.TemplateCount(), 3);
}

TEST_F(TemplateLoadTest, APartialReloadKeepsTheNameIndexAndItsDuplicateCounts) {
  AddComponent(30, "Twin");
  AddComponent(31, "Twin");
  TQvComponentTemplateList& list = Load();
  TQvConfiguration& session = Session();
  const std::string two_twins = "Component Twin(30) was requested by name, but there are 2 components with that name.";

  // Reloading the second of two components of one name counts it once.
  const std::vector<std::int32_t> second{31};
  list.LoadFromDatabase(session, &second);
  errors_.shown.clear();
  EXPECT_EQ(list.FindByName("Twin").ComponentKey(), 30);
  EXPECT_EQ(errors_.shown, std::vector<std::string>{two_twins});

  // Reloading the first one, the index answers it again and still warns of the second.
  const std::vector<std::int32_t> first{30};
  list.LoadFromDatabase(session, &first);
  errors_.shown.clear();
  EXPECT_EQ(list.FindByName("Twin").ComponentKey(), 30);
  EXPECT_EQ(errors_.shown, std::vector<std::string>{two_twins});

  // The indexed one deleted and reloaded: the name still finds the component that has it.
  Exec("delete from Component where component_key = 30");
  list.LoadFromDatabase(session, &first);
  errors_.shown.clear();
  EXPECT_EQ(list.FindByName("Twin").ComponentKey(), 31);
  EXPECT_TRUE(errors_.shown.empty());
}

TEST_F(TemplateLoadTest, LookupsOfUnknownKeysAndTypes) {
  TQvConfiguration& session = Session();
  TQvComponentTemplateList list(session);
  EXPECT_EQ(list.GetTypeEntry(14).type_name, "dataset");
  EXPECT_EQ(list.GetTypeEntry(20).class_name, "TCustomSearchInfoComponent");
  EXPECT_EQ(testing_support::Raised([&] { list.GetTypeEntry(17); }), "Invalid component type");
  EXPECT_EQ(testing_support::Raised([&] { list.GetTemplate(123); }), "Invalid component key 123");
  EXPECT_EQ(testing_support::Raised([&] { list.FindByName("Nobody"); }), "Invalid component name Nobody");
  EXPECT_EQ(list.GetPropertyName(9999), "<invalid key 9999>");
  EXPECT_EQ(errors_.shown, std::vector<std::string>{"Invalid property key 9999"});
}

TEST_F(TemplateLoadTest, ChangingValuesMarksTheConfigurationChanged) {
  AddPropertyName(1, "Caption");
  AddComponent(10, "Main");
  AddProperty(100, 10, 1, "Matters");
  TQvComponentTemplateList& list = Load();
  TQvConfiguration& session = Session();
  TQvComponentsConfig& config = session.ComponentsConfig();
  EXPECT_FALSE(config.LocalConfigChanged());

  // A new property name joins the catalogue; a value for one user is a row of its own.
  list.SetPropertyValue(10, 9030, "GroupRelationTypeKey", "7", 0, 0);
  EXPECT_TRUE(config.LocalConfigChanged());
  EXPECT_EQ(list.GetPropertyName(9030), "GroupRelationTypeKey");
  list.GetTemplate(10).SetOwnPropertyValue(1, "Mine", 42, 1);
  list.GetTemplate(10).SetOwnPropertyValue(1, "Matters too", 0, 0);
  ASSERT_EQ(list.GetTemplate(10).OwnProperties().Count(), 3);
  EXPECT_EQ(list.GetTemplate(10).OwnProperties().Item(0)->value, "Matters too");
  EXPECT_EQ(list.GetTemplate(10).GetPropertyValue(&session, "caption"), "Matters too");

  list.UpdatePropertyValue(100, "Saved", -1, -1);
  EXPECT_EQ(list.GetTemplate(10).GetPropertyValue(&session, "Caption"), "Saved");
  EXPECT_EQ(list.GetTemplate(10).OwnProperties().Item(0)->object_kind, 0);
}

}  // namespace
}  // namespace qv
