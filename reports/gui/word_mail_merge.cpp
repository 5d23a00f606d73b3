/*
 * Turns a main document and a data file into merged documents and shows, saves or prints them as
 * option bits ask. WordMailMerge checks both inputs, settles every output path and collects one
 * job per output; the office then gets the whole list in a single call, and printing and opening
 * follow only after it. Outputs that nobody named go to a per-user private folder. Templates are
 * found by code in a folder taken from the registry or the application data, and
 * InstallWordMailMerge registers all this with the scripts and the word-processor face.
 */
#include "reports/gui/word_mail_merge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QPrinter>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "config/qv_configuration.h"
#include "controls/merge_file_generator.h"
#include "controls/word_processor_face.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "platform/reportengine/gui/pdf_print.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_system.h"
#include "reports/office/merge_data_generator.h"
#include "reports/office/office_merge.h"
#include "script/host/shell_open_document.h"
#include "script/ovra/office_builtins.h"
#include "shell/debugging.h"

namespace qv {

namespace {

constexpr const char* kFileLocations = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\File Locations";

// A dot before the last slash belongs to a folder, so "/a.b/letter" has no extension, while
// "/a/letter.odt" gives ".odt" with its dot.
std::string Extension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string extension = Extension(name);
  return name.substr(0, name.size() - extension.size());
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The user's private folder of merged documents, made with mode 0700.
std::string PrivateFolder() {
  std::string base;
  // Only absolute paths count. A relative XDG_CACHE_HOME is passed over in favour of HOME, so the
  // folder never depends on the working directory.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
    base = cache;
  else if (const char* home = std::getenv("HOME"); home && *home == '/')
    base = std::string(home) + "/.cache";
  if (base.empty()) throw Exception("There is no folder for the user's merged documents.");
  const std::string folder = base + "/quorvia/merged";
  if (const int error = MakeFolders(folder, 0700); error != 0) RaiseLastOSError(error, folder);
  // The mode is set again here because a folder that already existed may carry a wider one.
  if (::chmod(folder.c_str(), 0700) != 0) RaiseLastOSError(errno, folder);
  return folder;
}

// A private file of the folder for `name` and `extension`, none of that name left there.
std::string PrivateFile(const std::string& folder, const std::string& name, const std::string& extension) {
  const std::string path = folder + "/" + (name.empty() ? std::string("merged") : name) + extension;
  // Removing the old name first means the merge writes a new file, not through a link or into an
  // earlier copy. A name that was not there is no error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) RaiseLastOSError(errno, path);
  return path;
}

QWidget* DialogParent(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }

void OpenOnDesktop(const std::string& path) {
  ShellOpenDocument(nullptr, path, Variant::Missing(), true, Variant::Missing(), Variant::Missing(),
                    Variant::Missing());
}

}  // namespace

bool WordMailMerge(const std::string& main, const std::string& source, const std::string& destination, int bits,
                   QWidget* parent) {
  using namespace merge_bits;
  // Both inputs are checked before any dialog opens, so the user is not asked for a destination in
  // vain.
  if (!IsFile(main)) throw Exception("The main document '" + main + "' does not exist.");
  if (!IsFile(source)) throw Exception("The data file '" + source + "' does not exist.");
  // Where the merged document is saved: the destination, or what the save dialog gave.
  std::string saved;
  if (bits & kSave) {
    if (bits & kSaveDialog) {
      const QString chosen = QFileDialog::getSaveFileName(DialogParent(parent), QStringLiteral("Save As"),
                                                          QString::fromStdString(destination),
                                                          QStringLiteral("Documents (*.odt *.docx *.doc *.pdf *.rtf)"));
      // Cancel gives an empty name. From here on that counts as not saved, so the rules for the
      // private copy apply.
      saved = chosen.toStdString();
    } else {
      if (destination.empty()) throw Exception("The merged document has no destination to be saved to.");
      saved = destination;
    }
    // A name typed without an extension follows a .docx main document; any other main document
    // makes it .odt, so "letter" with "form.doc" becomes "letter.odt".
    if (!saved.empty() && Extension(saved).empty()) saved += Extension(main) == ".docx" ? ".docx" : ".odt";
  }
  const bool show = (bits & kShow) != 0;
  const bool print = (bits & kPrint) != 0;
  std::vector<TOfficeMerge> merges;
  if (!saved.empty()) merges.push_back({main, source, saved});
  // A private copy is shown when nothing was saved, and kept unless 0x20 asks for none.
  std::string copy;
  std::string folder;
  const auto private_folder = [&folder] {
    if (folder.empty()) folder = PrivateFolder();
    return folder;
  };
  // With no bits at all a copy is still made and kept. With kClose alone there is none, and with
  // kShow and kClose there is one, since something must be opened.
  if (saved.empty() && (show || !(bits & kClose))) {
    const std::string extension = Extension(main) == ".docx" || Extension(main) == ".doc" ? Extension(main) : ".odt";
    copy = PrivateFile(private_folder(), BaseName(main), extension);
    merges.push_back({main, source, copy});
  }
  std::string pdf;
  if (print) {
    pdf = PrivateFile(private_folder(), BaseName(main) + "-print", ".pdf");
    merges.push_back({main, source, pdf});
  }
  // Declared before the merge so that the PDF also goes when merging or printing raises. It refers
  // to `pdf`, which is declared earlier and therefore outlives it; an empty path means nothing was
  // printed.
  struct TRemovePdf {
    const std::string& path;
    ~TRemovePdf() {
      if (!path.empty()) ::unlink(path.c_str());
    }
  } remove_pdf{pdf};
  // The list can be empty, for example with kClose alone.
  OfficeMerge(merges);
  if (!copy.empty()) ::chmod(copy.c_str(), 0600);
  if (print) {
    if (bits & kPrintDialog) {
      PrintPdfFileWithDialog(QString::fromStdString(pdf), DialogParent(parent));
    } else {
      // Without the dialog, a default-constructed QPrinter stands for the system's default
      // printer.
      QPrinter printer(QPrinter::HighResolution);
      PrintPdfFile(QString::fromStdString(pdf), printer);
    }
  }
  if (show) OpenOnDesktop(saved.empty() ? copy : saved);
  return true;
}

std::string WordTemplateFolder() {
  TRegistry registry;
  // An absent or empty value falls through to the application-data folder. Trailing slashes are
  // cut, but a lone "/" stays.
  if (registry.OpenKeyReadOnly(kFileLocations) && registry.ValueExists("Templates")) {
    std::string folder = registry.ReadString("Templates");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!folder.empty()) return folder;
  }
  return ApplicationDataPath() + "/quorvia/templates";
}

