// Late-bound calls from Java (COMIUnknown.invoke), type libraries described to Java as
// PrivatePrototype objects (COMIUnknown.createPrototypes) and COM objects created by ProgID
// (COMIUnknown.qvCreateObject), against a real VM whose bridge natives are bound to this
// process's copy of the bridge.
#include "tests/javabridge/core/late_binding.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "com_qvi_jni_COMIUnknown.h"
#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_prototypes.h"
#include "javabridge/core/java_streams.h"
#include "javabridge/core/java_string.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_variant.h"
#include "javabridge/core/jni_env.h"
#include "javabridge/core/prog_id_creation.h"
#include "javabridge/core/type_model.h"
#include "platform/com/activation.h"
#include "platform/com/class_info.h"
#include "platform/com/error_info.h"
#include "platform/com/typelib/create_type_lib.h"
#include "platform/com/typelib/type_lib_data.h"
#include "platform/registry/registry.h"
#include "tests/javabridge/core/java_test_vm.h"
#include "tests/javabridge/core/late_unsupported.h"
#include "tests/platform/com/own_registry.h"

namespace qv {
namespace {

using test::BindBridgeNativesHere;
using test::JavaText;
using test::TestEnv;

// A dispatch object that records the arguments of its last Invoke and answers what it is told.
class TRecordingDispatch : public TComObject<IDispatch, IProvideClassInfo> {
public:
  explicit TRecordingDispatch(ComPtr<ITypeInfo> type = {}, ComPtr<ITypeInfo> class_info = {})
      : type_(std::move(type)), class_info_(std::move(class_info)) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = type_ ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (index != 0 || !type_) return DISP_E_BADINDEX;
    return type_.CopyTo(info);
  }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                 UINT*) override {
    ++calls;
    dispid = id;
    call_flags = flags;
    args.assign(params->rgvarg, params->rgvarg + params->cArgs);
    named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
    if (!failure_text.empty()) {
      excep_info->bstrDescription = BStr(failure_text);
      excep_info->bstrSource = BStr("Late probe");
      excep_info->scode = E_ACCESSDENIED;
      return DISP_E_EXCEPTION;
    }
    if (FAILED(answer)) return answer;
    if (result) *result = answer_value;
    return S_OK;
  }
  HRESULT GetClassInfo(ITypeInfo** info) override {
    if (!class_info_) return E_NOTIMPL;
    return class_info_.CopyTo(info);
  }

  int calls = 0;
  DISPID dispid = 0;
  WORD call_flags = 0;
  std::vector<Variant> args;
  std::vector<DISPID> named;
  HRESULT answer = S_OK;
  Variant answer_value;
  std::string failure_text;

private:
  ComPtr<ITypeInfo> type_;
  ComPtr<ITypeInfo> class_info_;
};

class TPlain : public TComObject<IUnknown> {};

