// Messages on storage: the layout we write is the public one, large values take the stream
// path, named properties survive a save, damaged layouts are refused.
#include "platform/mapi/message_on_storage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/mapi/mapi_text.h"
#include "tests/platform/mapi/message_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::NumberProp;
using testing_support::StorageOver;
using testing_support::TextProp;
using testing_support::WriteMessage;

// Deleter for unique_ptr: buffers handed out by the MAPI calls must go back through
// MAPIFreeBuffer, not delete.
struct TMapiFree {
  void operator()(void* p) const { MAPIFreeBuffer(p); }
};

// A message over `bytes`, and its session.
class TOpened {
public:
  explicit TOpened(const std::vector<std::uint8_t>& bytes) : storage_(StorageOver(bytes)) {
    EXPECT_EQ(OpenIMsgSession(nullptr, 0, &session_), S_OK);
    // The result is kept rather than asserted, because an ASSERT in a constructor could not stop
    // the test. Each test checks hr() before it uses the message.
    hr_ = OpenIMsgOnIStg(session_, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, nullptr,
                         storage_.Get(), nullptr, 0, 0, message_.Put());
  }
  // The message must be released while its session is still open, so it is reset by hand here;
  // left to member destruction, it would go only after CloseIMsgSession. storage_ is declared
  // first and so outlives both.
  ~TOpened() {
    message_.Reset();
    CloseIMsgSession(session_);
  }
  HRESULT hr() const { return hr_; }
  IMessage* operator->() const { return message_.Get(); }
  IMessage* Get() const { return message_.Get(); }
  IStorage* Storage() const { return storage_.Get(); }

private:
  ComPtr<IStorage> storage_;
  LPMSGSESS session_ = nullptr;
  ComPtr<IMessage> message_;
  HRESULT hr_ = E_FAIL;
};

// The one value of `tag`, and the call's result.
HRESULT GetOne(IMAPIProp* object, ULONG tag, std::unique_ptr<SPropValue, TMapiFree>& value) {
  std::unique_ptr<SPropTagArray, TMapiFree> tags;
  SPropTagArray* raw = nullptr;
  AllocateTagArray(1, &raw);
  // Ownership moves to the smart pointer at once, so the tag array is freed on return.
  tags.reset(raw);
  tags->aulPropTag[0] = tag;
  ULONG count = 0;
  SPropValue* values = nullptr;
  const HRESULT hr = object->GetProps(tags.get(), 0, &count, &values);
  // Taken whatever hr says: with MAPI_W_ERRORS_RETURNED the array still arrives and holds the
  // error for the tag. The reset also frees an earlier result, so a test can reuse one `value` for
  // several calls.
  value.reset(values);
  return hr;
}

