// The handle table that stands for COM references on the Java side.
#include "javabridge/core/com_handles.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"

namespace qv {
namespace {

class TCounted : public TComObject<IUnknown> {
public:
  // The references held on `object` besides the caller's.
  static ULONG Others(IUnknown* object) {
    object->AddRef();
    return object->Release() - 1;
  }
};

// The code a call on `handle` is refused with, S_OK when it is not.
template <class Call>
HRESULT RefusalOf(Call&& call) {
  try {
    call();
    return S_OK;
  } catch (const EOleSysError& error) {
    EXPECT_STREQ(error.what(), "Invalid COM handle");
    return error.ErrorCode();
  }
}

TEST(ComHandles, AHandleOwnsItsReferencesUntilItsCountIsSpent) {
  const ComPtr<TCounted> object = MakeComObject<TCounted>();
  const ULONG alone = TCounted::Others(object.Get());
  const TComHandle handle = MakeComHandle(object.Get());
  EXPECT_NE(handle, 0);
  EXPECT_EQ(TCounted::Others(object.Get()), alone + 1);
  EXPECT_EQ(ComHandleObject(handle).Get(), static_cast<IUnknown*>(object.Get()));

  AddRefComHandle(handle);
  EXPECT_EQ(TCounted::Others(object.Get()), alone + 2);
  ReleaseComHandle(handle);
  EXPECT_TRUE(IsLiveComHandle(handle));
  ReleaseComHandle(handle);
  EXPECT_EQ(TCounted::Others(object.Get()), alone);
  EXPECT_FALSE(IsLiveComHandle(handle));

  // A freed handle is refused for every use, and its slot's next handle is another number.
  EXPECT_EQ(RefusalOf([&] { ComHandleObject(handle); }), E_HANDLE);
  EXPECT_EQ(RefusalOf([&] { ReleaseComHandle(handle); }), E_HANDLE);
  EXPECT_EQ(RefusalOf([&] { AddRefComHandle(handle); }), E_HANDLE);
  const TComHandle next = MakeComHandle(object.Get());
  EXPECT_NE(next, handle);
  EXPECT_EQ(RefusalOf([&] { ComHandleObject(handle); }), E_HANDLE);
  ReleaseComHandle(next);
}

TEST(ComHandles, TakingAHandleHandsOneReferenceOverAndFreesIt) {
  const ComPtr<TCounted> object = MakeComObject<TCounted>();
  const ULONG alone = TCounted::Others(object.Get());
  const TComHandle handle = MakeComHandle(object.Get());
  AddRefComHandle(handle);
  {
    const ComPtr<IUnknown> taken = TakeComHandle(handle);
    EXPECT_EQ(TCounted::Others(object.Get()), alone + 1) << "only the taken reference is left";
    EXPECT_FALSE(IsLiveComHandle(handle));
  }
  EXPECT_EQ(TCounted::Others(object.Get()), alone);
}

TEST(ComHandles, ForgedNumbersAreRefused) {
  const ComPtr<TCounted> object = MakeComObject<TCounted>();
  const TComHandle handle = MakeComHandle(object.Get());
  for (TComHandle forged : {0, -1, 1 << 30, handle + 1, handle ^ (1 << 25), 0x7FFFFFFF}) {
    SCOPED_TRACE(forged);
    if (forged == handle) continue;
    EXPECT_EQ(RefusalOf([&] { ComHandleObject(forged); }), E_HANDLE);
  }
  EXPECT_EQ(ComHandleObjectOrNull(0).Get(), nullptr);
  ReleaseComHandle(handle);
}

TEST(ComHandles, HandlesMadeAndFreedOnFourThreadsStayUnique) {
  const ComPtr<TCounted> object = MakeComObject<TCounted>();
  const ULONG alone = TCounted::Others(object.Get());
  constexpr int kRounds = 2000;
  std::vector<std::vector<TComHandle>> live(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const TComHandle kept = MakeComHandle(object.Get());
        const TComHandle freed = MakeComHandle(object.Get());
        ReleaseComHandle(freed);
        live[t].push_back(kept);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<TComHandle> seen;
  for (const auto& handles : live)
    for (TComHandle handle : handles) EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " twice";
  EXPECT_EQ(seen.size(), 4u * kRounds);
  EXPECT_EQ(TCounted::Others(object.Get()), alone + 4 * kRounds);
  for (TComHandle handle : seen) ReleaseComHandle(handle);
  EXPECT_EQ(TCounted::Others(object.Get()), alone);
}

TEST(ComHandles, AHandleKnowsTheInterfaceItWasMadeFor) {
  constexpr GUID kFace = MakeGuid("{5D1E0F3A-7B2C-4D8E-9F10-A2B3C4D5E6F7}");
  const ComPtr<TCounted> object = MakeComObject<TCounted>();
  const TComHandle told = MakeComHandle(object.Get(), kFace);
  const TComHandle untold = MakeComHandle(object.Get());
  {
    const TComHandleBorrow a(told);
    const TComHandleBorrow b(untold);
    EXPECT_EQ(a.Object(), static_cast<IUnknown*>(object.Get()));
    EXPECT_EQ(a.Iid(), kFace);
    EXPECT_EQ(b.Iid(), GUID_NULL);
  }
  ReleaseComHandle(told);
  // A slot made again forgets the interface of its earlier handle.
  const TComHandle again = MakeComHandle(object.Get());
  EXPECT_EQ(TComHandleBorrow(again).Iid(), GUID_NULL);
  ReleaseComHandle(again);
  ReleaseComHandle(untold);
  EXPECT_EQ(RefusalOf([&] { TComHandleBorrow stale(told); }), E_HANDLE);
}

// A handle freed while a call borrows it: the handle is refused at once, the object keeps one
// reference until the borrow ends, and the slot is reused only after that.
TEST(ComHandles, ABorrowedObjectOutlivesTheFreeingOfItsHandle) {
  struct Case {
    const char* name;
    ULONG extra;  // references the entry holds beyond its first
    bool take;    // TakeComHandle instead of releasing every reference
  };
  for (const Case& c : {Case{"released", 0, false}, Case{"released twice", 1, false}, Case{"taken", 0, true},
                        Case{"taken with two references", 1, true}}) {
    SCOPED_TRACE(c.name);
    const ComPtr<TCounted> object = MakeComObject<TCounted>();
    const ULONG alone = TCounted::Others(object.Get());
    const TComHandle handle = MakeComHandle(object.Get());
    for (ULONG i = 0; i < c.extra; ++i) AddRefComHandle(handle);
    ComPtr<IUnknown> taken;
    {
      const TComHandleBorrow borrow(handle);
      if (c.take) {
        taken = TakeComHandle(handle);
        EXPECT_EQ(taken.Get(), borrow.Object());
      } else {
        for (ULONG i = 0; i < c.extra; ++i) ReleaseComHandle(handle);
        EXPECT_EQ(ReleaseComHandle(handle), 1u) << "the borrower's reference";
      }
      EXPECT_FALSE(IsLiveComHandle(handle));
      EXPECT_EQ(RefusalOf([&] { ComHandleObject(handle); }), E_HANDLE);
      EXPECT_EQ(TCounted::Others(object.Get()), alone + (c.take ? 2 : 1));
      // The slot is not reused while borrowed: a new handle goes elsewhere.
      const TComHandle meanwhile = MakeComHandle(object.Get());
      EXPECT_NE(meanwhile & 0xFFFFF, handle & 0xFFFFF);
      ReleaseComHandle(meanwhile);
    }
    EXPECT_EQ(TCounted::Others(object.Get()), alone + (c.take ? 1 : 0));
    taken = nullptr;
    EXPECT_EQ(TCounted::Others(object.Get()), alone);
    EXPECT_EQ(RefusalOf([&] { TComHandleBorrow stale(handle); }), E_HANDLE);
  }
}

// Readers on three threads borrow and read handles that a fourth thread makes and frees without
// pause (each handle lives while seven more are made): each read is either refused or meets its
// own live object, and every object goes once.
TEST(ComHandles, ReadersWithoutTheLockNeverMeetAFreedObject) {
  static std::atomic<int> alive{0};
  class TMarked : public TComObject<IUnknown> {
  public:
    TMarked() { alive.fetch_add(1); }
    ~TMarked() override {
      mark.store(0);
      alive.fetch_sub(1);
    }
    std::atomic<std::uint32_t> mark{0x5EA5EA5E};
  };
  constexpr int kRounds = 20000;
  constexpr int kRing = 8;
  std::array<std::atomic<TComHandle>, kRing> ring{};
  std::atomic<int> started{0};
  std::atomic<bool> done{false};
  std::atomic<int> met{0};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      started.fetch_add(1);
      for (unsigned n = t; !done.load(); ++n) {
        const TComHandle handle = ring[n % kRing].load();
        if (handle == 0) continue;
        try {
          const TComHandleBorrow borrow(handle);
          if (static_cast<TMarked*>(borrow.Object())->mark.load() != 0x5EA5EA5E) bad.fetch_add(1);
          const ComPtr<IUnknown> held = ComHandleObject(handle);
          met.fetch_add(1);
        } catch (const EOleSysError& error) {
          if (error.ErrorCode() != E_HANDLE) bad.fetch_add(1);
        }
      }
    });
  }
  while (started.load() < 3) std::this_thread::yield();
  auto free = [](TComHandle handle, int round) {
    if (handle == 0) return;
    if (round % 2 == 0)
      ReleaseComHandle(handle);
    else
      TakeComHandle(handle);
  };
  // At least kRounds handles, and on until the readers met a thousand live objects (a loaded
  // machine may leave them unscheduled for a while), for at most ten seconds.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < kRounds || (met.load() < 1000 && std::chrono::steady_clock::now() < give_up); ++i)
    free(ring[i % kRing].exchange(MakeComHandle(MakeComObject<TMarked>().Get())), i);
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  for (int i = 0; i < kRing; ++i) free(ring[i].exchange(0), i);
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GE(met.load(), 1000) << "the readers met too few live objects";
  EXPECT_EQ(alive.load(), 0) << "an object was never released";
}

}  // namespace
}  // namespace qv
