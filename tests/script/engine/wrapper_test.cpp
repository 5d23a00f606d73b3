// The dispatch wrapper as scripts and hosts reach named items through it: its name spaces and
// their precedence, the name cache, invocation by range, scriptlets called through their item,
// and a wrapper whose engine closed or went.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/dispatch_ex.h"
#include "platform/com/typelib/type_info.h"
#include "script/engine/ovra_engine_object.h"
#include "script/engine/ovra_wrapper.h"
#include "tests/script/engine/engine_test_site.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

using test::TEngineFixture;

DISPID IdOf(IDispatch* object, const std::string& name, HRESULT expected = S_OK) {
  DISPID id = -7;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), expected) << name;
  return id;
}

HRESULT Call(IDispatch* object, DISPID id, WORD flags, std::vector<Variant> args, Variant* result) {
  DISPPARAMS params;
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  EXCEPINFO info;
  return object->Invoke(id, GUID_NULL, 0, flags, &params, result, &info, nullptr);
}

// An object that calls itself an Ovra engine and hands out ids of every range.
class TOtherOvra : public TComObject<IDispatch, IOvraEngineObject> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT, LCID, DISPID* ids) override {
    if (names[0] == "local")
      *ids = OVRA_DISPID_LOCAL_BASE + 3;
    else if (names[0] == "shared")
      *ids = OVRA_DISPID_GLOBAL_BASE + 3;
    else
      return DISP_E_UNKNOWNNAME;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    *result = Variant(static_cast<std::int32_t>(id));
    return S_OK;
  }
};

// An engine whose item "Form" (visible, a host object with the members Caption and Total) has
// the global variable Total and the scriptlet onClick beside it.
struct TWrapperFixture : TEngineFixture {
  ComPtr<test::TTestObject> Form = MakeComObject<test::TTestObject>();
  ComPtr<IDispatch> Wrapper;

