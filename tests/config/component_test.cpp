// The component factory and the component base: children to a depth, own children over the
// ancestors', the recursion report, class checks, sorted children; the property values with
// their special forms and external properties.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "config/component_classes.h"
#include "config/property_values.h"
#include "config/qv_component.h"
#include "platform/rtl/format_settings.h"
#include "tests/config/config_test_support.h"

namespace qv {
namespace {

using testing_support::ConfigTest;

// A script environment that answers "<script>!" and counts its runs.
class TTestEnvironment : public IOvraScriptEnvironment {
public:
  std::vector<std::string> runs;
  std::string LoadAndExecute(TQvComponent*, const std::string& script, const std::string& description,
                             const std::string& property) override {
    // The three arguments are joined with "|" into one text, so a single comparison checks the
    // script, its description and the property name of a run together.
    runs.push_back(script + "|" + description + "|" + property);
    return script + "!";
  }
};

// The helpers only insert rows; Build reads them. A test therefore puts in its components,
// relations and properties first, because Build loads the templates once per session and rows
// added later need a forced reload.
class ComponentTest : public ConfigTest {
protected:
  // A component row with its type (1 grid, 2 column, 3 worksheet, 14 data set, ...).
  void Component(int key, const std::string& name, int type, int inherited = 0) {
    // AddComponent takes the ancestor's key before the type, the reverse of this helper, so the
    // two arguments change places here.
    AddComponent(key, name, inherited, type);
  }
  void Child(int parent, int child, int sort_order = 0) { AddRelation(parent, child, sort_order); }
  void Prop(int component, const std::string& name, const std::string& value) {
    // A name gets its Property row on first use, and later calls reuse the key. The first name
    // gets 100, the next 101, so two components storing "RetiredProperty" share one key.
    auto at = property_keys_.find(name);
    if (at == property_keys_.end()) {
      at = property_keys_.emplace(name, 100 + static_cast<int>(property_keys_.size())).first;
      AddPropertyName(at->second, name);
    }
    // The row key counts up from 1 over the whole test, whatever the component. The first Prop of
    // a test is row 1, which is where the key value "1" of the compiled snippet comes from.
    AddProperty(++next_row_, component, at->second, value);
  }
  // Loads the templates (once) and builds the component of `key`; the test owns it.
  std::unique_ptr<TQvComponent> Build(int key, int depth = -1, const std::vector<std::string>& overrides = {}) {
    TQvConfiguration& session = Session();
    if (!session.Templates()) session.ComponentsConfig().LoadComponentTemplates(session, false);
    // BuildComponent hands back a raw pointer that the caller must free, or null when the build
    // fails, so tests check the result before using it. The default depth of -1 sets no limit on
    // the levels.
    return std::unique_ptr<TQvComponent>(
        session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, key, depth, overrides));
  }
  std::vector<std::string> ChildNames(const TQvComponent& c) {
    std::vector<std::string> names;
    for (int i = 0; i < c.GetRelatedCount(); ++i) names.push_back(c.GetRelated(i)->ComponentName());
    return names;
  }

  std::map<std::string, int> property_keys_;
  int next_row_ = 0;
  // A system component sets the process's two-digit-year window; the next test gets it back.
  TFormatSettingsOverride keep_settings_{FormatSettings()};
};

TEST_F(ComponentTest, ChildrenAreBuiltToTheDepthAndOwnChildrenWinOverTheAncestors) {
  Component(1, "Base Sheet", 3);
  Component(2, "Sheet", 3, 1);
  Component(10, "Grid", 1);         // the ancestor's child
  Component(11, "Grid", 1);         // the same name on the component itself: this one is built
  Component(12, "Other Grid", 1);   // the ancestor's child of another name: inherited
  Component(20, "Name Column", 2);  // a grandchild
  Child(1, 10);
  Child(1, 12);
  Child(2, 11);
  Child(11, 20);
  Child(12, 20);
  // Both grids store the same property, so the value "own" also shows that nothing of the
  // ancestor's grid 10 got into the grid that was built.
  Prop(11, "ObjectTable", "own");
  Prop(10, "ObjectTable", "ancestor");

  auto all = Build(2);
  ASSERT_TRUE(all);
  EXPECT_EQ(ChildNames(*all), (std::vector<std::string>{"Grid", "Other Grid"}));
  // Children are looked up without regard to case: "grid" finds the child stored as "Grid".
  auto* grid = dynamic_cast<TGridComponent*>(all->ChildRelated("grid"));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->ComponentKey(), 11);
  EXPECT_EQ(grid->ObjectTable(), "own");
  EXPECT_EQ(grid->ParentComponent(), all.get());
  EXPECT_EQ(ChildNames(*grid), std::vector<std::string>{"Name Column"});
  // (A grid component finds its children by their source column names, so the child is taken by
  // its place.)
  EXPECT_EQ(grid->GetRelated(0)->ParentRelated("OTHER GRID"), nullptr);
  // ParentRelated looks among the children of the direct parent. For Other Grid that is the sheet,
  // which has Grid. For Name Column above it is the grid, which has no "OTHER GRID", and the
  // search does not go on to the sheet.
  EXPECT_EQ(all->ChildRelated("Other Grid")->ParentRelated("grid"), grid);

