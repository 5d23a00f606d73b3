#include "foundation/heap_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace qv {
namespace {

// AddressSanitizer's allocator takes over from the C library's, whose statistics then stay empty.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

std::uint32_t TagOf(const void* block) {
  std::uint32_t tag;
  std::memcpy(&tag, static_cast<const char*>(block) - 4, 4);
  return tag;
}
std::uint32_t SizeFieldOf(const void* block) {
  std::uint32_t size;
  std::memcpy(&size, static_cast<const char*>(block) - 16, 4);
  return size;
}

// A previous manager that records what reaches it.
struct TPreviousLog {
  std::vector<void*> freed;
  std::vector<std::pair<void*, std::size_t>> reallocated;
};
TPreviousLog* g_log = nullptr;

class HeapMemoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_log = &log_;
    saved_ = HeapMemory::detail::ExchangePrevious({[](std::size_t size) { return std::malloc(size); },
                                                   [](void* block) {
                                                     g_log->freed.push_back(block);
                                                     return 0;
                                                   },
                                                   [](void* block, std::size_t size) {
                                                     g_log->reallocated.emplace_back(block, size);
                                                     return block;
                                                   }});
  }
  void TearDown() override {
    HeapMemory::detail::ExchangePrevious(saved_);
    g_log = nullptr;
  }
  TPreviousLog log_;
  TMemoryManager saved_;
};

TEST_F(HeapMemoryTest, ZeroByteBlockIsAValidTaggedBlock) {
  void* block = HeapMemory::HeapGetMem(0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
  EXPECT_EQ(TagOf(block), HeapMemory::kBlockTag);
  EXPECT_EQ(SizeFieldOf(block), 16u);
  EXPECT_EQ(HeapMemory::HeapFreeMem(block), 0);
  EXPECT_TRUE(log_.freed.empty());
}

TEST_F(HeapMemoryTest, BlocksAreZeroFilledAndGrowingKeepsContentAndZeroFillsTheRest) {
  auto* block = static_cast<unsigned char*>(HeapMemory::HeapGetMem(100));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0) << i;
  std::memset(block, 0xAB, 100);

  auto* grown = static_cast<unsigned char*>(HeapMemory::HeapReallocMem(block, 100000));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(TagOf(grown), HeapMemory::kBlockTag);
  EXPECT_EQ(SizeFieldOf(grown), 100016u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], 0xAB) << i;
  for (int i = 100; i < 100000; ++i) ASSERT_EQ(grown[i], 0) << i;

  auto* shrunk = static_cast<unsigned char*>(HeapMemory::HeapReallocMem(grown, 10));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(SizeFieldOf(shrunk), 26u);
  EXPECT_EQ(shrunk[9], 0xAB);
  EXPECT_EQ(HeapMemory::HeapFreeMem(shrunk), 0);
  EXPECT_TRUE(log_.freed.empty());
  EXPECT_TRUE(log_.reallocated.empty());
}

TEST_F(HeapMemoryTest, ForeignBlocksGoToThePreviousManagerWithTheRequestedSize) {
  void* foreign = std::malloc(64);
  EXPECT_EQ(HeapMemory::HeapReallocMem(foreign, 200), foreign);
  EXPECT_EQ(HeapMemory::HeapFreeMem(foreign), 0);
  ASSERT_EQ(log_.reallocated.size(), 1u);
  EXPECT_EQ(log_.reallocated[0], std::make_pair(foreign, std::size_t{200}));
  EXPECT_EQ(log_.freed, std::vector<void*>{foreign});
  std::free(foreign);
}

TEST_F(HeapMemoryTest, AForeignBlockAtAPageStartAfterAnUnmappedPageIsNotProbed) {
  const long page = ::sysconf(_SC_PAGESIZE);
  auto* area =
      static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(::munmap(area, page), 0);  // the header bytes would lie on this page
  char* block = area + page;
  EXPECT_EQ(HeapMemory::HeapFreeMem(block), 0);  // no fault: handed on
  EXPECT_EQ(HeapMemory::HeapReallocMem(block, 8), block);
  EXPECT_EQ(log_.freed, std::vector<void*>{block});
  EXPECT_EQ(log_.reallocated.size(), 1u);
  ::munmap(block, page);
}

