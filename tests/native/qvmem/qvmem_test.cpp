// The size-class allocator over a test installation of 64 MiB, and the library as it ships:
// never installed, registering its path.

#include "native/qvmem/qvmem.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "native/qvmem/mem_manager.h"
#include "platform/registry/registry.h"
#include "tests/support/scratch_folder.h"

namespace qv::qvmem {
namespace {

// 67,108,864 bytes, or 1,024 pages of the 65,536 bytes that the commit tests count in.
constexpr std::size_t kRegion = 64u << 20;

std::uint8_t* Bytes(void* p) { return static_cast<std::uint8_t*>(p); }

// The allocator is reached through free functions and so has one state per process. A fresh region
// per test keeps addresses predictable, and releasing it in TearDown lets a test leave its blocks
// allocated.
class QvmemAllocator : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Install(kRegion)); }
  void TearDown() override { ReleaseRegion(); }

  static std::int32_t Ranges() { return QMemCountOfFreeBlocks(); }
  // The bytes from the first block to the end of the region: all that can ever be free at once. At
  // 64 MiB the difference fits a signed 32-bit value.
  static std::int32_t Area() { return static_cast<std::int32_t>(RegionEnd() - FirstBlock()); }
  static QMemHeapStatus Status() {
    QMemHeapStatus status{};
    QMemGetHeapStatus(&status);
    return status;
  }
};

TEST_F(QvmemAllocator, ASizeGetsTheSmallestPowerOfTwoBlockWithItsHeader) {
  struct Case {
    std::size_t size, block;
    std::int32_t usable;
  };
  // A block must hold the request plus a 4-byte header and is never smaller than 32. So 28 + 4 =
  // 32 still fits the smallest class, while 29 + 4 = 33 goes up to 64. The usable size is the
  // block less its header, not the size asked for.
  const Case cases[] = {{0, 32, 28}, {28, 32, 28}, {29, 64, 60}, {60, 64, 60}, {61, 128, 124}, {100, 128, 124}};
  for (const Case& c : cases) {
    EXPECT_EQ(BlockSize(c.size), c.block) << c.size;
    void* first = ExtGetMem(c.size);
    void* second = ExtGetMem(c.size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QMemSize(first), c.usable) << c.size;
    // Two requests in a row are cut side by side, so the distance between their pointers is the
    // whole block, header included.
    EXPECT_EQ(Bytes(second) - Bytes(first), static_cast<std::ptrdiff_t>(c.block)) << c.size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 4, 0u);
  }
  // Stepping back 4 bytes leads from the pointer to the block's header. The twelve blocks before
  // it are four each of 32, 64 and 128 bytes, so this one starts 896 bytes into the area.
  EXPECT_EQ(Bytes(ExtGetMem(1)) - 4 - FirstBlock(), 2 * (2 * 32 + 2 * 64 + 2 * 128))
      << "blocks are cut from the low end";
  EXPECT_EQ(ExtGetMem(std::size_t{1} << 30), nullptr) << "no block of the region holds it";
}

TEST_F(QvmemAllocator, FreedBlocksMergeWithTheirNeighbours) {
  void* a = ExtGetMem(28);
  void* b = ExtGetMem(28);
  void* c = ExtGetMem(28);
  void* d = ExtGetMem(28);
  // Four blocks cut from the low end leave the rest of the region as the single free range. The
  // counts below start from it.
  ASSERT_EQ(Ranges(), 1);
  const std::int32_t free_before = QMemTotalFree();
  EXPECT_EQ(ExtFreeMem(a), 0);
  EXPECT_EQ(Ranges(), 2) << "alone: a range of its own";
  // b and d are still allocated on both sides, so c cannot merge: a, c and the rest make three.
  EXPECT_EQ(ExtFreeMem(c), 0);
  EXPECT_EQ(Ranges(), 3);
  EXPECT_EQ(ExtFreeMem(b), 0);
  EXPECT_EQ(Ranges(), 2) << "between two ranges: one range, a descriptor back on the stack";
  // The merged a, b and c are only 96 bytes. The largest range is still the rest of the region,
  // behind the four 32-byte blocks.
  EXPECT_EQ(QMemMaxFreeBlock(), static_cast<std::int32_t>(Area() - 4 * 32));
  // d closes the gap between the 96 bytes and the rest, so both ranges and the block become one.
  EXPECT_EQ(ExtFreeMem(d), 0);
  EXPECT_EQ(Ranges(), 1) << "beside the rest of the region: it grows";
  EXPECT_EQ(QMemTotalFree(), free_before + 4 * 32);
  EXPECT_EQ(QMemTotalFree(), Area());
}

