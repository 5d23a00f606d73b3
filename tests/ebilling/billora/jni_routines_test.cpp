// The Java runtime routines of the e-billing network's client: where the runtime library is
// found, a runtime that lacks an entry point, and the JNI values of native arguments.
#include "ebilling/billora/jni_routines.h"

#include <jni.h>

#include "billora_test_support.h"
#include "platform/rtl/exceptions.h"

namespace qv::test {
namespace {

using namespace qv::billora;
using JniRoutines = BilloraTest;

// Sources are added from weakest to strongest, so each answer shows the newly set one taking over.
// The first check holds only while the machine hive names no current Java runtime, and the
// fixture's own JAVA_HOME has to be cleared for it.
TEST_F(JniRoutines, TheRuntimeLibraryComesFromTheRegistryElseTheJavaHomeElseTheSearchPath) {
  unsetenv("JAVA_HOME");
  unsetenv("JAVAHOME");
  EXPECT_EQ(FindJavaRuntimeLib(), "libjvm.so");
  setenv("JAVA_HOME", QV_JDK_HOME, 1);
  EXPECT_EQ(FindJavaRuntimeLib(), std::string(QV_JDK_HOME) + "/lib/server/libjvm.so");
  // A current version without a key of its own leaves the registry out.
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(kJavaRuntimeKey, true));
  machine.WriteString("CurrentVersion", "1.8");
  EXPECT_EQ(FindJavaRuntimeLib(), std::string(QV_JDK_HOME) + "/lib/server/libjvm.so");
  // Its key without a RuntimeLib names no library at all, which then fails to load.
  ASSERT_TRUE(machine.OpenKey(std::string(kJavaRuntimeKey) + "\\1.8", true));
  // From here the registry decides although JAVA_HOME is still set: an existing version key
  // without RuntimeLib gives an empty path, not a fallback.
  EXPECT_EQ(FindJavaRuntimeLib(), "");
  SetRuntimeLib("/opt/java8/jre/lib/amd64/server/libjvm.so");
  EXPECT_EQ(FindJavaRuntimeLib(), "/opt/java8/jre/lib/amd64/server/libjvm.so");
}

TEST_F(JniRoutines, ARuntimeWithoutJNI_GetCreatedJavaVMsIsUnloadedAndTheErrorNamesIt) {
  SetRuntimeLib(QV_FAKE_JAVA_RUNTIME);
  for (int attempt = 0; attempt < 2; ++attempt) {  // a later load tries again
    SCOPED_TRACE(attempt);
    try {
      LoadJVM();
      ADD_FAILURE() << "the runtime loaded";
    } catch (const Exception& error) {
      const std::string text = error.Message();
      EXPECT_NE(text.find("undefined symbol: JNI_GetCreatedJavaVMs"), std::string::npos) << text;
      // 23 is the length of ": JNI_GetCreatedJavaVMs", 2 for the colon and space plus 21 for the
      // name, so exactly the end of the message is compared.
      EXPECT_EQ(text.substr(text.size() - 23), ": JNI_GetCreatedJavaVMs") << text;
    }
    EXPECT_EQ(JavaRuntime().library, nullptr);
    // RTLD_NOLOAD gives a handle only for a library that is already loaded, so null shows that the
    // failed load closed its own handle.
    EXPECT_EQ(dlopen(QV_FAKE_JAVA_RUNTIME, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stays loaded";
    EXPECT_EQ(JavaRuntimePath(), QV_FAKE_JAVA_RUNTIME);
  }
}

TEST_F(JniRoutines, EachArgumentKindBecomesItsJniValueAndOthersAreRefused) {
  JavaVMInitArgs args{JNI_VERSION_1_8, 0, nullptr, JNI_FALSE};
  JavaVM* vm = nullptr;
  void* raw = nullptr;
  ASSERT_EQ(JNI_CreateJavaVM(&vm, &raw, &args), JNI_OK);
  auto* env = static_cast<JNIEnv*>(raw);
  jstring made = env->NewStringUTF("made before");

  const auto text_of = [&](jobject value) {
    const auto text = static_cast<jstring>(value);
    std::u16string wide(static_cast<std::size_t>(env->GetStringLength(text)), u'\0');
    env->GetStringRegion(text, 0, env->GetStringLength(text), reinterpret_cast<jchar*>(wide.data()));
    return wide;
  };
  TNativeArg integer = TNativeArg::Int(-42);
  TNativeArg pointer{TArgKind::Pointer};
  pointer.reference = made;
  TNativeArg boolean{TArgKind::Boolean, 1};
  TNativeArg ansi_char{TArgKind::AnsiChar};
  ansi_char.character = 0xE9;
  TNativeArg wide_char{TArgKind::WideChar};
  wide_char.character = u'Ж';
  TNativeArg extended{TArgKind::Extended};
  extended.extended = 2.5L;
  // The last character lies beyond U+FFFF. NewStringUTF expects modified UTF-8, which writes such
  // a character as a surrogate pair, so the four bytes of ordinary UTF-8 can't simply be handed to
  // it.
  TNativeArg ansi_text = TNativeArg::Text("Řez 𝄞");
  TNativeArg wide_text{TArgKind::WideString};
  wide_text.wide_text = u"Ωmega";
  TNativeArg empty_text = TNativeArg::Text("");
  TNativeArg int64{TArgKind::Int64, std::int64_t{1} << 40};
  {
    const TJValues values = ArgsToJValues(
        env, {integer, pointer, boolean, ansi_char, wide_char, extended, ansi_text, wide_text, empty_text, int64});
    ASSERT_EQ(values.size(), 10u);
    EXPECT_EQ(values[0].i, -42);
    EXPECT_EQ(values[1].l, made);
    EXPECT_EQ(values[2].z, JNI_TRUE);
    EXPECT_EQ(values[3].c, 0x00E9);
    EXPECT_EQ(values[4].c, 0x0416);
    EXPECT_EQ(values[5].d, 2.5);
    EXPECT_EQ(text_of(values[6].l), u"Řez 𝄞");
    EXPECT_EQ(text_of(values[7].l), u"Ωmega");
    EXPECT_EQ(text_of(values[8].l), u"");
    EXPECT_EQ(values[9].j, jlong{1} << 40);
    // Three of the ten arguments are text: ansi_text, wide_text and empty_text. The pointer
    // argument passes on the existing reference, which must not be counted here.
    EXPECT_EQ(values.Made().size(), 3u) << "the strings it made, and only those";
  }
  for (const TArgKind kind : {TArgKind::Currency, TArgKind::Variant, TArgKind::Interface}) {
    SCOPED_TRACE(static_cast<int>(kind));
    try {
      // A valid text stands before the refused kind, so the refusal concerns the second argument.
      // It must be a native exception with no Java exception left pending, because most JNI calls
      // are not allowed while one is.
      ArgsToJValues(env, {ansi_text, TNativeArg{kind}});
      ADD_FAILURE() << "accepted";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Unsupported argument type");
    }
    EXPECT_FALSE(env->ExceptionCheck());
  }
}

}  // namespace
}  // namespace qv::test
