#pragma once
// Values between the object layer and Java: VARIANTs, COM strings, OLE dates, safe arrays of one
// and two dimensions, and the one-element arrays ("boxes") through which Java receives
// by-reference parameters and hands their new values back.
//
// VARIANT to Java: VT_EMPTY is COMVariant.UNINITIALIZED, VT_ERROR is COMVariant.EMPTY (a
// parameter not given), VT_NULL is null; numbers become their box objects, dates java.util.Date,
// objects stubs (a script variable its value), arrays Java arrays indexed from 0. Java to
// VARIANT: null, COMVariant.NULL and JSONObject.NULL are VT_NULL; a stub is the object it stands
// for, or the value of its default property when it has one.
//
// The conversions raise (COMException, EOleSysError); the caller turns the failure into an HRESULT
// or a Java exception. A conversion into a caller's Variant or string leaves it as it was when
// it fails.

#include <jni.h>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace qv {

// The identifiers every conversion reads, filled once by COMVariant.initIds.
struct TVariantIds {
  jclass boolean = nullptr, character = nullptr, object = nullptr, byte_array = nullptr, int_array = nullptr,
         object_array = nullptr, byte = nullptr, integer = nullptr, short_ = nullptr, long_ = nullptr, string = nullptr,
         double_ = nullptr, float_ = nullptr, date = nullptr, calendar = nullptr, com_variant = nullptr,
         json_array = nullptr, com_unknown = nullptr;
  jmethodID boolean_value = nullptr, char_value = nullptr, byte_value = nullptr, int_value = nullptr,
            short_value = nullptr, long_value = nullptr, double_value = nullptr, float_value = nullptr;
  jmethodID boolean_of = nullptr, char_of = nullptr, byte_of = nullptr, int_of = nullptr, short_of = nullptr,
            long_of = nullptr, double_of = nullptr, float_of = nullptr;
  jmethodID date_get_time = nullptr, date_init = nullptr;
  jmethodID calendar_get_time = nullptr, calendar_get_instance = nullptr, calendar_set_time = nullptr;
  jmethodID make_java_time = nullptr, make_java_date = nullptr, make_java_date_time = nullptr,
            variant_time_to_java_date = nullptr, java_time_to_variant_time = nullptr, describe_object = nullptr;
  jobject empty = nullptr, null = nullptr, uninitialized = nullptr, json_null = nullptr;
  jmethodID json_array_length = nullptr, json_array_get = nullptr;
};

// Fills the identifiers; fails naming the first class, method or field that is missing.
void CacheVariantIds(JNIEnv* env);
// The identifiers; loads COMVariant (whose initialiser fills them) when they are not filled yet.
const TVariantIds& VariantIds(JNIEnv* env);

jobject VariantToJava(JNIEnv* env, const Variant& value);
void VariantFromJava(JNIEnv* env, Variant& value, jobject java_object);

// The text up to its first NUL character; an empty text gives an empty String.
jstring WideStringToJava(JNIEnv* env, const BStr& text);
// Null leaves `text` untouched.
void WideStringFromJava(JNIEnv* env, jstring java_text, BStr& text);

jobjectArray VariantToJavaBox(JNIEnv* env, const Variant& value);
// A null box gives VT_NULL.
void VariantFromJavaBox(JNIEnv* env, Variant& value, jobjectArray box);
jobjectArray WideStringToJavaBox(JNIEnv* env, const BStr& text);
void WideStringFromJavaBox(JNIEnv* env, jobjectArray box, BStr& text);
// A primitive array of length 1 holding the value at `value` of JNI kind `letter` (B, D, F, I,
// J, S, Z); null for any other letter.
jarray NewPrimitiveBox(JNIEnv* env, char letter, const void* value);
// Element 0 of the box into `value` with the kind's full width; any other letter leaves it.
// Releases the box's local reference.
void PrimitiveFromJavaBox(JNIEnv* env, char letter, jarray box, void* value);
jobjectArray NewObjectBox(JNIEnv* env, jobject element, jclass element_class);
// Element 0 through GetStubInterface; a null box leaves `object` untouched.
void InterfaceFromJavaBox(JNIEnv* env, jobjectArray box, ComPtr<IUnknown>& object);

// Replaces by-reference values by copies of what they point at, until none is left.
void StripByRef(Variant& value);
// An object value becomes the value of its default property (one level): with `symbols_only`
// only a script variable (ISymbol). A nil object becomes VT_NULL with `nil_as_null`, else fails
// with E_UNEXPECTED.
void ResolveDefaultValue(Variant& value, bool nil_as_null, bool symbols_only);

// The date arithmetic of the COMVariant natives; raise "Invalid argument to time encode" /
// "Invalid argument to date encode" for values out of range.
double MakeVariantTime(jint hour, jint minute, jint second, jint ms);
double MakeVariantDate(jint year, jint month, jint day);
double MakeVariantDateTime(jint year, jint month, jint day, jint hour, jint minute, jint second, jint ms);
jlong VariantTimeToJavaTime(JNIEnv* env, double ole_date);

}  // namespace qv
