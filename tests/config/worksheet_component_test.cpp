// The worksheet and tab components: permission changes that reach an open notebook at once,
// the tab's configured visibility through the notebook, its ObjectTable default and the rule
// that an invisible tab is not kept.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_component.h"
#include "platform/reflect/published.h"
#include "tests/config/config_test_support.h"

namespace qv {
namespace {

using testing_support::DemoConfigurationTest;
using testing_support::OnEveryBackend;

// An open notebook as the worksheet component sees it; it records what it was asked and the
// value of the watched flag at that moment.
class TTestOpenNotebook : public IWorksheetSectionSet {
public:
  void UpdateHeaderPermissions() override { seen.push_back(watched ? watched() : false); }
  int FindTab(const TQvComponent* tab) override {
    found = tab;
    return 2;
  }
  bool GetTabOriginalVisible(int index) override {
    asked_index = index;
    return false;
  }
  std::function<bool()> watched;
  std::vector<bool> seen;
  const TQvComponent* found = nullptr;
  int asked_index = -1;
};

class WorksheetComponentTest : public DemoConfigurationTest {
protected:
  void SetUp() override {
    DemoConfigurationTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Session().ComponentsConfig().LoadComponentTemplates(Session(), false);
    TQvComponent* built = Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, kMatters, -1);
    worksheet_.reset(dynamic_cast<TWorksheetComponent*>(built));
    if (!worksheet_) delete built;
  }
  static constexpr int kMatters = 1100;
  std::unique_ptr<TWorksheetComponent> worksheet_;
};

using WorksheetComponentOnBackends = OnEveryBackend<WorksheetComponentTest>;
INSTANTIATE_TEST_SUITE_P(Worksheet, WorksheetComponentOnBackends,
                         ::testing::ValuesIn(testing_support::ConfigBackends()), testing_support::BackendName);

TEST_P(WorksheetComponentOnBackends, APermissionChangedOnAnOpenNotebookActsAtOnceOnAClosedOneItIsOnlyStored) {
  ASSERT_TRUE(worksheet_);
  TWorksheetComponent& w = *worksheet_;
  struct TCase {
    const char* name;
    std::function<void(bool)> set;
    std::function<bool()> get;
  };
  const std::vector<TCase> cases = {
      {"AllowAdd", [&](bool v) { w.SetAllowAdd(v); }, [&] { return w.GetAllowAdd(); }},
      {"AllowFind", [&](bool v) { w.SetAllowFind(v); }, [&] { return w.GetAllowFind(); }},
      {"AllowUpdate", [&](bool v) { w.SetAllowUpdate(v); }, [&] { return w.GetAllowUpdate(); }},
      {"AllowDelete", [&](bool v) { w.SetAllowDelete(v); }, [&] { return w.GetAllowDelete(); }},
      {"UseHeaderPermissions", [&](bool v) { w.SetUseHeaderPermissions(v); },
       [&] { return w.GetUseHeaderPermissions(); }},
      {"IgnoreHeaderGridPermissions", [&](bool v) { w.SetIgnoreHeaderGridPermissions(v); },
       [&] { return w.GetIgnoreHeaderGridPermissions(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestOpenNotebook notebook;
    notebook.watched = c.get;
    c.set(false);  // closed: stored, nobody asked
    EXPECT_FALSE(c.get());
    EXPECT_TRUE(notebook.seen.empty());
    w.SetSectionSet(&notebook);
    c.set(true);  // open: the notebook recomputes once, with the new value already stored
    EXPECT_EQ(notebook.seen, std::vector<bool>{true});
    // The same through the published property, as a script sets it.
    SetPropValue(w, c.name, Variant(false));
    EXPECT_EQ(notebook.seen, (std::vector<bool>{true, false}));
    w.SetSectionSet(nullptr);
  }
}

TEST_P(WorksheetComponentOnBackends, OriginalVisibleIsTheOpenNotebooksAnswerElseTheTabsOwnVisible) {
  ASSERT_TRUE(worksheet_);
  auto* tab = dynamic_cast<TTabComponent*>(worksheet_->ChildRelated("Parties Tab"));
  ASSERT_TRUE(tab);
  EXPECT_TRUE(tab->GetOriginalVisible());  // no notebook open: its Visible
  TTestOpenNotebook notebook;
  worksheet_->SetSectionSet(&notebook);
  EXPECT_FALSE(tab->GetOriginalVisible());
  EXPECT_EQ(notebook.found, tab);
  EXPECT_EQ(notebook.asked_index, 2);
  EXPECT_FALSE(GetPropValue(*tab, "OriginalVisible").ToBool());
  worksheet_->SetSectionSet(nullptr);

  // A tab outside a worksheet has no configured visibility.
  TTabComponent loose;
  EXPECT_FALSE(loose.GetOriginalVisible());
}

TEST_P(WorksheetComponentOnBackends, ATabsObjectTableIsObjectUnlessConfiguredAndAnInvisibleTabIsNotKept) {
  ASSERT_TRUE(worksheet_);
  auto* parties = dynamic_cast<TTabComponent*>(worksheet_->ChildRelated("Parties Tab"));
  ASSERT_TRUE(parties);
  EXPECT_EQ(parties->ObjectTable(), "matter_party");  // configured
  TTabComponent bare;
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = &Session();
  build.name = "Bare Tab";
  build.key = 9300;
  build.key_list = &keys;
  bare.CreateFromTemplate(build);
  EXPECT_EQ(bare.ObjectTable(), "Object");
  EXPECT_TRUE(bare.AcceptAsChild());
  bare.SetVisible(false);
  EXPECT_FALSE(bare.AcceptAsChild());
  EXPECT_EQ(worksheet_->GetPropertyValue("SqlSelect"), "");
}

}  // namespace
}  // namespace qv