// A library that answers like another one but fails GetTypeInfo from index `failing_from` on.
class TFailingTypeLib : public TComObject<ITypeLib> {
public:
  TFailingTypeLib(ComPtr<ITypeLib> inner, UINT failing_from) : inner_(std::move(inner)), failing_from_(failing_from) {}
  UINT GetTypeInfoCount() override { return inner_->GetTypeInfoCount(); }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (index >= failing_from_) return TYPE_E_IOERROR;
    return inner_->GetTypeInfo(index, info);
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override { return inner_->GetTypeInfoType(index, kind); }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override { return inner_->GetTypeInfoOfGuid(guid, info); }
  HRESULT GetLibAttr(const TLIBATTR** attr) override { return inner_->GetLibAttr(attr); }
  HRESULT GetTypeComp(ITypeComp** comp) override { return inner_->GetTypeComp(comp); }
  HRESULT GetDocumentation(int index, BSTR* name, BSTR* doc, DWORD* context, BSTR* file) override {
    return inner_->GetDocumentation(index, name, doc, context, file);
  }
  HRESULT IsName(const std::string& name, ULONG hash, bool* found, std::string* name_out) override {
    return inner_->IsName(name, hash, found, name_out);
  }
  HRESULT FindName(const std::string& name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override {
    return inner_->FindName(name, hash, infos, ids, found);
  }
  void ReleaseTLibAttr(const TLIBATTR* attr) override { inner_->ReleaseTLibAttr(attr); }

private:
  ComPtr<ITypeLib> inner_;
  UINT failing_from_;
};

ComPtr<ITypeLib> LateLibrary() {
  ComPtr<ITypeLib> library;
  EXPECT_EQ(qvtest::LoadQvLateBindingTypeLib(library.Put()), S_OK);
  return library;
}

// The description of this thread's error info, taken.
std::string TakeErrorText() {
  ComPtr<IErrorInfo> info;
  std::string text;
  if (GetErrorInfo(0, info.Put()) == S_OK && info) info->GetDescription(&text);
  return text;
}

#define QV_LATE_NATIVE(name, signature, function) \
  JNINativeMethod { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(&function) }

class LateBinding : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    BindBridgeNativesHere();
    JNIEnv* env = TestEnv();
    const JNINativeMethod natives[] = {
        QV_LATE_NATIVE("invoke", "(II[Ljava/lang/Object;)Ljava/lang/Object;", Java_com_qvi_jni_COMIUnknown_invoke),
        QV_LATE_NATIVE("createPrototypes", "()Z", Java_com_qvi_jni_COMIUnknown_createPrototypes),
        QV_LATE_NATIVE("qvCreateObject", "(Ljava/lang/String;)Ljava/lang/Object;",
                       Java_com_qvi_jni_COMIUnknown_qvCreateObject),
    };
    jclass unknown = env->FindClass("com/qvi/jni/COMIUnknown");
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(env->RegisterNatives(unknown, natives, static_cast<jint>(std::size(natives))), JNI_OK);
    env->DeleteLocalRef(unknown);
  }

  void SetUp() override {
    env_ = TestEnv();
    ASSERT_EQ(env_->PushLocalFrame(128), JNI_OK);
    unknown_ = env_->FindClass("com/qvi/jni/COMIUnknown");
    late_ = env_->FindClass("com/qvi/jnitest/LateClasses");
    ASSERT_NE(late_, nullptr);
  }
  void TearDown() override { env_->PopLocalFrame(nullptr); }

  // The result of the native `invoke` on `stub`; a COMException it threw in *failure
  // ("0x80020009 text"), cleared.
  jobject Invoke(jobject stub, jint dispid, jint flags, const std::vector<Variant>& args, std::string* failure) {
    jclass object_class = env_->FindClass("java/lang/Object");
    jobjectArray array = env_->NewObjectArray(static_cast<jsize>(args.size()), object_class, nullptr);
    for (std::size_t i = 0; i < args.size(); ++i)
      env_->SetObjectArrayElement(array, static_cast<jsize>(i), VariantToJava(env_, args[i]));
    jmethodID invoke = env_->GetMethodID(unknown_, "invoke", "(II[Ljava/lang/Object;)Ljava/lang/Object;");
    jobject result = env_->CallObjectMethod(stub, invoke, dispid, flags, array);
    *failure = TakeJavaFailure();
    return result;
  }

  // The pending COMException as "0x<hresult> <message>", cleared; "" when none is pending.
  std::string TakeJavaFailure() {
    if (!env_->ExceptionCheck()) return "";
    jthrowable thrown = env_->ExceptionOccurred();
    env_->ExceptionClear();
    jclass com_exception = env_->FindClass("com/qvi/jni/COMException");
    if (!env_->IsInstanceOf(thrown, com_exception)) return "not a COMException";
    const jint hresult = env_->GetIntField(thrown, env_->GetFieldID(com_exception, "hresult", "I"));
    jclass throwable = env_->FindClass("java/lang/Throwable");
    auto message = static_cast<jstring>(
        env_->CallObjectMethod(thrown, env_->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;")));
    if (env_->ExceptionCheck()) return "getMessage failed";
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hresult));
    return std::string(code) + " " + JavaText(env_, message);
  }

  std::string CallText(const char* method, const char* argument) {
    jmethodID id = env_->GetStaticMethodID(late_, method, "(Ljava/lang/String;)Ljava/lang/String;");
    auto text = static_cast<jstring>(env_->CallStaticObjectMethod(late_, id, env_->NewStringUTF(argument)));
    EXPECT_FALSE(env_->ExceptionCheck());
    return JavaText(env_, text);
  }

  // COMIUnknown.createPrototypes on a stub of `object`: its answer, a failure in *failure.
  jboolean CreatePrototypes(IUnknown* object, std::string* failure) {
    jobject stub = UnknownToJava(env_, object, true);
    const jboolean answer = env_->CallBooleanMethod(stub, env_->GetMethodID(unknown_, "createPrototypes", "()Z"));
    *failure = TakeJavaFailure();
    return answer;
  }

  // COMIUnknown.qvCreateObject(prog_id) called on a stub of nothing in particular.
  jobject QvCreateObject(const std::string& prog_id, std::string* failure) {
    const ComPtr<TPlain> plain = MakeComObject<TPlain>();
    jobject stub = UnknownToJava(env_, plain.Get(), true);
    jmethodID create = env_->GetMethodID(unknown_, "qvCreateObject", "(Ljava/lang/String;)Ljava/lang/Object;");
    jobject made = env_->CallObjectMethod(stub, create, StringToJava(env_, prog_id));
    *failure = TakeJavaFailure();
    return made;
  }

  void CollectGarbage() {
    jclass system = env_->FindClass("java/lang/System");
    jmethodID gc = env_->GetStaticMethodID(system, "gc", "()V");
    for (int i = 0; i < 3; ++i) {
      env_->CallStaticVoidMethod(system, gc);
      ASSERT_FALSE(env_->ExceptionCheck());
    }
  }

  JNIEnv* env_ = nullptr;
  jclass unknown_ = nullptr;
  jclass late_ = nullptr;
};