TEST_F(QvmemAllocator, AFreedBlockIsTakenByTheNextAllocationOfItsSize) {
  ExtGetMem(60);
  void* middle = ExtGetMem(60);
  ExtGetMem(60);
  ASSERT_EQ(ExtFreeMem(middle), 0);
  // 40 + 4 needs a 64-byte block, the same class as 60. The hole is taken whole in preference to
  // the large range behind it, which leaves one range again.
  EXPECT_EQ(ExtGetMem(40), middle);
  EXPECT_EQ(Ranges(), 1);
}

TEST_F(QvmemAllocator, BadPointersChangeNothing) {
  void* a = ExtGetMem(28);
  void* b = ExtGetMem(100);
  ExtGetMem(28);
  // Fills the 124 usable bytes and no more, so the next header stays intact. The four bytes before
  // b + 8, where a header would stand, now read zero instead of leftover content.
  std::memset(b, 0, 124);
  ASSERT_EQ(ExtFreeMem(a), 0);
  const QMemHeapStatus before = Status();
  int local = 0;
  struct Case {
    const char* name;
    void* pointer;
    std::int32_t freed;
    void* reallocated;
    std::int32_t size;
  };
  // All bits set is the answer of ExtReallocMem for a pointer outside the area. Null is its answer
  // for a pointer inside the area that is no allocated block.
  void* outside = reinterpret_cast<void*>(~std::uintptr_t{0});
  // ExtFreeMem makes the same distinction: -1 inside the area, 1 outside it. QMemSize still reads
  // 28 from the freed block, so its answer does not prove that a block is allocated.
  const Case cases[] = {
      {"freed twice", a, -1, nullptr, 28},
      {"inside a block", Bytes(b) + 8, -1, nullptr, -1},
      {"outside the area", &local, 1, outside, -1},
      {"null", nullptr, 1, outside, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtFreeMem(c.pointer), c.freed) << c.name;
    EXPECT_EQ(ExtReallocMem(c.pointer, 500), c.reallocated) << c.name;
    EXPECT_EQ(QMemSize(c.pointer), c.size) << c.name;
  }
  const QMemHeapStatus after = Status();
  // Comparing the whole record shows a change in any figure, including one made by the failed
  // reallocations.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(QMemSize(b), 124);
}

