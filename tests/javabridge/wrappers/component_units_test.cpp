// The component family's units besides the component itself: operation, control, multicaster,
// enumerator, component templates, components configuration, thread and mail message, in both
// directions against the real VM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_class_registry.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_units.h"
#include "javabridge/wrappers/qvconfig_manifest.h"
#include "platform/com/enum_variant.h"
#include "tests/javabridge/wrappers/generated_units.h"
#include "tests/javabridge/wrappers/qvconfig_test_fakes.h"

namespace qv {
namespace {

constexpr GUID kSample = MakeGuid("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
constexpr GUID kEnumeratorRegistryIid = MakeGuid("{8608980D-6078-4FBE-8383-CCD89425D8BC}");

class ComponentUnits : public test::GeneratedUnits {
protected:
  jobject Enumerator(std::vector<std::string> texts) {
    jclass cls = env_->FindClass("com/qvi/jnitest/ListEnumerator");
    jobjectArray items =
        env_->NewObjectArray(static_cast<jsize>(texts.size()), env_->FindClass("java/lang/Object"), nullptr);
    for (std::size_t i = 0; i < texts.size(); ++i)
      env_->SetObjectArrayElement(items, static_cast<jsize>(i), StringToJava(env_, texts[i]));
    jobject made = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "([Ljava/lang/Object;)V"), items);
    EXPECT_FALSE(env_->ExceptionCheck());
    return made;
  }
  void Throw(jobject rec, const char* text) {
    jvalue v;
    v.l = text ? StringToJava(env_, text) : nullptr;
    SetField(rec, "throwText", "Ljava/lang/String;", v);
  }
  static std::vector<std::string> Texts(const Variant* items, std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(items[i].vt() == VT_BSTR ? items[i].bstrVal().str() : "vt" + std::to_string(items[i].vt()));
    return out;
  }
  jint Element(jintArray array) {
    jint v = 0;
    env_->GetIntArrayRegion(array, 0, 1, &v);
    return v;
  }
};

// ------------------------------------------------------------------------------------------ tables

TEST_F(ComponentUnits, EachUnitCarriesItsMembersAndEveryNativeNamesItsMemberOnAStubOfNothing) {
  const std::map<std::string, std::pair<std::string, std::size_t>> units = {
      {"com.qvi.qvConfig.IOperation", {"IQvOperation", 2}},
      {"com.qvi.qvConfig.IControl", {"IQvControl", 1}},
      {"com.qvi.qvConfig.IMultiCaster", {"IQvMultiCaster", 3}},
      {"com.qvi.qvConfig.IEnumVARIANT", {"IEnumVARIANT", 4}},
      {"com.qvi.qvConfig.IComponentTemplateList", {"IQvComponentTemplateList", 2}},
      {"com.qvi.qvConfig.IComponentTemplate", {"IQvComponentTemplate", 13}},
      {"com.qvi.qvConfig.IComponentsConfig", {"IQvComponentsConfig", 46}},
      {"com.qvi.qvConfig.IThread", {"IThread", 8}},
      {"com.qvi.qvConfig.IWoxMessage", {"IQvWoxMessage", 25}},
  };
  // The messages the interfaces' descriptions fix (the rest follow "the COM name unprefixed").
  const std::map<std::string, std::string> anchors = {
      {"IEnumVARIANT.next", "calling abstract IEnumVARIANT.RemoteNext"},
      {"IEnumVARIANT.clone_", "calling abstract IEnumVARIANT.Clone"},
      {"IWoxMessage.addHeader", "calling abstract IQvWoxMessage.addHeader"},
      {"IWoxMessage.removeHeader", "calling abstract IQvWoxMessage.removeHeader"},
      {"IWoxMessage.addRecipient", "calling abstract IQvWoxMessage.addRecipient"},
      {"IWoxMessage.getSubject", "calling abstract IQvWoxMessage.Subject"},
      {"IWoxMessage.saveAttachment", "calling abstract IQvWoxMessage.SaveAttachment"},
      {"IComponentsConfig.getTemplateById", "calling abstract IQvComponentsConfig.TemplateById"},
      {"IComponentsConfig.get_NewEnum", "calling abstract IQvComponentsConfig._NewEnum"},
      {"IComponentsConfig.setGetQvComponentReason", "calling abstract IQvComponentsConfig.GetQvComponentReason"},
      {"IThread.setHandle", "calling abstract IThread.Handle"},
      {"IOperation.complete", "calling abstract IQvOperation.Complete"},
      {"IControl.getColumn", "calling abstract IQvControl.Column"},
      {"IComponentTemplateList.getComponentTemplate", "calling abstract IQvComponentTemplateList.ComponentTemplate"},
  };
  SweepStubsOfNothing(units, anchors);
}

TEST_F(ComponentUnits, TheMailMessagesPutsPrecedeTheirGetsInTheVtableWhileInitIdsLooksTheGetsUpFirst) {
  const java_units::TJavaUnit& unit = java_units::kIWoxMessageUnit;
  std::vector<std::string> lookups;
  for (std::size_t n = 0; n < unit.member_count; ++n) lookups.push_back(unit.members[unit.order[n]].java);
  const std::vector<std::string> expected = {"addHeader",
                                             "removeHeader",
                                             "getHeader",
                                             "getFromAddress",
                                             "setFromAddress",
                                             "addRecipient",
                                             "getRecipients",
                                             "getSubject",
                                             "setSubject",
                                             "getHeaderNames",
                                             "getContentType",
                                             "setContentType",
                                             "getContent",
                                             "setContent",
                                             "getMimeMessage",
                                             "setMimeMessage",
                                             "addAttachment",
                                             "getAttachmentCount",
                                             "getAttachmentName",
                                             "getAttachmentMime",
                                             "getAttachmentData",
                                             "saveAttachment",
                                             "addAttachmentFile",
                                             "getAttachmentFilename",
                                             "getAttachmentDisposition"};
  EXPECT_EQ(lookups, expected);
  EXPECT_STREQ(java_units::kIComponentsConfigUnit.members[40].java, "getConfigCRC");

  // Slots 4 and 5 after IDispatch are FromAddress's put and get; 15 and 16 MimeMessage's get and put.
  const ComPtr<ITypeInfo> info = WrapperTypeInfo(qvconfig::IQvWoxMessage::kIID);
  auto slot = [&](UINT index) {
    const FUNCDESC* desc = nullptr;
    EXPECT_EQ(info->GetFuncDesc(index, &desc), S_OK);
    BStr name;
    info->GetDocumentation(desc->memid, &name, nullptr, nullptr, nullptr);
    return std::make_tuple(name.str(), desc->invkind, desc->oVft / static_cast<int>(sizeof(void*)));
  };
  EXPECT_EQ(slot(3), std::make_tuple(std::string("FromAddress"), INVOKE_PROPERTYPUT, 7 + 3));
  EXPECT_EQ(slot(4), std::make_tuple(std::string("FromAddress"), INVOKE_PROPERTYGET, 7 + 4));
  EXPECT_EQ(slot(14), std::make_tuple(std::string("MimeMessage"), INVOKE_PROPERTYGET, 7 + 14));
  EXPECT_EQ(slot(15), std::make_tuple(std::string("MimeMessage"), INVOKE_PROPERTYPUT, 7 + 15));

  // Each forwarder calls its own member's method.
  jobject rec = New("com/qvi/qvConfig/RecIWoxMessage");
  const ComPtr<qvconfig::IQvWoxMessage> wox = IWoxMessageFromJava(env_, rec);
  BStr text;
  EXPECT_EQ(wox->put_FromAddress(BStr("ann@example.org")), S_OK);
  EXPECT_EQ(wox->get_FromAddress(&text), S_OK);
  EXPECT_EQ(wox->put_MimeMessage(Variant(BStr("raw"))), S_OK);
  EXPECT_EQ(Calls(rec), "[setFromAddress('ann@example.org'), getFromAddress(), setMimeMessage('raw')]");

  // The natives pass null strings as empty texts.
  const ComPtr<test::TFakeIWoxMessage> fake = MakeComObject<test::TFakeIWoxMessage>();
  jobject stub = IWoxMessageToJava(env_, fake.Get(), false);
  env_->CallVoidMethod(stub, Method(stub, "addHeader", "(Ljava/lang/String;Ljava/lang/String;)V"),
                       StringToJava(env_, "X-Matter"), nullptr),
      Checked();
  fake->text_result = BStr("att-1");
  jobject added = Checked(env_->CallObjectMethod(
      stub,
      Method(stub, "addAttachmentFile",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"),
      nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(test::JavaText(env_, static_cast<jstring>(added)), "att-1");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"AddHeader(X-Matter, )", "AddAttachmentFile(, , , )"}));
}

// ------------------------------------------------------------------------------------------ enumerator

TEST_F(ComponentUnits, AComCallerStepsThroughAJavaEnumeratorOneElementACall) {
  jobject list = Enumerator({"a", "b", "c"});
  const ComPtr<IEnumVARIANT> walk = IEnumVARIANTFromJava(env_, list);
  ASSERT_TRUE(walk);
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i) {
    Variant item;
    ULONG fetched = 7;
    const HRESULT hr = walk->Next(1, &item, &fetched);
    if (i < 3) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(fetched, 1u);
      got.push_back(item.bstrVal().str());
    } else {
      EXPECT_EQ(hr, S_FALSE);
      EXPECT_EQ(fetched, 0u);
      EXPECT_EQ(item.vt(), VT_EMPTY);
    }
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));

  // Five asked of three: three written, exactly three reported, the rest untouched.
  EXPECT_EQ(walk->Reset(), S_OK);
  Variant items[5];
  items[4] = Variant(9);
  ULONG fetched = 0;
  EXPECT_EQ(walk->Next(5, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(Texts(items, 3), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(items[3].vt(), VT_EMPTY);
  EXPECT_EQ(items[4].lVal(), 9);
  EXPECT_EQ(walk->Next(2, items, nullptr), E_INVALIDARG);
  EXPECT_EQ(walk->Reset(), S_OK);
  EXPECT_EQ(walk->Skip(2), S_OK);
  EXPECT_EQ(walk->Skip(2), S_FALSE);

  // Java was asked for one element a call, whatever the caller asked.
  jobject asked = env_->GetObjectField(list, env_->GetFieldID(env_->GetObjectClass(list), "asked", "Ljava/util/List;"));
  jclass object_class = env_->FindClass("java/lang/Object");
  auto text = static_cast<jstring>(
      Checked(env_->CallObjectMethod(asked, env_->GetMethodID(object_class, "toString", "()Ljava/lang/String;"))));
  EXPECT_EQ(test::JavaText(env_, text), "[1, 1, 1, 1, 1, 1, 1, 1]");
}

TEST_F(ComponentUnits, AJavaEnumeratorFailingMidWayReportsNothingFetched) {
  jobject list = Enumerator({"a", "b", "c"});
  const ComPtr<IEnumVARIANT> walk = IEnumVARIANTFromJava(env_, list);
  SetField(list, "failAt", "I", jvalue{.i = 1});
  Variant items[3];
  ULONG fetched = 4;
  EXPECT_EQ(walk->Next(3, items, &fetched), E_UNEXPECTED);
  EXPECT_EQ(ErrorText(), "the enumeration broke");
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(items[0].vt(), VT_EMPTY);
}

TEST_F(ComponentUnits, JavaStepsThroughAComEnumeratorAndItsCountIsBoundedByItsArray) {
  const ComPtr<IEnumVARIANT> com =
      MakeVariantListEnumerator({Variant(BStr("x")), Variant(BStr("y")), Variant(BStr("z"))});
  jobject stub = IEnumVARIANTToJava(env_, com.Get(), false);
  jmethodID next = Method(stub, "next", "(I[Ljava/lang/Object;[I)I");
  jclass object_class = env_->FindClass("java/lang/Object");
  auto element = [&](jobjectArray array, jsize i) {
    jobject v = env_->GetObjectArrayElement(array, i);
    return v ? test::JavaText(env_, static_cast<jstring>(v)) : std::string("null");
  };
  jobjectArray two = env_->NewObjectArray(2, object_class, nullptr);
  jintArray fetched = env_->NewIntArray(1);
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, next, 2, two, fetched)), S_OK);
  EXPECT_EQ(element(two, 0), "x");
  EXPECT_EQ(element(two, 1), "y");
  EXPECT_EQ(Element(fetched), 2);
  // A count beyond the array is bounded by it; the end is S_FALSE, not an exception.
  jobjectArray one = env_->NewObjectArray(1, object_class, nullptr);
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, next, 5, one, fetched)), S_OK);
  EXPECT_EQ(element(one, 0), "z");
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, next, 1, one, fetched)), S_FALSE);
  EXPECT_EQ(Element(fetched), 0);
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, next, 0, one, fetched)), static_cast<jint>(E_INVALIDARG));
  EXPECT_EQ(TakeJavaFailure(), "");
  jobjectArray none = env_->NewObjectArray(0, object_class, nullptr);
  Checked(env_->CallIntMethod(stub, next, 1, none, fetched));
  EXPECT_EQ(TakeJavaFailure(), "The by-reference array holds no element");
  Checked(env_->CallIntMethod(stub, next, 1, one, nullptr));
  HRESULT null_box = S_OK;
  EXPECT_EQ(TakeJavaFailure(&null_box), "The by-reference array is null");
  EXPECT_EQ(null_box, E_POINTER);

  // clone_ gives a stub of the COM enumerator's clone, at the same position.
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "reset", "()I"))), S_OK);
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "skip", "(I)I"), 1)), S_OK);
  jobjectArray box = env_->NewObjectArray(1, env_->FindClass("com/qvi/qvConfig/IEnumVARIANT"), nullptr);
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "clone_", "([Lcom/qvi/qvConfig/IEnumVARIANT;)I"), box)),
            S_OK);
  jobject copy = env_->GetObjectArrayElement(box, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Checked(env_->CallIntMethod(copy, next, 1, one, fetched)), S_OK);
  EXPECT_EQ(element(one, 0), "y");
}