// ---------------------------------------------------------------- invoke

TEST_F(LateBinding, InvokePassesArgumentsInArrayOrderAndShapesTheCallByItsFlags) {
  const ComPtr<TRecordingDispatch> target = MakeComObject<TRecordingDispatch>();
  target->answer_value = Variant(42);
  jobject stub = UnknownToJava(env_, static_cast<IDispatch*>(target.Get()), true);
  const struct {
    jint dispid, flags;
    std::vector<Variant> args;
    WORD expected_flags;
    std::vector<DISPID> expected_named;
  } cases[] = {
      {5, DISPATCH_PROPERTYPUT, {Variant("x")}, DISPATCH_PROPERTYPUT, {DISPID_PROPERTYPUT}},
      {7, DISPATCH_METHOD, {}, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}},
      {7, DISPATCH_METHOD, {Variant("a"), Variant(2.5)}, DISPATCH_METHOD, {}},
      {3, DISPATCH_PROPERTYGET, {Variant(1)}, DISPATCH_PROPERTYGET, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dispid << "/" << c.flags << "/" << c.args.size());
    std::string failure;
    jobject result = Invoke(stub, c.dispid, c.flags, c.args, &failure);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(target->dispid, c.dispid);
    EXPECT_EQ(target->call_flags, c.expected_flags);
    EXPECT_EQ(target->named, c.expected_named);
    ASSERT_EQ(target->args.size(), c.args.size());
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      EXPECT_EQ(target->args[i].vt(), c.args[i].vt()) << "position " << i;
      if (c.args[i].IsString()) {
        EXPECT_EQ(target->args[i].StrView(), c.args[i].StrView()) << "position " << i;
      }
    }
    Variant back;
    VariantFromJava(env_, back, result);
    ASSERT_EQ(back.vt(), VT_I4);
    EXPECT_EQ(back.lVal(), 42);
  }
}

TEST_F(LateBinding, InvokeFailuresReachJavaAsCOMExceptions) {
  const ComPtr<TRecordingDispatch> target = MakeComObject<TRecordingDispatch>();
  jobject stub = UnknownToJava(env_, static_cast<IDispatch*>(target.Get()), true);
  std::string failure;

  target->failure_text = "The ledger is closed";
  Invoke(stub, 4, DISPATCH_METHOD, {}, &failure);
  EXPECT_EQ(failure, "0x80020009 The ledger is closed") << "the member's description with DISP_E_EXCEPTION";

  target->failure_text.clear();
  target->answer = DISP_E_MEMBERNOTFOUND;
  Invoke(stub, 4, DISPATCH_METHOD, {}, &failure);
  EXPECT_EQ(failure, "0x80020003 " + HResultText(DISP_E_MEMBERNOTFOUND));

  const int calls = target->calls;
  jobject nothing = env_->NewObject(unknown_, env_->GetMethodID(unknown_, "<init>", "(I)V"), 0);
  Invoke(nothing, 4, DISPATCH_METHOD, {}, &failure);
  EXPECT_EQ(failure, "0x80004005 Invoke called on nil Object");

  const ComPtr<TPlain> plain = MakeComObject<TPlain>();
  Invoke(UnknownToJava(env_, plain.Get(), true), 4, DISPATCH_METHOD, {}, &failure);
  EXPECT_EQ(failure, "0x80004005 Interface not supported");
  EXPECT_EQ(target->calls, calls);
}

// ---------------------------------------------------------------- the model

