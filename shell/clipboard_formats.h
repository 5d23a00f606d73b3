#pragma once
// The program's clipboard and drag formats: the names the grids and the drop target use, each
// with the MIME type it travels as on this platform. Registered once per process by the first
// login completion; the grids read the MIME types from here.

#include <string>
#include <string_view>

namespace qv {

struct TClipboardFormat {
  const char* name;
  const char* mime_type;
};

// Registers the formats "Embedded Object", "Link Source", "Qv Grid", "Qv Grid Ref" and "CSV";
// a second call changes nothing.
void RegisterClipboardFormats();
// Whether RegisterClipboardFormats has run.
bool ClipboardFormatsRegistered();
// The MIME type of format `name` (compared without regard to case); empty for an unknown name.
std::string ClipboardFormatMimeType(std::string_view name);

}  // namespace qv
