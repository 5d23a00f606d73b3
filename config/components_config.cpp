#include "config/components_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "config/checksum.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/middle_tier/middle_tier_stub.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/file_system.h"

namespace qv {
namespace {

constexpr const char* kLocalConfigFile = "qvdesk.dat";
constexpr const char* kScriptCacheFile = "qvdeskovra.dat";

TQvDatabase& ConfigDatabaseOf(TQvConfiguration& session) {
  TQvDatabase* db = session.ConfigDatabase();
  if (!db) throw EDatabaseError(kDatabaseNotOpen);
  return *db;
}

void FillScriptCache(TQvConfiguration& session, bool reread) {
  if (IOvraScriptCache* cache = session.ScriptCache()) cache->PopulateCache(reread);
}

// Creates the missing folders of `folder`, each private to the user (0700). A folder that
// exists already keeps its mode: it may be the user's home or a shared folder, and the file
// written in it is private in any case.
void MakePrivateFolder(const std::string& folder) {
  if (const int error = MakeFolders(folder, 0700); error != 0) RaiseLastOSError(error, "Cannot create " + folder);
}

// Whether a local configuration file may be trusted: a regular file of this user that no one
// else can write.
bool TrustedFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Writes `bytes` to `path` through a temporary file of mode 0600 in the same folder, renamed
// over the old file once complete: a hard link to the old file keeps its content.
void WritePrivateFile(const std::string& path, const void* bytes, std::size_t size) {
  if (const int error = ReplaceFileByPath(path, bytes, size, 0600); error != 0)
    throw EWriteError("Cannot write file \"" + path + "\". " + std::strerror(error));
}

// The local files end in a seal: the CRC-32 of the bytes before it (little-endian) and a mark.
// A file whose seal does not match its bytes is damaged and never read.
constexpr char kSealMark[] = {'Q', 'V', 'C', 'K'};
constexpr std::size_t kSealSize = 8;

std::uint32_t Crc32(const void* bytes, std::size_t size) { return ~CrcUpdate(bytes, size, 0xFFFFFFFFu); }

std::string Sealed(const void* bytes, std::size_t size) {
  std::string out(static_cast<const char*>(bytes), size);
  const std::uint32_t crc = Crc32(bytes, size);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  out.append(kSealMark, sizeof kSealMark);
  return out;
}

// Strips the seal from the bytes of a sealed file; false with `why` set when the seal is missing
// or does not match.
bool Unseal(std::string& bytes, std::string& why) {
  if (bytes.size() < kSealSize || bytes.compare(bytes.size() - 4, 4, kSealMark, 4) != 0) {
    why = "it has no seal (cut short, or not one of this program's files)";
    return false;
  }
  const std::size_t size = bytes.size() - kSealSize;
  std::uint32_t stored = 0;
  for (int i = 0; i < 4; ++i)
    stored |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[size + i])) << (8 * i);
  if (stored != Crc32(bytes.data(), size)) {
    why = "its checksum does not match its contents";
    return false;
  }
  bytes.resize(size);
  return true;
}

// Moves a damaged local file aside as "<file>.damaged" (replacing an older one) and says so in
// the trace; the caller then loads from the database and writes the file anew.
void MoveAside(const std::string& path, const std::string& why) {
  const std::string aside = path + ".damaged";
  std::string line = "The local file " + path + " cannot be used (" + why + ")";
  if (::rename(path.c_str(), aside.c_str()) == 0)
    line += "; it was moved to " + aside;
  else
    line += "; it could not be moved aside: " + std::string(std::strerror(errno));
  if (ITraceService* trace = Debugging()) trace->AddComment(line);
}

