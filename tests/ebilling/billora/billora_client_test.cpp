// The client object as scripts use it, made through a copy of libbillora.so whose lib/ folder
// holds the stand-in manager's jar, against a real Java VM in the test process.
#include <jni.h>

#include <functional>
#include <thread>

#include "billora_test_support.h"
#include "ebilling/billora/java_bridge_client.h"
#include "javabridge/core/report_vm_start.h"
#include "platform/com/bstr.h"
#include "tests/javabridge/report/report_test_support.h"

namespace qv::test {
namespace {

using ::billora_tlb::IBilloraClient;

// Start of the log lines for errors raised on the native side. An error thrown in Java starts with
// its Java class name instead.
constexpr const char* kLine = "Exception error raised, with message : ";

// A Java system property of the process's VM, read on the calling (attached) thread.
std::string VmProperty(const char* name) {
  JavaVM* vm = nullptr;
  jsize count = 0;
  // Failures come back as texts in angle brackets, so a comparison that fails shows which step
  // went wrong.
  if (JNI_GetCreatedJavaVMs(&vm, 1, &count) != JNI_OK || count == 0) return "<no VM>";
  void* raw = nullptr;
  // GetEnv doesn't attach the thread. It fails on an unattached one, and a JNIEnv from another
  // thread may not be used in its place.
  if (vm->GetEnv(&raw, JNI_VERSION_1_8) != JNI_OK) return "<thread not attached>";
  auto* env = static_cast<JNIEnv*>(raw);
  jclass system = env->FindClass("java/lang/System");
  jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  auto value = static_cast<jstring>(env->CallStaticObjectMethod(system, get, env->NewStringUTF(name)));
  // getProperty answers null for a property that isn't set, and null must not reach
  // GetStringUTFChars.
  if (!value) return "<unset>";
  const char* text = env->GetStringUTFChars(value, nullptr);
  // The characters belong to the VM until they are released, so they are copied first.
  std::string result = text;
  env->ReleaseStringUTFChars(value, text);
  return result;
}

using BilloraClient = BilloraTest;

TEST_F(BilloraClient, EveryMemberForwardsItsArgumentsInOrderAndAnswersTheManagersBoolean) {
  ComPtr<IBilloraClient> client = NewClient();
  ASSERT_TRUE(client);
  // Creating the client already constructs the Java manager. The leading number in a record is
  // that of the manager instance.
  EXPECT_EQ(Calls(), std::vector<std::string>{"1 <init>()"});
  struct TMember {
    const char* name;
    std::function<HRESULT(IBilloraClient&, VARIANT_BOOL*)> call;
    std::string recorded;  // "" for the members without Java method
  };
  // A row holds the member's name for failure messages, the call through the interface, and the
  // record expected from Java. The Java name can differ: updateTimekeeper arrives as
  // updateCTKeeper and getTimekeepers as getCTKeepers. Whole numbers arrive as Integer objects,
  // which the record shows.
  const TMember members[] = {
      {"testConnection", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.testConnection(r); }, "testConnection()"},
      {"getFeatures", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.getFeatures(r); }, "getFeatures()"},
      {"getMatters", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.getMatters(r); }, "getMatters()"},
      {"addMatter", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.addMatter(12, r); }, ""},
      // Texts reach Java unchanged, also beyond the basic plane.
      {"getMatter", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.getMatter(BStr("Řezníček 𝄞"), r); },
       "getMatter(String Řezníček 𝄞)"},
      {"updateMatter", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.updateMatter(BStr("M-2"), r); },
       "updateMatter(String M-2)"},
      {"deleteMatter", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.deleteMatter(BStr("M-3"), r); },
       "deleteMatter(String M-3)"},
      {"getDocument", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.getDocument(BStr("D-1"), VARIANT_TRUE, r); },
       ""},
      {"deleteDocument", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.deleteDocument(BStr("D-1"), r); }, ""},
      {"getClientCodes", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.getClientCodes(r); }, ""},
      {"getClientCode",
       [](IBilloraClient& c, VARIANT_BOOL* r) { return c.getClientCode(BStr("C-1"), BStr("task"), r); }, ""},
      {"getSubmissions", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.getSubmissions(BStr("new"), r); },
       "getSubmissions(String new)"},
      // No result at all: what the script passed stays as it was.
      {"getInvoice",
       [](IBilloraClient& c, VARIANT_BOOL* r) {
         *r = VARIANT_FALSE;
         // getInvoice has no result parameter, so the lambda has filled in the false that the
         // shared check below expects. Otherwise the initial 7 would remain and fail it.
         return c.getInvoice(BStr("I-1"));
       },
       ""},
      {"updateInvoice", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.updateInvoice(BStr("I-2"), r); },
       "updateInvoice(String I-2)"},
      {"updateVendor", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.updateVendor(BStr("V-1"), r); },
       "updateVendor(String V-1)"},
      {"updateTimekeeper", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.updateTimekeeper(BStr("T-1"), r); },
       "updateCTKeeper(String T-1)"},
      {"addClientCode", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.addClientCode(BStr("L100"), 2, r); },
       "addClientCode(String L100, Integer 2)"},
      {"applyConfiguration",
       [](IBilloraClient& c, VARIANT_BOOL* r) {
         // The nineteen arguments have distinct values, so two that were swapped on the way would
         // show in the record. The seventh is the one integer; "3" is passed as text.
         return c.applyConfiguration(BStr("https://net"), BStr("uid"), BStr("pw"), BStr("db"), BStr("dbu"),
                                     BStr("dbpw"), 42, BStr("/var/log/b"), BStr("3"), BStr("blog"), BStr("Y"),
                                     BStr("tk_field"), BStr("pay"), BStr("amount"), BStr("EUR"), BStr("currency"),
                                     BStr("paid_on"), BStr("check_no"), BStr("po_no"), r);
       },
       "applyConfiguration(String https://net, String uid, String pw, String db, String dbu, String dbpw, "
       "Integer 42, String /var/log/b, String 3, String blog, String Y, String tk_field, String pay, String amount, "
       "String EUR, String currency, String paid_on, String check_no, String po_no)"},
      {"getVendors", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.getVendors(BStr("active"), r); },
       "getVendors(String active)"},
      {"syncAllMatters", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.syncAllMatters(r); }, "syncAllMatters()"},
      {"getTimekeepers", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.getTimekeepers(BStr("V-2"), r); },
       "getCTKeepers(String V-2)"},
      {"logToBillora",
       [](IBilloraClient& c, VARIANT_BOOL* r) {
         // The integers sit between texts, and one is negative, so both the order and the sign
         // have to survive the conversion.
         return c.logToBillora(BStr("matter"), 77, BStr("saved"), BStr("info"), -5, BStr("none"), r);
       },
       "logToBillora(String matter, Integer 77, String saved, String info, Integer -5, String none)"},
      {"updateClientCode", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.updateClientCode(BStr("L200"), 3, r); },
       "updateClientCode(String L200, Integer 3)"},
      {"loadInvoices", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.loadInvoices(BStr("approved"), r); },
       "loadInvoices(String approved)"},
      {"updateFeatures", [](IBilloraClient& c, VARIANT_BOOL* r) { return c.updateFeatures(r); }, "updateFeatures()"},
      {"updateInvoiceSubmission",
       [](IBilloraClient& c, VARIANT_BOOL* r) { return c.updateInvoiceSubmission(BStr("{A1B2}"), r); },
       "updateInvoiceSubmission(String {A1B2})"},
  };
  // Both rounds use the same client, so a changed answer must show without creating a new object.
  for (const bool answer : {true, false}) {
    ManagerAnswers(answer);
    for (const TMember& member : members) {
      SCOPED_TRACE(std::string(member.name) + (answer ? " answering true" : " answering false"));
      // Leaves the record of this one call, so the comparison below can be exact.
      ClearCalls();
      // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a member that fails to write its
      // result is noticed.
      VARIANT_BOOL result = 7;
      EXPECT_EQ(member.call(*client, &result), S_OK);
      if (member.recorded.empty()) {
        // Members without a Java method succeed as calls but answer false, even while the manager
        // is set to answer true, and nothing reaches Java.
        EXPECT_EQ(result, VARIANT_FALSE);
        EXPECT_TRUE(Calls().empty());
      } else {
        // VARIANT_TRUE is -1, so a Java true has to be translated and can't be passed on as 1.
        EXPECT_EQ(result, answer ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(Calls(), std::vector<std::string>{"1 " + member.recorded});
      }
    }
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(BilloraClient, WithoutARuntimeCreatingLogsTheLoadErrorThenTheClassAndEveryCallAnswersFalse) {
  // The path leads into a folder that doesn't exist, so loading fails before there can be a VM.
  const std::string missing = (Folder() / "no-java/libjvm.so").string();
  SetRuntimeLib(missing);
  ComPtr<IBilloraClient> client = NewClient();
  // Creation succeeds even without Java. A script learns of the trouble from the log and from
  // calls that answer false.
  ASSERT_TRUE(client);
  // The path appears twice: once in the system loader's own message and once appended after it.
  const std::string unloadable =
      kLine + missing + ": cannot open shared object file: No such file or directory: " + missing;
  const std::string no_class =
      std::string(kLine) + "Unable to find class com/vornholt/billora/manager/BilloraMgr: the Java VM is not running";
  EXPECT_EQ(Log(), (std::vector<std::string>{unloadable, no_class}));
  // Starts as true so that the false below must have been written by the call. It is set again
  // before the second call for the same reason.
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(client->testConnection(&result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  result = VARIANT_TRUE;
  EXPECT_EQ(client->addClientCode(BStr("L1"), 1, &result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  // The log accumulates: two lines from creating the client, then one per failed call, which names
  // the member.
  EXPECT_EQ(Log(), (std::vector<std::string>{unloadable, no_class,
                                             std::string(kLine) + "testConnection: the Java VM is not running",
                                             std::string(kLine) + "addClientCode: the Java VM is not running"}));
  // A new object tries the runtime again.
  ComPtr<IBilloraClient> again = NewClient();
  // The earlier failure isn't remembered, so the second object adds its own two lines to the four
  // above. Index 4 is the first of them.
  EXPECT_EQ(Log().size(), 6u);
  EXPECT_EQ(Log()[4], unloadable);
}

TEST_F(BilloraClient, AVmThatCanBeNeitherMadeNorJoinedIsLoggedAndEveryCallAnswersFalse) {
  // This library can be loaded, so the failure comes one step later than in the test above, when
  // the VM is made. The -1 in the log is JNI_ERR.
  SetRuntimeLib(QV_FAKE_JAVA_RUNTIME_COMPLETE);
  ComPtr<IBilloraClient> client = NewClient();
  ASSERT_TRUE(client);
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(client->getMatters(&result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  // The class lookup is still attempted after the VM failed, which gives the second line; the call
  // itself adds the third.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       std::string(kLine) + "Error loading JavaVM, error code = -1",
                       std::string(kLine) +
                           "Unable to find class com/vornholt/billora/manager/BilloraMgr: the Java VM is not running",
                       std::string(kLine) + "getMatters: the Java VM is not running"}));
}

TEST_F(BilloraClient, ASecondObjectMakesASecondManagerThatTheFirstObjectCallsFromThenOn) {
  ManagerAnswers(true);
  ComPtr<IBilloraClient> first = NewClient();
  VARIANT_BOOL result = VARIANT_FALSE;
  EXPECT_EQ(first->getMatters(&result), S_OK);
  ComPtr<IBilloraClient> second = NewClient();
  // The call goes through the first object but is recorded under manager 2. The manager is shared
  // by the client objects, and the newest one replaces it.
  EXPECT_EQ(first->getMatter(BStr("M-9"), &result), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
  EXPECT_EQ(second->syncAllMatters(&result), S_OK);
  // Releasing the first object must not tear down the shared bridge, or the next call through the
  // second would fail.
  first = nullptr;  // the bridge outlives the object that made it
  EXPECT_EQ(second->getFeatures(&result), S_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"1 <init>()", "1 getMatters()", "2 <init>()", "2 getMatter(String M-9)",
                                               "2 syncAllMatters()", "2 getFeatures()"}));
  EXPECT_TRUE(Log().empty());
}

TEST_F(BilloraClient, AThrowingManagerAnswersFalseWithOneLogLineAndTheNextCallWorks) {
  ManagerAnswers(true);
  ComPtr<IBilloraClient> client = NewClient();
  // The failure applies to one call: the same member succeeds when it is called again below.
  ManagerThrowsIn("getVendors");
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(client->getVendors(BStr("open"), &result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
  EXPECT_EQ(Log(), std::vector<std::string>{
                       "java.lang.IllegalStateException error raised, with message : asked to fail in getVendors"});
  // A pending Java exception must be cleared before further JNI calls are made. This call and the
  // next would not work if the bridge had left it pending.
  EXPECT_EQ(client->getVendors(BStr("open"), &result), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
  EXPECT_EQ(client->testConnection(&result), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
  // Still the one line from the failed call, so the later successes logged nothing.
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(BilloraClient, ACallFromAThreadTheVmDoesNotKnowRunsOnThatThread) {
  ManagerAnswers(true);
  ComPtr<IBilloraClient> client = NewClient();
  // Each round uses a fresh thread, so the VM meets an unknown thread twice, the second time after
  // an earlier one has ended.
  for (int round = 0; round < 2; ++round) {
    HRESULT hr = E_FAIL;
    VARIANT_BOOL result = VARIANT_FALSE;
    // The other thread writes hr and result, and they are read after join, so no lock is needed.
    std::thread other([&] { hr = client->updateVendor(BStr("V-7"), &result); });
    other.join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
  }
  // Both calls reach manager 1: a new thread gets no manager of its own.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"1 <init>()", "1 updateVendor(String V-7)", "1 updateVendor(String V-7)"}));
  EXPECT_TRUE(Log().empty());
}

TEST_F(BilloraClient, AVmTheProcessRunsWithAnotherClassPathIsJoinedAndTheManagerFoundInTheJars) {
  // Another part of the process made the VM first (as a report run would).
  std::string class_path = "-Djava.class.path=" + Folder().string();
  // The option points into class_path, which must stay alive and unchanged until the VM has been
  // created.
  JavaVMOption options[] = {{class_path.data(), nullptr}};
  JavaVMInitArgs args{JNI_VERSION_1_8, 1, options, JNI_FALSE};
  JavaVM* vm = nullptr;
  void* env = nullptr;
  // A process can have just one VM, so this succeeds only if none exists yet. Its class path is
  // fixed from here on and holds the test folder, not the client's jars.
  ASSERT_EQ(JNI_CreateJavaVM(&vm, &env, &args), JNI_OK);

  ManagerAnswers(true);
  // The client has to join the existing VM. Since the manager isn't on the class path, its class
  // must come from a loader that reads the jars.
  ComPtr<IBilloraClient> client = NewClient();
  VARIANT_BOOL result = VARIANT_FALSE;
  EXPECT_EQ(client->testConnection(&result), S_OK);
  EXPECT_EQ(result, VARIANT_TRUE);
  // A second bridge finds the same class through the same loader.
  ComPtr<IBilloraClient> second = NewClient();
  EXPECT_EQ(second->getMatters(&result), S_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"1 <init>()", "1 testConnection()", "2 <init>()", "2 getMatters()"}));
  // The class path is unchanged, which shows that the manager wasn't found by extending it.
  EXPECT_EQ(VmProperty("java.class.path"), Folder().string());
  EXPECT_TRUE(Log().empty());
}

TEST_F(BilloraClient, AVmTheBridgeStartsCarriesTheReportLibrarysClassPathAndOptionsThenTheClientsJars) {
  // Must be set before the client is created, because the class path is read when the VM starts
  // and can't change afterwards. The last argument replaces a value that is already there.
  setenv("CLASSPATH", "/opt/reports/extra.jar", 1);
  ComPtr<IBilloraClient> client = NewClient();
  EXPECT_EQ(Calls(), std::vector<std::string>{"1 <init>()"});
  // The report library's class path (the jars of lib/ beside the program, then CLASSPATH) leads.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  // Built with the report library's own function, so the expectation follows its rules for order
  // and separators.
  std::string expected = report_vm::BuildClassPath(program + "/lib", "/opt/reports/extra.jar");
  // Makes sure the program's lib folder really contributes the report jar. Without it, the
  // comparison below would say little about the report part.
  ASSERT_NE(expected.find("qvreport.jar"), std::string::npos) << expected;
  // The client's jars lie beside the loaded copy of its library, not beside the program, so the
  // two lib folders differ.
  const fs::path lib = fs::path(QV_FAKE_BILLORA_LIBRARY).parent_path() / "lib";
  for (const char* jar :
       {"QvBillora.jar", "billora-rest-client-3.0.0.jar", "retrofit-1.9.0.jar", "gson-2.3.1.jar", "sqljdbc4.jar"})
    expected += ":" + (lib / jar).string();
  // Compares the whole text, so the order counts: report jars, then CLASSPATH, then the five
  // client jars.
  EXPECT_EQ(VmProperty("java.class.path"), expected);
  // The report options have to be present even though the client starts the VM, because a later
  // report run in this process can't add them.
  EXPECT_EQ(VmProperty("qv.bridge.lib"), program + "/libqvsuiteReport.so");
  EXPECT_EQ(VmProperty("java.awt.headless"), "true");
  EXPECT_TRUE(Log().empty());
}

TEST_F(BilloraClient, AReportRunLaterInTheProcessJoinsTheVmTheBridgeStartedAndFindsTheEngine) {
  ComPtr<IBilloraClient> client = NewClient();
  // Shows that the client has started the VM before reporting is initialised, the opposite order
  // to a report run that comes first.
  EXPECT_EQ(Calls(), std::vector<std::string>{"1 <init>()"});
  TReportLibrary library;
  // An empty text means that initialising raised no failure, so reporting could work with a VM it
  // didn't start.
  EXPECT_EQ(Failure(library.InitReporting(QV_JDK_HOME, 0)), "");
  EXPECT_EQ(library.ReportingAvailable(), 1);
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(client->testConnection(&result), S_OK);
  // Still manager 1: joining the VM for reports neither replaced nor disturbed the client's
  // manager.
  EXPECT_EQ(Calls().back(), "1 testConnection()");
  EXPECT_TRUE(Log().empty());
}

using JavaBridgeStart = BilloraTest;

TEST_F(JavaBridgeStart, TheDebuggingSettingAddsTheDebugOptionsListeningOnLoopbackOnly) {
  EXPECT_FALSE(billora::JavaDebuggingOn()) << "off by default";
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  // The second argument creates the key if it is missing, so the test needs no prepared registry.
  ASSERT_TRUE(machine.OpenKey("\\Software\\Quorvia, Inc.\\billora", true));
  machine.WriteInteger("Java Debugging", 1);
  EXPECT_TRUE(billora::JavaDebuggingOn());
  // A stored 0 counts as off, so the presence of the value alone doesn't turn debugging on.
  machine.WriteInteger("Java Debugging", 0);
  EXPECT_FALSE(billora::JavaDebuggingOn());

  const std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  for (const bool debugging : {false, true}) {
    SCOPED_TRACE(debugging);
    // The setting is passed in as a parameter, so both variants can be examined without the
    // registry. The result describes a VM start and is checked field by field.
    const report_vm::TVmStart start = billora::ClientVmStart(debugging);
    EXPECT_EQ(start.version, JNI_VERSION_1_8);
    EXPECT_EQ(start.bridge_library, program + "/libqvsuiteReport.so");
    // An ASSERT, because front() and back() below need a non-empty list. The jars must be there
    // with debugging on and off.
    ASSERT_EQ(start.more_class_path.size(), 5u);
    EXPECT_EQ(start.more_class_path.front(), program + "/lib/QvBillora.jar");
    EXPECT_EQ(start.more_class_path.back(), program + "/lib/sqljdbc4.jar");
    // With suspend=n the VM runs on without waiting for a debugger. Binding to loopback keeps the
    // port from being reachable over the network.
    const std::vector<std::string> debug_options = {
        "-Xdebug", "-Xrunjdwp:transport=dt_socket,server=y,suspend=n,address=127.0.0.1:8110"};
    EXPECT_EQ(start.more_options, debugging ? debug_options : std::vector<std::string>());
  }
}

}  // namespace
}  // namespace qv::test
