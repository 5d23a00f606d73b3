/*
 * Gives each thread its JNIEnv and carries failures across the border between C++, Java and COM.
 * One process-wide VM pointer and a per-thread cached env serve GetJNIEnv, which expects a thread
 * the VM knows, and AttachJNIEnv, which attaches one if need be and tells the caller whether to
 * detach it. CheckJavaException turns a pending Java exception into a C++ one, ThrowCOMException
 * does the reverse, and HandleWrapperException yields an HRESULT with COM error information.
 */
#include "javabridge/core/jni_env.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "javabridge/core/critical_sync.h"
#include "javabridge/core/java_string.h"
#include "platform/com/error_info.h"

namespace qv {

namespace {

// The release store in SetJavaVM pairs with the acquire load in GetJavaVM, so a thread that sees
// the pointer also sees what was written before it was stored.
std::atomic<JavaVM*> g_vm{nullptr};
// A JNIEnv is valid only on its own thread, hence one cache per thread. DetachJNIEnv must clear
// it.
thread_local JNIEnv* t_env = nullptr;

// Serialises every GetEnv and AttachCurrentThread of the bridge; no Java call is made under it.
TQvCriticalSync& AttachLock() {
  static const ComPtr<TQvCriticalSync> lock = MakeComObject<TQvCriticalSync>("Single GetJVM");
  return *lock;
}

// The identifiers of the failure protocol, complete or absent: a caller never calls through one
// that was not found.
struct TExceptionIds {
  // A class reference from FindClass is local and ends with the native call, so the cached one is
  // global. Throwable needs none, since the VM never unloads it and its method identifiers stay
  // valid.
  jclass com_exception = nullptr;  // global reference
  jmethodID com_exception_init = nullptr;
  jmethodID get_message = nullptr;
  jmethodID print_stack_trace = nullptr;
};

std::mutex g_ids_mutex;
TExceptionIds g_ids;
bool g_ids_complete = false;

// Looks the identifiers up unless they are known; leaves no Java exception pending. Only with no
// exception pending on `env`.
const TExceptionIds* ExceptionIds(JNIEnv* env) {
  // Only a complete set is cached; after a failed lookup the next call tries again. Once complete,
  // g_ids is not written again, so the returned pointer can be used without the lock.
  std::lock_guard lock(g_ids_mutex);
  if (g_ids_complete) return &g_ids;
  TExceptionIds ids;
  jclass throwable = env->FindClass("java/lang/Throwable");
  if (throwable) {
    ids.get_message = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    if (ids.get_message) ids.print_stack_trace = env->GetMethodID(throwable, "printStackTrace", "()V");
    env->DeleteLocalRef(throwable);
  }
  // Each lookup runs only if the one before succeeded, because a failed one leaves an exception
  // pending and JNI forbids most calls then. com_exception is set last, so testing it alone proves
  // the set complete.
  if (ids.print_stack_trace) {
    if (jclass local = env->FindClass("com/qvi/jni/COMException")) {
      ids.com_exception_init = env->GetMethodID(local, "<init>", "(ILjava/lang/String;)V");
      if (ids.com_exception_init) ids.com_exception = static_cast<jclass>(env->NewGlobalRef(local));
      env->DeleteLocalRef(local);
    }
  }
  if (env->ExceptionCheck()) env->ExceptionClear();
  if (!ids.com_exception) return nullptr;
  g_ids = ids;
  g_ids_complete = true;
  return &g_ids;
}

// The code and message of the exception being handled.
std::pair<HRESULT, std::string> CurrentFailure() {
  try {
    throw;
  } catch (const EOleSysError& error) {
    // Java must receive a failure code, so an error that carries a success code such as S_OK is
    // reported as E_FAIL.
    return {FAILED(error.ErrorCode()) ? error.ErrorCode() : E_FAIL, error.Message()};
  } catch (const std::exception& error) {
    return {E_FAIL, error.what()};
  } catch (...) {
    return {E_FAIL, "Unknown failure"};
  }
}

}  // namespace

JavaVM* GetJavaVM() noexcept { return g_vm.load(std::memory_order_acquire); }

void SetJavaVM(JavaVM* vm) noexcept { g_vm.store(vm, std::memory_order_release); }

void StoreJNIEnv(JNIEnv* env) noexcept { t_env = env; }

// Null means only that no VM is set. A thread the VM does not know raises, since this function
// never attaches one.
JNIEnv* GetJNIEnv() {
  JavaVM* vm = GetJavaVM();
  if (!vm) return nullptr;
  if (t_env) return t_env;
  void* env = nullptr;
  jint answer;
  {
    TCriticalSyncGuard lock(AttachLock());
    answer = vm->GetEnv(&env, kBridgeJniVersion);
  }
  if (answer != JNI_OK) throw COMException("Unable to get JNI Env.");
  if (!env) throw COMException("The JNI Environment is nil");
  t_env = static_cast<JNIEnv*>(env);
  return t_env;
}

// True obliges the caller to call DetachJNIEnv on this same thread; after false it must not.
// Without a VM `env` is left untouched, so callers set it to null beforehand, as ReleaseAll does.
bool AttachJNIEnv(JNIEnv*& env) {
  JavaVM* vm = GetJavaVM();
  if (!vm) return false;
  if (t_env) {
    env = t_env;
    return false;
  }
  void* found = nullptr;
  bool attached = false;
  {
    TCriticalSyncGuard lock(AttachLock());
    if (vm->GetEnv(&found, kBridgeJniVersion) != JNI_OK) {
      JavaVMAttachArgs args{kBridgeJniVersion, const_cast<char*>("Temporary"), nullptr};
      found = nullptr;
      if (vm->AttachCurrentThread(&found, &args) != JNI_OK) throw COMException("Unable to get JNI Env.");
      attached = true;
    }
  }
  if (!found) {
    // The raise keeps the caller from learning that the thread was attached, so it is detached
    // here.
    if (attached) vm->DetachCurrentThread();
    throw COMException("The JNI Environment is nil");
  }
  // A thread the VM knew already keeps its env unstored: the bridge did not attach it.
  if (attached) t_env = static_cast<JNIEnv*>(found);
  env = static_cast<JNIEnv*>(found);
  return attached;
}

void DetachJNIEnv() noexcept {
  if (JavaVM* vm = GetJavaVM()) vm->DetachCurrentThread();
  // The cached env is invalid once the thread is detached; GetJNIEnv would otherwise go on
  // returning it.
  t_env = nullptr;
}

void CacheExceptionIds(JNIEnv* env) { ExceptionIds(env); }

void CheckJavaException(JNIEnv* env, bool raise, std::string* text) {
  if (text) text->clear();
  if (!env->ExceptionCheck()) return;
  jthrowable thrown = env->ExceptionOccurred();
  if (!thrown) return;
  // The exception has to be cleared before Java is called for its text; `thrown` keeps the object.
  // With `raise` false it is thereby consumed, and only `text` reports it.
  env->ExceptionClear();
  std::string message;
  if (const TExceptionIds* ids = ExceptionIds(env)) {
    env->CallVoidMethod(thrown, ids->print_stack_trace);
    if (env->ExceptionCheck()) env->ExceptionClear();
    auto java_message = static_cast<jstring>(env->CallObjectMethod(thrown, ids->get_message));
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
    } else if (java_message) {
      message = StringFromJava(env, java_message);
      env->DeleteLocalRef(java_message);
    }
  }
  env->DeleteLocalRef(thrown);
  if (text) *text = message;
  if (raise) throw Exception(std::move(message));
}