TEST_F(QvmemAllocator, ReallocationKeepsTheBlockWhereItCan) {
  // The same size class: the same pointer.
  void* a = ExtGetMem(20);
  // 20 and 28 bytes both live in a 32-byte block, so nothing has to change.
  EXPECT_EQ(ExtReallocMem(a, 28), a);
  // Growing into the free range right after it.
  EXPECT_EQ(ExtReallocMem(a, 100), a);
  EXPECT_EQ(QMemSize(a), 124);
  EXPECT_EQ(Ranges(), 1);
  // The fence sits directly behind the grown block, which keeps the space given up below from
  // merging with the rest of the region.
  void* fence = ExtGetMem(28);
  ASSERT_EQ(Bytes(fence), Bytes(a) + 128);
  // Shrinking leaves a free range behind the block, which the next fitting request takes.
  const std::int32_t free_before = QMemTotalFree();
  EXPECT_EQ(ExtReallocMem(a, 20), a);
  EXPECT_EQ(QMemSize(a), 28);
  EXPECT_EQ(Ranges(), 2);
  // Going from 128 to 32 bytes gives back 96.
  EXPECT_EQ(QMemTotalFree(), free_before + 96);
  // The 64-byte block is cut from the start of those 96 bytes, so it is now the direct neighbour
  // of a and blocks its growth in place.
  EXPECT_EQ(ExtGetMem(60), Bytes(a) + 32);
  // No room after it: the block moves with its usable bytes, the old block is freed.
  for (int i = 0; i < 28; ++i) Bytes(a)[i] = static_cast<std::uint8_t>(i + 1);
  void* moved = ExtReallocMem(a, 200);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(Bytes(moved)[i], i + 1);
  EXPECT_EQ(ExtFreeMem(a), -1) << "the old block is free";
  // 200 + 4 rounds up to 256, less the 4-byte header.
  EXPECT_EQ(QMemSize(moved), 252);
}

TEST_F(QvmemAllocator, OnlyRangesOfAtLeast128KBAreDecommitted) {
  // A range of 131,040 bytes (the largest below 131,072 that blocks can make) over the whole
  // page 1, then two fences.
  std::vector<void*> blocks;
  // Halving from 65,536 down to 32 adds up to 131,072 - 32 = 131,040. Asking for 4 bytes less each
  // time makes request and header fill the block exactly.
  for (std::size_t block = 65536; block >= 32; block /= 2) blocks.push_back(ExtGetMem(block - 4));
  void* fence = ExtGetMem(28);
  // This second fence stays allocated to the end. Without it, freeing the first fence would merge
  // with the rest of the region instead of giving a range of exactly 131,072 bytes.
  ExtGetMem(28);
  ASSERT_EQ(Bytes(fence) - 4 - FirstBlock(), 131040);
  // The freed neighbours merge step by step into one range, so the two ranges expected next are
  // this one and the rest of the region.
  for (void* block : blocks) ASSERT_EQ(ExtFreeMem(block), 0);
  ASSERT_EQ(Ranges(), 2);
  ASSERT_TRUE(PageCommitted(1));
  const std::int32_t committed = QMemTotalCommitted();
  EXPECT_EQ(QMemDecommitOverstock(), 0);
  EXPECT_TRUE(PageCommitted(1));
  EXPECT_EQ(QMemTotalCommitted(), committed);

  // The fence freed: 131,072 bytes, and its one whole page goes; the pages it shares stay.
  ASSERT_EQ(ExtFreeMem(fence), 0);
  EXPECT_EQ(QMemDecommitOverstock(), 0);
  EXPECT_FALSE(PageCommitted(1));
  EXPECT_TRUE(PageCommitted(0));
  EXPECT_TRUE(PageCommitted(2));
  EXPECT_EQ(QMemTotalCommitted(), committed - 65536);
  EXPECT_EQ(QMemTotalUncommitted(), QMemTotalAddrSpace() - QMemTotalCommitted());

  // Used again, the page is committed afresh and reads zero.
  std::uint8_t* again = Bytes(ExtGetMem(131068));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(PageCommitted(1));
  std::uint8_t* page1 = RegionBase() + 65536;
  EXPECT_EQ(std::count(page1, page1 + 65536, 0), 65536);
  // The block starts no later than page 1, so the zeros counted above lie inside memory that was
  // handed out.
  EXPECT_LE(again, page1);
}