TEST_F(ComponentUnits, CloneHandsBackTheComEnumeratorAStubStandsForOrWrapsAPureJavaOne) {
  jobject list = Enumerator({"a", "b"});
  const ComPtr<IEnumVARIANT> walk = IEnumVARIANTFromJava(env_, list);
  jfieldID clone_result = env_->GetFieldID(env_->GetObjectClass(list), "cloneResult", "Ljava/lang/Object;");

  const ComPtr<IEnumVARIANT> com = MakeVariantListEnumerator({Variant(1)});
  env_->SetObjectField(list, clone_result, IEnumVARIANTToJava(env_, com.Get(), false));
  ComPtr<IEnumVARIANT> copy;
  EXPECT_EQ(walk->Clone(copy.Put()), S_OK);
  EXPECT_EQ(IdentityOf(copy.Get()).Get(), IdentityOf(com.Get()).Get());

  // A pure Java enumerator becomes a strong wrapper that survives the collector mid-walk.
  env_->SetObjectField(list, clone_result, nullptr);
  EXPECT_EQ(walk->Next(1, std::vector<Variant>(1).data(), nullptr), S_OK);
  copy = nullptr;
  EXPECT_EQ(walk->Clone(copy.Put()), S_OK);
  ASSERT_TRUE(copy);
  CollectGarbage();
  Variant item;
  EXPECT_EQ(copy->Next(1, &item, nullptr), S_OK);
  EXPECT_EQ(item.bstrVal().str(), "b");
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(copy->QueryInterface(IDispatch::kIID, dispatch.PutVoid()), S_OK);
}

