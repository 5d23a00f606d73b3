// A few built-ins called by real Ovra scripts: the rows are reached through the host object,
// added to the engine as a global-members item, so that scripts call them by their bare names.

#include <gtest/gtest.h>

#include "builtin_test_support.h"
#include "platform/com/error_info.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"
#include "script/ovra/date_builtins.h"
#include "script/ovra/diagnostic_builtins.h"
#include "script/ovra/number_builtins.h"
#include "script/ovra/ovra_host_unit.h"
#include "script/ovra/ovra_intf.h"
#include "script/ovra/value_builtins.h"
#include "tests/script/engine/engine_test_site.h"

namespace qv::ovra::test {
namespace {

// The session's host object over an environment without a session, added to the engine as a
// global-members item the way the script sites add it.
struct THostUnit {
  THostUnit() { StartOvraHostUnit(); }
  ~THostUnit() { StopOvraHostUnit(); }
};

struct TScriptFixture : THostUnit, qv::test::TEngineFixture {
  TOvraEnvironment* Environment = new TOvraEnvironment(nullptr);
  ComPtr<TOvraIntf> Ovra = TOvraIntf::Create(*Environment);

  ~TScriptFixture() {
    Engine->Close();
    Ovra = nullptr;
    Environment->ReleaseEnvironment();
  }
  TScriptFixture() {
    Site->Items["OVRA"] = ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<qv98::IAutoObject*>(Ovra.Get())));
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

TEST(BuiltinsInScripts, TheHostObjectInAVariableAnswersAsTheHostObjectItself) {
  const struct {
    const char* code;
    const char* trail;
  } cases[] = {
      {"Log.Add(OvraObject.Len('abcd'))", "4"},
      {"var c: Variant; begin c := OvraObject; Log.Add(c.Len('abcd')) end", "4"},
      {"var c, d: Variant; begin c := OvraObject; d := c; Log.Add(d.Len('abcd') + c.Len('x')) end", "5"},
  };
  for (const auto& c : cases) {
    TScriptFixture f;
    EXPECT_EQ(f.Run(c.code), S_OK) << c.code;
    EXPECT_EQ(f.Trail, c.trail) << c.code;
  }
}

}  // namespace
}  // namespace qv::ovra::test
