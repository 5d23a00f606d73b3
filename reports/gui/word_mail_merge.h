#pragma once
// The word-processor mail merge of scripts and of the merge button: a main document merged with
// a data file by the office's word processor, then shown, saved and printed as the option bits
// ask.
//
//   0x01  the merged document is opened in the desktop's word processor
//   0x02  it is saved to the destination
//   0x04  with 0x02: the save dialog asks for the destination first (Cancel saves nothing)
//   0x08  it is printed (the office makes a PDF, printed page by page)
//   0x10  with 0x08: the print dialog asks for the printer first (Cancel prints nothing)
//   0x20  no private copy is kept unless it is shown
//   0x40  nothing more: the office always ends with the merge
//
// What is shown or kept without being saved is a private copy (mode 0600 in the user's 0700
// folder "$XDG_CACHE_HOME/quorvia/merged").

#include <string>

class QWidget;

namespace qv {

namespace merge_bits {
inline constexpr int kShow = 0x01;
inline constexpr int kSave = 0x02;
inline constexpr int kSaveDialog = 0x04;
inline constexpr int kPrint = 0x08;
inline constexpr int kPrintDialog = 0x10;
inline constexpr int kClose = 0x20;
inline constexpr int kQuit = 0x40;
}  // namespace merge_bits

// Merges `main` with the data file `source` and does what `bits` ask; true once merged. The
// dialogs open over `parent`. Failures raise with the office's or the system's text.
bool WordMailMerge(const std::string& main, const std::string& source, const std::string& destination, int bits,
                   QWidget* parent = nullptr);

// The folder of the word-processor templates: the registry value "Templates" under
// "\Software\Quorvia, Inc.\Quorvia 2000\File Locations", else "quorvia/templates" in the
// user's application-data folder.
std::string WordTemplateFolder();
// The template of an object type's code: <code>.odt, .docx, .doc or .fodt in that folder, the
// first found; raises "No word-processor template for '<code>' in <folder>." when none is.
std::string WordTemplateOf(const std::string& code);

// Installs the merge for Ovra.MergeDoc, the word processor of the merge button and the merge
// data file generator.
void InstallWordMailMerge();

}  // namespace qv
