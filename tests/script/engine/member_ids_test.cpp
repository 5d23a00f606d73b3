// Member ids a script object remembers between calls: an object whose members come and go is
// asked every time, and an object made where a freed one lived reaches the members of its own
// type. Both objects carry a type description that would let a memo keyed by anything less
// than the type take the wrong member.

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>

#include "platform/com/com_object.h"
#include "platform/com/dispatch_ex_object.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/dynamic_type_info.h"
#include "script/engine/ovra_engine_core.h"
#include "script/engine/ovra_script.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

// The members as name -> (id, value); a get of an id answers its value.
using TMembers = std::map<std::string, std::pair<DISPID, Variant>>;

ComPtr<ITypeInfo> TypeOf(const std::string& name, const TMembers& members) {
  TQvDynamicTypeInfo type(name, TMemberFilter(), nullptr);
  for (const auto& [member, entry] : members) type.AddProperty(member, entry.first, false, VT_VARIANT);
  type.LayOut();
  return type.DispTypeInfo();
}

HRESULT Answer(const TMembers& members, DISPID id, Variant* result) {
  for (const auto& [name, entry] : members) {
    if (entry.first != id) continue;
    if (result != nullptr) *result = entry.second;
    return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT IdOf(const TMembers& members, const std::string& name, DISPID* id) {
  *id = DISPID_UNKNOWN;
  for (const auto& [member, entry] : members) {
    if (!SameText(member, name)) continue;
    *id = entry.first;
    return S_OK;
  }
  return DISP_E_UNKNOWNNAME;
}

// An object answering IDispatchEx whose members the test changes between calls.
class TChangingObject : public TDispatchExObject {
public:
  TMembers Members;
  ComPtr<ITypeInfo> Type;

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return Type.CopyTo(info); }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT, LCID, DISPID* ids) override {
    return IdOf(Members, names[0], ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    return Answer(Members, id, result);
  }
};

// A plain object that always lives in the same place, so that a new one takes a freed one's
// address.
class TPlacedObject : public TComObject<IDispatch> {
public:
  TPlacedObject(TMembers members, ComPtr<ITypeInfo> type) : members_(std::move(members)), type_(std::move(type)) {}

  static void* operator new(std::size_t size) {
    if (size > sizeof(place_) || taken_) throw std::bad_alloc();
    taken_ = true;
    return place_;
  }
  static void operator delete(void*) noexcept { taken_ = false; }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return type_.CopyTo(info); }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT, LCID, DISPID* ids) override {
    return IdOf(members_, names[0], ids);
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    return Answer(members_, id, result);
  }

private:
  alignas(std::max_align_t) static inline unsigned char place_[512];
  static inline bool taken_ = false;
  TMembers members_;
  ComPtr<ITypeInfo> type_;
};

// One script object on an engine whose item "Item" holds the object under test; Run answers
// the script's Result or the text of its error.
class MemberIds : public ::testing::Test {
protected:
  void SetUp() override {
    engine.NamedItems.push_back(TOvraNamedItem{"Item", SCRIPTITEM_ISVISIBLE, 1, nullptr});
    script = MakeComObject<TOvraScript>(engine, "var i: Integer; begin for i := 1 to 3 do Result := Item.Value end");
    ASSERT_TRUE(script->Compile(0, "", false));
  }
  void TearDown() override {
    script = nullptr;
    engine.NamedItems.clear();
  }
  std::string Run() {
    try {
      return test::Describe(script->Execute({}));
    } catch (const Exception& e) {
      return e.Message().substr(0, e.Message().find('\r'));
    }
  }

  TOvraEngineCore engine;
  ComPtr<TOvraScript> script;
};

TEST_F(MemberIds, MembersThatComeAndGoAreFoundAsTheyAreAtEachCall) {
  ComPtr<TChangingObject> object = MakeComObject<TChangingObject>();
  object->Members = {{"Value", {1, Variant("first")}}};
  object->Type = TypeOf("Changing", object->Members);
  engine.NamedItems[0].Object = ComPtr<IDispatch>(static_cast<IDispatch*>(object.Get()));
  EXPECT_EQ(Run(), "BSTR first");
  // The name now stands for another id, and the old id for another member.
  object->Members = {{"Value", {2, Variant("second")}}, {"Stale", {1, Variant("stale")}}};
  EXPECT_EQ(Run(), "BSTR second");
  object->Members = {{"Stale", {1, Variant("stale")}}};
  EXPECT_EQ(Run(), "method not found");
  object->Members = {{"Value", {1, Variant("back")}}};
  EXPECT_EQ(Run(), "BSTR back");
}

TEST_F(MemberIds, ANewObjectWhereAFreedOneLivedReachesTheMemberOfItsOwnType) {
  const TMembers first_members{{"Value", {1, Variant("first")}}};
  ComPtr<TPlacedObject> first = MakeComObject<TPlacedObject>(first_members, TypeOf("PlacedFirst", first_members));
  const void* address = first.Get();
  engine.NamedItems[0].Object = ComPtr<IDispatch>(static_cast<IDispatch*>(first.Get()));
  EXPECT_EQ(Run(), "BSTR first");
  engine.NamedItems[0].Object = nullptr;
  first = nullptr;
  // The same place, another type: the name has another id there, and the old id another member.
  const TMembers second_members{{"Value", {2, Variant("second")}}, {"Other", {1, Variant("other")}}};
  ComPtr<TPlacedObject> second = MakeComObject<TPlacedObject>(second_members, TypeOf("PlacedSecond", second_members));
  ASSERT_EQ(static_cast<const void*>(second.Get()), address);
  engine.NamedItems[0].Object = ComPtr<IDispatch>(static_cast<IDispatch*>(second.Get()));
  EXPECT_EQ(Run(), "BSTR second");
}

}  // namespace
}  // namespace qv
