#include "javabridge/core/java_class_registry.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "javabridge/core/java_string.h"
#include "javabridge/core/jni_env.h"

namespace qv {

namespace {

class TClassRegistry {
public:
  void RegisterName(REFIID iid, std::string_view class_name) {
    std::lock_guard lock(mutex_);
    if (by_guid_.contains(iid)) return;
    items_.push_back(TRegistryItem{nullptr, nullptr, std::string(class_name)});
    by_guid_.emplace(iid, &items_.back());
  }

  void Register(JNIEnv* env, REFIID iid, std::string_view class_name, jclass java_class, jmethodID make_stub) {
    auto global = static_cast<jclass>(java_class ? env->NewGlobalRef(java_class) : nullptr);
    std::lock_guard lock(mutex_);
    auto found = by_guid_.find(iid);
    if (found == by_guid_.end()) {
      items_.push_back(TRegistryItem{global, make_stub, std::string(class_name)});
      by_guid_.emplace(iid, &items_.back());
      return;
    }
    // An entry's class reference is never released: a reader may hold it without the lock.
    found->second->java_class = global;
    found->second->make_stub = make_stub;
  }

  void Alias(REFIID another, REFIID filed) {
    std::lock_guard lock(mutex_);
    auto found = by_guid_.find(filed);
    if (found != by_guid_.end()) by_guid_.emplace(another, found->second);
  }

  // The entry and, when it has them, its class and factory.
  const TRegistryItem* Find(REFIID iid, jclass* java_class, jmethodID* make_stub) {
    std::lock_guard lock(mutex_);
    auto found = by_guid_.find(iid);
    if (found == by_guid_.end()) return nullptr;
    *java_class = found->second->java_class;
    *make_stub = found->second->make_stub;
    return found->second;
  }

private:
  std::mutex mutex_;
  std::deque<TRegistryItem> items_;  // stable addresses
  std::unordered_map<GUID, TRegistryItem*, GuidHash> by_guid_;
};

TClassRegistry& Registry() {
  static TClassRegistry registry;
  return registry;
}

std::atomic<bool> g_known[3] = {false, false, false};

constexpr const char* kBaseClassNames[] = {"com.qvi.jni.COMIUnknown", "com.qvi.jni.COMVariant",
                                           "com.qvi.jni.COMIDispatch"};

// Class.forName(name, true, the bridge's class loader): the loader that loaded the bridge classes
// (the system class loader), also on threads without a Java caller, whose one-argument forName
// would ask the boot loader.
jclass ForName(JNIEnv* env, std::string_view name) {
  TLocalFrame frame(env, 8);
  jclass class_class = env->FindClass("java/lang/Class");
  jclass loader_class = env->FindClass("java/lang/ClassLoader");
  CheckJavaException(env, true);
  jmethodID for_name =
      env->GetStaticMethodID(class_class, "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
  jmethodID system_loader = env->GetStaticMethodID(loader_class, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
  CheckJavaException(env, true);
  jobject loader = env->CallStaticObjectMethod(loader_class, system_loader);
  CheckJavaException(env, true);
  jstring java_name = StringToJava(env, name);
  jobject loaded = env->CallStaticObjectMethod(class_class, for_name, java_name, JNI_TRUE, loader);
  CheckJavaException(env, true);
  return static_cast<jclass>(frame.Pop(loaded));
}

}  // namespace

void RegisterJavaClassName(REFIID iid, std::string_view class_name) { Registry().RegisterName(iid, class_name); }

void RegisterJavaClass(JNIEnv* env, REFIID iid, std::string_view class_name, jclass java_class, jmethodID make_stub) {
  Registry().Register(env, iid, class_name, java_class, make_stub);
}

void RegisterJavaClassAlias(REFIID another, REFIID filed) { Registry().Alias(another, filed); }

const TRegistryItem* FindRegisteredClass(JNIEnv* env, REFIID iid, jclass* java_class, jmethodID* make_stub) {
  *java_class = nullptr;
  *make_stub = nullptr;
  const TRegistryItem* item = Registry().Find(iid, java_class, make_stub);
  if (!item || *java_class) return item;
  // Found by name outside the lock: the class's initialiser registers its class and factory.
  jclass found = env->FindClass(item->class_name.c_str());
  CheckJavaException(env, true);
  if (found) env->DeleteLocalRef(found);
  return Registry().Find(iid, java_class, make_stub);
}

void MarkBridgeClassKnown(TBridgeBaseClass base_class) { g_known[base_class].store(true); }

bool IsBridgeClassKnown(TBridgeBaseClass base_class) { return g_known[base_class].load(); }

jclass LoadJavaClass(JNIEnv* env, std::string_view name) {
  for (TBridgeBaseClass base : {bcUnknown, bcVariant, bcDispatch}) {
    if (IsBridgeClassKnown(base)) continue;
    env->DeleteLocalRef(ForName(env, kBaseClassNames[base]));
    MarkBridgeClassKnown(base);
  }
  return ForName(env, name);
}

}  // namespace qv
