#include "tests/javabridge/wrappers/family_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "javabridge/wrappers/qvconfig_manifest.h"
#include "tests/javabridge/core/java_test_vm.h"
#include "tests/javabridge/wrappers/qvconfig_test_manifest.h"

namespace qv::test {

void BindFamilyNativesHere(jint(JNICALL* empty)(JNIEnv*, jclass)) {
  static const bool bound = [&] {
    JNIEnv* env = TestEnv();
    using TClasses = std::span<const java_units::TNativeClass> (*)();
    for (TClasses classes : {&java_units::QvConfigNativeClasses, &java_units::QvConfigTestNativeClasses}) {
      for (const java_units::TNativeClass& cls : classes()) {
        std::vector<JNINativeMethod> methods;
        for (std::size_t i = 0; i < cls.count; ++i)
          methods.push_back({const_cast<char*>(cls.natives[i].name), const_cast<char*>(cls.natives[i].signature),
                             cls.natives[i].function});
        jclass java_class = LoadClassUninitialised(cls.name);
        EXPECT_EQ(env->RegisterNatives(java_class, methods.data(), static_cast<jint>(methods.size())), JNI_OK)
            << cls.name;
        env->DeleteLocalRef(java_class);
      }
    }
    if (empty) {
      const JNINativeMethod method{const_cast<char*>("empty"), const_cast<char*>("()I"),
                                   reinterpret_cast<void*>(empty)};
      jclass loop = LoadClassUninitialised("com.qvi.jnitest.KindsLoop");
      EXPECT_EQ(env->RegisterNatives(loop, &method, 1), JNI_OK);
      env->DeleteLocalRef(loop);
    }
    return true;
  }();
  (void)bound;
}

}  // namespace qv::test
