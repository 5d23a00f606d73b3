#pragma once
// Connection points: how an object offers outgoing interfaces (events) and how sinks connect to
// them. An event source derives from TEventSource, adds one TConnectionPoint per outgoing
// interface in its constructor, and fires events to the sinks connected at that moment:
//
//   class TLedger : public qv::TEventSource<ILedger> {
//   public:
//     TLedger() { events_ = &AddConnectionPoint(DLedgerEvents::kIID); }
//     void Changed() { events_->FireDispatch(DLedgerEvents::DISPID_Changed, {qv::Variant(1)}); }
//   };
//
// Firing goes over a snapshot of the sinks, so a sink may unadvise itself or others while it is
// being called.

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);

struct IConnectionPointContainer;

// One connection: the sink and its cookie. A CONNECTDATA handed out holds a reference on pUnk.
struct CONNECTDATA {
  IUnknown* pUnk = nullptr;
  DWORD dwCookie = 0;
};

struct IEnumConnections : IUnknown {
  static constexpr GUID kIID = MakeGuid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
  using Inherited = IUnknown;

  virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** enumerator) = 0;

protected:
  ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
  static constexpr GUID kIID = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
  using Inherited = IUnknown;

  // The outgoing interface this point calls.
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // Connects `sink` (which must answer the outgoing interface, else CONNECT_E_CANNOTCONNECT);
  // CONNECT_E_ADVISELIMIT when the point takes no more sinks. *cookie is never 0.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie that names no connection.
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** enumerator) = 0;

protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr GUID kIID = MakeGuid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
  using Inherited = IUnknown;

  virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** enumerator) = 0;

protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr GUID kIID = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
  using Inherited = IUnknown;

  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** enumerator) = 0;
  // The point of outgoing interface `iid`; CONNECT_E_NOCONNECTION when the object has none.
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

protected:
  ~IConnectionPointContainer() = default;
};

// The connection point of one outgoing interface. It lives inside its container and counts its
// references on it.
class TConnectionPoint final : public IConnectionPoint {
public:
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  TConnectionPoint(IConnectionPointContainer& container, REFIID iid, std::size_t limit)
      : container_(container), iid_(iid), limit_(limit) {}
  TConnectionPoint(const TConnectionPoint&) = delete;
  TConnectionPoint& operator=(const TConnectionPoint&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return container_.AddRef(); }
  ULONG Release() override { return container_.Release(); }

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** enumerator) override;

  const IID& Iid() const { return iid_; }
  // The sinks connected now (their outgoing interface, as IUnknown).
  std::vector<ComPtr<IUnknown>> Sinks() const;
  // Calls `call` for each sink connected when the call began, through interface I.
  template <class I>
  void ForEachSink(const std::function<void(I&)>& call) const {
    for (const ComPtr<IUnknown>& sink : Sinks())
      if (ComPtr<I> typed = sink.As<I>()) call(*typed);
  }
  // Calls method `id` with `args` (first to last) on every connected dispinterface sink;
  // answers the first failure, after calling all.
  HRESULT FireDispatch(DISPID id, const std::vector<Variant>& args = {}) const;

private:
  struct TConnection {
    DWORD cookie;
    ComPtr<IUnknown> sink;
  };
  IConnectionPointContainer& container_;
  IID iid_;
  std::size_t limit_;
  DWORD next_cookie_ = 0;
  std::vector<TConnection> connections_;
};

// The base of an object with outgoing interfaces: its IConnectionPointContainer over the points
// the object adds.
template <class... Interfaces>
class TEventSource : public TComObject<IConnectionPointContainer, Interfaces...> {
public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** enumerator) override { return EnumPoints(points_, enumerator); }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    for (const auto& p : points_)
      if (p->Iid() == iid) {
        *point = p.get();
        p->AddRef();
        return S_OK;
      }
    return CONNECT_E_NOCONNECTION;
  }

protected:
  // Adds the point of outgoing interface `iid` taking up to `limit` sinks (1 for a single sink).
  TConnectionPoint& AddConnectionPoint(REFIID iid, std::size_t limit = TConnectionPoint::kNoLimit) {
    points_.push_back(std::make_unique<TConnectionPoint>(*this, iid, limit));
    return *points_.back();
  }

private:
  static HRESULT EnumPoints(const std::vector<std::unique_ptr<TConnectionPoint>>& points,
                            IEnumConnectionPoints** enumerator);
  std::vector<std::unique_ptr<TConnectionPoint>> points_;
};

// A snapshot enumerator of connection points (used by TEventSource).
HRESULT MakeConnectionPointEnumerator(const std::vector<IConnectionPoint*>& points, IEnumConnectionPoints** enumerator);

template <class... Interfaces>
HRESULT TEventSource<Interfaces...>::EnumPoints(const std::vector<std::unique_ptr<TConnectionPoint>>& points,
                                                IEnumConnectionPoints** enumerator) {
  std::vector<IConnectionPoint*> list;
  for (const auto& p : points) list.push_back(p.get());
  return MakeConnectionPointEnumerator(list, enumerator);
}

}  // namespace qv
