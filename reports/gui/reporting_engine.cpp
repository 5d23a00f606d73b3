// The report engine's start per session, the custom logo and the report runs.

#include "reports/gui/reporting_engine.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "automation/auto_object_factory.h"
#include "automation/gui/application_object.h"
#include "automation/gui/report_application.h"
#include "config/gui/named_graphics.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "foundation/trace_service.h"
#include "notebook/notebook_wizards.h"
#include "platform/rtl/exceptions.h"
#include "reports/gui/please_wait_form.h"
#include "reports/report_library.h"
#include "shell/debugging.h"
#include "shell/main_window/embedding.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

// Rethrowing is the way to get at the type behind an exception_ptr. Anything not derived from
// std::exception has no text to read and becomes "Unknown error".
std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// Frees the progress form and gives the cursor back on every way out of the start.
class TStartProgress {
public:
  explicit TStartProgress(QWidget* owner) : form_(new TPleaseWaitForm(owner, false)) {
    form_->SetMessage("Initializing reporting engine...");
    form_->SetPosition(0);
    form_->show();
    // Lets the form appear and paint now, since the start that follows blocks this thread between
    // its steps.
    QApplication::processEvents();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TStartProgress() {
    // Deleting is harmless if the form has already gone, because the pointer is then null. The
    // cursor is restored once, matching the single override in the constructor.
    delete form_.data();
    QGuiApplication::restoreOverrideCursor();
  }
  TStartProgress(const TStartProgress&) = delete;
  TStartProgress& operator=(const TStartProgress&) = delete;

  void SetPosition(int position) {
    if (form_) form_->SetPosition(position);
  }

private:
  // Turns null by itself when the form is destroyed elsewhere, for instance along with its owner.
  // SetPosition and the destructor both depend on this.
  QPointer<TPleaseWaitForm> form_;
};

// Runs `call`, raising its failure again as a plain error with the same message after noting it
// in the trace's exception trail.
template <class F>
void Noted(TTraceSection& section, F&& call) {
  try {
    call();
  } catch (...) {
    const std::string message = MessageOf(std::current_exception());
    section.Fail(message);
    throw Exception(message);
  }
}

// Owns a GIF being written together with its file descriptor, so that each way out of WriteGifFile
// closes the descriptor once.
class TGifFile {
public:
  explicit TGifFile(int fd) {
    int error = 0;
    gif_ = EGifOpenFileHandle(fd, &error);
    // On success the descriptor belongs to the GIF handle and is closed with it. On failure nobody
    // else would close it, so it is closed here.
    if (!gif_) close(fd);
  }
  ~TGifFile() { Close(); }
  TGifFile(const TGifFile&) = delete;
  TGifFile& operator=(const TGifFile&) = delete;
  GifFileType* get() const { return gif_; }
  // Reports whether the file was completed, which the destructor cannot do. The handle is cleared
  // whatever the outcome, so the destructor does not close it a second time. With no open handle
  // the answer is true, so a caller must track a failed open itself.
  bool Close() {
    if (!gif_) return true;
    int error = 0;
    const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
    gif_ = nullptr;
    return closed;
  }

private:
  GifFileType* gif_ = nullptr;
};

// Writes the configured logo to `file` and tells the library its path and pixel size. SetLogoInfo
// comes last, so the library hears of the logo only after the file has been written and could be
// opened.
void HandOverLogo(TQvConfiguration& session, TEmbedding* window, const std::string& file) {
  const std::unique_ptr<QImage> logo = GetBitmapProperty(session, kReportCustomLogo);
  if (!logo) throw Exception("The report logo \"" + std::string(kReportCustomLogo) + "\" cannot be read.");
  WriteGifFile(*logo, file);
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Exception("Cannot open file \"" + file + "\". " + std::strerror(errno));
  // The window takes over the open descriptor, which keeps referring to this copy even if another
  // file is later renamed over the path. Without a window nobody can hold it, so it is closed at
  // once.
  if (window)
    window->HoldFile(fd);
  else
    close(fd);
  reporting_library::SetLogoInfo(file, logo->width(), logo->height());
}

}  // namespace

