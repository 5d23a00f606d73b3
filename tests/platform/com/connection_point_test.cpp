/*
 * Checks how a source's events reach the sinks connected to it, and how connections are limited,
 * listed and ended. The source owns two connection points, one of them limited to a single sink. A
 * test finds a point by its interface id and passes a sink to Advise, then keeps the cookie, which
 * Unadvise needs later. Fired events arrive in the sink's Invoke, which records them for the
 * checks and can run a callback in the middle of the delivery.
 */
#include "platform/com/connection_point.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/com/dispatch.h"

namespace qv {
namespace {

constexpr GUID kEventsIid = MakeGuid("{0C4F6E10-5A3B-4C11-8E2D-6B7A9C0D1E01}");
constexpr GUID kSingleIid = MakeGuid("{0C4F6E10-5A3B-4C11-8E2D-6B7A9C0D1E02}");

// A dispinterface sink of both outgoing interfaces; `on_call` runs inside each event.
class TSink : public TComObject<IDispatch> {
public:
  // The sink offers no type information and knows no names, so an event is identified by its
  // DISPID alone.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*, UINT*) override {
    calls.push_back(id);
    // Arguments travel last first, so the highest index holds the first one. With the single
    // argument "M-1", cArgs is 1 and index 0 is read.
    if (params->cArgs) last_arg = params->rgvarg[params->cArgs - 1];
    // Runs after the event has been recorded, so a callback that disconnects this sink does not
    // lose the call.
    if (on_call) on_call();
    return S_OK;
  }
  std::vector<DISPID> calls;
  Variant last_arg;
  std::function<void()> on_call;

protected:
  // Both event interfaces are dispinterfaces, so each is answered with the IDispatch pointer. The
  // pointer handed out carries its own reference, which the caller must release.
  HRESULT QueryOtherInterface(REFIID iid, void** object) override {
    if (!(iid == kEventsIid) && !(iid == kSingleIid)) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
};

class TSource : public TEventSource<> {
public:
  TSource() {
    events = &AddConnectionPoint(kEventsIid);
    // The second argument is the largest number of connections: 1 makes a second Advise fail with
    // CONNECT_E_ADVISELIMIT.
    single = &AddConnectionPoint(kSingleIid, 1);
  }
  // Plain pointers to the points made in the constructor; they hold no reference and serve to fire
  // events directly.
  TConnectionPoint* events;
  TConnectionPoint* single;
};

// A sink of no outgoing interface.
class TStranger : public TComObject<IUnknown> {};

ComPtr<IConnectionPoint> Find(TSource& source, REFIID iid) {
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(source.FindConnectionPoint(iid, point.Put()), S_OK);
  return point;
}

TEST(ConnectionPoints, TwoSinksGetEveryEventAndMayUnadviseWhileFiring) {
  auto source = MakeComObject<TSource>();
  ComPtr<IConnectionPoint> point = Find(*source, kEventsIid);
  auto first = MakeComObject<TSink>();
  auto second = MakeComObject<TSink>();
  DWORD first_cookie = 0, second_cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(first.Get()), &first_cookie), S_OK);
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(second.Get()), &second_cookie), S_OK);
  EXPECT_NE(first_cookie, second_cookie);

  // The first sink disconnects both while the first event is delivered; the event still reaches
  // the second (the snapshot), the next one reaches nobody.
  first->on_call = [&] {
    EXPECT_EQ(point->Unadvise(first_cookie), S_OK);
    EXPECT_EQ(point->Unadvise(second_cookie), S_OK);
  };
  // Both Unadvise calls happen inside this one, while the second sink has yet to be served.
  EXPECT_EQ(source->events->FireDispatch(7, {Variant("M-1")}), S_OK);
  EXPECT_EQ(first->calls, std::vector<DISPID>{7});
  EXPECT_EQ(second->calls, std::vector<DISPID>{7});
  EXPECT_EQ(second->last_arg.ToString(), "M-1");
  // Cleared before the next event, because the callback expects both cookies to be still
  // connected.
  first->on_call = nullptr;
  source->events->FireDispatch(8);
  EXPECT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(point->Unadvise(first_cookie), CONNECT_E_NOCONNECTION);
}

TEST(ConnectionPoints, LimitsRefusalsAndEnumerators) {
  auto source = MakeComObject<TSource>();
  ComPtr<IConnectionPoint> single = Find(*source, kSingleIid);
  auto sink = MakeComObject<TSink>();
  auto stranger = MakeComObject<TStranger>();
  DWORD cookie = 0, other = 0;
  // A refused sink takes up no place: the Advise that follows still gets the only one.
  EXPECT_EQ(single->Advise(static_cast<IUnknown*>(stranger.Get()), &cookie), CONNECT_E_CANNOTCONNECT);
  ASSERT_EQ(single->Advise(static_cast<IDispatch*>(sink.Get()), &cookie), S_OK);
  // The limit counts connections, not different sinks, so the same sink is refused a second time.
  EXPECT_EQ(single->Advise(static_cast<IDispatch*>(sink.Get()), &other), CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(single->Unadvise(cookie + 100), CONNECT_E_NOCONNECTION);

  ComPtr<IConnectionPoint> none;
  EXPECT_EQ(source->FindConnectionPoint(GUID_NULL, none.Put()), CONNECT_E_NOCONNECTION);
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(single->GetConnectionPointContainer(container.Put()), S_OK);
  // Interface pointers to one object can differ in value, so identity is compared through
  // SameObject.
  EXPECT_TRUE(SameObject(container.Get(), static_cast<IConnectionPointContainer*>(source.Get())));

  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(single->EnumConnections(connections.Put()), S_OK);
  CONNECTDATA data[2];
  ULONG fetched = 0;
  // Two are asked for and one exists, so Next returns S_FALSE and still delivers that one.
  EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data[0].dwCookie, cookie);
  EXPECT_TRUE(SameObject(data[0].pUnk, static_cast<IDispatch*>(sink.Get())));
  // Next hands out each pUnk with a reference that belongs to the caller.
  data[0].pUnk->Release();

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(source->EnumConnectionPoints(points.Put()), S_OK);
  IConnectionPoint* got[3] = {};
  EXPECT_EQ(points->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  IID iid;
  // Points are listed in the order they were added, so index 1 is the limited one.
  got[1]->GetConnectionInterface(&iid);
  EXPECT_TRUE(iid == kSingleIid);
  for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
  // The walk above reached the end, so there is nothing left to skip.
  EXPECT_EQ(points->Skip(1), S_FALSE);
}

}  // namespace
}  // namespace qv