// Runs `program` with `argument` and returns what it printed to standard output. Exit status 77
// becomes "<skip>"; after any other failure the partial output is returned, which then fails the
// caller's comparison.
std::string RunPython(const std::string& folder, const std::string& program, const std::string& argument) {
  const std::string script = folder + "/check.py";
  // The temporary stream closes at the end of this statement, so the script is fully on disk
  // before Python starts.
  std::ofstream(script) << program;
  const std::string out = folder + "/out.txt";
  const int status = std::system((std::string(QV_PYTHON) + " " + script + " " + argument + " > " + out).c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "<skip>";
  return testing_support::FileBytes(out);
}

// Saves a message with our code and reads it back with olefile, an independent reader, so a
// mistake shared by our writer and reader cannot hide. The first property entry follows the
// 32-byte header and takes 16 bytes, hence props[32:48]. Its size is 12 for "Hello": five UTF-16
// units make 10 bytes, plus 2 for a terminator that the stream itself leaves out.
TEST(MessageOnStorageTest, TheFileHasThePublicLayout) {
  constexpr ULONG kSubjectW = PROP_TAG(PT_UNICODE, 0x0037);
  const std::vector<std::uint8_t> bytes =
      WriteMessage({TextProp(kSubjectW, "Hello"), NumberProp(PR_HASATTACH, 1)},
                   {{{NumberProp(PR_ATTACH_METHOD, ATTACH_BY_VALUE), TextProp(PR_ATTACH_DATA_BIN, "data")}}});
  testing_support::TScratchFolder scratch;
  const std::string path = scratch.Path() + "/message.msg";
  std::vector<std::uint8_t> image;
  {
    TOpened saved(bytes);
    ASSERT_EQ(saved.hr(), S_OK);
    MAPINAMEID name{};
    GUID set = PS_PUBLIC_STRINGS;
    name.lpguid = &set;
    name.ulKind = MNID_STRING;
    char text[] = "Matter";
    name.Kind.lpwstrName = text;
    MAPINAMEID* names[] = {&name};
    SPropTagArray* tags = nullptr;
    ASSERT_EQ(saved->GetIDsFromNames(1, names, MAPI_CREATE, &tags), S_OK);
    // A name maps to an id without a type, hence PT_UNSPECIFIED. 0x8000 is the start of the named
    // range, so this is the message's first name.
    EXPECT_EQ(tags->aulPropTag[0], PROP_TAG(PT_UNSPECIFIED, 0x8000));
    MAPIFreeBuffer(tags);
    ASSERT_EQ(saved->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // The image is taken after SaveChanges, so that it includes the new name.
    ASSERT_EQ(StorageToBytes(saved.Storage(), image), S_OK);
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  const std::string listing =
      RunPython(scratch.Path(),
                "import sys, struct\ntry:\n    import olefile\nexcept ImportError:\n    sys.exit(77)\n"
                "ole = olefile.OleFileIO(sys.argv[1])\n"
                "for entry in sorted('/'.join(e) for e in ole.listdir()):\n    print(entry)\n"
                "props = ole.openstream('__properties_version1.0').read()\n"
                "tag, flags, size = struct.unpack('<IIQ', props[32:48])\n"
                "print(hex(tag), size, ole.openstream('__substg1.0_0037001F').read().decode('utf-16-le'))\n"
                "entry = ole.openstream('__nameid_version1.0/__substg1.0_00030102').read()\n"
                "print(struct.unpack('<II', entry))\n",
                path);
  if (listing == "<skip>") GTEST_SKIP() << "python3-olefile is not installed";
  // The name entry (0, 5) reads as string offset 0, then 5 = 2 * 2 + 1: GUID index 2, which is
  // PS_PUBLIC_STRINGS, with the low bit set for a string name. The upper 16 bits are 0, giving id
  // 0x8000 + 0. Fixed-size values such as PR_ATTACH_METHOD sit in the properties stream and get no
  // stream of their own.
  EXPECT_EQ(listing,
            "__attach_version1.0_#00000000/__properties_version1.0\n"
            "__attach_version1.0_#00000000/__substg1.0_37010102\n"
            "__nameid_version1.0/__substg1.0_00020102\n"
            "__nameid_version1.0/__substg1.0_00030102\n"
            "__nameid_version1.0/__substg1.0_00040102\n"
            "__properties_version1.0\n"
            "__substg1.0_0037001F\n"
            "0x37001f 12 Hello\n"
            "(0, 5)\n");
}

TEST(MessageOnStorageTest, LargeValuesComeOnlyThroughTheirStream) {
  const std::string body(40000, 'b');
  const std::vector<std::uint8_t> bytes = WriteMessage({TextProp(PR_BODY, body)});
  TOpened message(bytes);
  ASSERT_EQ(message.hr(), S_OK);
  std::unique_ptr<SPropValue, TMapiFree> value;
  // The call succeeds with a warning: the slot's tag keeps the property id but changes type to
  // PT_ERROR, and the reason is in Value.err.
  EXPECT_EQ(GetOne(message.Get(), PR_BODY, value), MAPI_W_ERRORS_RETURNED);
  EXPECT_EQ(value->ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_BODY)));
  EXPECT_EQ(value->Value.err, MAPI_E_NOT_ENOUGH_MEMORY);
  ComPtr<IUnknown> opened;
  ASSERT_EQ(message->OpenProperty(PR_BODY, &IStream::kIID, 0, 0, opened.Put()), S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(opened->QueryInterface(IStream::kIID, stream.PutVoid()), S_OK);
  EXPECT_EQ(ReadAllBytes(stream.Get()).size(), body.size());

  std::string large(40000, 's');
  SPropValue put{};
  put.ulPropTag = PR_SUBJECT;
  put.Value.lpszA = large.data();
  EXPECT_EQ(message->SetProps(1, &put, nullptr), MAPI_E_NOT_ENOUGH_MEMORY);
  // The refused SetProps must leave nothing behind, so the subject is still not found.
  EXPECT_EQ(GetOne(message.Get(), PR_SUBJECT, value), MAPI_W_ERRORS_RETURNED);
  EXPECT_EQ(value->Value.err, MAPI_E_NOT_FOUND);
}

TEST(MessageOnStorageTest, EightBitTextReadsAsUtf8OrWindows1252) {
  struct TCase {
    std::string stored;
    std::string read;
  };
  // A lone E9 is not valid UTF-8, so it is read as Windows-1252 and becomes C3 A9. The bytes C3 A9
  // are already valid UTF-8 and must stay as they are, not turn into two characters.
  const TCase cases[] = {
      {"caf\xE9", "caf\xC3\xA9"},
      {"\x80 \x93quoted\x94", "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"plain", "plain"},
  };
  for (const TCase& c : cases) {
    const std::vector<std::uint8_t> bytes(c.stored.begin(), c.stored.end());
    EXPECT_EQ(EightBitToUtf8(bytes), c.read) << c.stored;
  }
  // U+1F4E7 lies beyond 16 bits, so the round trip has to pass through the surrogate pair D83D
  // DCE7.
  EXPECT_EQ(Utf16LeToUtf8(Utf8ToUtf16Le("\xF0\x9F\x93\xA7 mail")), "\xF0\x9F\x93\xA7 mail");
}

// Writes `bytes` as stream `name` of the storage `folder` of a message, creating the folder.
void Damage(IStorage* root, const std::string& folder, const std::string& name,
            const std::vector<std::uint8_t>& bytes) {
  ComPtr<IStorage> storage;
  // An empty folder name means the top level of the message.
  if (folder.empty()) {
    storage = ComPtr<IStorage>(root);
  } else if (FAILED(root->OpenStorage(folder, STGM_READWRITE, storage.Put()))) {
    ASSERT_EQ(root->CreateStorage(folder, STGM_READWRITE, storage.Put()), S_OK);
  }
  ComPtr<IStream> stream;
  // STGM_CREATE replaces a stream that is already there, such as the message's own properties.
  ASSERT_EQ(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE, stream.Put()), S_OK);
  ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
}

TEST(MessageOnStorageTest, DamagedLayoutsAreRefused) {
  const std::vector<std::uint8_t> good = WriteMessage({TextProp(PR_SUBJECT, "s")});
  struct TCase {
    const char* what;
    std::string folder;
    std::string stream;
    std::vector<std::uint8_t> bytes;
  };
  // Name entries are 8 bytes: an id or string offset, then GUID index * 2 + kind, with the
  // property index in the upper 16 bits. Offset 0x40 points past the strings; 8 means GUID index
  // 4, though stored GUIDs start at 3 and none is there; 3 bytes are no whole entry. In the last
  // case names 1 and 2 both have property index 0, so both claim 0x8000.
  const TCase cases[] = {
      {"properties shorter than the header", "", "__properties_version1.0", std::vector<std::uint8_t>(20, 0)},
      {"name entry past the strings", "__nameid_version1.0", "__substg1.0_00030102", {0x40, 0, 0, 0, 5, 0, 0, 0}},
      {"name of an unknown GUID", "__nameid_version1.0", "__substg1.0_00030102", {1, 0, 0, 0, 8, 0, 0, 0}},
      {"name entries not whole", "__nameid_version1.0", "__substg1.0_00030102", {1, 0, 0}},
      {"two names for one id",
       "__nameid_version1.0",
       "__substg1.0_00030102",
       {1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    // Each case starts from a fresh copy of the good message, so a refusal comes from that one
    // change.
    ComPtr<IStorage> storage = StorageOver(good);
    Damage(storage.Get(), c.folder, c.stream, c.bytes);
    LPMSGSESS session = nullptr;
    ASSERT_EQ(OpenIMsgSession(nullptr, 0, &session), S_OK);
    ComPtr<IMessage> message;
    EXPECT_EQ(OpenIMsgOnIStg(session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, nullptr,
                             storage.Get(), nullptr, 0, 0, message.Put()),
              MAPI_E_CORRUPT_DATA)
        << c.what;
    EXPECT_FALSE(message) << c.what;
    CloseIMsgSession(session);
  }
}

}  // namespace
}  // namespace qv
