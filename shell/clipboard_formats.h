#pragma once
// The program's clipboard and drag formats: the names the grids and the drop target use, each
// with the number it is registered under and the MIME type it travels as on this platform.
// Registered once per process by the first login completion; the grids read the MIME types
// from here.
//
// Registered formats are numbered from kFirstRegisteredFormat up, in the order of the table:
// "Embedded Object", "Link Source", "Qv Grid", "Qv Grid Ref", "CSV".

#include <optional>
#include <string>
#include <string_view>

class QMimeData;

namespace qv {

struct TClipboardFormat {
  const char* name;
  const char* mime_type;
};

// The number of the first registered format; the numbers below it are the standard formats.
constexpr int kFirstRegisteredFormat = 0xC000;

// Registers the formats "Embedded Object", "Link Source", "Qv Grid", "Qv Grid Ref" and "CSV";
// a second call changes nothing.
void RegisterClipboardFormats();
// Whether RegisterClipboardFormats has run.
bool ClipboardFormatsRegistered();
// The MIME type of format `name` (compared without regard to case); empty for an unknown name.
std::string ClipboardFormatMimeType(std::string_view name);
// The number of format `name` (compared without regard to case); 0 for an unknown name.
int ClipboardFormatNumber(std::string_view name);
// The number of format `name` (compared without regard to case): the table's number, else the
// number it was given by an earlier call, else a new one after the table's (0 for an empty
// name or when the numbers ran out). Other programs' formats travel as MIME type `name`.
int RegisterClipboardFormat(std::string_view name);
// The name of registered format `number`; empty for a number that is neither the table's nor
// one RegisterClipboardFormat gave.
std::string RegisteredClipboardFormatName(int number);

// The value text of clipboard or drag data: its "Qv Grid" data, else its plain text, cut at
// the first zero byte; nothing without either. `internal` (when given) tells whether the text
// came from "Qv Grid".
std::optional<std::string> GridTextOfMimeData(const QMimeData* data, bool* internal = nullptr);

}  // namespace qv
