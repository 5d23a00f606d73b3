#pragma once
// A recording site and an engine over it, for the tests that drive the engine object as a host
// does: every site call is kept as one line, and the item "Log" adds its argument to Trail.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "script/engine/ovra_engine_object.h"
#include "tests/script/engine/ovra_test_objects.h"

namespace qv::test {

// A site that records every call the engine makes, one line each.
class TRecordingSite : public TComObject<IActiveScriptSite> {
public:
  std::vector<std::string> Calls;
  std::map<std::string, ComPtr<IUnknown>> Items;  // by the name the engine asks for
  std::vector<ComPtr<IActiveScriptError>> Errors;

  HRESULT GetLCID(LCID* /*lcid*/) override {
    Calls.push_back("GetLCID");
    return E_NOTIMPL;
  }
  HRESULT GetItemInfo(const BSTR& name, DWORD /*mask*/, IUnknown** item, ITypeInfo** /*type_info*/) override {
    Calls.push_back("GetItemInfo " + name.str());
    const auto it = Items.find(name.str());
    if (it == Items.end()) return TYPE_E_ELEMENTNOTFOUND;
    *item = ComPtr<IUnknown>(it->second).Detach();
    return S_OK;
  }
  HRESULT GetDocVersionString(BSTR* /*version*/) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const Variant* /*result*/, const EXCEPINFO* /*info*/) override { return S_OK; }
  HRESULT OnStateChange(SCRIPTSTATE state) override {
    Calls.push_back("OnStateChange " + std::to_string(state));
    return S_OK;
  }
  HRESULT OnScriptError(IActiveScriptError* error) override {
    Calls.push_back("OnScriptError");
    Errors.push_back(ComPtr<IActiveScriptError>(error));
    return S_OK;
  }
  HRESULT OnEnterScript() override {
    Calls.push_back("OnEnterScript");
    return S_OK;
  }
  HRESULT OnLeaveScript() override {
    Calls.push_back("OnLeaveScript");
    return S_OK;
  }
};

struct TEngineFixture {
  ComPtr<TOvraEngineObject> Engine = MakeComObject<TOvraEngineObject>();
  ComPtr<TRecordingSite> Site = MakeComObject<TRecordingSite>();
  ComPtr<TTestObject> Log = MakeComObject<TTestObject>();
  std::string Trail;

  TEngineFixture() {
    Log->Member("Add", [this](std::vector<Variant>& args, bool) {
      Trail += args.at(0).ToString();
      return Variant();
    });
    Site->Items["LOG"] = ComPtr<IUnknown>(static_cast<IUnknown*>(Log.Get()));
    Engine->SetScriptSite(Site.Get());
    Engine->AddNamedItem(BSTR("Log"), SCRIPTITEM_ISVISIBLE);
  }

  HRESULT Parse(const std::string& code, const char* item, Variant* result = nullptr, EXCEPINFO* info = nullptr) {
    return Engine->ParseScriptText(BSTR(code), item ? BSTR(item) : BSTR(), nullptr, BSTR(), 7, 0, 0, result, info);
  }
  // The calls of one kind the site heard.
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : Site->Calls) n += c == call;
    return n;
  }
};

// Brings an initialized engine to `state` (disconnected through connected).
inline void MoveTo(TOvraEngineObject& engine, SCRIPTSTATE state) {
  engine.InitNew();
  if (state == SCRIPTSTATE_INITIALIZED) return;
  ASSERT_EQ(engine.SetScriptState(state == SCRIPTSTATE_DISCONNECTED ? SCRIPTSTATE_CONNECTED : state), S_OK);
  if (state == SCRIPTSTATE_DISCONNECTED) {
    ASSERT_EQ(engine.SetScriptState(state), S_OK);
  }
}

}  // namespace qv::test
