// COM objects that stand for Java objects, against a real VM whose bridge natives are bound to this
// process's copy of the bridge.
#include <gtest/gtest.h>

#include <thread>

#include "javabridge/core/com_handles.h"
#include "javabridge/core/java_stubs.h"
#include "javabridge/core/java_wrapper.h"
#include "javabridge/core/jni_env.h"
#include "javabridge/core/server_type_lib.h"
#include "platform/com/typelib/dual_dispatch.h"
#include "tests/javabridge/core/bridge_probe.h"
#include "tests/javabridge/core/java_test_vm.h"

namespace qv {
namespace {

using test::BindBridgeNativesHere;
using test::TestEnv;

// A dispatch object that records the members it is invoked for.
class TRecorder : public TComObject<IDispatch> {
public:
  // Reports no type information, so callers have to go through GetIDsOfNames and Invoke.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
  // Gives the same id for whatever name is asked and fills only the first slot, so a caller should
  // ask for one name at a time.
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID* ids) override {
    *ids = 0x600001;
    return S_OK;
  }
  // Succeeds for every id and leaves arguments and result alone. The recorded ids alone tell
  // whether a call got this far.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    invoked.push_back(id);
    return S_OK;
  }
  std::vector<DISPID> invoked;
};

// A destroy listener that counts its calls.
class TListener : public TComObject<IJavaWrapperListener> {
public:
  void WrapperDestroyed() override { ++calls; }
  int calls = 0;
};

// The references held on `object` besides the caller's.
ULONG Others(IUnknown* object) {
  // The count left after Release includes the caller's reference, so 0 means that the caller holds
  // the only one.
  object->AddRef();
  return object->Release() - 1;
}

// Gives each test its classes, a frame for local references and short calls into the Java helper
// class. The tests steer the garbage collector through it: Track makes a weak reference, and
// CollectUntil repeats collections until a condition on it holds.
class Wrappers : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    BindBridgeNativesHere();
    ComPtr<ITypeLib> library;
    ASSERT_EQ(qvtest::LoadQvBridgeProbeTypeLib(library.Put()), S_OK);
    // Wrappers need a description of the interface they stand for, so the probe library is set
    // before any is made. The setter takes its own reference, which lets the local pointer end
    // here.
    SetServerTypeLib(library.Get());
  }

  void SetUp() override {
    env_ = TestEnv();
    // The classes found below are local references in this frame. They end in TearDown, so every
    // test looks them up again.
    ASSERT_EQ(env_->PushLocalFrame(64), JNI_OK);
    stubs_ = env_->FindClass("com/qvi/jnitest/Stubs");
    unknown_ = env_->FindClass("com/qvi/jni/COMIUnknown");
    ASSERT_NE(stubs_, nullptr);
  }
  void TearDown() override { env_->PopLocalFrame(nullptr); }

  // A null argument selects the call without parameters, so this helper cannot pass null to a Java
  // method.
  jobject Call(const char* method, const char* signature, jobject argument = nullptr) {
    jmethodID id = env_->GetStaticMethodID(stubs_, method, signature);
    jobject answer =
        argument ? env_->CallStaticObjectMethod(stubs_, id, argument) : env_->CallStaticObjectMethod(stubs_, id);
    EXPECT_FALSE(env_->ExceptionCheck());
    return answer;
  }
  jobject EmptyStub() { return Call("emptyStub", "()Lcom/qvi/jni/COMIUnknown;"); }
  // The Java side holds the object weakly, so tracking it does not keep it alive.
  jobject Track(jobject object) { return Call("track", "(Ljava/lang/Object;)Ljava/lang/ref/WeakReference;", object); }
  bool Collected(jobject tracked) {
    jmethodID id = env_->GetStaticMethodID(stubs_, "collected", "(Ljava/lang/ref/WeakReference;)Z");
    const bool collected = env_->CallStaticBooleanMethod(stubs_, id, tracked);
    EXPECT_FALSE(env_->ExceptionCheck());
    return collected;
  }
  // Collects a bounded number of times until `done` holds.
  template <class Done>
  bool CollectUntil(Done&& done) {
    jmethodID collect = env_->GetStaticMethodID(stubs_, "collect", "()V");
    // One request need not collect a given object, so up to 200 rounds are made. The condition is
    // tested before each round and once more at the end, so a success in the last round still
    // counts.
    for (int round = 0; round < 200 && !done(); ++round) {
      env_->CallStaticVoidMethod(stubs_, collect);
      EXPECT_FALSE(env_->ExceptionCheck());
    }
    return done();
  }
  // Reads an int field declared in COMIUnknown, where 0 means that no COM object is linked.
  TComHandle Field(jobject stub, const char* name) {
    return env_->GetIntField(stub, env_->GetFieldID(unknown_, name, "I"));
  }
  bool Has(IJavaWrapper* wrapper) {
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(wrapper->HasJavaObject(env_, &has), S_OK);
    // Compared with VARIANT_FALSE because the true value is -1, not 1.
    return has != VARIANT_FALSE;
  }

  JNIEnv* env_ = nullptr;
  jclass stubs_ = nullptr;
  jclass unknown_ = nullptr;
};