// The whole of an open local file; false with `why` set when it cannot be read.
bool ReadWhole(TStream& file, std::string& bytes, std::string& why) {
  try {
    TMemoryStream memory;
    memory.LoadFromStream(file);
    bytes.assign(static_cast<const char*>(memory.Memory()), static_cast<std::size_t>(memory.Size()));
    return true;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

}  // namespace

std::string WithTrailingSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

TQvComponentsConfig::TQvComponentsConfig(std::unique_ptr<INamedGraphics> graphics) : graphics_(std::move(graphics)) {}

TQvComponentsConfig::~TQvComponentsConfig() = default;

void TQvComponentsConfig::EnsureQuery(TQvConfiguration& session) {
  if (!query_) query_ = NewQuery(session, ConfigDatabaseOf(session).DatabaseName());
}

void TQvComponentsConfig::ReleaseQuery() {
  query_ = nullptr;
  template_list_.reset();
}

void TQvComponentsConfig::LoadComponentTemplates(TQvConfiguration& session, bool force) {
  EnsureQuery(session);
  const std::int64_t storage_before = ComponentStorageBytes();
  TTraceSection section("Loading component template list");
  try {
    if (force) template_list_.reset();
    TQvDatabase& db = ConfigDatabaseOf(session);
    if (!db.LocalConfigPath().empty()) db.SetLocalConfigPath(WithTrailingSlash(db.LocalConfigPath()));
    from_local_copy_ = false;
    if (!db.UseLocalConfig() || local_config_changed_ || force) {
      LoadFromServer(session);
    } else {
      // A damaged file (or one of another version) is moved aside: why is kept here.
      std::string damaged;
      const std::string path = db.LocalConfigPath() + kLocalConfigFile;
      try {
        TTraceSection reading("Reading local config");
        // Without a folder there is no local file (the name alone would be the working folder's).
        if (db.LocalConfigPath().empty()) throw EFOpenError("No local configuration folder");
        TFileStream file(path, fmOpenRead | fmShareDenyWrite);
        // Its values become this user's SQL and scripts: a file others could write counts as missing.
        if (!TrustedFile(file.Handle())) throw EFOpenError("The local configuration file is not private");
        if (!template_list_) {
          std::string bytes;
          if (!ReadWhole(file, bytes, damaged) || !Unseal(bytes, damaged)) throw EReadError(damaged);
          TMemoryStream snapshot;
          snapshot.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
          snapshot.SetPosition(0);
          const bool changed_before = local_config_changed_;
          try {
            template_list_ = TQvComponentTemplateList::CreateFromStream(session, snapshot);
          } catch (const std::exception& e) {
            damaged = e.what();
            throw;
          }
          // A snapshot of another version was replaced by the tables' templates.
          if (!changed_before && local_config_changed_) MoveAside(path, "it is of another version");
          from_local_copy_ = !local_config_changed_;
        } else {
          from_local_copy_ = true;
        }
      } catch (const std::exception&) {
        // A missing or unreadable file is not an error: the tables are read and the files rewritten.
        TraceClearException();
        if (!damaged.empty()) MoveAside(path, damaged);
        LoadFromServer(session);
        MarkChanged();
      }
      session.LoadSystemComponent();
      ReadScriptCache(session);
    }
    if (db.UseLocalConfig()) {
      try {
        WriteLocalConfig(session);
      } catch (const std::exception& e) {
        throw ELocalCacheWriteError(e.what());
      }
    }
    if (ITraceService* trace = Debugging())
      trace->AddComment("Component Storage: " + std::to_string((ComponentStorageBytes() - storage_before) / 1024) +
                        "K");
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

void TQvComponentsConfig::LoadFromServer(TQvConfiguration& session) {
  std::unique_ptr<TArrayStream> stream = MiddleTierGetConfigData(ConfigDatabaseOf(session));
  if (stream) {
    stream->SetPosition(0);
    if (!template_list_) {
      template_list_ = TQvComponentTemplateList::CreateFromStream(session, *stream);
    } else {
      // The list is kept; its snapshot is read past to reach the script cache behind it.
      TQvComponentTemplateList(session).LoadFromStream(*stream);
    }
    session.LoadSystemComponent();
    bool loaded = false;
    if (!IgnoreFailure("a script cache that cannot be read is filled from the database instead",
                       [&] { loaded = template_list_->LoadScriptCache(session, *stream); }))
      TraceClearException();
    if (!loaded) {
      FillScriptCache(session, true);
      MarkScriptCacheChanged();
    }
    return;
  }
  if (!template_list_) template_list_ = TQvComponentTemplateList::CreateFromDatabase(session);
  session.LoadSystemComponent();
  FillScriptCache(session, true);
  LoadIcons(session);
}

void TQvComponentsConfig::LoadIcons(TQvConfiguration& session) {
  if (!graphics_) return;
  graphics_->ClearPictures();
  ComPtr<IQvQuery> query = NewQuery(session, "");
  query->GetSQL().Add("select icon, icon_name from PropertyIcon");
  query->Open();
  for (; !query->GetEOF(); query->Next()) {
    IgnoreFailure("a picture that cannot be read is left out; its name is reported when it is asked for", [&] {
      std::string bytes = query->GetField(0).AsString();
      graphics_->AddIcon(UpperCase(query->GetField(1).AsString()), bytes);
    });
  }
  query->Close();
}

void TQvComponentsConfig::LoadFonts(TQvConfiguration& session) {
  if (!graphics_) return;
  graphics_->ClearFonts();
  ComPtr<IQvQuery> query = NewQuery(session, "");
  query->GetSQL().Add(
      "select windows_font_name, font_size, bold, italic, underline, strikeout, color, font_name from propertyfont");
  query->Open();
  for (; !query->GetEOF(); query->Next()) {
    IgnoreFailure("a font row that cannot be read is left out; its name is reported when it is asked for", [&] {
      TFontRow row;
      row.windows_font_name = query->GetField(0).AsString();
      row.size = query->GetField(1).AsInteger();
      // The flags are CHAR columns: the blanks that pad them are not part of the value.
      auto flag = [&](int field) { return TrimRight(query->GetField(field).AsString()) == "Y"; };
      row.bold = flag(2);
      row.italic = flag(3);
      row.underline = flag(4);
      row.strikeout = flag(5);
      row.color = query->GetField(6).AsInteger();
      graphics_->AddFont(UpperCase(query->GetField(7).AsString()), row);
    });
  }
  query->Close();
}

void TQvComponentsConfig::WriteLocalConfig(TQvConfiguration& session) {
  if (!template_list_ || !local_config_writing_allowed_) return;
  TQvDatabase& db = ConfigDatabaseOf(session);
  if (!db.UseLocalConfig()) return;
  if (local_config_changed_ && !db.LocalConfigPath().empty()) {
    db.SetLocalConfigPath(WithTrailingSlash(db.LocalConfigPath()));
    MakePrivateFolder(db.LocalConfigPath());
    Traced("Writing Local config", {}, [&] {
      TMemoryStream bytes;
      template_list_->SaveToStream(bytes);
      const std::string sealed = Sealed(bytes.Memory(), static_cast<std::size_t>(bytes.Size()));
      WritePrivateFile(db.LocalConfigPath() + kLocalConfigFile, sealed.data(), sealed.size());
    });
  }
  if (script_cache_changed_) WriteScriptCache(session);
  local_config_changed_ = script_cache_changed_ = false;
}

void TQvComponentsConfig::WriteScriptCache(TQvConfiguration& session) {
  if (!script_cache_writing_allowed_ || reading_script_cache_ || !template_list_) return;
  TQvDatabase& db = ConfigDatabaseOf(session);
  if (db.LocalOvraConfigPath().empty()) return;
  db.SetLocalOvraConfigPath(WithTrailingSlash(db.LocalOvraConfigPath()));
  MakePrivateFolder(db.LocalOvraConfigPath());
  Traced("Writing Ovra cache", {}, [&] {
    TMemoryStream bytes;
    template_list_->SaveScriptCache(session, bytes);
    const std::string sealed = Sealed(bytes.Memory(), static_cast<std::size_t>(bytes.Size()));
    WritePrivateFile(db.LocalOvraConfigPath() + kScriptCacheFile, sealed.data(), sealed.size());
  });
}

void TQvComponentsConfig::ReadScriptCache(TQvConfiguration& session) {
  reading_script_cache_ = true;
  TQvDatabase& db = ConfigDatabaseOf(session);
  if (db.LocalOvraConfigPath().empty()) return;
  db.SetLocalOvraConfigPath(WithTrailingSlash(db.LocalOvraConfigPath()));
  const std::string path = db.LocalOvraConfigPath() + kScriptCacheFile;
  bool loaded = false;
  // A file or folder that cannot even be looked at counts as damaged too: "cannot be read".
  std::error_code looked;
  const bool regular = std::filesystem::is_regular_file(path, looked);
  if ((regular || (looked && looked != std::errc::no_such_file_or_directory && looked != std::errc::not_a_directory)) &&
      template_list_) {
    // A damaged file, one of another version or one that cannot be read never fails the login:
    // it is moved aside and the scripts come from the database.
    std::string damaged;
    if (looked) damaged = "it cannot be read: " + looked.message();
    try {
      Traced("Reading Ovra Cache", {}, [&] {
        if (!damaged.empty()) return;
        std::unique_ptr<TFileStream> opened;
        try {
          opened = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite);
        } catch (const std::exception& e) {
          damaged = std::string("it cannot be read: ") + e.what();
          return;
        }
        TFileStream& file = *opened;
        // A file another user could have written is not run: it counts as missing.
        if (!TrustedFile(file.Handle())) return;
        std::string content;
        if (!ReadWhole(file, content, damaged) || !Unseal(content, damaged)) return;
        TMemoryStream bytes;
        bytes.Write(content.data(), static_cast<std::int64_t>(content.size()));
        bytes.SetPosition(0);
        try {
          loaded = template_list_->LoadScriptCache(session, bytes);
        } catch (const std::exception& e) {
          damaged = e.what();
          return;
        }
        if (!loaded) damaged = "it is of another version";
      });
    } catch (...) {
      // The read is over, failed or not: a later write of the script cache must not be held back.
      reading_script_cache_ = false;
      throw;
    }
    if (!damaged.empty()) {
      TraceClearException();
      MoveAside(path, damaged);
    }
  }
  if (!loaded) {
    FillScriptCache(session, true);
    MarkScriptCacheChanged();
  }
  reading_script_cache_ = false;
}

void TQvComponentsConfig::ApplyLocalConfigMode(std::int32_t mode) {
  const std::int32_t nibble = mode & 0xF;
  if (nibble == 2 || nibble == 3) {
    local_config_writing_allowed_ = script_cache_writing_allowed_ = false;
  } else if (mode & 0x10) {
    script_cache_writing_allowed_ = false;
  }
}

void TQvComponentsConfig::HandleLocalConfig(TQvConfiguration& session) {
  TTraceSection section("Handling local config");
  std::string value;
  const bool read = IgnoreFailure("without the row the files are written as by default", [&] {
    ComPtr<IQvQuery> query = NewQuery(session, ConfigDatabaseOf(session).DatabaseName());
    query->GetSQL().Add("select property_value, object_key, object_kind from ComponentProperty");
    query->GetSQL().Add("where component_key = " + std::to_string(kSystemComponentKey) +
                        " and property_key = " + std::to_string(kLocalConfigModePropertyKey));
    query->Open();
    for (; !query->GetEOF(); query->Next()) {
      if (query->GetField(1).AsInteger() != 0 && query->GetField(2).AsInteger() != 0) continue;
      value = query->GetField(0).AsString();
      break;
    }
    query->Close();
  });
  if (!read) {
    TraceClearException();
    return;
  }
  int mode = 0;
  if (TryStrToInt(Trim(value), mode)) ApplyLocalConfigMode(mode);
}

}  // namespace qv