// To be called inside a catch block. Throw only marks the Java exception as pending; it takes
// effect when the native method returns to Java.
void ThrowCOMException(JNIEnv* env, std::string_view /*context*/) noexcept {
  IgnoreFailure("a failure that cannot be described to Java leaves it the VM's own error", [&] {
    auto [hresult, message] = CurrentFailure();
    // The native failure is what the caller is told; a Java exception still pending is stale.
    if (env->ExceptionCheck()) env->ExceptionClear();
    jstring java_message = StringToJava(env, message);
    if (const TExceptionIds* ids = ExceptionIds(env)) {
      auto thrown = static_cast<jthrowable>(
          env->NewObject(ids->com_exception, ids->com_exception_init, static_cast<jint>(hresult), java_message));
      if (thrown && !env->ExceptionCheck()) {
        env->Throw(thrown);
        env->DeleteLocalRef(thrown);
      }
    } else if (jclass fallback = env->FindClass("java/lang/RuntimeException")) {
      // The bridge classes are not on the class path: Java still learns what failed.
      if (jmethodID init = env->GetMethodID(fallback, "<init>", "(Ljava/lang/String;)V")) {
        if (auto thrown = static_cast<jthrowable>(env->NewObject(fallback, init, java_message))) {
          env->Throw(thrown);
          env->DeleteLocalRef(thrown);
        }
      }
      env->DeleteLocalRef(fallback);
    }
    env->DeleteLocalRef(java_message);
  });
}

HRESULT HandleWrapperException(REFIID iid) noexcept {
  HRESULT hresult = E_UNEXPECTED;
  std::string message;
  DWORD help_context = 0;
  try {
    throw;
  } catch (const EOleException& error) {
    // A success code in the exception is ignored and E_UNEXPECTED stands, so the result always
    // reads as a failure.
    if (FAILED(error.ErrorCode())) hresult = error.ErrorCode();
    message = error.Message();
    help_context = error.HelpContext();
  } catch (const EOleSysError& error) {
    if (FAILED(error.ErrorCode())) hresult = error.ErrorCode();
    message = error.Message();
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {}
  IgnoreFailure("the failure HRESULT stands without its description", [&] {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Put()))) return;
    create->SetGUID(iid);
    create->SetDescription(message);
    create->SetHelpContext(help_context);
    ComPtr<IErrorInfo> info;
    // COM keeps the error object per thread, so the caller fetches it with GetErrorInfo on the
    // thread that made the call.
    if (SUCCEEDED(create->QueryInterface(IErrorInfo::kIID, info.PutVoid()))) SetErrorInfo(0, info.Get());
  });
  return hresult;
}

TLocalFrame::TLocalFrame(JNIEnv* env, jint capacity) : env_(env) {
  if (env_->PushLocalFrame(capacity) != JNI_OK) {
    env_ = nullptr;
    // JNI leaves an OutOfMemoryError pending when the push fails; the C++ exception takes its
    // place.
    if (env->ExceptionCheck()) env->ExceptionClear();
    throw COMException("Out of memory");
  }
}

TLocalFrame::~TLocalFrame() {
  if (env_) env_->PopLocalFrame(nullptr);
}

jobject TLocalFrame::Pop(jobject result) noexcept {
  // Emptying env_ makes the destructor do nothing, so the frame is popped exactly once.
  JNIEnv* env = std::exchange(env_, nullptr);
  return env ? env->PopLocalFrame(result) : result;
}

}  // namespace qv
