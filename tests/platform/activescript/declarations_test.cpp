/*
 * Checks the scripting interface declarations from two sides. One test turns interface IDs into
 * text and compares them with expected strings. The other builds a small host site, reaches it
 * through a counted interface pointer, asks it for two further interfaces and sends it a state
 * change, which the site records for the test to read back.
 */
#include <gtest/gtest.h>

#include "platform/activescript/active_debug.h"
#include "platform/activescript/active_script.h"

namespace qv {
namespace {

TEST(ScriptingInterfaces, IdentitiesAreThePublishedOnes) {
  // A mistyped digit in a kIID would still compile, so the expected text is written out here
  // independently of the declarations.
  const std::vector<std::pair<GUID, const char*>> identities = {
      {IActiveScript::kIID, "{BB1A2AE1-A4F9-11CF-8F20-00805F2CD064}"},
      {IActiveScriptParse::kIID, "{BB1A2AE2-A4F9-11CF-8F20-00805F2CD064}"},
      {IActiveScriptParseProcedure::kIID, "{AA5B6A80-B834-11D0-932F-00A0C90DCAA9}"},
      {IActiveScriptParseProcedure2::kIID, "{71EE5B20-FB04-11D1-B3A8-00A0C911E8B2}"},
      {IActiveScriptParseProcedureOld::kIID, "{1CFF0050-6FDD-11D0-9328-00A0C90DCAA9}"},
      {IActiveScriptProperty::kIID, "{4954E0D0-FBC7-11D1-8410-006008C3FBFC}"},
      {IObjectSafety::kIID, "{CB5BDC81-93C1-11CF-8F20-00805F2CD064}"},
      {IVariantChangeType::kIID, "{A6EF9862-C720-11D0-9337-00A0C90DCAA9}"},
      {IActiveScriptAuthor::kIID, "{9C109DA0-7006-11D1-B36C-00A0C911E8B2}"},
      {IScriptNode::kIID, "{0AEE2A94-BCBB-11D0-8C72-00C04FC2B085}"},
      {IScriptEntry::kIID, "{0AEE2A95-BCBB-11D0-8C72-00C04FC2B085}"},
      {IScriptScriptlet::kIID, "{0AEE2A96-BCBB-11D0-8C72-00C04FC2B085}"},
      {IActiveScriptDebug::kIID, "{51973C10-CB0C-11D0-B5C9-00A0244A0E7A}"},
      {IDebugSetValueCallback::kIID, "{51973C06-CB0C-11D0-B5C9-00A0244A0E7A}"},
      {IProvideExpressionContexts::kIID, "{51973C41-CB0C-11D0-B5C9-00A0244A0E7A}"},
      {IDebugFormatter::kIID, "{51973C3D-CB0C-11D0-B5C9-00A0244A0E7A}"},
      {IDebugStackFrameSniffer::kIID, "{51973C18-CB0C-11D0-B5C9-00A0244A0E7A}"},
      {IDebugStackFrameSnifferEx::kIID, "{51973C19-CB0C-11D0-B5C9-00A0244A0E7A}"},
      {IRemoteDebugApplicationEvents::kIID, "{51973C33-CB0C-11D0-B5C9-00A0244A0E7A}"},
  };
  // The comparison is textual, so GuidToString must give braces and uppercase hex digits to match
  // the table.
  for (const auto& [iid, text] : identities) EXPECT_EQ(GuidToString(iid), text);
}

// A site on the declarations: what a host writes.
class TSite : public TComObject<IActiveScriptSite, IActiveScriptSiteInterruptPoll> {
public:
  HRESULT GetLCID(LCID* lcid) override {
    *lcid = LOCALE_USER_DEFAULT;
    return S_OK;
  }
  // This site offers no named items, so a lookup fails whatever the name, and the out pointers are
  // left untouched.
  HRESULT GetItemInfo(const BSTR&, DWORD, IUnknown**, ITypeInfo**) override { return TYPE_E_ELEMENTNOTFOUND; }
  HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const Variant*, const EXCEPINFO*) override { return S_OK; }
  // States are appended in call order, so the list shows repeats and sequence as well as the last
  // state.
  HRESULT OnStateChange(SCRIPTSTATE state) override {
    states.push_back(state);
    return S_OK;
  }
  HRESULT OnScriptError(IActiveScriptError*) override { return S_OK; }
  HRESULT OnEnterScript() override { return S_OK; }
  HRESULT OnLeaveScript() override { return S_OK; }
  // S_OK lets a running script go on; S_FALSE would ask the engine to stop it.
  HRESULT QueryContinue() override { return S_OK; }
  std::vector<SCRIPTSTATE> states;
};

TEST(ScriptingInterfaces, ASiteAnswersItsInterfaces) {
  auto site = MakeComObject<TSite>();
  ComPtr<IActiveScriptSite> as_site(static_cast<IActiveScriptSite*>(site.Get()));
  EXPECT_TRUE(as_site.As<IActiveScriptSiteInterruptPoll>());
  // TSite does not list the debug interface among its bases, so the query yields an empty pointer.
  EXPECT_FALSE(as_site.As<IActiveScriptSiteDebug>());
  as_site->OnStateChange(SCRIPTSTATE_STARTED);
  EXPECT_EQ(site->states, std::vector<SCRIPTSTATE>{SCRIPTSTATE_STARTED});
}

}  // namespace
}  // namespace qv
