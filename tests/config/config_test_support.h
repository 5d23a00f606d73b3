#pragma once
// Fixtures of the configuration suites: small configuration databases of the tests' own on each
// backend, a configuration session connected to them, and doubles of the system component, the
// script cache and the program's error window.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "database/aliases/alias_link.h"
#include "database/aliases/alias_registry.h"
#include "database/connection/qv_database.h"
#include "foundation/program_errors.h"
#include "foundation/pw_crypt.h"
#include "foundation/trace_service.h"
#include "platform/registry/registry.h"
#include "platform/rtl/format_settings.h"
#include "tests/config/world_user.h"
#include "tests/database/connection/session_doubles.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv::testing_support {

// The backends of the configuration suites: SQLite files and Firebird.
inline std::vector<TBackend> ConfigBackends() {
  std::vector<TBackend> result;
  for (const TBackend& b : AllBackends())
    if (b.driver == "STANDARD" || b.driver == "INTRBASE") result.push_back(b);
  return result;
}

// Every text shown in the error window.
class TRecordingErrors : public IProgramErrorSink {
public:
  std::vector<std::string> shown;
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string& message) override { shown.push_back(message); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& s : shown) n += s == text;
    return n;
  }
  int CountPrefix(const std::string& prefix) const {
    int n = 0;
    for (const std::string& s : shown) n += s.rfind(prefix, 0) == 0;
    return n;
  }
};

// A trace that also keeps the SQL texts of the sections, one text per statement.
class TSqlTrace : public TRecordingTrace {
public:
  std::vector<std::string> sql;
  std::vector<std::string> comments;
  void AddComment(const std::string& text) override { comments.push_back(text); }
  void AddTimerSQL(const std::vector<std::string>& lines) override {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    sql.push_back(text);
  }
};

// Picture and font caches that keep what they are given as bytes and rows, without decoding:
// enough for the template load and the local files, which only file and write them back.
class TBytesGraphics : public INamedGraphics {
public:
  std::map<std::string, std::string> pictures;
  std::map<std::string, TFontRow> fonts;
  void ClearPictures() override { pictures.clear(); }
  bool AddIcon(const std::string& upper_name, std::string_view bytes) override {
    pictures[upper_name] = std::string(bytes);
    return true;
  }
  void AddBitmap(const std::string& upper_name, std::string_view bmp) override {
    pictures[upper_name] = std::string(bmp);
  }
  void ForEachBitmap(const std::function<void(const std::string&, std::string_view)>& fn) const override {
    for (const auto& [name, bytes] : pictures) fn(name, bytes);
  }
  int PictureEntries() const override { return static_cast<int>(pictures.size()); }
  void ClearFonts() override { fonts.clear(); }
  void AddFont(const std::string& upper_name, const TFontRow& row) override { fonts[upper_name] = row; }
  int FontEntries() const override { return static_cast<int>(fonts.size()); }
};

// The byte-keeping caches of a session made with TBytesGraphics.
inline TBytesGraphics& BytesGraphics(TQvConfiguration& session) {
  return dynamic_cast<TBytesGraphics&>(*session.ComponentsConfig().Graphics());
}

// A system component with a login identity the test sets.
class TTestSystem : public ISessionSystem {
public:
  bool built = true;
  int loads = 0;
  std::vector<TAccessEntry> identity;
  bool HasSystemComponent() const override { return built; }
  void LoadSystemComponent(TQvConfiguration&) override {
    ++loads;
    built = true;
  }
  const std::vector<TAccessEntry>& LoginIdentity() const override { return identity; }
  IConnectionOptions* Options() const override { return nullptr; }
  std::map<std::string, std::string> dynamic_variables, static_variables;
  std::string DynamicVariable(const std::string& name) override { return dynamic_variables[name]; }
  std::string StaticVariable(const std::string& name) override { return static_variables[name]; }
};

// A script cache that records what it is told.
class TTestScriptCache : public IOvraScriptCache {
public:
  struct TProc {
    TEntry entry;
    bool loaded = true;
  };
  std::vector<TProc> procs;
  std::vector<std::string> calls;  // "populate true", "load <name>", ...