std::string WordTemplateOf(const std::string& code) {
  const std::string folder = WordTemplateFolder();
  // A code names a file of the folder, never another place.
  if (!code.empty() && code.find('/') == std::string::npos && code != "." && code != "..") {
    // The order decides when several files share the code: "invoice.odt" wins over "invoice.docx".
    for (const char* extension : {".odt", ".docx", ".doc", ".fodt"}) {
      const std::string path = folder + "/" + code + extension;
      if (IsFile(path)) return path;
    }
  }
  throw Exception("No word-processor template for '" + code + "' in " + folder + ".");
}

void InstallWordMailMerge() {
  // No parent is passed on, so the dialogs of a scripted merge open over the active window.
  ovra::SetMailMergeHandler([](const std::string& main, const std::string& source, const std::string& destination,
                               int bits) { return WordMailMerge(main, source, destination, bits); });
  TWordProcessorFace face;
  face.MergeTemplate = [](const std::string& code, const std::string& data_file) {
    WordMailMerge(WordTemplateOf(code), data_file, {}, merge_bits::kShow);
  };
  face.NewDocument = [](const std::string& code) {
    const std::string template_path = WordTemplateOf(code);
    // The name comes from the code alone, so each new document of a code takes the place of the
    // previous copy.
    const std::string copy = PrivateFile(PrivateFolder(), code + "-new", Extension(template_path));
    std::error_code error;
    std::filesystem::copy_file(template_path, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) RaiseLastOSError(error.value(), copy);
    ::chmod(copy.c_str(), 0600);
    OpenOnDesktop(copy);
  };
  SetWordProcessorFace(std::move(face));
  SetMergeFileGeneratorMaker([](TQvConfiguration* session, const std::string& database) {
    // The generator takes the session by reference, so a null pointer has to be refused before it
    // is dereferenced.
    if (!session) throw Exception("The merge data file needs a session.");
    return NewKfdMergeFileGenerator(*session, database);
  });
}

}  // namespace qv
