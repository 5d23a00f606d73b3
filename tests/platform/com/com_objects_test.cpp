// Object base, counted pointer and per-thread error info.

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/com_object.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/error_info.h"

namespace qv {
namespace {

// Counts TSample destructions across the whole test program, so a test that checks it must set it
// to zero first.
int g_destroyed = 0;

// An object with an interface that derives from another one and a second, unrelated one.
class TSample : public TComObject<IServiceProvider, ISupportErrorInfo> {
public:
  ~TSample() override { ++g_destroyed; }
  HRESULT QueryService(REFGUID, REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
  // Exposes the base class's count so that tests can follow each reference taken and dropped.
  ULONG Count() const { return RefCount(); }
};

TEST(ComObject, QueryInterfaceFollowsTheRules) {
  g_destroyed = 0;
  {
    ComPtr<TSample> sample = MakeComObject<TSample>();
    // Creation hands over exactly one reference, owned by the returned pointer.
    EXPECT_EQ(sample->Count(), 1u);
    ComPtr<IUnknown> a, b;
    ComPtr<IServiceProvider> provider = sample.As<IServiceProvider>();
    ComPtr<ISupportErrorInfo> support = sample.As<ISupportErrorInfo>();
    ASSERT_TRUE(provider && support);
    // Every interface answers the same IUnknown: the object's identity.
    ASSERT_EQ(provider->QueryInterface(IUnknown::kIID, a.PutVoid()), S_OK);
    ASSERT_EQ(support->QueryInterface(IUnknown::kIID, b.PutVoid()), S_OK);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_TRUE(SameObject(provider.Get(), support.Get()));
    // The five references are sample, provider, support, a and b. SameObject must give back
    // whatever it acquires, or the count would be higher.
    EXPECT_EQ(sample->Count(), 5u);

    // Starts non-null so that the check below proves a failed query clears the out pointer and
    // does not merely leave it alone.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(sample->QueryInterface(IDispatch::kIID, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(sample->QueryInterface(IDispatch::kIID, nullptr), E_POINTER);
  }
  EXPECT_EQ(g_destroyed, 1);  // deleted at the last Release
  // The inner scope has to end first: its pointers hold the references that keep the object, and
  // so the module's count, alive.
  EXPECT_EQ(com_module::ActiveCount(), 0u);
}

// A broken object that answers no interface at all, not even IUnknown.
struct TFaceless : IUnknown {
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The fixed results mean no counting and no deletion, which lets the test keep these objects on
  // the stack.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

// With IUnknown refused there is no identity pointer to compare, so SameObject has to fall back on
// the addresses it was given.
TEST(ComObject, ObjectsWithoutIdentityAreComparedByAddress) {
  TFaceless a, b;
  EXPECT_FALSE(SameObject(&a, &b));
  EXPECT_TRUE(SameObject(&a, &a));
}

// An implementation of a derived interface answers for its base as well.
class TDispatchExSample : public TComObject<IDispatchEx> {
public:
  // The stubs only make the class concrete; the test below exercises nothing but interface
  // queries.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT GetDispID(const BSTR&, DWORD, DISPID*) override { return E_NOTIMPL; }
  HRESULT InvokeEx(DISPID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, IServiceProvider*) override {
    return E_NOTIMPL;
  }
  HRESULT DeleteMemberByName(const BSTR&, DWORD) override { return E_NOTIMPL; }
  HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT GetMemberProperties(DISPID, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetNextDispID(DWORD, DISPID, DISPID*) override { return E_NOTIMPL; }
  HRESULT GetNameSpaceParent(IUnknown**) override { return E_NOTIMPL; }
};

TEST(ComObject, AnswersInheritedInterfaces) {
  ComPtr<TDispatchExSample> object = MakeComObject<TDispatchExSample>();
  ComPtr<IDispatch> dispatch = object.As<IDispatch>();
  ComPtr<IDispatchEx> dispatch_ex = object.As<IDispatchEx>();
  ASSERT_TRUE(dispatch && dispatch_ex);
  // Both routes must reach the same IDispatch part of the object: the direct query and the upcast
  // from IDispatchEx.
  EXPECT_EQ(static_cast<IDispatch*>(dispatch_ex.Get()), dispatch.Get());
}

TEST(ComPtr, AttachDetachAndCopies) {
  ComPtr<TSample> sample = MakeComObject<TSample>();
  TSample* raw = sample.Get();
  ComPtr<TSample> copy = sample;
  EXPECT_EQ(raw->Count(), 2u);
  // Detach empties copy without releasing, so raw ownership of one reference passes to detached
  // and must be handed on or released.
  TSample* detached = copy.Detach();
  EXPECT_FALSE(copy);
  EXPECT_EQ(raw->Count(), 2u);  // the reference went with Detach
  ComPtr<TSample> attached;
  // Attach takes over that reference without adding another; counting it again would give 3 here
  // and leak the object.
  attached.Attach(detached);
  EXPECT_EQ(raw->Count(), 2u);
  attached = nullptr;
  EXPECT_EQ(raw->Count(), 1u);
  ComPtr<ISupportErrorInfo> base = sample;  // upcast copy
  EXPECT_EQ(raw->Count(), 2u);
  ComPtr<IDispatch> missing;
  EXPECT_EQ(sample.As(missing), E_NOINTERFACE);
  // An empty pointer has no object to ask, so the result is E_POINTER and not E_NOINTERFACE.
  EXPECT_EQ(ComPtr<IUnknown>().As(missing), E_POINTER);
}

std::string TakeDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) return "<none>";
  std::string text;
  info->GetDescription(&text);
  return text;
}

TEST(ErrorInfo, OneSlotPerThreadTakenOnRead) {
  // SetComError returns the code it was given, so a method can record the error and return it in
  // one statement.
  EXPECT_EQ(SetComError(E_FAIL, "Main", "main thread's error"), E_FAIL);
  std::string seen_by_other = "unset", other_own;
  std::thread other([&] {
    seen_by_other = TakeDescription();
    SetComError(E_FAIL, "Other", "other thread's error");
    other_own = TakeDescription();
  });
  // The lambda writes to these locals by reference, so the join must come before they are read.
  other.join();
  EXPECT_EQ(seen_by_other, "<none>");
  EXPECT_EQ(other_own, "other thread's error");
  EXPECT_EQ(TakeDescription(), "main thread's error");
  EXPECT_EQ(TakeDescription(), "<none>");
  // The first argument is reserved and must be zero.
  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
}

TEST(ErrorInfo, ExceptionsAndHResultsMeetAtOneBoundary) {
  // Stands in for a COM method body: normal completion gives S_OK, and an exception becomes an
  // HRESULT. The handler receives only the method name, so it must be called inside the catch
  // block, while the exception is still current.
  auto boundary = [](auto&& body) {
    try {
      body();
      return S_OK;
    } catch (...) {
      return HandleSafeCallException("Sample.Method");
    }
  };
  EXPECT_EQ(boundary([] { throw EConvertError("'x' is not a valid integer value"); }), E_FAIL);
  ComPtr<IErrorInfo> info;
  // Taking the info here also empties the slot.
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string source, text;
  info->GetSource(&source);
  info->GetDescription(&text);
  EXPECT_EQ(source, "Sample.Method");
  EXPECT_EQ(text, "'x' is not a valid integer value");

  // An exception that carries its own HRESULT keeps it, instead of becoming E_FAIL as the
  // conversion error did.
  EXPECT_EQ(boundary([] { throw EOleSysError("no class", REGDB_E_CLASSNOTREG); }), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(boundary([] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  // An int belongs to no exception class, so it ends in the catch-all code.
  EXPECT_EQ(boundary([] { throw 42; }), E_UNEXPECTED);

  // OleCheck raises with the error info's text, or the code's own text without one.
  SetComError(E_ACCESSDENIED, "Sample", "described failure");
  try {
    OleCheck(E_ACCESSDENIED);
    // Reached only if OleCheck returns normally, which would otherwise let the test pass without
    // checking anything.
    ADD_FAILURE();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "described failure");
    EXPECT_EQ(e.Source(), "Sample");
    EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED);
  }
  try {
    // The slot must be empty by now, since the previous OleCheck consumed the description; this
    // message therefore comes from the code itself.
    OleCheck(REGDB_E_CLASSNOTREG);
    ADD_FAILURE();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.Message(), "Class not registered");
  }
  // S_FALSE is a success code, so only failure codes raise.
  EXPECT_NO_THROW(OleCheck(S_FALSE));
}

}  // namespace
}  // namespace qv
