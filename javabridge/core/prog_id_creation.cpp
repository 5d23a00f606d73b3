/*
 * Turns a ProgID into a live COM object for Java. QvCreateObject reads the Java string and calls
 * CreateObjectByProgID, which has ResolveProgID find either a class factory in this process or
 * just a class ID, and then creates through that factory or through the system. Failures below
 * that point travel as exceptions; CreateObjectByProgID folds them into an HRESULT and a text, and
 * QvCreateObject raises them again for the native's handler. Factories for Java classes are shared
 * by the whole process and guarded by one lock.
 */
#include "javabridge/core/prog_id_creation.h"

#include <map>
#include <memory>

#include "javabridge/core/critical_sync.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_wrapper_intf.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The program's historical prefixes of the object model's ProgIDs, tested in this order; each
// stands for "qvConfig.".
constexpr std::string_view kModelPrefixes[] = {"qvConfig7.", "qvConfig.", "qv98.",   "qv98_5.",
                                               "qvdesk.",    "qv.",       "qvsuite."};
constexpr std::string_view kModelPrefix = "qvConfig.";
constexpr std::string_view kScriptNames[] = {"OvraScript", "OvraScriptOpt"};
constexpr std::string_view kJavaPrefix = "java:";

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

struct TNoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }
};

// The Java class factories by class name, under the lock "JavaClasses Lock"; kept until the
// process ends.
struct TJavaClasses {
  ComPtr<TQvCriticalSync> lock = MakeComObject<TQvCriticalSync>("JavaClasses Lock");
  std::map<std::string, ComPtr<TJavaClassFactory>, TNoCaseLess> factories;
};

// The language runs the initialisation of a local static once even when threads race here, so the
// creation of the lock needs no lock of its own.
TJavaClasses& JavaClasses() {
  static TJavaClasses* const classes = new TJavaClasses;  // never destroyed: factories outlive the VM's threads
  return *classes;
}

// A local reference dropped at the end of the scope.
class TLocalRef {
public:
  TLocalRef(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
  ~TLocalRef() {
    if (ref_) env_->DeleteLocalRef(ref_);
  }
  TLocalRef(const TLocalRef&) = delete;
  TLocalRef& operator=(const TLocalRef&) = delete;
  jobject Get() const { return ref_; }

private:
  JNIEnv* env_;
  jobject ref_;
};

// Raises COMException `text` + the class name when a lookup found nothing; the lookup's pending
// Java error is cleared first.
template <class Found>
Found Require(JNIEnv* env, Found found, std::string_view text, const std::string& class_name) {
  // A failed lookup can leave its Java exception pending, and few JNI functions may be called in
  // that state. The frame and any detaching still have to run while the native exception unwinds.
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    found = Found{};
  }
  if (!found) throw COMException(std::string(text) + class_name);
  return found;
}

