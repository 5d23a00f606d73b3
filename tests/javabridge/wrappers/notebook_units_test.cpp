// The notebook family's units: notebook, notebooks collection, section, tab, tabs collection,
// record link, search information and global search results, in both directions against the real
// VM.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "javabridge/core/java_class_registry.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "platform/com/enum_variant.h"
#include "platform/com/safearray.h"
#include "tests/javabridge/wrappers/generated_units.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"

namespace qv {
namespace {

// Fixture for two-way tests. A Java recorder wrapped by a ...FromJava function is called through
// its COM interface, and a COM fake turned into a stub by a ...ToJava function is called through
// JNI; the recorded call texts then show what arrived on the other side. The helpers read
// interface descriptions and unit tables and build or read arrays of 32-bit integers on either
// side.
class NotebookUnits : public test::GeneratedUnits {
protected:
  // The name, kind and vtable slot of member `index` of the interface's description.
  static std::tuple<std::string, INVOKEKIND, int> Slot(REFIID iid, UINT index) {
    // A missing description is reported by the EXPECT and gives an empty tuple, so the caller's
    // comparison fails too, without a null pointer being read.
    const ComPtr<ITypeInfo> info = WrapperTypeInfo(iid);
    const FUNCDESC* desc = nullptr;
    EXPECT_EQ(info->GetFuncDesc(index, &desc), S_OK);
    if (!desc) return {};
    BStr name;
    info->GetDocumentation(desc->memid, &name, nullptr, nullptr, nullptr);
    // oVft is a byte offset into the vtable, so dividing by the pointer size gives the slot: with
    // 8-byte pointers, offset 1824 is slot 228.
    return {name.str(), desc->invkind, desc->oVft / static_cast<int>(sizeof(void*))};
  }
  static std::vector<std::string> Lookups(const java_units::TJavaUnit& unit) {
    std::vector<std::string> out;
    // `order` holds indexes into `members`, so the result runs in lookup order: entry 0 is the
    // Java name initIds asks for first, which need not be members[0].
    for (std::size_t n = 0; n < unit.member_count; ++n) out.push_back(unit.members[unit.order[n]].java);
    return out;
  }
  static std::unique_ptr<SafeArray> Longs(std::vector<std::int32_t> values, VARTYPE vt = VT_I4) {
    // The lower bound is 1, hence the i + 1 below: Longs({3, 5}) stores 3 at index 1 and 5 at
    // index 2. Code under test that assumed a lower bound of 0 would misplace the values.
    std::unique_ptr<SafeArray> array = SafeArray::CreateVector(vt, 1, static_cast<ULONG>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) array->Put({static_cast<LONG>(i + 1)}, Variant(values[i]));
    return array;
  }
  static std::vector<std::int32_t> Values(const SafeArray& array) {
    // Reads the storage as raw 32-bit integers without looking at the element type, so it fits
    // only arrays of that width; the tests check for VT_I4 first.
    const auto* data = static_cast<const std::int32_t*>(array.Data());
    return {data, data + array.ElementCount()};
  }
  jintArray IntArray(std::vector<jint> values) {
    jintArray made = env_->NewIntArray(static_cast<jsize>(values.size()));
    // An empty vector may have a null data pointer, so the copy is skipped and the new zero-length
    // array is returned as it is.
    if (!values.empty()) env_->SetIntArrayRegion(made, 0, static_cast<jsize>(values.size()), values.data());
    return made;
  }
  std::vector<jint> Ints(jintArray array) {
    std::vector<jint> out(static_cast<std::size_t>(env_->GetArrayLength(array)));
    if (!out.empty()) env_->GetIntArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
    return out;
  }
};

// ------------------------------------------------------------------------------------------ tables

TEST_F(NotebookUnits, EachUnitCarriesItsMembersAndEveryNativeNamesItsMemberOnAStubOfNothing) {
  // The first table pairs each Java class with its COM interface and member count, the second
  // gives sample failure texts. The text carries the COM member's name, not the Java one: getQuery
  // reports `query`, get_NewEnum reports `_NewEnum`, and getActiveTab and setActiveTab both report
  // `ActiveTab`.
  SweepStubsOfNothing(
      {
          {"com.qvi.qvConfig.INotebook", {"IQvNotebook", 233}},
          {"com.qvi.qvConfig.INotebooks", {"IQvNotebooks", 7}},
          {"com.qvi.qvConfig.INotebookSection", {"IQvNotebookSection", 75}},
          {"com.qvi.qvConfig.ITab", {"IQvTab", 90}},
          {"com.qvi.qvConfig.ITabs", {"IQvTabs", 3}},
          {"com.qvi.qvConfig.IURIInfo", {"IQvURIInfo", 23}},
          {"com.qvi.qvConfig.ISearchInfo", {"IQvSearchInfo", 26}},
          {"com.qvi.qvConfig.IGlobalSearchResults", {"IQvGlobalSearchResults", 4}},
          {"com.qvi.qvConfig.IGlobalSearchResultItem", {"IQvGlobalSearchResultItem", 10}},
      },
      {
          {"INotebook.getSections", "calling abstract IQvNotebook.Sections"},
          {"INotebook.getActiveTab", "calling abstract IQvNotebook.ActiveTab"},
          {"INotebook.setActiveTab", "calling abstract IQvNotebook.ActiveTab"},
          {"INotebook.getTab", "calling abstract IQvNotebook.Tab"},
          {"INotebook.new_", "calling abstract IQvNotebook.New"},
          {"INotebook.get_DebugStack", "calling abstract IQvNotebook._DebugStack"},
          {"INotebooks.get_NewEnum", "calling abstract IQvNotebooks._NewEnum"},
          {"INotebooks.getItem", "calling abstract IQvNotebooks.Item"},
          {"INotebookSection.commit", "calling abstract IQvNotebookSection.Commit"},
          {"INotebookSection.getGrids", "calling abstract IQvNotebookSection.Grids"},
          {"ITab.getHint", "calling abstract IQvTab.Hint"},
          {"ITabs.getCount", "calling abstract IQvTabs.Count"},
          {"ITabs.get_NewEnum", "calling abstract IQvTabs._NewEnum"},
          {"IURIInfo.getQuery", "calling abstract IQvURIInfo.query"},
          {"IGlobalSearchResults.getQuery", "calling abstract IQvGlobalSearchResults.query"},
          {"IGlobalSearchResults.shutdown", "calling abstract IQvGlobalSearchResults.Shutdown"},
          {"IGlobalSearchResultItem.getMoreData", "calling abstract IQvGlobalSearchResultItem.moreData"},
      });
}

TEST_F(NotebookUnits, SlotsAndLookupsFollowTheDescriptionsWhereTheyDepartFromTableOrder) {
  // The notebook's Sections sits in slot 228 (69 + #159), yet initIds looks it up first.
  EXPECT_EQ(Slot(qvconfig::IQvNotebook::kIID, 158), std::make_tuple(std::string("Sections"), INVOKE_PROPERTYGET, 228));
  // Positions in this list are lookup positions. Position 159 is checked because it comes just
  // after 158, the index Sections has in the description, where moving Sections to the front no
  // longer shifts the others.
  const std::vector<std::string> notebook = Lookups(java_units::kINotebookUnit);
  ASSERT_EQ(notebook.size(), 233u);
  EXPECT_EQ(notebook[0], "getSections");
  EXPECT_EQ(notebook[1], "getTab");
  EXPECT_EQ(notebook[159], "getSectionCount");
  // These two index the member table itself, not the lookup order, so they pin the table positions
  // separately.
  EXPECT_STREQ(java_units::kINotebookUnit.members[131].java, "checkRequiredFields");
  EXPECT_STREQ(java_units::kINotebookSectionUnit.members[54].java, "getGrids");

  // The record link's and the search settings' puts precede their gets; initIds takes the get first.
  EXPECT_EQ(Slot(qvconfig::IQvURIInfo::kIID, 9), std::make_tuple(std::string("Caption"), INVOKE_PROPERTYPUT, 7 + 9));
  // The 7 is the number of IUnknown and IDispatch slots (3 + 4) ahead of the interface's own
  // members, so the put at index 9 has slot 16 and the get at index 10 slot 17.
  EXPECT_EQ(Slot(qvconfig::IQvURIInfo::kIID, 10), std::make_tuple(std::string("Caption"), INVOKE_PROPERTYGET, 7 + 10));
  const std::vector<std::string> link = Lookups(java_units::kIURIInfoUnit);
  // Positions 9 and 10 are the same pair as in the description but swapped: get first, then set.
  EXPECT_EQ(std::vector<std::string>(link.begin() + 9, link.begin() + 11),
            (std::vector<std::string>{"getCaption", "setCaption"}));
  const std::vector<std::string> search = Lookups(java_units::kISearchInfoUnit);
  // The unit has 26 members, so starting at 24 compares exactly the last two lookups.
  EXPECT_EQ(std::vector<std::string>(search.begin() + 24, search.end()),
            (std::vector<std::string>{"getForcedRegularExpression", "setForcedRegularExpression"}));
  // Calls the pair for real: if the swapped lookup order were mixed up with the slot order,
  // put_Caption would end up in getCaption, and the recorded calls would show it.
  jobject rec = New("com/qvi/qvConfig/RecIURIInfo");
  const ComPtr<qvconfig::IQvURIInfo> uri = IURIInfoFromJava(env_, rec);
  BStr caption;
  EXPECT_EQ(uri->put_Caption(BStr("Matter 12")), S_OK);
  EXPECT_EQ(uri->get_Caption(&caption), S_OK);
  EXPECT_EQ(Calls(rec), "[setCaption('Matter 12'), getCaption()]");

  // The family's record link is not the program's, which has an IID of its own.
  EXPECT_EQ(java_units::kIURIInfoUnit.iid, MakeGuid("{B6E22144-F0A2-11D1-BC8D-00104B226CE4}"));
  jclass cls = nullptr;
  jmethodID make_stub = nullptr;
  // A null result means that no class is registered for this other IID, which is fine here; what
  // must not happen is that it leads to the family's IURIInfo class.
  const TRegistryItem* other =
      FindRegisteredClass(env_, MakeGuid("{B6D220A8-F0A2-11D1-BC8D-00104B226CE4}"), &cls, &make_stub);
  EXPECT_TRUE(!other || other->class_name != "com/qvi/qvConfig/IURIInfo");
}

// ------------------------------------------------------------------------------------------ by reference

TEST_F(NotebookUnits, RequiredFieldBoxesGiveBackTheComGridOrWrapAPureJavaOne) {
  // This Java notebook is steered and observed through two fields: `grid` is set before a call to
  // choose the grid it hands out, and `seen` is read afterwards for what it was given.
  jobject notebook = New("com/qvi/jnitest/BoxNotebook");
  const ComPtr<qvconfig::IQvNotebook> wrapper = INotebookFromJava(env_, notebook);
  jclass cls = env_->GetObjectClass(notebook);
  jfieldID grid_field = env_->GetFieldID(cls, "grid", "Ljava/lang/Object;");
  jfieldID seen_field = env_->GetFieldID(cls, "seen", "Ljava/lang/String;");

  const ComPtr<test::TFakeIGrid> com_grid = MakeComObject<test::TFakeIGrid>();
  env_->SetObjectField(notebook, grid_field, IGridToJava(env_, com_grid.Get(), false));
  // Raw pointers, because a grid handed out by CheckRequiredFields belongs to the caller: each
  // successful call below is paired with its own Release.
  qvconfig::IQvGrid* grid = nullptr;
  qvconfig::IOvraStrings* strings = nullptr;
  // Starts as true so that the false expected below can only have been written by the call.
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(wrapper->CheckRequiredFields(&grid, &strings, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(env_->GetObjectField(notebook, seen_field))), "1:null:null");
  // Compares COM identities, not the interface pointers: the Java stub put into the box must come
  // back as the original COM grid and not as a wrapper around the stub.
  EXPECT_EQ(IdentityOf(grid).Get(), IdentityOf(com_grid.Get()).Get());
  EXPECT_EQ(strings, nullptr);
  grid->Release();

  // A pure Java grid: a new wrapper of that very grid, not nil.
  jobject java_grid = New("com/qvi/qvConfig/RecIGrid");
  env_->SetObjectField(notebook, grid_field, java_grid);
  EXPECT_EQ(wrapper->CheckRequiredFields(&grid, &strings, &ok), S_OK);
  ASSERT_NE(grid, nullptr);
  // Converting the wrapper back to Java must give the same reference, which proves that it stands
  // for this grid and not for a copy or a stub.
  EXPECT_TRUE(env_->IsSameObject(IGridToJava(env_, grid, false), java_grid));
  grid->Release();
  try {
    // The conversion must throw for a class outside the IGrid hierarchy. If it returns,
    // ADD_FAILURE records that and the test goes on.
    IGridFromJava(env_, StringToJava(env_, "not a grid"));
    ADD_FAILURE() << "a foreign object became a grid";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Java class must be subclass of com.qvi.qvConfig.IGrid");
  }

  // Java to COM: the COM notebook's grid and texts land in the Java arrays.
  const ComPtr<test::TFakeINotebook> fake = MakeComObject<test::TFakeINotebook>();
  fake->bool_result = VARIANT_TRUE;
  jobject stub = INotebookToJava(env_, fake.Get(), false);
  // One-element arrays are the Java form of by-reference parameters: the method writes its out
  // value into element 0. The fake supplies no grid, so the element must read null after a
  // successful call.
  jobjectArray grids = env_->NewObjectArray(1, env_->FindClass("com/qvi/qvConfig/IGrid"), nullptr);
  jobjectArray texts = env_->NewObjectArray(1, env_->FindClass("com/qvi/qvConfig/IOvraStrings"), nullptr);
  EXPECT_EQ(
      Checked(env_->CallBooleanMethod(
          stub, Method(stub, "checkRequiredFields", "([Lcom/qvi/qvConfig/IGrid;[Lcom/qvi/qvConfig/IOvraStrings;)Z"),
          grids, texts)),
      JNI_TRUE);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(env_->GetObjectArrayElement(grids, 0), nullptr);
  // A null array leaves no place for the out value, so the call must fail with E_POINTER. Its
  // return value means nothing then and is dropped; the failure is taken below.
  Checked(env_->CallBooleanMethod(
      stub, Method(stub, "checkRequiredFields", "([Lcom/qvi/qvConfig/IGrid;[Lcom/qvi/qvConfig/IOvraStrings;)Z"),
      nullptr, texts));
  HRESULT null_box = S_OK;
  EXPECT_EQ(TakeJavaFailure(&null_box), "The by-reference array is null");
  EXPECT_EQ(null_box, E_POINTER);
  // A single entry for two Java calls: the null array was refused before the COM object was
  // reached.
  EXPECT_EQ(fake->calls, std::vector<std::string>{"CheckRequiredFields(out, out)"});
}

TEST_F(NotebookUnits, TextAndPacketBoxesCarryTheirValuesBothWays) {
  jobject rec = New("com/qvi/qvConfig/RecINotebook");
  const ComPtr<qvconfig::IQvNotebook> wrapper = INotebookFromJava(env_, rec);
  SetObject(rec, "textResult", StringToJava(env_, "moved_to"));
  SetObject(rec, "objectResult", StringToJava(env_, "packet"));
  // The table name travels both ways: Java finds 'from_table' in element 0 of its array, and what
  // Java leaves there, 'moved_to', replaces it.
  BStr table("from_table");
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(wrapper->MoveTables(nullptr, nullptr, BStr("key"), &table, nullptr, &ok), S_OK);
  EXPECT_EQ(table.str(), "moved_to");
  // The packet is out only. The 3 stored here must not reach Java, which sees the uninitialised
  // marker in its array, and it is overwritten by the text Java returns.
  Variant packet(3);
  EXPECT_EQ(wrapper->SetDataPacket(1, Variant(), Variant(), 2, Variant(), &packet, &ok), S_OK);
  EXPECT_EQ(packet.bstrVal().str(), "packet");
  EXPECT_EQ(Calls(rec),
            "[moveTables(null, null, 'key', ['from_table'], null), setDataPacket(1, COMVariant.UNINITIALIZED, "
            "COMVariant.UNINITIALIZED, 2, COMVariant.UNINITIALIZED, [COMVariant.UNINITIALIZED])]");

  const ComPtr<test::TFakeINotebook> fake = MakeComObject<test::TFakeINotebook>();
  fake->text_result = BStr("renamed");
  fake->variant_result = Variant(42);
  jobject stub = INotebookToJava(env_, fake.Get(), false);
  // The array starts with a value because COM must receive it: the fake records `old` and answers
  // `renamed`, which lands in the same element.
  jobjectArray texts = env_->NewObjectArray(1, env_->FindClass("java/lang/String"), StringToJava(env_, "old"));
  Checked(env_->CallBooleanMethod(stub,
                                  Method(stub, "moveTables",
                                         "(Lcom/qvi/qvConfig/IDBServer;Lcom/qvi/qvConfig/IDBServer;Ljava/lang/"
                                         "String;[Ljava/lang/String;Lcom/qvi/qvConfig/IColumnInfo;)Z"),
                                  nullptr, nullptr, nullptr, texts, nullptr));
  // Element 0 starts as null and is filled from the fake's variant; the 42 must arrive boxed as
  // java.lang.Integer.
  jobjectArray packets = env_->NewObjectArray(1, env_->FindClass("java/lang/Object"), nullptr);
  Checked(env_->CallBooleanMethod(
      stub,
      Method(stub, "setDataPacket", "(ILjava/lang/Object;Ljava/lang/Object;ILjava/lang/Object;[Ljava/lang/Object;)Z"),
      7, nullptr, nullptr, 8, nullptr, packets));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(env_->GetObjectArrayElement(texts, 0))), "renamed");
  jobject number = env_->GetObjectArrayElement(packets, 0);
  jclass integer = env_->FindClass("java/lang/Integer");
  // Checked before intValue is called, since using an Integer method id on a null reference or on
  // another class is undefined in JNI.
  ASSERT_TRUE(number && env_->IsInstanceOf(number, integer));
  EXPECT_EQ(Checked(env_->CallIntMethod(number, env_->GetMethodID(integer, "intValue", "()I"))), 42);
  // The null Java string for the key shows up as empty text between the commas, while null objects
  // are recorded as `null`. The old table name is recorded, but the packet only as `out`.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"MoveTables(null, null, , old, null)",
                                                   "SetDataPacket(7, null, null, 8, null, out)"}));
}

