#include "config/configuration_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "config/component_classes.h"
#include "config/components_config.h"
#include "config/qv_configuration.h"
#include "config/session_list.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "database/login/connection_settings.h"
#include "database/login/login_errors.h"
#include "database/login/password_change.h"
#include "foundation/modal_message.h"
#include "foundation/standard_helpers.h"
#include "foundation/trace_service.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/text.h"

namespace qv {
namespace {

IStartupSplash* g_splash = nullptr;

struct TStartupTiming {
  bool begun = false;
  std::unique_ptr<TTraceSection> section;
};
TStartupTiming& StartupTiming() {
  static TStartupTiming timing;
  return timing;
}

bool& EnginePrepared() {
  static bool prepared = false;
  return prepared;
}

constexpr const char* kUserCancelledLogin = "User cancelled login.";
constexpr const char* kVersionPrefix = "Configuration Version: ";

void ShowOnSplash(const std::string& text) {
  if (g_splash && g_splash->Shown()) g_splash->SetConfigurationText(text);
}

bool SplashShown() { return g_splash && g_splash->Shown(); }

std::string LocalVersion(const TQvConfiguration& session) {
  const TSystemComponent* system = session.SystemComponentObject();
  return system ? system->ConfigurationVersion() : std::string();
}

// The server's configuration version; false when it has no row for it.
bool ServerVersion(TQvConfiguration& session, std::string& version) {
  ComPtr<IQvQuery> query = NewQuery(session, "");
  query->GetSQL().Add("select property_value from ComponentProperty");
  query->GetSQL().Add("where component_key = " + std::to_string(kSystemComponentKey) +
                      " and property_key = " + std::to_string(kConfigurationVersionPropertyKey));
  query->Open();
  const bool found = !query->GetEOF();
  if (found) version = query->GetField(0).AsString();
  query->Close();
  return found;
}

// Loads the server's templates in place of the local copy and writes the copy anew.
void UpdateLocalConfiguration(TQvConfiguration& session, const std::string& server_version) {
  ShowOnSplash(kVersionPrefix + server_version + " (updating to)");
  TQvComponentsConfig& config = session.ComponentsConfig();
  // The forced load reads the templates and builds the system component from them; marked
  // changed, the local copy is written at its end.
  config.MarkChanged();
  session.FreeSystemComponent();
  config.LoadComponentTemplates(session, true);
  if (const std::string version = LocalVersion(session); !version.empty()) ShowOnSplash(kVersionPrefix + version);
  ShowOnSplash(kVersionPrefix + server_version + " (latest version)");
}

// Compares the local copy's version with the server's and updates, keeps or refuses it as
// the local configuration mode says.
void HandleLocalCopy(TQvConfiguration& session, int mode) {
  TTraceSection section("Handling local config");
  try {
    const std::string local = LocalVersion(session);
    ShowOnSplash(kVersionPrefix + local + " (local)");
    std::string server;
    if (!ServerVersion(session, server) || (mode & 0xF) == 2 || server == local) return;
    switch (mode & 0xF) {
      case 3:
        // The box shows its text as plain text: the versions are given as they are.
        ModalShowMessage(
            "The local configuration does not match the current configuration.\r\nAutomatic update has been disabled "
            "and the Quorvia will not login.\r\n\r\n  local version: '" +
            local + "'\r\n" + "  remote version: '" + server + "'\r\n");
        throw EDBLoginCancelled(kUserCancelledLogin);
      case 1: UpdateLocalConfiguration(session, server); return;
      default:
        switch (ModalMessageDlg(
            "The startup configuration has a different version then the server.  Update the local configuration?",
            mtInformation, mbYesNoCancel)) {
          case mrYes: UpdateLocalConfiguration(session, server); return;
          case mrNo: ShowOnSplash(kVersionPrefix + local + " (previous version)"); return;
          default: throw EDBLoginCancelled(kUserCancelledLogin);
        }
    }
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

// The forced password change and the expiry warnings of the session's user.
void CheckPasswordAge(TQvConfiguration& session) {
  TPasswordExpiry expiry;
  expiry.Database = session.ActiveDatabase();
  if (const TQvDatabase* config = session.ConfigDatabase()) {
    expiry.TrustedConnection = config->TrustedConnection();
    expiry.AuthenticatorName = config->AuthenticatorName();
  }
  expiry.ForceChange = [&session](const std::string& info) {
    ForcePasswordChange(session, SessionPasswordChangeTarget(session), info);
  };
  expiry.ShowInformation = [](const std::string& text) { ModalMessageDlg(text, mtInformation, MsgDlgButton(mbOK)); };
  CheckPasswordExpiry(session, expiry);
}

}  // namespace

IStartupSplash* StartupSplash() { return g_splash; }

IStartupSplash* SetStartupSplash(IStartupSplash* splash) {
  IStartupSplash* before = g_splash;
  g_splash = splash;
  return before;
}

void BeginStartupTiming() {
  TStartupTiming& timing = StartupTiming();
  if (timing.begun) return;
  timing.begun = true;
  timing.section = std::make_unique<TTraceSection>("Quorvia startup time.");
}

void EndStartupTiming() { StartupTiming().section.reset(); }

void PrepareDatabaseEngine() {
  if (EnginePrepared()) return;
  EnginePrepared() = true;
  TTraceSection section("Initializing BDE");
  try {
    const char* from_environment = std::getenv("TMPDIR");
    const std::string folder = from_environment && *from_environment ? from_environment : "/tmp";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
      TraceException("The temporary folder " + folder + " cannot be used by the database engine.");
      SetDatabaseEngineAvailable(false);
      return;
    }
    Session().SetPrivateDir(folder);
  } catch (const std::exception& e) {
    section.Fail(e.what());
    throw;
  }
}

void ResetDatabaseEnginePreparation() { EnginePrepared() = false; }

int ReadConfigurationProperties(TQvConfiguration& session) {
  int mode = 0;
  ComPtr<IQvQuery> query;
  try {
    query = NewQuery(session, "");
    query->GetSQL().Add("select property_value, property_key, object_key, object_kind from ComponentProperty");
    query->GetSQL().Add("where component_key = " + std::to_string(kSystemComponentKey));
    query->Open();
  } catch (const std::exception&) {
    ModalMessageDlg("This is not a valid configuration database for " + SessionHooks().ApplicationTitle, mtError,
                    MsgDlgButton(mbAbort));
    throw;
  }
  TQvComponentsConfig& config = session.ComponentsConfig();
  for (; !query->GetEOF(); query->Next()) {
    // A row for one user or group is not the configuration's own.
    if (query->GetField(2).AsInteger() != 0 || query->GetField(3).AsInteger() != 0) continue;
    const int key = query->GetField(1).AsInteger();
    if (key == kConfigurationVersionPropertyKey) {
      ShowOnSplash(kVersionPrefix + query->GetField(0).AsString());
    } else if (key == kLocalConfigModePropertyKey) {
      int value = 0;
      if (TryStrToInt(Trim(query->GetField(0).AsString()), value)) {
        mode = value;
        config.ApplyLocalConfigMode(mode);
      }
    }
  }
  query->Close();
  return mode;
}

void TQvConfiguration::InitializeConfigurationDB() {
  BeginStartupTiming();
  if (SessionHooks().PrepareConfigurationLoad) SessionHooks().PrepareConfigurationLoad(*this);
  PrepareDatabaseEngine();
  if (active_) config_ = data_ = active_;
  int mode = 0;
  try {
    mode = ReadConfigurationProperties(*this);
  } catch (const std::exception&) {
    throw Exception("This is not a valid configuration database for " + SessionHooks().ApplicationTitle);
  }

  try {
    components_config_->LoadComponentTemplates(*this, false);
  } catch (const ELocalCacheWriteError& e) {
    // A full disk or a folder without rights under the local files: the templates and scripts
    // are loaded, so the session goes on without its local copies, and the person learns why.
    TraceClearException();
    ReportConfigurationError(e.Message());
  }
  if (SplashShown()) {
    if (const std::string version = LocalVersion(*this); !version.empty()) ShowOnSplash(kVersionPrefix + version);
    g_splash->Repaint();
  }
  if (components_config_->FromLocalCopy()) HandleLocalCopy(*this, mode);

  if (const TSystemComponent* system = SystemComponentObject(); system && !system->Database().empty()) {
    SelectMainDatabase(*this, system->Database());
    if (!active_) return;
  }
  // The system component's ConfigurationDB names the configuration database since its load.
  data_ = active_;
  CheckPasswordAge(*this);
}

}  // namespace qv