TEST_F(QvmemAllocator, TheStatisticsAddUp) {
  const QMemHeapStatus fresh = Status();
  EXPECT_EQ(fresh.TotalAddrSpace, kRegion);
  EXPECT_EQ(fresh.TotalCommitted, 65536u) << "the page of the commit map";
  EXPECT_EQ(fresh.TotalUncommitted, kRegion - 65536);
  EXPECT_EQ(fresh.TotalAllocated, 0u);
  EXPECT_EQ(fresh.TotalFree, static_cast<std::uint32_t>(Area()));
  EXPECT_EQ(fresh.MaxFreeBlock, fresh.TotalFree);
  EXPECT_EQ(fresh.CountOfFreeBlocks, 1u);
  // The overhead counts, for each descriptor, one range record and one pointer to a record. It
  // depends on the number of descriptors and not on what is allocated.
  EXPECT_EQ(fresh.Overhead, kDescriptorCount * (sizeof(QMemRange) + sizeof(QMemRange*)));
  EXPECT_EQ(QMemOverhead(), 65536 * 56);
  EXPECT_TRUE(QMemIsInstalled());
  ExtGetMem(1000);
  ExtGetMem(200000);
  const QMemHeapStatus used = Status();
  // 1,000 + 4 fits 1,024, while 200,000 + 4 passes 131,072 and so takes 262,144. Allocated bytes
  // count whole blocks, which is why they add up with the free bytes to the area.
  EXPECT_EQ(used.TotalAllocated, 1024u + 262144u);
  EXPECT_EQ(used.TotalAllocated + used.TotalFree, static_cast<std::uint32_t>(Area()));
  EXPECT_EQ(static_cast<std::int32_t>(used.TotalCommitted), QMemTotalCommitted());
  // The blocks take 263,168 bytes, which is four pages and 1,024 bytes. Starting behind the map in
  // page 0, they reach into page 4.
  EXPECT_EQ(used.TotalCommitted, 5u * 65536) << "pages 0..4 hold the map and the two blocks";
}

TEST_F(QvmemAllocator, WithoutSpareDescriptorsAFreeKeepsTheBlock) {
  void* shrinkable = ExtGetMem(60);
  ExtGetMem(28);  // nothing free right after it
  std::vector<void*> blocks;
  // Twice the descriptor count gives enough blocks to free every other one and still keep an
  // allocated neighbour on both sides of the next.
  for (std::uint32_t i = 0; i < 2 * kDescriptorCount + 2; ++i) blocks.push_back(ExtGetMem(28));
  // Every other block freed: each is a range of its own, until no descriptor is left.
  std::size_t i = 0;
  for (; i < blocks.size(); i += 2) {
    // The rest of the region already uses one descriptor, so the loop stops after one free less
    // than the descriptor count, with blocks[i] still allocated.
    if (Ranges() == static_cast<std::int32_t>(kDescriptorCount)) break;
    ASSERT_EQ(ExtFreeMem(blocks[i]), 0);
  }
  ASSERT_EQ(Ranges(), static_cast<std::int32_t>(kDescriptorCount));
  const QMemHeapStatus before = Status();
  // Both neighbours of this block are allocated, so freeing it would need a descriptor of its own.
  EXPECT_EQ(ExtFreeMem(blocks[i]), -1);
  EXPECT_EQ(QMemSize(blocks[i]), 28) << "the block stays allocated";
  // Shrinking from 64 to 32 bytes would leave a 32-byte range in front of an allocated block,
  // which needs a descriptor too. The call answers null, yet the old block remains valid.
  EXPECT_EQ(ExtReallocMem(shrinkable, 10), nullptr);
  EXPECT_EQ(QMemSize(shrinkable), 60) << "the block keeps its size";
  const QMemHeapStatus after = Status();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // A free that merges needs no descriptor.
  EXPECT_EQ(ExtFreeMem(blocks[1]), 0);
}

