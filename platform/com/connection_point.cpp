/*
 * Connects event sinks to an object's outgoing interfaces and calls them. Advise stores a sink
 * under a cookie and Unadvise removes it by that cookie, while enumeration and firing work on
 * copies of the list that hold their own references. Enumerated items are handed out with an added
 * reference, which the receiver has to release.
 */
#include "platform/com/connection_point.h"

#include <algorithm>

#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"

namespace qv {

namespace {

// Copying a CONNECTDATA copies a raw pointer without counting it, so the receiver's reference is
// added here.
CONNECTDATA GiveConnection(const CONNECTDATA& stored) {
  if (stored.pUnk) stored.pUnk->AddRef();
  return stored;
}

// The stored CONNECTDATA keep their sinks through the ComPtrs beside them in the snapshot.
struct TConnectionSnapshot {
  std::vector<ComPtr<IUnknown>> keep;
  std::vector<CONNECTDATA> items;
};

// Undoes GiveConnection; clearing the item makes a second call on it harmless.
void DiscardConnection(CONNECTDATA& c) {
  if (c.pUnk) c.pUnk->Release();
  c = CONNECTDATA{};
}

using TConnectionEnumerator = TEnumerator<IEnumConnections, CONNECTDATA,
                                          TListSource<CONNECTDATA, CONNECTDATA, &GiveConnection>, &DiscardConnection>;

// Unlike DiscardPoint this does not test for null, so the list must hold real points.
IConnectionPoint* GivePoint(const ComPtr<IConnectionPoint>& stored) {
  IConnectionPoint* p = stored.Get();
  p->AddRef();
  return p;
}

void DiscardPoint(IConnectionPoint*& p) {
  if (p) p->Release();
  p = nullptr;
}

using TPointEnumerator =
    TEnumerator<IEnumConnectionPoints, IConnectionPoint*,
                TListSource<IConnectionPoint*, ComPtr<IConnectionPoint>, &GivePoint>, &DiscardPoint>;

}  // namespace

HRESULT TConnectionPoint::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // A point has an identity of its own: asking it for IUnknown gives the point, not its container.
  if (!(iid == IUnknown::kIID) && !(iid == IConnectionPoint::kIID)) return E_NOINTERFACE;
  *object = static_cast<IConnectionPoint*>(this);
  // The count is the container's, so holding a point keeps the whole object alive.
  AddRef();
  return S_OK;
}

HRESULT TConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = &container_;
  container_.AddRef();
  return S_OK;
}

HRESULT TConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  // Cleared before the other checks, so a failed Advise leaves 0, which names no connection.
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  // Tested before the sink is asked for anything. With a limit of 1, a second Advise fails until
  // the first sink is unadvised.
  if (connections_.size() >= limit_) return CONNECT_E_ADVISELIMIT;
  ComPtr<IUnknown> typed;
  // The pointer kept is the sink's answer for iid_, merely held as IUnknown.
  if (FAILED(sink->QueryInterface(iid_, typed.PutVoid())) || !typed) return CONNECT_E_CANNOTCONNECT;
  // Cookies start at 1, and when the counter wraps to 0 it moves on to 1. A sink advised twice
  // gets two cookies and is called twice per event.
  if (++next_cookie_ == 0) ++next_cookie_;
  connections_.push_back(TConnection{next_cookie_, std::move(typed)});
  *cookie = next_cookie_;
  return S_OK;
}

HRESULT TConnectionPoint::Unadvise(DWORD cookie) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [cookie](const TConnection& c) { return c.cookie == cookie; });
  if (it == connections_.end()) return CONNECT_E_NOCONNECTION;
  // The sink is released after it has left the list: its release may call back into this point.
  ComPtr<IUnknown> sink = std::move(it->sink);
  connections_.erase(it);
  return S_OK;
}

HRESULT TConnectionPoint::EnumConnections(IEnumConnections** enumerator) {
  if (!enumerator) return E_POINTER;
  auto snapshot = std::make_shared<TConnectionSnapshot>();
  for (const TConnection& c : connections_) {
    snapshot->keep.push_back(c.sink);
    // The raw pointer is not counted here; the copy in keep holds the reference. Connections made
    // later do not appear in this enumerator.
    snapshot->items.push_back(CONNECTDATA{c.sink.Get(), c.cookie});
  }
  // The enumerator's list shares the snapshot's life, so the sinks stay referenced.
  std::shared_ptr<const std::vector<CONNECTDATA>> items(snapshot, &snapshot->items);
  *enumerator =
      MakeComObject<TConnectionEnumerator>(TListSource<CONNECTDATA, CONNECTDATA, &GiveConnection>(std::move(items)))
          .Detach();
  return S_OK;
}

std::vector<ComPtr<IUnknown>> TConnectionPoint::Sinks() const {
  std::vector<ComPtr<IUnknown>> sinks;
  sinks.reserve(connections_.size());
  // Each copy adds a reference, so a sink unadvised during a firing stays alive and is still
  // called in that round.
  for (const TConnection& c : connections_) sinks.push_back(c.sink);
  return sinks;
}

HRESULT TConnectionPoint::FireDispatch(DISPID id, const std::vector<Variant>& args) const {
  HRESULT first_failure = S_OK;
  for (const ComPtr<IUnknown>& sink : Sinks()) {
    ComPtr<IDispatch> dispatch = sink.As<IDispatch>();
    // A sink without IDispatch is passed over and does not count as a failure.
    if (!dispatch) continue;
    // DISPPARAMS takes arguments last to first: {1, 2, 3} is passed with 3 in rgvarg[0]. The array
    // is rebuilt for each sink.
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    const HRESULT hr =
        dispatch->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    // Keeps the earliest failure: S_OK, E_FAIL, E_POINTER from three sinks gives E_FAIL.
    if (FAILED(hr) && SUCCEEDED(first_failure)) first_failure = hr;
  }
  return first_failure;
}

HRESULT MakeConnectionPointEnumerator(const std::vector<IConnectionPoint*>& points,
                                      IEnumConnectionPoints** enumerator) {
  if (!enumerator) return E_POINTER;
  // The enumerator gets a list of its own because the caller's vector may end with the call, as
  // the local one in TEventSource::EnumPoints does.
  auto list = std::make_shared<std::vector<ComPtr<IConnectionPoint>>>();
  for (IConnectionPoint* p : points) list->push_back(ComPtr<IConnectionPoint>(p));
  *enumerator = MakeComObject<TPointEnumerator>(
                    TListSource<IConnectionPoint*, ComPtr<IConnectionPoint>, &GivePoint>(std::move(list)))
                    .Detach();
  return S_OK;
}

}  // namespace qv
