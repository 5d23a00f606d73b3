#pragma once
// What the template load needs of neighbours that are built above the configuration library:
// the session's system component (its login identity, and building it after the templates),
// the script environment's cache of compiled stored scripts, and the GUI's named pictures and
// fonts. The session holds each as an interface; one that is not installed is left out of the
// load (no identity: every row holds; no script host: no script cache; no graphics: no pictures).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class IConnectionOptions;
class TQvComponent;
class TQvConfiguration;

// One entry of the login identity: the user first (kind below 100), then the user's groups.
struct TAccessEntry {
  std::int32_t key = 0;
  std::int32_t kind = 0;
};

class ISessionSystem {
public:
  virtual ~ISessionSystem() = default;
  // Whether the session's system component exists (it is built after the templates).
  virtual bool HasSystemComponent() const = 0;
  // Builds the system component once; nothing when it exists.
  virtual void LoadSystemComponent(TQvConfiguration& session) = 0;
  // The login identity, user first; empty while there is no system component.
  virtual const std::vector<TAccessEntry>& LoginIdentity() const = 0;
  // The system component's options for the connection layer; null while there is none.
  virtual IConnectionOptions* Options() const = 0;
  // The system component's variables, for property values of the forms "%D=name" and
  // "%S=name" (only asked while HasSystemComponent answers true).
  virtual std::string DynamicVariable(const std::string& name) = 0;
  virtual std::string StaticVariable(const std::string& name) = 0;
};

// The session's script environment, as far as the configuration runs stored scripts: property
// values of the form "%C=name" and the values beginning with "!" of SQL texts. Answers the
// script's result as text; a failing script is handled by the environment (its result is then
// empty).
class IOvraScriptEnvironment {
public:
  virtual ~IOvraScriptEnvironment() = default;
  virtual std::string LoadAndExecute(TQvComponent* context, const std::string& script_name,
                                     const std::string& description, const std::string& property_name) = 0;
  // Whether a sandboxed run is in progress (credentials are not readable then).
  virtual bool RunningSandboxed() const { return false; }
};

// One compiled stored script as the cache file keeps it.
struct TOvraProcRecord {
  std::string inherited_path;
  std::string source;
  std::string table_name;
  std::string key_column;
  std::string key_value;
  std::string text_column;
  double source_time = 0;  // date-time of the source
};

// The script environment's cache of compiled stored scripts.
class IOvraScriptCache {
public:
  virtual ~IOvraScriptCache() = default;
  struct TEntry {
    bool has_no_key = false;  // not read from a table row: nothing more is kept
    std::string name;
    TOvraProcRecord record;
  };
  // The entries in cache order.
  virtual std::vector<TEntry> Entries() const = 0;
  // Marks every procedure of the cache "not loaded".
  virtual void MarkAllNotLoaded() = 0;
  // The procedure of that name reads `record` (a new one is made and added when there is none);
  // its inherited procedure becomes the environment's procedure for the record's path.
  virtual void LoadEntry(const std::string& name, const TOvraProcRecord& record) = 0;
  // Releases and removes every procedure still marked "not loaded".
  virtual void RemoveNotLoaded() = 0;
  // Fills the cache from the program's own scripts and the stored scripts; with `reread` the
  // stored scripts are read again from the database.
  virtual void PopulateCache(bool reread) = 0;
};

// A named font row of the configuration.
struct TFontRow {
  std::string windows_font_name;
  int size = 0;
  bool bold = false, italic = false, underline = false, strikeout = false;
  std::int32_t color = 0;
};

// The picture and font caches of a components configuration, keyed by upper-case name.
class INamedGraphics {
public:
  virtual ~INamedGraphics() = default;
  virtual void ClearPictures() = 0;
  // Decodes a picture of the configuration's icon table (GIF, JPEG, BMP, icon, PNG) and files
  // it as a bitmap, narrowed to its left half where a strip is wider than 1.5 times its height
  // (unless `upper_name` is "REPORTCUSTOMLOGO"); false for bytes of another format; raises
  // when the bytes cannot be decoded.
  virtual bool AddIcon(const std::string& upper_name, std::string_view bytes) = 0;
  // Files a bitmap (BMP file bytes) read from a local configuration file; raises for bytes
  // that are not a bitmap.
  virtual void AddBitmap(const std::string& upper_name, std::string_view bmp) = 0;
  // Names filed with a picture, in name order, with their bitmap file bytes.
  virtual void ForEachBitmap(const std::function<void(const std::string&, std::string_view)>& fn) const = 0;
  virtual int PictureEntries() const = 0;

  virtual void ClearFonts() = 0;
  virtual void AddFont(const std::string& upper_name, const TFontRow& row) = 0;
  virtual int FontEntries() const = 0;
};

}  // namespace qv
