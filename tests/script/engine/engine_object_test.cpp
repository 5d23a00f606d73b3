// The engine object as a host drives it: the state machine with its pending runs, named items,
// parsing and scriptlets, errors reaching the site, the global dispatch, properties, object
// safety and type libraries.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/trace_service.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "script/engine/ovra_engine_object.h"
#include "tests/script/engine/engine_test_site.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv {
namespace {

using test::MoveTo;
using test::TEngineFixture;
using test::TRecordingSite;

TEST(OvraEngineObject, StateTable) {
  // One move of the state machine. Each row gets a fresh engine, so no row depends on the one
  // before it.
  struct TRow {
    SCRIPTSTATE From;
    SCRIPTSTATE To;
    HRESULT Result;
    std::string Runs;  // the pending item script runs on the move
    bool Told;         // OnStateChange(To) heard
  };
  const SCRIPTSTATE U = SCRIPTSTATE_UNINITIALIZED, I = SCRIPTSTATE_INITIALIZED, S = SCRIPTSTATE_STARTED,
                    C = SCRIPTSTATE_CONNECTED, D = SCRIPTSTATE_DISCONNECTED, X = SCRIPTSTATE_CLOSED;
  // Entering started runs the stored script again from connected and disconnected, while started
  // to connected and disconnected to connected run nothing. A move to the state already held
  // succeeds without telling the site. From closed, anything but closed is E_UNEXPECTED; going
  // back to uninitialized, or to 6, which lies past the last state, is E_FAIL.
  const std::vector<TRow> rows = {
      {U, S, S_OK, "A", true},
      {U, C, S_OK, "A", true},
      {U, D, S_OK, "", true},
      {U, X, S_OK, "", true},
      {U, I, S_OK, "", true},
      {I, S, S_OK, "A", true},
      {I, C, S_OK, "A", true},
      {I, I, S_OK, "", false},
      {I, U, E_FAIL, "", false},
      {S, S, S_OK, "", false},
      {S, C, S_OK, "", true},
      {S, D, S_OK, "", true},
      {S, I, S_OK, "", true},
      {S, U, E_FAIL, "", false},
      {C, S, S_OK, "A", true},
      {C, D, S_OK, "", true},
      {C, X, S_OK, "", true},
      {C, I, S_OK, "", true},
      {D, S, S_OK, "A", true},
      {D, C, S_OK, "", true},
      {D, U, E_FAIL, "", false},
      {X, S, E_UNEXPECTED, "", false},
      {X, X, S_OK, "", false},
      {X, I, E_UNEXPECTED, "", false},
      {I, static_cast<SCRIPTSTATE>(6), E_FAIL, "", false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE("from " + std::to_string(row.From) + " to " + std::to_string(row.To));
    TEngineFixture f;
    f.Engine->AddNamedItem(BSTR("a"), SCRIPTITEM_ISVISIBLE);
    // An uninitialized engine must not see InitNew, so the script is handed over at once: text can
    // be stored before initialization and still runs on the first start. The closed case stores no
    // script, as nothing could run it afterwards.
    if (row.From == U) {
      ASSERT_EQ(f.Parse("Log.Add('A')", "a"), S_OK);
    } else if (row.From == X) {
      f.Engine->InitNew();
      ASSERT_EQ(f.Engine->SetScriptState(X), S_OK);
    } else {
      // The script is stored before the move, so reaching started or connected already runs it
      // once.
      ASSERT_EQ(f.Parse("Log.Add('A')", "a"), S_OK);
      MoveTo(*f.Engine, row.From);
    }
    // Drops what the preparation caused. For a row from started, the run made by MoveTo would
    // otherwise be counted as the run of the move under test.
    f.Trail.clear();
    f.Site->Calls.clear();
    EXPECT_EQ(f.Engine->SetScriptState(row.To), row.Result);
    EXPECT_EQ(f.Trail, row.Runs);
    // Only the call for the target state is counted. States passed on the way, such as initialized
    // between uninitialized and started, are not checked here.
    EXPECT_EQ(f.Count("OnStateChange " + std::to_string(row.To)), row.Told ? 1 : 0);
    SCRIPTSTATE now = U;
    f.Engine->GetScriptState(&now);
    // A refused move must leave the engine where it was: connected stays connected, closed stays
    // closed.
    EXPECT_EQ(now, SUCCEEDED(row.Result) ? row.To : row.From);
  }
}

TEST(OvraEngineObject, PendingScriptsRunInUpperCasedNameOrderInsideTheRunBracket) {
  TEngineFixture f;
  // Added in the order zeta, Alpha, mid, with mixed case, so neither the order of adding nor a
  // plain comparison of the names as given would produce the order expected below.
  for (const char* name : {"zeta", "Alpha", "mid"}) f.Engine->AddNamedItem(BSTR(name), 0);
  f.Engine->InitNew();
  ASSERT_EQ(f.Parse("Log.Add('Z')", "zeta"), S_OK);
  ASSERT_EQ(f.Parse("Log.Add('m1')", "MID"), S_OK);
  ASSERT_EQ(f.Parse("Log.Add('M')", "mid"), S_OK);  // the second text for an item replaces the first
  ASSERT_EQ(f.Parse("Log.Add('A')", "alpha"), S_OK);
  // In the initialized state parsing only compiles and stores; the scripts wait for the start.
  EXPECT_EQ(f.Trail, "");
  f.Site->Calls.clear();
  ASSERT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  // ALPHA, MID, ZETA. The text 'm1' is missing because MID and mid are one item, and its second
  // text took the place of the first.
  EXPECT_EQ(f.Trail, "AMZ");
  // Each of the three scripts gets an enter and leave pair of its own; there is no single bracket
  // around the whole sequence.
  EXPECT_EQ(f.Count("OnEnterScript"), 3);
  EXPECT_EQ(f.Count("OnLeaveScript"), 3);
  // Host objects are resolved once per outermost run.
  EXPECT_EQ(f.Count("GetItemInfo LOG"), 3);
  // The site hears of the new state after the last pending script has run, so during those runs it
  // has not yet been told that the engine started.
  EXPECT_EQ(f.Site->Calls.back(), "OnStateChange 1");
}

TEST(OvraEngineObject, AFailingPendingScriptEndsTheSequenceAndKeepsTheState) {
  TEngineFixture f;
  for (const char* name : {"a", "b", "c"}) f.Engine->AddNamedItem(BSTR(name), 0);
  f.Engine->InitNew();
  f.Parse("Log.Add('a')", "a");
  // The middle one of three fails, so the test sees both sides: a ran before it and c must not run
  // after it.
  f.Parse("raise 5, 'stop here'", "b");
  f.Parse("Log.Add('c')", "c");
  f.Site->Calls.clear();
  EXPECT_TRUE(FAILED(f.Engine->SetScriptState(SCRIPTSTATE_STARTED)));
  EXPECT_EQ(f.Trail, "a");
  SCRIPTSTATE now = SCRIPTSTATE_UNINITIALIZED;
  f.Engine->GetScriptState(&now);
  // The move is given up as a whole although a has already run and its effect stays. The state is
  // still initialized and the site is told of no change.
  EXPECT_EQ(now, SCRIPTSTATE_INITIALIZED);
  EXPECT_EQ(f.Count("OnStateChange 1"), 0);
  EXPECT_EQ(f.Count("OnScriptError"), 1);
  // A failing run must close its bracket too, or a host that counts nesting would believe a script
  // is still running.
  EXPECT_EQ(f.Count("OnEnterScript"), f.Count("OnLeaveScript"));
}

TEST(OvraEngineObject, ParseScriptTextByItemAndState) {
  struct TRow {
    const char* Item;  // nil: no item name
    bool Started;
    HRESULT Result;
    std::string Runs;
  };
  // Text without an item name is accepted but runs in neither state. A named item runs at once
  // when the engine is started and is stored when it is not. An unknown name fails before the
  // start, as there is no item to store the text under, but runs directly afterwards.
  const std::vector<TRow> rows = {
      {nullptr, false, S_OK, ""}, {nullptr, true, S_OK, ""},      {"known", false, S_OK, ""},
      {"KNOWN", true, S_OK, "x"}, {"unknown", false, E_FAIL, ""}, {"unknown", true, S_OK, "x"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.Item ? row.Item : "(nil)") + (row.Started ? " started" : " initialized"));
    TEngineFixture f;
    f.Engine->AddNamedItem(BSTR("Known"), 0);
    f.Engine->InitNew();
    if (row.Started) {
      ASSERT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
    }
    // Row four parses under KNOWN while the item was added as Known, so it also covers the lookup
    // regardless of case.
    EXPECT_EQ(f.Parse("Log.Add('x')", row.Item), row.Result);
    EXPECT_EQ(f.Trail, row.Runs);
  }
}

TEST(OvraEngineObject, ImmediateRunGivesTheExitValue) {
  TEngineFixture f;
  f.Engine->AddNamedItem(BSTR("calc"), 0);
  f.Engine->InitNew();
  ASSERT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  Variant result;
  // The engine is already started, so the text runs inside the call, and what the script assigns
  // to Result, here 6 * 7, comes back through the out variant.
  ASSERT_EQ(f.Parse("Result := 6 * 7", "calc", &result), S_OK);
  EXPECT_EQ(result.ToString(), "42");
}

TEST(OvraEngineObject, CompileAndRunTimeErrorsReachTheSiteOnce) {
  {
    TEngineFixture f;
    f.Engine->AddNamedItem(BSTR("a"), 0);
    f.Engine->InitNew();
    // Fails while the engine is merely initialized: text is compiled when it is parsed, not when
    // it first runs.
    EXPECT_EQ(f.Parse("x := ;", "a"), E_FAIL);
    // Asserted and not just expected, because the lines below index the first error.
    ASSERT_EQ(f.Site->Errors.size(), 1u);
    EXCEPINFO info;
    ASSERT_EQ(f.Site->Errors[0]->GetExceptionInfo(&info), S_OK);
    EXPECT_EQ(info.bstrSource.str(), "Script Compile");
    EXPECT_NE(info.bstrDescription.str().find("Syntax error at line"), std::string::npos);
    DWORD cookie = 0;
    ULONG line = 0;
    std::int32_t position = -2;
    ASSERT_EQ(f.Site->Errors[0]->GetSourcePosition(&cookie, &line, &position), S_OK);
    EXPECT_EQ(cookie, 7u);
    EXPECT_EQ(line, 1u);
    EXPECT_GE(position, 0);
    // The text that did not compile is not kept: starting runs nothing.
    EXPECT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
    // Still the one error from parsing; the start adds no second report.
    EXPECT_EQ(f.Site->Errors.size(), 1u);
  }
  {
    TEngineFixture f;
    f.Engine->AddNamedItem(BSTR("a"), 0);
    f.Engine->InitNew();
    ASSERT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
    EXCEPINFO caller;
    // A run-time failure goes two ways at once: the caller gets DISP_E_EXCEPTION with the
    // exception data filled in, and the site gets one error object with the same description. A
    // compile failure gave E_FAIL instead.
    EXPECT_EQ(f.Parse("begin\n  Log.Add('1');\n  raise 5, 'oops'\nend", "a", nullptr, &caller), DISP_E_EXCEPTION);
    EXPECT_EQ(caller.bstrDescription.str(), "oops");
    ASSERT_EQ(f.Site->Errors.size(), 1u);
    EXCEPINFO info;
    f.Site->Errors[0]->GetExceptionInfo(&info);
    // The source text tells a host the two kinds apart: "Script Compile" for text that did not
    // compile, "Ovra Script" for an error raised by a running script.
    EXPECT_EQ(info.bstrSource.str(), "Ovra Script");
    EXPECT_EQ(info.bstrDescription.str(), "oops");
    DWORD cookie = 0;
    ULONG line = 0;
    std::int32_t position = -2;
    f.Site->Errors[0]->GetSourcePosition(&cookie, &line, &position);
    EXPECT_EQ(cookie, 7u);
    EXPECT_EQ(line, 3u);
    // What ran before the raise is not undone.
    EXPECT_EQ(f.Trail, "1");
    EXPECT_EQ(f.Count("OnEnterScript"), 1);
    EXPECT_EQ(f.Count("OnLeaveScript"), 1);
  }
}

TEST(OvraEngineObject, HostGlobalsAreResolvedOncePerOutermostRunAndEmptyOutside) {
  TEngineFixture f;
  ComPtr<test::TTestGlobals> globals = MakeComObject<test::TTestGlobals>();
  std::string seen;
  // Probe is called from within a script and notes whether the host globals are set at that
  // moment: H when they are, a dash when they are not.
  globals->Functions->Member("Probe", [&](std::vector<Variant>&, bool) {
    seen += f.Engine->Core().HostGlobals ? "H" : "-";
    return Variant();
  });
  f.Site->Items["HOST"] = ComPtr<IUnknown>(static_cast<IUnknown*>(globals.Get()));
  f.Engine->AddNamedItem(BSTR("Host"), SCRIPTITEM_GLOBALMEMBERS);
  f.Engine->AddNamedItem(BSTR("inner"), SCRIPTITEM_CODEONLY);
  f.Engine->AddNamedItem(BSTR("outer"), 0);
  f.Engine->InitNew();
  // Probe is called without an object name, which works because Host is added with
  // SCRIPTITEM_GLOBALMEMBERS.
  ASSERT_EQ(f.Parse("Probe(1)", "inner"), S_OK);
  ASSERT_EQ(f.Parse("begin Probe(2); Log.Add('o') end", "outer"), S_OK);
  f.Site->Calls.clear();
  ASSERT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  EXPECT_EQ(seen, "HH");  // INNER then OUTER, each a run of its own
  // Two outermost runs, two requests to the site. Within a run the object is kept, so Probe does
  // not cause another one.
  EXPECT_EQ(f.Count("GetItemInfo HOST"), 2);
  EXPECT_FALSE(f.Engine->Core().HostGlobals);
  // Once a run is over the items let go of their host objects too, so the engine holds no host
  // object between runs and the next run asks the site anew.
  for (const TOvraNamedItem& item : f.Engine->Core().NamedItems) EXPECT_FALSE(item.Object) << item.Name;
  // A host asking for the item between runs does not make them current.
  ComPtr<IDispatch> host;
  ASSERT_EQ(f.Engine->GetScriptDispatch(BSTR("host"), host.Put()), S_OK);
  EXPECT_FALSE(f.Engine->Core().HostGlobals);
}

TEST(OvraEngineObject, ScriptletsAreStoredUnderTheirItemAndNeverRunByThemselves) {
  TEngineFixture f;
  f.Engine->AddNamedItem(BSTR("Form"), 0);
  f.Engine->InitNew();
  BSTR name;
  // The item is found as form although added as Form, and the scriptlet's name comes back
  // upper-cased. A host should use the returned name.
  EXPECT_EQ(f.Engine->AddScriptlet(BSTR(), BSTR("Log.Add('s')"), BSTR("form"), BSTR("onClick"), BSTR(), BSTR(), 0, 0, 0,
                                   &name, nullptr),
            S_OK);
  EXPECT_EQ(name.str(), "ONCLICK");
  // An unknown item fails without a word to the site; only the compile error of the next call is
  // reported, which is why one error is counted below and not two.
  EXPECT_EQ(
      f.Engine->AddScriptlet(BSTR(), BSTR("x"), BSTR("nobody"), BSTR("s"), BSTR(), BSTR(), 0, 0, 0, &name, nullptr),
      E_FAIL);
  EXPECT_EQ(
      f.Engine->AddScriptlet(BSTR(), BSTR("x := ;"), BSTR("form"), BSTR("s"), BSTR(), BSTR(), 0, 0, 0, &name, nullptr),
      E_FAIL);
  EXPECT_EQ(f.Site->Errors.size(), 1u);
  ASSERT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  // Scriptlets differ here from text given to ParseScriptText, which waits as a pending script and
  // would run on this start.
  EXPECT_EQ(f.Trail, "");
}

TEST(OvraEngineObject, NamedItemsAndScriptDispatch) {
  TEngineFixture f;
  f.Engine->AddNamedItem(BSTR("Code"), SCRIPTITEM_CODEONLY | SCRIPTITEM_ISVISIBLE);
  f.Engine->AddNamedItem(BSTR("CODE"), 0);  // same name in another case: the first item stays
  f.Engine->AddNamedItem(BSTR("Hidden"), 0);
  f.Engine->InitNew();
  ComPtr<IDispatch> object;
  // Without a name the engine's own global dispatch is returned, not an item.
  EXPECT_EQ(f.Engine->GetScriptDispatch(BSTR(), object.Put()), S_OK);
  EXPECT_EQ(object.Get(), static_cast<IDispatch*>(f.Engine.Get()));
  EXPECT_EQ(f.Engine->GetScriptDispatch(BSTR("missing"), object.Put()), E_FAIL);
  EXPECT_EQ(f.Engine->GetScriptDispatch(BSTR("code"), object.Put()), E_FAIL);  // no code yet
  // The failure codes differ: E_FAIL for an unknown item or a code-only item without code,
  // TYPE_E_ELEMENTNOTFOUND for an ordinary item that has no object to give.
  EXPECT_EQ(f.Engine->GetScriptDispatch(BSTR("hidden"), object.Put()), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(f.Engine->GetScriptDispatch(BSTR("log"), object.Put()), S_OK);
  // The host's object is not handed out itself. The caller gets a wrapper with IDispatchEx, and
  // GetNameSpaceParent leads from it to the object inside.
  ComPtr<IDispatchEx> wrapper;
  ASSERT_EQ(object->QueryInterface(IDispatchEx::kIID, wrapper.PutVoid()), S_OK);
  ComPtr<IUnknown> wrapped;
  ASSERT_EQ(wrapper->GetNameSpaceParent(wrapped.Put()), S_OK);
  EXPECT_EQ(wrapped.Get(), static_cast<IUnknown*>(f.Log.Get()));

  // Code-only text can be called through its dispatch while the engine is merely initialized; no
  // start is needed. With the argument 41, @1 + 1 gives 42.
  ASSERT_EQ(f.Parse("Result := @1 + 1", "code"), S_OK);
  ASSERT_EQ(f.Engine->GetScriptDispatch(BSTR("CODE"), object.Put()), S_OK);
  Variant arg(41);
  DISPPARAMS params;
  params.rgvarg = &arg;
  params.cArgs = 1;
  Variant result;
  EXPECT_EQ(object->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "42");

  // The global dispatch: the item is visible, the flags of the second AddNamedItem were ignored.
  std::string names[] = {"code", "hidden"};
  // Set to -1 so that the failed lookup of hidden can be seen to leave its slot untouched.
  DISPID ids[2] = {-1, -1};
  EXPECT_EQ(f.Engine->GetIDsOfNames(GUID_NULL, names, 1, 0, ids), S_OK);
  // The id is the base plus the item's position counted from one: Log is 1, Code is 2. The second
  // AddNamedItem added no entry, or the positions after it would shift.
  EXPECT_EQ(ids[0], OVRA_ENGINE_DISPID_ITEM_BASE + 1 + 1);  // "Log" was the first item
  // Hidden exists as an item but was added without SCRIPTITEM_ISVISIBLE, so the global dispatch
  // does not offer it.
  EXPECT_EQ(f.Engine->GetIDsOfNames(GUID_NULL, names + 1, 1, 0, ids + 1), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(ids[1], -1);
  EXPECT_EQ(f.Engine->GetIDsOfNames(GUID_NULL, names, 0, 0, ids), DISP_E_UNKNOWNNAME);
  result.Clear();
  EXPECT_EQ(f.Engine->Invoke(ids[0], GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "42");
  // An id past the last item must be refused by the engine and not used as an index.
  EXPECT_EQ(f.Engine->Invoke(OVRA_ENGINE_DISPID_ITEM_BASE + 99, GUID_NULL, 0, DISPATCH_METHOD, &params, &result,
                             nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

TEST(OvraEngineObject, GlobalVariablesOnTheGlobalDispatchComeBeforeItems) {
  TEngineFixture f;
  // The item and the script's global variable below share a name, so the lookup has to choose
  // between them; the range the id falls into shows which one won.
  f.Engine->AddNamedItem(BSTR("Total"), SCRIPTITEM_ISVISIBLE);
  f.Engine->InitNew();
  ASSERT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  // Without an item name this text is accepted but does not run. The same text under a name runs
  // at once, so Total is multiplied a single time: 5 * 3 = 15.
  ASSERT_EQ(f.Parse("global Total = 5;\nbegin Total := Total * 3 end", nullptr), S_OK);
  ASSERT_EQ(f.Parse("global Total = 5;\nbegin Total := Total * 3 end", "unknown"), S_OK);
  std::string name = "total";
  DISPID id = 0;
  ASSERT_EQ(f.Engine->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_GE(id, OVRA_ENGINE_DISPID_GLOBAL_BASE);
  EXPECT_LT(id, OVRA_ENGINE_DISPID_GLOBAL_BASE + OVRA_ENGINE_DISPID_RANGE_SIZE);
  DISPPARAMS none;
  Variant result;
  EXPECT_EQ(f.Engine->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  // Deref is needed because the value may come back as a reference to the variable and not as a
  // copy.
  EXPECT_EQ(result.Deref().ToString(), "15");
}

TEST(OvraEngineObject, SiteCloseAndClone) {
  TEngineFixture f;
  ComPtr<IActiveScriptSite> site;
  EXPECT_EQ(f.Engine->GetScriptSite(IActiveScriptSite::kIID, site.PutVoid()), S_OK);
  EXPECT_EQ(site.Get(), static_cast<IActiveScriptSite*>(f.Site.Get()));
  ComPtr<IActiveScript> clone;
  EXPECT_EQ(f.Engine->Clone(clone.Put()), S_OK);
  // Clone makes no second engine: it hands out another pointer to the same object, so closing the
  // clone closes this engine.
  EXPECT_EQ(clone.Get(), static_cast<IActiveScript*>(f.Engine.Get()));

  f.Engine->InitNew();
  f.Site->Calls.clear();
  EXPECT_EQ(f.Engine->Close(), S_OK);
  EXPECT_TRUE(f.Site->Calls.empty());  // Close tells the site nothing
  // Close lets go of the site, so a later question for it fails even though the engine object
  // itself is still alive.
  EXPECT_EQ(f.Engine->GetScriptSite(IActiveScriptSite::kIID, site.PutVoid()), E_FAIL);
  EXPECT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_STARTED), E_UNEXPECTED);
  EXPECT_EQ(f.Engine->SetScriptState(SCRIPTSTATE_CLOSED), S_OK);
  // The null out pointer is what is reported here, although the engine is closed as well.
  EXPECT_EQ(f.Engine->GetScriptDispatch(BSTR("log"), nullptr), E_POINTER);
}

TEST(OvraEngineObject, AScriptAndAWrapperOutlivingTheirEngineRefuseToRun) {
  // Declared outside the block, so that both references outlast the fixture and with it the
  // engine.
  ComPtr<IDispatch> wrapper;
  ComPtr<IDispatch> code;
  {
    TEngineFixture f;
    f.Engine->AddNamedItem(BSTR("code"), SCRIPTITEM_CODEONLY);
    f.Engine->InitNew();
    ASSERT_EQ(f.Parse("Result := 1", "code"), S_OK);
    ASSERT_EQ(f.Engine->GetScriptDispatch(BSTR("code"), wrapper.Put()), S_OK);
    // The wrapper hands out the interfaces of the script it wraps.
    ASSERT_EQ(wrapper->QueryInterface(IID_IOvraInternal, code.PutVoid()), S_OK);
  }
  DISPPARAMS none;
  Variant result;
  EXCEPINFO info;
  // The two refuse differently: the wrapper answers E_UNEXPECTED, while the script called directly
  // raises a script exception. Neither may reach into the engine, which is gone.
  EXPECT_EQ(wrapper->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, &info, nullptr), E_UNEXPECTED);
  EXPECT_EQ(code->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, &info, nullptr),
            DISP_E_EXCEPTION);
}

TEST(OvraEngineObject, PropertiesVersionAndObjectSafety) {
  // The optimized engine is held through its base type, so the same calls cover the shared
  // behaviour, and the Optimized flag checked below is the sign of the derived class.
  ComPtr<TOvraEngineObject> engine = MakeComObject<TOvraEngineOptObject>();
  Variant value;
  EXPECT_EQ(engine->GetProperty(SCRIPTPROP_NAME, nullptr, &value), S_OK);
  EXPECT_EQ(value.ToString(), "script");
  EXPECT_EQ(engine->GetProperty(SCRIPTPROP_MAJORVERSION, nullptr, &value), S_OK);
  EXPECT_EQ(value.ToString(), "1");
  EXPECT_EQ(engine->GetProperty(SCRIPTPROP_CATCHEXCEPTION, nullptr, &value), S_OK);
  EXPECT_TRUE(value.ToBool());
  // Reading an unknown property succeeds with an empty variant, while setting one gives S_FALSE.
  // Both pass a SUCCEEDED test, so a host that cares has to look at the value or at the exact
  // code.
  EXPECT_EQ(engine->GetProperty(0x4000, nullptr, &value), S_OK);
  EXPECT_EQ(value.vt(), VT_EMPTY);
  EXPECT_EQ(engine->SetProperty(SCRIPTPROP_DEBUGGER, nullptr, &value), S_OK);
  EXPECT_EQ(engine->SetProperty(0x4000, nullptr, &value), S_FALSE);

  ComPtr<IOvraEngineVersion> version;
  ASSERT_EQ(engine->QueryInterface(IOvraEngineVersion::kIID, version.PutVoid()), S_OK);
  EXPECT_EQ(version->Version(), 171);
  ComPtr<IOvraEngineObject> marker;
  EXPECT_EQ(engine->QueryInterface(IOvraEngineObject::kIID, marker.PutVoid()), S_OK);
  EXPECT_TRUE(engine->Core().Optimized);
  // Procedure parsing answers every identity with a nil procedure.
  for (const GUID& iid : {IActiveScriptParseProcedure::kIID, IActiveScriptParseProcedure2::kIID}) {
    ComPtr<IActiveScriptParseProcedure> parse;
    ASSERT_EQ(engine->QueryInterface(iid, parse.PutVoid()), S_OK);
    // Starts as a non-null dummy so that the null afterwards proves the out parameter was written.
    // The call answers S_OK without a procedure, so a caller must check the pointer and not just
    // the result.
    IDispatch* procedure = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(parse->ParseProcedureText(BSTR("x"), BSTR(), BSTR(), BSTR(), nullptr, BSTR(), 0, 0, 0, &procedure), S_OK);
    EXPECT_EQ(procedure, nullptr);
  }
  ComPtr<IActiveScriptParseProcedureOld> old;
  ASSERT_EQ(engine->QueryInterface(IActiveScriptParseProcedureOld::kIID, old.PutVoid()), S_OK);
  IDispatch* procedure = reinterpret_cast<IDispatch*>(1);
  // The older interface takes one string fewer before the item name, so it needs an implementation
  // of its own and cannot share the one above.
  EXPECT_EQ(old->ParseProcedureText(BSTR("x"), BSTR(), BSTR(), nullptr, BSTR(), 0, 0, 0, &procedure), S_OK);
  EXPECT_EQ(procedure, nullptr);

  // Both start at a value the engine does not report, so the zeros after the E_NOINTERFACE answer
  // show that a failing call still cleared them.
  DWORD supported = 9, enabled = 9;
  EXPECT_EQ(engine->GetInterfaceSafetyOptions(IObjectSafety::kIID, nullptr, &enabled), E_POINTER);
  EXPECT_EQ(engine->GetInterfaceSafetyOptions(MakeGuid("{11111111-2222-3333-4444-555555555555}"), &supported, &enabled),
            E_NOINTERFACE);
  EXPECT_EQ(supported, 0u);
  EXPECT_EQ(enabled, 0u);
  EXPECT_EQ(engine->GetInterfaceSafetyOptions(IActiveScript::kIID, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, INTERFACE_USES_DISPEX);
  EXPECT_EQ(enabled, INTERFACE_USES_DISPEX);
  // Options nothing enforces are refused rather than reported as on.
  EXPECT_EQ(engine->SetInterfaceSafetyOptions(IActiveScript::kIID, 1, 1), E_FAIL);
  // The arguments are a mask and the values for it. Bit 4 is INTERFACE_USES_DISPEX, which is on
  // already, so the request succeeds and changes nothing; bit 1 above is refused.
  EXPECT_EQ(engine->SetInterfaceSafetyOptions(IActiveScript::kIID, 4, 4), S_OK);
  EXPECT_EQ(engine->GetInterfaceSafetyOptions(IActiveScript::kIID, &supported, &enabled), S_OK);
  EXPECT_EQ(enabled, INTERFACE_USES_DISPEX);
}

// A trace that keeps its debug lines.
class TKeptTrace : public ITraceService {
public:
  // Public, so that the test can look at the text after the call. The other members do nothing and
  // are there because the interface requires them.
  std::vector<std::string> Lines;
  void AddDebug(const std::string& text) override { Lines.push_back(text); }
  int NewTimer(std::string_view, TTraceArgs) override { return 0; }
  void StopTimer(int, std::string_view, TTraceArgs) override {}
  void AddException(const std::string&) override {}
  void ClearException() override {}
  bool ExceptionPending() const override { return false; }
};

TEST(OvraEngineObject, AddTypeLibAnswersOkAndTracesALibraryThatDidNotLoad) {
  ComPtr<TOvraEngineObject> engine = MakeComObject<TOvraEngineObject>();
  TKeptTrace trace;
  // The service is shared beyond this test and now points to a local object. The former one is
  // kept here and put back right after the call, before an ASSERT could leave the function and the
  // pointer would outlive trace.
  ITraceService* before = SetDebugging(&trace);
  const GUID missing = MakeGuid("{0BADC0DE-0000-4000-8000-000000000037}");
  EXPECT_EQ(engine->AddTypeLib(missing, 3, 2, 0), S_OK);
  SetDebugging(before);
  // Exactly one line, and it must name the library's GUID and its version as major, dot, minor.
  // Since the call answers S_OK, the trace is where this test can see the failure.
  ASSERT_EQ(trace.Lines.size(), 1u);
  EXPECT_NE(trace.Lines[0].find(GuidToString(missing)), std::string::npos);
  EXPECT_NE(trace.Lines[0].find("3.2"), std::string::npos);
}

// The library that did not load is handled inside the call: no error info of it is left for
// the caller's next failure to report.
TEST(OvraEngineObject, AddTypeLibLeavesNoErrorInfoOfALibraryThatDidNotLoad) {
  ComPtr<TOvraEngineObject> engine = MakeComObject<TOvraEngineObject>();
  // Clears whatever an earlier call on this thread left behind, so anything found afterwards would
  // have to come from AddTypeLib.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(engine->AddTypeLib(MakeGuid("{0BADC0DE-0000-4000-8000-000000000038}"), 1, 0, 0), S_OK);
  ComPtr<IErrorInfo> left;
  // S_FALSE means that no error object is set.
  EXPECT_EQ(GetErrorInfo(0, left.Put()), S_FALSE);
  EXPECT_EQ(left.Get(), nullptr);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A debug application that records the registrations made with it.
class TRecordingDebugApplication : public TComObject<IDebugApplication> {
public:
  // Holds the calls in the order they came, with the cookie where one is passed back, so a test
  // can compare both the order and the pairing.
  std::vector<std::string> Calls;

  // The two registrations hand out different cookies, 11 and 22, so a removal with the wrong one
  // shows in the recorded text. A null argument is marked with nil and would fail the comparison
  // as well.
  HRESULT AddStackFrameSniffer(IDebugStackFrameSniffer* sniffer, DWORD* cookie) override {
    Calls.push_back(std::string("AddStackFrameSniffer") + (sniffer != nullptr ? "" : " nil"));
    *cookie = 11;
    return S_OK;
  }
  HRESULT RemoveStackFrameSniffer(DWORD cookie) override {
    Calls.push_back("RemoveStackFrameSniffer " + std::to_string(cookie));
    return S_OK;
  }
  HRESULT AddGlobalExpressionContextProvider(IProvideExpressionContexts* provider, DWORD* cookie) override {
    Calls.push_back(std::string("AddGlobalExpressionContextProvider") + (provider != nullptr ? "" : " nil"));
    *cookie = 22;
    return S_OK;
  }
  HRESULT RemoveGlobalExpressionContextProvider(DWORD cookie) override {
    Calls.push_back("RemoveGlobalExpressionContextProvider " + std::to_string(cookie));
    return S_OK;
  }
  // The rest is never asked for by the engine.
  HRESULT ResumeFromBreakPoint(IRemoteDebugApplicationThread*, BREAKRESUMEACTION, ERRORRESUMEACTION) override {
    return E_NOTIMPL;
  }
  HRESULT CauseBreak() override { return E_NOTIMPL; }
  HRESULT ConnectDebugger(IApplicationDebugger*) override { return E_NOTIMPL; }
  HRESULT DisconnectDebugger() override { return E_NOTIMPL; }
  HRESULT GetDebugger(IApplicationDebugger**) override { return E_NOTIMPL; }
  HRESULT CreateInstanceAtApplication(REFCLSID, IUnknown*, DWORD, REFIID, IUnknown**) override { return E_NOTIMPL; }
  HRESULT QueryAlive() override { return S_OK; }
  HRESULT EnumThreads(IEnumRemoteDebugApplicationThreads**) override { return E_NOTIMPL; }
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetRootNode(IDebugApplicationNode**) override { return E_NOTIMPL; }
  HRESULT EnumGlobalExpressionContexts(IEnumDebugExpressionContexts**) override { return E_NOTIMPL; }
  HRESULT SetName(const BSTR&) override { return E_NOTIMPL; }
  HRESULT StepOutComplete() override {
    Calls.push_back("StepOutComplete");
    return S_OK;
  }
  HRESULT DebugOutput(const BSTR&) override { return E_NOTIMPL; }
  HRESULT StartDebugSession() override { return E_NOTIMPL; }
  HRESULT HandleBreakPoint(BREAKREASON, BREAKRESUMEACTION*) override { return E_NOTIMPL; }
  HRESULT Close() override { return E_NOTIMPL; }
  HRESULT GetBreakFlags(APPBREAKFLAGS*, IRemoteDebugApplicationThread**) override { return E_NOTIMPL; }
  HRESULT GetCurrentThread(IDebugApplicationThread**) override { return E_NOTIMPL; }
  HRESULT CreateAsyncDebugOperation(IDebugSyncOperation*, IDebugAsyncOperation**) override { return E_NOTIMPL; }
  HRESULT QueryCurrentThreadIsDebuggerThread() override { return S_FALSE; }
  HRESULT SynchronousCallInDebuggerThread(IDebugThreadCall*, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT CreateApplicationNode(IDebugApplicationNode**) override { return E_NOTIMPL; }
  HRESULT FireDebuggerEvent(REFGUID, IUnknown*) override { return E_NOTIMPL; }
  HRESULT HandleRuntimeError(IActiveScriptErrorDebug*, IActiveScriptSite*, BREAKRESUMEACTION*, ERRORRESUMEACTION*,
                             bool*) override {
    return E_NOTIMPL;
  }
  bool FCanJitDebug() override { return false; }
  bool FIsAutoJitDebugEnabled() override { return false; }
};

// A site that supports debugging with the application given.
class TDebugSite : public TComObject<IActiveScriptSite, IActiveScriptSiteDebug> {
public:
  // May be exchanged while the site is in use. When it is empty, GetApplication fails, and the
  // site then supports debugging without having an application.
  ComPtr<TRecordingDebugApplication> Application;

  HRESULT GetLCID(LCID*) override { return E_NOTIMPL; }
  HRESULT GetItemInfo(const BSTR&, DWORD, IUnknown**, ITypeInfo**) override { return TYPE_E_ELEMENTNOTFOUND; }
  HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const Variant*, const EXCEPINFO*) override { return S_OK; }
  HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT OnScriptError(IActiveScriptError*) override { return S_OK; }
  HRESULT OnEnterScript() override { return S_OK; }
  HRESULT OnLeaveScript() override { return S_OK; }
  HRESULT GetDocumentContextFromPosition(DWORD, ULONG, ULONG, IDebugDocumentContext**) override { return E_NOTIMPL; }
  HRESULT GetApplication(IDebugApplication** application) override {
    if (!Application) return E_FAIL;
    *application = Application.Get();
    // The caller receives a reference of its own, as COM asks of out parameters. Without the
    // AddRef its later Release would take away the site's reference.
    Application->AddRef();
    return S_OK;
  }
  HRESULT GetRootApplicationNode(IDebugApplicationNode**) override { return E_NOTIMPL; }
  HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug*, bool*, bool*) override { return E_NOTIMPL; }
};

TEST(OvraEngineObject, ASiteThatDebugsGetsTheSnifferAndContextProviderRegistered) {
  ComPtr<TRecordingDebugApplication> first = MakeComObject<TRecordingDebugApplication>();
  ComPtr<TRecordingDebugApplication> second = MakeComObject<TRecordingDebugApplication>();
  ComPtr<TDebugSite> site = MakeComObject<TDebugSite>();
  site->Application = first;
  {
    ComPtr<TOvraEngineObject> engine = MakeComObject<TOvraEngineObject>();
    EXPECT_EQ(engine->SetScriptSite(site.Get()), S_OK);
    // Both registrations are made inside SetScriptSite, before any script is parsed or the engine
    // is started, with the sniffer first.
    EXPECT_EQ(first->Calls, (std::vector<std::string>{"AddStackFrameSniffer", "AddGlobalExpressionContextProvider"}));
    EXPECT_EQ(engine->DebugApplication(), first.Get());
    // A nil site removes both registrations.
    EXPECT_EQ(engine->SetScriptSite(nullptr), S_OK);
    // Each removal passes back the cookie its own registration returned, in the order of
    // registering. Afterwards the engine no longer holds the application.
    EXPECT_EQ(first->Calls,
              (std::vector<std::string>{"AddStackFrameSniffer", "AddGlobalExpressionContextProvider",
                                        "RemoveStackFrameSniffer 11", "RemoveGlobalExpressionContextProvider 22"}));
    EXPECT_EQ(engine->DebugApplication(), nullptr);
    // A second debugging site: the first application is only let go of.
    first->Calls.clear();
    EXPECT_EQ(engine->SetScriptSite(site.Get()), S_OK);
    // The site stays the same object and just its application changes, so the engine has to ask
    // for the application on each SetScriptSite and may not go by the site's identity.
    site->Application = second;
    EXPECT_EQ(engine->SetScriptSite(site.Get()), S_OK);
    EXPECT_EQ(first->Calls, (std::vector<std::string>{"AddStackFrameSniffer", "AddGlobalExpressionContextProvider"}));
    EXPECT_EQ(engine->DebugApplication(), second.Get());
    // Every run ends with the application told that stepping left it.
    ComPtr<IActiveScriptParse> parse;
    ASSERT_EQ(engine->QueryInterface(IActiveScriptParse::kIID, parse.PutVoid()), S_OK);
    parse->InitNew();
    ASSERT_EQ(engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
    second->Calls.clear();
    // The item name is unknown, but the engine is started, so the text runs within this call.
    EXPECT_EQ(parse->ParseScriptText(BSTR("Result := 1"), BSTR("any"), nullptr, BSTR(), 0, 0, 0, nullptr, nullptr),
              S_OK);
    // One run, one notice. The list was emptied after the start, so the call belongs to this run.
    EXPECT_EQ(second->Calls, std::vector<std::string>{"StepOutComplete"});
    second->Calls.clear();
    // The debugging members are offered; with no script running the frames are none.
    for (const GUID& iid : {IDebugStackFrameSniffer::kIID, IDebugStackFrameSnifferEx::kIID,
                            IProvideExpressionContexts::kIID, IActiveScriptDebug::kIID, IDebugFormatter::kIID,
                            IDebugSetValueCallback::kIID, IRemoteDebugApplicationEvents::kIID}) {
      ComPtr<IUnknown> unknown;
      EXPECT_EQ(engine->QueryInterface(iid, unknown.PutVoid()), S_OK) << GuidToString(iid);
    }
    ComPtr<IEnumDebugStackFrames> frames;
    ASSERT_EQ(engine->EnumStackFrames(frames.Put()), S_OK);
    DebugStackFrameDescriptor descriptor;
    // Starts at 1, so the 0 below shows that Next wrote the count although it had no frame to
    // give.
    ULONG fetched = 1;
    EXPECT_EQ(frames->Next(1, &descriptor, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // Destruction closes: the registrations with the application held go.
  }
  // The list was emptied after the run, so these two calls come from the engine's destruction: its
  // pointers all went out of scope with the block, without an explicit Close or a nil site.
  EXPECT_EQ(second->Calls,
            (std::vector<std::string>{"RemoveStackFrameSniffer 11", "RemoveGlobalExpressionContextProvider 22"}));
}

}  // namespace
}  // namespace qv