// The public instance method buildInterface() of `java_class` (inherited ones included) whose
// result is a stub: a generated class declares it with its own class as the result.
jmethodID FindBuildInterface(JNIEnv* env, jclass java_class) {
  jclass class_class = env->FindClass("java/lang/Class");
  if (!class_class) return nullptr;
  const TLocalRef class_class_ref(env, class_class);
  // GetMethodID would need the exact result type in its signature, and that differs from class to
  // class. Class.getMethod searches by name and parameters alone.
  jmethodID get_method =
      env->GetMethodID(class_class, "getMethod", "(Ljava/lang/String;[Ljava/lang/Class;)Ljava/lang/reflect/Method;");
  if (!get_method) return nullptr;
  const TLocalRef name(env, env->NewStringUTF("buildInterface"));
  const TLocalRef no_parameters(env, env->NewObjectArray(0, class_class, nullptr));
  if (!name.Get() || !no_parameters.Get()) return nullptr;
  const TLocalRef method(env, env->CallObjectMethod(java_class, get_method, name.Get(), no_parameters.Get()));
  // getMethod reports a missing method by throwing. The exception stays pending on this return,
  // and Require clears it.
  if (env->ExceptionCheck() || !method.Get()) return nullptr;
  jclass method_class = env->GetObjectClass(method.Get());
  const TLocalRef method_class_ref(env, method_class);
  jmethodID get_return_type = env->GetMethodID(method_class, "getReturnType", "()Ljava/lang/Class;");
  jmethodID get_modifiers = env->GetMethodID(method_class, "getModifiers", "()I");
  if (!get_return_type || !get_modifiers) return nullptr;
  constexpr jint kStatic = 0x0008;  // java.lang.reflect.Modifier.STATIC
  const jint modifiers = env->CallIntMethod(method.Get(), get_modifiers);
  // The caller invokes the ID with CallObjectMethod on an instance, which a static method does not
  // allow.
  if (env->ExceptionCheck() || (modifiers & kStatic) != 0) return nullptr;
  const TLocalRef result_class(env, env->CallObjectMethod(method.Get(), get_return_type));
  if (env->ExceptionCheck() || !result_class.Get()) return nullptr;
  jclass stub_class = env->FindClass("com/qvi/jni/COMIUnknown");
  if (!stub_class) return nullptr;
  const TLocalRef stub_class_ref(env, stub_class);
  // The first argument is the class to be converted and the second the target: this passes for
  // COMIUnknown itself and for its subclasses.
  if (!env->IsAssignableFrom(static_cast<jclass>(result_class.Get()), stub_class)) return nullptr;
  // A method ID is not a reference, so it survives the local references dropped here. It holds
  // while the class stays loaded, which the caller's java_class ensures.
  return env->FromReflectedMethod(method.Get());
}

// The JNI form of a dotted class name: slashes for dots, in the VM's modified UTF-8 (each UTF-16
// unit on its own, U+0000 as two bytes), so that no character of the name can end the text
// early or reach the VM as bytes it refuses.
std::string JniClassName(std::string_view class_name) {
  std::string jni;
  for (char16_t unit : Utf8ToUtf16(class_name)) {
    if (unit == u'.') {
      jni += '/';
    } else if (unit != 0 && unit < 0x80) {
      jni += static_cast<char>(unit);
    } else if (unit < 0x800) {
      // U+0000 comes here too and gives C0 80. U+00E9 gives C3 (C0 | 3) and A9 (80 | 29).
      jni += static_cast<char>(0xC0 | (unit >> 6));
      jni += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      // Surrogates are not joined: U+1F600 arrives as D83D and DE00 and leaves as ED A0 BD ED B8
      // 80, six bytes where plain UTF-8 has four.
      jni += static_cast<char>(0xE0 | (unit >> 12));
      jni += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      jni += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return jni;
}

// A failed system call as an exception without error info of an object: its description (taken
// from this thread's error info) and code.
[[noreturn]] void RaiseSystemFailure(HRESULT hr) {
  std::string text;
  ComPtr<IErrorInfo> info;
  // GetErrorInfo answers S_FALSE when the thread has no error info. That is a success code, hence
  // the comparison with S_OK.
  if (GetErrorInfo(0, info.Put()) == S_OK && info) info->GetDescription(&text);
  throw EOleSysError(text.empty() ? HResultText(hr) : text, hr);
}

// Detaches the calling thread at the end of the scope when `attached`.
struct TDetachAtEnd {
  bool attached;
  ~TDetachAtEnd() {
    if (attached) DetachJNIEnv();
  }
};

}  // namespace

// The base is initialised before class_name_, so the description is built before the parameter is
// moved from. The creator captures this and is therefore valid only while the factory lives.
TJavaClassFactory::TJavaClassFactory(std::string class_name)
    : TComObjectFactory(
          NewGuid(), {}, "Java class " + class_name, [this] { return CreateComObject(); }, tmSingle),
      class_name_(std::move(class_name)) {}

ComPtr<IUnknown> TJavaClassFactory::CreateComObject() {
  JNIEnv* env = nullptr;
  // Declared before the frame and the COM pointers, so it is destroyed after them: the thread must
  // still be attached when the frame is popped.
  const TDetachAtEnd detach{AttachJNIEnv(env)};
  // Without a VM, AttachJNIEnv answers false and leaves env null, so this test catches it and
  // nothing is detached.
  if (!env) throw COMException("Unable to get JNI Env.");
  TLocalFrame frame(env, 16);
  const std::string jni_name = JniClassName(class_name_);
  auto java_class = Require(env, env->FindClass(jni_name.c_str()), "Invalid class name ", class_name_);
  jmethodID init = Require(env, env->GetMethodID(java_class, "<init>", "()V"),
                           "Unable to find zero param constructor in ", class_name_);
  jmethodID build =
      Require(env, FindBuildInterface(env, java_class), "Unable to find buildInterface method in ", class_name_);
  jobject instance = env->NewObject(java_class, init);
  CheckJavaException(env, true);
  if (!instance) throw COMException("The Java class " + class_name_ + " made no object");
  jobject stub = env->CallObjectMethod(instance, build);
  CheckJavaException(env, true);
  ComPtr<IUnknown> object = GetStubInterface(env, stub);
  if (!object) throw COMException("buildInterface of " + class_name_ + " gave no COM object");
  // Up to here the instance is held by a local reference that goes with the frame; the link lets
  // the wrapper hold it from now on. An object that does not answer IJavaWrapper is used as it is,
  // without a link.
  ComPtr<IJavaWrapper> wrapper;
  if (SUCCEEDED(object->QueryInterface(IJavaWrapper::kIID, wrapper.PutVoid())) && wrapper)
    OleCheck(wrapper->LinkObject(env));
  ComPtr<TFakeComObject> fake = MakeComObject<TFakeComObject>(std::move(object));
  return ComPtr<IUnknown>(static_cast<IUnknown*>(fake.Get()));
}

// The pointers answered, IUnknown included, are the inner object's and are counted there. This
// object's own count covers just the holders of the pointer that CreateComObject gave out.
HRESULT TFakeComObject::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return inner_->QueryInterface(iid, object);
}