  // Depth counts the levels below the component: 1 builds the two grids without their Name Column,
  // 0 builds the sheet alone.
  auto direct = Build(2, 1);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->GetRelatedCount(), 2);
  EXPECT_EQ(direct->GetRelated(0)->GetRelatedCount(), 0);
  auto none = Build(2, 0);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetRelatedCount(), 0);
  // The text after << is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
}

TEST_F(ComponentTest, ARecursionEndsTheOuterBuildWithItsReport) {
  Component(1, "A", 3);
  Component(2, "B", 4);
  Child(1, 2);
  // This closes the loop: building 1 leads to its child 2, whose child is 1 again, a component
  // still being built further up the same path.
  Child(2, 1);
  EXPECT_FALSE(Build(1));
  // The three indexed lines below need at least three reports, so this check has to end the test
  // when there are fewer.
  ASSERT_GE(errors_.shown.size(), 3u);
  EXPECT_EQ(errors_.shown[0], "Recursion in component definition at component 1.");
  // The path is listed from the innermost level outwards: level 2 is the repeated component 1,
  // level 1 is component 2. The outermost component gets no line of its own, hence two
  // "Component[" lines in all.
  EXPECT_EQ(errors_.shown[1], "  Component[2] = 1");
  EXPECT_EQ(errors_.shown[2], "  Component[1] = 2");
  EXPECT_EQ(errors_.CountPrefix("  Component["), 2);
  // Component 1 stands at both ends of the loop, yet its build failure is reported once.
  EXPECT_EQ(errors_.CountPrefix("Exception while creating component A(1): Recursion in component definition."), 1);
}

TEST_F(ComponentTest, AChildSharedByASiblingAndItsChildIsNoRecursion) {
  // Sheet -> Data Set, and Sheet -> Tab -> Data Set: the second use is in another branch.
  Component(1, "Sheet", 3);
  Component(2, "Data Set", 14);
  Component(3, "Tab", 4);
  Child(1, 2);
  Child(1, 3);
  Child(3, 2);
  // What counts as recursion is a component met again on its own path from the root, not one that
  // was already built elsewhere. The paths here are 1, 2 and 1, 3, 2, and neither repeats a key.
  auto sheet = Build(1);
  // The sheet can be missing without any report, so this message tests for an empty list before it
  // calls front().
  ASSERT_TRUE(sheet) << (errors_.shown.empty() ? "" : errors_.shown.front());
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
  ASSERT_TRUE(sheet->ChildRelated("Tab"));
  EXPECT_TRUE(sheet->ChildRelated("Tab")->ChildRelated("Data Set"));
  EXPECT_TRUE(sheet->ChildRelated("Data Set"));
}

TEST_F(ComponentTest, UnknownKeysAndClassesAreReported) {
  Component(1, "Matters Grid", 1);
  EXPECT_FALSE(Build(99));
  EXPECT_EQ(errors_.Count("BuildQvComponent: Invalid Component Key 99"), 1);

  // The unique_ptr gives up ownership because VerifyComponentClass frees the object and clears the
  // caller's pointer when the class is wrong. With an owner still holding it, the grid would be
  // freed twice.
  TQvComponent* grid = Build(1).release();
  // A base class is accepted as well: the object is a TGridComponent and passes as
  // TCustomGridComponent, with the pointer left usable for the next check.
  EXPECT_NO_THROW(VerifyComponentClass<TCustomGridComponent>(grid));
  try {
    VerifyComponentClass<TSystemComponent>(grid);
    ADD_FAILURE() << "a grid passed as the system component";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "Component Matters Grid(1) object is of type TGridComponent but was supposed to be TSystemComponent");
  }
  EXPECT_EQ(grid, nullptr);  // freed
  // A null pointer raises too, so code after the check can rely on having an object.
  TQvComponent* none = nullptr;
  EXPECT_THROW(VerifyComponentClass<TSystemComponent>(none), Exception);
}

