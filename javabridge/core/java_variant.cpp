/*
 * Converts values between native Variants and Java objects over JNI, in both directions, and wraps
 * values in one-element Java arrays that act as out parameters. The public functions first obtain
 * the shared table of Java classes, method ids and marker objects, which is filled once under a
 * mutex and afterwards read without locking. Outbound values pass through ToJava, which resolves
 * references and default values before it builds an array or a scalar; inbound objects pass
 * through FromJava, which picks a branch by marker identity, then by class. Arrays recurse through
 * both. A pending Java exception is turned into a native one before further work, and conversions
 * keep their local references few.
 */
#include "javabridge/core/java_variant.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "javabridge/core/java_class_registry.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/jni_env.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/rtl/date_time.h"
#include "script/engine/symbol_interfaces.h"
#include "script/host/ovra_array.h"

namespace qv {

namespace {

// Serialises the filling of g_ids; readers do not take it.
std::mutex g_ids_mutex;
// Written once, before g_known becomes true, and not changed after that, so references to it
// handed out by VariantIds stay valid without a lock.
TVariantIds g_ids;
std::atomic<bool> g_known{false};

// The dispatch id of IOvraArray's VariantArray property.
constexpr DISPID kOvraArrayVariantArray = 4;

// Raises a pending Java exception as a native one.
inline void Check(JNIEnv* env) {
  // Most JNI functions must not be called while an exception is pending, so this test has to come
  // between a call that can throw and the next ordinary JNI call.
  if (env->ExceptionCheck()) CheckJavaException(env, true);
}

// A failed lookup leaves a Java error pending. It is cleared so that the native exception, which
// names the identifier, is the only one reported. Clearing does nothing when none is pending, as
// for a constant that is merely null.
[[noreturn]] void Missing(JNIEnv* env, const std::string& name) {
  env->ExceptionClear();
  throw COMException("COMVariant.initIds: the Java identifier " + name + " is missing");
}

// Returns a global reference because a local one ends when the native call returns to Java. The
// global reference also keeps the class loaded, and method ids taken from it are valid only as
// long as it is.
jclass GlobalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  if (!local) Missing(env, name);
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (!global) throw COMException("Out of memory");
  return global;
}

jmethodID Method(JNIEnv* env, jclass cls, const char* class_name, const char* name, const char* signature) {
  jmethodID id = env->GetMethodID(cls, name, signature);
  if (!id) Missing(env, std::string(class_name) + "." + name + signature);
  return id;
}

jmethodID StaticMethod(JNIEnv* env, jclass cls, const char* class_name, const char* name, const char* signature) {
  jmethodID id = env->GetStaticMethodID(cls, name, signature);
  if (!id) Missing(env, std::string(class_name) + "." + name + signature);
  return id;
}

// Reads a static constant once and keeps a global reference to it, so that it can later be
// compared by identity from any thread. A constant that holds null counts as missing, since null
// could not serve as a marker.
jobject StaticObject(JNIEnv* env, jclass cls, const char* class_name, const char* name, const char* signature) {
  jfieldID id = env->GetStaticFieldID(cls, name, signature);
  if (!id) Missing(env, std::string(class_name) + "." + name);
  jobject local = env->GetStaticObjectField(cls, id);
  Check(env);
  if (!local) Missing(env, std::string(class_name) + "." + name + " (null)");
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  return global;
}

// A box class: its value getter and its static valueOf.
void BoxClass(JNIEnv* env, const char* name, const char* getter, const char* getter_signature,
              const char* value_of_signature, jclass& cls, jmethodID& get, jmethodID& of) {
  cls = GlobalClass(env, name);
  get = Method(env, cls, name, getter, getter_signature);
  of = StaticMethod(env, cls, name, "valueOf", value_of_signature);
}

// Does not return. Java's describeObject supplies the text for the message; if that call itself
// throws, its exception is raised instead.
[[noreturn]] void InvalidArgument(JNIEnv* env, const TVariantIds& ids, jobject object) {
  auto text = static_cast<jstring>(env->CallStaticObjectMethod(ids.com_variant, ids.describe_object, object));
  Check(env);
  const std::string description = StringFromJava(env, text);
  env->DeleteLocalRef(text);
  throw COMException("Invalid argument type: " + description);
}

// The caller must have set the jvalue member that matches the parameter type of `of`, because JNI
// reads the union by the method's signature. The address of the single value serves as an argument
// array of length one.
jobject Boxed(JNIEnv* env, jclass cls, jmethodID of, jvalue value) {
  jobject result = env->CallStaticObjectMethodA(cls, of, &value);
  Check(env);
  return result;
}

// Declared ahead because arrays and their elements convert each other recursively.
jobject ToJava(JNIEnv* env, const TVariantIds& ids, const Variant& value);
jobject ScalarToJava(JNIEnv* env, const TVariantIds& ids, const Variant& value);

// The element of an array of `vt` elements at storage position `offset` as a Java object.
jobject ElementToJava(JNIEnv* env, const TVariantIds& ids, const SafeArray& array, std::size_t offset) {
  // An offset exists only when each dimension has at least one element, so the divisions below
  // never divide by zero.
  const auto* data = static_cast<const char*>(array.Data());
  if (array.ElementType() == VT_VARIANT) {
    const Variant& element = reinterpret_cast<const Variant*>(data)[offset];
    // A scalar makes one reference and needs no frame of its own (most cells of a table).
    if (!element.IsArray() && !element.IsByRef() && !element.IsObject()) return ScalarToJava(env, ids, element);
    return ToJava(env, ids, element);
  }
  // Element kinds other than VARIANT: one at a time through the array's own reading.
  std::vector<LONG> indices(array.Dims());
  // Splits the storage offset into one index per dimension, the first varying fastest. With bounds
  // 1..3 and 0..1, offset 4 gives 4 % 3 = 1, plus lower bound 1, so index 2; the rest is 4 / 3 =
  // 1, which gives index 1 in the second dimension.
  std::size_t rest = offset;
  for (unsigned dim = 1; dim <= array.Dims(); ++dim) {
    const SAFEARRAYBOUND bound = array.Bound(dim);
    indices[dim - 1] = static_cast<LONG>(bound.lLbound + static_cast<LONG>(rest % bound.cElements));
    rest /= bound.cElements;
  }
  Variant element;
  OleCheck(array.GetElement(indices, element));
  return ToJava(env, ids, element);
}

// Bytes and 32-bit integers become primitive arrays, other element types become arrays of Object.
// Lower bounds are dropped: elements 1..3 arrive as Java indexes 0..2. A dimension without
// elements gives an empty Java array, and more than two dimensions are refused.
jobject ArrayToJava(JNIEnv* env, const TVariantIds& ids, const SafeArray& array) {
  const VARTYPE vt = array.ElementType();
  if (array.Dims() == 1) {
    const auto n = static_cast<jsize>(array.Bound(1).cElements);
    if (vt == VT_UI1) {
      jbyteArray result = env->NewByteArray(n);
      Check(env);
      // The bits are copied unchanged, so the unsigned byte 200 reads as -56 in the Java byte[],
      // whereas a single VT_UI1 value becomes the Short 200.
      env->SetByteArrayRegion(result, 0, n, static_cast<const jbyte*>(array.Data()));
      return result;
    }
    if (vt == VT_I4) {
      jintArray result = env->NewIntArray(n);
      Check(env);
      env->SetIntArrayRegion(result, 0, n, static_cast<const jint*>(array.Data()));
      return result;
    }
    jobjectArray result = env->NewObjectArray(n, ids.object, nullptr);
    Check(env);
    for (jsize i = 0; i < n; ++i) {
      jobject element = ElementToJava(env, ids, array, static_cast<std::size_t>(i));
      env->SetObjectArrayElement(result, i, element);
      // Released on each pass, or a long array would pile up one local reference per element.
      // DeleteLocalRef is allowed while an exception is pending, so it can come before the check.
      env->DeleteLocalRef(element);
      Check(env);
    }
    return result;
  }
  if (array.Dims() != 2) throw COMException("Only one and two dimensional arrays are supported");
  // Rows are dimension 1, columns dimension 2; dimension 1 varies fastest in storage.
  const auto n = static_cast<jsize>(array.Bound(1).cElements);
  const auto m = static_cast<jsize>(array.Bound(2).cElements);
  // Distance in storage between neighbouring columns of one row. With 3 rows and 2 columns, row 1,
  // column 1 lies at 1 + 1 * 3 = 4.
  const auto stride = static_cast<std::size_t>(n);
  if (vt == VT_I4 || vt == VT_UI1) {
    // The outer array holds whole rows, so its element class is int[] or byte[] and the result is
    // an int[][] or byte[][].
    jobjectArray result = env->NewObjectArray(n, vt == VT_I4 ? ids.int_array : ids.byte_array, nullptr);
    Check(env);
    // The cells of a row are not adjacent in storage, so each row is gathered here and then copied
    // to Java in one call. Only the buffer for the actual element type gets a size, and it is
    // reused for all rows.
    std::vector<jint> ints(vt == VT_I4 ? static_cast<std::size_t>(m) : 0);
    std::vector<jbyte> bytes(vt == VT_UI1 ? static_cast<std::size_t>(m) : 0);
    for (jsize i = 0; i < n; ++i) {
      jarray row = nullptr;
      if (vt == VT_I4) {
        const auto* data = static_cast<const jint*>(array.Data());
        for (jsize j = 0; j < m; ++j)
          ints[static_cast<std::size_t>(j)] = data[static_cast<std::size_t>(i) + j * stride];
        jintArray ints_row = env->NewIntArray(m);
        Check(env);
        env->SetIntArrayRegion(ints_row, 0, m, ints.data());
        row = ints_row;
      } else {
        const auto* data = static_cast<const jbyte*>(array.Data());
        for (jsize j = 0; j < m; ++j)
          bytes[static_cast<std::size_t>(j)] = data[static_cast<std::size_t>(i) + j * stride];
        jbyteArray bytes_row = env->NewByteArray(m);
        Check(env);
        env->SetByteArrayRegion(bytes_row, 0, m, bytes.data());
        row = bytes_row;
      }
      env->SetObjectArrayElement(result, i, row);
      env->DeleteLocalRef(row);
      Check(env);
    }
    return result;
  }
  // Any other element type gives an Object[][], with each cell converted on its own.
  jobjectArray result = env->NewObjectArray(n, ids.object_array, nullptr);
  Check(env);
  for (jsize i = 0; i < n; ++i) {
    jobjectArray row = env->NewObjectArray(m, ids.object, nullptr);
    Check(env);
    for (jsize j = 0; j < m; ++j) {
      jobject element = ElementToJava(env, ids, array, static_cast<std::size_t>(i) + j * stride);
      env->SetObjectArrayElement(row, j, element);
      env->DeleteLocalRef(element);
      Check(env);
    }
    env->SetObjectArrayElement(result, i, row);
    env->DeleteLocalRef(row);
    Check(env);
  }
  return result;
}

// Makes at most one new local reference, which the caller owns. Arrays and by-reference values
// must be dealt with beforehand, as ToJava and VariantToJava do; here they would fall to the
// default and become null.
jobject ScalarToJava(JNIEnv* env, const TVariantIds& ids, const Variant& value) {
  jvalue arg{};
  switch (value.vt()) {
    // A new local reference to the shared marker, so callers can delete the result like any other
    // without touching the global one.
    case VT_EMPTY: return env->NewLocalRef(ids.uninitialized);
    case VT_I2: arg.s = value.iVal(); return Boxed(env, ids.short_, ids.short_of, arg);
    // An unsigned byte: 200 stays 200.
    case VT_UI1: arg.s = value.bVal(); return Boxed(env, ids.short_, ids.short_of, arg);
    case VT_I4: arg.i = value.lVal(); return Boxed(env, ids.integer, ids.int_of, arg);
    case VT_R4: arg.f = value.fltVal(); return Boxed(env, ids.float_, ids.float_of, arg);
    case VT_R8: arg.d = value.dblVal(); return Boxed(env, ids.double_, ids.double_of, arg);
    case VT_DATE: {
      // The helper takes the date as a double, hence the d member of the union.
      arg.d = value.date();
      jobject result = env->CallStaticObjectMethodA(ids.com_variant, ids.variant_time_to_java_date, &arg);
      Check(env);
      return result;
    }
    case VT_BSTR:
    case VT_STRING: return WideStringToJava(env, value.bstrVal());
    case VT_DISPATCH: return DispatchToJava(env, value.pdispVal(), false);
    // Any error code becomes the EMPTY marker and the code is lost. FromJava turns the marker back
    // into a missing argument.
    case VT_ERROR: return env->NewLocalRef(ids.empty);
    case VT_BOOL:
      // Automation's true is -1, so any value other than zero counts as true.
      arg.z = value.boolVal() != 0 ? JNI_TRUE : JNI_FALSE;
      return Boxed(env, ids.boolean, ids.boolean_of, arg);
    case VT_UNKNOWN: return UnknownToJava(env, value.punkVal(), false);
    case VT_I8: arg.j = value.llVal(); return Boxed(env, ids.long_, ids.long_of, arg);
    default: return nullptr;  // VT_NULL and the kinds Java has no value for
  }
}

// Converts any kind of value. The local references made on the way belong to the frame, and Pop
// passes only the result out to the caller.
jobject ToJava(JNIEnv* env, const TVariantIds& ids, const Variant& value) {
  TLocalFrame frame(env, 5);
  const Variant* current = &value;
  Variant resolved;
  if (value.IsByRef() || value.IsObject()) {
    // Worked on as a copy, because resolving replaces the variant in place and the caller's value
    // is const.
    resolved = value;
    // A nil object becomes Null and so Java null. Only objects that offer ISymbol are asked for
    // their default value here; the others stay objects and reach Java through DispatchToJava or
    // UnknownToJava.
    ResolveDefaultValue(resolved, true, true);
    // A script array stands for the array it holds.
    if (resolved.IsObject()) {
      ComPtr<IOvraArray> script_array;
      // The pointer is tested again because a default value can itself be a nil object.
      if (resolved.punkVal() &&
          SUCCEEDED(resolved.punkVal()->QueryInterface(IOvraArray::kIID, script_array.PutVoid())) && script_array) {
        DISPPARAMS none{};
        Variant array;
        OleCheck(script_array->Invoke(kOvraArrayVariantArray, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &array,
                                      nullptr, nullptr));
        resolved = std::move(array);
      }
    }
    // From here on `resolved` owns the data being converted, so it must live until the result has
    // been built.
    current = &resolved;
  }
  jobject result = nullptr;
  if (current->IsArray())
    result = current->parray() ? ArrayToJava(env, ids, *current->parray()) : nullptr;
  else
    result = ScalarToJava(env, ids, *current);
  return frame.Pop(result);
}

// The length and elements of a Java object array or a JSONArray.
struct TJavaList {
  // The list borrows all it holds: the ids and the Java reference must outlive it, and it releases
  // nothing.
  JNIEnv* env;
  const TVariantIds& ids;
  jobject list;
  // Chooses the access path: true calls the methods of JSONArray, false uses JNI's array functions
  // and requires `list` to be an Object[].
  bool json;

