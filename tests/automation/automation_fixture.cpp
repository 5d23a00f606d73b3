/*
 * Destroying a test object cuts its wrappers loose; the fixture puts the wrappers' clock on the
 * static `now`, and its destructor flushes the deferred wrappers before it takes that clock away.
 */
#include "tests/automation/automation_fixture.h"

#include "automation/automation_unit.h"
#include "platform/reflect/object_wrappers.h"

namespace qv::test {

int TFoo::destroyed = 0;
std::uint32_t TAutomationTest::now = 0;

QV_PUBLISH(TFoo) {}

TFoo::~TFoo() {
  ReleaseObjectWrappersOf(this);
  ++destroyed;
}

QV_PUBLISH(TCustomPropsHolder) {
  p.ReadOnly("__CustomProps", [](const TCustomPropsHolder& holder) { return holder.CustomProps(); });
}

TCustomPropsHolder::~TCustomPropsHolder() { ReleaseObjectWrappersOf(this); }

TAutomationTest::TAutomationTest() {
  StartAutomation();
  now = 1000;
  SetAutoObjectTickSource([] { return now; });
}

TAutomationTest::~TAutomationTest() {
  ReleaseDeferredAutoObjects(true);
  SetAutoObjectTickSource(nullptr);
}

}  // namespace qv::test