TEST_F(ComponentUnits, TheEnumeratorsClassIsFiledUnderItsOwnRegistryIid) {
  env_->DeleteLocalRef(LoadJavaClass(env_, "com.qvi.qvConfig.IEnumVARIANT"));
  jclass cls = nullptr;
  jmethodID make_stub = nullptr;
  const TRegistryItem* filed = FindRegisteredClass(env_, kEnumeratorRegistryIid, &cls, &make_stub);
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->class_name, "com/qvi/qvConfig/IEnumVARIANT");
  EXPECT_NE(make_stub, nullptr);
  EXPECT_EQ(FindRegisteredClass(env_, IEnumVARIANT::kIID, &cls, &make_stub), nullptr);
}

// ------------------------------------------------------------------------------------------ operation

TEST_F(ComponentUnits, AnOperationsHResultsPassBothWaysAndItsBoxIsWrittenBeforeJavaThrows) {
  jobject rec = New("com/qvi/qvConfig/RecIOperation");
  const ComPtr<qvconfig::IQvOperation> op = IOperationFromJava(env_, rec);
  SetField(rec, "intResult", "I", jvalue{.i = static_cast<jint>(0x80004005)});
  EXPECT_EQ(op->Execute(1, 2), E_FAIL);
  SetField(rec, "intResult", "I", jvalue{.i = 1});
  VARIANT_BOOL done = VARIANT_FALSE;
  SetField(rec, "boolResult", "Z", jvalue{.z = JNI_TRUE});
  EXPECT_EQ(op->Complete(1, 2, 3, BStr("step"), &done), S_FALSE);
  EXPECT_EQ(done, VARIANT_TRUE);
  // Java stores false and then throws: the caller's value is 0 and the failure is described.
  SetField(rec, "boolResult", "Z", jvalue{.z = JNI_FALSE});
  Throw(rec, "late failure");
  EXPECT_EQ(op->Complete(4, 5, 6, BStr(), &done), E_UNEXPECTED);
  EXPECT_EQ(done, VARIANT_FALSE);
  EXPECT_EQ(ErrorText(), "late failure");
  EXPECT_EQ(Calls(rec), "[execute(1, 2), complete(1, 2, 3, 'step', [false]), complete(4, 5, 6, '', [true])]");

  // On a thread the VM does not know: a described failure, nothing thrown.
  HRESULT on_thread = S_OK;
  std::string text;
  std::thread([&] {
    on_thread = op->Execute(1, 2);
    text = ErrorText();
  }).join();
  EXPECT_EQ(on_thread, E_UNEXPECTED);
  EXPECT_EQ(text, "Unable to get JNI Env.");

  // The natives answer the COM operation's HRESULT, failures included, without throwing.
  const ComPtr<test::TFakeIOperation> fake = MakeComObject<test::TFakeIOperation>();
  jobject stub = IOperationToJava(env_, fake.Get(), false);
  fake->long_result = static_cast<std::int32_t>(0x80004005);
  EXPECT_EQ(Checked(env_->CallIntMethod(stub, Method(stub, "execute", "(II)I"), 7, 8)), static_cast<jint>(0x80004005));
  fake->long_result = S_OK;
  fake->bool_result = VARIANT_TRUE;
  jbooleanArray box = env_->NewBooleanArray(1);
  EXPECT_EQ(
      Checked(env_->CallIntMethod(stub, Method(stub, "complete", "(IIILjava/lang/String;[Z)I"), 1, 2, 3, nullptr, box)),
      S_OK);
  EXPECT_EQ(TakeJavaFailure(), "");
  jboolean written = JNI_FALSE;
  env_->GetBooleanArrayRegion(box, 0, 1, &written);
  EXPECT_EQ(written, JNI_TRUE);
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"Execute(7, 8)", "Complete(1, 2, 3, , false)"}));
}

