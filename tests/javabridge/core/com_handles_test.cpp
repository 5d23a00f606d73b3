// The handle table that stands for COM references on the Java side.
#include "javabridge/core/com_handles.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"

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

}  // namespace
}  // namespace qv
