// A few built-ins called by real Ovra scripts: the rows are reached through a small dispatch
// object over the tables, added to the engine as a global-members item the way the host object
// is, so that scripts call them by their bare names.

#include <gtest/gtest.h>

#include "builtin_test_support.h"
#include "platform/com/error_info.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "script/ovra/date_builtins.h"
#include "script/ovra/diagnostic_builtins.h"
#include "script/ovra/number_builtins.h"
#include "script/ovra/value_builtins.h"
#include "tests/script/engine/engine_test_site.h"

namespace qv::ovra::test {
namespace {

// IDispatch over the rows: names to ids by the tables, arguments turned to script order, a
// member's exception turned into DISP_E_EXCEPTION with its text.
class TTableDispatch : public TComObject<IDispatch> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      const TOvraBuiltin* row = i == 0 ? Find(names[0]) : nullptr;
      ids[i] = row ? row->dispid : DISPID_UNKNOWN;
      if (!row) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* info,
                 UINT*) override {
    const TOvraBuiltin* row = Find(id);
    if (!row) return DISP_E_MEMBERNOTFOUND;
    std::vector<Variant> args;
    for (UINT i = params ? params->cArgs : 0; i > 0; --i) args.push_back(params->rgvarg[i - 1]);
    try {
      TOvraCall call{host_, args, flags};
      Variant value = row->fn(call);
      if (result) *result = std::move(value);
      return S_OK;
    } catch (const Exception& e) {
      if (info) info->bstrDescription = BSTR(e.Message());
      return DISP_E_EXCEPTION;
    }
  }

private:
  template <class Match>
  static const TOvraBuiltin* Search(Match match) {
    for (auto group : {ValueBuiltins(), DateBuiltins(), NumberBuiltins(), DiagnosticBuiltins()})
      for (const TOvraBuiltin& row : group)
        if (match(row)) return &row;
    return nullptr;
  }
  static const TOvraBuiltin* Find(const std::string& name) {
    return Search([&](const TOvraBuiltin& row) { return SameText(row.name, name); });
  }
  static const TOvraBuiltin* Find(DISPID id) {
    return Search([&](const TOvraBuiltin& row) { return row.dispid == id; });
  }

  THostDouble host_;
};

struct TScriptFixture : qv::test::TEngineFixture {
  ComPtr<TTableDispatch> Ovra = MakeComObject<TTableDispatch>();

  TScriptFixture() {
    Site->Items["OVRA"] = ComPtr<IUnknown>(static_cast<IUnknown*>(Ovra.Get()));
    Engine->AddNamedItem(BSTR("Ovra"), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    Engine->AddNamedItem(BSTR("code"), 0);
    Engine->InitNew();
    EXPECT_EQ(Engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  }
  // Runs `code` at once.
  HRESULT Run(const std::string& code) { return Parse(code, "code"); }
};

TEST(BuiltinsInScripts, BareNamesReachTheRows) {
  const TFormatSettingsOverride locale(TFormatSettings::UsEnglish());
  const struct {
    const char* code;
    const char* trail;
  } cases[] = {
      {"Log.Add(SubStr('abcdef', -2))", "ef"},
      {"Log.Add(Format('%s and %d', Null, 3))", "<NULL> and 3"},
      {"Log.Add(Nvl(Null, 5))", "5"},
      {"Log.Add(Round(-2.5))", "-3"},
      {"Log.Add(DatePart(DateTime('6/30/2004'), 6))", "2"},
      {"begin Log.Add(Len('d\xc3\xa9j\xc3\xa0')); Log.Add(Chr(128)) end", "4\xe2\x82\xac"},
      {"Log.Add(Insert('X', 'abc', -1) + Left('abc', 5))", "abXcabc"},
  };
  for (const auto& c : cases) {
    TScriptFixture f;
    EXPECT_EQ(f.Run(c.code), S_OK) << c.code;
    EXPECT_EQ(f.Trail, c.trail) << c.code;
  }
}

TEST(BuiltinsInScripts, AMembersErrorReachesTheScript) {
  TScriptFixture f;
  EXPECT_EQ(f.Run("try Log.Add(ExtractNumber('none')) except Log.Add(exception.Message) end"), S_OK);
  // The engine adds where the failure occurred.
  EXPECT_EQ(f.Trail.rfind("Non-numeric value found in the string at index 0.", 0), 0u) << f.Trail;
}

}  // namespace
}  // namespace qv::ovra::test