// ------------------------------------------------------------------------------------------ thread

TEST_F(ComponentUnits, AThreadsFailuresAreUndescribedAndItsGuidCrossesAsText) {
  jobject rec = New("com/qvi/qvConfig/RecIThread");
  const ComPtr<qvconfig::IThread> thread = IThreadFromJava(env_, rec);
  ASSERT_TRUE(thread);
  ComPtr<IUnknown> made;
  EXPECT_EQ(thread->CreateObject(nullptr, nullptr, kSample, made.Put()), S_OK);
  SetErrorInfo(0, nullptr);
  Throw(rec, "no suspending");
  ASSERT_EQ(SetComError(E_FAIL, "stale", "a stale description"), E_FAIL);
  EXPECT_EQ(thread->Suspend(), E_UNEXPECTED);
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(GetErrorInfo(0, info.Put()), S_FALSE);
  EXPECT_EQ(Calls(rec), "[createObject(null, null, {0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}), suspend()]");
  // The wrapper answers no IDispatch of its own; a pure Java thread stands for no COM object.
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(thread->QueryInterface(IDispatch::kIID, dispatch.PutVoid()), E_NOINTERFACE);

  const ComPtr<test::TFakeIThread> fake = MakeComObject<test::TFakeIThread>();
  jobject stub = IThreadToJava(env_, fake.Get(), false);
  Checked(env_->CallObjectMethod(
      stub,
      Method(stub, "createObject",
             "(Lcom/qvi/jni/COMIUnknown;Lcom/qvi/jni/COMIUnknown;Lcom/qvi/jni/GUID;)Lcom/qvi/jni/COMIUnknown;"),
      nullptr, nullptr, Guid("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}")));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, std::vector<std::string>{"CreateObject(null, null, {0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D})"});
}

