#pragma once
// COM objects that stand for Java objects. TJavaWrapper answers IDispatch from the type
// information of its interface; TJavaIWrapper stands for a Java object behind an interface derived
// from IUnknown only. Both hold the Java object weakly (a java.lang.ref.Reference the collector may
// clear) and, while linked, strongly; in the strong state the Java object's ownerIntf holds the
// wrapper too, so the pair lives until MakeWeak.
//
// The type information of a wrapper's interface comes from the server type library
// (server_type_lib.h), else from the libraries this module carries; when neither describes the
// interface, creation fails with TYPE_E_ELEMENTNOTFOUND.

#include <jni.h>

#include <type_traits>

#include "javabridge/core/java_wrapper_intf.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/stream.h"
#include "platform/com/typelib/type_info.h"

namespace qv {

// The IID of IQvComponent, which a wrapper of a component interface answers in QueryJavaObject.
inline constexpr GUID kIQvComponentIID = MakeGuid("{B6E220A4-F0A2-11D1-BC8D-00104B226CE4}");

// Whether `iid` is one of the component interfaces.
bool IsComponentInterface(REFIID iid);

// The state and the IJavaWrapper operations both wrappers share. Every operation needs the env of
// the calling thread (GetJNIEnv for a null `env`; none raises "Unable to access Java VM").
class TJavaRefs {
public:
  TJavaRefs(REFIID iid, bool component) : iid_(iid), component_(component) {}

  const GUID& Iid() const { return iid_; }

  // Binds the weak reference to `java_object` (dropping the one held).
  void SetJavaRef(JNIEnv* env, jobject java_object);
  // A local reference to the Java object: the strongly held one, else the referent of the weak
  // reference; null once collected ("JavaObject is null" unless `allow_nil`).
  jobject GetJavaObject(JNIEnv* env, bool allow_nil);
  // The referent of the weak reference, forgetting the reference once it is cleared.
  jobject DerefJavaRef(JNIEnv* env);
  void TakeStrong(JNIEnv* env, jobject java_object);
  void DropStrong(JNIEnv* env);
  void DropWeak(JNIEnv* env);
  bool HasStrong() const { return strong_ != nullptr; }
  bool HasWeak() const { return weak_ != nullptr; }
  jobject Strong() const { return strong_; }
  bool Matches(REFIID iid) const { return iid == iid_ || (component_ && iid == kIQvComponentIID); }
  // Drops both references (any thread; attaches it for the time).
  void ReleaseAll() noexcept;

private:
  GUID iid_;
  bool component_;
  jobject weak_ = nullptr;    // global reference to the Reference object
  jobject strong_ = nullptr;  // global reference to the Java object
};

// The wrapper operations on top of TJavaRefs, for both wrapper classes.
template <class... Interfaces>
class TJavaWrapperBase : public TComObject<IJavaWrapper, IJavaWrapperNotify, Interfaces...> {
public:
  HRESULT QueryJavaObject(JNIEnv* env, REFIID iid, jobject* java_object) override;
  HRESULT MakeStrong(JNIEnv* env) override;
  HRESULT MakeWeak(JNIEnv* env) override;
  HRESULT LinkObject(JNIEnv* env) override;
  HRESULT UnlinkObject(JNIEnv* env) override;
  HRESULT SetJavaObject(JNIEnv* env, jobject java_object) override;
  HRESULT HasJavaObject(JNIEnv* env, VARIANT_BOOL* has) override;
  HRESULT IsJavaObject(JNIEnv* env, jobject java_object, VARIANT_BOOL* is) override;
  void SetListener(IUnknown* listener) override { listener_ = ComPtr<IUnknown>(listener); }
  void GetListener(IUnknown** listener) override { ComPtr<IUnknown>(listener_).CopyTo(listener); }

  // The wrapper's identity.
  IUnknown* Identity() { return static_cast<IJavaWrapper*>(this); }
  TJavaRefs& Refs() { return refs_; }

protected:
  TJavaWrapperBase(REFIID iid, bool component) : refs_(iid, component) {}

  // A new stub standing for this wrapper (for an orphan whose Java object was collected).
  virtual jobject MakeOrphanStub(JNIEnv* env) = 0;
  // The Java object for `iid` as QueryJavaObject answers it (raising instead of failing).
  jobject JavaObjectFor(JNIEnv* env, REFIID iid);
  // The identity of the COM object the Java object stands for when it is a stub, else null.
  ComPtr<IUnknown> ObjectBehind(JNIEnv* env);
  // Interfaces beyond the wrapper's own: those of the COM object behind the Java object.
  HRESULT QueryOtherInterface(REFIID iid, void** object) override;