  jsize Length() const {
    if (!json) return env->GetArrayLength(static_cast<jobjectArray>(list));
    const jint length = env->CallIntMethod(list, ids.json_array_length);
    Check(env);
    return length;
  }
  // Returns a new local reference that the caller deletes, or null for a null element. An index
  // out of range raises an exception.
  jobject Get(jsize i) const {
    jobject element = json ? env->CallObjectMethod(list, ids.json_array_get, i)
                           : env->GetObjectArrayElement(static_cast<jobjectArray>(list), i);
    Check(env);
    return element;
  }
};

void FromJava(JNIEnv* env, const TVariantIds& ids, Variant& value, jobject object);

// The first element decides the shape. If it is an Object[], the result is two-dimensional;
// otherwise, also when the list is empty or starts with null, it is a vector of variants. An
// int[][] therefore becomes a vector whose elements are integer arrays, because an int[] is no
// Object[], and a JSONArray of JSONArrays is nested in the same way.
Variant ListFromJava(JNIEnv* env, const TVariantIds& ids, const TJavaList& list) {
  TLocalFrame frame(env, 8);
  const jsize n = list.Length();
  jobject first = n > 0 ? list.Get(0) : nullptr;
  if (first && env->IsInstanceOf(first, ids.object_array)) {
    // Rows of equal length: a two-dimensional array. Every row is checked before it is read.
    const jsize m = env->GetArrayLength(static_cast<jobjectArray>(first));
    std::unique_ptr<SafeArray> array = SafeArray::Create(
        VT_VARIANT, {SAFEARRAYBOUND{static_cast<ULONG>(n), 0}, SAFEARRAYBOUND{static_cast<ULONG>(m), 0}});
    auto* data = static_cast<Variant*>(array->Data());
    // Same layout as in ArrayToJava: with 2 rows and 3 columns, row 1, column 2 is stored at 1 + 2
    // * 2 = 5.
    const auto stride = static_cast<std::size_t>(n);
    for (jsize i = 0; i < n; ++i) {
      // Row 0 gets a reference of its own, so the loop can delete every row alike while `first`
      // stays valid.
      jobject row = i == 0 ? env->NewLocalRef(first) : list.Get(i);
      // A null row, a row that is no Object[] and a row of another length are all refused: {{1,
      // 2}, {3}} fails at its second row, because 1 is not 2.
      if (!row || !env->IsInstanceOf(row, ids.object_array) || env->GetArrayLength(static_cast<jobjectArray>(row)) != m)
        InvalidArgument(env, ids, row);
      for (jsize j = 0; j < m; ++j) {
        jobject element = env->GetObjectArrayElement(static_cast<jobjectArray>(row), j);
        Check(env);
        FromJava(env, ids, data[static_cast<std::size_t>(i) + j * stride], element);
        env->DeleteLocalRef(element);
      }
      env->DeleteLocalRef(row);
    }
    return Variant::FromArray(std::move(array));
  }
  if (first) env->DeleteLocalRef(first);
  std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(n));
  auto* data = static_cast<Variant*>(array->Data());
  for (jsize i = 0; i < n; ++i) {
    jobject element = list.Get(i);
    FromJava(env, ids, data[i], element);
    env->DeleteLocalRef(element);
  }
  return Variant::FromArray(std::move(array));
}

