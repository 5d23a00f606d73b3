#pragma once
// The binding to the Legalex timeline import library, an outside library that reads the
// court-rule timelines of a Legalex data folder. It is never linked: each request loads
// "libLX9TLIMP.so" from the folder that holds this server library, binds its entry points by
// name and frees it again when the request ends. Also the two text splitters with which the
// server takes the library's texts apart.
//
// What a library must export, as this server calls it (texts are 8-bit, zero-terminated):
//   int _lxTLSubLoadTimeline1(const char* folder, const char* code, char* buffer, int size);
//     with a null buffer and size 0: the size the timeline's text needs, 0 or less when the
//     timeline is not there; with a buffer of that size: above 0 when the buffer now holds the
//     text. (This server hands it one zero-filled byte more than it asks for.)
//   int _lxTLSubGetReleaseDate(const char* folder, int* year, int* month, int* day);
//     0 when the release date of the data could be read.
// `_lxTLSubOpen`, `_lxTLSubClose`, `_lxTLSubGetTimelineCountH`, `_lxTLSubGetTimelineCount` and
// `_lxTLSubLoadTimelineH1` are bound too and never called.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::qvlegalex {

// The file name of the library, looked for in the folder of this server library.
inline constexpr const char* kLegalexLibraryName = "libLX9TLIMP.so";

using TLoadTimeline1 = int (*)(const char* folder, const char* code, char* buffer, int size);
using TGetReleaseDate = int (*)(const char* folder, int* year, int* month, int* day);

// The entry points of the library while a connection is open, in their binding order; null
// while none is open or where the library lacks one. One table for the process: connections
// never overlap (every request runs on the objects' thread, one at a time).
struct TLegalexEntries {
  void* SubOpen = nullptr;
  void* SubClose = nullptr;
  void* SubGetTimelineCountH = nullptr;
  void* SubGetTimelineCount = nullptr;
  void* SubLoadTimelineH1 = nullptr;
  void* SubLoadTimeline1 = nullptr;
  void* SubGetReleaseDate = nullptr;
};
const TLegalexEntries& LegalexEntries();

// The full path the library is loaded from: the folder of this server's module file, then
// kLegalexLibraryName; empty when the library is pointed at no folder.
std::string LegalexLibraryPath();

// For tests only: loads the library from `folder` instead of this module's folder, or from
// none (std::nullopt: every connection fails). Reset() goes back to the module's folder.
class TLegalexLibraryFolderForTesting {
public:
  explicit TLegalexLibraryFolderForTesting(std::optional<std::string> folder);
  ~TLegalexLibraryFolderForTesting();
  TLegalexLibraryFolderForTesting(const TLegalexLibraryFolderForTesting&) = delete;
  TLegalexLibraryFolderForTesting& operator=(const TLegalexLibraryFolderForTesting&) = delete;
};

// For tests and fuzzing only: connections bind these functions of the calling program instead
// of loading a library (a null one stands for an entry point the library lacks).
class TLegalexFunctionsForTesting {
public:
  TLegalexFunctionsForTesting(TLoadTimeline1 load_timeline, TGetReleaseDate get_release_date);
  ~TLegalexFunctionsForTesting();
  TLegalexFunctionsForTesting(const TLegalexFunctionsForTesting&) = delete;
  TLegalexFunctionsForTesting& operator=(const TLegalexFunctionsForTesting&) = delete;
};

// A connection to the library for the length of one request.
class Tv9Legalex {
public:
  Tv9Legalex() = default;
  ~Tv9Legalex();
  Tv9Legalex(const Tv9Legalex&) = delete;
  Tv9Legalex& operator=(const Tv9Legalex&) = delete;

  // Loads the library and binds its entry points. Raises Exception("Unable to connect to
  // LegalEx DLL.") when it cannot be loaded; entry points it lacks stay null.
  void Connect();
  // Clears the entry table and frees the library.
  void Disconnect();
  bool Connected() const { return connected_; }

  // The bound entry points; raise "The LegalEx DLL has no entry point <name>." when the
  // library lacks them, so no request calls a null address.
  TLoadTimeline1 LoadTimeline1() const;
  TGetReleaseDate GetReleaseDate() const;

private:
  void* handle_ = nullptr;
  bool connected_ = false;
};

// The parts of `text` between CR LF pairs, up to its first zero character: inner parts are
// kept also when empty, the part after the last CR LF only when it is not empty.
std::vector<std::string> SplitLines(std::string_view text);
// The parts of `text` between `separator` characters into `parts` (cleared first), by the rules
// of SplitLines: empty inner parts kept, an empty last part dropped.
void SplitFields(std::string_view text, char separator, std::vector<std::string>& parts);

// An 8-bit text of the library or of a row file as UTF-8: kept when it is well-formed UTF-8,
// else read as Windows-1252.
std::string LegalexText(std::string_view bytes);

}  // namespace qv::qvlegalex
