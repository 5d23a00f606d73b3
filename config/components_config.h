#pragma once
// TQvComponentsConfig: the component configuration of a session. It owns the session's
// template list and loads it at login, from the local cache file "qvdesk.dat", from the
// middle tier or from the configuration tables, and keeps the two local cache files: the
// snapshot of the templates ("qvdesk.dat") and the compiled stored scripts ("qvdeskovra.dat").
//
// Local folders are those of the configuration database (LocalConfigPath for "qvdesk.dat",
// LocalOvraConfigPath for "qvdeskovra.dat"); "qvdeskovra.dat" holds scripts that later sessions
// run, so its folder is kept private to the user (0700), the file is written 0600 through a
// temporary file, and a file owned by another user or writable by others is treated as missing.
//
// Both files end in a seal of 8 bytes: the CRC-32 of the bytes before it (little-endian) and
// "QVCK". A file that is cut short, fails its checksum, does not parse or is of another version
// never fails the login: it is moved aside as "<file>.damaged" (one kept), a trace comment names
// it and why, and the templates or scripts are loaded from the database and the file written anew.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/component_template_list.h"
#include "config/config_object.h"
#include "config/session_services.h"
#include "platform/com/com_ptr.h"

namespace qv {

struct IQvQuery;
class TComponent;
class TOvraProc;
class TQvComponent;
class TQvConfiguration;

// The system component's failures: the component factory lets them pass to its caller.
QV_DECLARE_EXCEPTION(ESystemException, Exception);
// The local cache files could not be written after the templates and scripts were loaded: the
// session can go on without them.
QV_DECLARE_EXCEPTION(ELocalCacheWriteError, Exception);

// The property key of the system component's LocalConfigMode and the system component's key.
constexpr std::int32_t kLocalConfigModePropertyKey = 9037;
constexpr std::int32_t kSystemComponentKey = 900000;

class TQvComponentsConfig : public TConfigObject {
public:
  // `graphics` holds the named pictures and fonts (null: none are kept).
  explicit TQvComponentsConfig(std::unique_ptr<INamedGraphics> graphics = nullptr);
  ~TQvComponentsConfig() override;
  TQvComponentsConfig(const TQvComponentsConfig&) = delete;
  TQvComponentsConfig& operator=(const TQvComponentsConfig&) = delete;

  // Loads the session's templates: from "qvdesk.dat" when the session uses its local
  // configuration, the file is not marked changed and `force` is off, else (or when the file
  // cannot be read) from the middle tier or the tables; then builds the system component,
  // reads the compiled-script cache and, with the local configuration on, rewrites the files
  // marked changed. Raises what the database, middle tier or script cache raise, and
  // ELocalCacheWriteError (the templates kept) when only the files could not be written.
  void LoadComponentTemplates(TQvConfiguration& session, bool force);
  // The middle tier's configuration data when the configuration database has one, else the
  // configuration tables.
  void LoadFromServer(TQvConfiguration& session);
  // Drops the loader query and frees the template list.
  void ReleaseQuery();

  // Reads the named pictures of the PropertyIcon table into the picture cache.
  void LoadIcons(TQvConfiguration& session);
  // Reads the named fonts of the propertyfont table into the font cache.
  void LoadFonts(TQvConfiguration& session);

  // Writes "qvdesk.dat" when it is marked changed (and the script cache when that is); clears
  // both marks. Nothing without a template list, with writing off or without local
  // configuration. A failure raises with the marks left set.
  void WriteLocalConfig(TQvConfiguration& session);
  // Writes "qvdeskovra.dat" from the session's script cache.
  void WriteScriptCache(TQvConfiguration& session);
  // Reads "qvdeskovra.dat" into the session's script cache (or fills the cache from the
  // database when there is no usable file).
  void ReadScriptCache(TQvConfiguration& session);
  void MarkChanged() { local_config_changed_ = script_cache_changed_ = true; }
  void MarkScriptCacheChanged() { script_cache_changed_ = true; }

  // Applies the system component's LocalConfigMode: a low nibble of 2 or 3 switches off both
  // files; otherwise bit $10 switches off the script cache.
  // Builds the component of `component_key` and its children to `depth` (1: the direct
  // children, negative: every level) under `parent`, owned by `owner` when given, else by the
  // caller. Overrides ("name=value") are assigned after the template's values. Answers null
  // (after reporting) when the key is unknown or the build fails; ESystemException passes.
  TQvComponent* BuildComponent(TQvConfiguration& session, TComponent* owner, TQvComponent* parent,
                               std::int32_t component_key, std::int32_t depth,
                               const std::vector<std::string>& overrides = {});
  // The same; the component's script procedure inherits from `procedure`.
  TQvComponent* BuildComponentWithProc(TQvConfiguration& session, TComponent* owner, TQvComponent* parent,
                                       TOvraProc* procedure, std::int32_t component_key, std::int32_t depth,
                                       const std::vector<std::string>& overrides = {});
  TQvComponent* BuildQvComponent(TQvConfiguration& session, TComponent* owner, TQvComponent* parent,
                                 TOvraProc* procedure, std::int32_t component_key, std::int32_t depth,
                                 const std::vector<std::string>& overrides, std::vector<std::int32_t>& key_list);

  void ApplyLocalConfigMode(std::int32_t mode);
  // Reads LocalConfigMode from the configuration tables and applies it (in a trace section
  // "Handling local config"); a missing or unreadable row changes nothing.
  void HandleLocalConfig(TQvConfiguration& session);

  // Whether the last load of the templates read them from the local copy ("qvdesk.dat").
  bool FromLocalCopy() const { return from_local_copy_; }
  bool LocalConfigChanged() const { return local_config_changed_; }
  bool ScriptCacheChanged() const { return script_cache_changed_; }
  bool LocalConfigWritingAllowed() const { return local_config_writing_allowed_; }
  bool ScriptCacheWritingAllowed() const { return script_cache_writing_allowed_; }
  bool ReadingScriptCache() const { return reading_script_cache_; }
  // Cleared by the system component once it is built.
  void SetReadingScriptCache(bool value) { reading_script_cache_ = value; }

  TQvComponentTemplateList* TemplateList() const { return template_list_.get(); }
  INamedGraphics* Graphics() const { return graphics_.get(); }

private:
  void EnsureQuery(TQvConfiguration& session);
  void LoadFromStreamOrDatabase(TQvConfiguration& session, TStream* stream);

  bool local_config_changed_ = false;
  bool from_local_copy_ = false;
  bool script_cache_changed_ = false;
  bool local_config_writing_allowed_ = true;
  bool script_cache_writing_allowed_ = true;
  std::unique_ptr<TQvComponentTemplateList> template_list_;
  std::unique_ptr<INamedGraphics> graphics_;
  bool reading_script_cache_ = false;
  ComPtr<IQvQuery> query_;

  friend class TQvComponentTemplateList;
};

// The folder text with a trailing "/" (empty stays empty).
std::string WithTrailingSlash(const std::string& folder);

}  // namespace qv