// The object must be a java.util.Date, since the method id belongs to that class. For a Calendar
// the caller fetches its Date first.
double CalendarOrDateToOle(JNIEnv* env, const TVariantIds& ids, jobject date) {
  const jlong millis = env->CallLongMethod(date, ids.date_get_time);
  Check(env);
  const jdouble ole = env->CallStaticDoubleMethod(ids.com_variant, ids.java_time_to_variant_time, millis);
  Check(env);
  return ole;
}

// Marker objects are recognised by identity and must be told before the class tests, which would
// otherwise refuse them or read them as ordinary values. An object that fits no branch raises an
// exception with its description.
void FromJava(JNIEnv* env, const TVariantIds& ids, Variant& value, jobject object) {
  // The cells of a table are mostly texts and integers. Their classes are final, so an object of
  // either is none of the markers and no stub: they are told first, each by one class test.
  if (object) {
    if (env->IsInstanceOf(object, ids.string)) {
      BStr text;
      WideStringFromJava(env, static_cast<jstring>(object), text);
      value = Variant(std::move(text));
      return;
    }
    if (env->IsInstanceOf(object, ids.integer)) {
      const jint number = env->CallIntMethod(object, ids.int_value);
      Check(env);
      value = Variant(static_cast<int>(number));
      return;
    }
  }
  // Java null, the NULL marker and JSONObject.NULL all become Null. On the way out Null becomes
  // plain Java null, so the distinction is not kept in a round trip.
  if (!object || env->IsSameObject(object, ids.null) || env->IsSameObject(object, ids.json_null)) {
    value = Variant::Null();
    return;
  }
  if (env->IsSameObject(object, ids.empty)) {
    value = Variant::Missing();
    return;
  }
  if (env->IsSameObject(object, ids.uninitialized)) {
    // UNINITIALIZED stands for a variant without a value, the counterpart of VT_EMPTY in
    // ScalarToJava.
    value.Clear();
    return;
  }
  if (env->IsInstanceOf(object, ids.com_unknown)) {
    Variant stub(GetStubInterface(env, object).Get());
    // Unlike in ToJava, any object with IDispatch is asked for its default value, not just
    // symbols. One that has none is stored as the object itself.
    ResolveDefaultValue(stub, true, false);
    value = std::move(stub);
    return;
  }
  if (env->IsInstanceOf(object, ids.integer)) {
    const jint number = env->CallIntMethod(object, ids.int_value);
    Check(env);
    value = Variant(static_cast<int>(number));
  } else if (env->IsInstanceOf(object, ids.string)) {
    BStr text;
    WideStringFromJava(env, static_cast<jstring>(object), text);
    value = Variant(std::move(text));
  } else if (env->IsInstanceOf(object, ids.short_)) {
    const jshort number = env->CallShortMethod(object, ids.short_value);
    Check(env);
    // Short and Byte widen to int and keep their sign, so a Byte of -56 stays -56. The original
    // width is not restored on the way back: the value returns as an Integer.
    value = Variant(static_cast<int>(number));
  } else if (env->IsInstanceOf(object, ids.long_)) {
    const jlong number = env->CallLongMethod(object, ids.long_value);
    Check(env);
    value = Variant(static_cast<long long>(number));
  } else if (env->IsInstanceOf(object, ids.byte)) {
    const jbyte number = env->CallByteMethod(object, ids.byte_value);
    Check(env);
    value = Variant(static_cast<int>(number));
  } else if (env->IsInstanceOf(object, ids.double_)) {
    const jdouble number = env->CallDoubleMethod(object, ids.double_value);
    Check(env);
    value = Variant(static_cast<double>(number));
  } else if (env->IsInstanceOf(object, ids.character)) {
    const jchar code = env->CallCharMethod(object, ids.char_value);
    Check(env);
    // A character is passed as its UTF-16 code, not as text: 'A' becomes the integer 65.
    value = Variant(static_cast<int>(code));
  } else if (env->IsInstanceOf(object, ids.boolean)) {
    const jboolean flag = env->CallBooleanMethod(object, ids.boolean_value);
    Check(env);
    // The comparison yields a real bool; a raw jboolean is an unsigned 8-bit integer and would not
    // select the bool constructor exactly.
    value = Variant(flag != JNI_FALSE);
  } else if (env->IsInstanceOf(object, ids.float_)) {
    const jfloat number = env->CallFloatMethod(object, ids.float_value);
    Check(env);
    // Widening to double is exact but shows the float's rounding: 0.1f becomes about 0.100000001.
    value = Variant(static_cast<double>(number));
  } else if (env->IsInstanceOf(object, ids.date)) {
    value = Variant::FromDate(CalendarOrDateToOle(env, ids, object));
  } else if (env->IsInstanceOf(object, ids.calendar)) {
    jobject date = env->CallObjectMethod(object, ids.calendar_get_time);
    Check(env);
    const double ole = CalendarOrDateToOle(env, ids, date);
    env->DeleteLocalRef(date);
    value = Variant(ole);
  } else if (env->IsInstanceOf(object, ids.byte_array)) {
    // Primitive arrays are copied in one block into a vector with the same element type, without a
    // variant per element.
    auto bytes = static_cast<jbyteArray>(object);
    const jsize n = env->GetArrayLength(bytes);
    std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(n));
    env->GetByteArrayRegion(bytes, 0, n, static_cast<jbyte*>(array->Data()));
    value = Variant::FromArray(std::move(array));
  } else if (env->IsInstanceOf(object, ids.int_array)) {
    auto ints = static_cast<jintArray>(object);
    const jsize n = env->GetArrayLength(ints);
    std::unique_ptr<SafeArray> array = SafeArray::CreateVector(VT_I4, 0, static_cast<ULONG>(n));
    env->GetIntArrayRegion(ints, 0, n, static_cast<jint*>(array->Data()));
    // Arrays of any reference type match, such as String[] or int[][], because Java arrays are
    // covariant.
    value = Variant::FromArray(std::move(array));
  } else if (env->IsInstanceOf(object, ids.object_array)) {
    value = ListFromJava(env, ids, TJavaList{env, ids, object, false});
  } else if (env->IsInstanceOf(object, ids.json_array)) {
    value = ListFromJava(env, ids, TJavaList{env, ids, object, true});
  } else {
    InvalidArgument(env, ids, object);
  }
}

}  // namespace