  std::vector<TEntry> Entries() const override {
    std::vector<TEntry> result;
    for (const TProc& p : procs) result.push_back(p.entry);
    return result;
  }
  void MarkAllNotLoaded() override {
    for (TProc& p : procs) p.loaded = false;
  }
  void LoadEntry(const std::string& name, const TOvraProcRecord& record) override {
    calls.push_back("load " + name);
    for (TProc& p : procs)
      if (p.entry.name == name) {
        p.entry.record = record;
        p.loaded = true;
        return;
      }
    procs.push_back({{false, name, record}, true});
  }
  void RemoveNotLoaded() override {
    std::erase_if(procs, [](const TProc& p) { return !p.loaded; });
  }
  void PopulateCache(bool reread) override { calls.push_back(reread ? "populate true" : "populate false"); }
  void Add(const std::string& name, const std::string& source) {
    TOvraProcRecord r;
    r.inherited_path = "PropertyScripts." + name;
    r.source = source;
    r.table_name = "PropertyScript";
    r.key_column = "script_name";
    r.key_value = name;
    r.text_column = "script";
    r.source_time = 45000.5;
    procs.push_back({{false, name, r}, true});
  }
};

// The configuration tables, empty, on the test's database.
inline void CreateConfigTables(const std::function<void(const std::string&)>& exec, bool firebird) {
  const std::string blob = firebird ? "blob sub_type 0" : "blob";
  exec("create table Property (property_key integer not null, property_name varchar(64) not null)");
  exec(
      "create table Component (component_key integer not null, component_name varchar(128) not null, "
      "inherited_component_key integer, component_type_key integer not null)");
  exec(
      "create table ComponentRelation (parent_component_key integer not null, child_component_key integer not null, "
      "object_key integer default 0, object_kind integer default 0, sort_order integer default 0)");
  exec(
      "create table ComponentProperty (component_property_key integer not null, component_key integer not null, "
      "property_key integer not null, property_value varchar(1000), object_key integer default 0, "
      "object_kind integer default 0)");
  exec("create table PropertyIcon (icon_name varchar(64) not null, icon " + blob + ")");
  exec(
      "create table propertyfont (font_name varchar(64) not null, windows_font_name varchar(64), font_size integer, "
      "bold char(1), italic char(1), underline char(1), strikeout char(1), color integer)");
}

// The local alias `name` of the test's database: on SQLite a directory connection of the
// standard driver in `folder`, on Firebird a registry engine alias "qvdemo_fb" of the INTRBASE
// driver with the stored credentials of `backend_params`. A non-empty `local_config` turns the
// local configuration on in that folder. False when the registry refused a key.
inline bool WriteTestAlias(const std::string& name, const std::string& folder, const std::string& backend_params,
                           bool on_sqlite, const std::string& local_config = {}) {
  TRegistry list;
  if (!list.OpenKey(LocalAliasListKey(), true)) return false;
  list.WriteInteger(name, 0);
  TRegistry alias;
  if (!alias.OpenKey(LocalAliasListKey() + "\\" + name, true)) return false;
  alias.WriteInteger("Authentication", authQuorviaDES);
  if (!local_config.empty()) {
    alias.WriteInteger("Use Local Config", 1);
    alias.WriteString("Local Config", local_config);
    alias.WriteString("Local Config Ovra", local_config);
  }
  if (on_sqlite) {
    alias.WriteInteger("DBType", dbtParadox);
    alias.WriteString("Server", folder);
    alias.WriteString("Database", "");
    return true;
  }
  TStringList params;
  params.SetText(backend_params);
  TRegistry engine;
  if (!engine.OpenKey(std::string(kAliasRegistryKey) + "\\qvdemo_fb", true)) return false;
  engine.WriteString("TYPE", "INTRBASE");
  engine.WriteString("SERVER NAME", params.Values("SERVER NAME"));
  alias.WriteInteger("DBType", dbtBDEAlias);
  alias.WriteString("Server", "qvdemo_fb");
  alias.WriteString("Database", "");
  const std::string kind = ConnectionKindName(dbtBDEAlias);
  const std::string user = params.Values("USER NAME");
  alias.WriteString("DatabaseUsername", EncryptText(user, kind + "qvdemo_fb"));
  alias.WriteString("DatabasePassword", EncryptText(params.Values("PASSWORD"), user + kind + "qvdemo_fb"));
  return true;
}