TEST_F(ComponentTest, SortedChildrenFollowSortOrderAndEqualValuesComeInReverseNameOrder) {
  Component(1, "Sheet", 3);
  Component(2, "Alpha", 4);
  Component(3, "Beta", 4);
  Component(4, "Gamma", 4);
  Component(5, "Delta", 4);
  // The relation rows all carry sort order 0, so the order expected below can come only from the
  // SortOrder properties of the children.
  for (int child : {2, 3, 4, 5}) Child(1, child);
  Prop(2, "SortOrder", "20");
  Prop(3, "SortOrder", "10");
  Prop(4, "SortOrder", "10");
  // The values compare as numbers: 5 comes before 10 and 20, while as text "5" would come last.
  Prop(5, "SortOrder", "5");
  auto sheet = Build(1);
  ASSERT_TRUE(sheet);
  std::vector<std::string> sorted;
  for (int i = 0; i < sheet->GetRelatedCount(); ++i) sorted.push_back(sheet->GetSortedRelated(i)->ComponentName());
  // Delta has 5, Gamma and Beta share 10 and so appear in reverse name order, and Alpha has 20.
  EXPECT_EQ(sorted, (std::vector<std::string>{"Delta", "Gamma", "Beta", "Alpha"}));
  // Reading the sorted list leaves GetRelated as it was: it goes by name, not by the order of the
  // relation rows, in which Gamma came before Delta.
  EXPECT_EQ(ChildNames(*sheet), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Gamma"}));
}

TEST_F(ComponentTest, NamesAndPublishedIdentity) {
  Component(7, "A Rather Long Component Name Of Forty C", 1, 0);
  auto c = Build(7);
  ASSERT_TRUE(c);
  // The simplified name is the end of the full one: of 39 characters the last 28 stay, and the
  // first 11, "A Rather Lo", are dropped.
  EXPECT_EQ(c->GetSimplifiedComponentName(), "ng Component Name Of Forty C");
  EXPECT_EQ(GetPropValue(*c, "ComponentKey").ToInt(), 7);
  EXPECT_EQ(c->GetPropertyValue("SimplifiedComponentName"), "ng Component Name Of Forty C");
  EXPECT_EQ(c->TypeName(), "grid");
  // An empty component comes without a stored row behind it, so its key is -1 and its name is
  // empty.
  auto empty = TQvComponent::CreateEmpty(&Session());
  EXPECT_EQ(empty->ComponentKey(), -1);
  EXPECT_EQ(empty->ComponentName(), "");
}

// ---- Property values ----

TEST_F(ComponentTest, TextsConvertToThePropertyTypes) {
  Component(1, "Grid", 1);
  Prop(1, "AllowAdd", "No");
  Prop(1, "AllowFind", "false");
  Prop(1, "SingleNewRow", "0");
  Prop(1, "RetrieveDetailImmediately", "Yes");
  Prop(1, "FilterByDefault", "1");
  Prop(1, "RowHeight", "20");
  Prop(1, "TotalRows", "qvMaxRows");  // a constant of the program's type library
  // A name that the constant lookup does not know becomes 0 without a report; the check for an
  // empty error list below covers this.
  Prop(1, "ParentObjectKind", "noSuchConstant");
  Prop(1, "HeaderOrFooter", "header");
  // "#" with two hex digits stands for a character: #41 is "A", so "A#41B" becomes "AAB". "#4 ",
  // "#4G" and "#zz" are not two hex digits and stay as they are.
  Prop(1, "ObjectKindString", "A#41B #4 #4G #zz");
  // Both ";" and "," separate the names and the blanks around them are dropped; reading the
  // property back joins the names with ";" alone.
  Prop(1, "SortColumns", "name; date_added ,matter_key");
  Prop(1, "RecordChangedCode", "x := 1");
  Prop(1, "AllowDelete", "");  // empty: the default stays
  auto before = SetProgramConstantLookup([](std::string_view name) -> std::optional<std::int32_t> {
    if (name == "qvMaxRows") return 250;
    return std::nullopt;
  });
  auto c = Build(1);
  // Constants are looked up while the component is built, so the earlier lookup can return right
  // after Build. It has to happen before the first ASSERT, which would leave the test and skip it.
  SetProgramConstantLookup(before);
  auto* grid = dynamic_cast<TGridComponent*>(c.get());
  ASSERT_TRUE(grid);
  EXPECT_FALSE(grid->allowAdd_);
  EXPECT_FALSE(grid->allowFind_);
  EXPECT_FALSE(grid->singleNewRow_);
  EXPECT_TRUE(grid->retrieveDetailImmediately_);
  EXPECT_TRUE(grid->filterByDefault_);
  EXPECT_TRUE(grid->allowDelete_);
  EXPECT_EQ(grid->rowHeight_, 20);
  EXPECT_EQ(grid->totalRows_, 250);
  EXPECT_EQ(grid->parentObjectKind_, 0);
  // A single-character property takes the first letter of the text, so "header" is stored and read
  // back as "h".
  EXPECT_EQ(grid->headerOrFooter_, 'h');
  EXPECT_EQ(grid->objectKindString_, "AAB #4 #4G #zz");
  ASSERT_TRUE(grid->SortColumns());
  EXPECT_EQ(grid->GetPropertyValue("SortColumns"), "name;date_added;matter_key");
  ASSERT_TRUE(grid->RecordChangedCode());
  EXPECT_EQ(grid->RecordChangedCode()->Source(), "x := 1");
  // The name of a code value is made of the property, the component name and the component key.
  EXPECT_EQ(grid->RecordChangedCode()->Name(), "RecordChangedCode_Grid_1");
  // This test installs no snippet compiler: the source and name of the code can be read, but
  // running it raises.
  EXPECT_THROW(grid->RecordChangedCode()->Execute(), EOvraNotAvailable);
  // The text comes from the converted value, not from the stored one: "No" reads back as "False".
  EXPECT_EQ(grid->GetPropertyValue("AllowAdd"), "False");
  EXPECT_EQ(grid->GetPropertyValue("RowHeight"), "20");
  EXPECT_EQ(grid->GetPropertyValue("HeaderOrFooter"), "h");
  EXPECT_EQ(grid->GetPropertyValue("RecordChangedCode"), "x := 1");
  // This check must stay ahead of the lookup of NoSuchThing, which adds a report itself.
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
  EXPECT_EQ(grid->GetPropertyValue("NoSuchThing"), "");
  EXPECT_EQ(errors_.Count("GetPropertyValue: Invalid property NoSuchThing for Component Type grid (1) on Grid(1) "
                          "(substituted ''!)"),
            1);
}

TEST_F(ComponentTest, DatesAndBadTextsAreReportedAndTheBuildGoesOn) {
  Component(1, "System", 9);
  Prop(1, "ShutdownStartTime", "12/31/2026");
  // A plain number is taken as the day count itself, its fraction being the time of day: .5 is
  // noon.
  Prop(1, "ShutdownEndTime", "45000.5");
  // Text that starts like a number but is none raises in the conversion and is reported, unlike
  // the word "many" below, which is looked up as a constant and quietly gives 0.
  Prop(1, "MaxRecords", "1-2");
  Prop(1, "KeyCount", "many");  // no constant of that name: 0
  Prop(1, "PollInterval", "12");
  Prop(1, "AutoUpdate", "perhaps");
  auto c = Build(1);
  auto* system = dynamic_cast<TSystemComponent*>(c.get());
  ASSERT_TRUE(system);
  EXPECT_DOUBLE_EQ(system->shutdownStartTime_, 46387.0);  // 31 December 2026
  EXPECT_DOUBLE_EQ(system->shutdownEndTime_, 45000.5);
  EXPECT_EQ(system->GetMaxRecords(), 500);  // the default stays
  EXPECT_EQ(system->GetKeyCount(), 0);
  EXPECT_EQ(system->GetPollInterval(), 12);
  // Only the start of the report is compared, because the exception's own text follows it.
  EXPECT_EQ(errors_.CountPrefix("AssignProperty: Property MaxRecords := '1-2' failed for System(1)\r\nException: "), 1);
  EXPECT_EQ(errors_.CountPrefix("AssignProperty: Property AutoUpdate := 'perhaps' failed for System(1)"), 1);
}

TEST_F(ComponentTest, UnknownStoredPropertyNamesAreIgnoredAndTracedOncePerLoad) {
  // Names that other versions of the program stored: no error, one trace line per name.
  Component(1, "Grid", 1);
  Component(2, "Other grid", 1);
  Prop(1, "RowHeight", "20");
  Prop(1, "RetiredProperty", "x");
  // The same unknown name on a second component of the same class adds no second trace line.
  Prop(2, "RetiredProperty", "y");
  Prop(2, "AnotherRetiredOne", "z");
  auto first = Build(1);
  auto second = Build(2);
  auto again = Build(1);
  ASSERT_TRUE(dynamic_cast<TGridComponent*>(first.get()));
  EXPECT_EQ(dynamic_cast<TGridComponent*>(first.get())->rowHeight_, 20);
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
  // Each call counts over the whole trace of the test, so the numbers add up across loads: one
  // line from the first load and one after the reload make 2.
  auto lines = [this](const std::string& name) {
    return std::count(trace_.comments.begin(), trace_.comments.end(),
                      "AssignProperty: " + name + " is no property of TGridComponent; it is ignored");
  };
  EXPECT_EQ(lines("RetiredProperty"), 1) << ::testing::PrintToString(trace_.comments);
  EXPECT_EQ(lines("AnotherRetiredOne"), 1);
  // A new load meets the names anew.
  TQvConfiguration& session = Session();
  // Passing true loads again although the session already has templates, and with that the record
  // of names already traced starts afresh.
  session.ComponentsConfig().LoadComponentTemplates(session, true);
  auto reloaded = Build(2);
  EXPECT_EQ(lines("RetiredProperty"), 2);
}

TEST_F(ComponentTest, OverridesComeAfterTheTemplateValues) {
  Component(1, "Grid", 1);
  Prop(1, "RowHeight", "20");
  // An override splits at its first equals sign, so "ObjectTable=a=b" assigns "a=b". The entry
  // without one does not stop the build.
  auto c = Build(1, -1, {"RowHeight=30", "ObjectTable=a=b", "no equals sign"});
  auto* grid = dynamic_cast<TGridComponent*>(c.get());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->rowHeight_, 30);
  EXPECT_EQ(grid->objectTable_, "a=b");
}

