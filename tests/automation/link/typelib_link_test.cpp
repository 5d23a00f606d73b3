// A binary that links the automation library and names none of its symbols: the generated
// type-library module must still be in it, with its dispatch tables and dual-interface
// forwarders registered, whatever the order the libraries are linked in (this binary lists the
// controls before the script libraries).

#include <gtest/gtest.h>

#include "automation/qv98.h"
#include "platform/com/dispatch_ex_object.h"
#include "platform/com/dual_forwarder.h"
#include "platform/com/typelib/dispatch_table.h"

namespace qv {
namespace {

TEST(TypeLibraryLink, TheGeneratedModuleIsLinkedWithoutAReference) {
  // Only constants of the generated header are used here: they pull no object file in.
  EXPECT_NE(FindDispatchTable(qv98::IApplication::kIID), nullptr);
  EXPECT_NE(FindDispatchTable(qv98::IAutoObject::kIID), nullptr);
  ASSERT_TRUE(HasDualForwarder(qv98::IApplication::kIID));

  // An object that answers IDispatch only, as the proxies of other processes' objects do.
  ComPtr<TDispatchExObject> object = MakeComObject<TDispatchExObject>();
  ComPtr<IUnknown> forwarder;
  ASSERT_EQ(CreateDualForwarder(qv98::IApplication::kIID, object.Get(), forwarder.PutVoid()), S_OK);
  EXPECT_TRUE(forwarder);
}

}  // namespace
}  // namespace qv
