#include "javabridge/core/java_prototypes.h"

#include <mutex>
#include <vector>

#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/class_info.h"
#include "platform/com/error_info.h"

namespace qv {

namespace {

struct TPrototypeIds {
  jclass prototype = nullptr;  // global reference
  jmethodID init = nullptr, register_ = nullptr, add_method = nullptr, add_property = nullptr, add_constant = nullptr;
};

std::mutex g_prototype_mutex;
TPrototypeIds g_prototype_ids;
bool g_prototype_looked_up = false;

// The identifiers of PrivatePrototype, or null when the VM has no such class.
const TPrototypeIds* PrototypeIds(JNIEnv* env) {
  std::lock_guard lock(g_prototype_mutex);
  if (g_prototype_looked_up) return g_prototype_ids.prototype ? &g_prototype_ids : nullptr;
  TPrototypeIds ids;
  jclass local = env->FindClass("com/qvi/jni/PrivatePrototype");
  if (local) {
    ids.init = env->GetMethodID(local, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
    ids.register_ = env->GetMethodID(local, "register", "()V");
    ids.add_method =
        env->GetMethodID(local, "addMethod", "(Ljava/lang/String;II[Ljava/lang/Object;Ljava/lang/Object;)V");
    ids.add_property =
        env->GetMethodID(local, "addProperty", "(Ljava/lang/String;I[Ljava/lang/Object;Ljava/lang/Object;)V");
    ids.add_constant =
        env->GetStaticMethodID(local, "addConstant", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;)V");
  }
  if (env->ExceptionCheck()) env->ExceptionClear();
  if (local && ids.init && ids.register_ && ids.add_method && ids.add_property && ids.add_constant)
    ids.prototype = static_cast<jclass>(env->NewGlobalRef(local));
  if (local) env->DeleteLocalRef(local);
  g_prototype_ids = ids;
  g_prototype_looked_up = true;
  return g_prototype_ids.prototype ? &g_prototype_ids : nullptr;
}

// The Java class object for an argument or result (a new local reference), or null.
jobject PrototypeClass(JNIEnv* env, const TFuncArg* arg) {
  const char* name = PrototypeClassName(arg);
  if (!*name) return nullptr;
  jclass found = env->FindClass(name);
  CheckJavaException(env, true);
  return found;
}

}  // namespace

const char* PrototypeClassName(const TFuncArg* arg) {
  if (!arg || arg->jni.empty()) return "java/lang/Object";
  if (arg->jni.size() != 1) return "";
  switch (arg->jni[0]) {
    case 'I': return "java/lang/Integer";
    case 'J': return "java/lang/Long";
    case 'D': return "java/lang/Double";
    case 'F': return "java/lang/Float";
    case 'S': return "java/lang/Short";
    case 'Z': return "java/lang/Boolean";
    case 'B': return "java/lang/Byte";
    case 'C': return "java/lang/Character";
    default: return "";
  }
}

bool PublishPrototypes(JNIEnv* env, const TClassList& model) {
  const TPrototypeIds* ids = PrototypeIds(env);
  if (!ids) return false;
  jclass object_class = env->FindClass("java/lang/Object");
  CheckJavaException(env, true);
  for (const TFuncList& list : model.interfaces) {
    TLocalFrame frame(env, 16);
    jstring guid = StringToJava(env, GuidToString(list.guid));
    jstring name = StringToJava(env, list.name);
    jobject prototype = env->NewObject(ids->prototype, ids->init, guid, name);
    CheckJavaException(env, true);
    for (const TFuncItem& item : list.functions) {
      TLocalFrame member_frame(env, static_cast<jint>(item.args.size()) + 8);
      auto classes = env->NewObjectArray(static_cast<jsize>(item.args.size()), object_class, nullptr);
      CheckJavaException(env, true);
      for (std::size_t i = 0; i < item.args.size(); ++i) {
        jobject arg_class = PrototypeClass(env, &item.args[i]);
        env->SetObjectArrayElement(classes, static_cast<jsize>(i), arg_class);
        CheckJavaException(env, true);
      }
      jobject result_class = PrototypeClass(env, item.result ? &*item.result : nullptr);
      jstring member = StringToJava(env, item.name);
      if (item.property)
        env->CallVoidMethod(prototype, ids->add_property, member, static_cast<jint>(item.dispid), classes,
                            result_class);
      else
        env->CallVoidMethod(prototype, ids->add_method, member, static_cast<jint>(item.dispid), jint{1}, classes,
                            result_class);
      CheckJavaException(env, true);
    }
    env->CallVoidMethod(prototype, ids->register_);
    CheckJavaException(env, true);
  }
  for (const auto& [key, enumeration] : model.enumerations) {
    if (!enumeration) continue;
    TLocalFrame frame(env, 8);
    jstring enum_name = StringToJava(env, enumeration->name);
    for (const TEnumEntry& entry : enumeration->entries) {
      TLocalFrame entry_frame(env, 8);
      jstring constant = StringToJava(env, entry.name);
      jobject value = VariantToJava(env, entry.value);
      env->CallStaticVoidMethod(ids->prototype, ids->add_constant, enum_name, constant, value);
      CheckJavaException(env, true);
    }
  }
  env->DeleteLocalRef(object_class);
  return true;
}

jboolean StubCreatePrototypes(JNIEnv* env, jobject self) {
  const ComPtr<IUnknown> object = GetStubInterface(env, self);
  if (!object) throw COMException("createPrototypes called on nil Object");
  ComPtr<ITypeInfo> info;
  ComPtr<IDispatch> dispatch;
  if (SUCCEEDED(object->QueryInterface(IDispatch::kIID, dispatch.PutVoid())) && dispatch &&
      FAILED(dispatch->GetTypeInfo(0, 0, info.Put())))
    info = nullptr;
  ComPtr<IProvideClassInfo> provider;
  ComPtr<ITypeInfo> class_info;
  if (SUCCEEDED(object->QueryInterface(IProvideClassInfo::kIID, provider.PutVoid())) && provider &&
      SUCCEEDED(provider->GetClassInfo(class_info.Put())) && class_info)
    info = class_info;
  if (!info) throw COMException("The object describes no type");
  ComPtr<ITypeLib> library;
  UINT index = 0;
  OleCheck(info->GetContainingTypeLib(library.Put(), &index));
  if (!library) throw COMException("The object's type belongs to no type library");
  TClassList model;
  model.Load(library.Get());
  PublishPrototypes(env, model);
  return JNI_FALSE;
}

jobject StubInvoke(JNIEnv* env, jobject self, jint dispid, jint flags, jobjectArray args) {
  const jsize count = args ? env->GetArrayLength(args) : 0;
  std::vector<Variant> values(static_cast<std::size_t>(count));
  for (jsize i = 0; i < count; ++i) {
    jobject element = env->GetObjectArrayElement(args, i);
    CheckJavaException(env, true);
    VariantFromJava(env, values[static_cast<std::size_t>(i)], element);
    if (element) env->DeleteLocalRef(element);
  }
  const ComPtr<IUnknown> object = GetStubInterface(env, self);
  if (!object) throw COMException("Invoke called on nil Object");
  ComPtr<IDispatch> dispatch;
  if (FAILED(object->QueryInterface(IDispatch::kIID, dispatch.PutVoid())) || !dispatch)
    throw COMException("Interface not supported");

  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  params.rgvarg = values.empty() ? nullptr : values.data();
  params.cArgs = static_cast<UINT>(count);
  WORD call_flags = static_cast<WORD>(flags);
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  } else if (flags == DISPATCH_METHOD && count == 0) {
    call_flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  }
  Variant result;
  EXCEPINFO excep_info;
  const HRESULT hr =
      dispatch->Invoke(static_cast<DISPID>(dispid), GUID_NULL, 0, call_flags, &params, &result, &excep_info, nullptr);
  if (FAILED(hr)) {
    if (hr == DISP_E_EXCEPTION) {
      if (excep_info.pfnDeferredFillIn) excep_info.pfnDeferredFillIn(&excep_info);
      std::string description = excep_info.bstrDescription.str();
      throw EOleException(description.empty() ? HResultText(hr) : description, hr, excep_info.bstrSource.str(),
                          excep_info.bstrHelpFile.str(), excep_info.dwHelpContext);
    }
    throw EOleSysError(HResultText(hr), hr);
  }
  return VariantToJava(env, result);
}

}  // namespace qv
