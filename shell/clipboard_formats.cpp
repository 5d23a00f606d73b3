/*
 * Maps format names to numbers and MIME types from a fixed table, and numbers further names at run
 * time. Those names sit in one process-wide list behind a mutex; a name's place in the list yields
 * its number, so names are only ever appended. GridTextOfMimeData uses the table to prefer the
 * program's own grid text to plain text.
 */
#include "shell/clipboard_formats.h"

#include <QMimeData>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/rtl/text.h"

namespace qv {

namespace {

// The registered formats; a row's number is kFirstRegisteredFormat plus its index.
constexpr TClipboardFormat kFormats[] = {
    {"Embedded Object", "application/x-qv-embedded-object"},
    {"Link Source", "application/x-qv-link-source"},
    {"Qv Grid", "application/x-qv-grid"},
    {"Qv Grid Ref", "application/x-qv-grid-ref"},
    {"CSV", "text/csv"},
};

// Returns a pointer into kFormats, because ClipboardFormatNumber subtracts the table's start from
// it to get the row.
const TClipboardFormat* FindFormat(std::string_view name) {
  for (const TClipboardFormat& format : kFormats)
    if (SameText(name, format.name)) return &format;
  return nullptr;
}

// Names registered at run time (RegisterClipboardFormat), numbered after the table.
std::vector<std::string>& OtherNames() {
  static std::vector<std::string> names;
  return names;
}

std::mutex& OtherNamesLock() {
  static std::mutex lock;
  return lock;
}

bool& Registered() {
  static bool registered = false;
  return registered;
}

}  // namespace

void RegisterClipboardFormats() { Registered() = true; }

bool ClipboardFormatsRegistered() { return Registered(); }

std::string ClipboardFormatMimeType(std::string_view name) {
  const TClipboardFormat* format = FindFormat(name);
  return format ? format->mime_type : std::string();
}

// Looks in the table only, so a name added by RegisterClipboardFormat gives 0 here. "csv" is row 4
// and gives 0xC004.
int ClipboardFormatNumber(std::string_view name) {
  const TClipboardFormat* format = FindFormat(name);
  return format ? kFirstRegisteredFormat + static_cast<int>(format - kFormats) : 0;
}

int RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  if (const int number = ClipboardFormatNumber(name); number != 0) return number;
  const std::lock_guard guard(OtherNamesLock());
  std::vector<std::string>& names = OtherNames();
  std::size_t index = 0;
  while (index < names.size() && !SameText(names[index], name)) ++index;
  if (index == names.size()) {
    // Numbers end at 0xFFFF. After the five table rows the first added name gets 0xC005; once the
    // range is full, the name is not stored.
    if (kFirstRegisteredFormat + std::size(kFormats) + index > 0xFFFF) return 0;
    names.emplace_back(name);
  }
  return kFirstRegisteredFormat + static_cast<int>(std::size(kFormats) + index);
}

std::string RegisteredClipboardFormatName(int number) {
  const int index = number - kFirstRegisteredFormat;
  if (index < 0) return {};
  if (index < static_cast<int>(std::size(kFormats))) return kFormats[index].name;
  const std::lock_guard guard(OtherNamesLock());
  // For example, 0xC006 is index 6, one past the first added name, so it is entry 1 of the list.
  const std::size_t other = static_cast<std::size_t>(index) - std::size(kFormats);
  return other < OtherNames().size() ? OtherNames()[other] : std::string();
}

std::optional<std::string> GridTextOfMimeData(const QMimeData* data, bool* internal) {
  if (internal) *internal = false;
  if (!data) return std::nullopt;
  const QString grid_format = QString::fromStdString(ClipboardFormatMimeType("Qv Grid"));
  std::string text;
  if (data->hasFormat(grid_format)) {
    text = data->data(grid_format).toStdString();
    if (internal) *internal = true;
  } else if (data->hasText()) {
    text = data->text().toStdString();
  } else {
    return std::nullopt;
  }
  // The data carries its length; a zero another writer ended it with is dropped.
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  // This can be an empty string, when the text was empty or began with a zero byte; nullopt is
  // kept for null data and for data of neither kind.
  return text;
}

}  // namespace qv