// ------------------------------------------------------------------------------------------ configuration

TEST_F(ComponentUnits, PicturesAndFontsAreNilForNullAndRefusedForAnObjectOfAnotherInterface) {
  jobject rec = New("com/qvi/qvConfig/RecIComponentsConfig");
  const ComPtr<qvconfig::IQvComponentsConfig> config = IComponentsConfigFromJava(env_, rec);
  ComPtr<IDispatch> picture;
  EXPECT_EQ(config->GetBitmapProperty(BStr("LOGO"), picture.Put()), S_OK);
  EXPECT_FALSE(picture);
  const ComPtr<test::TFakeIThread> other = MakeComObject<test::TFakeIThread>();
  SetObject(rec, "interfaceResult", UnknownToJava(env_, static_cast<IUnknown*>(other.Get()), true));
  EXPECT_EQ(config->GetBitmapProperty(BStr("LOGO"), picture.Put()), E_NOINTERFACE);
  EXPECT_EQ(ErrorText(), "Interface not supported");
  EXPECT_FALSE(picture);

  // The font's size box comes back also when Java then throws.
  SetObject(rec, "interfaceResult", nullptr);
  SetField(rec, "intResult", "I", jvalue{.i = 14});
  Throw(rec, "no such font");
  std::int32_t size = 9;
  ComPtr<IUnknown> font;
  EXPECT_EQ(config->GetFontProperty(BStr("Body"), &size, font.Put()), E_UNEXPECTED);
  EXPECT_EQ(size, 14);
  EXPECT_EQ(ErrorText(), "no such font");
  EXPECT_EQ(Calls(rec), "[getBitmapProperty('LOGO'), getBitmapProperty('LOGO'), getFontProperty('Body', [9])]");
}