TEST_F(QvmemAllocator, EightThreadsKeepTheStatisticsConsistent) {
  std::vector<std::thread> threads;
  std::atomic<int> faults{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &faults] {
      // Seeding with the thread number repeats each thread's choices from run to run; how the
      // threads interleave still varies.
      std::mt19937 engine(t);
      std::vector<std::pair<std::uint8_t*, std::size_t>> held;
      for (int step = 0; step < 4000; ++step) {
        const unsigned choice = engine() % 3;
        if (choice < 2 || held.empty()) {
          const std::size_t size = 1 + engine() % 1000;
          auto* p = Bytes(ExtGetMem(size));
          if (!p) continue;
          // Each thread writes its own value, so a block handed to two threads at once shows up as
          // foreign bytes when it is checked.
          std::memset(p, t + 1, size);
          held.emplace_back(p, size);
        } else {
          const std::size_t at = engine() % held.size();
          auto [p, size] = held[at];
          if (std::count(p, p + size, static_cast<std::uint8_t>(t + 1)) != static_cast<std::ptrdiff_t>(size)) ++faults;
          if (engine() % 2) {
            const std::size_t grown = 1 + engine() % 2000;
            auto* q = Bytes(ExtReallocMem(p, grown));
            // A failed reallocation leaves the old block allocated, so its entry stays in the list
            // unchanged.
            if (!q) continue;
            // The new size may be smaller than the old one, so only the first min(size, grown)
            // bytes have to survive.
            if (std::count(q, q + std::min(size, grown), static_cast<std::uint8_t>(t + 1)) !=
                static_cast<std::ptrdiff_t>(std::min(size, grown)))
              ++faults;
            std::memset(q, t + 1, grown);
            held[at] = {q, grown};
          } else {
            if (ExtFreeMem(p) != 0) ++faults;
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
          }
        }
        if (step % 500 == 0) {
          QMemHeapStatus status{};
          QMemGetHeapStatus(&status);
          // The other threads keep allocating meanwhile. The sums hold only if the record is
          // filled as one consistent picture, not figure by figure between their changes.
          if (status.TotalAllocated + status.TotalFree != static_cast<std::uint32_t>(RegionEnd() - FirstBlock()) ||
              status.TotalCommitted + status.TotalUncommitted != status.TotalAddrSpace)
            ++faults;
        }
      }
      for (auto [p, size] : held)
        if (ExtFreeMem(p) != 0) ++faults;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(QMemTotalAllocated(), 0);
  EXPECT_EQ(Ranges(), 1) << "everything merged back into one range";
}

// --- The library as it ships ------------------------------------------------------------------

class QvmemLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    // RTLD_NOW resolves undefined functions while loading, so a missing one fails here and not at
    // a later call.
    handle_ = ::dlopen(QV_QVMEM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
  }
  void TearDown() override {
    // TearDown also runs after SetUp has failed, when there is no handle to close.
    if (handle_) ::dlclose(handle_);
  }
  template <class F>
  F* Bind(const char* name) {
    // F is a function type such as std::int32_t(). A missing name is recorded as a failure, but
    // the test goes on with a null pointer.
    auto* f = reinterpret_cast<F*>(::dlsym(handle_, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // The registered path under `root`, empty when the key is missing or its hive unreadable.
  static std::string StoredPath(HKEY root) {
    try {
      TRegistry registry;
      registry.SetRootKey(root);
      if (!registry.OpenKeyReadOnly(kKey)) return "";
      return registry.ReadString("Path");
    } catch (const std::exception&) {
      return "";
    }
  }
  static bool KeyExists(HKEY root) {
    try {
      TRegistry registry;
      registry.SetRootKey(root);
      return registry.KeyExists(kKey);
    } catch (const std::exception&) {
      return false;
    }
  }
  static constexpr const char* kKey = "\\Software\\Quorvia, Inc.\\Memory";
  std::string LibraryPath() {
    char resolved[PATH_MAX];
    // Resolves links and relative parts, since the stored path is compared as text.
    return ::realpath(QV_QVMEM_LIBRARY, resolved) ? resolved : "";
  }
  void* handle_ = nullptr;
};

TEST_F(QvmemLibrary, NeverInstalledItAnswersTheNotInstalledValues) {
  for (const char* name :
       {"QMemTotalAddrSpace", "QMemTotalCommitted", "QMemTotalUncommitted", "QMemTotalAllocated", "QMemTotalFree",
        "QMemMaxFreeBlock", "QMemCountOfFreeBlocks", "QMemOverhead", "QMemDecommitOverstock"}) {
    auto* figure = Bind<std::int32_t()>(name);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure(), -1) << name;
  }
  QMemHeapStatus status;
  // The filler makes sure that the zeros checked below were written by the call and were not there
  // by chance.
  std::memset(&status, 0xAB, sizeof status);
  Bind<void(QMemHeapStatus*)>("QMemGetHeapStatus")(&status);
  const QMemHeapStatus zeros{};
  EXPECT_EQ(std::memcmp(&status, &zeros, sizeof status), 0);
  EXPECT_FALSE(Bind<bool()>("QMemIsInstalled")());
  int local = 0;
  EXPECT_EQ(Bind<void*(std::size_t)>("ExtGetMem")(16), nullptr);
  // Without a region the pointer calls answer as they do for a pointer outside the area: 1, all
  // bits set and -1.
  EXPECT_EQ(Bind<std::int32_t(void*)>("ExtFreeMem")(&local), 1);
  EXPECT_EQ(Bind<void*(void*, std::size_t)>("ExtReallocMem")(&local, 8), reinterpret_cast<void*>(~std::uintptr_t{0}));
  EXPECT_EQ(Bind<std::int32_t(void*)>("QMemSize")(&local), -1);
}

// Registration goes to the machine hive, or to the user's when the machine's cannot be
// written; unregistration removes the key where it opens first.
TEST_F(QvmemLibrary, RegistrationWritesThePathIntoTheFirstHiveThatTakesIt) {
  testing_support::TScratchFolder scratch;
  // With an empty scratch path, the folders named below would lie directly under the root of the
  // file system.
  ASSERT_FALSE(scratch.Path().empty());
  ::unsetenv("QUORVIA_REGISTRY_DIR");
  ::setenv("XDG_CONFIG_HOME", (scratch.Path() + "/config").c_str(), 1);
  const std::string blocker = scratch.Path() + "/not-a-folder";
  // A regular file in the middle of the path stops any folder from being created beneath it, even
  // for root, whom missing permissions would not stop.
  std::ofstream(blocker) << "a file";
  struct Case {
    const char* name;
    std::string machine_folder;
    HKEY written;
  };
  const Case cases[] = {
      {"machine hive", scratch.Path() + "/machine", HKEY_LOCAL_MACHINE},
      {"machine hive cannot exist", blocker + "/machine", HKEY_CURRENT_USER},
  };
  auto* register_server = Bind<HRESULT()>("DllRegisterServer");
  auto* unregister_server = Bind<HRESULT()>("DllUnregisterServer");
  for (const Case& c : cases) {
    ::setenv("QUORVIA_MACHINE_REGISTRY_DIR", c.machine_folder.c_str(), 1);
    ASSERT_EQ(register_server(), S_OK) << c.name;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      const std::string path = StoredPath(root);
      // The other hive has to read empty, so a registration that wrote to both would fail here.
      EXPECT_EQ(path, root == c.written ? LibraryPath() : "") << c.name;
    }
    ASSERT_EQ(unregister_server(), S_OK) << c.name;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) EXPECT_FALSE(KeyExists(root)) << c.name;
  }
  // Both hives hold the key: unregistration removes the machine's only.
  ::setenv("QUORVIA_MACHINE_REGISTRY_DIR", (scratch.Path() + "/machine").c_str(), 1);
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    TRegistry registry;
    registry.SetRootKey(root);
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteString("Path", "old");
  }
  ASSERT_EQ(unregister_server(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER));
}

}  // namespace
}  // namespace qv::qvmem
