// Compound storages on libgsf: what is written reads back (here and in an independent reader),
// and damaged files are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/storage/storage.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

// Builds one fixed tree of streams and storages with FillTree, commits it to a file or a memory
// stream, reopens it and has CheckTree compare class ids and texts. The two helpers are a pair: a
// name, text or class changed in one must change in the other, and the olefile listing and the
// byte patches also rely on the tree's names. Each writing root lives in an inner block, so that
// its reference is dropped before the same bytes are opened again. The remaining tests work at the
// edges, with refused element names and with images that are cut short or patched.
constexpr CLSID kRootClass = MakeGuid("{11223344-5566-7788-99AA-BBCCDDEEFF00}");
constexpr CLSID kInnerClass = MakeGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// ASSERT_EQ leaves only this helper, not the test that called it: a failed write is recorded, and
// the rest of the tree is still attempted.
void PutStream(IStorage* storage, const std::string& name, const std::string& text) {
  ComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE, stream.Put()), S_OK) << name;
  ASSERT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr), S_OK);
}

// Any failure to open becomes the text "<missing>", so a caller needs just one comparison. An
// empty stream gives "" and so stays distinct from an absent one.
std::string StreamText(IStorage* storage, const std::string& name) {
  ComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(name, STGM_READ, stream.Put()))) return "<missing>";
  const std::vector<std::uint8_t> bytes = ReadAllBytes(stream.Get());
  return std::string(bytes.begin(), bytes.end());
}

// A tree with a large stream (more than one big sector chain), a small one, an empty one and a
// sub-storage with its own class.
void FillTree(IStorage* root) {
  ASSERT_EQ(root->SetClass(kRootClass), S_OK);
  PutStream(root, "small", "abc");
  PutStream(root, "empty", "");
  // These 70003 bytes would fill 137 sectors of 512 bytes, more than the 128 entries one FAT
  // sector of that size holds. The "end" tail shows up a chain that is cut short or misordered at
  // its last bytes.
  PutStream(root, "large", std::string(70000, 'x') + "end");
  ComPtr<IStorage> inner;
  ASSERT_EQ(root->CreateStorage("inner", STGM_READWRITE, inner.Put()), S_OK);
  ASSERT_EQ(inner->SetClass(kInnerClass), S_OK);
  // The name has letters outside ASCII, so it must survive the conversion to the UTF-16 of the
  // directory and back.
  PutStream(inner.Get(), "Ünïcode name", "inside");
}

void CheckTree(IStorage* root) {
  STATSTG stat;
  // STATFLAG_NONAME leaves the name out of the answer, so there is no name to release and the same
  // struct can serve again for the inner storage.
  ASSERT_EQ(root->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.clsid, kRootClass);
  EXPECT_EQ(StreamText(root, "small"), "abc");
  EXPECT_EQ(StreamText(root, "empty"), "");
  EXPECT_EQ(StreamText(root, "large"), std::string(70000, 'x') + "end");
  ComPtr<IStorage> inner;
  ASSERT_EQ(root->OpenStorage("inner", STGM_READ, inner.Put()), S_OK);
  ASSERT_EQ(inner->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.clsid, kInnerClass);
  EXPECT_EQ(StreamText(inner.Get(), "Ünïcode name"), "inside");
}

TEST(CompoundFileTest, ATreeCommittedToAFileReadsBackWithItsClassIds) {
  testing_support::TScratchFolder scratch;
  const std::string path = scratch.Path() + "/tree.cfb";
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE, root.Put()), S_OK);
    FillTree(root.Get());
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  EXPECT_EQ(StgIsStorageFile(path), S_OK);
  ComPtr<IStorage> again;
  ASSERT_EQ(StgOpenStorage(path, STGM_READ, again.Put()), S_OK);
  CheckTree(again.Get());

  // A read-only storage refuses every change.
  ComPtr<IStream> refused;
  EXPECT_EQ(again->CreateStream("new", STGM_READWRITE, refused.Put()), STG_E_ACCESSDENIED);
  EXPECT_EQ(again->DestroyElement("small"), STG_E_ACCESSDENIED);
  EXPECT_EQ(again->OpenStream("small", STGM_READWRITE, refused.Put()), STG_E_ACCESSDENIED);
  EXPECT_EQ(again->Commit(STGC_DEFAULT), STG_E_ACCESSDENIED);
}