// Fills the shared table once. Later calls return at the flag, which is tested under the lock so
// that two threads cannot both fill it.
void CacheVariantIds(JNIEnv* env) {
  std::lock_guard lock(g_ids_mutex);
  if (g_known.load()) return;
  // Collected in a local table first: if a lookup throws, g_ids stays untouched and g_known stays
  // false, so a later call starts again.
  TVariantIds ids;
  BoxClass(env, "java/lang/Boolean", "booleanValue", "()Z", "(Z)Ljava/lang/Boolean;", ids.boolean, ids.boolean_value,
           ids.boolean_of);
  BoxClass(env, "java/lang/Character", "charValue", "()C", "(C)Ljava/lang/Character;", ids.character, ids.char_value,
           ids.char_of);
  ids.object = GlobalClass(env, "java/lang/Object");
  ids.byte_array = GlobalClass(env, "[B");
  ids.int_array = GlobalClass(env, "[I");
  ids.object_array = GlobalClass(env, "[Ljava/lang/Object;");
  BoxClass(env, "java/lang/Byte", "byteValue", "()B", "(B)Ljava/lang/Byte;", ids.byte, ids.byte_value, ids.byte_of);
  BoxClass(env, "java/lang/Integer", "intValue", "()I", "(I)Ljava/lang/Integer;", ids.integer, ids.int_value,
           ids.int_of);
  BoxClass(env, "java/lang/Short", "shortValue", "()S", "(S)Ljava/lang/Short;", ids.short_, ids.short_value,
           ids.short_of);
  BoxClass(env, "java/lang/Long", "longValue", "()J", "(J)Ljava/lang/Long;", ids.long_, ids.long_value, ids.long_of);
  ids.string = GlobalClass(env, "java/lang/String");
  BoxClass(env, "java/lang/Double", "doubleValue", "()D", "(D)Ljava/lang/Double;", ids.double_, ids.double_value,
           ids.double_of);
  BoxClass(env, "java/lang/Float", "floatValue", "()F", "(F)Ljava/lang/Float;", ids.float_, ids.float_value,
           ids.float_of);
  ids.date = GlobalClass(env, "java/util/Date");
  ids.date_get_time = Method(env, ids.date, "java/util/Date", "getTime", "()J");
  ids.date_init = Method(env, ids.date, "java/util/Date", "<init>", "(J)V");
  ids.calendar = GlobalClass(env, "java/util/Calendar");
  ids.calendar_get_time = Method(env, ids.calendar, "java/util/Calendar", "getTime", "()Ljava/util/Date;");
  ids.calendar_get_instance =
      StaticMethod(env, ids.calendar, "java/util/Calendar", "getInstance", "()Ljava/util/Calendar;");
  ids.calendar_set_time = Method(env, ids.calendar, "java/util/Calendar", "setTime", "(Ljava/util/Date;)V");
  constexpr const char* kVariant = "com/qvi/jni/COMVariant";
  ids.com_variant = GlobalClass(env, kVariant);
  ids.make_java_time = StaticMethod(env, ids.com_variant, kVariant, "makeJavaTime", "(DIIII)J");
  ids.make_java_date = StaticMethod(env, ids.com_variant, kVariant, "makeJavaDate", "(DIII)J");
  ids.make_java_date_time = StaticMethod(env, ids.com_variant, kVariant, "makeJavaDateTime", "(DIIIIIII)J");
  ids.variant_time_to_java_date =
      StaticMethod(env, ids.com_variant, kVariant, "variantTime2JavaDate", "(D)Ljava/util/Date;");
  ids.java_time_to_variant_time = StaticMethod(env, ids.com_variant, kVariant, "javaTime2VariantTime", "(J)D");
  ids.describe_object =
      StaticMethod(env, ids.com_variant, kVariant, "describeObject", "(Ljava/lang/Object;)Ljava/lang/String;");
  ids.empty = StaticObject(env, ids.com_variant, kVariant, "EMPTY", "Ljava/lang/Object;");
  ids.null = StaticObject(env, ids.com_variant, kVariant, "NULL", "Ljava/lang/Object;");
  ids.uninitialized = StaticObject(env, ids.com_variant, kVariant, "UNINITIALIZED", "Ljava/lang/Object;");
  jclass json_object = GlobalClass(env, "org/json/JSONObject");
  ids.json_null = StaticObject(env, json_object, "org/json/JSONObject", "NULL", "Ljava/lang/Object;");
  // The class was needed only to read its NULL constant, which is held by a global reference of
  // its own.
  env->DeleteGlobalRef(json_object);
  ids.json_array = GlobalClass(env, "org/json/JSONArray");
  // Debian's org.json has no JSONArray.toArray: the elements are read one by one.
  ids.json_array_length = Method(env, ids.json_array, "org/json/JSONArray", "length", "()I");
  ids.json_array_get = Method(env, ids.json_array, "org/json/JSONArray", "get", "(I)Ljava/lang/Object;");
  ids.com_unknown = GlobalClass(env, "com/qvi/jni/COMIUnknown");
  // The table must be complete before the flag is set. The store publishes it to threads that see
  // true through the acquire load in VariantIds.
  g_ids = ids;
  g_known.store(true);
  MarkBridgeClassKnown(bcVariant);
}