TEST_F(Wrappers, ACollectedJavaObjectIsReplacedByAStubOfTheWrapper) {
  struct TCase {
    const char* name;
    bool dispatch;  // TJavaWrapper, else TJavaIWrapper
    GUID iid;
    const char* stub_class;
    const char* not_stub_class;  // null: no class to rule out
  };
  const TCase cases[] = {
      {"dispatch wrapper", true, qvtest::IBridgeProbe::kIID, "com/qvi/jni/COMIDispatch", nullptr},
      {"unknown wrapper", false, IUnknown::kIID, "com/qvi/jni/COMIUnknown", "com/qvi/jni/COMIDispatch"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    jobject java_object = EmptyStub();
    ComPtr<IJavaWrapper> wrapper;
    IUnknown* identity = nullptr;
    if (c.dispatch) {
      const ComPtr<TJavaWrapper> made = TJavaWrapper::Create(c.iid, java_object, env_);
      wrapper = ComPtr<IJavaWrapper>(made.Get());
      // Only a plain pointer, used for comparison. It stays valid because wrapper still holds the
      // object after made goes out of scope.
      identity = made->Identity();
    } else {
      const ComPtr<TJavaIWrapper> made = TJavaIWrapper::Create(c.iid, java_object, env_);
      wrapper = ComPtr<IJavaWrapper>(made.Get());
      identity = made->Identity();
    }
    // Tracked while the object is still referenced; after the next deletion there is no other way
    // to ask for its fate.
    jobject tracked = Track(java_object);
    EXPECT_TRUE(Has(wrapper.Get()));
    // This is the test's last strong reference. As long as it stands, the object cannot be
    // collected and the loop below would run out.
    env_->DeleteLocalRef(java_object);
    ASSERT_TRUE(CollectUntil([&] { return Collected(tracked); })) << "a weakly held object is collected";
    EXPECT_FALSE(Has(wrapper.Get()));

    jobject stub = nullptr;
    ASSERT_EQ(wrapper->QueryJavaObject(env_, c.iid, &stub), S_OK);
    ASSERT_NE(stub, nullptr);
    EXPECT_TRUE(env_->IsInstanceOf(stub, env_->FindClass(c.stub_class)));
    if (c.not_stub_class) {
      EXPECT_FALSE(env_->IsInstanceOf(stub, env_->FindClass(c.not_stub_class)));
    }
    EXPECT_TRUE(Has(wrapper.Get()));
    const ComPtr<IUnknown> behind = GetStubInterface(env_, stub);
    ComPtr<IUnknown> behind_identity;
    // The stub may hold another interface of the wrapper, so both sides are brought to IUnknown
    // before they are compared.
    behind->QueryInterface(IUnknown::kIID, behind_identity.PutVoid());
    EXPECT_EQ(behind_identity.Get(), identity) << "the new stub stands for the wrapper itself";

    // Nor does it show the COM object behind that stub (itself) as its own.
    void* face = nullptr;
    // The wrapper passes unknown interfaces on to the object behind a stub. Here that object is
    // the wrapper itself, so the question must end instead of going round.
    EXPECT_EQ(wrapper->QueryInterface(qvtest::IBridgeProbeOther::kIID, &face), E_NOINTERFACE);
  }
}

TEST_F(Wrappers, QueryJavaObjectAnswersTheComponentInterfaceForComponentsOnly) {
  jobject java_object = EmptyStub();
  struct TCase {
    const char* name;
    GUID wrapped;
    GUID asked;
    bool answers;
  };
  // The component interface is answered for IGridLike but not for IBridgeProbe, so the answer
  // depends on the wrapped interface, not on the Java object, which is the same in all rows.
  const TCase cases[] = {
      {"own interface", qvtest::IBridgeProbe::kIID, qvtest::IBridgeProbe::kIID, true},
      {"other interface", qvtest::IBridgeProbe::kIID, qvtest::IBridgeProbeOther::kIID, false},
      {"component of a grid", qvtest::IGridLike::kIID, kIQvComponentIID, true},
      {"component of no component", qvtest::IBridgeProbe::kIID, kIQvComponentIID, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ComPtr<TJavaWrapper> wrapper = TJavaWrapper::Create(c.wrapped, java_object, env_);
    // Starts as a value that is not null, so a null afterwards proves that the method wrote it.
    // Having no answer still returns S_OK.
    jobject answer = reinterpret_cast<jobject>(1);
    ASSERT_EQ(wrapper->QueryJavaObject(env_, c.asked, &answer), S_OK);
    EXPECT_EQ(answer != nullptr, c.answers);
    if (answer) {
      // Two JNI references to one object can differ as pointers, so only IsSameObject decides.
      EXPECT_TRUE(env_->IsSameObject(answer, java_object));
    }
  }
}

TEST_F(Wrappers, StrongAndWeakMoveTheOwnerLink) {
  jobject java_object = EmptyStub();
  const ComPtr<TJavaWrapper> first = TJavaWrapper::Create(qvtest::IBridgeProbe::kIID, java_object, env_);
  // Both wrappers stand for the same Java object, whose one ownerIntf field can name only one of
  // them.
  const ComPtr<TJavaWrapper> second = TJavaWrapper::Create(qvtest::IBridgeProbe::kIID, java_object, env_);
  const ULONG alone = Others(first->Identity());

  ASSERT_EQ(first->MakeStrong(env_), S_OK);
  const TComHandle link = Field(java_object, "ownerIntf");
  EXPECT_NE(link, 0);
  EXPECT_EQ(Others(first->Identity()), alone + 1) << "the owner link holds the wrapper";
  ASSERT_EQ(first->MakeStrong(env_), S_OK);
  // An unchanged handle and count show that the second call makes no new link. Otherwise the
  // single MakeWeak below could not bring the count back.
  EXPECT_EQ(Field(java_object, "ownerIntf"), link) << "once only";
  EXPECT_EQ(Others(first->Identity()), alone + 1);

  // A wrapper that is not the owner leaves the link alone when it turns weak.
  ASSERT_EQ(second->LinkObject(env_), S_OK);
  // The link names the first wrapper, so the second gives up only its own strong reference.
  ASSERT_EQ(second->MakeWeak(env_), S_OK);
  EXPECT_EQ(Field(java_object, "ownerIntf"), link);
  EXPECT_FALSE(second->Refs().HasStrong());

  ASSERT_EQ(first->MakeWeak(env_), S_OK);
  EXPECT_EQ(Field(java_object, "ownerIntf"), 0);
  // Clearing the field is not enough: the handle must end too, because it holds the reference that
  // the next check expects back.
  EXPECT_FALSE(IsLiveComHandle(link));
  EXPECT_EQ(Others(first->Identity()), alone);
  EXPECT_FALSE(first->Refs().HasStrong());
}

TEST_F(Wrappers, SetInterfaceZeroOnAStubOfAWrapperMakesItWeakAndKeepsTheField) {
  jobject java_object = EmptyStub();
  const ComPtr<TJavaWrapper> wrapper = TJavaWrapper::Create(qvtest::IBridgeProbe::kIID, java_object, env_);
  jobject stub = UnknownToJava(env_, wrapper->Identity(), true);
  const TComHandle intf = Field(stub, "intf");
  // Goes through the Java method, so the path from the stub back to the wrapper is tested as well.
  env_->CallVoidMethod(stub, env_->GetMethodID(unknown_, "makeStrong", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_TRUE(wrapper->Refs().HasStrong());
  EXPECT_NE(Field(stub, "ownerIntf"), 0);

  // For a stub of a wrapper, 0 means letting go of ownership. The call returns true although intf
  // keeps its handle, so the stub can still reach the wrapper.
  EXPECT_TRUE(env_->CallBooleanMethod(stub, env_->GetMethodID(unknown_, "setInterface", "(I)Z"), 0));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(Field(stub, "intf"), intf) << "the field keeps the wrapper";
  EXPECT_EQ(Field(stub, "ownerIntf"), 0);
  EXPECT_FALSE(wrapper->Refs().HasStrong());
}

TEST_F(Wrappers, InvokeSplitsAtTheFirstForwardedDispid) {
  const ComPtr<TRecorder> recorder = MakeComObject<TRecorder>();
  // The wrapped Java object is itself a stub of the recorder, which gives the wrapper an object to
  // forward to.
  jobject stub = DispatchToJava(env_, recorder.Get(), false);
  const ComPtr<TJavaWrapper> wrapper = TJavaWrapper::Create(qvtest::IBridgeProbe::kIID, stub, env_);
  DISPPARAMS none{};
  Variant result;
  // 0x5FFFFF is the last id below the border and must not reach the recorder; 0x600000, the first
  // above it, must.
  EXPECT_EQ(wrapper->Invoke(0x5FFFFF, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND)
      << "through the type information, which has no such member";
  EXPECT_TRUE(recorder->invoked.empty());
  EXPECT_EQ(wrapper->Invoke(0x600000, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(recorder->invoked, std::vector<DISPID>{0x600000});
  EXPECT_EQ(wrapper->Invoke(-1, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND)
      << "negative ids are the wrapper's own";
  EXPECT_EQ(recorder->invoked.size(), 1u);

  // A name the type information does not know is asked of the object behind the stub.
  const std::string name = "Recorded";
  DISPID id = 0;
  EXPECT_EQ(wrapper->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  // The recorder's own id comes back unchanged. It lies above the border, so an Invoke with it
  // would be forwarded to the recorder too.
  EXPECT_EQ(id, 0x600001);
}

TEST_F(Wrappers, AJavaObjectThatIsNoStubShowsNoOtherInterface) {
  jclass object_class = env_->FindClass("java/lang/Object");
  // A bare Object has no COM object behind it, so nothing is left to forward to.
  jobject plain = env_->NewObject(object_class, env_->GetMethodID(object_class, "<init>", "()V"));
  const ComPtr<TJavaWrapper> wrapper = TJavaWrapper::Create(qvtest::IBridgeProbe::kIID, plain, env_);
  void* face = nullptr;
  EXPECT_EQ(wrapper->QueryInterface(qvtest::IBridgeProbeOther::kIID, &face), E_NOINTERFACE);
  // COM requires a null pointer along with a refused interface.
  EXPECT_EQ(face, nullptr);
  DISPPARAMS none{};
  // The same id succeeds in the test above, where a recorder stands behind the stub.
  EXPECT_EQ(wrapper->Invoke(0x600000, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  VARIANT_BOOL is = VARIANT_FALSE;
  EXPECT_EQ(wrapper->IsJavaObject(env_, plain, &is), S_OK);
  EXPECT_NE(is, VARIANT_FALSE);
}

TEST_F(Wrappers, AMemberCalledOnAThreadTheVmDoesNotKnowFailsUnattached) {
  JavaVM* vm = test::TestJavaVM();
  const ComPtr<TJavaWrapper> wrapper = TJavaWrapper::Create(qvtest::IBridgeProbe::kIID, EmptyStub(), env_);
  // The VM does not know a new native thread until it is attached, and the null environment leaves
  // the member to find one itself.
  std::thread([&] {
    // Starts true, so the false below shows that the result is written even when the call fails.
    VARIANT_BOOL has = VARIANT_TRUE;
    EXPECT_EQ(wrapper->HasJavaObject(nullptr, &has), E_UNEXPECTED);
    EXPECT_EQ(has, VARIANT_FALSE);
    void* env = nullptr;
    // The failed call must not have attached the thread as a side effect.
    EXPECT_NE(vm->GetEnv(&env, kBridgeJniVersion), JNI_OK);
  }).join();
}

TEST_F(Wrappers, ClearReferenceDetachesTheWrapperAndDropsTheHandle) {
  jobject java_object = EmptyStub();
  const ComPtr<TJavaWrapper> wrapper = TJavaWrapper::CreateLinked(qvtest::IBridgeProbe::kIID, java_object, env_);
  // Counted before the handle exists, so the final comparison also shows that the handle's
  // reference was given back.
  const ULONG alone = Others(wrapper->Identity());
  const TComHandle handle = MakeComHandle(wrapper->Identity());
  jmethodID clear_reference = env_->GetStaticMethodID(unknown_, "clearReference", "(I)V");
  env_->CallStaticVoidMethod(unknown_, clear_reference, handle);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_FALSE(wrapper->Refs().HasStrong());
  // java_object is still referenced here, so false means that the wrapper was detached, not that
  // the object was collected.
  EXPECT_FALSE(Has(wrapper.Get()));
  EXPECT_FALSE(IsLiveComHandle(handle));
  EXPECT_EQ(Others(wrapper->Identity()), alone);
  env_->CallStaticVoidMethod(unknown_, clear_reference, 0);
  EXPECT_FALSE(env_->ExceptionCheck()) << "0 is nothing to clear";
}

TEST_F(Wrappers, TheListenerHearsOfTheWrappersEnd) {
  const ComPtr<TListener> listener = MakeComObject<TListener>();
  ComPtr<TJavaWrapper> wrapper = TJavaWrapper::Create(qvtest::IBridgeProbe::kIID, EmptyStub(), env_);
  wrapper->SetListener(static_cast<IJavaWrapperListener*>(listener.Get()));
  ComPtr<IUnknown> kept;
  wrapper->GetListener(kept.Put());
  EXPECT_EQ(kept.Get(), static_cast<IUnknown*>(listener.Get()));
  // Both extra references go first: this one would spoil the listener's count, and the next must
  // be the wrapper's last for its end to come at once.
  kept = nullptr;
  wrapper = nullptr;
  EXPECT_EQ(listener->calls, 1);
  EXPECT_EQ(Others(listener.Get()), 0u) << "the wrapper released its listener";
}

TEST_F(Wrappers, AnInterfaceNoLibraryDescribesCannotBeWrapped) {
  constexpr GUID kUndescribed = MakeGuid("{3C8E5A10-7F42-4B9D-8E21-6A0F5D3B9CFF}");
  try {
    // Creation raises an exception instead of returning null, so the next line is reached only
    // when the id was wrongly accepted.
    TJavaWrapper::Create(kUndescribed, EmptyStub(), env_);
    ADD_FAILURE() << "a wrapper was made";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(error.ErrorCode(), TYPE_E_ELEMENTNOTFOUND);
  }
}

TEST_F(Wrappers, ALastReleaseOnAThreadTheVmDoesNotKnowReleasesTheJavaObject) {
  JavaVM* vm = test::TestJavaVM();
  jobject java_object = EmptyStub();
  jobject tracked = Track(java_object);
  ComPtr<TJavaWrapper> wrapper = TJavaWrapper::CreateLinked(qvtest::IBridgeProbe::kIID, java_object, env_);
  // From here on only the wrapper's strong reference keeps the object alive, so its collection
  // depends on the release below.
  env_->DeleteLocalRef(java_object);
  bool attached_after = true;
  std::thread([&] {
    // Dropping the Java reference needs a JNI environment, which this thread lacks, so the wrapper
    // has to attach it for that moment and detach it again.
    wrapper = nullptr;
    void* env = nullptr;
    attached_after = vm->GetEnv(&env, kBridgeJniVersion) == JNI_OK;
  }).join();
  EXPECT_FALSE(attached_after) << "attached for the release only";
  EXPECT_TRUE(CollectUntil([&] { return Collected(tracked); })) << "the strong reference went with the wrapper";
}

}  // namespace
}  // namespace qv
