// The design mode of the Matters header grid switched by name through its Grid object, as a
// script switches it: the design-mode notebook opens beside the notebook and closes again.

#include <gtest/gtest.h>

#include "automation/gui/grid_object.h"
#include "automation/wrapper_cache.h"
#include "notebook/design/design_mode_notebook.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/notebook/design/design_fixture.h"

namespace qv {
namespace {

using test::Call;
using test::TCall;
using testing_support::FlushEvents;

// IDispatch::Invoke accepts both flags at once, for callers whose syntax cannot tell a property
// read from a call without arguments.
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

class GridDesignModeTest : public testing_support::DesignFixture {
protected:
  // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
  // here before the automation is installed.
  void SetUp() override {
    DesignFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallGridAutomation();
  }
};

INSTANTIATE_TEST_SUITE_P(Demo, GridDesignModeTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridDesignModeTest, DesignModeWrittenByNameOpensAndClosesTheDesignNotebook) {
  testing_support::TMessageBoxes boxes;
  ComPtr<IDispatch> grid = ObjectToDispatch(header_);
  ASSERT_TRUE(grid);
  // Reads the property by name on each use, so the test sees what a script would see at that
  // moment. EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
  const auto design_mode = [&] {
    TCall get = Call(grid.Get(), "DesignMode", kGet);
    EXPECT_EQ(get.hr, S_OK) << get.description;
    return get.result.ToBool();
  };
  EXPECT_FALSE(design_mode());

  // The lower-case name must reach the same member as DesignMode, since names resolve without
  // regard to case.
  TCall on = Call(grid.Get(), "designmode", DISPATCH_PROPERTYPUT, {Variant(true)});
  ASSERT_EQ(on.hr, S_OK) << on.description;
  FlushEvents();
  EXPECT_EQ(boxes.shown, std::vector<std::string>());
  EXPECT_TRUE(design_mode());
  // The cast gives null both when no design notebook is open and when it is of another type. The
  // assertion below catches either before the pointer is used.
  auto* design = dynamic_cast<TDesignModeNotebook*>(header_->DesignNotebook());
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(design->EditedNotebook(), window_);
  EXPECT_TRUE(IsFormEditorActive());
  EXPECT_EQ(header_->GetDisplayMode(), dmDetail);

  TCall off = Call(grid.Get(), "DesignMode", DISPATCH_PROPERTYPUT, {Variant(false)});
  ASSERT_EQ(off.hr, S_OK) << off.description;
  FlushEvents();
  EXPECT_FALSE(design_mode());
  EXPECT_EQ(header_->DesignNotebook(), nullptr);
  EXPECT_FALSE(IsFormEditorActive());
  EXPECT_TRUE(window_->DesignModePossible());
}

}  // namespace
}  // namespace qv