// Once the table is filled this costs a single atomic load. The flag is tested again after loading
// the class because the table may have been filled in the meantime.
const TVariantIds& VariantIds(JNIEnv* env) {
  if (!g_known.load(std::memory_order_acquire)) {
    jclass loaded = LoadJavaClass(env, "com.qvi.jni.COMVariant");
    env->DeleteLocalRef(loaded);
    if (!g_known.load(std::memory_order_acquire)) CacheVariantIds(env);
  }
  return g_ids;
}

// The returned local reference belongs to the caller and may be null, as for a Null variant.
jobject VariantToJava(JNIEnv* env, const Variant& value) {
  const TVariantIds& ids = VariantIds(env);
  // A scalar makes one reference and needs no frame of its own (most arguments and cells).
  if (!value.IsArray() && !value.IsByRef() && !value.IsObject()) return ScalarToJava(env, ids, value);
  return ToJava(env, ids, value);
}

void VariantFromJava(JNIEnv* env, Variant& value, jobject java_object) {
  const TVariantIds& ids = VariantIds(env);
  // Converted into a temporary, so `value` keeps its old content if the conversion throws.
  Variant result;
  FromJava(env, ids, result, java_object);
  value = std::move(result);
}

jstring WideStringToJava(JNIEnv* env, const BStr& text) {
  std::string_view view = text.view();
  // The text ends at its first NUL character, so "ab", NUL, "cd" reaches Java as "ab".
  if (const auto nul = view.find('\0'); nul != std::string_view::npos) view = view.substr(0, nul);
  return StringToJava(env, view);
}