TEST_F(ComponentTest, SpecialFormsNeedTheSystemComponent) {
  Component(1, "Grid", 1);
  Prop(1, "ObjectTable", "%D=table");
  Prop(1, "ChildTableName", "%S=child");
  Prop(1, "NameColumn", "%C=name script");
  Prop(1, "CustomRecordXSLT", "%X=as it is");
  // The text after "%D=" and "%S=" is the key into these two maps of the system double; the text
  // after "%C=" goes to the script environment instead.
  system_.dynamic_variables["table"] = "matter";
  system_.static_variables["child"] = "matter_party";
  TTestEnvironment environment;
  Session().SetScriptEnvironment(&environment);
  auto c = Build(1);
  auto* grid = dynamic_cast<TGridComponent*>(c.get());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->objectTable_, "matter");
  EXPECT_EQ(grid->childTableName_, "matter_party");
  EXPECT_EQ(grid->nameColumn_, "name script!");
  EXPECT_EQ(environment.runs, std::vector<std::string>{"name script|NameColumn property 1|NameColumn"});
  // Another letter after the percent sign is no special form, and the text is kept whole, prefix
  // included.
  EXPECT_EQ(grid->customRecordXSLT_, "%X=as it is");

  // From here HasSystemComponent answers false. The component is still built, but each special
  // value fails with a report.
  system_.built = false;
  auto without = Build(1);
  ASSERT_TRUE(without);
  EXPECT_EQ(errors_.CountPrefix("AssignProperty: Property ObjectTable := '%D=table' failed for Grid(1)\r\nException: "
                                "System component still undefined. Can't use special variable properties."),
            1);
  // Even "%X=", which is plain text when the system component exists, fails without it.
  EXPECT_EQ(errors_.CountPrefix("AssignProperty: Property CustomRecordXSLT := '%X=as it is' failed"), 1);
}