// The result is a borrowed pointer: the server's list holds the reference, and a caller that keeps
// the factory takes its own.
TComObjectFactory* TClassSearcher::Search(const TComServer& server) {
  TComObjectFactory* found = nullptr;
  for (const auto& factory : server.Factories())
    if (factory && !factory->ProgID().empty() && SameText(factory->ProgID(), prog_id_)) found = factory.Get();
  return found;
}

ComPtr<TJavaClassFactory> JavaClassFactory(std::string_view class_name) {
  TJavaClasses& classes = JavaClasses();
  // Held over both the search and the insertion. Otherwise two threads could each make a factory
  // for one class, with two different class IDs.
  TCriticalSyncGuard guard(*classes.lock);
  const std::string key(class_name);
  auto it = classes.factories.find(key);
  // The factory keeps the spelling of the first request as its class name; a later request that
  // differs only in case gets that same factory.
  if (it == classes.factories.end()) it = classes.factories.emplace(key, MakeComObject<TJavaClassFactory>(key)).first;
  return it->second;
}

void ResolveProgID(std::string_view prog_id, ComPtr<TComObjectFactory>* factory, CLSID* clsid) {
  *factory = nullptr;
  *clsid = GUID_NULL;
  std::string search_name;
  for (std::string_view script : kScriptNames)
    if (SameText(prog_id, script)) search_name = std::string(prog_id);
  // Still empty means that the text is not a script name. Script names are searched for as given,
  // without the model prefix.
  if (search_name.empty()) {
    // "java:com.acme.Report" gives the class name "com.acme.Report". This branch returns or throws
    // and never reaches the system's lookup.
    if (StartsWithText(prog_id, kJavaPrefix)) {
      ComPtr<TJavaClassFactory> java = JavaClassFactory(prog_id.substr(kJavaPrefix.size()));
      *clsid = java->ClassID();
      *factory = ComPtr<TComObjectFactory>(java.Get());
      return;
    }
    // Each prefix ends at its only dot, so at most one can match. "qv98_5.Grid" fails "qv98." at
    // the fifth character, matches "qv98_5." and is searched for as "qvConfig.Grid".
    for (std::string_view prefix : kModelPrefixes) {
      if (StartsWithText(prog_id, prefix)) {
        search_name = std::string(kModelPrefix).append(prog_id.substr(prefix.size()));
        break;
      }
    }
  }
  // A name that no factory of this library carries is not yet a failure: control falls through to
  // the system's lookup.
  if (!search_name.empty()) {
    if (TComObjectFactory* found = TClassSearcher(search_name).Search()) {
      *clsid = found->ClassID();
      *factory = ComPtr<TComObjectFactory>(found);
      return;
    }
  }
  // The system knows the ProgID as given, not the name searched for.
  const HRESULT hr =
      !prog_id.empty() && prog_id.front() == '{' ? CLSIDFromString(prog_id, clsid) : CLSIDFromProgID(prog_id, clsid);
  if (FAILED(hr)) RaiseSystemFailure(hr);
}