void WideStringFromJava(JNIEnv* env, jstring java_text, BStr& text) {
  // Null leaves `text` as it was and does not empty it.
  if (!java_text) return;
  ReadJavaString(env, java_text, [&](std::string_view view) { text.Assign(view); });
}

// Makes an Object[1] that Java code can write a new value into. The frame drops the reference to
// the element; the array keeps the element alive.
jobjectArray VariantToJavaBox(JNIEnv* env, const Variant& value) {
  const TVariantIds& ids = VariantIds(env);
  TLocalFrame frame(env, 5);
  jobject element = ToJava(env, ids, value);
  jobjectArray box = env->NewObjectArray(1, ids.object, element);
  Check(env);
  return static_cast<jobjectArray>(frame.Pop(box));
}

// A null box yields Null, while the string and interface readers below leave their target
// unchanged. A box of length zero makes the element access throw, which Check raises natively.
void VariantFromJavaBox(JNIEnv* env, Variant& value, jobjectArray box) {
  const TVariantIds& ids = VariantIds(env);
  if (!box) {
    value = Variant::Null();
    return;
  }
  jobject element = env->GetObjectArrayElement(box, 0);
  Check(env);
  Variant result;
  // There is no local frame here, so the reference to the element has to be released on the
  // failure path as well.
  try {
    FromJava(env, ids, result, element);
  } catch (...) {
    env->DeleteLocalRef(element);
    throw;
  }
  env->DeleteLocalRef(element);
  value = std::move(result);
}

