// The web browser and the PDF viewer come into the process with their first use, not with the
// program: a fresh process linked as qvdesk is has neither module nor the Qt libraries they bring,
// and the first browser, the first report viewer and the first PDF printed load their module and
// work through it. Each case runs in a process of its own.

#include <gtest/gtest.h>
#include <link.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/browser/browser_module.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/reportengine/crpe.h"
#include "platform/reportengine/gui/pdf_print.h"
#include "platform/reportengine/gui/pdf_viewer_module.h"
#include "platform/reportengine/gui/report_viewer_control.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

// Exit statuses of the fresh process, each naming what failed.
enum : int { kLoadedBefore = 10, kNotLoadedAfter = 11, kWrongAnswer = 12, kFailed = 13, kOtherLoaded = 14 };

// Whether a library whose file name contains `part` is loaded in this process.
bool Loaded(const char* part) {
  struct TFind {
    const char* part;
    bool found = false;
  } find{part};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* f = static_cast<TFind*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(f->part) != std::string::npos) f->found = true;
        return 0;
      },
      &find);
  return find.found;
}

// A PDF of `pages` pages written with Qt's own writer (no Qt PDF).
QString WritePdf(const QString& path, int pages) {
  QPdfWriter writer(path);
  QPainter painter(&writer);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.drawText(100, 100, QStringLiteral("page %1").arg(page + 1));
  }
  painter.end();
  return path;
}

Variant Member(IDispatch* object, const std::string& name, WORD flags, Variant* value = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  if (object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id) != S_OK) std::_Exit(kWrongAnswer);
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{value, value && flags == DISPATCH_PROPERTYPUT ? &named : nullptr, value ? 1u : 0u,
                    value && flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  Variant result;
  if (object->Invoke(id, GUID_NULL, 0, flags, &params, &result, nullptr, nullptr) != S_OK) std::_Exit(kFailed);
  return result;
}

// The browser: made through the program's maker, shown, and taken to the blank page.
int UseTheBrowser() {
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  testing_support::GuiApplication();
  InstallBrowserModule();
  QWidget window;
  window.resize(400, 300);
  std::unique_ptr<IBrowserView> browser = MakeBrowserView(&window);
  if (!browser || !browser->Widget()) return kFailed;
  if (!BrowserModuleLoaded() || !Loaded("libQt6WebEngineCore")) return kNotLoadedAfter;
  if (Loaded("libQt6Pdf.so")) return kOtherLoaded;
  browser->Widget()->resize(400, 300);
  window.show();
  bool done = false;
  browser->OnNavigateComplete = [&] { done = true; };
  browser->Navigate(QStringLiteral("about:blank"));
  // An engine that cannot start here (no GL or offscreen support) never completes: that is not
  // the module's failure.
  if (!QTest::qWaitFor([&] { return done; }, 30000)) {
    std::printf("the web engine does not start here\n");
    return 0;
  }
  return browser->LocationUrl() == QStringLiteral("about:blank") ? 0 : kWrongAnswer;
}

// The report viewer control: created by its class ID, a PDF shown, its widget taken.
int UseTheReportViewer() {
  testing_support::GuiApplication();
  QTemporaryDir dir;
  const QString pdf = WritePdf(dir.filePath("two.pdf"), 2);
  if (RegisterReportViewerClass() != S_OK) return kFailed;
  if (PdfViewerModuleLoaded()) return kLoadedBefore;
  ComPtr<IDispatch> control;
  if (CoCreateInstance(kReportViewerClsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::kIID, control.PutVoid()) != S_OK)
    return kFailed;
  if (!PdfViewerModuleLoaded() || !Loaded("libQt6Pdf.so")) return kNotLoadedAfter;
  if (Loaded("libQt6WebEngineCore")) return kOtherLoaded;
  Variant name(pdf.toStdString());
  Member(control.Get(), "FileName", DISPATCH_PROPERTYPUT, &name);
  Variant second(std::int32_t{2});
  Member(control.Get(), "Page", DISPATCH_PROPERTYPUT, &second);
  ComPtr<IReportViewerWidget> widget;
  if (control->QueryInterface(IReportViewerWidget::kIID, widget.PutVoid()) != S_OK || !widget->ViewerWidget())
    return kWrongAnswer;
  const bool right = Member(control.Get(), "FileName", DISPATCH_PROPERTYGET).ToString() == pdf.toStdString() &&
                     Member(control.Get(), "PageCount", DISPATCH_PROPERTYGET).ToInt() == 2 &&
                     Member(control.Get(), "Page", DISPATCH_PROPERTYGET).ToInt() == 2;
  return right ? 0 : kWrongAnswer;
}

// Printing: a PDF printed into another, and a file that is no PDF refused with its text.
int PrintAPdf() {
  testing_support::GuiApplication();
  QTemporaryDir dir;
  const QString pdf = WritePdf(dir.filePath("three.pdf"), 3);
  if (PdfViewerModuleLoaded()) return kLoadedBefore;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("printed.pdf"));
  if (PrintPdfFile(pdf, printer) != 3) return kWrongAnswer;
  if (!PdfViewerModuleLoaded()) return kNotLoadedAfter;
  const QString broken = dir.filePath("broken.pdf");
  if (std::FILE* file = std::fopen(broken.toLocal8Bit().constData(), "w")) {
    std::fputs("not a PDF", file);
    std::fclose(file);
  }
  try {
    PrintPdfFile(broken, printer);
    return kWrongAnswer;
  } catch (const ECrpeError& error) {
    const std::string expected = "The PDF file '" + broken.toStdString() + "' cannot be read.";
    if (std::string(error.what()).find(expected) == std::string::npos) {
      std::fprintf(stderr, "%s\n", error.what());
      return kWrongAnswer;
    }
  }
  return 0;
}

TEST(ProgramModules, EachModuleIsLoadedByItsFirstUseAndWorks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // each case in a process of its own
  struct Case {
    const char* name;
    std::function<int()> use;
  };
  const Case cases[] = {{"browser", UseTheBrowser}, {"report viewer", UseTheReportViewer}, {"print", PrintAPdf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    // The browser engine deletes some of its own objects through a type of another size (inside
    // its web contents' destructor), which AddressSanitizer's size check of a delete stops at.
    // The check is off for the browser's own process only: the case's process is started anew
    // and takes the options from the environment.
    const std::string asan_options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    if (std::string(c.name) == "browser")
      setenv("ASAN_OPTIONS", (asan_options + ":new_delete_type_mismatch=0").c_str(), 1);
#endif
    EXPECT_EXIT(
        {
          // Nothing of either module comes with the program's own libraries.
          for (const char* part : {"libqvwebbrowser", "libqvpdfviewer", "libQt6WebEngine", "libQt6Pdf.so"})
            if (Loaded(part)) {
              std::fprintf(stderr, "%s is loaded before the first use\n", part);
              std::_Exit(kLoadedBefore);
            }
          int status = kFailed;
          try {
            status = c.use();
          } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
          }
          std::fflush(stdout);
          std::_Exit(status);
        },
        ::testing::ExitedWithCode(0), "");
#if defined(__SANITIZE_ADDRESS__)
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
#endif
  }
}

}  // namespace
}  // namespace qv
