// The report viewer control as the PDF viewer module makes it, and the module's entries.

#include <QPointer>
#include <QString>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/member_table_dispatch.h"
#include "platform/reportengine/crpe.h"
#include "platform/reportengine/gui/pdf_pages.h"
#include "platform/reportengine/gui/pdf_viewer_module.h"
#include "platform/reportengine/gui/report_page_view.h"
#include "platform/reportengine/gui/report_viewer_control.h"

namespace qv {

namespace {

// kMembers ties these numbers to the names scripts use, and Invoke switches on them. A new member
// needs an entry in all three places.
enum : DISPID { kFileName = 1, kPageCount = 2, kPage = 3, kZoom = 4, kPrintOut = 5 };

const TDispatchMember kMembers[] = {
    {"FileName", kFileName}, {"PageCount", kPageCount}, {"Page", kPage}, {"Zoom", kZoom}, {"PrintOut", kPrintOut}};

// The COM object around one page view. Its lifetime follows the reference count, while the view's
// may follow a host window, so either can end first.
class TReportViewerControl : public TMemberTableDispatch<IDispatch, IReportViewerWidget> {
public:
  TReportViewerControl() : TMemberTableDispatch(kMembers), view_(new TReportPageView) {}
  // Both tests are needed: the pointer is null when a host window has already deleted the view,
  // and a view that still has a parent is left for that parent to delete.
  ~TReportViewerControl() override {
    // A view no window took over is the control's own.
    if (view_ && !view_->parentWidget()) delete view_.data();
  }

  // Null once a host window has destroyed the view. Handing out the pointer passes no ownership;
  // giving the view a parent does.
  QWidget* ViewerWidget() override { return view_.data(); }

  HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO*,
                 UINT*) override {
    // COM reserves this parameter and requires the null ID.
    if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const UINT count = params ? params->cArgs : 0;
    // Both kinds of property assignment count as a write. Whatever else arrives, a property read
    // or a method call, takes the other path of each case.
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    try {
      // Thrown inside the try block, so a script that outlives the window gets an error result
      // instead of a call through a null pointer.
      if (!view_) throw ECrpeError("The report viewer's window is gone.");
      switch (id) {
        case kFileName:
          if (put) {
            // An assignment brings the new value as its one argument, so another count is refused
            // before the view is touched.
            if (count != 1) return DISP_E_BADPARAMCOUNT;
            // Deref comes before the conversion because a script engine may pass a variable by
            // reference rather than its value.
            const std::string name = params->rgvarg[0].Deref().ToString();
            if (!name.empty() && !view_->Load(QString::fromStdString(name)))
              throw ECrpeError("The PDF file '" + name + "' cannot be read.");
            return S_OK;
          }
          // A caller that drops the answer may pass no result, hence the test before each store.
          if (result) *result = Variant(view_->FileName().toStdString());
          return S_OK;
        case kPageCount:
          // The page count follows from the loaded file and cannot be assigned.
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
          // No argument, an empty one and one marked as missing are treated alike: PrintOut()
          // opens the dialog, PrintOut("a.pdf") prints to that file. COM passes arguments last
          // first, so a second parameter would move this one away from index 0.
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
      // No C++ exception may cross a COM call, so whatever was thrown becomes an HRESULT here. The
      // function is given no exception object and therefore has to be called while the exception
      // is being handled.
      return HandleSafeCallException("ReportViewer", GUID_NULL);
    }
  }

private:
  // Becomes null by itself when Qt deletes the view.
  QPointer<TReportPageView> view_;
};

}  // namespace

}  // namespace qv

namespace {

// A failure of the module's printing as the program raises it again: its text.
template <class Print>
int Guarded(std::string& error, Print print) {
  // Nothing thrown by the print call leaves this function. A failure shows as -1 with its text in
  // error; on success error keeps what the caller had in it.
  try {
    return print();
  } catch (const std::exception& failure) {
    error = failure.what();
  } catch (...) {
    error = "The PDF file cannot be printed.";
  }
  return -1;
}

}  // namespace

// C linkage keeps the names unmangled, so that they can be looked up as plain text, and the
// visibility attribute exports them even when the module is built with hidden symbols.
#define QV_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

QV_MODULE_ENTRY int QvPdfPrintFile(const QString& pdf_path, QPrinter& printer, std::string& error) {
  // A lookup by name checks no types, so this ties the signature to the pointer type at compile
  // time. Changing one without the other stops the build.
  static_assert(std::is_same_v<decltype(&QvPdfPrintFile), qv::TPdfPrintFileFn>);
  return Guarded(error, [&] { return qv::PrintPdfPages(pdf_path, printer); });
}

QV_MODULE_ENTRY int QvPdfPrintFileWithDialog(const QString& pdf_path, QWidget* parent, std::string& error) {
  static_assert(std::is_same_v<decltype(&QvPdfPrintFileWithDialog), qv::TPdfPrintFileWithDialogFn>);
  return Guarded(error, [&] { return qv::PrintPdfPagesWithDialog(pdf_path, parent); });
}

// On success the caller owns one reference to the new control; on failure *object stays null.
QV_MODULE_ENTRY qv::HRESULT QvMakeReportViewer(qv::IUnknown** object) {
  static_assert(std::is_same_v<decltype(&QvMakeReportViewer), qv::TMakeReportViewerFn>);
  if (!object) return qv::E_POINTER;
  *object = nullptr;
  try {
    qv::ComPtr<qv::TReportViewerControl> control = qv::MakeComObject<qv::TReportViewerControl>();
    // QueryInterface adds the caller's reference before the local pointer releases its own on
    // return, so the control survives with a count of one.
    return control->QueryInterface(qv::IUnknown::kIID, reinterpret_cast<void**>(object));
  } catch (...) {
    // Every exception is reported with this one code; its text is not passed on.
    return qv::E_OUTOFMEMORY;
  }
}