jobjectArray WideStringToJavaBox(JNIEnv* env, const BStr& text) {
  const TVariantIds& ids = VariantIds(env);
  TLocalFrame frame(env, 5);
  jstring element = WideStringToJava(env, text);
  jobjectArray box = env->NewObjectArray(1, ids.string, element);
  Check(env);
  return static_cast<jobjectArray>(frame.Pop(box));
}

// The target stays unchanged if the box is null or its element is null.
void WideStringFromJavaBox(JNIEnv* env, jobjectArray box, BStr& text) {
  if (!box) return;
  auto element = static_cast<jstring>(env->GetObjectArrayElement(box, 0));
  Check(env);
  WideStringFromJava(env, element, text);
  env->DeleteLocalRef(element);
}

// `letter` is a JNI type letter and `value` must point to the matching JNI type, for example a
// jlong for 'J'. An unknown letter gives null without an exception.
jarray NewPrimitiveBox(JNIEnv* env, char letter, const void* value) {
  TLocalFrame frame(env, 5);
  jarray box = nullptr;
  switch (letter) {
    case 'B': box = env->NewByteArray(1); break;
    case 'D': box = env->NewDoubleArray(1); break;
    case 'F': box = env->NewFloatArray(1); break;
    case 'I': box = env->NewIntArray(1); break;
    case 'J': box = env->NewLongArray(1); break;
    case 'S': box = env->NewShortArray(1); break;
    case 'Z': box = env->NewBooleanArray(1); break;
    default: return nullptr;
  }
  // The array may not have been allocated; this must be known before a value is written into it.
  Check(env);
  switch (letter) {
    case 'B': env->SetByteArrayRegion(static_cast<jbyteArray>(box), 0, 1, static_cast<const jbyte*>(value)); break;
    case 'D':
      env->SetDoubleArrayRegion(static_cast<jdoubleArray>(box), 0, 1, static_cast<const jdouble*>(value));
      break;
    case 'F': env->SetFloatArrayRegion(static_cast<jfloatArray>(box), 0, 1, static_cast<const jfloat*>(value)); break;
    case 'I': env->SetIntArrayRegion(static_cast<jintArray>(box), 0, 1, static_cast<const jint*>(value)); break;
    case 'J': env->SetLongArrayRegion(static_cast<jlongArray>(box), 0, 1, static_cast<const jlong*>(value)); break;
    case 'S': env->SetShortArrayRegion(static_cast<jshortArray>(box), 0, 1, static_cast<const jshort*>(value)); break;
    // Only 'Z' can arrive here, because unknown letters have already returned.
    default:
      env->SetBooleanArrayRegion(static_cast<jbooleanArray>(box), 0, 1, static_cast<const jboolean*>(value));
      break;
  }
  return static_cast<jarray>(frame.Pop(box));
}