TEST_F(ComponentUnits, TheChecksumsSystemBoxGivesBackTheComSystemOrWrapsAPureJavaOne) {
  jobject rec = New("com/qvi/qvConfig/RecIComponentsConfig");
  const ComPtr<qvconfig::IQvComponentsConfig> config = IComponentsConfigFromJava(env_, rec);
  const ComPtr<test::TFakeISystem> system = MakeComObject<test::TFakeISystem>();
  SetField(rec, "intResult", "I", jvalue{.i = 0x1234});
  SetObject(rec, "interfaceResult", ISystemToJava(env_, system.Get(), false));
  qvconfig::IQvSystem* box = nullptr;
  std::int32_t crc = 0;
  EXPECT_EQ(config->GetConfigCRC(nullptr, BStr("a"), BStr("b"), &box, &crc), S_OK);
  EXPECT_EQ(crc, 0x1234);
  EXPECT_EQ(IdentityOf(box).Get(), IdentityOf(system.Get()).Get());

  // A pure Java system left in the box: a new wrapper of it, not nil.
  jobject java_system = New("com/qvi/qvConfig/RecISystem");
  SetObject(rec, "interfaceResult", java_system);
  EXPECT_EQ(config->GetConfigCRC(nullptr, BStr("a"), BStr("b"), &box, &crc), S_OK);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(env_->IsSameObject(ISystemToJava(env_, box, false), java_system));
  box->Release();
  EXPECT_EQ(Calls(rec), "[getConfigCRC(null, 'a', 'b', [null]), getConfigCRC(null, 'a', 'b', [ISystem])]");
}

