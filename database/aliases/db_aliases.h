#pragma once
// TDBAliases: the aliases of one configuration session, the names of databases a user can
// log in to, each with one or more connections. They come from three places: local aliases
// in the user's registry, alias files (root tag "qvi") downloaded from web servers, and
// alias links ("qvi://...", or http and https links to a middle tier).
//
// An alias file or a link can name any server. Entries remember where they came from
// (Origin), so that a login can ask the user before it connects to a server that a link or
// a downloaded file named.

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/aliases/downloader.h"
#include "database/connection/connection_kinds.h"

class QWidget;

namespace qv {

class TAliasEntry;

// Where an alias came from.
enum class TAliasOrigin {
  Local,  // the user's registry
  File,   // an alias file downloaded from a server
  Link,   // a "qvi://" (or http, https) link given on the command line or in the options
};

// One connection of an alias; credentials are plain text in memory only.
struct TAliasConnectionEntry {
  std::string Server;
  std::string Database;
  std::string KindKey;   // registry key of the kind or server
  std::string AliasKey;  // registry key of this alias
  TDBType Kind = dbtNone;
  TAuthentication Authentication = authNetwork;
  std::string DatabaseUsername;
  std::string DatabasePassword;
  TAliasEntry* Owner = nullptr;
};

class TAliasEntry {
public:
  // Origin: Local when `local`, File with a source URL, Link otherwise.
  TAliasEntry(const std::string& source, bool local, bool is_auto, bool hidden, const std::string& name);

  // Appends a connection owned by this entry.
  TAliasConnectionEntry& AddConnection(const std::string& server, const std::string& database,
                                       TAuthentication authentication, const std::string& password,
                                       const std::string& user_name, const std::string& alias_key,
                                       const std::string& kind_key, TDBType kind);
  int ConnectionCount() const { return static_cast<int>(connections_.size()); }
  // Raises EListError for an index outside 0 .. ConnectionCount() - 1.
  TAliasConnectionEntry& Connection(int index) const;

  bool Hidden;  // not offered in the login dialog's list
  bool Auto;
  std::string Name;
  std::string Source;  // URL of the alias file, empty otherwise
  bool Local;          // stored in the registry
  TAliasOrigin Origin() const;

private:
  std::vector<std::unique_ptr<TAliasConnectionEntry>> connections_;
};

class TDBAliases;

// One alias file being fetched.
struct TDBSink {
  std::shared_ptr<IDownloadSink> Sink;  // for aborting; dropped when the download ended
  std::string UserName;
  std::string Password;
  std::string URL;
  std::string Prefix;  // empty for a top-level file, "<name>:" for a file named inside another
  bool Done = false;
  TDBAliases* Owner = nullptr;
};

// Called with the sink when a file's download ended.
using TAliasNotification = std::function<void(TDBSink& sink)>;

class TDBAliases {
public:
  // The downloader gets the window and the download credentials.
  TDBAliases(QWidget* window, const std::string& download_password, const std::string& download_user_name,
             TAliasNotification notification = {});
  // Aborts every pending download and waits for each to end.
  ~TDBAliases();
  TDBAliases(const TDBAliases&) = delete;
  TDBAliases& operator=(const TDBAliases&) = delete;

  const std::string& DownloadUserName() const { return downloader_->UserName(); }
  void SetDownloadUserName(const std::string& user_name) { downloader_->SetUserName(user_name); }
  const std::string& DownloadPassword() const { return downloader_->Password(); }
  void SetDownloadPassword(const std::string& password) { downloader_->SetPassword(password); }
  TDownloader& Downloader() { return *downloader_; }

  // Alias-file URLs and alias links not yet processed (the session adds to them).
  std::vector<std::string>& PendingURLs() { return pending_urls_; }

  // From the last pending URL to the first: starts the download of each alias file (which
  // leaves the list) and adds the alias "<commandline>" of each link (which stays). Until the
  // next Clear, a file named inside another is not fetched again and a link adds its alias once.
  void StartAliasDownloads();
  // Waits, dispatching messages, until every pending download (files named inside others
  // included) has ended, then reads the local aliases once. Raises EInvalidOperation when
  // called from a download's report (the completion notification), where the downloads
  // cannot move on.
  void WaitForAliases();

  // Position of the first entry whose Name equals the part of `name` after its first ":"
  // (all of it without one), without regard to case; -1 when none.
  int IndexOfAlias(const std::string& name) const;
  TAliasEntry* FindAlias(const std::string& name) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  TAliasEntry& Entry(int index) const { return *entries_.at(static_cast<std::size_t>(index)).second; }
  // The key of an entry: the alias name, the file's prefix and the name, or "<commandline>".
  const std::string& Key(int index) const { return entries_.at(static_cast<std::size_t>(index)).first; }

  // Reads the registry local alias `name` (as WaitForAliases reads them) into the list, in place
  // of a local entry of that name; nothing when its key does not open.
  void AddLocalAlias(const std::string& name);

  // Frees every entry; the local aliases are read again by the next WaitForAliases.
  void Clear();

  // Adds the aliases of an alias file fetched from `url`, their keys prefixed by `prefix`,
  // and starts the downloads of the files it names.
  void ParseAliasFile(std::string_view text, const std::string& url, const std::string& prefix);

  // Whether any alias-file download is still pending.
  bool DownloadsPending() const;

private:
  void ReadLocalAliases();
  std::unique_ptr<TAliasEntry> ReadLocalAlias(const std::string& name);
  void AddEntry(const std::string& key, std::unique_ptr<TAliasEntry> entry);
  // Creates, registers and starts the download of one alias file; false when it cannot start.
  bool StartFile(const std::string& url, const std::string& prefix);
  void OnDownloadEvent(TDBSink& sink, IDownloadSink& download, int event, std::string& password,
                       std::string& user_name);

  std::unique_ptr<TDownloader> downloader_;
  std::vector<std::string> pending_urls_;
  std::vector<std::pair<std::string, std::unique_ptr<TAliasEntry>>> entries_;
  mutable std::recursive_mutex pending_lock_;
  std::list<std::unique_ptr<TDBSink>> pending_downloads_;
  std::set<std::string> fetched_files_;  // files fetched in this round (till Clear), each once
  std::set<std::string> named_files_;    // files named inside others, fetched, still pending
  std::set<std::string> entered_links_;  // links whose alias this round added
  TAliasNotification notification_;
  bool local_aliases_loaded_ = false;
};

}  // namespace qv
