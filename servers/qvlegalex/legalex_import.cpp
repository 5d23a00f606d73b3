/*
 * Answers script requests about one data folder, whose path put_Path stores and the other requests
 * read. GetTimeLine loads a timeline, lets AddParent append records of its parents, filters the
 * result by record kind and hands it out as a new array object. It and get_ReleaseDate hold a
 * TRequest, because the connection is closed between requests; the code list and the file date
 * come straight from files in the folder. Exceptions raised inside the guarded requests are turned
 * into a result code by Fail.
 */
#include "servers/qvlegalex/legalex_import.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/com/error_info.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "servers/qvlegalex/legalex_array.h"

namespace qv::qvlegalex {

namespace {

constexpr const char* kSource = "qvlegalex.LegalExImport";
// A timeline larger than this is taken as a library that answers nonsense.
constexpr int kMaxTimelineBytes = 256 * 1024 * 1024;

// Receives no exception as an argument, so it has to be called inside a catch block, while the
// exception is still current.
HRESULT Fail() { return HandleSafeCallException(kSource, ::qvlegalex_tlb::ILegalExImport::kIID); }

// Disconnects when a request ends, also when it fails.
class TRequest {
public:
  // If Connect raises, the destructor does not run; that is enough, because a failed Connect
  // leaves the connection closed.
  explicit TRequest(Tv9Legalex& connection) : connection_(connection) { connection_.Connect(); }
  ~TRequest() { connection_.Disconnect(); }
  TRequest(const TRequest&) = delete;
  TRequest& operator=(const TRequest&) = delete;

private:
  Tv9Legalex& connection_;
};

// The tab is part of the test, so "Foo" or a bare "F" is no record. The accepted kinds start with
// different letters, which lets GetTimeLine tell them apart by the first character alone.
bool StartsRecord(const std::string& line) {
  if (line.size() >= 3 && line.compare(0, 3, "TL\t") == 0) return true;
  return line.size() >= 2 && (line[0] == 'F' || line[0] == 'H') && line[1] == '\t';
}

ComPtr<::qvlegalex_tlb::ILegalExArray> NewArray(std::vector<std::string> rows) {
  ComPtr<TLegalExArray> array = MakeComObject<TLegalExArray>(std::move(rows));
  ComPtr<::qvlegalex_tlb::ILegalExArray> result;
  // The interface pointer holds its own reference, so the object lives on when `array` goes out of
  // scope.
  array->QueryInterface(::qvlegalex_tlb::ILegalExArray::kIID, result.PutVoid());
  return result;
}

}  // namespace

std::optional<std::string> FindDataFile(const std::string& folder, const std::string& name) {
  // An empty folder means the current working directory.
  std::string dir = folder.empty() ? std::string(".") : folder;
  if (dir.back() != '/') dir += '/';
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
  if (!listing) return std::nullopt;
  while (const dirent* entry = readdir(listing.get())) {
    // If several names differ only in case, the first regular file in directory order wins, and
    // that order is not defined. A directory with a matching name is passed over and the search
    // goes on.
    if (!SameText(entry->d_name, name)) continue;
    const std::string path = dir + entry->d_name;
    struct stat facts {};
    if (stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) return path;
  }
  return std::nullopt;
}

TLegalExImport::TLegalExImport() {
  connection_.Connect();
  connection_.Disconnect();
}

// Needs an open connection, so the caller must hold a TRequest. The library is called twice, first
// for the size and then for the text; `read_failed` becomes true only when the second call fails.
std::optional<std::string> TLegalExImport::LoadTimeline(const std::string& code, bool& read_failed) {
  read_failed = false;
  const TLoadTimeline1 load = connection_.LoadTimeline1();
  const int size = load(path_.c_str(), code.c_str(), nullptr, 0);
  if (size <= 0) return std::nullopt;
  if (size > kMaxTimelineBytes)
    throw Exception("The LegalEx DLL answered a timeline size of " + IntToStr(size) + " bytes.");
  // One zero byte more than asked for: a library that fills the whole buffer still leaves the
  // text terminated.
  std::string buffer(static_cast<std::size_t>(size) + 1, '\0');
  if (load(path_.c_str(), code.c_str(), buffer.data(), size) <= 0) {
    read_failed = true;
    return std::nullopt;
  }
  // The extra last byte is zero, so the search finds an end even when the library fills all `size`
  // bytes. The unused tail is cut off before the text is converted.
  buffer.resize(buffer.find('\0'));
  return LegalexText(buffer);
}

void TLegalExImport::AddParent(const std::string& code, std::vector<std::string>& lines,
                               std::vector<std::string>& merged) {
  // `merged` starts with the requested timeline's own code, so a chain such as A, B, A stops when
  // it comes back to A.
  for (const std::string& done : merged)
    if (SameText(done, code)) return;
  merged.push_back(code);
  bool read_failed = false;
  // A missing parent raises and fails the whole request, whereas a missing first timeline is
  // answered with null in GetTimeLine.
  const std::optional<std::string> text = LoadTimeline(code, read_failed);
  if (!text)
    throw Exception("Unable to load timeline " + code + " in AddParent " +
                    (read_failed ? "(failed to read)" : "(not found)"));
  const std::vector<std::string> parent = SplitLines(*text);
  std::vector<std::string> fields;
  std::vector<std::string> present;
  for (std::size_t i = 1; i < parent.size(); ++i) {
    SplitFields(parent[i], '\t', fields);
    // Only "F" records are inherited, and those with "UP" in the second field are left out.
    if (fields.size() < 2 || fields[0] != "F" || fields[1] == "UP") continue;
    bool known = false;
    // The second field is the key, compared with regard to case. If the child has F records A and
    // B and the parent has B and C, only C is appended. Records appended in this loop are searched
    // too, so a key repeated within the parent is taken once. A record with an empty key cannot be
    // matched and is always appended.
    if (!fields[1].empty()) {
      for (std::size_t k = 1; k < lines.size() && !known; ++k) {
        // Split into a second vector because `fields` still holds the parent's record being
        // compared.
        SplitFields(lines[k], '\t', present);
        known = present.size() >= 2 && present[0] == "F" && present[1] == fields[1];
      }
    }
    if (!known) lines.push_back(parent[i]);
  }
  // A text that begins with a zero byte gives no lines, and so no header to read.
  if (parent.empty()) return;
  SplitFields(parent[0], '\t', fields);
  // Nearer parents are merged first, so their records win over those of farther ones.
  if (fields.size() > 3 && !fields[3].empty()) AddParent(fields[3], lines, merged);
}

HRESULT TLegalExImport::GetTimeLine(const BStr& time_line_code, std::int32_t flags,
                                    ::qvlegalex_tlb::ILegalExArray** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  try {
    TRequest request(connection_);
    const std::string code = UpperCase(time_line_code.view());
    bool read_failed = false;
    const std::optional<std::string> text = LoadTimeline(code, read_failed);
    // A timeline the library does not know is no error: the answer is null.
    if (!text) return S_OK;
    std::vector<std::string> lines = SplitLines(*text);
    if (!lines.empty()) {
      std::vector<std::string> header;
      SplitFields(lines[0], '\t', header);
      // The parent's code is the fourth header field. Without lgxFlatten the timeline keeps only
      // its own records.
      if (header.size() > 3 && !header[3].empty() && (flags & ::qvlegalex_tlb::lgxFlatten)) {
        std::vector<std::string> merged{code};
        AddParent(header[3], lines, merged);
      }
    }
    std::vector<std::string> kept;
    for (std::string& line : lines)
      if (StartsRecord(line)) kept.push_back(std::move(line));
    // Runs from the back so that erasing a row does not shift the rows still to be visited. With
    // three rows `i` takes the values 2, 1 and 0; with none the body never runs.
    for (std::size_t i = kept.size(); i-- > 0;) {
      const char kind = kept[i][0];
      // A record stays only if the flag for its kind is set. With none of these flags the caller
      // gets an empty array, not null.
      const bool drop = (kind == 'F' && !(flags & ::qvlegalex_tlb::lgxIncludeF)) ||
                        (kind == 'H' && !(flags & ::qvlegalex_tlb::lgxIncludeH)) ||
                        (kind == 'T' && !(flags & ::qvlegalex_tlb::lgxIncludeTL));
      if (drop) kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    }
    *value = NewArray(std::move(kept)).Detach();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExImport::GetCodes(::qvlegalex_tlb::ILegalExArray** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  try {
    // No TRequest is needed, as the code list is an ordinary row file read without the library.
    const std::optional<std::string> path = FindDataFile(path_, "Codes.DAT");
    if (!path) throw Exception("Unable to find Codes.dat file.");
    std::FILE* file = std::fopen(path->c_str(), "rb");
    if (!file) throw Exception("Unable to find Codes.dat file.");
    std::string bytes;
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
    std::fclose(file);
    *value = NewArray(ReadRowFile(bytes)).Detach();
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExImport::get_ReleaseDate(Variant* value) {
  try {
    TRequest request(connection_);
    int year = 0, month = 0, day = 0;
    // Here 0 means success, unlike the timeline calls, where success is above 0.
    if (connection_.GetReleaseDate()(path_.c_str(), &year, &month, &day) != 0)
      throw Exception("Unable to retrieve release date from TL.DAT");
    *value = Variant::FromDate(EncodeDate(year, month, day));
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExImport::get_FileDate(Variant* value) {
  const std::optional<std::string> path = FindDataFile(path_, "TL.DAT");
  struct stat facts {};
  if (!path || stat(path->c_str(), &facts) != 0) return E_FAIL;
  // Local time, at the two-second steps of file dates.
  const std::time_t seconds = facts.st_mtime - (facts.st_mtime % 2);
  // An odd second is rounded down, so a file changed at 10:15:31 reports 10:15:30.
  std::tm local{};
  localtime_r(&seconds, &local);
  TDateTime date = 0;
  // The tm structure counts years from 1900 and months from 0, hence the two corrections.
  if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) return E_FAIL;
  // The time is added as a fraction of a day: 18:00:00 is 64800 / 86400 = 0.75.
  date += (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
  *value = Variant::FromDate(date);
  return S_OK;
}

HRESULT TLegalExImport::get_Path(BStr* value) {
  *value = BStr(path_);
  return S_OK;
}

HRESULT TLegalExImport::put_Path(const BStr& value) {
  try {
    // The value stays stored also when the folder holds no timeline data.
    path_ = value.str();
    if (!FindDataFile(path_, "TL.DAT")) throw Exception("Unable find TL.DAT in specified path.");
    return S_OK;
  } catch (...) {
    return Fail();
  }
}

HRESULT TLegalExImport::InterfaceSupportsErrorInfo(REFIID iid) {
  // S_FALSE is a success code too, so callers have to compare with S_OK and not use SUCCEEDED.
  return iid == ::qvlegalex_tlb::ILegalExImport::kIID ? S_OK : S_FALSE;
}

}  // namespace qv::qvlegalex