// Takes over the reference to the box: it is deleted here even for an unknown letter or after a
// failed read, so the caller must not use it again. `value` must have room for the type that
// `letter` names.
void PrimitiveFromJavaBox(JNIEnv* env, char letter, jarray box, void* value) {
  if (!box) return;
  switch (letter) {
    case 'B': env->GetByteArrayRegion(static_cast<jbyteArray>(box), 0, 1, static_cast<jbyte*>(value)); break;
    case 'D': env->GetDoubleArrayRegion(static_cast<jdoubleArray>(box), 0, 1, static_cast<jdouble*>(value)); break;
    case 'F': env->GetFloatArrayRegion(static_cast<jfloatArray>(box), 0, 1, static_cast<jfloat*>(value)); break;
    case 'I': env->GetIntArrayRegion(static_cast<jintArray>(box), 0, 1, static_cast<jint*>(value)); break;
    case 'J': env->GetLongArrayRegion(static_cast<jlongArray>(box), 0, 1, static_cast<jlong*>(value)); break;
    case 'S': env->GetShortArrayRegion(static_cast<jshortArray>(box), 0, 1, static_cast<jshort*>(value)); break;
    case 'Z': env->GetBooleanArrayRegion(static_cast<jbooleanArray>(box), 0, 1, static_cast<jboolean*>(value)); break;
    default: break;
  }
  // The outcome is noted first and raised last, so that the box is released before
  // CheckJavaException throws.
  const bool failed = env->ExceptionCheck();
  env->DeleteLocalRef(box);
  if (failed) CheckJavaException(env, true);
}

// The array refers to the element by itself; the caller still owns the local reference passed in.
jobjectArray NewObjectBox(JNIEnv* env, jobject element, jclass element_class) {
  jobjectArray box = env->NewObjectArray(1, element_class, element);
  Check(env);
  return box;
}

void InterfaceFromJavaBox(JNIEnv* env, jobjectArray box, ComPtr<IUnknown>& object) {
  if (!box) return;
  jobject element = env->GetObjectArrayElement(box, 0);
  Check(env);
  // Held in a temporary, so `object` changes only after the stub's interface has been obtained.
  ComPtr<IUnknown> result;
  try {
    result = GetStubInterface(env, element);
  } catch (...) {
    env->DeleteLocalRef(element);
    throw;
  }
  env->DeleteLocalRef(element);
  object = std::move(result);
}

void StripByRef(Variant& value) {
  // Repeated because a reference can lead to a variant that is itself a reference. Each copy is
  // completed before the move replaces `value`, which still supplies the pointer being followed.
  while (value.IsByRef()) {
    Variant target;
    OleCheck(VariantCopyInd(target, value));
    value = std::move(target);
  }
}

// Replaces an object by its default property, one step deep: if that is again an object, it is
// left so. Values that are not objects only lose their reference. An object that lacks the
// requested interface, or whose property get fails, stays in place without an error.
void ResolveDefaultValue(Variant& value, bool nil_as_null, bool symbols_only) {
  // Has to come first, since a by-reference type would not equal either of the object types tested
  // next.
  StripByRef(value);
  if (value.vt() != VT_DISPATCH && value.vt() != VT_UNKNOWN) return;
  // Borrowed from `value`, so `value` must not be changed until the pointer is no longer needed.
  IUnknown* object = value.punkVal();
  if (!object) {
    if (!nil_as_null) throw EOleSysError("ResolveDefaultValue: the object is nil", E_UNEXPECTED);
    value = Variant::Null();
    return;
  }
  ComPtr<IDispatch> face;
  if (FAILED(object->QueryInterface(symbols_only ? ISymbol::kIID : IDispatch::kIID, face.PutVoid())) || !face) return;
  DISPPARAMS none{};
  Variant result;
  if (SUCCEEDED(face->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)))
    value = std::move(result);
}

// Gives the time as a fraction of a day in the OLE manner, so 6:00 is 0.25. Parts that do not form
// a valid time raise an exception.
double MakeVariantTime(jint hour, jint minute, jint second, jint ms) {
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, ms, result)) throw COMException("Invalid argument to time encode");
  return result;
}

double MakeVariantDate(jint year, jint month, jint day) {
  TDateTime result = 0;
  // Years 1 to 9999 pass; 0 and 10000 are refused before encoding is tried. Month and day are
  // judged by TryEncodeDate.
  if (year < 1 || year > 9999 || !TryEncodeDate(year, month, day, result))
    throw COMException("Invalid argument to date encode");
  return result;
}

double MakeVariantDateTime(jint year, jint month, jint day, jint hour, jint minute, jint second, jint ms) {
  const double date = MakeVariantDate(year, month, day);
  // A plain sum would be wrong before the OLE epoch, where the fraction counts away from zero: day
  // -1 at 6:00 is written -1.25, whereas adding 0.25 gives -0.75.
  return ComposeDateTime(date, MakeVariantTime(hour, minute, second, ms));
}

jlong VariantTimeToJavaTime(JNIEnv* env, double ole_date) {
  const TVariantIds& ids = VariantIds(env);
  // The test for finite values is needed for NaN, which compares false with both bounds and would
  // slip through them.
  if (!std::isfinite(ole_date) || ole_date < kMinDateTime || ole_date >= kMaxDateTime + 1)
    throw COMException("Invalid argument to date encode");
  TDateParts date;
  TTimeParts time;
  DecodeDateTime(ole_date, date, time);
  // Variadic arguments are not checked against the signature (DIIIIIII)J: the double must come
  // first, followed by the seven integer parts in this order.
  const jlong result = env->CallStaticLongMethod(ids.com_variant, ids.make_java_date_time, ole_date, date.Year,
                                                 date.Month, date.Day, time.Hour, time.Minute, time.Second, time.MSec);
  Check(env);
  return result;
}

}  // namespace qv