  ComPtr<IUnknown> listener_;

private:
  TJavaRefs refs_;
};

// The interfaces of an IDispatch-based wrapper of `Itf`: an interface that derives from IUnknown
// only (an operation, an enumerator) is answered beside IDispatch.
template <class Itf>
using TJavaDispatchBase =
    std::conditional_t<std::is_base_of_v<IDispatch, Itf>, TJavaWrapperBase<Itf, ISupportErrorInfo>,
                       TJavaWrapperBase<Itf, IDispatch, ISupportErrorInfo>>;

// The IDispatch side of a wrapper of `Itf` (IDispatch, a dual interface whose slots a derived
// class fills, or an IUnknown-based one answered beside IDispatch): the type information of the
// wrapped IID answers GetIDsOfNames and Invoke below kFirstForwardedDispid, the COM object behind
// the Java object the rest. The member definitions are in java_wrapper_impl.h.
template <class Itf>
class TJavaWrapperImpl : public TJavaDispatchBase<Itf> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  ~TJavaWrapperImpl() override;

protected:
  TJavaWrapperImpl(REFIID iid, ComPtr<ITypeInfo> type_info);

  jobject MakeOrphanStub(JNIEnv* env) override;

private:
  ComPtr<ITypeInfo> type_info_;
};

// DISPIDs from here on are not the wrapper's own: Invoke hands them to the COM object behind.
inline constexpr DISPID kFirstForwardedDispid = 0x600000;

class TJavaWrapper : public TJavaWrapperImpl<IDispatch> {
public:
  // A wrapper holding `java_object` weakly; the type information of `iid` from the server type
  // library (Create) or the standard OLE library (CreateStdOle). The Linked forms also hold it
  // strongly. Raise EOleSysError (TYPE_E_ELEMENTNOTFOUND) for an interface no library describes.
  static ComPtr<TJavaWrapper> Create(REFIID iid, jobject java_object, JNIEnv* env);
  static ComPtr<TJavaWrapper> CreateStdOle(REFIID iid, jobject java_object, JNIEnv* env);
  static ComPtr<TJavaWrapper> CreateLinked(REFIID iid, jobject java_object, JNIEnv* env);
  static ComPtr<TJavaWrapper> CreateLinkedStdOle(REFIID iid, jobject java_object, JNIEnv* env);

  TJavaWrapper(REFIID iid, ComPtr<ITypeInfo> type_info) : TJavaWrapperImpl<IDispatch>(iid, std::move(type_info)) {}

private:
  static ComPtr<TJavaWrapper> Make(REFIID iid, ComPtr<ITypeInfo> type_info, jobject java_object, JNIEnv* env,
                                   bool linked);
};

class TJavaIWrapper : public TJavaWrapperBase<> {
public:
  static ComPtr<TJavaIWrapper> Create(REFIID iid, jobject java_object, JNIEnv* env);
  static ComPtr<TJavaIWrapper> CreateLinked(REFIID iid, jobject java_object, JNIEnv* env);

  explicit TJavaIWrapper(REFIID iid) : TJavaWrapperBase<>(iid, false) {}
  ~TJavaIWrapper() override;

protected:
  jobject MakeOrphanStub(JNIEnv* env) override;
};

// The type information of interface `iid` for a wrapper (see above).
ComPtr<ITypeInfo> WrapperTypeInfo(REFIID iid);

// A new wrapper for a Java object: TJavaIWrapper of IUnknown, TJavaWrapper of IDispatch (weakly
// held). Null for null.
ComPtr<IUnknown> UnknownFromJava(JNIEnv* env, jobject java_object);
ComPtr<IDispatch> DispatchFromJava(JNIEnv* env, jobject java_object);

// The identity (IUnknown) of `object`, which may be any of its interfaces; null for null.
ComPtr<IUnknown> IdentityOf(IUnknown* object);

// Binds a new wrapper to `java_object`: weakly, and strongly too when `linked`.
void BindWrapper(TJavaRefs& refs, JNIEnv* env, jobject java_object, bool linked);

// The env to use: `env`, else the calling thread's; raises COMException "Unable to access Java VM"
// when there is none.
JNIEnv* WrapperEnv(JNIEnv* env);

// The wrapper classes the library builds itself; generated wrappers instantiate theirs from
// java_wrapper_impl.h.
extern template class TJavaWrapperBase<IDispatch, ISupportErrorInfo>;
extern template class TJavaWrapperBase<>;
extern template class TJavaWrapperBase<ISequentialStream>;
extern template class TJavaWrapperBase<IStream>;
extern template class TJavaWrapperImpl<IDispatch>;

}  // namespace qv
