#include <cstdio>
#include <filesystem>
#include <memory>

#include "config/checksum.h"
#include "config/component_classes.h"
#include "config/file_cache.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_query.h"
#include "foundation/system_utils.h"
#include "platform/dbengine/params.h"
#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

ComPtr<IQvQuery> PropertyFileQuery(TFileComponent& component, const std::string& columns, const std::string& name) {
  if (!component.Session()) throw Exception("File not found : " + name + ".");
  ComPtr<IQvQuery> query = NewQuery(*component.Session(), "");
  query->GetSQL().Add("select " + columns + " from PropertyFile where file_name = :file_name");
  query->ParamByName("file_name").SetAsString(name);
  query->Open();
  if (query->GetEOF()) {
    query->Close();
    throw Exception("File not found : " + name + ".");
  }
  return query;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  written = file && std::fclose(file.release()) == 0 && written;
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw EFCreateError("The file \"" + path + "\" could not be written.");
  }
}

}  // namespace

std::string FetchPropertyFile(TFileComponent& component, const std::string& name, TFileCache* cache) {
  TFileCache& files = cache ? *cache : GlobalFileCache();
  const std::string& file_name = component.FileName();
  if (!IsPlainCacheFileName(file_name))
    throw Exception("\"" + file_name + "\" is not a file name the disk cache can hold.");
  if (files.Contains(file_name)) {
    const std::string local = files.Directory() + file_name;
    ComPtr<IQvQuery> query = PropertyFileQuery(component, "file_checksum", name);
    const std::string stored = query->GetField(0).AsString().substr(0, 8);
    query->Close();
    if (stored == TChecksum().CalculateChecksum(local)) return local;
  }
  ComPtr<IQvQuery> query = PropertyFileQuery(component, "file_blob, file_date", name);
  const std::string bytes = query->GetField(0).AsString();
  const bool dated = !query->GetField(1).IsNull();
  const TDateTime date = dated ? query->GetField(1).AsDateTime() : TDateTime();
  query->Close();
  const std::string local = files.GetFile(file_name, static_cast<std::int64_t>(bytes.size()));
  WriteWholeFile(local, bytes);
  if (dated) SetFileDateTime(local, date);
  return local;
}

std::string TFileComponent::GetLocalFileName() {
  std::error_code error;
  if (!local_path_.empty() && std::filesystem::exists(local_path_, error)) return local_path_;
  std::string path;
  if (FileType() == "F") {
    path = UncToDriveLetter(RemoteName());
    AppendPathPart(path, Path());
    AppendPathPart(path, FileName());
  } else if (FileType() == "B") {
    path = FetchPropertyFile(*this, FileName());
  } else {
    throw Exception(
        "The FileLocation is set to an invalid value.  The proper values are B for BLOB and F for FILESERVER");
  }
  local_path_ = path;
  return path;
}

}  // namespace qv
