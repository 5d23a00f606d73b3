// Feeds arbitrary texts to the JScript engine as the code of an item, then calls the item's
// ScriptMain when it has one. Whatever the text, the engine answers: parsing succeeds or the
// error is reported (with a code of the script run-time range), calling succeeds or fails with
// an exception, and the engine keeps working afterwards.
//
// Texts that may loop without end are passed over: those with loop keywords, and those with a
// call right after "return" (the interpreter turns a call in tail position into a jump, so a
// function that returns a call of itself loops rather than recurses).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/platform/rtl/fuzz_support.h"
#include "platform/com/variant.h"
#include "platform/jscript/jscript_engine.h"
#include "platform/jscript/jscript_messages.h"

namespace {

class TFuzzSite : public qv::TComObject<qv::IActiveScriptSite> {
public:
  qv::HRESULT GetLCID(qv::LCID* lcid) override {
    *lcid = 0;
    return qv::S_OK;
  }
  qv::HRESULT GetItemInfo(const qv::BSTR&, qv::DWORD, qv::IUnknown** item, qv::ITypeInfo** type_info) override {
    if (type_info != nullptr) *type_info = nullptr;
    *item = nullptr;
    return qv::E_FAIL;
  }
  qv::HRESULT GetDocVersionString(qv::BSTR* version) override {
    *version = qv::BSTR("");
    return qv::S_OK;
  }
  qv::HRESULT OnScriptTerminate(const qv::Variant*, const qv::EXCEPINFO*) override { return qv::S_OK; }
  qv::HRESULT OnStateChange(qv::SCRIPTSTATE) override { return qv::S_OK; }
  qv::HRESULT OnScriptError(qv::IActiveScriptError* error) override {
    qv::EXCEPINFO info;
    qv::fuzz::Check(error->GetExceptionInfo(&info) == qv::S_OK, "an error without exception information");
    LastCode = info.scode;
    return qv::S_OK;
  }
  qv::HRESULT OnEnterScript() override { return qv::S_OK; }
  qv::HRESULT OnLeaveScript() override { return qv::S_OK; }

  qv::HRESULT LastCode = qv::S_OK;
};

bool Loops(std::string_view text) {
  for (const char* word : {"for", "while", "do"})
    if (text.find(word) != std::string_view::npos) return true;
  for (std::size_t at = text.find("return"); at != std::string_view::npos; at = text.find("return", at + 1)) {
    const std::size_t end = text.find_first_of(";}\n", at);
    if (text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at).find('(') !=
        std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (Loops(text)) return 0;
  qv::ComPtr<TFuzzSite> site = qv::MakeComObject<TFuzzSite>();
  qv::ComPtr<qv::TJScriptEngine> engine = qv::MakeComObject<qv::TJScriptEngine>();
  engine->SetMemoryLimit(std::size_t{32} << 20);
  engine->SetScriptSite(site.Get());
  engine->InitNew();
  engine->AddNamedItem(qv::BSTR("Host"), qv::SCRIPTITEM_ISVISIBLE | qv::SCRIPTITEM_GLOBALMEMBERS);
  engine->SetScriptState(qv::SCRIPTSTATE_STARTED);
  const qv::HRESULT parsed =
      engine->ParseScriptText(qv::BSTR(text), qv::BSTR("Fuzz"), nullptr, qv::BSTR(), 1, 0, 0, nullptr, nullptr);
  qv::fuzz::Check(parsed == qv::S_OK || parsed == qv::SCRIPT_E_REPORTED, "parsing answers an unexpected code");
  if (parsed == qv::SCRIPT_E_REPORTED)
    qv::fuzz::Check(qv::IsScriptRuntimeCode(site->LastCode), "a reported error outside the run-time codes");
  qv::ComPtr<qv::IDispatch> code;
  if (engine->GetScriptDispatch(qv::BSTR("Fuzz"), code.Put()) == qv::S_OK) {
    const std::string name = "ScriptMain";
    qv::DISPID id = qv::DISPID_UNKNOWN;
    if (code->GetIDsOfNames(qv::GUID_NULL, &name, 1, 0, &id) == qv::S_OK) {
      qv::Variant args[2] = {qv::Variant("text"), qv::Variant(1)};
      qv::DISPPARAMS params{args, nullptr, 2, 0};
      qv::Variant result;
      qv::EXCEPINFO info;
      const qv::HRESULT hr = code->Invoke(id, qv::GUID_NULL, 0, qv::DISPATCH_METHOD, &params, &result, &info, nullptr);
      qv::fuzz::Check(hr == qv::S_OK || hr == qv::DISP_E_EXCEPTION || hr == qv::DISP_E_MEMBERNOTFOUND,
                      "a call answers an unexpected code");
    }
  }
  code = nullptr;
  // The engine still runs a script after whatever came before, unless the interpreter failed.
  if (!engine->Failed()) {
    qv::Variant result;
    const qv::HRESULT hr = engine->ParseScriptText(qv::BSTR("1 + 1"), qv::BSTR(), nullptr, qv::BSTR(), 0, 0,
                                                   qv::SCRIPTTEXT_ISEXPRESSION, &result, nullptr);
    qv::fuzz::Check(hr == qv::S_OK && result.vt() == qv::VT_I4 && result.lVal() == 2, "the engine stopped working");
  }
  engine->Close();
  return 0;
}
