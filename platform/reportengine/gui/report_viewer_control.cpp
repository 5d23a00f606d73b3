#include "platform/reportengine/gui/report_viewer_control.h"

#include <QPointer>

#include "platform/com/activation.h"
#include "platform/com/class_registration.h"
#include "platform/com/com_server.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/member_table_dispatch.h"
#include "platform/reportengine/crpe.h"
#include "platform/reportengine/gui/report_page_view.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

enum : DISPID { kFileName = 1, kPageCount = 2, kPage = 3, kZoom = 4, kPrintOut = 5 };

const TDispatchMember kMembers[] = {
    {"FileName", kFileName}, {"PageCount", kPageCount}, {"Page", kPage}, {"Zoom", kZoom}, {"PrintOut", kPrintOut}};

class TReportViewerControl : public TMemberTableDispatch<IDispatch, IReportViewerWidget> {
public:
  TReportViewerControl() : TMemberTableDispatch(kMembers), view_(new TReportPageView) {}
  ~TReportViewerControl() override {
    // A view no window took over is the control's own.
    if (view_ && !view_->parentWidget()) delete view_.data();
  }

  QWidget* ViewerWidget() override { return view_.data(); }

  HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO*,
                 UINT*) override {
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const UINT count = params ? params->cArgs : 0;
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    try {
      if (!view_) throw ECrpeError("The report viewer's window is gone.");
      switch (id) {
        case kFileName:
          if (put) {
            if (count != 1) return DISP_E_BADPARAMCOUNT;
            const std::string name = params->rgvarg[0].Deref().ToString();
            if (!name.empty() && !view_->Load(QString::fromStdString(name)))
              throw ECrpeError("The PDF file '" + name + "' cannot be read.");
            return S_OK;
          }
          if (result) *result = Variant(view_->FileName().toStdString());
          return S_OK;
        case kPageCount:
          if (put) return DISP_E_MEMBERNOTFOUND;
          if (result) *result = Variant(static_cast<std::int32_t>(view_->PageCount()));
          return S_OK;
        case kPage:
          if (put) {
            if (count != 1) return DISP_E_BADPARAMCOUNT;
            view_->SetPage(params->rgvarg[0].Deref().ToInt());
            return S_OK;
          }
          if (result) *result = Variant(static_cast<std::int32_t>(view_->Page()));
          return S_OK;
        case kZoom:
          if (put) {
            if (count != 1) return DISP_E_BADPARAMCOUNT;
            view_->SetZoom(params->rgvarg[0].Deref().ToInt());
            return S_OK;
          }
          if (result) *result = Variant(static_cast<std::int32_t>(view_->Zoom()));
          return S_OK;
        case kPrintOut: {
          if (put || count > 1) return DISP_E_BADPARAMCOUNT;
          const Variant file = count == 1 ? params->rgvarg[0].Deref() : Variant();
          const int pages = file.IsEmpty() || file.IsMissing()
                                ? view_->Print()
                                : view_->PrintToFile(QString::fromStdString(file.ToString()));
          if (result) *result = Variant(static_cast<std::int32_t>(pages));
          return S_OK;
        }
        default: return DISP_E_MEMBERNOTFOUND;
      }
    } catch (...) {
      return HandleSafeCallException("ReportViewer", GUID_NULL);
    }
  }

private:
  QPointer<TReportPageView> view_;
};

}  // namespace

ComPtr<IClassFactory> ReportViewerClassFactory() {
  static const ComPtr<TComObjectFactory> factory = TComObjectFactory::For<TReportViewerControl>(
      kReportViewerClsid, kReportViewerProgId, "Quorvia desk report viewer", tmApartment,
      kReportViewerVersionIndependentProgId);
  return ComPtr<IClassFactory>(factory.Get());
}

HRESULT RegisterReportViewerClass() {
  static DWORD cookie = 0;
  if (cookie) return S_OK;
  return CoRegisterClassObject(kReportViewerClsid, ReportViewerClassFactory().Get(), CLSCTX_INPROC_SERVER,
                               REGCLS_MULTIPLEUSE, &cookie);
}

HRESULT UpdateReportViewerRegistry(bool do_register, const std::string& program_path) {
  if (!do_register) return UnregisterInprocServer(kReportViewerClsid);
  TInprocServerEntry entry;
  entry.clsid = kReportViewerClsid;
  entry.description = "Quorvia desk report viewer";
  entry.library_path = program_path;
  entry.threading_model = tmApartment;
  entry.prog_id = kReportViewerProgId;
  entry.version_independent_prog_id = kReportViewerVersionIndependentProgId;
  return RegisterInprocServer(entry);
}

}  // namespace qv
