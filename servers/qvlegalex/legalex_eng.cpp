/*
 * Opens the timeline library for one connection at a time and publishes its entry points through a
 * single process-wide table, which Connect fills and Disconnect empties. A shared folder choice
 * decides which file is loaded, or whether functions of the calling program take its place; the
 * two test classes set that choice and put the default back when destroyed. LoadTimeline1 and
 * GetReleaseDate turn a table slot into a callable pointer, so they work only between Connect and
 * Disconnect. The splitters and LegalexText hold no state and need no connection.
 */
#include "servers/qvlegalex/legalex_eng.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

#include "platform/com/com_server.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/unicode_text.h"

namespace qv::qvlegalex {

namespace {

TLegalexEntries g_entries;

// The folder the library is loaded from; std::nullopt while a test points it at none.
struct TFolderChoice {
  // Tells "no folder" from "no choice made": when true with Folder unset, LegalexLibraryPath gives
  // an empty path and Connect fails; when false, the module's folder is used.
  bool Overridden = false;
  std::optional<std::string> Folder;
  bool InProcess = false;
  TLoadTimeline1 LoadTimeline = nullptr;
  TGetReleaseDate GetReleaseDate = nullptr;
};
TFolderChoice& FolderChoice() {
  static TFolderChoice choice;
  return choice;
}

// This module's folder, worked out once.
const std::string& ModuleFolder() {
  static const std::string folder = [] {
    const std::string path = ModulePathOf(reinterpret_cast<const void*>(&LegalexLibraryPath));
    const std::size_t slash = path.rfind('/');
    // The slash is kept so that a file name can be appended directly: "/opt/qv/a.so" gives
    // "/opt/qv/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }();
  return folder;
}

// A missing name gives null and is no error here; it is raised only when a request asks for that
// entry point.
void* Bind(void* handle, const char* name) { return handle ? dlsym(handle, name) : nullptr; }

}  // namespace

const TLegalexEntries& LegalexEntries() { return g_entries; }

std::string LegalexLibraryPath() {
  const TFolderChoice& choice = FolderChoice();
  if (!choice.Overridden) return ModuleFolder() + kLegalexLibraryName;
  if (!choice.Folder) return {};
  std::string folder = *choice.Folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + kLegalexLibraryName;
}

TLegalexLibraryFolderForTesting::TLegalexLibraryFolderForTesting(std::optional<std::string> folder) {
  // Replaces the whole choice, in-process functions included. The destructor restores the default
  // and not the previous choice, so objects of the two test classes must not be nested.
  FolderChoice() = TFolderChoice{true, std::move(folder)};
}

TLegalexLibraryFolderForTesting::~TLegalexLibraryFolderForTesting() { FolderChoice() = TFolderChoice{}; }

TLegalexFunctionsForTesting::TLegalexFunctionsForTesting(TLoadTimeline1 load_timeline,
                                                         TGetReleaseDate get_release_date) {
  TFolderChoice choice;
  choice.InProcess = true;
  choice.LoadTimeline = load_timeline;
  choice.GetReleaseDate = get_release_date;
  FolderChoice() = choice;
}

TLegalexFunctionsForTesting::~TLegalexFunctionsForTesting() { FolderChoice() = TFolderChoice{}; }

Tv9Legalex::~Tv9Legalex() { Disconnect(); }

void Tv9Legalex::Connect() {
  // Without this, a second Connect would overwrite handle_ and the first library could never be
  // freed. It also leaves the table empty and connected_ false if loading fails below.
  Disconnect();
  // handle_ stays null on this path, so the later Disconnect clears the table and has nothing to
  // unload.
  if (const TFolderChoice& choice = FolderChoice(); choice.InProcess) {
    g_entries.SubLoadTimeline1 = reinterpret_cast<void*>(choice.LoadTimeline);
    g_entries.SubGetReleaseDate = reinterpret_cast<void*>(choice.GetReleaseDate);
    connected_ = true;
    return;
  }
  const std::string path = LegalexLibraryPath();
  // RTLD_NOW makes unresolved symbols fail here and not in the middle of a request.
  handle_ = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The loader's own reason stays out of the message, as scripts only need to know the library
  // is not there.
  if (!handle_) throw Exception("Unable to connect to LegalEx DLL.");
  g_entries.SubOpen = Bind(handle_, "_lxTLSubOpen");
  g_entries.SubClose = Bind(handle_, "_lxTLSubClose");
  g_entries.SubGetTimelineCountH = Bind(handle_, "_lxTLSubGetTimelineCountH");
  g_entries.SubGetTimelineCount = Bind(handle_, "_lxTLSubGetTimelineCount");
  g_entries.SubLoadTimelineH1 = Bind(handle_, "_lxTLSubLoadTimelineH1");
  g_entries.SubLoadTimeline1 = Bind(handle_, "_lxTLSubLoadTimeline1");
  g_entries.SubGetReleaseDate = Bind(handle_, "_lxTLSubGetReleaseDate");
  connected_ = true;
}

void Tv9Legalex::Disconnect() {
  // The table is emptied before the library is unloaded, so no slot is left pointing into unmapped
  // code. Calling this again changes nothing, as handle_ is null by then.
  g_entries = TLegalexEntries{};
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  connected_ = false;
}

TLoadTimeline1 Tv9Legalex::LoadTimeline1() const {
  if (!connected_ || !g_entries.SubLoadTimeline1)
    throw Exception("The LegalEx DLL has no entry point _lxTLSubLoadTimeline1.");
  // The pointer leads into the loaded library and must not be kept past Disconnect.
  return reinterpret_cast<TLoadTimeline1>(g_entries.SubLoadTimeline1);
}

TGetReleaseDate Tv9Legalex::GetReleaseDate() const {
  if (!connected_ || !g_entries.SubGetReleaseDate)
    throw Exception("The LegalEx DLL has no entry point _lxTLSubGetReleaseDate.");
  return reinterpret_cast<TGetReleaseDate>(g_entries.SubGetReleaseDate);
}

std::vector<std::string> SplitLines(std::string_view text) {
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", from)) {
    lines.emplace_back(text.substr(from, at - from));
    from = at + 2;
  }
  // After a closing CR LF `from` equals the size and nothing is added: "a\r\n\r\nb\r\n" gives "a",
  // "" and "b". A lone CR or LF does not split.
  if (from < text.size()) lines.emplace_back(text.substr(from));
  return lines;
}

void SplitFields(std::string_view text, char separator, std::vector<std::string>& parts) {
  // `text` must not point into `parts`, whose strings are destroyed here. As an empty last part is
  // dropped, "F\t" gives one part, so callers check the count before they index.
  parts.clear();
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
    parts.emplace_back(text.substr(from, at - from));
    from = at + 1;
  }
  if (from < text.size()) parts.emplace_back(text.substr(from));
}

std::string LegalexText(std::string_view bytes) { return Utf8OrCp1252(bytes); }

}  // namespace qv::qvlegalex