// Foreign blocks are told apart without reading the memory in front of them: a block after a
// page that cannot be read is handed on without a fault, and a block that happens to follow
// this manager's tag is not freed as one of ours.
TEST_F(HeapMemoryTest, ForeignBlocksAreNeverProbedNorTakenForOwnByTheirTag) {
  const long page = ::sysconf(_SC_PAGESIZE);
  auto* area =
      static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(::mprotect(area, page, PROT_NONE), 0);  // mapped, but no byte of it can be read
  char* after_guard = area + page;
  EXPECT_EQ(HeapMemory::HeapFreeMem(after_guard), 0);
  EXPECT_EQ(HeapMemory::HeapReallocMem(after_guard, 8), after_guard);

  // A look-alike header: a size and the tag in the 16 bytes in front of the block.
  char* fake = area + page + 64;
  const std::uint32_t size = 64, tag = HeapMemory::kBlockTag;
  std::memcpy(fake - 16, &size, 4);
  std::memcpy(fake - 4, &tag, 4);
  EXPECT_EQ(HeapMemory::HeapReallocMem(fake, 32), fake);
  EXPECT_EQ(HeapMemory::HeapFreeMem(fake), 0);
  EXPECT_EQ(log_.freed, (std::vector<void*>{after_guard, fake}));
  ASSERT_EQ(log_.reallocated.size(), 2u);
  EXPECT_EQ(log_.reallocated[1], std::make_pair(static_cast<void*>(fake), std::size_t{32}));

  // An own block, moved by growing, is still known; freed twice, it is foreign the second time.
  void* own = HeapMemory::HeapGetMem(8);
  void* moved = HeapMemory::HeapReallocMem(own, 1 << 20);  // large enough to move
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(HeapMemory::HeapFreeMem(moved), 0);
  EXPECT_EQ(log_.freed.size(), 2u);
  EXPECT_EQ(HeapMemory::HeapFreeMem(moved), 0);
  EXPECT_EQ(log_.freed.back(), moved);
  ::munmap(area, 2 * page);
}

// Frees that reach the previous manager while threads share this one.
std::atomic<int> g_foreign_frees{0};

TEST(HeapMemoryThreads, ABlockMovedByGrowingNeverLosesAnotherThreadsBlockFromTheTable) {
  // A block that grows moves (for blocks this large, to new pages), and another thread may be
  // handed its old address at once; that block must still count as the manager's own.
  const TMemoryManager saved = HeapMemory::detail::ExchangePrevious({[](std::size_t size) { return std::malloc(size); },
                                                                     [](void*) {
                                                                       g_foreign_frees.fetch_add(1);
                                                                       return 0;
                                                                     },
                                                                     [](void* block, std::size_t) { return block; }});
  constexpr std::size_t kSize = 40 << 20;
  constexpr int kRounds = 1000;
  std::atomic<bool> go{false};
  auto grower = [&] {
    while (!go.load()) {}
    for (int i = 0; i < kRounds; ++i) {
      void* block = HeapMemory::HeapGetMem(kSize);
      void* grown = HeapMemory::HeapReallocMem(block, kSize + 65536);
      HeapMemory::HeapFreeMem(grown ? grown : block);
    }
  };
  auto taker = [&] {
    while (!go.load()) {}
    for (int i = 0; i < kRounds; ++i) HeapMemory::HeapFreeMem(HeapMemory::HeapGetMem(kSize));
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back(grower);
    threads.emplace_back(taker);
  }
  go = true;
  for (auto& thread : threads) thread.join();
  HeapMemory::detail::ExchangePrevious(saved);
  EXPECT_EQ(g_foreign_frees.load(), 0) << "an own block was handed to the previous manager";
}

TEST_F(HeapMemoryTest, StatisticsCountTheManagersBlocks) {
  const auto before = HeapMemory::GetHeapStatus();
  void* a = HeapMemory::HeapGetMem(1000);
  void* b = HeapMemory::HeapGetMem(24);
  const auto during = HeapMemory::GetHeapStatus();
  EXPECT_EQ(during.ManagerBlocks, before.ManagerBlocks + 2);
  EXPECT_EQ(during.ManagerBytes, before.ManagerBytes + 1016 + 40);
  if (!kUnderAddressSanitizer) {
    EXPECT_GE(during.TotalAllocated, during.ManagerBytes);
    EXPECT_GT(during.TotalAddrSpace, 0u);
  }
  HeapMemory::HeapFreeMem(a);
  HeapMemory::HeapFreeMem(b);
  EXPECT_EQ(HeapMemory::GetHeapStatus().ManagerBlocks, before.ManagerBlocks);
}

TEST(HeapMemoryTable, InstalledWhenTheProgramStarts) {
  // Nobody has called Install: loading the unit did.
  EXPECT_TRUE(HeapMemory::Installed());
  EXPECT_TRUE(IsMemoryManagerSet());
  EXPECT_TRUE(HeapMemory::Install());  // again: nothing changes
  void* block = GetMem(32);
  EXPECT_EQ(TagOf(block), HeapMemory::kBlockTag);
  block = ReallocMem(block, 64);
  EXPECT_EQ(SizeFieldOf(block), 80u);
  FreeMem(block);
  EXPECT_EQ(GetMem(0), nullptr);
  FreeMem(nullptr);
}

TEST(HeapMemoryTable, FailuresOfTheCurrentManagerRaise) {
  const TMemoryManager saved = GetMemoryManager();
  SetMemoryManager({[](std::size_t) -> void* { return nullptr; }, [](void*) { return 1; },
                    [](void*, std::size_t) -> void* { return nullptr; }});
  int dummy = 0;
  EXPECT_THROW(GetMem(10), EOutOfMemory);
  EXPECT_THROW(ReallocMem(&dummy, 10), EOutOfMemory);
  EXPECT_THROW(FreeMem(&dummy), EInvalidPointer);
  EXPECT_THROW(ReallocMem(&dummy, 0), EInvalidPointer);  // size 0 frees
  SetMemoryManager(saved);
}

}  // namespace
}  // namespace qv