TEST_F(ComponentTest, DerivedValuesAndVariablesBecomeExternalProperties) {
  Component(1, "Matters", 3);
  Component(2, "Matters Grid", 1);
  Child(1, 2);
  Prop(1, "Caption", "Matter");
  // A leading "~" marks a derived text, and "$Caption" in it is replaced by the Caption of the
  // parent: the sheet's "Matter" gives "Caption Matter".
  Prop(2, "ObjectKindString", "~Caption $Caption");
  Prop(2, "ChildTableName", "~$ComponentName of @@matter_key");
  Prop(2, "ObjectTable", "select @col from t where a = @col and b = @column");
  // A derived value for an unknown property is reported as an error, whereas a plain value for one
  // is only traced.
  Prop(2, "NoSuchProperty", "~x");
  auto sheet = Build(1);
  ASSERT_TRUE(sheet);
  auto* grid = dynamic_cast<TGridComponent*>(sheet->ChildRelated("Matters Grid"));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->objectKindString_, "Caption Matter");
  EXPECT_EQ(errors_.Count("AddExternalProperty: Invalid property NoSuchProperty := '~x' on component Matters Grid(2)"),
            1);

  // The derived text that waits for a variable keeps its variable.
  TQvProperty* child_table = grid->FindExternalProperty("ChildTableName");
  ASSERT_TRUE(child_table);
  // The "$" part was resolved during the build, to the parent's name "Matters", while
  // "@@matter_key" stays open until a value is set.
  EXPECT_EQ(child_table->TemplateText(), "Matters of @@matter_key");
  ASSERT_EQ(child_table->GetVariableCount(), 1);
  EXPECT_EQ(child_table->GetVariableName(0), "@@matter_key");
  // This is the only variable of the text, so setting it completes the text and assigns the
  // property at once.
  child_table->SetVariableValue(0, "42");
  EXPECT_EQ(grid->childTableName_, "Matters of 42");

  TQvProperty* table = grid->FindExternalProperty("ObjectTable");
  ASSERT_TRUE(table);
  // Variables are counted by place, not by name: @col stands twice and has indexes 0 and 1.
  // "@column" is an entry of its own and is not taken for "@col" with more text behind it.
  ASSERT_EQ(table->GetVariableCount(), 3);
  EXPECT_EQ(table->GetVariableName(0), "@col");
  EXPECT_EQ(table->GetVariableName(2), "@column");
  table->SetVariableValue(0, "@col5");      // a value holding the name is not replaced again
  EXPECT_EQ(grid->objectTable_, "Object");  // not every variable bound yet
  table->SetVariableValue(1, "x");
  table->SetVariableValue(2, "7");
  // The value of index 0 fills both places of @col; the "x" given to index 1 does not show in the
  // result.
  EXPECT_EQ(grid->objectTable_, "select @col5 from t where a = @col5 and b = 7");
  EXPECT_EQ(table->TemplateText(), "select @col from t where a = @col and b = @column");
  table->SetVariableValue(2, "8");
  table->SetVariableValue(0, "");  // an empty value assigns the empty text
  EXPECT_EQ(grid->objectTable_, "");
  // Assigning the empty text also drops the values set so far, so the "8" just given to index 2 is
  // gone.
  EXPECT_FALSE(table->VariableBound(2));
}