HRESULT CreateObjectByProgID(std::string_view prog_id, ComPtr<IUnknown>* object, std::string* failure_text) {
  *object = nullptr;
  if (failure_text) failure_text->clear();
  try {
    ComPtr<TComObjectFactory> factory;
    CLSID clsid = GUID_NULL;
    ResolveProgID(prog_id, &factory, &clsid);
    // The cast gives null for a null factory as well, so a ProgID resolved to a bare class ID ends
    // in the last branch. A Java factory is called directly, and its exceptions reach the handlers
    // below with their own messages.
    if (auto* java = dynamic_cast<TJavaClassFactory*>(factory.Get())) {
      *object = java->CreateComObject();
    } else if (factory) {
      OleCheck(factory->CreateInstance(nullptr, IUnknown::kIID, object->PutVoid()));
    } else {
      const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IUnknown::kIID,
                                          object->PutVoid());
      // Raised straight after the call, before anything else can replace the thread's error info.
      if (FAILED(hr)) RaiseSystemFailure(hr);
    }
    // A creation can report success and still leave no object; callers rely on S_OK meaning that
    // there is one.
    if (*object) return S_OK;
    if (failure_text) *failure_text = "The class " + std::string(prog_id) + " gave no object";
    return E_FAIL;
  } catch (const EOleException& error) {
    *object = nullptr;
    if (failure_text) *failure_text = error.Message();
    // A code that is not a failure becomes E_FAIL, so that a caller testing with FAILED cannot
    // miss the error.
    return FAILED(error.ErrorCode()) ? error.ErrorCode() : E_FAIL;
  } catch (const Exception& error) {
    *object = nullptr;
    // A failure raised by RaiseSystemFailure ends here too: its text is kept and its code becomes
    // E_FAIL.
    if (failure_text) *failure_text = error.Message();
    return E_FAIL;
  } catch (const std::exception& error) {
    *object = nullptr;
    // For what the standard library throws, such as std::bad_alloc.
    if (failure_text) *failure_text = error.what();
    return E_FAIL;
  }
}

jobject QvCreateObject(JNIEnv* env, jstring prog_id) {
  std::u16string text;
  if (prog_id) {
    // The length is asked for separately because GetStringChars does not promise a terminating
    // zero. A null prog_id skips this block and is looked up as empty text.
    const jsize length = env->GetStringLength(prog_id);
    const jchar* chars = env->GetStringChars(prog_id, nullptr);
    if (!chars) throw COMException("Out of memory");
    text.assign(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(length));
    env->ReleaseStringChars(prog_id, chars);
  }
  ComPtr<IUnknown> object;
  std::string failure;
  const HRESULT hr = CreateObjectByProgID(Utf16ToUtf8(text), &object, &failure);
  // Back to an exception, so that the native's handler passes both the code and the text to Java.
  if (FAILED(hr)) throw EOleSysError(failure.empty() ? HResultText(hr) : failure, hr);
  return UnknownToJava(env, object.Get(), false);
}

}  // namespace qv
