/*
 * Runs the methods of one Java manager object through JNI. Constructing a bridge joins the Java VM
 * of the process or starts one, then creates the manager and keeps it in global references. The
 * public methods pair a constant name and signature with their arguments and go through Call,
 * which attaches the thread, looks the method up and invokes it. Pending Java exceptions are
 * turned into C++ ones, and both constructor and Call log what they catch, so a failure shows up
 * as a false answer and a line in the log file.
 */
#include "ebilling/billora/java_bridge_client.h"

#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "javabridge/core/java_string.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/com_server.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exceptions.h"
#include "reports/report_library.h"

namespace qv::billora {

namespace {

// Written with dots because ClassLoader.loadClass expects that form, whereas JNI's FindClass takes
// slashes.
constexpr const char* kManagerDottedName = "com.vornholt.billora.manager.BilloraMgr";

// A Java exception that reached the bridge, with the Java class it was of.
class EJavaError : public Exception {
public:
  EJavaError(std::string java_class, std::string message)
      : Exception(std::move(message)), java_class_(std::move(java_class)) {}
  // Lets the log name the Java class of the failure instead of this C++ wrapper.
  const std::string& JavaClass() const { return java_class_; }

private:
  std::string java_class_;
};

// The name of the class of `error` without its namespaces ("Exception", "EOSError").
std::string ClassNameOf(const std::exception& error) {
  // Tested first, as typeid would give the name of the wrapper.
  if (const auto* java = dynamic_cast<const EJavaError*>(&error)) return java->JavaClass();
  const char* mangled = typeid(error).name();
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter. If it fails, the
  // mangled name is used as it is.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  const std::size_t colons = name.rfind("::");
  // "qv::Exception" is cut to "Exception"; a name without "::" stays whole.
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

// Writes the line of the failure being handled. Call only inside a catch block.
void LogCurrentFailure() noexcept {
  // The function is noexcept and runs while another failure is being handled, so a second failure
  // in writing the log must not escape from it.
  IgnoreFailure("a failure that cannot be logged is passed over, as a log file that cannot be written", [] {
    try {
      // Rethrows the exception in flight to recover its type. With none in flight this statement
      // would end the process.
      throw;
    } catch (const std::exception& error) {
      TJavaBridgeClient::Log(ClassNameOf(error) + kLogSeparator + error.what());
    } catch (...) {
      TJavaBridgeClient::Log(std::string("Exception") + kLogSeparator + "unknown failure");
    }
  });
}

// Raises the Java exception pending on `env` (described on the VM's standard error, then
// cleared) as an EJavaError with its class and message.
void RaisePendingJavaException(JNIEnv* env) {
  // Returns at once when nothing is pending, which lets callers place this after each JNI call.
  if (!env->ExceptionCheck()) return;
  // The reference has to be fetched before ExceptionClear drops the exception, and the clearing
  // has to come before the lookups below, because JNI permits only a few calls while an exception
  // is pending.
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionDescribe();
  env->ExceptionClear();
  std::string java_class = "java.lang.Throwable";
  std::string message;
  if (thrown) {
    jclass of = env->GetObjectClass(thrown);
    jclass class_class = env->FindClass("java/lang/Class");
    // getName is looked up on java.lang.Class and called on the class object of the exception, so
    // it gives a dotted name such as "java.io.IOException".
    jmethodID get_name = class_class ? env->GetMethodID(class_class, "getName", "()Ljava/lang/String;") : nullptr;
    if (get_name) {
      auto name = static_cast<jstring>(env->CallObjectMethod(of, get_name));
      if (!env->ExceptionCheck() && name) java_class = StringFromJava(env, name);
    }
    // A failure while asking for the name is dropped, leaving the default above, so that the
    // message can still be asked for.
    env->ExceptionClear();
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID get_message = throwable ? env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;") : nullptr;
    if (get_message) {
      auto text = static_cast<jstring>(env->CallObjectMethod(thrown, get_message));
      // getMessage may return null; the message then stays empty and the class alone describes the
      // failure.
      if (!env->ExceptionCheck() && text) message = StringFromJava(env, text);
    }
    env->ExceptionClear();
  }
  throw EJavaError(java_class, message);
}

// The calling thread's env for the length of a scope: attached when the VM did not know the
// thread, detached again at the end. Null env when no VM is known.
class TThreadEnv {
public:
  TThreadEnv() : attached_(AttachJNIEnv(env_)) {}
  ~TThreadEnv() {
    // Only a thread attached by this object is detached. If an outer scope or Java itself had
    // attached it, detaching would invalidate the env still in use there.
    if (attached_) DetachJNIEnv();
  }
  TThreadEnv(const TThreadEnv&) = delete;
  TThreadEnv& operator=(const TThreadEnv&) = delete;
  JNIEnv* env() const { return env_; }

private:
  // Must stay declared before attached_. Members are initialised in this order, and the
  // initialiser of attached_ fills env_; the other way round, nullptr would overwrite it.
  JNIEnv* env_ = nullptr;
  bool attached_;
};

// None when the bridge's own folder is unknown: the jars are never looked for in the working
// directory, where anyone could place classes.
std::vector<std::string> ClientJarPaths() {
  const std::string folder = BridgeFolder();
  std::vector<std::string> paths;
  if (folder.empty()) return paths;
  // BridgeFolder ends with a slash, so "/opt/app/" gives "/opt/app/lib/" followed by the jar's
  // name.
  for (const char* jar : kClientJars) paths.push_back(folder + "lib/" + jar);
  return paths;
}

// The class loader over the client's jars that a joined VM finds the manager through: one per
// process, so that every bridge's manager is of the same class. A global reference.
jobject ClientClassLoader(JNIEnv* env) {
  static std::mutex lock;
  static jobject loader = nullptr;
  const std::lock_guard<std::mutex> guard(lock);
  // The loader is stored only once everything below has worked. After a failure it is still null,
  // and the next bridge tries again.
  if (loader) return loader;
  TLocalFrame frame(env, 16);
  jclass file_class = env->FindClass("java/io/File");
  // Each step is checked before the next, since JNI must not be given a null class or method, nor
  // be called on with an exception pending.
  RaisePendingJavaException(env);
  jclass uri_class = env->FindClass("java/net/URI");
  RaisePendingJavaException(env);
  jclass url_class = env->FindClass("java/net/URL");
  RaisePendingJavaException(env);
  jclass loader_class = env->FindClass("java/net/URLClassLoader");
  RaisePendingJavaException(env);
  jmethodID file_init = env->GetMethodID(file_class, "<init>", "(Ljava/lang/String;)V");
  RaisePendingJavaException(env);
  jmethodID to_uri = env->GetMethodID(file_class, "toURI", "()Ljava/net/URI;");
  RaisePendingJavaException(env);
  jmethodID to_url = env->GetMethodID(uri_class, "toURL", "()Ljava/net/URL;");
  RaisePendingJavaException(env);
  jmethodID loader_init = env->GetMethodID(loader_class, "<init>", "([Ljava/net/URL;)V");
  RaisePendingJavaException(env);
  const std::vector<std::string> jars = ClientJarPaths();
  jobjectArray urls = env->NewObjectArray(static_cast<jsize>(jars.size()), url_class, nullptr);
  RaisePendingJavaException(env);
  for (std::size_t i = 0; i < jars.size(); ++i) {
    jobject file = env->NewObject(file_class, file_init, StringToJava(env, jars[i]));
    RaisePendingJavaException(env);
    // The way through a URI escapes characters that a URL may not hold: a blank in the folder's
    // name becomes "%20".
    jobject uri = env->CallObjectMethod(file, to_uri);
    RaisePendingJavaException(env);
    jobject url = env->CallObjectMethod(uri, to_url);
    RaisePendingJavaException(env);
    env->SetObjectArrayElement(urls, static_cast<jsize>(i), url);
  }
  // No parent is named, so the system class loader becomes the parent and is asked first; the jars
  // are searched for what it does not find.
  jobject made = env->NewObject(loader_class, loader_init, urls);
  RaisePendingJavaException(env);
  // Local references end with their frame or thread, while this one has to serve later bridges on
  // other threads.
  loader = env->NewGlobalRef(made);
  return loader;
}

// The manager class through the client's class loader (a local reference).
jclass LoadThroughClientJars(JNIEnv* env) {
  // This function opens no local frame of its own, because the class it returns is a local
  // reference that such a frame would free. The caller's frame holds it.
  jobject loader = ClientClassLoader(env);
  jclass loader_class = env->GetObjectClass(loader);
  jmethodID load_class = env->GetMethodID(loader_class, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  RaisePendingJavaException(env);
  auto found = static_cast<jclass>(env->CallObjectMethod(loader, load_class, StringToJava(env, kManagerDottedName)));
  // A class that is not in the jars arrives here as a ClassNotFoundException.
  RaisePendingJavaException(env);
  return found;
}

// The manager's methods, in the order of the client's interface.
constexpr TBridgeMethod kTestConnection{"testConnection", "()Z"};
// Name and signature must match the Java method exactly or GetMethodID fails. In the signatures
// "I" is an int, "Ljava/lang/String;" a string and the closing "Z" a boolean result, which
// CallBooleanMethodA relies on.
constexpr TBridgeMethod kGetMatters{"getMatters", "()Z"};
// Six strings, the int for the user key, then twelve more strings: the same order in which
// applyConfiguration lists its arguments.
constexpr TBridgeMethod kApplyConfiguration{
    "applyConfiguration",
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/"
    "String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/"
    "lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/"
    "lang/String;)Z"};
constexpr TBridgeMethod kGetMatter{"getMatter", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kUpdateMatter{"updateMatter", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kDeleteMatter{"deleteMatter", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kUpdateVendor{"updateVendor", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kGetVendors{"getVendors", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kSyncAllMatters{"syncAllMatters", "()Z"};
constexpr TBridgeMethod kGetCTKeepers{"getCTKeepers", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kLogToBillora{"logToBillora",
                                      "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;ILjava/lang/String;)Z"};
constexpr TBridgeMethod kAddClientCode{"addClientCode", "(Ljava/lang/String;I)Z"};
constexpr TBridgeMethod kUpdateClientCode{"updateClientCode", "(Ljava/lang/String;I)Z"};
constexpr TBridgeMethod kLoadInvoices{"loadInvoices", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kUpdateCTKeeper{"updateCTKeeper", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kGetSubmissions{"getSubmissions", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kGetFeatures{"getFeatures", "()Z"};
constexpr TBridgeMethod kUpdateFeatures{"updateFeatures", "()Z"};
constexpr TBridgeMethod kUpdateInvoice{"updateInvoice", "(Ljava/lang/String;)Z"};
constexpr TBridgeMethod kUpdateInvoiceSubmission{"updateInvoiceSubmission", "(Ljava/lang/String;)Z"};

TNativeArg Text(std::string_view text) { return TNativeArg::Text(text); }
TNativeArg Int(std::int32_t value) { return TNativeArg::Int(value); }

}  // namespace

std::string BridgeFolder() {
  // The address of a function in this code identifies the library that contains it, so the folder
  // is the library's own and not that of the program that loaded it.
  const std::string self = ModulePathOf(reinterpret_cast<const void*>(&BridgeFolder));
  const std::size_t slash = self.rfind('/');
  // The slash is kept, so "/opt/app/libbillora.so" gives "/opt/app/". A path without a slash gives
  // an empty folder, and ClientJarPaths then lists nothing.
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

bool JavaDebuggingOn() {
  bool on = false;
  IgnoreFailure("an unreadable setting leaves debugging off", [&] {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // The type is checked before reading: a value stored as text counts as off, as does an absent
    // key or a zero.
    if (registry.OpenKeyReadOnly(kSettingsKey) && registry.GetDataType(kJavaDebuggingValue) == rdInteger)
      on = registry.ReadInteger(kJavaDebuggingValue) != 0;
  });
  return on;
}

report_vm::TVmStart ClientVmStart(bool debugging) {
  report_vm::TVmStart start;
  // Comes from the program's folder, unlike the jars on the next line, which lie under the
  // bridge's own folder.
  start.bridge_library = ProgramFolder() + kReportingLibraryFile;
  start.more_class_path = ClientJarPaths();
  start.version = JNI_VERSION_1_8;
  if (debugging)
    for (const char* option : kDebugOptions) start.more_options.emplace_back(option);
  return start;
}

void TJavaBridgeClient::Log(std::string_view text) {
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  // Opened and closed for each line under a lock shared by all bridges, so lines from several
  // threads do not mix and each is handed over when the call ends. If the file does not open, the
  // line is dropped.
  std::ofstream file(kLogFile, std::ios::app | std::ios::binary);
  if (file) file << text << '\n';
}

TJavaBridgeClient::TJavaBridgeClient() {
  // Starting the VM and making the manager are tried separately. When the first fails, the second
  // still runs and logs its own line, and the constructor completes either way with manager_ left
  // null.
  try {
    LoadJVM();
    StartVm();
  } catch (...) {
    LogCurrentFailure();
  }
  try {
    MakeManager();
  } catch (...) {
    LogCurrentFailure();
  }
}

TJavaBridgeClient::~TJavaBridgeClient() {
  IgnoreFailure("a VM that is gone took the manager with it", [&] {
    // A global reference may be deleted from any attached thread, so the destructor attaches its
    // own if needed. Without a VM there is nothing left to delete.
    TThreadEnv thread;
    if (!thread.env()) return;
    if (manager_) thread.env()->DeleteGlobalRef(manager_);
    if (class_) thread.env()->DeleteGlobalRef(class_);
  });
}

void TJavaBridgeClient::StartVm() {
  const TJavaRuntime runtime = JavaRuntime();
  // Joining comes first because a process can hold only one Java VM, and creating a second would
  // fail. A joined VM keeps the class path and options it was started with, which is why
  // MakeManager has a second way to find the class.
  if (report_vm::JoinRunningVm(runtime.GetCreatedJavaVMs)) {
    if (JavaDebuggingOn()) Log("Java debugging is on, but the Java VM was running already without it");
    return;
  }
  // Read once, so that the warning and the options the VM gets cannot disagree.
  const bool debugging = JavaDebuggingOn();
  if (debugging) Log("Warning: Java debugging is on; the Java VM listens for a debugger on 127.0.0.1:8110");
  report_vm::StartVm(runtime.CreateJavaVM, ClientVmStart(debugging));
}

void TJavaBridgeClient::MakeManager() {
  // Declared before the frame, so it is destroyed after it: the local references are released
  // while the thread is still attached.
  TThreadEnv thread;
  JNIEnv* env = thread.env();
  if (!env) throw Exception(std::string("Unable to find class ") + kManagerClass + ": the Java VM is not running");
  TLocalFrame frame(env, 16);
  // Succeeds when the client's jars are on the class path, as they are for a VM started with
  // ClientVmStart.
  jclass found = env->FindClass(kManagerClass);
  if (!found) {
    // Not on the VM's class path (a VM the process ran before the bridge came): the client's
    // own jars.
    env->ExceptionClear();
    found = LoadThroughClientJars(env);
    if (!found) throw Exception(std::string("Unable to find class ") + kManagerClass);
  }
  // "<init>" with "()V" is JNI's way to name the constructor without parameters.
  jmethodID constructor = env->GetMethodID(found, "<init>", "()V");
  RaisePendingJavaException(env);
  jobject made = env->NewObject(found, constructor);
  RaisePendingJavaException(env);
  // The members are set last, after each check has passed, so a non-null manager_ means class_ is
  // usable too. Global references let them outlive this frame and be used from other threads.
  class_ = static_cast<jclass>(env->NewGlobalRef(found));
  manager_ = env->NewGlobalRef(made);
  constructor_ = constructor;
}

bool TJavaBridgeClient::Call(const TBridgeMethod& method, const std::vector<TNativeArg>& args) {
  try {
    TThreadEnv thread;
    JNIEnv* env = thread.env();
    if (!env) throw Exception(std::string(method.name) + ": the Java VM is not running");
    // Reached when the constructor could not make the manager. It is not tried again here; only a
    // new bridge makes another attempt.
    if (!manager_) throw Exception(std::string(method.name) + ": there is no manager object of " + kManagerClass);
    // Adds the number of arguments to the base of 16, as each text may need a local reference for
    // its Java string.
    TLocalFrame frame(env, static_cast<jint>(args.size()) + 16);
    jmethodID id = env->GetMethodID(class_, method.name, method.signature);
    RaisePendingJavaException(env);
    method_ = id;
    const TJValues values = ArgsToJValues(env, args);
    const jboolean answer = env->CallBooleanMethodA(manager_, id, values.data());
    // After a Java exception the returned value is undefined, so it is used only once this check
    // has passed.
    RaisePendingJavaException(env);
    return answer == JNI_TRUE;
  } catch (...) {
    LogCurrentFailure();
    // The caller cannot tell this false from one the Java method answered; only the log line shows
    // the difference.
    return false;
  }
}

bool TJavaBridgeClient::testConnection() { return Call(kTestConnection, {}); }
bool TJavaBridgeClient::getMatters() { return Call(kGetMatters, {}); }

bool TJavaBridgeClient::applyConfiguration(
    std::string_view boraURL, std::string_view boraUserId, std::string_view boraPswd, std::string_view dbString,
    std::string_view dbUser, std::string_view dbPassword, std::int32_t currentUserKey, std::string_view boraLogFilePath,
    std::string_view logLevel, std::string_view borLogTable, std::string_view automapTimekeeper,
    std::string_view automapTimekeeperField, std::string_view billoraPaymentTable,
    std::string_view billoraPaymentAmountColumn, std::string_view billoraPaymentCurrency,
    std::string_view billoraPaymentCurrencyColumn, std::string_view billoraPaymentDateColumn,
    std::string_view billoraPaymentCheckNumberColumn, std::string_view billoraPaymentPONumberColumn) {
  // JNI reads these values by position and does not compare them with the signature, so order and
  // kind must follow kApplyConfiguration exactly.
  return Call(kApplyConfiguration,
              {Text(boraURL), Text(boraUserId), Text(boraPswd), Text(dbString), Text(dbUser), Text(dbPassword),
               Int(currentUserKey), Text(boraLogFilePath), Text(logLevel), Text(borLogTable), Text(automapTimekeeper),
               Text(automapTimekeeperField), Text(billoraPaymentTable), Text(billoraPaymentAmountColumn),
               Text(billoraPaymentCurrency), Text(billoraPaymentCurrencyColumn), Text(billoraPaymentDateColumn),
               Text(billoraPaymentCheckNumberColumn), Text(billoraPaymentPONumberColumn)});
}

bool TJavaBridgeClient::getMatter(std::string_view matterId) { return Call(kGetMatter, {Text(matterId)}); }
bool TJavaBridgeClient::updateMatter(std::string_view matterKey) { return Call(kUpdateMatter, {Text(matterKey)}); }
bool TJavaBridgeClient::deleteMatter(std::string_view matterId) { return Call(kDeleteMatter, {Text(matterId)}); }
bool TJavaBridgeClient::updateVendor(std::string_view vendorId) { return Call(kUpdateVendor, {Text(vendorId)}); }
bool TJavaBridgeClient::getVendors(std::string_view status) { return Call(kGetVendors, {Text(status)}); }
bool TJavaBridgeClient::syncAllMatters() { return Call(kSyncAllMatters, {}); }
bool TJavaBridgeClient::getCTKeepers(std::string_view vendorId) { return Call(kGetCTKeepers, {Text(vendorId)}); }

bool TJavaBridgeClient::logToBillora(std::string_view tableName, std::int32_t registerKey, std::string_view logMessage,
                                     std::string_view logLevel, std::int32_t errorNumber,
                                     std::string_view errorDescription) {
  // The integers stand second and fifth, as in the signature of kLogToBillora.
  return Call(kLogToBillora, {Text(tableName), Int(registerKey), Text(logMessage), Text(logLevel), Int(errorNumber),
                              Text(errorDescription)});
}

bool TJavaBridgeClient::addClientCode(std::string_view codeId, std::int32_t codeType) {
  // Text first, then the integer, to match "(Ljava/lang/String;I)Z"; updateClientCode uses the
  // same layout.
  return Call(kAddClientCode, {Text(codeId), Int(codeType)});
}
bool TJavaBridgeClient::updateClientCode(std::string_view codeId, std::int32_t codeType) {
  return Call(kUpdateClientCode, {Text(codeId), Int(codeType)});
}
bool TJavaBridgeClient::loadInvoices(std::string_view status) { return Call(kLoadInvoices, {Text(status)}); }
bool TJavaBridgeClient::updateCTKeeper(std::string_view timekeeperId) {
  return Call(kUpdateCTKeeper, {Text(timekeeperId)});
}
bool TJavaBridgeClient::getSubmissions(std::string_view status) { return Call(kGetSubmissions, {Text(status)}); }
bool TJavaBridgeClient::getFeatures() { return Call(kGetFeatures, {}); }
bool TJavaBridgeClient::updateFeatures() { return Call(kUpdateFeatures, {}); }
bool TJavaBridgeClient::updateInvoice(std::string_view invoiceId) { return Call(kUpdateInvoice, {Text(invoiceId)}); }
bool TJavaBridgeClient::updateInvoiceSubmission(std::string_view invGuid) {
  return Call(kUpdateInvoiceSubmission, {Text(invGuid)});
}

}  // namespace qv::billora