void WriteGifFile(const QImage& image, const std::string& file) {
  const std::filesystem::path target(file);
  // The temporary file sits in the target's own folder because rename cannot move a file across
  // file systems. mkstemp replaces the six X characters in place, hence the writable string.
  std::string temporary = (target.parent_path() / (target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw Exception("Cannot create file \"" + file + "\". " + std::strerror(errno));
  const QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
  const QList<QRgb> colours = indexed.colorTable();
  // A GIF colour table must have a power of two entries, so this finds the smallest fitting
  // exponent from 1 to 8. Five colours give 3 bits and a table of 8, whose last three entries stay
  // black.
  int bits = 1;
  while ((1 << bits) < colours.size() && bits < 8) ++bits;
  std::vector<GifColorType> palette(static_cast<std::size_t>(1 << bits), GifColorType{0, 0, 0});
  for (qsizetype i = 0; i < colours.size() && i < 256; ++i)
    palette[static_cast<std::size_t>(i)] =
        GifColorType{static_cast<GifByteType>(qRed(colours[i])), static_cast<GifByteType>(qGreen(colours[i])),
                     static_cast<GifByteType>(qBlue(colours[i]))};
  bool written = false;
  {
    TGifFile gif(fd);
    ColorMapObject* map = GifMakeMapObject(1 << bits, palette.data());
    written = gif.get() && map &&
              EGifPutScreenDesc(gif.get(), indexed.width(), indexed.height(), bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif.get(), 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    // EGifPutLine needs a writable buffer, while the image's rows are constant. Just width() bytes
    // are copied, since Qt pads each row to a multiple of four: a row 10 pixels wide takes up 12
    // bytes.
    std::vector<GifPixelType> line(static_cast<std::size_t>(indexed.width()));
    for (int y = 0; written && y < indexed.height(); ++y) {
      const uchar* row = indexed.constScanLine(y);
      std::copy(row, row + indexed.width(), line.begin());
      written = EGifPutLine(gif.get(), line.data(), indexed.width()) == GIF_OK;
    }
    // Close stands first so that it runs even after an earlier failure. It also finishes the file,
    // so its result counts towards success and it must come before the rename.
    written = gif.Close() && written;
    GifFreeMapObject(map);
  }
  // The rename happens only for a completely written file; until then an earlier file under this
  // name stays as it was.
  if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
    // Read before the removal, which may itself change errno.
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    throw Exception("Cannot create file \"" + file + "\". " + reason);
  }
}

TReportingLibrary::TReportingLibrary(std::string program_folder)
    : program_folder_(program_folder.empty() ? ProgramFolder() : std::move(program_folder)) {}

bool TReportingLibrary::Loaded() const { return ReportingLibraryLoaded(); }

// Loaded is tested first, so the library is not called when it is not there.
bool TReportingLibrary::ReportingAvailable() { return Loaded() && reporting_library::ReportingAvailable(); }

std::string TReportingLibrary::LogoFile() const {
  const std::string data = ApplicationDataPath();
  // Plain joining, which is why program_folder_ has to end in "/".
  if (data.empty()) return program_folder_ + "ReportCustomLogo.gif";
  const std::filesystem::path folder = std::filesystem::path(data) / "quorvia";
  std::error_code error;
  // The error code form keeps this from raising. If the folder could not be made, WriteGifFile
  // fails later when it creates its temporary file, and that error names the path.
  std::filesystem::create_directories(folder, error);
  return (folder / "ReportCustomLogo.gif").string();
}

// Runs in a fixed order: type library, Java home and engine, then the logo. The started flag is
// set after all of them, so a start that raised is tried again on the next call. A session whose
// main window is not a TEmbedding has nowhere to keep the flag and goes through the start each
// time.
void TReportingLibrary::InitReportingEngine(TQvConfiguration& session) {
  auto* window = dynamic_cast<TEmbedding*>(session.MainWindow());
  if (window && window->ReportEngineStarted()) return;
  TStartProgress progress(window);
  TTraceSection section("Initializing reporting engine");
  if (!Loaded()) {
    section.Fail(kReportingLibraryNotAvailable);
    throw Exception(kReportingLibraryNotAvailable);
  }
  reporting_library::SetQvReportingTypeLib(QvTypeLib().Get());
  const std::string java_home = FindJavaHome(program_folder_);
  progress.SetPosition(25);
  Noted(section, [&] { reporting_library::InitReporting(java_home, IsStandaloneStart()); });
  progress.SetPosition(75);
  // A session without a configured logo skips this step, but a logo that is configured and cannot
  // be read or written makes the whole start fail.
  if (reporting_library::ReportingAvailable() && HasBitmap(session, kReportCustomLogo))
    Noted(section, [&] { HandOverLogo(session, window, LogoFile()); });
  if (window) window->SetReportEngineStarted(true);
  progress.SetPosition(100);
}

std::string TReportingLibrary::GenerateDesign(const std::string& options, IDispatch* application) {
  return reporting_library::GenerateDesign(options, application);
}

void TReportingLibrary::GenerateDesignAndRunReport(const std::string& options, TQvApplication& application,
                                                   const std::string& output_file, const std::string& format,
                                                   const std::string& user_name) {
  // The local reference keeps the forwarder alive for the whole run. The guard is declared after
  // it, so the modal state ends before the forwarder is released.
  const ComPtr<report::IQvReportApplication> face = MainThreadReportApplication(application);
  TModalStateGuard modal(nullptr);
  reporting_library::GenerateDesignAndRunReport(options, face.Get(), output_file, format, user_name);
}

void TReportingLibrary::GenerateReport(const std::string& report, TQvApplication& application,
                                       const std::string& output_file, const std::string& format,
                                       const std::string& user_name) {
  const ComPtr<report::IQvReportApplication> face = MainThreadReportApplication(application);
  // The guard covers just the library call and ends on a failure as well, so the windows do not
  // stay modal.
  TModalStateGuard modal(nullptr);
  reporting_library::GenerateReport(report, face.Get(), output_file, format, user_name);
}

void TReportingLibrary::CancelReport() { reporting_library::CancelReport(); }

// A missing library is raised inside the try so that it gets the same prefix as other failures:
// "Could not initialize the report engine: Reporting library not available".
void StartReportEngine(TQvConfiguration& session) {
  try {
    IReportingLibrary* library = ProcessReportingLibrary();
    if (!library) throw Exception(kReportingLibraryNotAvailable);
    library->InitReportingEngine(session);
  } catch (...) {
    throw Exception("Could not initialize the report engine: " + MessageOf(std::current_exception()));
  }
}

void InstallReportEngineStartForWizard() {
  TNotebookWizards& wizards = NotebookWizards();
  // A wizard already installed is kept, and a second call changes nothing.
  if (wizards.report) return;
  wizards.report = [](TQvConfiguration& session) -> std::shared_ptr<INotebookReportWizard> {
    StartReportEngine(session);
    // Null tells the caller that there is no wizard. A failed start never gets here, since its
    // exception passes straight to the caller.
    return nullptr;
  };
}

}  // namespace qv