TEST_F(LateBinding, TheModelMergesPropertiesFollowsBasesAndRenamesTheDefaultInterface) {
  TClassList model;
  model.Load(LateLibrary().Get());
  EXPECT_EQ(model.name, "QvLateBinding");
  EXPECT_EQ(model.guid, MakeGuid("{5E1A7C20-3B44-4F1D-9A6E-2C7B8D9E0F10}"));

  ASSERT_EQ(model.interfaces.size(), 2u);
  EXPECT_NE(model.FindInterface("ILateBase"), nullptr);
  EXPECT_EQ(model.FindInterface("ILateProbe"), nullptr) << "the class's default interface takes its name";
  const TFuncList* probe = model.FindInterface("LateProbe");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->guid, qvtest::ILateProbe::kIID);
  EXPECT_TRUE(probe->dual);
  EXPECT_EQ(probe->root_name, "IUnknown");

  std::vector<std::string> names;
  for (const TFuncItem& item : probe->functions) names.push_back(item.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Level", "Combine", "Partner", "Kinds", "Caption", "Clear"}))
      << "the interface's own members, then its base's, without those of IUnknown and IDispatch";

  const TFuncItem* caption = probe->Find("Caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->property && caption->read && caption->write);
  EXPECT_EQ(caption->invoke_kinds, INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT);
  EXPECT_TRUE(caption->args.empty());
  ASSERT_TRUE(caption->result);
  EXPECT_EQ(caption->result->jni, "Ljava/lang/String;");

  const TFuncItem* clear = probe->Find("Clear");
  ASSERT_NE(clear, nullptr);
  ASSERT_TRUE(clear->result);
  EXPECT_EQ(clear->result->name, "aResult");
  EXPECT_EQ(clear->result->vt, VT_HRESULT);

  const TFuncItem* level = probe->Find("Level");
  ASSERT_TRUE(level && level->result);
  EXPECT_EQ(level->result->jni, "I") << "an enumeration crosses as an int";

  const TFuncItem* partner = probe->Find("Partner");
  ASSERT_TRUE(partner && partner->result);
  EXPECT_EQ(partner->result->jni, "Lcom/qvi/jni/COMIDispatch;");
  EXPECT_EQ(partner->result->iid, GuidToString(qvtest::ILateBase::kIID));
  EXPECT_TRUE(partner->result->by_ref);

  const TFuncItem* kinds = probe->Find("Kinds");
  ASSERT_TRUE(kinds);
  std::vector<std::string> letters;
  for (const TFuncArg& arg : kinds->args) letters.push_back(arg.jni);
  EXPECT_EQ(letters, (std::vector<std::string>{"Z", "S", "B", "F", "D", "Lcom/qvi/jni/COMIUnknown;", "C", "I"}));
  EXPECT_TRUE(kinds->args.back().by_ref && kinds->args.back().out);
  EXPECT_EQ(kinds->args.front().name, "on");

  // The enumeration, its alias with the constants, and the aliased name with "Qm" kept taken.
  const TEnumList* level_enum = nullptr;
  ASSERT_TRUE(model.HasEnumeration("QvLevel", &level_enum));
  ASSERT_NE(level_enum, nullptr);
  ASSERT_EQ(level_enum->entries.size(), 3u);
  EXPECT_EQ(level_enum->entries[1].name, "lvMiddle");
  EXPECT_EQ(level_enum->entries[1].value.lVal(), 5);
  const TEnumList* shade = nullptr;
  ASSERT_TRUE(model.HasEnumeration("QvShade", &shade));
  ASSERT_NE(shade, nullptr);
  EXPECT_EQ(shade->entries.size(), 3u);
  const TEnumList* taken = nullptr;
  EXPECT_TRUE(model.HasEnumeration("QmLevel", &taken));
  EXPECT_EQ(taken, nullptr);
}

TEST_F(LateBinding, AFailingTypeInformationCallEndsTheWalkThere) {
  // The library's types in order: QvLevel, QvShade, ILateBase, ILateProbe, LateProbe.
  const struct {
    UINT failing_from;
    std::size_t interfaces, enumerations;
  } cases[] = {{0, 0, 0}, {2, 0, 3}, {3, 1, 3}, {4, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_from);
    const ComPtr<TFailingTypeLib> failing = MakeComObject<TFailingTypeLib>(LateLibrary(), c.failing_from);
    TClassList model;
    model.Load(failing.Get());
    EXPECT_EQ(model.interfaces.size(), c.interfaces);
    EXPECT_EQ(model.enumerations.size(), c.enumerations);
    EXPECT_EQ(model.FindInterface("LateProbe"), nullptr) << "the class was not reached";
  }
}

TEST_F(LateBinding, TypesWithoutAJavaFormAreRefused) {
  struct TCase {
    TYPEDESC desc;
    const char* jni;
  };
  TYPEDESC pointed;
  pointed.vt = VT_R8;
  TYPEDESC by_ref;
  by_ref.vt = VT_PTR;
  by_ref.lptdesc = &pointed;
  TYPEDESC cy;
  cy.vt = VT_CY;
  TYPEDESC pointer_to_cy;
  pointer_to_cy.vt = VT_PTR;
  pointer_to_cy.lptdesc = &cy;
  const VARTYPE plain_kinds[] = {static_cast<VARTYPE>(VT_I4 | VT_BYREF), VT_UI2, VT_ERROR, VT_DATE, VT_SAFEARRAY};
  for (VARTYPE vt : plain_kinds) {
    TYPEDESC desc;
    desc.vt = vt;
    TFuncArg arg;
    DescribeJniType(nullptr, desc, arg);
    EXPECT_FALSE(arg.jni.empty()) << vt;
  }
  TFuncArg arg;
  DescribeJniType(nullptr, by_ref, arg);
  EXPECT_EQ(arg.jni, "D");
  EXPECT_TRUE(arg.by_ref);
  const VARTYPE refused_kinds[] = {VT_CY, VT_I8, VT_DECIMAL, VT_LPSTR, VT_NULL};
  for (VARTYPE vt : refused_kinds) {
    TYPEDESC desc;
    desc.vt = vt;
    TFuncArg refused;
    EXPECT_THROW(DescribeJniType(nullptr, desc, refused), COMException) << vt;
  }
  EXPECT_THROW(DescribeJniType(nullptr, pointer_to_cy, arg), COMException);
  EXPECT_STREQ(PrototypeClassName(nullptr), "java/lang/Object");
}

TEST_F(LateBinding, ARecordParameterOfAnotherSizeThanEightBytesIsRefused) {
  ComPtr<ICreateTypeLib2> builder;
  ASSERT_EQ(CreateTypeLib2(SYS_WIN64, std::string(std::getenv("HOME")) + "/late_records.qvtlb", builder.Put()), S_OK);
  builder->SetName("QvLateRecords");
  ComPtr<ICreateTypeInfo> record;
  ASSERT_EQ(builder->CreateTypeInfo("TPoint", TKIND_RECORD, record.Put()), S_OK);
  record->SetGuid(NewGuid());
  VARDESC field;
  field.varkind = VAR_PERINSTANCE;
  field.elemdescVar.tdesc.vt = VT_I4;
  ASSERT_EQ(record->AddVarDesc(0, &field), S_OK);
  ASSERT_EQ(record->SetVarName(0, "X"), S_OK);
  ASSERT_EQ(record->LayOut(), S_OK);

  ComPtr<ICreateTypeInfo> type;
  ASSERT_EQ(builder->CreateTypeInfo("DPlaces", TKIND_DISPATCH, type.Put()), S_OK);
  type->SetGuid(NewGuid());
  ComPtr<ITypeInfo> dispatch;
  ASSERT_EQ(StdOleTypeLib()->GetTypeInfoOfGuid(IDispatch::kIID, dispatch.Put()), S_OK);
  HREFTYPE base = 0;
  ASSERT_EQ(type->AddRefTypeInfo(dispatch.Get(), &base), S_OK);
  ASSERT_EQ(type->AddImplType(0, base), S_OK);
  HREFTYPE point = 0;
  ASSERT_EQ(type->AddRefTypeInfo(record.As<ITypeInfo>().Get(), &point), S_OK);
  ELEMDESC param;
  param.tdesc.vt = VT_USERDEFINED;
  param.tdesc.hreftype = point;
  param.paramdesc.wParamFlags = PARAMFLAG_FIN;
  FUNCDESC move;
  move.memid = 1;
  move.funckind = FUNC_DISPATCH;
  move.invkind = INVOKE_FUNC;
  move.elemdescFunc.tdesc.vt = VT_VOID;
  move.cParams = 1;
  move.lprgelemdescParam = &param;
  ASSERT_EQ(type->AddFuncDesc(0, &move), S_OK);
  const std::string names[] = {"MoveTo", "where"};
  ASSERT_EQ(type->SetFuncAndParamNames(0, names, 2), S_OK);
  ASSERT_EQ(type->LayOut(), S_OK);

  const ComPtr<ITypeLib> library = builder.As<ITypeLib>();
  ASSERT_TRUE(library);
  const TFuncList* places = nullptr;
  TClassList model;
  try {
    model.Load(library.Get());
    places = model.FindInterface("DPlaces");
    ADD_FAILURE() << "the record was taken as " << (places ? places->functions.at(0).args.at(0).jni : "nothing");
  } catch (const COMException& error) {
    EXPECT_STREQ(error.what(), "Unsupported type.");
  }
}

// ---------------------------------------------------------------- createPrototypes

TEST_F(LateBinding, CreatePrototypesPublishesEveryInterfaceAndEnumerationToJava) {
  const ComPtr<TRecordingDispatch> target =
      MakeComObject<TRecordingDispatch>(qvtest::QvLateBindingTypeInfo(qvtest::ILateProbe::kIID));
  std::string failure;
  EXPECT_EQ(CreatePrototypes(static_cast<IDispatch*>(target.Get()), &failure), JNI_FALSE) << "always false";
  ASSERT_EQ(failure, "");

  EXPECT_EQ(CallText("describe", "LateProbe"), GuidToString(qvtest::ILateProbe::kIID) +
                                                   "\n"
                                                   "Level property 5 () -> Integer\n"
                                                   "Combine method 7 flags 1 (Integer, Double) -> null\n"
                                                   "Partner method 8 flags 1 () -> null\n"
                                                   "Kinds method 9 flags 1 (Boolean, Short, Byte, Float, Double, "
                                                   "null, Character, Integer) -> null\n"
                                                   "Caption property 1 () -> null\n"
                                                   "Clear method 2 flags 1 () -> Integer\n");
  EXPECT_EQ(CallText("describe", "ILateBase"), GuidToString(qvtest::ILateBase::kIID) +
                                                   "\n"
                                                   "Caption property 1 () -> null\n"
                                                   "Clear method 2 flags 1 () -> Integer\n");
  EXPECT_EQ(CallText("constants", "QvLevel"), "lvLow=1 (Integer), lvMiddle=5 (Integer), lvHigh=9 (Integer)");
  EXPECT_EQ(CallText("constants", "QvShade"), "lvLow=1 (Integer), lvMiddle=5 (Integer), lvHigh=9 (Integer)");
  EXPECT_EQ(CallText("constants", "QmLevel"), "") << "a name without model publishes nothing";

  // A Java caller finds a member's dispatch id by the interface's IID or name.
  jmethodID disp_id = env_->GetStaticMethodID(late_, "dispId", "(Ljava/lang/String;Ljava/lang/String;)I");
  const struct {
    std::string prototype;
    const char* member;
    jint dispid;
  } lookups[] = {{GuidToString(qvtest::ILateProbe::kIID), "combine", 7},
                 {"lateprobe", "Caption", 1},
                 {"LateProbe", "Missing", -1},
                 {"IMissing", "Caption", -1}};
  for (const auto& lookup : lookups) {
    jstring prototype = StringToJava(env_, lookup.prototype);
    jstring member = StringToJava(env_, lookup.member);
    EXPECT_EQ(env_->CallStaticIntMethod(late_, disp_id, prototype, member), lookup.dispid) << lookup.member;
    ASSERT_FALSE(env_->ExceptionCheck());
  }
}

TEST_F(LateBinding, CreatePrototypesFailsWithoutPublishingWhenATypeHasNoJavaForm) {
  // The class information wins over the dispatch type information: the class's library holds a
  // currency result.
  const ComPtr<TRecordingDispatch> target =
      MakeComObject<TRecordingDispatch>(qvtest::QvLateBindingTypeInfo(qvtest::ILateProbe::kIID),
                                        qvtest::QvLateUnsupportedTypeInfo(qvtest::CLSID_LateMoney));
  std::string failure;
  EXPECT_EQ(CreatePrototypes(static_cast<IDispatch*>(target.Get()), &failure), JNI_FALSE);
  EXPECT_EQ(failure, "0x80004005 Unsupported type.");
  EXPECT_EQ(CallText("describe", "LateMoney"), "none");
  EXPECT_EQ(CallText("describe", "ILateMoney"), "none");

  // Class information alone is enough.
  const ComPtr<TRecordingDispatch> classed = MakeComObject<TRecordingDispatch>(
      ComPtr<ITypeInfo>(), qvtest::QvLateUnsupportedTypeInfo(qvtest::CLSID_LateMoney));
  CreatePrototypes(static_cast<IDispatch*>(classed.Get()), &failure);
  EXPECT_EQ(failure, "0x80004005 Unsupported type.");

  const ComPtr<TPlain> plain = MakeComObject<TPlain>();
  CreatePrototypes(plain.Get(), &failure);
  EXPECT_EQ(failure, "0x80004005 The object describes no type");
}

// ---------------------------------------------------------------- creation by ProgID

constexpr const char* kJavaStream = "com.qvi.jnitest.JavaStream";

// Writes `text` to a COM stream, reads it back from the start.
std::string WriteAndReadBack(IUnknown* object, const std::string& text) {
  ComPtr<IStream> stream;
  if (FAILED(object->QueryInterface(IStream::kIID, stream.PutVoid())) || !stream) return "no stream";
  ULONG written = 0;
  if (FAILED(stream->Write(text.data(), static_cast<ULONG>(text.size()), &written))) return "write failed";
  if (FAILED(stream->Seek(0, 0, nullptr))) return "seek failed";
  std::string back(text.size(), '\0');
  ULONG read = 0;
  if (FAILED(stream->Read(back.data(), static_cast<ULONG>(back.size()), &read))) return "read failed";
  back.resize(read);
  return back;
}

TEST_F(LateBinding, JavaProgIDsShareOneFactoryPerClassAndTheirObjectsReachJava) {
  ComPtr<TComObjectFactory> upper;
  ComPtr<TComObjectFactory> lower;
  CLSID upper_clsid;
  CLSID lower_clsid;
  ResolveProgID(std::string("JAVA:") + kJavaStream, &upper, &upper_clsid);
  ResolveProgID(std::string("java:") + kJavaStream, &lower, &lower_clsid);
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper.Get(), lower.Get());
  EXPECT_EQ(upper_clsid, lower_clsid);
  EXPECT_EQ(upper_clsid, upper->ClassID());
  EXPECT_NE(upper_clsid, GUID_NULL);
  EXPECT_EQ(upper->Description(), std::string("Java class ") + kJavaStream);
  EXPECT_EQ(ComServer().FindFactory(upper_clsid), nullptr) << "an internal class of the library";
  CLSID unknown;
  EXPECT_EQ(CLSIDFromProgID(std::string("java:") + kJavaStream, &unknown), CO_E_CLASSSTRING) << "never registered";
  TakeErrorText();

  // Made from C++: a COM object of this module whose calls reach the Java instance.
  const ULONG before = com_module::ActiveCount();
  ComPtr<IUnknown> object;
  std::string failure;
  ASSERT_EQ(CreateObjectByProgID(std::string("Java:") + kJavaStream, &object, &failure), S_OK) << failure;
  CollectGarbage();  // the wrapper holds the Java instance: nothing else does
  EXPECT_EQ(WriteAndReadBack(object.Get(), "through Java"), "through Java");
  const ULONG alive = com_module::ActiveCount();
  EXPECT_GT(alive, before);
  object = nullptr;
  EXPECT_LT(com_module::ActiveCount(), alive) << "the object counts in the module";

  // Made from Java: a stub of the new object, whose calls reach a Java instance too.
  jobject made = QvCreateObject(std::string("java:") + kJavaStream, &failure);
  ASSERT_EQ(failure, "");
  ASSERT_NE(made, nullptr);
  const ComPtr<IUnknown> behind = GetStubInterface(env_, made);
  ASSERT_TRUE(behind);
  EXPECT_EQ(WriteAndReadBack(behind.Get(), "made in Java"), "made in Java");
}

