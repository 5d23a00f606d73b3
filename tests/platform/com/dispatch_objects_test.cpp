/*
 * Checks two separate services: an object whose members are created by name while it runs, and the
 * manager that records component categories in the registry. The first test follows one member
 * through creation, a put and a get, deletion and return, using the id it received at the start.
 * The second registers categories for a class, removes them one by one and looks at the keys after
 * each step. It needs its own registry selected before the manager is used.
 */
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/cat_register.h"
#include "platform/com/dispatch_ex_object.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/own_registry.h"

namespace qv {
namespace {

// With the default flag a missing member is created. Passing 0 makes this a plain lookup, which
// must then find an existing one.
DISPID Ensure(IDispatchEx* d, const char* name, DWORD flags = fdexNameEnsure) {
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetDispID(BStr(name), flags, &id), S_OK);
  return id;
}

TEST(DispatchEx, MembersByNameCaseAndEnumeration) {
  auto object = MakeComObject<TDispatchExObject>();
  IDispatchEx* d = object.Get();
  DISPID id = 0;
  // Without fdexNameEnsure an unknown name is an error and creates nothing.
  EXPECT_EQ(d->GetDispID(BStr("Rate"), 0, &id), DISP_E_UNKNOWNNAME);
  const DISPID rate = Ensure(d, "Rate");
  const DISPID hours = Ensure(d, "Hours");
  EXPECT_EQ(Ensure(d, "RATE", 0), rate);  // case-insensitive unless asked otherwise
  EXPECT_EQ(d->GetDispID(BStr("RATE"), fdexNameCaseSensitive, &id), DISP_E_UNKNOWNNAME);

  // A put and a get through IDispatch.
  Variant value(12.5);
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS put{&value, &put_id, 1, 1};
  ASSERT_EQ(d->Invoke(rate, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  Variant got;
  DISPPARAMS none;
  ASSERT_EQ(d->InvokeEx(rate, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr), S_OK);
  EXPECT_EQ(got.dblVal(), 12.5);

  // The walk visits the live members in order and ends with S_FALSE; a deleted member is skipped.
  ASSERT_EQ(d->DeleteMemberByName(BStr("rate"), 0), S_OK);
  std::vector<std::string> names;
  DISPID at = DISPID_STARTENUM;
  HRESULT hr;
  int guard = 0;
  // at is both the position and the result: it starts at DISPID_STARTENUM, moves to the id of
  // Hours, and is back at the start value when S_FALSE ends the walk. The guard stops a walk that
  // would never end.
  while ((hr = d->GetNextDispID(fdexEnumAll, at, &at)) == S_OK && ++guard < 10) {
    BSTR name;
    ASSERT_EQ(d->GetMemberName(at, &name), S_OK);
    names.push_back(name.str());
  }
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(at, DISPID_STARTENUM);
  EXPECT_EQ(names, std::vector<std::string>{"Hours"});
  // The old id is refused while its member is deleted, although the caller still holds it.
  EXPECT_EQ(d->InvokeEx(rate, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  // Ensured again, the member comes back under its id, empty.
  EXPECT_EQ(Ensure(d, "Rate"), rate);
  ASSERT_EQ(d->InvokeEx(rate, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr), S_OK);
  EXPECT_TRUE(got.IsEmpty());
  DWORD properties = 0;
  // The mask asks for every property flag, so the exact match below also shows that no others are
  // set.
  ASSERT_EQ(d->GetMemberProperties(hours, grfdexPropCanAll, &properties), S_OK);
  EXPECT_EQ(properties, fdexPropCanGet | fdexPropCanPut | fdexPropCanPutRef);
  ComPtr<IUnknown> parent;
  // S_FALSE is the answer for an object without a parent.
  EXPECT_EQ(d->GetNameSpaceParent(parent.Put()), S_FALSE);
}

bool KeyExists(const std::string& key) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  return registry.KeyExists(key);
}

TEST(ComponentCategories, TheManagerWritesAndRemovesTheKeys) {
  testing_support::UseOwnRegistry();
  ComPtr<ICatRegister> categories;
  ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatRegister::kIID,
                             categories.PutVoid()),
            S_OK);
  const CLSID engine = MakeGuid("{3A9E1C40-77B2-4E0C-9D61-5F2B8C4A7E01}");
  const CATID catids[] = {MakeGuid("{F0B7A1A1-9847-11CF-8F20-00805F2CD064}"),
                          MakeGuid("{F0B7A1A2-9847-11CF-8F20-00805F2CD064}")};
  const std::string base = "CLSID\\" + GuidToString(engine) + "\\Implemented Categories";
  ASSERT_EQ(categories->RegisterClassImplCategories(engine, 2, catids), S_OK);
  EXPECT_TRUE(KeyExists(base + "\\" + GuidToString(catids[0])));
  EXPECT_TRUE(KeyExists(base + "\\" + GuidToString(catids[1])));
  // A count of 1 takes the first entry of the array, so the second category must survive. The
  // later call passes catids + 1 to reach that one.
  ASSERT_EQ(categories->UnRegisterClassImplCategories(engine, 1, catids), S_OK);
  EXPECT_FALSE(KeyExists(base + "\\" + GuidToString(catids[0])));
  EXPECT_TRUE(KeyExists(base + "\\" + GuidToString(catids[1])));
  ASSERT_EQ(categories->UnRegisterClassImplCategories(engine, 1, catids + 1), S_OK);
  // Removing the last category also removes the key that held them, so no empty key stays under
  // the class.
  EXPECT_FALSE(KeyExists(base));

  const CATEGORYINFO info{catids[0], 0x409, "Active Scripting Engine"};
  ASSERT_EQ(categories->RegisterCategories(1, &info), S_OK);
  TRegistry registry;
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(registry.OpenKeyReadOnly("Component Categories\\" + GuidToString(catids[0])));
  // The description is stored under its locale in hex without a prefix: 0x409 becomes the value
  // name "409", not the decimal 1033.
  EXPECT_EQ(registry.ReadString("409"), "Active Scripting Engine");
}

}  // namespace
}  // namespace qv
