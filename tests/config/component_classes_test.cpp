// The typed component classes: their property vocabularies, defaults and the getters and
// setters that do more than store.

#include "config/component_classes.h"

#include <gtest/gtest.h>

#include <memory>

#include "config/column_component.h"
#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "config/saved_query.h"
#include "platform/rtl/format_settings.h"

namespace qv {
namespace {

// Pairs a class with the number of properties it publishes beyond those inherited from
// TQvComponent.
struct TClassCount {
  const TClassInfo& info;
  int properties;
};

TEST(ComponentClasses, EachClassPublishesItsVocabulary) {
  // These counts pin the published names that configurations and scripts can use. Adding or
  // removing a property means changing its row here, and the hook total below if it is a script
  // hook.
  const TClassCount classes[] = {
      {TCustomGridComponent::StaticClassInfo(), 52},         {TCustomColumnComponent::StaticClassInfo(), 86},
      {TCustomWorksheetComponent::StaticClassInfo(), 52},    {TCustomTabComponent::StaticClassInfo(), 27},
      {TCustomMenuComponent::StaticClassInfo(), 11},         {TCustomMenuItemComponent::StaticClassInfo(), 16},
      {TCustomSystemComponent::StaticClassInfo(), 68},       {TCustomTableUpdateOrderComponent::StaticClassInfo(), 4},
      {TCustomManagerComponent::StaticClassInfo(), 6},       {TCustomApplicationComponent::StaticClassInfo(), 1},
      {TCustomReportScriptComponent::StaticClassInfo(), 14}, {TCustomDataSetComponent::StaticClassInfo(), 23},
      {TCustomReportFormComponent::StaticClassInfo(), 12},   {TCustomFileComponent::StaticClassInfo(), 4},
      {TCustomDataEntryComponent::StaticClassInfo(), 12},    {TCustomUserQueryComponent::StaticClassInfo(), 13},
      {TCustomSearchInfoComponent::StaticClassInfo(), 12},   {TCustomToolbarComponent::StaticClassInfo(), 0},
      {TCustomIconComponent::StaticClassInfo(), 0},
  };
  const int base = TQvComponent::StaticClassInfo().PropertyCount();
  EXPECT_EQ(base, 9);  // TComponent's Name and Tag, then the seven of TQvComponent
  int hooks = 0;
  for (const TClassCount& c : classes) {
    EXPECT_EQ(c.info.PropertyCount() - base, c.properties) << c.info.Name();
    // Inherited properties take the first indexes, so starting at base visits just those the class
    // adds.
    for (int i = base; i < c.info.PropertyCount(); ++i) {
      const TPropInfo& p = c.info.Property(i);
      // PropClass is null for properties that hold no object, so it is tested before the class is
      // compared.
      if (p.PropClass() && p.PropClass()->InheritsFrom(TOvraProc::StaticClassInfo())) ++hooks;
    }
  }
  EXPECT_EQ(hooks, 72);
  // The concrete classes the factory builds add nothing here.
  EXPECT_EQ(TGridComponent::StaticClassInfo().PropertyCount(), TCustomGridComponent::StaticClassInfo().PropertyCount());
  EXPECT_TRUE(TColumnComponent::StaticClassInfo().InheritsFrom(TCustomColumnComponent::StaticClassInfo()));
  EXPECT_EQ(TCustomSystemComponent::StaticClassInfo().FindProperty("ShutdownStartTime")->TypeName(), "TDateTime");
}

// A class made for a test, defaults set as at construction.
template <class T>
std::unique_ptr<T> Fresh(TQvConfiguration* session = nullptr) {
  // The component is built through CreateFromTemplate, because that call, and not the constructor
  // alone, puts the defaults in place.
  auto c = std::make_unique<T>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = session;
  build.key_list = &keys;
  c->CreateFromTemplate(build);
  return c;
}

// Checks what a component holds when a template supplies no values. Changing a default changes the
// meaning of each stored configuration that leaves the property out.
TEST(ComponentClasses, DefaultsAreSetBeforeTheValues) {
  TFormatSettingsOverride keep(FormatSettings());
  auto grid = Fresh<TGridComponent>();
  EXPECT_EQ(grid->GetDetailBackgroundColor(), kColorNone);
  EXPECT_EQ(grid->GetHiddenCellColor(), kColorInactiveBorder);
  EXPECT_TRUE(grid->allowAdd_ && grid->allowFind_ && grid->allowUpdate_ && grid->allowDelete_ && grid->singleNewRow_);
  EXPECT_EQ(grid->objectTable_, "Object");
  EXPECT_EQ(grid->rowHeight_, 16);
  auto column = Fresh<TColumnComponent>();
  EXPECT_EQ(column->initial_, 1);
  EXPECT_EQ(column->whenCalculated_, ' ');
  EXPECT_EQ(column->GetRequired(), "N");
  EXPECT_EQ(column->controlLeft_, -9);
  EXPECT_EQ(column->GetHighlightColor(), 0xFFFF00);
  // The phrase list exists from the start and is empty, so it can be used without a null check.
  ASSERT_TRUE(column->HighlightPhrase());
  EXPECT_EQ(column->HighlightPhrase()->Count(), 0);
  auto system = Fresh<TSystemComponent>();
  EXPECT_EQ(system->GetMaxRecords(), 500);
  EXPECT_EQ(system->GetKeyCount(), 10);
  EXPECT_EQ(system->GetCenturyCutoff(), 2020);
  EXPECT_EQ(system->crystalDateFormat_, "mm/dd/yyyy hh:nn am/pm");
  auto form = Fresh<TCustomReportFormComponent>();
  EXPECT_EQ(form->Height(), 300);
  EXPECT_EQ(form->Width(), 500);
  auto entry = Fresh<TDataEntryComponent>();
  // Unlike the usual component, a data entry starts hidden, though it is marked for the toolbar.
  EXPECT_FALSE(entry->IsVisible());
  EXPECT_TRUE(entry->onToolBar_);
  auto data_set = Fresh<TDataSetComponent>();
  EXPECT_EQ(data_set->falseClause_, "1=0");
  EXPECT_TRUE(data_set->GetRetrieveAllData());
  EXPECT_EQ(Fresh<TTabComponent>()->tabColor_, kColorButtonFace);
}

TEST(ComponentClasses, ColumnDataTypes) {
  // Type names are matched in any case and a size in parentheses is ignored, so currency(19,4) is
  // 6 like money. Numeric text is kept as it is. Unknown or empty names become 1, the string type.
  const std::pair<const char*, const char*> cases[] = {
      {"String", "1"},         {"varchar", "1"}, {"bigint", "3"}, {"DateTime", "11"}, {"money", "6"},
      {"currency(19,4)", "6"}, {"17", "17"},     {"abc", "1"},    {"Real", "6"},      {"", "1"},
  };
  auto column = Fresh<TColumnComponent>();
  for (auto [value, expected] : cases) {
    // One column serves all rows, so abc after 17 also shows that an unknown name resets the type
    // and does not leave the previous one.
    SetPropValue(*column, "DataType", Variant(value));
    EXPECT_EQ(column->GetDataType(), expected) << value;
  }
}

TEST(ComponentClasses, AuditAndSecurityFieldsFollowTheSourceColumnUntilSet) {
  auto column = Fresh<TColumnComponent>();
  column->sourceColumnName_ = "Rel_Added_By";
  EXPECT_TRUE(column->GetAuditField());
  EXPECT_FALSE(column->GetSecurityField());
  // An explicit value beats the one derived from the column name, even when it is false.
  column->SetAuditField(false);
  EXPECT_FALSE(column->GetAuditField());
  auto owner = Fresh<TColumnComponent>();
  owner->sourceColumnName_ = "OWNER_KEY";
  EXPECT_TRUE(owner->GetSecurityField());
  // The answer was fixed by the first GetSecurityField call, so renaming the column afterwards has
  // no effect. The source column name must be known before anyone asks.
  owner->sourceColumnName_ = "name";  // computed once
  EXPECT_TRUE(owner->GetSecurityField());
}

TEST(ComponentClasses, CenturyCutoffMovesTheTwoDigitYearWindow) {
  TFormatSettingsOverride keep(FormatSettings());
  auto system = Fresh<TSystemComponent>();
  // The setter goes beyond storing: 1935 is moved up a century to 2035, and the program-wide
  // format settings change with it, which is why the test holds a format settings override.
  SetPropValue(*system, "CenturyCutoff", Variant(1935));
  EXPECT_EQ(system->GetCenturyCutoff(), 2035);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The window is counted back from the current year. In 2024 it is 2024 - 35 - 1901 = 88, and
  // 2024 - 88 = 1936, so two-digit years run from 1936 to 2035 whatever the current year.
  EXPECT_EQ(FormatSettings().TwoDigitYearCenturyWindow, local.tm_year + 1900 - 35 - 1901);
}

TEST(ComponentClasses, OptionsWithALocalOverride) {
  auto system = Fresh<TSystemComponent>();
  system->SetCaseInsensitive(true);
  system->SnapshotOptions();          // the configured value
  system->SetCaseInsensitive(false);  // the options dialog
  // Without the override the getter answers the snapshot, so the later false is stored but not
  // seen until SetOverrideSystem(true).
  EXPECT_TRUE(system->GetCaseInsensitive());
  system->SetOverrideSystem(true);
  EXPECT_FALSE(system->GetCaseInsensitive());
  system->SetShowPopupHints(true);
  // Popup hints have an override of their own; the system override switched on above does not
  // release them.
  EXPECT_FALSE(system->GetShowPopupHints());
  system->SetOverridePopups(true);
  EXPECT_TRUE(system->GetShowPopupHints());

  auto sheet = Fresh<TWorksheetComponent>();
  const bool on_tool_bar = sheet->onToolBar_;
  // The opposite of the current value is written, so a setter that stored it would be noticed. The
  // property is accepted and leaves onToolBar_ alone.
  SetPropValue(*sheet, "WebOnToolbar", Variant(!on_tool_bar));
  EXPECT_EQ(sheet->onToolBar_, on_tool_bar);
  SetPropValue(*sheet, "HeaderGridKey", Variant(77));
  // HeaderGridKey and HeaderGrid are two names for one value.
  EXPECT_EQ(GetPropValue(*sheet, "HeaderGrid").ToInt(), 77);
}

// Stands in for the script runner: it records each run and returns a text made from the script's
// name, so a test can see both how often a script ran and where a value came from.
class TCountingEnvironment : public IOvraScriptEnvironment {
public:
  std::vector<std::string> runs;
  std::string LoadAndExecute(TQvComponent*, const std::string& script, const std::string& description,
                             const std::string& property) override {
    runs.push_back(script + "|" + description + "|" + property);
    return "select * from " + script;
  }
};

TEST(ComponentClasses, AStoredScriptValueRunsOnce) {
  TQvConfiguration session;
  TCountingEnvironment environment;
  session.SetScriptEnvironment(&environment);
  auto data_set = Fresh<TDataSetComponent>(&session);
  // A leading exclamation mark makes the value the name of a stored script; the mark is removed
  // before the script is run.
  data_set->SetSQL("!matters");
  data_set->SetOwnersSql("select owner_key from t");
  EXPECT_EQ(data_set->GetSQL(), "select * from matters");
  EXPECT_EQ(data_set->GetSQL(), "select * from matters");
  EXPECT_EQ(data_set->GetOwnersSql(), "select owner_key from t");
  // A single entry proves two things: the second GetSQL reused the first result, and the plain
  // owners' SQL was returned without running anything.
  EXPECT_EQ(environment.runs, std::vector<std::string>{"matters|sql property -1|SQL"});
  auto tab = Fresh<TTabComponent>(&session);
  tab->SetFooterFindSQL("!footer");
  EXPECT_EQ(GetPropValue(*tab, "FooterFindSQL").ToString(), "select * from footer");
  // The description says FooterFindProperty while the last part is the real property name; both
  // are compared letter for letter.
  EXPECT_EQ(environment.runs.back(), "footer|FooterFindProperty property -1|FooterFindSQL");
}

TEST(ComponentClasses, SearchInformationBuildsItsQuery) {
  // Building a query needs the saved query factory. The one in place before is kept and put back
  // below, so later tests find it unchanged.
  auto before = InstallSavedQueries();
  auto info = Fresh<TCustomSearchInfoComponent>();
  info->columnName_ = "person.last_name";
  info->searchType_ = "contains";
  // A contains search puts a percent sign before the value. A value that brings its own equals
  // sign, as on the next line, is taken as written.
  EXPECT_EQ(info->BuildSearchQuery("smith"), "|person.last_name=%smith|person.(129)=");
  EXPECT_EQ(info->BuildSearchQuery("=smith"), "|person.last_name==smith|person.(129)=");
  // Once an additional query is set, it replaces the terms built from the column name.
  info->additionalQuery_ = "status=?,name=?,kind=1";
  // The last placeholder takes the value, the others go.
  EXPECT_EQ(info->BuildSearchQuery("smith"), "|name=%smith|kind=1");
  info->columnName_ = "";
  // With no column name no placeholder is filled, so both terms with a question mark drop out and
  // only the fixed one remains.
  EXPECT_EQ(info->BuildSearchQuery("smith"), "|kind=1");
  info->additionalQuery_ = "status(2=?";  // the query mode not closed
  EXPECT_THROW(info->BuildSearchQuery("smith"), Exception);
  SetSavedQueryFactory(before);

  // No expression has been set yet, and an empty one accepts any text.
  EXPECT_TRUE(info->MatchesRegularExpression("anything", true));
  info->regularExpression_ = "[0-9]{4}-";
  // The match has to begin at the first character but need not reach the end: 2024- is enough.
  EXPECT_TRUE(info->MatchesRegularExpression("2024-0001", false));
  EXPECT_FALSE(info->MatchesRegularExpression("M 2024-0001", true));  // anchored at the first character
  info->regularExpression_ = "([0-9";
  // The broken expression was assigned without complaint; it is reported only when a text is
  // matched, as a conversion error.
  EXPECT_THROW(info->MatchesRegularExpression("1", false), EConvertError);
}

}  // namespace
}  // namespace qv
