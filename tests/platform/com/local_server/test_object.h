#pragma once
// The object the local test server hands out, also used by the tests as a callback: a few
// members by name, enough to carry every kind of value, by-reference arguments, objects both
// ways, callbacks and exceptions across processes.

#include <unistd.h>

#include <string>

#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/remote_objects.h"
#include "platform/com/variant.h"
#include "platform/com/variant_ops.h"
#include "platform/rtl/text.h"

namespace qv::testing_support {

inline constexpr CLSID kLocalTestClass = MakeGuid("{3F2C9A51-7B0D-4E6A-9C13-5D8E2F4A6B70}");
inline constexpr CLSID kSingleUseTestClass = MakeGuid("{3F2C9A52-7B0D-4E6A-9C13-5D8E2F4A6B70}");

enum TMember : DISPID {
  kEcho = 1,      // Echo(v): v
  kAdd = 2,       // Add(a, b): a + b
  kSwap = 3,      // Swap(ref a, ref b)
  kFail = 4,      // Fail(): DISP_E_EXCEPTION
  kCallBack = 5,  // CallBack(object, v): object.Echo(v), called while the caller waits
  kPid = 6,       // Pid(): the process id
  kKeep = 7,      // Keep(object): keeps it
  kKept = 8,      // Kept(): the object kept
  kSelf = 9,      // Self(): this object
  kChild = 10,    // Child(): a new object
  kEvents = 11,   // Events(): a new TEventTestObject
  kListen = 12,   // Listen(source): connects a new TTestObject to source's kTestEvents point
};

// The outgoing interface of TEventTestObject: member 1 (one value).
inline constexpr IID kTestEvents = MakeGuid("{3F2C9A53-7B0D-4E6A-9C13-5D8E2F4A6B70}");

enum TEventMember : DISPID {
  kFire = 1,        // Fire(v): raises kTestEvents member 1 with v
  kSinkCount = 2,   // SinkCount(): the sinks connected
  kDisconnect = 3,  // Disconnect(): cuts every other process's references to this object
};

// An event source with one point of kTestEvents.
class TEventTestObject final : public TEventSource<IDispatch> {
public:
  TEventTestObject() : events_(&AddConnectionPoint(kTestEvents)) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    Variant ignored;
    if (!result) result = &ignored;
    switch (id) {
      case kFire: {
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        Variant value;
        VariantCopyInd(value, params->rgvarg[0]);
        return events_->FireDispatch(1, {value});
      }
      case kSinkCount: *result = Variant(static_cast<int>(events_->Sinks().size())); return S_OK;
      case kDisconnect: return CoDisconnectObject(static_cast<IDispatch*>(this), 0);
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

private:
  TConnectionPoint* events_;
};

class TTestObject final : public TComObject<IDispatch> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    static const char* const kNames[] = {"",     "Echo", "Add",  "Swap",  "Fail",   "CallBack", "Pid",
                                         "Keep", "Kept", "Self", "Child", "Events", "Listen"};
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (DISPID id = 1; id <= kListen; ++id)
        if (i == 0 && SameText(names[i], kNames[id])) ids[i] = id;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO* excep, UINT*) override {
    Variant* args = params->rgvarg;      // last first
    auto arg = [&](UINT n) -> Variant {  // the n-th argument, counted from the first
      Variant value;
      VariantCopyInd(value, args[params->cArgs - 1 - n]);
      return value;
    };
    Variant ignored;
    if (!result) result = &ignored;
    switch (id) {
      case kEcho:
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        *result = arg(0);
        return S_OK;
      case kAdd:
        if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
        return VarAdd(arg(0), arg(1), *result);
      case kSwap: {
        if (params->cArgs != 2 || !args[0].IsByRef() || !args[1].IsByRef()) return DISP_E_TYPEMISMATCH;
        Variant first = arg(0);
        Variant second = arg(1);
        *args[1].pvarVal() = second;
        *args[0].pvarVal() = first;
        return S_OK;
      }
      case kFail:
        if (excep) {
          excep->wCode = 1001;
          excep->bstrSource = BStr("TestServer");
          excep->bstrDescription = BStr("Asked to fail");
          excep->bstrHelpFile = BStr("help.txt");
          excep->dwHelpContext = 7;
        }
        return DISP_E_EXCEPTION;
      case kCallBack: {
        if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
        Variant target = arg(0);
        if (target.vt() != VT_DISPATCH || !target.pdispVal()) return DISP_E_TYPEMISMATCH;
        Variant value = arg(1);
        DISPPARAMS inner{&value, nullptr, 1, 0};
        return target.pdispVal()->Invoke(kEcho, GUID_NULL, 0, DISPATCH_METHOD, &inner, result, excep, nullptr);
      }
      case kPid: *result = Variant(static_cast<int>(::getpid())); return S_OK;
      case kKeep:
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        kept_ = arg(0);
        return S_OK;
      case kKept: *result = kept_; return S_OK;
      case kSelf: *result = Variant(static_cast<IDispatch*>(this)); return S_OK;
      case kChild: *result = Variant(static_cast<IDispatch*>(MakeComObject<TTestObject>().Get())); return S_OK;
      case kEvents: *result = Variant(static_cast<IDispatch*>(MakeComObject<TEventTestObject>().Get())); return S_OK;
      case kListen: {
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        Variant source = arg(0);
        if (source.vt() != VT_DISPATCH || !source.pdispVal()) return DISP_E_TYPEMISMATCH;
        ComPtr<IConnectionPointContainer> container;
        HRESULT hr = source.pdispVal()->QueryInterface(IConnectionPointContainer::kIID, container.PutVoid());
        if (FAILED(hr)) return hr;
        ComPtr<IConnectionPoint> point;
        if (FAILED(hr = container->FindConnectionPoint(kTestEvents, point.Put()))) return hr;
        DWORD cookie = 0;
        if (FAILED(hr = point->Advise(static_cast<IDispatch*>(MakeComObject<TTestObject>().Get()), &cookie))) return hr;
        *result = Variant(static_cast<int>(cookie));
        return S_OK;
      }
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

private:
  Variant kept_;
};

}  // namespace qv::testing_support
