// The notebook report wizard's Run with the real report library, its Java VM and engine, on the
// demo's matters: the PDF the desktop is handed holds the title and every matter of the notebook,
// read back with PDFBox's text extraction in the same VM.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "automation/automation_unit.h"
#include "automation/column_object.h"
#include "automation/gui/application_object.h"
#include "automation/gui/notebook_object.h"
#include "config/gui/named_graphics.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_wizards.h"
#include "notebook/worksheet.h"
#include "platform/shell/desktop_opener.h"
#include "reports/gui/nb_report_wizard.h"
#include "reports/gui/please_wait_form.h"
#include "reports/gui/reporting_engine.h"
#include "reports/report_library.h"
#include "script/engine/type_lib_list.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/saved_reports_window.h"
#include "tests/notebook/configured_properties.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class TRecordingOpener : public desktop::IDesktopOpener {
public:
  int Open(const std::string& target) override {
    opened.push_back(target);
    return 0;
  }
  int Start(const std::string&, const std::vector<std::string>&, const std::string&) override { return 0; }
  std::string HandlerOf(const std::string&) override { return {}; }
  std::vector<std::string> opened;
};

// The text of a PDF file as PDFBox extracts it, in the VM the report library started.
std::string PdfText(const std::string& file) {
  using TGetCreated = jint (*)(JavaVM**, jsize, jsize*);
  auto created = reinterpret_cast<TGetCreated>(dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));
  if (!created) return "(no VM library)";
  JavaVM* vm = nullptr;
  jsize count = 0;
  if (created(&vm, 1, &count) != JNI_OK || count == 0) return "(no VM)";
  void* raw = nullptr;
  if (vm->GetEnv(&raw, JNI_VERSION_1_2) != JNI_OK) return "(thread not attached)";
  JNIEnv* env = static_cast<JNIEnv*>(raw);
  env->PushLocalFrame(16);
  jclass file_class = env->FindClass("java/io/File");
  jobject path = env->NewObject(file_class, env->GetMethodID(file_class, "<init>", "(Ljava/lang/String;)V"),
                                env->NewStringUTF(file.c_str()));
  jclass document_class = env->FindClass("org/apache/pdfbox/pdmodel/PDDocument");
  jclass stripper_class = env->FindClass("org/apache/pdfbox/text/PDFTextStripper");
  std::string text = "(PDFBox failed)";
  if (document_class && stripper_class) {
    jobject document = env->CallStaticObjectMethod(
        document_class,
        env->GetStaticMethodID(document_class, "load", "(Ljava/io/File;)Lorg/apache/pdfbox/pdmodel/PDDocument;"), path);
    jobject stripper = env->NewObject(stripper_class, env->GetMethodID(stripper_class, "<init>", "()V"));
    if (document && stripper) {
      auto result = static_cast<jstring>(env->CallObjectMethod(
          stripper,
          env->GetMethodID(stripper_class, "getText", "(Lorg/apache/pdfbox/pdmodel/PDDocument;)Ljava/lang/String;"),
          document));
      if (result) {
        const char* chars = env->GetStringUTFChars(result, nullptr);
        text = chars;
        env->ReleaseStringUTFChars(result, chars);
      }
      env->CallVoidMethod(document, env->GetMethodID(document_class, "close", "()V"));
    }
  }
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
  }
  env->PopLocalFrame(nullptr);
  return text;
}

class ReportEngineRunTest : public testing_support::ConfiguredProperties<testing_support::MainWindowFixture> {
protected:
  bool Desktop() const override { return true; }
  void InstallMore() override {
    InstallNotebookAutomation();
    InstallApplicationAutomation();
    InstallColumnObjects();
    InstallProgramTypeLib();
    InstallNamedGraphics();
    // The program's own folder holds the library, its lib/ and the link to the JDK; a test
    // finds the JDK through JAVA_HOME.
    setenv("JAVA_HOME", QV_JDK_HOME, 1);
    LoadReportingLibrary(QV_PROGRAM_BINARY_DIR);
    ASSERT_TRUE(ReportingLibraryLoaded());
    SetProcessReportingLibrary(&library_);
    InstallReportProgressHook();
    InstallNotebookReportWizard();
    previous_opener_ = desktop::SetDesktopOpener(&opened_);
  }
  void WindowsClosed() override {
    wizard_.reset();
    testing_support::FlushEvents();
    ReleaseDeferredAutoObjects(true);
  }
  void UninstallMore() override {
    desktop::SetDesktopOpener(previous_opener_);
    NotebookWizards().report = {};
    InstallReportProgressHook(false);
    SetProcessReportingLibrary(nullptr);
    // The library stays loaded: the VM it started stays in the process.
    InstallOwnTypeLib({});
  }
  TQvConfiguration& Session() const { return *window_->Configuration(); }