TEST_F(ComponentTest, AFailedBindingKeepsTheVariablesOfTheProperty) {
  Component(1, "Matters Grid", 1);
  Prop(1, "RowHeight", "@height");
  auto grid = Build(1);
  ASSERT_TRUE(grid);
  TQvProperty* height = grid->FindExternalProperty("RowHeight");
  ASSERT_TRUE(height);
  // During a build a failed conversion is reported and the build goes on; here the exception
  // reaches the code that set the value.
  EXPECT_THROW(height->SetVariableValue(0, "tall"), EConvertError);  // no integer: the caller hears of it
  EXPECT_EQ(height->TemplateText(), "@height");
  EXPECT_FALSE(height->VariableBound(0));
  EXPECT_THROW(height->SetVariableValue(0, ""), EConvertError);  // the empty text is no integer either
  EXPECT_EQ(height->TemplateText(), "@height");
  // The failed attempts left the template in place and no value bound, so a valid number still
  // goes through.
  height->SetVariableValue(0, "18");
  EXPECT_EQ(grid->GetPropertyValue("RowHeight"), "18");
  EXPECT_EQ(height->TemplateText(), "@height");
}

// A snippet that carries only the key value it was compiled from, enough to tell which stored row
// it belongs to.
class TTestSnippet : public IOvraSnippet {
public:
  explicit TTestSnippet(std::string key) : key_(std::move(key)) {}
  std::string KeyValue() const override { return key_; }

private:
  std::string key_;
};

