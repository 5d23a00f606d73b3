#include "shell/clipboard_formats.h"

#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr TClipboardFormat kFormats[] = {
    {"Embedded Object", "application/x-qv-embedded-object"},
    {"Link Source", "application/x-qv-link-source"},
    {"Qv Grid", "application/x-qv-grid"},
    {"Qv Grid Ref", "application/x-qv-grid-ref"},
    {"CSV", "text/csv"},
};

bool& Registered() {
  static bool registered = false;
  return registered;
}

}  // namespace

void RegisterClipboardFormats() { Registered() = true; }

bool ClipboardFormatsRegistered() { return Registered(); }

std::string ClipboardFormatMimeType(std::string_view name) {
  for (const TClipboardFormat& format : kFormats)
    if (SameText(name, format.name)) return format.mime_type;
  return {};
}

}  // namespace qv
