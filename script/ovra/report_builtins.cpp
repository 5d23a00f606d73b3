#include "script/ovra/report_builtins.h"

#include <exception>
#include <utility>

#include "automation/qv98.h"
#include "automation/wrapper_cache.h"
#include "config/component_classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_array.h"
#include "script/host/ovra_environment.h"
#include "script/ovra/builtin_values.h"
#include "script/ovra/ovra_intf.h"

namespace qv::ovra {

namespace {

constexpr DISPID kDialog = 0x144;

TInstalledHook<TReportBuiltinHooks>& Hooks() {
  static TInstalledHook<TReportBuiltinHooks> hooks;
  return hooks;
}

Variant Out(const ComPtr<IDispatch>& object) { return Variant(object.Get()); }

Variant ReportFn(TOvraCall& call) { return Out(ReportObject(call.host)); }

// Shows `text` as the host's Dialog member shows it.
void ShowThroughDialog(TOvraCall& call, const std::string& text) {
  const TOvraBuiltin* dialog = FindOvraBuiltin(kDialog);
  if (!dialog) return;
  Variant args[] = {Variant(text)};
  TOvraCall shown{call.host, args, DISPATCH_METHOD};
  dialog->fn(shown);
}

Variant CreateCRViewerFn(TOvraCall& call) {
  try {
    const TReportBuiltinHooks hooks = Hooks().Get();
    if (!hooks.CreateViewer) throw Exception("No report viewer window is available.");
    TReportViewerWindow made = hooks.CreateViewer(call.host.Session(), call.Arg(0).Deref());
    if (const ComPtr<IDispatch> report = ReportObject(call.host))
      CallByName(report.Get(), "CaptureWindow", DISPATCH_METHOD, {Variant(made.handle)});
    return std::move(made.viewer);
  } catch (const std::exception& e) {
    ShowThroughDialog(call, std::string("Error creating Crystal Report Viewer: ") + e.what());
    return {};
  }
}

Variant Search(TOvraCall& call, bool by_example) {
  const TReportBuiltinHooks hooks = Hooks().Get();
  if (!hooks.DocsSearch) throw Exception("No document-management search is available.");
  Variant found = hooks.DocsSearch(by_example, TextArg(call.Arg(0)));
  return found.IsArray() ? VariantArrayToDispatch(found) : found;
}

Variant PCDocsQBESearchFn(TOvraCall& call) { return Search(call, true); }
Variant PCDocsQuickSearchFn(TOvraCall& call) { return Search(call, false); }

constexpr const char* kClassID[] = {"classID"};
constexpr const char* kSearch[] = {"aSearch"};
constexpr std::span<const char* const> kNone;

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;
constexpr TOvraMemberKind kG = TOvraMemberKind::kGetProperty;

constexpr TOvraBuiltin kRows[] = {
    {"ActiveReport", 0x6D, kG, kNone, 0, &ReportFn},
    {"Report", 0x6E, kG, kNone, 0, &ReportFn},
    {"PCDocsQBESearch", 0xFA, kM, kSearch, 1, &PCDocsQBESearchFn},
    {"PCDocsQuickSearch", 0xFB, kM, kSearch, 1, &PCDocsQuickSearchFn},
    {"CreateCRViewer", 0x187, kM, kClassID, 1, &CreateCRViewerFn},
};

}  // namespace

std::span<const TOvraBuiltin> ReportBuiltins() { return kRows; }

ComPtr<IDispatch> ReportObject(IOvraBuiltinHost& host) {
  TOvraEnvironment* environment = host.Environment();
  if (!environment) return {};
  TReflected* form = nullptr;
  if (auto* sender = dynamic_cast<const TCustomReportFormComponent*>(environment->Context().sender))
    form = const_cast<TCustomReportFormComponent*>(sender);
  else
    form = environment->GetActiveReportDialog().report_form;
  const ComPtr<IDispatch> wrapper = form ? ObjectToDispatch(form) : ComPtr<IDispatch>();
  ComPtr<IDispatch> report;
  if (wrapper) wrapper->QueryInterface(qv98::IReport::kIID, report.PutVoid());
  return report;
}

TReportBuiltinHooks SetReportBuiltinHooks(TReportBuiltinHooks hooks) { return Hooks().Set(std::move(hooks)); }

}  // namespace qv::ovra