TEST(CompoundFileTest, AnIndependentReaderSeesTheStreamsWeWrite) {
  testing_support::TScratchFolder scratch;
  const std::string path = scratch.Path() + "/tree.cfb";
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE, root.Put()), S_OK);
    FillTree(root.Get());
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  const std::string script = scratch.Path() + "/list.py";
  // The temporary ofstream is destroyed at the end of this statement, which flushes and closes the
  // script before Python starts. Exit code 77 sets a missing module apart from a script that
  // fails, since an uncaught Python exception exits with 1.
  std::ofstream(script) << "import sys\ntry:\n    import olefile\nexcept ImportError:\n    sys.exit(77)\n"
                           "ole = olefile.OleFileIO(sys.argv[1])\n"
                           "for entry in sorted('/'.join(e) for e in ole.listdir()):\n"
                           "    print(entry, ole.get_size(entry))\n"
                           "print('inner', ole.getclsid('inner'))\n";
  const std::string listing = scratch.Path() + "/listing.txt";
  // std::system answers with a wait status, not an exit code, so the 77 has to be unpacked with
  // WEXITSTATUS. A plain 0 does mean a normal exit with code 0.
  const int status = std::system((std::string(QV_PYTHON) + " " + script + " " + path + " > " + listing).c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "python3-olefile is not installed";
  ASSERT_EQ(status, 0);
  // listdir names streams and not storages, so "inner" shows up just as a path prefix and its
  // class id is printed separately. The size of "large" is 70000 + 3.
  EXPECT_EQ(testing_support::FileBytes(listing),
            "empty 0\ninner/Ünïcode name 6\nlarge 70003\nsmall 3\ninner 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n");
}

TEST(CompoundFileTest, AStorageOverAStreamCommitsIntoTheStream) {
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream({}, stream.Put()), S_OK);
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateStorageOnStream(stream.Get(), STGM_READWRITE, root.Put()), S_OK);
    FillTree(root.Get());
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  ComPtr<IStorage> again;
  // No Seek comes before this call: the open has to succeed from whatever position the commit left
  // the stream at.
  ASSERT_EQ(StgOpenStorageOnStream(stream.Get(), STGM_READWRITE, again.Put()), S_OK);
  CheckTree(again.Get());

  // Changes reach the stream only with Commit; the bytes of StorageToBytes are the same tree.
  ASSERT_EQ(again->DestroyElement("small"), S_OK);
  ASSERT_EQ(again->RenameElement("empty", "renamed"), S_OK);
  std::vector<std::uint8_t> image;
  // The removal and the rename have not been committed at this point, so the image must be taken
  // from the storage's current state and not from the stream beneath it.
  ASSERT_EQ(StorageToBytes(again.Get(), image), S_OK);
  ComPtr<IStream> copy;
  ASSERT_EQ(CreateMemoryStream(image, copy.Put()), S_OK);
  ComPtr<IStorage> reread;
  ASSERT_EQ(StgOpenStorageOnStream(copy.Get(), STGM_READ, reread.Put()), S_OK);
  EXPECT_EQ(StreamText(reread.Get(), "small"), "<missing>");
  // A lost rename would read "<missing>" here; the empty text proves that the element exists under
  // its new name.
  EXPECT_EQ(StreamText(reread.Get(), "renamed"), "");
  EXPECT_EQ(StreamText(reread.Get(), "large"), std::string(70000, 'x') + "end");
}