// A COM notebook that keeps the debug stack it is given.
class TStackNotebook : public test::TFakeINotebook {
public:
  // Keeps the pointer it is given in the fake's result field, so that the test can read the same
  // object back through get_DebugStack.
  HRESULT put__DebugStack(IUnknown* stack) override {
    object_result = ComPtr<IUnknown>(stack);
    return S_OK;
  }
};

TEST_F(NotebookUnits, ADebugStackJavaGaveComesBackAsTheVeryObject) {
  const ComPtr<TStackNotebook> fake = MakeComObject<TStackNotebook>();
  jobject stub = INotebookToJava(env_, fake.Get(), false);
  jobject stack = Empty("com/qvi/jni/COMIUnknown");
  // A void call has no value to pass through Checked, so the comma operator runs the exception
  // check right after it.
  env_->CallVoidMethod(stub, Method(stub, "set_DebugStack", "(Lcom/qvi/jni/COMIUnknown;)V"), stack), Checked();
  EXPECT_EQ(TakeJavaFailure(), "");
  ASSERT_TRUE(fake->object_result);
  // The local reference `stack` keeps the Java object itself alive. What the collection tests is
  // the link from the COM side, which must still lead back to that very object.
  CollectGarbage();
  jobject back = Checked(env_->CallObjectMethod(stub, Method(stub, "get_DebugStack", "()Lcom/qvi/jni/COMIUnknown;")));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_TRUE(env_->IsSameObject(back, stack));
}