  TReportingLibrary library_{fs::temp_directory_path().string() + "/"};
  TRecordingOpener opened_;
  desktop::IDesktopOpener* previous_opener_ = nullptr;
  std::unique_ptr<TNBReportWizard> wizard_;
};

INSTANTIATE_TEST_SUITE_P(Demo, ReportEngineRunTest, ::testing::ValuesIn(testing_support::MainWindowCases()),
                         testing_support::MainWindowName);

TEST_P(ReportEngineRunTest, TheWizardsRunWritesThePdfOfTheNotebooksMatters) {
  window_->OpenWorksheet(testing_support::kMattersWorksheet, 0);
  testing_support::FlushEvents();
  ASSERT_FALSE(OpenNotebooks().empty());
  TDataSectionSet* set = OpenNotebooks().front()->SectionSet();
  ASSERT_NE(set, nullptr);
  testing_support::FindMattersIn(*set, {1, 2, 3});
  TDataGrid& header = *set->GetHeaderGrid();
  ASSERT_EQ(header.GetRecordCount(), 3);
  const int number = header.GetColumnIndex("matter_number");
  ASSERT_GE(number, 0);
  std::vector<std::string> numbers;
  for (int record = 0; record < 3; ++record) numbers.push_back(header.GetCellText(number, record));

  wizard_ = std::make_unique<TNBReportWizard>(nullptr, Session());
  wizard_->Attach(*set, false);
  wizard_->eTitle->setText("Matters from the engine");
  // A few columns: every one of the header's would leave the numbers too narrow to print whole.
  wizard_->OptionsAt(0).SetColumns({"matter_number", "matter_name", "status"});
  wizard_->ExecuteShow(false);
  ASSERT_EQ(opened_.opened.size(), 1u) << "the report is handed to the desktop";
  const std::string pdf = opened_.opened.front();
  EXPECT_EQ(fs::path(pdf).extension(), ".PDF");  // the format names the extension
  ASSERT_TRUE(fs::exists(pdf));
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Matters from the engine"), std::string::npos) << text;
  for (const std::string& matter : numbers)
    EXPECT_NE(text.find(matter), std::string::npos) << matter << " in\n" << text;
  EXPECT_NE(text.find("Page 1 of"), std::string::npos) << text;
  std::error_code ignored;
  fs::remove(pdf, ignored);
}

TEST_P(ReportEngineRunTest, TheDemosOpenMattersByNumberBecomesAPdfOfTheOpenMatters) {
  // Reports > Saved Reports > Public Reports > "Open Matters by Number", as its button runs it.
  answer_ = mrNo;  // not on an active notebook: the report opens its own
  TMainWindowSavedReports reports(*window_);
  reports.Reports().RunSavedReport(1, "ReportsSavedReport1");
  testing_support::FlushEvents();
  ASSERT_EQ(opened_.opened.size(), 1u) << "the report is handed to the desktop";
  const std::string text = PdfText(opened_.opened.front());
  for (const char* expected : {"Open Matters", "Search: ", "Number", "Total ("})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  // Every open matter of the demo, and no other.
  const Variant open = Scalar("select count(*) from matter where status = 'Open'");
  EXPECT_NE(text.find("Total (" + std::to_string(open.ToInt()) + ")"), std::string::npos) << text;
  std::error_code ignored;
  fs::remove(opened_.opened.front(), ignored);
}

}  // namespace
}  // namespace qv