// A test database with the configuration tables and a session whose configuration database is
// connected to it (made on first use, after the test's rows are in).
class ConfigTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    previous_sink_ = SetProgramErrorSink(&errors_);
    previous_trace_ = SetDebugging(&trace_);
    installed_ = true;
    if (WithTables()) CreateConfigTables([this](const std::string& sql) { Exec(sql); }, !OnSqlite());
  }
  void TearDown() override {
    for (auto& session : sessions_) session->ComponentsConfig().ReleaseQuery();
    databases_.clear();
    sessions_.clear();
    if (installed_) {
      SetProgramErrorSink(previous_sink_);
      SetDebugging(previous_trace_);
    }
    Sessions().SetCurrentSession(nullptr);
  }
  virtual bool WithTables() const { return true; }

  // The picture and font caches of new sessions.
  virtual std::unique_ptr<INamedGraphics> MakeGraphics() { return std::make_unique<TBytesGraphics>(); }

  // A new session on the test's database, with the caches of MakeGraphics, the test's system
  // component and script cache.
  TQvConfiguration& NewSession() {
    auto session = std::make_unique<TQvConfiguration>(MakeGraphics());
    auto db = std::make_unique<TQvDatabase>(nullptr, &session->BDESession(), session.get());
    db->SetDatabaseName("Config");
    db->SetDriverName(Backend().driver);
    TStringList base;
    base.SetText(backend_params_);
    for (int i = 0; i < base.Count(); ++i) db->Params().Add(base.Strings(i));
    db->Open();
    session->SetConfigDatabase(db.get());
    session->SetDataDatabase(db.get());
    session->SetActiveDatabase(db.get());
    session->SetSystem(&system_);
    session->SetScriptCache(&scripts_);
    TQvConfiguration& result = *session;
    databases_.push_back(std::move(db));
    sessions_.push_back(std::move(session));
    return result;
  }
  // The session's first, made on first use.
  TQvConfiguration& Session() { return sessions_.empty() ? NewSession() : *sessions_.front(); }

  void AddComponent(int key, const std::string& name, int inherited = 0, int type = 1) {
    Exec("insert into Component values (" + std::to_string(key) + ", '" + name + "', " + std::to_string(inherited) +
         ", " + std::to_string(type) + ")");
  }
  void AddPropertyName(int key, const std::string& name) {
    Exec("insert into Property values (" + std::to_string(key) + ", '" + name + "')");
  }
  void AddProperty(int cpk, int component, int property, const std::string& value, int object_key = 0,
                   int object_kind = 0) {
    Exec("insert into ComponentProperty values (" + std::to_string(cpk) + ", " + std::to_string(component) + ", " +
         std::to_string(property) + ", '" + value + "', " + std::to_string(object_key) + ", " +
         std::to_string(object_kind) + ")");
  }
  void AddRelation(int parent, int child, int sort_order, int object_key = 0, int object_kind = 0) {
    Exec("insert into ComponentRelation values (" + std::to_string(parent) + ", " + std::to_string(child) + ", " +
         std::to_string(object_key) + ", " + std::to_string(object_kind) + ", " + std::to_string(sort_order) + ")");
  }

  TRecordingErrors errors_;
  TSqlTrace trace_;
  TTestSystem system_;
  TTestScriptCache scripts_;
  std::vector<std::unique_ptr<TQvConfiguration>> sessions_;
  std::vector<std::unique_ptr<TQvDatabase>> databases_;

private:
  IProgramErrorSink* previous_sink_ = nullptr;
  ITraceService* previous_trace_ = nullptr;
  bool installed_ = false;
};

#ifdef QV_DEMO_DATA_DIR
// A test on the demo configuration database (the generated demo scripts) instead of empty
// configuration tables.
class DemoConfigurationTest : public ConfigTest {
protected:
  // A system component sets the process's two-digit-year window; the next test gets it back.
  TFormatSettingsOverride keep_settings_{FormatSettings()};

  bool WithTables() const override { return false; }
  bool OnDemoDatabase() const override { return true; }
};
#endif

}  // namespace qv::testing_support
