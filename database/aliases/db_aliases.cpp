#include "database/aliases/db_aliases.h"

#include <QCoreApplication>
#include <chrono>

#include "database/aliases/alias_file.h"
#include "database/aliases/alias_link.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/option_value.h"
#include "foundation/pw_crypt.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace qv {

TAliasEntry::TAliasEntry(const std::string& source, bool local, bool is_auto, bool hidden, const std::string& name)
    : Hidden(hidden), Auto(is_auto), Name(name), Source(source), Local(local) {}

TAliasConnectionEntry& TAliasEntry::AddConnection(const std::string& server, const std::string& database,
                                                  TAuthentication authentication, const std::string& password,
                                                  const std::string& user_name, const std::string& alias_key,
                                                  const std::string& kind_key, TDBType kind) {
  auto connection = std::make_unique<TAliasConnectionEntry>();
  connection->Server = server;
  connection->Database = database;
  connection->KindKey = kind_key;
  connection->AliasKey = alias_key;
  connection->Kind = kind;
  connection->Authentication = authentication;
  connection->DatabaseUsername = user_name;
  connection->DatabasePassword = password;
  connection->Owner = this;
  connections_.push_back(std::move(connection));
  return *connections_.back();
}

TAliasConnectionEntry& TAliasEntry::Connection(int index) const {
  if (index < 0 || index >= ConnectionCount())
    throw EListError("TAliasEntry.Connection: List index out of bounds (" + std::to_string(index) + ")");
  return *connections_[static_cast<std::size_t>(index)];
}

TAliasOrigin TAliasEntry::Origin() const {
  if (Local) return TAliasOrigin::Local;
  return Source.empty() ? TAliasOrigin::Link : TAliasOrigin::File;
}