// ------------------------------------------------------------------------------------------ the others

TEST_F(ComponentUnits, ObjectsHandedAcrossComeBackAsTheirOwnJavaObjects) {
  // The multicaster passes a wrapper of a Java object as that object itself, null as null.
  jobject caster = New("com/qvi/qvConfig/RecIMultiCaster");
  const ComPtr<qvconfig::IQvMultiCaster> cast = IMultiCasterFromJava(env_, caster);
  jobject target = New("com/qvi/qvConfig/RecIAutoObject");
  const ComPtr<IDispatch> wrapped = DispatchFromJava(env_, target);
  EXPECT_EQ(cast->AddObject(wrapped.Get()), S_OK);
  EXPECT_EQ(cast->RemoveObject(nullptr), S_OK);
  EXPECT_EQ(cast->Clear(), S_OK);
  EXPECT_EQ(Calls(caster), "[addObject(RecIAutoObject), removeObject(null), clear()]");

  // A control's pure Java column comes back as a new strong wrapper; null as nil.
  jobject control = New("com/qvi/qvConfig/RecIControl");
  const ComPtr<qvconfig::IQvControl> ctl = IControlFromJava(env_, control);
  jobject column = New("com/qvi/qvConfig/RecIColumn");
  SetObject(control, "interfaceResult", column);
  ComPtr<qvconfig::IQvColumn> got;
  EXPECT_EQ(ctl->get_Column(got.Put()), S_OK);
  ASSERT_TRUE(got);
  EXPECT_TRUE(env_->IsSameObject(IColumnToJava(env_, got.Get(), false), column));
  SetObject(control, "interfaceResult", nullptr);
  EXPECT_EQ(ctl->get_Column(got.Put()), S_OK);
  EXPECT_FALSE(got);

  // A template wrapper passed from COM reaches Java as its Java template; the list's index passes
  // unchanged both ways.
  jobject list = New("com/qvi/qvConfig/RecIComponentTemplateList");
  const ComPtr<qvconfig::IQvComponentTemplateList> templates = IComponentTemplateListFromJava(env_, list);
  jobject java_template = New("com/qvi/qvConfig/RecIComponentTemplate");
  SetObject(list, "interfaceResult", java_template);
  ComPtr<qvconfig::IQvComponentTemplate> one;
  EXPECT_EQ(templates->get_ComponentTemplate(-3, one.Put()), S_OK);
  ASSERT_TRUE(one);
  EXPECT_TRUE(env_->IsSameObject(IComponentTemplateToJava(env_, one.Get(), false), java_template));
  const ComPtr<test::TFakeIComponentTemplateList> fake = MakeComObject<test::TFakeIComponentTemplateList>();
  jobject stub = IComponentTemplateListToJava(env_, fake.Get(), false);
  Checked(env_->CallObjectMethod(stub, Method(stub, "getComponentTemplate", "(I)Lcom/qvi/qvConfig/IComponentTemplate;"),
                                 99));
  EXPECT_EQ(TakeJavaFailure(), "");
  EXPECT_EQ(fake->calls, std::vector<std::string>{"get_ComponentTemplate(99)"});
  EXPECT_EQ(Calls(list), "[getComponentTemplate(-3)]");
}

}  // namespace
}  // namespace qv
