#pragma once
// The bridge to the e-billing network's Java client: it starts the process's Java VM, or joins
// the one the process runs, makes one manager object of the network's class and calls its
// boolean methods. No failure leaves the bridge: each is written as one line to "logFile.txt" in
// the current directory, and the call answers false.
//
// The VM is the one every Java user of the program shares: when the process runs one, the bridge
// attaches to it and finds the manager class through a class loader over the network's jars
// (a running VM's class path cannot grow); otherwise it starts it with the report library's
// class path and options followed by those jars, so that a report run later in the process
// still finds its classes. Each call runs on the calling thread's env, attaching a thread the VM
// does not know for the length of the call.

#include <jni.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ebilling/billora/jni_routines.h"

namespace qv::billora {

inline constexpr const char* kManagerClass = "com/vornholt/billora/manager/BilloraMgr";
inline constexpr const char* kLogFile = "logFile.txt";
inline constexpr const char* kLogSeparator = " error raised, with message : ";

// The jar files of the network's Java client, in the order of the class path, found in the lib/
// folder beside the library that holds the bridge.
inline constexpr const char* kClientJars[] = {
    "QvBillora.jar", "billora-rest-client-3.0.0.jar", "retrofit-1.9.0.jar", "gson-2.3.1.jar", "sqljdbc4.jar",
};

// The setting that turns Java debugging on (a DWORD in the machine hive, off by default). When
// on, a VM the bridge starts listens for a debugger on 127.0.0.1:8110 only.
inline constexpr const char* kSettingsKey = "\\Software\\Quorvia, Inc.\\billora";
inline constexpr const char* kJavaDebuggingValue = "Java Debugging";
inline constexpr const char* kDebugOptions[] = {
    "-Xdebug",
    "-Xrunjdwp:transport=dt_socket,server=y,suspend=n,address=127.0.0.1:8110",
};

// A Java method of the manager: its name and JNI signature.
struct TBridgeMethod {
  const char* name;
  const char* signature;
};

class TJavaBridgeClient {
public:
  // Loads the runtime, starts or joins the VM and makes the manager object. Failures are
  // logged: the bridge is then without a manager, and its calls answer false.
  TJavaBridgeClient();
  // Lets the manager go (when the VM can still be reached).
  ~TJavaBridgeClient();
  TJavaBridgeClient(const TJavaBridgeClient&) = delete;
  TJavaBridgeClient& operator=(const TJavaBridgeClient&) = delete;

  // The manager's methods: the answer, false after a failure (logged).
  bool testConnection();
  bool getMatters();
  bool applyConfiguration(std::string_view boraURL, std::string_view boraUserId, std::string_view boraPswd,
                          std::string_view dbString, std::string_view dbUser, std::string_view dbPassword,
                          std::int32_t currentUserKey, std::string_view boraLogFilePath, std::string_view logLevel,
                          std::string_view borLogTable, std::string_view automapTimekeeper,
                          std::string_view automapTimekeeperField, std::string_view billoraPaymentTable,
                          std::string_view billoraPaymentAmountColumn, std::string_view billoraPaymentCurrency,
                          std::string_view billoraPaymentCurrencyColumn, std::string_view billoraPaymentDateColumn,
                          std::string_view billoraPaymentCheckNumberColumn,
                          std::string_view billoraPaymentPONumberColumn);
  bool getMatter(std::string_view matterId);
  bool updateMatter(std::string_view matterKey);
  bool deleteMatter(std::string_view matterId);
  bool updateVendor(std::string_view vendorId);
  bool getVendors(std::string_view status);
  bool syncAllMatters();
  bool getCTKeepers(std::string_view vendorId);
  bool logToBillora(std::string_view tableName, std::int32_t registerKey, std::string_view logMessage,
                    std::string_view logLevel, std::int32_t errorNumber, std::string_view errorDescription);
  bool addClientCode(std::string_view codeId, std::int32_t codeType);
  bool updateClientCode(std::string_view codeId, std::int32_t codeType);
  bool loadInvoices(std::string_view status);
  bool updateCTKeeper(std::string_view timekeeperId);
  bool getSubmissions(std::string_view status);
  bool getFeatures();
  bool updateFeatures();
  bool updateInvoice(std::string_view invoiceId);
  bool updateInvoiceSubmission(std::string_view invGuid);

  // Appends `text` as one line to "logFile.txt" in the current directory (made when missing);
  // a file that cannot be written is passed over.
  static void Log(std::string_view text);

  // Whether the manager object was made.
  bool HasManager() const { return manager_ != nullptr; }

private:
  void StartVm();
  void MakeManager();
  bool Call(const TBridgeMethod& method, const std::vector<TNativeArg>& args);

  jclass class_ = nullptr;     // global reference
  jobject manager_ = nullptr;  // global reference
  jmethodID constructor_ = nullptr;
  jmethodID method_ = nullptr;  // of the latest call
};

// The folder of the library that holds the bridge, with a trailing "/"; "" when it cannot be
// found (the bridge then has no jars).
std::string BridgeFolder();

// Whether the machine hive's "Java Debugging" setting is on (non-zero); off when unreadable.
bool JavaDebuggingOn();

// How the bridge starts the process's VM when none runs: the report library beside the program
// with its class path and options, then the client's jars (kClientJars in BridgeFolder()'s lib/),
// JNI 1.8, and kDebugOptions when `debugging`.
report_vm::TVmStart ClientVmStart(bool debugging);

}  // namespace qv::billora