TEST_F(LateBinding, JavaClassesThatCannotMakeAnObjectAreRefusedWithTheirText) {
  const struct {
    const char* prog_id;
    const char* text;
  } cases[] = {
      {"java:com.qvi.jnitest.NoSuchClass", "Invalid class name com.qvi.jnitest.NoSuchClass"},
      {"java:", "Invalid class name "},
      {"java:com.qvi.jnitest.LateNoZeroParam",
       "Unable to find zero param constructor in com.qvi.jnitest.LateNoZeroParam"},
      {"java:com.qvi.jnitest.LateNoBuild", "Unable to find buildInterface method in com.qvi.jnitest.LateNoBuild"},
      {"java:com.qvi.jnitest.LateNullBuild", "buildInterface of com.qvi.jnitest.LateNullBuild gave no COM object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prog_id);
    ComPtr<IUnknown> object;
    std::string text;
    EXPECT_EQ(CreateObjectByProgID(c.prog_id, &object, &text), E_FAIL);
    EXPECT_FALSE(object);
    EXPECT_EQ(text, c.text);
    std::string failure;
    EXPECT_EQ(QvCreateObject(c.prog_id, &failure), nullptr);
    EXPECT_EQ(failure, std::string("0x80004005 ") + c.text);
  }
}

TEST_F(LateBinding, AThreadTheVmDidNotKnowIsAttachedForTheCreationAndDetachedAfter) {
  for (const std::string& class_name : {std::string(kJavaStream), std::string("com.qvi.jnitest.LateNoBuild")}) {
    SCOPED_TRACE(class_name);
    HRESULT hr = S_OK;
    jint afterwards = JNI_OK;
    std::thread([&] {
      ComPtr<IUnknown> object;
      hr = CreateObjectByProgID("java:" + class_name, &object);
      object = nullptr;
      void* env = nullptr;
      afterwards = test::TestJavaVM()->GetEnv(&env, JNI_VERSION_1_8);
    }).join();
    EXPECT_EQ(hr, class_name == kJavaStream ? S_OK : E_FAIL);
    EXPECT_EQ(afterwards, JNI_EDETACHED);
  }
}

TEST_F(LateBinding, ModelProgIDsAreSearchedInThisLibraryThenAskedOfTheSystemAsGiven) {
  testing_support::UseOwnRegistry();
  // In-process classes under the names the prefixes stand for.
  const ComPtr<TComObjectFactory> own = MakeComObject<TComObjectFactory>(
      NewGuid(), "qvConfig.LateProbe", "Late probe",
      [] { return ComPtr<IUnknown>(static_cast<IDispatch*>(MakeComObject<TRecordingDispatch>().Get())); });
  ComServer().AddFactory(own);
  const ComPtr<TComObjectFactory> script = MakeComObject<TComObjectFactory>(
      NewGuid(), "OvraScriptOpt", "Script engine", [] { return ComPtr<IUnknown>(MakeComObject<TPlain>().Get()); });
  ComServer().AddFactory(script);
  const ComPtr<TComObjectFactory> refusing =
      MakeComObject<TComObjectFactory>(NewGuid(), "qvConfig.Refusing", "Refusing",
                                       []() -> ComPtr<IUnknown> { throw EOleSysError("Not for you", E_ACCESSDENIED); });
  ComServer().AddFactory(refusing);

  for (const char* prog_id : {"qvdesk.LateProbe", "QVCONFIG7.lateprobe", "qv98_5.LateProbe", "qv98.LateProbe",
                              "qvsuite.LateProbe", "Qv.LateProbe", "qvConfig.LateProbe"}) {
    ComPtr<TComObjectFactory> factory;
    CLSID clsid;
    ResolveProgID(prog_id, &factory, &clsid);
    EXPECT_EQ(factory.Get(), own.Get()) << prog_id;
    EXPECT_EQ(clsid, own->ClassID()) << prog_id;
  }
  ComPtr<TComObjectFactory> factory;
  CLSID clsid;
  ResolveProgID("ovrascriptopt", &factory, &clsid);
  EXPECT_EQ(factory.Get(), script.Get());

  // The system is asked for "qvdesk.Application" itself, not for the name searched.
  const CLSID application = NewGuid();
  {
    TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(registry.OpenKey("\\qvdesk.Application\\CLSID", true));
    registry.WriteString("", GuidToString(application));
    ASSERT_TRUE(registry.OpenKey("\\qvConfig.Other\\CLSID", true));
    registry.WriteString("", GuidToString(NewGuid()));
  }
  const ComPtr<TComObjectFactory> system = MakeComObject<TComObjectFactory>(
      application, "", "Application", [] { return ComPtr<IUnknown>(MakeComObject<TPlain>().Get()); });
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(application, static_cast<IClassFactory*>(system.Get()), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);

  const struct {
    const char* prog_id;
    HRESULT expected;
  } cases[] = {
      {"qvdesk.LateProbe", S_OK},
      {"qvdesk.Application", S_OK},
      {"qvdesk.Other", E_FAIL},  // only qvConfig.Other is registered
      {"No.Such.Class", E_FAIL},
      {"{00000000-0000-0000-0000-000000000000}", E_FAIL},
      {"{5E1A7C20-3B44-4F1D", E_FAIL},
      {"", E_FAIL},
      {"qvdesk.Refusing", E_ACCESSDENIED},  // an object's own failure keeps its code
  };
  for (const auto& c : cases) {
    ComPtr<IUnknown> object;
    std::string text;
    EXPECT_EQ(CreateObjectByProgID(c.prog_id, &object, &text), c.expected) << c.prog_id << ": " << text;
    EXPECT_EQ(static_cast<bool>(object), c.expected == S_OK) << c.prog_id;
    if (FAILED(c.expected)) {
      EXPECT_FALSE(text.empty()) << c.prog_id;
    }
  }

  // From Java: a stub of the new object, or a COMException with the failure's code.
  std::string failure;
  jobject made = QvCreateObject("qvdesk.LateProbe", &failure);
  ASSERT_EQ(failure, "");
  ASSERT_NE(made, nullptr);
  const ComPtr<IUnknown> behind = GetStubInterface(env_, made);
  ComPtr<IDispatch> dispatch;
  EXPECT_TRUE(behind && SUCCEEDED(behind->QueryInterface(IDispatch::kIID, dispatch.PutVoid())));
  EXPECT_EQ(QvCreateObject("{00000000-0000-0000-0000-000000000000}", &failure), nullptr);
  EXPECT_EQ(failure.substr(0, 11), "0x80004005 ");
  QvCreateObject("qvdesk.Refusing", &failure);
  EXPECT_EQ(failure, "0x80070005 Not for you");
  // The ProgID crosses as UTF-16: a character outside the Basic Multilingual Plane survives.
  QvCreateObject("java:com.qvi.jnitest.\xF0\x9F\x93\x9A", &failure);
  EXPECT_EQ(failure, "0x80004005 Invalid class name com.qvi.jnitest.\xF0\x9F\x93\x9A");
  // A NUL in the name does not end it early: no JavaStream is made for this one.
  const std::string with_nul = std::string("java:com.qvi.jnitest.JavaStream") + '\0' + "x";
  EXPECT_EQ(QvCreateObject(with_nul, &failure), nullptr);
  EXPECT_EQ(failure, "0x80004005 Invalid class name " + with_nul.substr(5));
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

}  // namespace
}  // namespace qv