namespace {

// How many alias files one round of downloads may fetch through files named inside others:
// a server that names ever new files must not keep the login waiting for ever.
constexpr std::size_t kMaxNamedFiles = 256;

void DispatchMessages(TDownloader& downloader) {
  downloader.ProcessMessages(50);
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace

TDBAliases::TDBAliases(QWidget* window, const std::string& download_password, const std::string& download_user_name,
                       TAliasNotification notification)
    : downloader_(std::make_unique<TDownloader>(window, download_user_name, download_password)),
      notification_(std::move(notification)) {}

TDBAliases::~TDBAliases() {
  {
    std::lock_guard<std::recursive_mutex> lock(pending_lock_);
    for (auto& sink : pending_downloads_)
      if (sink->Sink) sink->Sink->Abort();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (DownloadsPending() && downloader_->Busy() && std::chrono::steady_clock::now() < deadline)
    downloader_->ProcessMessages(20);
  downloader_.reset();  // drops whatever did not end in time, without further events
}

bool TDBAliases::DownloadsPending() const {
  std::lock_guard<std::recursive_mutex> lock(pending_lock_);
  for (const auto& sink : pending_downloads_)
    if (!sink->Done) return true;
  return false;
}

bool TDBAliases::StartFile(const std::string& url, const std::string& prefix) {
  std::lock_guard<std::recursive_mutex> lock(pending_lock_);
  auto owned = std::make_unique<TDBSink>();
  TDBSink* sink = owned.get();
  if (downloader_->OffersCredentialsTo(url)) {
    sink->UserName = downloader_->UserName();
    sink->Password = downloader_->Password();
  }
  sink->URL = url;
  sink->Prefix = prefix;
  sink->Owner = this;
  pending_downloads_.push_back(std::move(owned));
  std::string address = url;
  std::shared_ptr<IDownloadSink> download;
  const bool started =
      downloader_->Download(address, download,
                            [this, sink](IDownloadSink& d, int event, std::string& password, std::string& user_name,
                                         std::string&) { OnDownloadEvent(*sink, d, event, password, user_name); });
  if (!started) {
    pending_downloads_.remove_if([sink](const std::unique_ptr<TDBSink>& s) { return s.get() == sink; });
    return false;
  }
  if (!sink->Done) sink->Sink = download;
  fetched_files_.insert(address);
  return true;
}

void TDBAliases::StartAliasDownloads() {
  for (std::size_t i = pending_urls_.size(); i-- > 0;) {
    const std::string url = pending_urls_[i];
    if (url.size() < 6 || !SameText(std::string_view(url).substr(0, 6), "qvi://")) {
      pending_urls_.erase(pending_urls_.begin() + static_cast<std::ptrdiff_t>(i));
      // A file named inside another waits here after its fetch; this round has its aliases.
      if (named_files_.erase(url) > 0) continue;
      StartFile(url, "");
      continue;
    }
    // A link stays pending; its alias is added once a round.
    if (!entered_links_.insert(url).second) continue;
    TAliasLink link;
    ParseAliasLink("<commandline>", url, link);
    auto entry = std::make_unique<TAliasEntry>("", false, false, false, "<commandline>");
    entry->AddConnection(link.server, link.database, link.authentication, link.password, link.user_name, link.alias_key,
                         link.kind_key, link.kind);
    AddEntry("<commandline>", std::move(entry));
  }
}

void TDBAliases::WaitForAliases() {
  // Inside a report the downloads cannot move on, and the reporting sink must stay alive.
  if (downloader_->InCallback()) throw EInvalidOperation("TDBAliases.WaitForAliases: called while a download reports");
  while (true) {
    TDBSink* first = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(pending_lock_);
      if (pending_downloads_.empty()) break;
      first = pending_downloads_.front().get();
    }
    while (!first->Done) DispatchMessages(*downloader_);
    std::lock_guard<std::recursive_mutex> lock(pending_lock_);
    pending_downloads_.remove_if([first](const std::unique_ptr<TDBSink>& s) { return s.get() == first; });
  }
  if (!local_aliases_loaded_) ReadLocalAliases();
}

void TDBAliases::OnDownloadEvent(TDBSink& sink, IDownloadSink& download, int event, std::string& password,
                                 std::string& user_name) {
  switch (event) {
    case deFinished:
      sink.Done = true;
      if (notification_) notification_(sink);
      sink.Sink.reset();
      break;
    case deDataComplete: {
      TMemoryStream& stream = download.GetStream();
      ParseAliasFile(
          std::string_view(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())),
          sink.URL, sink.Prefix);
      break;
    }
    case deCredentialsWanted:
      user_name = sink.UserName;
      password = sink.Password;
      break;
    case deCredentialsRemembered:
    case deCredentialsNotRemembered:
      if (event == deCredentialsRemembered) {
        sink.UserName = user_name;
        sink.Password = password;
      } else {
        sink.UserName.clear();
        sink.Password.clear();
      }
      if (sink.Prefix.empty()) {
        downloader_->SetUserName(user_name);
        downloader_->SetPassword(password);
        downloader_->SetCredentialsServer(sink.URL);  // typed for this file's server only
      }
      break;
    default: break;
  }
}

void TDBAliases::ParseAliasFile(std::string_view text, const std::string& url, const std::string& prefix) {
  TAliasEntry* current = nullptr;
  for (const TAliasFileTag& tag : ReadAliasFileTags(text)) {
    if (SameText(tag.name, "database")) {
      const std::string name = tag.Attribute("name");
      auto entry = std::make_unique<TAliasEntry>(url, false, !tag.Attribute("auto").empty(),
                                                 !tag.Attribute("hidden").empty(), name);
      current = entry.get();
      AddEntry(prefix + name, std::move(entry));
    } else if (SameText(tag.name, "path")) {
      if (current == nullptr) continue;
      TAliasLink link;
      ParseAliasLink(current->Name, tag.Attribute("href"), link);
      current->AddConnection(link.server, link.database, link.authentication, link.password, link.user_name,
                             link.alias_key, link.kind_key, link.kind);
    } else if (SameText(tag.name, "qvifile")) {
      const std::string href = tag.Attribute("href");
      std::string name = tag.Attribute("name");
      if (name.empty()) name = "Sub(" + std::to_string(pending_urls_.size()) + ")";
      std::string normal;
      if (NormalizeHttpUrl(href, normal) &&
          (fetched_files_.count(normal) > 0 || fetched_files_.size() >= kMaxNamedFiles))
        continue;  // already fetched in this round: a file that names itself must not loop
      if (StartFile(href, name + ":")) named_files_.insert(href);
      pending_urls_.push_back(href);
    }
  }
}

int TDBAliases::IndexOfAlias(const std::string& name) const {
  const std::size_t colon = name.find(':');
  const std::string_view wanted =
      colon == std::string::npos ? std::string_view(name) : std::string_view(name).substr(colon + 1);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (SameText(entries_[i].second->Name, wanted)) return static_cast<int>(i);
  return -1;
}

TAliasEntry* TDBAliases::FindAlias(const std::string& name) const {
  const int index = IndexOfAlias(name);
  return index < 0 ? nullptr : entries_[static_cast<std::size_t>(index)].second.get();
}

void TDBAliases::Clear() {
  entries_.clear();
  fetched_files_.clear();
  named_files_.clear();
  entered_links_.clear();
  local_aliases_loaded_ = false;
}

void TDBAliases::AddEntry(const std::string& key, std::unique_ptr<TAliasEntry> entry) {
  entries_.emplace_back(key, std::move(entry));
}

void TDBAliases::ReadLocalAliases() {
  local_aliases_loaded_ = true;
  const std::string list_key = LocalAliasListKey();
  std::vector<std::string> names;
  {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(list_key)) return;
    names = registry.GetValueNames();
  }
  for (const std::string& name : names) {
    bool known = false;
    for (const auto& [key, entry] : entries_) known = known || SameText(entry->Name, name);
    if (known) continue;  // aliases from files and links win over local ones
    if (auto entry = ReadLocalAlias(name)) AddEntry(name, std::move(entry));
  }
}

