// The Drop object: building entries and rendering them once, reading a drop's QMimeData and
// handing a built Drop to Qt, saving entries to files and to People's photo column (SQLite,
// offscreen), handler objects made from entries, and the Notes link decoder.

#include "automation/drop_object.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "automation/column_object.h"
#include "automation/drop_codecs.h"
#include "automation/mime_data_object.h"
#include "automation/notes_info.h"
#include "automation/wrapper_cache.h"
#include "grids/grid_hooks.h"
#include "platform/com/class_factory.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/rtl/exceptions.h"
#include "script/host/ovra_array.h"
#include "tests/automation/automation_fixture.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/grids/grid_fixture.h"
#include "tests/support/scratch_folder.h"

namespace qv::test {

namespace {

// Keys of the grid and the dataset that the two blob column cases hand to OpenGrid; they belong
// together.
constexpr int kPeopleGrid = 1210;
constexpr int kPeopleDataSet = 1211;

// Opened in binary so that bytes compare unchanged on every platform. A file that can't be opened
// reads as an empty string, so a missing file shows up as a failed comparison and not as an
// exception. The extra parentheses below keep the line from being parsed as a function
// declaration.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns the whole block, with the null that ends a text entry. That is why the expected values
// below are built with an explicit length: std::string("first", 6) is five letters and the null. A
// medium without a block reads as empty.
std::string BlockText(const STGMEDIUM& medium) {
  return medium.hGlobal ? std::string(medium.hGlobal->begin(), medium.hGlobal->end()) : std::string();
}

// A consumer's request for one entry as a memory block. lindex picks among the entries of the same
// format, not among all entries of the drop.
FORMATETC Asked(int format, int lindex) {
  FORMATETC asked;
  asked.cfFormat = static_cast<CLIPFORMAT>(format);
  asked.lindex = lindex;
  asked.tymed = TYMED_HGLOBAL;
  return asked;
}

// A stream that answers at most `chunk` bytes per read, as pipes and network streams do.
class TChunkedStream : public TComObject<IStream> {
public:
  // A chunk of 1000 over 8192 bytes answers a reader that asks for 1000 or more with eight full
  // reads, then 192 bytes, then 0.
  TChunkedStream(std::string bytes, ULONG chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    // The smallest of what was asked, the chunk and what is left. The last term is an unsigned
    // subtraction, so at_ must not pass the size; Read keeps to that by itself, and whoever calls
    // Seek has to stay inside the bytes too. S_OK is answered at the end as well, so a reader
    // learns of the end only from a count of 0.
    const ULONG n = std::min({count, chunk_, static_cast<ULONG>(bytes_.size() - at_)});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    if (read) *read = n;
    return S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    // An origin that is neither the start nor the current place counts from the end, so a move of
    // 0 from the end reports the size as the new position.
    const std::int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? at_ : bytes_.size();
    at_ = static_cast<std::size_t>(base + move);
    if (position) *position = at_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  // Fills in the size alone. The size is the full length although one Read gives at most a chunk
  // of it, so a reader that makes a single call for cbSize bytes comes up short.
  HRESULT Stat(STATSTG* stat, DWORD) override {
    stat->cbSize = bytes_.size();
    return S_OK;
  }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
  std::string bytes_;
  ULONG chunk_;
  std::size_t at_ = 0;
};

// The handler classes ObjectFromItem makes: each counts the objects made and keeps what the
// last Open read.
template <int kTag>
class THandler : public TComObject<IDispatch, qv98::IDropInitInstance> {
public:
  // Static because the handlers are made by a class factory and the test never holds a THandler
  // itself. Each kTag is a class of its own with its own pair, so the two handler classes count
  // apart. The values outlive a test, which is why the test sets the counters back to 0 before it
  // uses them.
  static inline std::string opened;
  static inline int made = 0;
  THandler() { ++made; }
  // The dispatch half offers no type information and knows no names. That is enough here: the test
  // compares the handlers by address and looks at what Open read, and calls no member on them.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  // Takes a stream only: null, or an object that has no IStream, is refused with E_NOINTERFACE.
  // The text is replaced at each call, so `opened` holds the last entry read and not a sum of
  // them.
  HRESULT Open(IUnknown* storage_or_stream) override {
    ComPtr<IStream> stream;
    if (!storage_or_stream || FAILED(storage_or_stream->QueryInterface(IStream::kIID, stream.PutVoid())))
      return E_NOINTERFACE;
    const std::vector<std::uint8_t> bytes = ReadAllBytes(stream.Get());
    opened.assign(bytes.begin(), bytes.end());
    return S_OK;
  }
};

// Wraps the bytes in a one-dimensional byte array with lower bound 0, the form AddRawData wants
// for a memory block. The length comes from the string's size, so nulls inside survive. An empty
// string gives an empty array and skips the copy.
Variant Bytes(const std::string& bytes) {
  auto array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return Variant::FromArray(std::move(array));
}

// A Drop that received what `built` carries.
ComPtr<TQvDrop> Received(TQvDrop& built) {
  ComPtr<TQvDrop> drop = TQvDrop::Create(nullptr);
  drop->Open(built.DataObject());
  return drop;
}

}  // namespace

// Members are destroyed in reverse order: the scratch folder goes first, the automation set-up
// last. File only joins a path and creates nothing, which SaveToFile needs because it refuses a
// name that already exists.
class DropObjectTest : public ::testing::Test {
protected:
  TAutomationTest automation_;
  testing_support::TScratchFolder scratch_;
  std::string File(const std::string& name) const { return scratch_.Path() + "/" + name; }
};

TEST_F(DropObjectTest, BuiltEntriesAreNumberedPerFormatAndScriptsSeeThem) {
  ComPtr<TQvDrop> drop = TQvDrop::Create(nullptr);
  IDispatch* d = drop->Dispatch();
  ASSERT_EQ(Call(d, "AddStringData", DISPATCH_METHOD, {Variant("Test Text"), Variant("first")}).hr, S_OK);
  // A format may be given by number or by name. 13 is shown as CF_UNICODETEXT further down, while
  // "Test Text" is a name of the test's own.
  ASSERT_EQ(Call(d, "AddWStringData", DISPATCH_METHOD, {Variant(13), Variant("wide")}).hr, S_OK);
  ASSERT_EQ(Call(d, "AddStringData", DISPATCH_METHOD, {Variant("Test Text"), Variant("second")}).hr, S_OK);
  // The entries are Test Text, CF_UNICODETEXT, Test Text at places 0, 1 and 2. lindex counts
  // within one format, so the entry at place 2 is number 1 of its format. IndexOf goes the other
  // way and turns (Test Text, 1) back into place 2.
  EXPECT_EQ(drop->Format(0).lindex, 0);
  EXPECT_EQ(drop->Format(2).lindex, 1);
  EXPECT_EQ(Call(d, "IndexOf", DISPATCH_METHOD, {Variant("Test Text"), Variant(1)}).result.ToInt(), 2);
  EXPECT_EQ(Call(d, "FormatCount", DISPATCH_PROPERTYGET, {Variant("Test Text")}).result.ToInt(), 2);
  EXPECT_EQ(Call(d, "FormatCount", DISPATCH_PROPERTYGET).result.ToInt(), 3);
  EXPECT_EQ(Call(d, "ItemFormatName", DISPATCH_PROPERTYGET, {Variant(1)}).result.ToString(), "CF_UNICODETEXT");

  // A consumer asking with index -1 gets the first entry of the format; n >= 1 the n-th.
  const int format = drop->Format(0).cfFormat;
  STGMEDIUM medium;
  ASSERT_EQ(drop->DataObject()->GetData(Asked(format, -1), medium), S_OK);
  EXPECT_EQ(BlockText(medium), std::string("first", 6));
  ASSERT_EQ(drop->DataObject()->GetData(Asked(format, 1), medium), S_OK);
  EXPECT_EQ(BlockText(medium), std::string("second", 7));
  // The format has two entries, numbered 0 and 1. Number 2 must be refused and not answered with
  // the last one, or a consumer that counts upwards until an error would never stop.
  EXPECT_EQ(drop->DataObject()->GetData(Asked(format, 2), medium), DV_E_FORMATETC);

  // The arguments are format, medium and value. An empty error text is found at position 0 of any
  // description, so for the stream row only the failing result counts.
  const struct {
    std::string what;
    std::vector<Variant> args;
    std::string error;
  } refused[] = {
      {"memory without bytes", {Variant("X"), Variant(1), Variant("text")}, "must be an array of bytes"},
      {"a file medium", {Variant("X"), Variant(2), Bytes("ab")}, "Format can not be understood by QvDrop"},
      {"a stream that is none", {Variant("X"), Variant(4), Variant(42)}, ""},
  };
  for (const auto& c : refused) {
    const TCall call = Call(d, "AddRawData", DISPATCH_METHOD, c.args);
    EXPECT_NE(call.hr, S_OK) << c.what;
    EXPECT_NE(call.description.find(c.error), std::string::npos) << c.what << ": " << call.description;
  }
  // A refused addition leaves no half-made entry behind, so the raw entry added next gets place 3.
  EXPECT_EQ(drop->Count(), 3);
  ASSERT_EQ(Call(d, "AddRawData", DISPATCH_METHOD, {Variant("Raw"), Variant(1), Bytes(std::string("a\0b", 3))}).hr,
            S_OK);
  EXPECT_EQ(drop->Format(3).tymed, TYMED_HGLOBAL);

  // A received drop takes no additions until the program builds again.
  ASSERT_EQ(Call(d, "Open", DISPATCH_METHOD).hr, S_OK);
  EXPECT_TRUE(drop->Received());
  EXPECT_EQ(Call(d, "AddStringData", DISPATCH_METHOD, {Variant("X"), Variant("y")}).description, "Not implemented");
  // BeginSource drops what was received and puts the object back into building, after which
  // additions work again.
  drop->BeginSource();
  EXPECT_EQ(drop->Count(), 0);
  EXPECT_EQ(Call(d, "AddStringData", DISPATCH_METHOD, {Variant("X"), Variant("y")}).hr, S_OK);
}

TEST_F(DropObjectTest, ARenderedEntryIsRenderedOnceAndTheEnumeratorKeepsItsPlace) {
  ComPtr<TQvDrop> drop = TQvDrop::Create(nullptr);
  drop->BeginSource();
  int renders = 0;
  // The callback only counts and answers a fixed text. The count still being 0 after both
  // additions shows that adding an entry does not render it; the first GetData does, and the two
  // later ones are served from the kept result. The block has 4 bytes, "a,b" and the null.
  drop->AddRenderedFormat(Variant("CSV"), [&](int) {
    ++renders;
    return std::string("a,b");
  });
  drop->AddStringData(Variant(1), "plain");
  EXPECT_EQ(renders, 0);
  for (int i = 0; i < 3; ++i) {
    STGMEDIUM medium;
    ASSERT_EQ(drop->DataObject()->GetData(Asked(drop->Format(0).cfFormat, -1), medium), S_OK);
    EXPECT_EQ(BlockText(medium), std::string("a,b", 4));
  }
  EXPECT_EQ(renders, 1);

  ComPtr<IEnumFORMATETC> formats;
  // Formats can be listed for reading only. The refused direction must leave the pointer empty,
  // since the same variable is filled by the next call.
  EXPECT_EQ(drop->DataObject()->EnumFormatEtc(DATADIR_SET, formats.Put()), E_NOTIMPL);
  EXPECT_FALSE(formats);
  ASSERT_EQ(drop->DataObject()->EnumFormatEtc(DATADIR_GET, formats.Put()), S_OK);
  FORMATETC records[3];
  ULONG fetched = 0;
  // Moves the enumerator past the first of its two entries before it is cloned.
  EXPECT_EQ(formats->Next(1, records, &fetched), S_OK);
  ComPtr<IEnumFORMATETC> copy;
  ASSERT_EQ(formats->Clone(copy.Put()), S_OK);
  // The copy goes on at the second entry, not at the start.
  EXPECT_EQ(copy->Next(3, records, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(records[0].cfFormat, CF_TEXT);
  // The original still stands at the second entry, because the clone moved on its own. Skipping 5
  // with one entry left runs into the end, reports S_FALSE and leaves nothing for the next call to
  // fetch.
  EXPECT_EQ(formats->Skip(5), S_FALSE);
  EXPECT_EQ(formats->Next(1, records, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

TEST_F(DropObjectTest, ADropsMimeDataIsReadAsItsFilesTextsAndFormats) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/a one.txt"), QUrl::fromLocalFile("/tmp/b.pdf")});
  data.setText("hello");
  // Puts 0xC002 into the mime data under the name MimeTypeOfFormat gives it; the drop then lists
  // it as Qv Grid. The five bytes already end in a null.
  data.setData(QString::fromStdString(MimeTypeOfFormat(0xC002).toStdString()), QByteArray("grid\0", 5));
  ComPtr<TQvDrop> drop = TQvDrop::Create(nullptr);
  IDispatch* d = drop->Dispatch();
  // The wrapper around the mime data is a temporary that gives up its reference when this
  // statement ends. `data` is declared before `drop` and so outlives it.
  drop->Open(MimeDataAsDataObject(&data).Get());

  EXPECT_TRUE(drop->HasHDrop);
  EXPECT_EQ(drop->Files, (std::vector<std::string>{"/tmp/a one.txt", "/tmp/b.pdf"}));
  EXPECT_EQ(Call(d, "Files", DISPATCH_PROPERTYGET).result.vt(), VT_DISPATCH);
  std::vector<std::string> names;
  for (int i = 0; i < drop->Count(); ++i)
    names.push_back(Call(d, "ItemFormatName", DISPATCH_PROPERTYGET, {Variant(i)}).result.ToString());
  // The one text set above shows up under two formats, CF_TEXT and CF_UNICODETEXT. The order of
  // the entries is left open, so each name is searched for in the whole list.
  for (const char* name : {"CF_HDROP", "CF_TEXT", "CF_UNICODETEXT", "Qv Grid"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  // With a format name the index counts within that format. A text gains its ending null, 5
  // letters becoming 6 bytes, while the grid's bytes come back as the 5 that were put in. The call
  // with 99 names no format and fails at the bound. A format that is absent is an error too, not
  // an index of -1.
  EXPECT_EQ(Call(d, "ItemStringData", DISPATCH_PROPERTYGET, {Variant(0), Variant("CF_TEXT")}).result.ToString(),
            std::string("hello", 6));
  EXPECT_EQ(Call(d, "ItemWStringData", DISPATCH_PROPERTYGET, {Variant(0), Variant("CF_UNICODETEXT")}).result.ToString(),
            std::string("hello", 6));
  EXPECT_EQ(Call(d, "ItemStringData", DISPATCH_PROPERTYGET, {Variant(0), Variant("Qv Grid")}).result.ToString(),
            std::string("grid", 5));
  EXPECT_EQ(Call(d, "ItemStringData", DISPATCH_PROPERTYGET, {Variant(99)}).description, "Index out of bounds.");
  EXPECT_EQ(Call(d, "IndexOf", DISPATCH_METHOD, {Variant("CF_DIB")}).description,
            "There is no format of this type and name");
  EXPECT_NE(Call(d, "GetOleLinkNotesInfo", DISPATCH_METHOD).description.find("not available"), std::string::npos);
}

TEST_F(DropObjectTest, ABuiltDropGoesToQtAsMimeDataRenderedWhenRead) {
  ComPtr<TQvDrop> drop = TQvDrop::Create(nullptr);
  drop->BeginSource();
  int renders = 0;
  drop->AddRenderedFormat(Variant("Qv Grid"), [&](int) {
    ++renders;
    return std::string("r1\tr2");
  });
  drop->AddStringData(Variant(1), "shown");
  // Qt asks for the list of formats often, for instance while a drag moves, so hasText and
  // hasFormat must answer without rendering. Only data() for the format runs the callback. text()
  // comes back without the ending null, data() with it: five characters and the null.
  TDataObjectMimeData mime(ComPtr<IDataObject>(drop->DataObject()));
  EXPECT_TRUE(mime.hasText());
  EXPECT_TRUE(mime.hasFormat(MimeTypeOfFormat(0xC002)));
  EXPECT_EQ(renders, 0);
  EXPECT_EQ(mime.text(), "shown");
  EXPECT_EQ(mime.data(MimeTypeOfFormat(0xC002)), QByteArray("r1\tr2\0", 6));
  EXPECT_EQ(renders, 1);
}

TEST_F(DropObjectTest, SaveToFileWritesNewFilesOnlyAndReadsStreamsToTheirEnd) {
  ComPtr<TQvDrop> built = TQvDrop::Create(nullptr);
  built->AddStringData(Variant("Note"), "note text");
  // In chunks of 1000 the first size ends with a part of 192 bytes, while the second is exactly 20
  // full chunks, so that its end shows only in a read of 0 bytes.
  const std::vector<std::size_t> sizes = {8192, 20000};
  std::vector<std::string> contents;
  for (std::size_t size : sizes) {
    std::string bytes(size, '\0');
    // The letters repeat every 26 bytes and a chunk is 1000 long, which leaves 12 over. A chunk
    // that is lost or read twice therefore shifts the letters and can't go unnoticed.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    contents.push_back(bytes);
    ComPtr<IStream> stream(MakeComObject<TChunkedStream>(bytes, 1000));
    built->AddRawData(Variant("Stream"), TYMED_ISTREAM, Variant(static_cast<IUnknown*>(stream.Get())));
  }
  ComPtr<TQvDrop> drop = Received(*built);
  IDispatch* d = drop->Dispatch();

  // Without a path the entry goes to a new temporary file and the call answers its path.
  TCall call = Call(d, "SaveToFile", DISPATCH_METHOD, {Variant(0)});
  ASSERT_EQ(call.hr, S_OK) << call.description;
  const std::filesystem::path temporary = call.result.ToString();
  EXPECT_EQ(temporary.filename().string().substr(0, 3), "drp");
  EXPECT_EQ(temporary.extension(), ".tmp");
  EXPECT_EQ(FileBytes(temporary.string()), std::string("note text", 10));

  const std::string named = File("note.txt");
  ASSERT_EQ(Call(d, "SaveToFile", DISPATCH_METHOD, {Variant(0), Variant(named)}).hr, S_OK);
  EXPECT_EQ(FileBytes(named), std::string("note text", 10));
  // The same name a second time: the file exists now, so the call fails and does not overwrite it.
  call = Call(d, "SaveToFile", DISPATCH_METHOD, {Variant(0), Variant(named)});
  EXPECT_EQ(call.description, "Unable to open the file.");

  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string path = File("stream" + std::to_string(i));
    // With a type between index and path the index counts within that type: Stream 0 is the drop's
    // second entry, after the note.
    call = Call(d, "SaveToFile", DISPATCH_METHOD, {Variant(static_cast<int>(i)), Variant("Stream"), Variant(path)});
    ASSERT_EQ(call.hr, S_OK) << call.description;
    EXPECT_EQ(FileBytes(path), contents[i]) << sizes[i];
  }
}

TEST_F(DropObjectTest, ObjectFromItemKeepsOneHandlerPerEntryAndClass) {
  ComServer().AddFactory(TComObjectFactory::For<THandler<1>>(MakeGuid("{0B0F6A11-2C3D-4E5F-8071-92A3B4C5D6E1}"),
                                                             "qvdesk.TestDropHandlerA", "test"));
  ComServer().AddFactory(TComObjectFactory::For<THandler<2>>(MakeGuid("{0B0F6A11-2C3D-4E5F-8071-92A3B4C5D6E2}"),
                                                             "qvdesk.TestDropHandlerB", "test"));
  ComPtr<TQvDrop> built = TQvDrop::Create(nullptr);
  built->AddStringData(Variant("Mail"), "message");
  ComPtr<TQvDrop> drop = Received(*built);
  IDispatch* d = drop->Dispatch();
  // The counters are static, so they start from 0 here whatever ran before.
  THandler<1>::made = THandler<2>::made = 0;
  const TCall first = Call(d, "ObjectFromItem", DISPATCH_METHOD, {Variant(0), Variant("qv98.TestDropHandlerA")});
  ASSERT_EQ(first.hr, S_OK) << first.description;
  EXPECT_EQ(THandler<1>::opened, std::string("message", 8));
  // `first` still holds a reference to its object, so equal addresses mean the same object and not
  // a new one at a reused address. Asking for the other class on the same entry then has to make a
  // second object, so entry and class together decide.
  const TCall again = Call(d, "ObjectFromItem", DISPATCH_METHOD, {Variant(0), Variant("qv98.TestDropHandlerA")});
  EXPECT_EQ(again.result.pdispVal(), first.result.pdispVal());
  EXPECT_EQ(THandler<1>::made, 1);
  const TCall other = Call(d, "ObjectFromItem", DISPATCH_METHOD, {Variant(0), Variant("qv98.TestDropHandlerB")});
  ASSERT_EQ(other.hr, S_OK) << other.description;
  EXPECT_EQ(THandler<2>::made, 1);
  EXPECT_NE(other.result.pdispVal(), first.result.pdispVal());
}

TEST_F(DropObjectTest, NotesInfoShowsTheLinksIdsToScripts) {
  // Five groups of 16 digits, then three fields of 4 digits. The middle field is the name's
  // length, 0 here, so the database name is empty and nothing needs to follow.
  ComPtr<TQvNotesInfo> info = TQvNotesInfo::Create("Notes.Link!" + std::string(16 * 5, '0') + "000000000000");
  IDispatch* d = static_cast<qv98::IAutoObject*>(info.Get());
  EXPECT_EQ(Call(d, "ReplicaID", DISPATCH_PROPERTYGET).result.ToString(), std::string(16, '0'));
  EXPECT_EQ(Call(d, "NoteUNID", DISPATCH_PROPERTYGET).result.ToString(), std::string(32, '0'));
  EXPECT_EQ(Call(d, "DatabaseName", DISPATCH_PROPERTYGET).result.ToString(), "");
}

TEST(NotesLinkTest, TheLinkDecodesIntoItsIdsAndDamagedLinksAreRefused) {
  // Eight groups of bytes: A = 01..08, B, C, D, E; then F, the name length and H; then the name.
  std::string digits = "0102030405060708";
  // Each group gets its own digit, so the ids show where they come from: ViewUNID is B and C
  // joined, NoteUNID is D and E joined, and ViewID and NoteID are the second halves of these.
  for (char group : {'B', 'C', 'D', 'E'})
    digits += std::string(16, group == 'B' ? '1' : group == 'C' ? '2' : group == 'D' ? '3' : '4');
  // The length has its low byte first: 0300 means 3, and the three bytes 61 62 63 are "abc".
  digits +=
      "0000"
      "0300"
      "0000"
      "616263";
  // The prefix is accepted in small letters here and in mixed case above. Group A comes back with
  // its bytes reversed, 01..08 as 08..01; the other groups repeat one digit and so can't show
  // their order.
  const TNotesLink link = DecodeNotesLink("notes.link!" + digits);
  EXPECT_EQ(link.ReplicaID, "0807060504030201");
  EXPECT_EQ(link.ViewID, std::string(16, '2'));
  EXPECT_EQ(link.ViewUNID, std::string(16, '1') + std::string(16, '2'));
  EXPECT_EQ(link.NoteUNID, std::string(16, '3') + std::string(16, '4'));
  EXPECT_EQ(link.NoteID, std::string(16, '4'));
  EXPECT_EQ(link.DatabaseName, "abc");

  // In turn: the last digit missing, so the name ends in half a byte; a G where a hex digit
  // belongs; a wrong prefix; and a length of FF00, that is 255, followed by a single byte of name.
  const struct {
    std::string text, error;
  } damaged[] = {
      {"Notes.Link!" + digits.substr(0, digits.size() - 1), "Ran out of characters while decoding a notes link."},
      {"Notes.Link!01020304050607G8", "Got invalid characters while decoding a notes link."},
      {"Notes.Lnk!" + digits, "This is not a ligitimate notes link"},
      {"Notes.Link!" + digits.substr(0, 16 * 5 + 4) +
           "FF00"
           "0000"
           "61",
       "Ran out of characters while decoding a notes link."},
  };
  for (const auto& c : damaged) {
    try {
      DecodeNotesLink(c.text);
      // Reached only when the decoder accepted a damaged link. An exception of another type is not
      // caught here and fails the test by itself.
      ADD_FAILURE() << c.text;
    } catch (const Exception& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.text;
    }
  }
}

TEST(DropFileListTest, AListRunningPastItsBytesIsRefused) {
  const std::vector<std::uint8_t> list = BuildDropFileList({"/x/ä.txt", "/y"});
  const std::string bytes(list.begin(), list.end());
  EXPECT_EQ(ReadDropFileList(bytes), (std::vector<std::string>{"/x/ä.txt", "/y"}));
  // A name of only a byte-order mark is a name, not the end of the list.
  const std::string bom_list = std::string(bytes.substr(0, kDropFilesHeaderSize)) + std::string("\xFF\xFE\0\0\0\0", 6);
  EXPECT_EQ(ReadDropFileList(bom_list), (std::vector<std::string>{"\xEF\xBB\xBF"}));
  std::string bad_offset = bytes;
  // The header starts with the offset of the names, low byte first. Setting that byte to FF puts
  // the offset at 255 or more, far past the end of this short list. The other two damaged lists
  // lack half of the closing null or break off inside the header.
  bad_offset[0] = static_cast<char>(0xFF);
  for (const std::string& damaged : {bytes.substr(0, bytes.size() - 1), bytes.substr(0, 10), bad_offset})
    EXPECT_THROW(ReadDropFileList(damaged), Exception);
}

// ---------------------------------------------------------------- blob columns

class DropBlobColumnTest : public testing_support::OnEveryBackend<testing_support::GridFixture> {
protected:
  // The grid fixture comes first, and when it skipped or failed nothing else is set up. TearDown
  // runs in that case too, and resetting the empty pointer does no harm. There the automation part
  // goes before the grid fixture it was built on.
  void SetUp() override {
    GridFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallColumnObjects();
    automation_ = std::make_unique<TAutomationTest>();
  }
  void TearDown() override {
    automation_.reset();
    GridFixture::TearDown();
  }

private:
  std::unique_ptr<TAutomationTest> automation_;
};

// Keeps the backends with the STANDARD driver. When none is configured the list is empty and the
// suite has no cases.
std::vector<testing_support::TBackend> SqliteBackends() {
  std::vector<testing_support::TBackend> result;
  for (const testing_support::TBackend& b : testing_support::ConfigBackends())
    if (b.driver == "STANDARD") result.push_back(b);
  return result;
}
INSTANTIATE_TEST_SUITE_P(Demo, DropBlobColumnTest, ::testing::ValuesIn(SqliteBackends()), testing_support::BackendName);

TEST_P(DropBlobColumnTest, SaveToBlobColumnStoresTheEntryIntoTheRecordOrFails) {
  TGridManager& grid = OpenGrid(kPeopleGrid, kPeopleDataSet);
  // Records count from 0, and the test writes to record 3, the fourth.
  ASSERT_GT(grid.GetRecordCount(), 3);
  TColumnComponent* photo = ColumnOf(*grid.GridComponent(), "photo");
  ASSERT_NE(photo, nullptr);
  ComPtr<IDispatch> column = ObjectToDispatch(photo);
  ComPtr<TQvDrop> built = TQvDrop::Create(nullptr);
  // Six bytes with a null in the fifth place. They must arrive complete and with nothing added,
  // which would fail if they were handled as a text that ends at its null.
  built->AddRawData(Variant("Picture"), TYMED_HGLOBAL, Bytes(std::string("\x89PNG\0\1", 6)));
  ComPtr<TQvDrop> drop = Received(*built);
  IDispatch* d = drop->Dispatch();

  TCall call = Call(d, "SaveToBlobColumn", DISPATCH_METHOD, {Variant(0), Variant(column.Get()), Variant(3)});
  ASSERT_EQ(call.hr, S_OK) << call.description;
  TMemoryStream* blob = photo->GetBlobStream(3);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(blob->Memory()), static_cast<std::size_t>(blob->Size())),
            std::string("\x89PNG\0\1", 6));

  // The record number is missing. The type name may be left out, the record may not.
  call = Call(d, "SaveToBlobColumn", DISPATCH_METHOD, {Variant(0), Variant(column.Get())});
  EXPECT_EQ(call.description, "Not enough arguments. You can only skip the typename if desired.");
  // A column in no grid has nowhere to store: the member fails instead of answering success.
  auto loose = std::make_unique<TColumnComponent>();
  ComPtr<IDispatch> loose_object = ObjectToDispatch(loose.get());
  call = Call(d, "SaveToBlobColumn", DISPATCH_METHOD, {Variant(0), Variant(loose_object.Get()), Variant(3)});
  EXPECT_EQ(call.description, "The data could not be stored in the column.");
}

TEST_P(DropBlobColumnTest, AGridsDropScriptsGetADropObjectOpenedOnTheDrag) {
  InstallDropObjects();
  TGridManager& grid = OpenGrid(kPeopleGrid, kPeopleDataSet);
  std::unique_ptr<IGridDropObject> object = MakeGridDropObject(grid);
  ASSERT_NE(object, nullptr);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/dropped.csv")});
  // The object is prepared in the order data, reset, rectangle, and only then is the script object
  // asked for, which must already show the drag's files.
  object->SetDataObject(&data);
  object->Reset();
  object->SetDropRect(1, 2, 3, 4);
  IDispatch* d = object->ScriptObject();
  EXPECT_EQ(Call(d, "DropKind", DISPATCH_PROPERTYGET).result.ToInt(), 1);
  EXPECT_TRUE(Call(d, "HasHDrop", DISPATCH_PROPERTYGET).result.ToBool());
  EXPECT_EQ(Call(d, "ItemFormatName", DISPATCH_PROPERTYGET, {Variant(0)}).result.ToString(), "CF_HDROP");
  EXPECT_EQ(Call(d, "DropIndices", DISPATCH_PROPERTYGET).result.vt(), VT_NULL);
  // What a script puts into DropEffect is what the grid reads back as DefaultEffect.
  ASSERT_EQ(Call(d, "DropEffect", DISPATCH_PROPERTYPUT, {Variant(2)}).hr, S_OK);
  EXPECT_EQ(object->DefaultEffect(), 2);
  // Released after the drop: the drag's data is not read again, and the next drag's object
  // shows nothing of this one.
  ComPtr<IDispatch> first(d);
  object->SetDataObject(nullptr);
  EXPECT_EQ(Call(first.Get(), "FormatCount", DISPATCH_PROPERTYGET).result.ToInt(), 0);
  QMimeData text;
  text.setText("plain");
  object->SetDataObject(&text);
  // The script object is asked for anew after each change of data. Without files in the drag,
  // Files is null and not an empty list.
  EXPECT_FALSE(Call(object->ScriptObject(), "HasHDrop", DISPATCH_PROPERTYGET).result.ToBool());
  EXPECT_EQ(Call(object->ScriptObject(), "Files", DISPATCH_PROPERTYGET).result.vt(), VT_NULL);
  // Takes out the maker again so that it does not stay in place for later tests.
  SetGridDropObjectMaker({});
}

}  // namespace qv::test