  TWrapperFixture() {
    Form->Member("Caption", [](std::vector<Variant>&, bool) { return Variant(BSTR("Fees")); });
    Form->Member("Total", [](std::vector<Variant>&, bool) { return Variant(BSTR("host total")); });
    Site->Items["FORM"] = ComPtr<IUnknown>(static_cast<IUnknown*>(Form.Get()));
    Engine->AddNamedItem(BSTR("Form"), SCRIPTITEM_ISVISIBLE);
    Engine->InitNew();
    EXPECT_EQ(Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
    EXPECT_EQ(Parse("global Total = 5;", "unknown"), S_OK);
    BSTR name;
    EXPECT_EQ(Engine->AddScriptlet(BSTR(), BSTR("begin Log.Add('click ' + @1); Result := 7 end"), BSTR("form"),
                                   BSTR("onClick"), BSTR(), BSTR(), 0, 0, 0, &name, nullptr),
              S_OK);
    EXPECT_EQ(Engine->GetScriptDispatch(BSTR("Form"), Wrapper.Put()), S_OK);
  }
};

TEST(OvraWrapper, NamesResolveInOrderOwnNameGlobalsSubEntriesThenCachedMembers) {
  TWrapperFixture f;
  struct TRow {
    std::string Name;
    DISPID Base;  // the range the id falls in
  };
  const std::vector<TRow> rows = {
      {"FORM", DISPID_VALUE},  // the item's own name, any case
      {"form", DISPID_VALUE},
      {"total", OVRA_DISPID_GLOBAL_BASE},               // a global hides the host's member
      {"ONCLICK", OVRA_WRAPPER_DISPID_ENTRY_BASE},      // the scriptlet under the item
      {"Caption", OVRA_WRAPPER_DISPID_CACHE_BASE + 1},  // a host member, renumbered
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const DISPID id = IdOf(f.Wrapper.Get(), row.Name);
    if (row.Base == DISPID_VALUE || row.Base > OVRA_WRAPPER_DISPID_CACHE_BASE) {
      EXPECT_EQ(id, row.Base);
    } else {
      EXPECT_GE(id, row.Base);
      EXPECT_LT(id, row.Base + OVRA_DISPID_RANGE_SIZE);
    }
  }
  // One cache entry per case-folded name.
  EXPECT_EQ(IdOf(f.Wrapper.Get(), "CAPTION"), OVRA_WRAPPER_DISPID_CACHE_BASE + 1);
  EXPECT_EQ(IdOf(f.Wrapper.Get(), "caption"), OVRA_WRAPPER_DISPID_CACHE_BASE + 1);
  // A name the host object lacks: its failure, and the names after it stay unresolved.
  std::string names[] = {"Missing", "Caption"};
  DISPID ids[2] = {-7, -7};
  EXPECT_EQ(f.Wrapper->GetIDsOfNames(GUID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[1], -7);

  Variant result;
  EXPECT_EQ(Call(f.Wrapper.Get(), IdOf(f.Wrapper.Get(), "Caption"), DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.ToString(), "Fees");
  EXPECT_EQ(Call(f.Wrapper.Get(), IdOf(f.Wrapper.Get(), "Total"), DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.Deref().ToString(), "5");
  EXPECT_EQ(Call(f.Wrapper.Get(), OVRA_WRAPPER_DISPID_CACHE_BASE + 99, DISPATCH_PROPERTYGET, {}, &result),
            DISP_E_MEMBERNOTFOUND);
}

TEST(OvraWrapper, TheOwnNameReachesTheObjectThroughInvokeButNotInvokeEx) {
  TWrapperFixture f;
  Variant result;
  // The form has no default member: its own name evaluates to the form.
  EXPECT_EQ(Call(f.Wrapper.Get(), DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt(), VT_DISPATCH);
  EXPECT_EQ(static_cast<IUnknown*>(result.pdispVal()), static_cast<IUnknown*>(f.Form.Get()));
  ComPtr<IDispatchEx> ex;
  ASSERT_EQ(f.Wrapper->QueryInterface(IDispatchEx::kIID, ex.PutVoid()), S_OK);
  DISPPARAMS none;
  EXPECT_EQ(ex->InvokeEx(DISPID_VALUE, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), E_FAIL);
  DISPID id = 0;
  EXPECT_EQ(ex->GetDispID(BSTR("caption"), 0, &id), S_OK);
  EXPECT_EQ(ex->InvokeEx(id, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "Fees");
  EXPECT_EQ(ex->GetDispID(BSTR("nothing"), 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ex->GetNextDispID(0, DISPID_STARTENUM, &id), S_FALSE);

  // Other interfaces are the wrapped object's; the type information is the wrapper's own.
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(f.Wrapper->QueryInterface(IOvraWrapper::kIID, unknown.PutVoid()), S_OK);
  UINT count = 0;
  EXPECT_EQ(f.Wrapper->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(f.Wrapper->GetTypeInfo(0, 0, info.Put()), S_OK);
  const TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  info->ReleaseTypeAttr(attr);
  EXPECT_EQ(f.Wrapper->GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);
}

// How a description tells member `id`: its invoke kinds, "" when it does not describe it.
std::string KindsOf(ITypeInfo* type, DISPID id) {
  const TYPEATTR* attr = nullptr;
  if (FAILED(type->GetTypeAttr(&attr))) return "(no attributes)";
  std::string kinds;
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    const FUNCDESC* desc = nullptr;
    if (FAILED(type->GetFuncDesc(i, &desc))) continue;
    if (desc->memid == id) {
      kinds += desc->invkind == INVOKE_FUNC ? "method " : desc->invkind == INVOKE_PROPERTYGET ? "get " : "put ";
    }
    type->ReleaseFuncDesc(desc);
  }
  type->ReleaseTypeAttr(attr);
  return kinds;
}

TEST(OvraWrapper, TheDescriptionNamesWhatGetIDsOfNamesAnswersWithTheSameIds) {
  TWrapperFixture f;
  f.Form->WithTypeInfo("Form");
  struct TRow {
    std::string Name;
    std::string Kinds;
  };
  const std::vector<TRow> rows = {
      {"form", "get "},         // the item's own name
      {"Total", "get put "},    // the global, not the host's member it hides
      {"onClick", "method "},   // the scriptlet
      {"Caption", "get put "},  // the host's member, renumbered, as the host describes it
  };
  ComPtr<ITypeInfo> type;
  ASSERT_EQ(f.Wrapper->GetTypeInfo(0, 0, type.Put()), S_OK);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const DISPID id = IdOf(f.Wrapper.Get(), row.Name);
    DISPID described = -7;
    EXPECT_EQ(type->GetIDsOfNames(&row.Name, 1, &described), S_OK);
    EXPECT_EQ(described, id);
    EXPECT_EQ(KindsOf(type.Get(), id), row.Kinds);
  }
  DISPID none = -7;
  const std::string missing = "Missing";
  EXPECT_NE(type->GetIDsOfNames(&missing, 1, &none), S_OK);

  // Asked again with nothing changed: the same description. A global and a scriptlet added
  // since are in the next one.
  const auto guid_of = [](ITypeInfo* info) {
    const TYPEATTR* attr = nullptr;
    GUID guid{};
    if (SUCCEEDED(info->GetTypeAttr(&attr))) {
      guid = attr->guid;
      info->ReleaseTypeAttr(attr);
    }
    return guid;
  };
  ComPtr<ITypeInfo> again;
  ASSERT_EQ(f.Wrapper->GetTypeInfo(0, 0, again.Put()), S_OK);
  EXPECT_EQ(guid_of(again.Get()), guid_of(type.Get()));
  EXPECT_EQ(f.Parse("global Fresh = 1;", "unknown"), S_OK);
  BSTR added;
  ASSERT_EQ(f.Engine->AddScriptlet(BSTR(), BSTR("Result := 1"), BSTR("form"), BSTR("onClose"), BSTR(), BSTR(), 0, 0, 0,
                                   &added, nullptr),
            S_OK);
  ASSERT_EQ(f.Wrapper->GetTypeInfo(0, 0, again.Put()), S_OK);
  EXPECT_NE(guid_of(again.Get()), guid_of(type.Get()));
  for (const std::string name : {"Fresh", "onClose", "Total", "Caption"}) {
    SCOPED_TRACE(name);
    DISPID described = -7;
    EXPECT_EQ(again->GetIDsOfNames(&name, 1, &described), S_OK);
    EXPECT_EQ(described, IdOf(f.Wrapper.Get(), name));
  }
}

TEST(OvraWrapper, ScriptletsAreCalledAsMethodsOfTheirItem) {
  TWrapperFixture f;
  const DISPID id = IdOf(f.Wrapper.Get(), "onclick");
  Variant result;
  EXPECT_EQ(Call(f.Wrapper.Get(), id, DISPATCH_PROPERTYGET, {}, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(f.Trail, "");
  EXPECT_EQ(Call(f.Wrapper.Get(), id, DISPATCH_METHOD, {Variant(BSTR("ok"))}, &result), S_OK);
  EXPECT_EQ(f.Trail, "click ok");
  EXPECT_EQ(result.ToString(), "7");
  // A scriptlet added later, even one that sorts first, leaves the ids handed out as they were.
  BSTR added;
  ASSERT_EQ(f.Engine->AddScriptlet(BSTR(), BSTR("Log.Add('abort')"), BSTR("form"), BSTR("Abort"), BSTR(), BSTR(), 0, 0,
                                   0, &added, nullptr),
            S_OK);
  f.Trail.clear();
  EXPECT_EQ(Call(f.Wrapper.Get(), id, DISPATCH_METHOD, {Variant(BSTR("still"))}, &result), S_OK);
  EXPECT_EQ(f.Trail, "click still");
  // A script reaches it the same way.
  f.Trail.clear();
  EXPECT_EQ(f.Parse("Form.onClick('again')", "unknown"), S_OK);
  EXPECT_EQ(f.Trail, "click again");

  // A code-only item whose code is its own-named scriptlet answers with that scriptlet.
  f.Engine->AddNamedItem(BSTR("Rates"), SCRIPTITEM_CODEONLY);
  BSTR name;
  ASSERT_EQ(f.Engine->AddScriptlet(BSTR(), BSTR("Result := @1 * 2"), BSTR("rates"), BSTR("Rates"), BSTR(), BSTR(), 0, 0,
                                   0, &name, nullptr),
            S_OK);
  ComPtr<IDispatch> rates;
  ASSERT_EQ(f.Engine->GetScriptDispatch(BSTR("Rates"), rates.Put()), S_OK);
  EXPECT_EQ(Call(rates.Get(), DISPID_VALUE, DISPATCH_METHOD, {Variant(21)}, &result), S_OK);
  EXPECT_EQ(result.ToString(), "42");
}

TEST(OvraWrapper, AGlobalThatRejectsTheCallFailsThroughTheWrapperAsOnTheEngine) {
  TWrapperFixture f;
  const DISPID id = IdOf(f.Wrapper.Get(), "Total");
  Variant result;
  // A plain variable called with three indexes.
  const std::vector<Variant> args = {Variant(1), Variant(2), Variant(3)};
  const HRESULT engine = Call(f.Engine.Get(), id, DISPATCH_PROPERTYGET, args, &result);
  EXPECT_TRUE(FAILED(engine));
  result = Variant(BSTR("untouched"));
  EXPECT_EQ(Call(f.Wrapper.Get(), id, DISPATCH_PROPERTYGET, args, &result), engine);
  EXPECT_EQ(result.ToString(), "untouched");
}

TEST(OvraWrapper, AnotherOvraObjectKeepsItsScriptLocalNames) {
  struct TRow {
    bool Ovra;
    std::string Name;
    HRESULT Result;
  };
  const std::vector<TRow> rows = {
      {true, "local", DISP_E_UNKNOWNNAME},
      {true, "shared", S_OK},
      {false, "Add", S_OK},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TEngineFixture f;
    ComPtr<TOtherOvra> other = MakeComObject<TOtherOvra>();
    f.Site->Items["OTHER"] = row.Ovra ? ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IDispatch*>(other.Get())))
                                      : ComPtr<IUnknown>(static_cast<IUnknown*>(f.Log.Get()));
    f.Engine->AddNamedItem(BSTR("Other"), SCRIPTITEM_ISVISIBLE);
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(f.Engine->GetScriptDispatch(BSTR("other"), wrapper.Put()), S_OK);
    const DISPID id = IdOf(wrapper.Get(), row.Name, row.Result);
    if (row.Result == S_OK) {
      EXPECT_GE(id, OVRA_WRAPPER_DISPID_CACHE_BASE);
    }
  }
}

TEST(OvraWrapper, AWrapperAfterCloseOrAfterItsEngineWentAnswersUnexpected) {
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "engine released" : "engine closed");
    ComPtr<IDispatch> wrapper;
    std::string trail;
    {
      TWrapperFixture f;
      wrapper = f.Wrapper;
      if (!release) {
        ASSERT_EQ(f.Engine->Close(), S_OK);
        EXPECT_EQ(f.Engine->WrapperCount(), 0u);
      }
    }
    std::string name = "Caption";
    DISPID id = 0;
    EXPECT_EQ(wrapper->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), E_UNEXPECTED);
    Variant result;
    EXPECT_EQ(Call(wrapper.Get(), OVRA_WRAPPER_DISPID_CACHE_BASE + 1, DISPATCH_PROPERTYGET, {}, &result), E_UNEXPECTED);
    EXPECT_EQ(Call(wrapper.Get(), OVRA_WRAPPER_DISPID_ENTRY_BASE, DISPATCH_METHOD, {}, &result), E_UNEXPECTED);
    ComPtr<IDispatchEx> ex;
    ASSERT_EQ(wrapper->QueryInterface(IDispatchEx::kIID, ex.PutVoid()), S_OK);
    DISPPARAMS none;
    EXPECT_EQ(ex->InvokeEx(OVRA_DISPID_GLOBAL_BASE, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              E_UNEXPECTED);
    EXPECT_EQ(ex->GetDispID(BSTR("Caption"), 0, &id), E_UNEXPECTED);
  }
}

TEST(OvraWrapper, ItemsOfARunAreWrappersHeldForTheOutermostRunOnly) {
  TEngineFixture f;
  ComPtr<test::TTestGlobals> globals = MakeComObject<test::TTestGlobals>();
  std::vector<std::string> seen;
  globals->Functions->Member("Probe", [&](std::vector<Variant>&, bool) {
    seen.push_back(f.Engine->Core().Stack.Top()->FrameName + " " + std::to_string(f.Engine->WrapperCount()));
    return Variant();
  });
  f.Site->Items["HOST"] = ComPtr<IUnknown>(static_cast<IUnknown*>(globals.Get()));
  f.Engine->AddNamedItem(BSTR("Host"), SCRIPTITEM_GLOBALMEMBERS);
  f.Engine->AddNamedItem(BSTR("Fees"), 0);
  f.Engine->InitNew();
  ASSERT_EQ(f.Parse("Probe(1)", "fees"), S_OK);
  ASSERT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  ASSERT_EQ(f.Parse("Probe(2)", "fees"), S_OK);
  // Pending runs are named by their item, immediate runs "Ovra"; Host and Log are wrapped.
  EXPECT_EQ(seen, (std::vector<std::string>{"FEES 2", "Ovra 2"}));
  EXPECT_EQ(f.Engine->WrapperCount(), 0u);
  // The wrapper of the host globals answers the host's own interface.
  ComPtr<IDispatch> host;
  ASSERT_EQ(f.Engine->GetScriptDispatch(BSTR("host"), host.Put()), S_OK);
  ComPtr<IQvOvraGlobals> answered;
  ASSERT_EQ(host->QueryInterface(IQvOvraGlobals::kIID, answered.PutVoid()), S_OK);
  EXPECT_EQ(answered.Get(), static_cast<IQvOvraGlobals*>(globals.Get()));
}

// A run's item answers for the object the site gives for that run: a wrapper that nobody held
// after an earlier run starts again for the new object (its member ids unknown to it), and one a
// caller kept goes on answering for the object it wrapped.
TEST(OvraWrapper, EachRunsItemAnswersForTheObjectTheSiteGivesForThatRun) {
  TEngineFixture f;
  const auto object = [](const char* caption, bool other_first) {
    ComPtr<test::TTestObject> made = MakeComObject<test::TTestObject>();
    // The other member first: the same name has another id in the second object.
    if (other_first) made->Member("Other", [](auto&, bool) { return Variant("other"); });
    made->Member("Caption", [caption](auto&, bool) { return Variant(caption); });
    return made;
  };
  ComPtr<test::TTestObject> first = object("first", false);
  ComPtr<test::TTestObject> second = object("second", true);
  const auto give = [&](test::TTestObject* given) {
    f.Site->Items["FORM"] = ComPtr<IUnknown>(static_cast<IUnknown*>(given));
  };
  f.Engine->AddNamedItem(BSTR("Form"), SCRIPTITEM_ISVISIBLE);
  f.Engine->AddNamedItem(BSTR("Fees"), 0);
  f.Engine->InitNew();
  ASSERT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  const auto caption = [&]() {
    Variant result;
    EXPECT_EQ(f.Parse("Result := Form.Caption", "fees", &result), S_OK);
    return result.ToString();
  };
  const char* expected[] = {"first", "second", "second", "first"};
  test::TTestObject* given[] = {first.Get(), second.Get(), second.Get(), first.Get()};
  for (std::size_t run = 0; run < std::size(given); ++run) {
    give(given[run]);
    EXPECT_EQ(caption(), expected[run]) << "run " << run;
    EXPECT_EQ(f.Engine->WrapperCount(), 0u);
  }
  // A wrapper handed out of a run is not used again; it still answers for its object.
  give(second.Get());
  Variant kept;
  ASSERT_EQ(f.Parse("Result := Form", "fees", &kept), S_OK);
  ASSERT_TRUE(kept.IsObject());
  EXPECT_EQ(f.Engine->WrapperCount(), 1u);
  give(first.Get());
  EXPECT_EQ(caption(), "first");
  ComPtr<IDispatch> kept_form(kept.pdispVal());
  Variant answer;
  EXPECT_EQ(Call(kept_form.Get(), IdOf(kept_form.Get(), "Caption"), DISPATCH_PROPERTYGET, {}, &answer), S_OK);
  EXPECT_EQ(answer.ToString(), "second");
  ASSERT_EQ(f.Engine->Close(), S_OK);
  EXPECT_EQ(f.Engine->WrapperCount(), 0u);
}

}  // namespace
}  // namespace qv