// ------------------------------------------------------------------------------------------ collections

TEST_F(NotebookUnits, ACollectionsJavaEnumeratorIsAStrongEnumeratorAComCallerWalksAfterCollection) {
  // Both collections go through the same steps; only the typed wrapper used to fetch the
  // enumerator differs, chosen below by the end of the class name.
  for (const char* collection : {"com/qvi/qvConfig/RecINotebooks", "com/qvi/qvConfig/RecITabs"}) {
    SCOPED_TRACE(collection);
    jobject rec = New(collection);
    jclass list_class = env_->FindClass("com/qvi/jnitest/ListEnumerator");
    jobjectArray items = env_->NewObjectArray(2, env_->FindClass("java/lang/Object"), nullptr);
    env_->SetObjectArrayElement(items, 0, StringToJava(env_, "Matters"));
    env_->SetObjectArrayElement(items, 1, StringToJava(env_, "People"));
    jobject list =
        env_->NewObject(list_class, env_->GetMethodID(list_class, "<init>", "([Ljava/lang/Object;)V"), items);
    SetObject(rec, "interfaceResult", list);
    ComPtr<IUnknown> got;
    if (std::string(collection).ends_with("INotebooks")) {
      const ComPtr<qvconfig::IQvNotebooks> notebooks = INotebooksFromJava(env_, rec);
      EXPECT_EQ(notebooks->get__NewEnum(got.Put()), S_OK);
    } else {
      const ComPtr<qvconfig::IQvTabs> tabs = ITabsFromJava(env_, rec);
      EXPECT_EQ(tabs->get__NewEnum(got.Put()), S_OK);
    }
    ComPtr<IEnumVARIANT> walk;
    // _NewEnum is typed as plain IUnknown, so a COM caller has to ask for IEnumVARIANT before it
    // can walk; the Java enumerator's wrapper must answer that query.
    ASSERT_EQ(got->QueryInterface(IEnumVARIANT::kIID, walk.PutVoid()), S_OK);
    // Drops the recorder's field and the local reference, the two Java-side references this test
    // holds to the enumerator. After the collection it survives only if the COM wrapper holds it
    // strongly.
    SetObject(rec, "interfaceResult", nullptr);
    env_->DeleteLocalRef(list);
    CollectGarbage();
    Variant names[3];
    ULONG fetched = 0;
    // Asks for three of two items: Next must deliver what there is, report 2 as fetched and return
    // S_FALSE to mark the end.
    EXPECT_EQ(walk->Next(3, names, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(names[0].bstrVal().str(), "Matters");
    EXPECT_EQ(names[1].bstrVal().str(), "People");
  }
}

// ------------------------------------------------------------------------------------------ arrays

TEST_F(NotebookUnits, TheSectionsGridsCrossAsAnIntArrayBothWays) {
  jobject rec = New("com/qvi/qvConfig/RecINotebookSection");
  const ComPtr<qvconfig::IQvNotebookSection> section = INotebookSectionFromJava(env_, rec);
  struct Case {
    const char* name;
    jobject java;
    bool nil;
    std::vector<std::int32_t> values;
  };
  // An empty Java array and a null one must stay distinct: the first becomes an array with no
  // elements, the second no array at all.
  const std::vector<Case> cases = {
      {"two grids", IntArray({3, 5}), false, {3, 5}},
      {"no grid", IntArray({}), false, {}},
      {"null", nullptr, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetObject(rec, "interfaceResult", c.java);
    // Starts with a leftover array holding 9, so each case shows that the out value is replaced,
    // or cleared for null, and not just left alone.
    std::unique_ptr<SafeArray> grids = Longs({9});
    EXPECT_EQ(section->get_Grids(4, &grids), S_OK);
    if (c.nil) {
      EXPECT_FALSE(grids);
      continue;
    }
    ASSERT_TRUE(grids);
    // Checked before Values is used, because that helper takes the element width for granted.
    EXPECT_EQ(grids->ElementType(), VT_I4);
    EXPECT_EQ(grids->Dims(), 1u);
    EXPECT_EQ(Values(*grids), c.values);
  }
  // A late-bound caller receives the grids as an array of long.
  SetObject(rec, "interfaceResult", IntArray({7, 11}));
  const std::string name = "Grids";
  DISPID id = 0;
  ASSERT_EQ(section->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  // The grid index is the property's one argument. Invoke takes it from rgvarg, unlike the typed
  // call above, which passes 4 directly.
  Variant index(4);
  DISPPARAMS params{};
  params.rgvarg = &index;
  params.cArgs = 1;
  Variant result;
  EXCEPINFO excep{};
  UINT arg_err = 0;
  EXPECT_EQ(section->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, &excep, &arg_err), S_OK);
  ASSERT_EQ(result.vt(), VT_ARRAY | VT_I4);
  EXPECT_EQ(Values(*result.parray()), (std::vector<std::int32_t>{7, 11}));
  // Three typed calls and one through Invoke leave the same record, so both routes end in the same
  // Java method with the same index.
  EXPECT_EQ(Calls(rec), "[getGrids(4), getGrids(4), getGrids(4), getGrids(4)]");

  const ComPtr<test::TFakeINotebookSection> fake = MakeComObject<test::TFakeINotebookSection>();
  jobject stub = INotebookSectionToJava(env_, fake.Get(), false);
  jmethodID get_grids = Method(stub, "getGrids", "(I)[I");
  // Longs builds an array starting at index 1, while the Java int[] starts at 0; the values must
  // arrive as {3, 5} without a gap or shift.
  fake->array_result = Longs({3, 5});
  auto got = static_cast<jintArray>(Checked(env_->CallObjectMethod(stub, get_grids, 2)));
  EXPECT_EQ(TakeJavaFailure(), "");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(Ints(got), (std::vector<jint>{3, 5}));
  fake->array_result = nullptr;
  // Here null is a valid answer, so the empty failure text matters: it tells this case from the
  // type mismatch below, which returns null as well.
  EXPECT_EQ(Checked(env_->CallObjectMethod(stub, get_grids, 2)), nullptr);
  EXPECT_EQ(TakeJavaFailure(), "");
  // An array of texts is no array of grids.
  fake->array_result = SafeArray::CreateVector(VT_BSTR, 0, 2);
  EXPECT_EQ(Checked(env_->CallObjectMethod(stub, get_grids, 2)), nullptr);
  HRESULT hr = 0;
  EXPECT_EQ(TakeJavaFailure(&hr), "The array does not hold long values");
  EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
  // The third entry shows that the array of texts is found out only after the COM call has
  // returned, while its result is converted.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"get_Grids(2)", "get_Grids(2)", "get_Grids(2)"}));
}

// ------------------------------------------------------------------------------------------ search

TEST_F(NotebookUnits, ASearchHitsObjectsCrossAsTheirOwnAndNullAsNil) {
  jobject item = New("com/qvi/qvConfig/RecIGlobalSearchResultItem");
  const ComPtr<qvconfig::IQvGlobalSearchResultItem> hit = IGlobalSearchResultItemFromJava(env_, item);
  ComPtr<qvconfig::IQvNotebook> notebook;
  ComPtr<qvconfig::IQvSearchInfo> info;
  // The recorder has no result set yet, so both getters must succeed with a nil interface and not
  // report an error.
  EXPECT_EQ(hit->get_Notebook(notebook.Put()), S_OK);
  EXPECT_EQ(hit->get_SearchInfo(info.Put()), S_OK);
  EXPECT_FALSE(notebook);
  EXPECT_FALSE(info);
  // A search-settings wrapper carries the component flag: it answers for IQvComponent.
  jobject settings = New("com/qvi/qvConfig/RecISearchInfo");
  SetObject(item, "interfaceResult", settings);
  EXPECT_EQ(hit->get_SearchInfo(info.Put()), S_OK);
  ASSERT_TRUE(info);
  // Going back through the IQvComponent conversion must yield the original Java object, not a stub
  // around its wrapper.
  EXPECT_TRUE(env_->IsSameObject(IComponentToJava(env_, info.Get(), false), settings));

  // A COM list hands back a wrapper of a Java item as that item; 1 is true.
  const ComPtr<test::TFakeIGlobalSearchResults> results = MakeComObject<test::TFakeIGlobalSearchResults>();
  // `hit` is the COM wrapper of the Java item. Handing it out from a COM list checks that the way
  // back to Java unwraps it and does not stack a stub on top.
  results->object_result = ComPtr<IUnknown>(static_cast<IUnknown*>(hit.Get()));
  jobject stub = IGlobalSearchResultsToJava(env_, results.Get(), false);
  jobject back = Checked(
      env_->CallObjectMethod(stub, Method(stub, "getItem", "(I)Lcom/qvi/qvConfig/IGlobalSearchResultItem;"), 0));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_TRUE(env_->IsSameObject(back, item));
  const ComPtr<test::TFakeIGlobalSearchResultItem> com_item = MakeComObject<test::TFakeIGlobalSearchResultItem>();
  // 1 differs from VARIANT_TRUE, which is -1, so a comparison with that constant would wrongly
  // give false.
  com_item->bool_result = 1;
  jobject item_stub = IGlobalSearchResultItemToJava(env_, com_item.Get(), false);
  EXPECT_EQ(Checked(env_->CallBooleanMethod(item_stub, Method(item_stub, "getMoreData", "()Z"))), JNI_TRUE);
  EXPECT_EQ(TakeJavaFailure(), "");
}

}  // namespace
}  // namespace qv