std::unique_ptr<TAliasEntry> TDBAliases::ReadLocalAlias(const std::string& name) {
  const std::string list_key = LocalAliasListKey();
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(list_key + "\\" + name)) return nullptr;
  auto integer = [&registry](const std::string& value, int fallback) {
    return registry.GetDataType(value) == rdInteger ? registry.ReadInteger(value) : fallback;
  };
  auto text = [&registry](const std::string& value) {
    const TRegDataType type = registry.GetDataType(value);
    return type == rdString || type == rdExpandString ? registry.ReadString(value) : std::string();
  };
  const bool hidden = integer("Hidden", 0) != 0;
  const std::string server = text("Server");
  const std::string database = text("Database");
  const int kind_value = integer("DBType", 0);
  int authentication = 0;
  if (registry.GetDataType("Authentication") == rdInteger) {
    authentication = registry.ReadInteger("Authentication");
  } else {
    try {
      authentication = ReadOptionValue("Authentication", Variant(0)).ToInt();
    } catch (const Exception&) {
      authentication = authNetwork;
    }
  }
  if (authentication < authNetwork || authentication > authUnknown) authentication = authNetwork;
  const TDBType kind = static_cast<TDBType>(kind_value & 0xFF);
  const std::string kind_name = ConnectionKindName(kind);
  const std::string user_name = DecryptText(text("DatabaseUsername"), kind_name + server + database);
  const std::string password = DecryptText(text("DatabasePassword"), user_name + kind_name + server + database);
  auto entry = std::make_unique<TAliasEntry>("", true, false, hidden, name);
  entry->AddConnection(server, database, static_cast<TAuthentication>(authentication), password, user_name,
                       list_key + "\\" + name, list_key, kind);
  return entry;
}

void TDBAliases::AddLocalAlias(const std::string& name) {
  auto entry = ReadLocalAlias(name);
  if (!entry) return;
  std::erase_if(entries_,
                [&name](const auto& item) { return item.second->Local && SameText(item.second->Name, name); });
  AddEntry(name, std::move(entry));
}

}  // namespace qv