TEST_F(ComponentTest, ScriptValuesShareOneCompiledSnippetPerSession) {
  Component(1, "Grid", 1);
  Prop(1, "GridActiveCode", "a := 1");
  std::vector<std::string> compiled;
  // The compiler writes to the local list by reference, so the earlier one has to be put back
  // before the test ends.
  auto before = SetOvraSnippetCompiler([&](const TOvraSnippetSource& source) {
    compiled.push_back(source.name + "|" + source.code + "|" + source.key_value + "|" + source.table + "." +
                       source.key_column + "." + source.text_column);
    return std::make_shared<TTestSnippet>(source.key_value);
  });
  auto first = Build(1);
  auto second = Build(1);
  auto* a = dynamic_cast<TGridComponent*>(first.get());
  auto* b = dynamic_cast<TGridComponent*>(second.get());
  ASSERT_TRUE(a && b && a->GridActiveCode() && b->GridActiveCode());
  // Two components were built but one compilation is recorded, and both hold the same snippet
  // object.
  EXPECT_EQ(compiled,
            std::vector<std::string>{"GridActiveCode_Grid_1|a := 1|1|ComponentProperty.component_property_key."
                                     "property_value"});
  EXPECT_EQ(a->GridActiveCode()->Snippet(), b->GridActiveCode()->Snippet());

  // Build works on the first session, so the second one loads its templates and builds its
  // component by hand.
  TQvConfiguration& other = NewSession();
  other.ComponentsConfig().LoadComponentTemplates(other, false);
  std::unique_ptr<TQvComponent> third(other.ComponentsConfig().BuildComponent(other, nullptr, nullptr, 1, -1));
  ASSERT_TRUE(third);
  EXPECT_EQ(compiled.size(), 2u);  // another session compiles its own

  TQvComponentTemplate& grid = Session().Templates()->GetTemplate(1);
  // Releasing drops this session's compiled snippets but not the template, so the next request
  // compiles the same code again and the count goes from 2 to 3.
  Session().Templates()->ReleaseSnippets(&Session());
  EXPECT_EQ(grid.GetPropertyScript(&Session(), "GridActiveCode", "a := 1")->KeyValue(), "1");
  EXPECT_EQ(compiled.size(), 3u);                                                      // released: compiled again
  EXPECT_THROW(grid.GetPropertyScript(&Session(), "gridactivecode", "x"), Exception);  // the exact name only
  SetOvraSnippetCompiler(before);
}

TEST(ParseBooleanValue, TextsAndTheDefault) {
  testing_support::TRecordingErrors errors;
  IProgramErrorSink* before = SetProgramErrorSink(&errors);
  TQvConfiguration session;
  // Empty text returns the given default, true or false, without a report.
  EXPECT_TRUE(ParseBooleanValue(&session, "", true));
  EXPECT_FALSE(ParseBooleanValue(&session, "", false));
  EXPECT_TRUE(ParseBooleanValue(&session, "yes", false));
  EXPECT_TRUE(ParseBooleanValue(&session, "True", false));
  EXPECT_FALSE(ParseBooleanValue(&session, "n", true));
  // Text that is no boolean gives false, not the default, and is reported. The property values
  // above are more lenient and take "1" as true.
  EXPECT_FALSE(ParseBooleanValue(&session, "1", true));
  // The sink is a local object, so the previous one is put back before it goes out of scope.
  SetProgramErrorSink(before);
  EXPECT_EQ(errors.shown, std::vector<std::string>{"Invalid value '1' as a boolean"});
}

}  // namespace
}  // namespace qv