TEST(CompoundFileTest, ElementNamesAndCollisionsAreChecked) {
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream({}, stream.Put()), S_OK);
  ComPtr<IStorage> root;
  ASSERT_EQ(StgCreateStorageOnStream(stream.Get(), STGM_READWRITE, root.Put()), S_OK);
  struct TCase {
    std::string name;
    HRESULT expected;
  };
  // A directory entry has room for 32 UTF-16 units including the terminating zero, hence 31
  // characters pass and 32 are refused.
  const TCase cases[] = {
      {"", STG_E_INVALIDNAME},      {"a/b", STG_E_INVALIDNAME},
      {"a\\b", STG_E_INVALIDNAME},  {"a:b", STG_E_INVALIDNAME},
      {"a!b", STG_E_INVALIDNAME},   {std::string(32, 'n'), STG_E_INVALIDNAME},
      {std::string(31, 'n'), S_OK}, {"plain", S_OK},
  };
  for (const TCase& c : cases) {
    ComPtr<IStream> made;
    EXPECT_EQ(root->CreateStream(c.name, STGM_READWRITE, made.Put()), c.expected) << c.name;
  }
  ComPtr<IStream> again;
  EXPECT_EQ(root->CreateStream("plain", STGM_READWRITE, again.Put()), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->CreateStream("plain", STGM_CREATE | STGM_READWRITE, again.Put()), S_OK);
  ComPtr<IStorage> not_a_storage;
  // "plain" exists, but as a stream, and asking for a storage of that name counts as not found.
  EXPECT_EQ(root->OpenStorage("plain", STGM_READ, not_a_storage.Put()), STG_E_FILENOTFOUND);
}

TEST(CompoundFileTest, DamagedAndForeignBytesAreRefused) {
  ComPtr<IStream> good;
  ASSERT_EQ(CreateMemoryStream({}, good.Put()), S_OK);
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateStorageOnStream(good.Get(), STGM_READWRITE, root.Put()), S_OK);
    FillTree(root.Get());
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  ASSERT_EQ(good->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  const std::vector<std::uint8_t> image = ReadAllBytes(good.Get());
  std::vector<std::uint8_t> header_only(image.begin(), image.begin() + 512);
  std::vector<std::uint8_t> bad_fat = image;
  // The sector number of the first FAT sector (header offset 0x4C) points far past the end.
  bad_fat[0x4C] = bad_fat[0x4D] = bad_fat[0x4E] = 0xFF;
  // Stored low byte first, FF FF FF 0F is sector 0x0FFFFFFF. With 512-byte sectors that lies about
  // 128 GiB into the file, yet it is still an ordinary sector number and not one of the format's
  // reserved markers.
  bad_fat[0x4F] = 0x0F;
  // The directory entry of "small" renamed to "large" (the same length): two streams of one name.
  std::vector<std::uint8_t> twins = image;
  // Directory names are UTF-16 with the low byte first, so a zero follows each letter.
  const std::uint8_t small_name[] = {'s', 0, 'm', 0, 'a', 0, 'l', 0, 'l', 0};
  const auto at = std::search(twins.begin(), twins.end(), std::begin(small_name), std::end(small_name));
  // Without a match the copy below would write past the end of the vector.
  ASSERT_NE(at, twins.end());
  const std::uint8_t large_name[] = {'l', 0, 'a', 0, 'r', 0, 'g', 0, 'e', 0};
  std::copy(std::begin(large_name), std::end(large_name), at);
  struct TCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    HRESULT expected;
  };
  // The expected codes split on the signature: bytes that lack it are no compound file at all,
  // while bytes that carry it but cannot be followed further are a corrupt one.
  const TCase cases[] = {
      {"empty", {}, STG_E_INVALIDHEADER},
      {"text", Bytes("just some text, no compound file"), STG_E_INVALIDHEADER},
      {"signature only", std::vector<std::uint8_t>(kCompoundFileSignature, kCompoundFileSignature + 8),
       STG_E_DOCFILECORRUPT},
      {"header only", header_only, STG_E_DOCFILECORRUPT},
      {"FAT past the end", bad_fat, STG_E_DOCFILECORRUPT},
      {"two elements of one name", twins, STG_E_DOCFILECORRUPT},
  };
  for (const TCase& c : cases) {
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(c.bytes, stream.Put()), S_OK);
    ComPtr<IStorage> storage;
    EXPECT_EQ(StgOpenStorageOnStream(stream.Get(), STGM_READ, storage.Put()), c.expected) << c.what;
    EXPECT_FALSE(storage) << c.what;
  }
}

}  // namespace
}  // namespace qv
