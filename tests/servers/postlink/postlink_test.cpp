// The Postlink classes: properties of every type through IPropSupport, named properties,
// attachments, the refused cases, and a dropped message opened through the drop object.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "automation/auto_object.h"
#include "automation/automation_unit.h"
#include "automation/drop_object.h"
#include "platform/com/safearray.h"
#include "platform/registry/registry.h"
#include "platform/rtl/date_time.h"
#include "script/engine/temp_files.h"
#include "servers/postlink/msg_on_stg.h"
#include "tests/automation/dispatch_calls.h"
#include "tests/platform/mapi/message_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using qvpostlink::IQvAttachment;
using testing_support::NumberProp;
using testing_support::StorageOver;
using testing_support::TextProp;
using testing_support::WriteMessage;

constexpr ULONG W(ULONG tag) { return CHANGE_PROP_TYPE(tag, PT_UNICODE); }
constexpr ULONG kImportance = PROP_TAG(PT_LONG, 0x0017);

Variant ByteArray(const std::string& bytes) {
  auto array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return Variant::FromArray(std::move(array));
}

std::string ArrayBytes(const Variant& v) {
  if (!v.IsArray()) return "<no array>";
  const SafeArray* a = v.parray();
  return std::string(static_cast<const char*>(a->Data()), a->ElementCount());
}

// A message opened from `bytes`.
ComPtr<CMsgOnStg> Opened(const std::vector<std::uint8_t>& bytes) {
  ComPtr<CMsgOnStg> message = MakeComObject<CMsgOnStg>();
  ComPtr<IStorage> storage = StorageOver(bytes);
  EXPECT_EQ(message->Open(storage.Get()), S_OK);
  return message;
}

// Saves `message` (opened over `storage`) and opens what it wrote again.
ComPtr<CMsgOnStg> SavedAndReopened(CMsgOnStg* message, IStorage* storage) {
  EXPECT_EQ(message->SaveChanges(), S_OK);
  std::vector<std::uint8_t> image;
  EXPECT_EQ(StorageToBytes(storage, image), S_OK);
  return Opened(image);
}

const std::vector<std::uint8_t>& PlainMessage() {
  static const std::vector<std::uint8_t> bytes =
      WriteMessage({TextProp(PR_SUBJECT, "Quarterly report"), NumberProp(kImportance, 2)});
  return bytes;
}

TEST(PostlinkPropertyTest, EveryTypeRoundTripsThroughPutSaveAndGet) {
  const double local_date = EncodeDate(2026, 3, 29) + EncodeTime(2, 30, 15, 0);  // a DST change in Europe
  struct TCase {
    const char* what;
    ULONG tag;
    Variant put;
    Variant expected;
  };
  Currency price;
  price.int64 = 123456;
  const TCase cases[] = {
      {"PT_I2", PROP_TAG(PT_I2, 0x3A4D), Variant(static_cast<short>(-7)), Variant(static_cast<short>(-7))},
      {"PT_LONG from text", PROP_TAG(PT_LONG, 0x0E08), Variant("42"), Variant(42)},
      {"PT_R4", PROP_TAG(PT_R4, 0x6601), Variant(1.5f), Variant(1.5f)},
      {"PT_DOUBLE", PROP_TAG(PT_DOUBLE, 0x6602), Variant(2.25), Variant(2.25)},
      {"PT_CURRENCY", PROP_TAG(PT_CURRENCY, 0x6603), Variant(price), Variant(price)},
      {"PT_APPTIME", PROP_TAG(PT_APPTIME, 0x6604), Variant(45000.5), Variant::FromDate(45000.5)},
      {"PT_BOOLEAN true is stored as 1", PROP_TAG(PT_BOOLEAN, 0x0E01), Variant(true), Variant::FromInt(VT_BOOL, 1)},
      {"PT_BOOLEAN false", PROP_TAG(PT_BOOLEAN, 0x0029), Variant(false), Variant::FromInt(VT_BOOL, 0)},
      {"PT_I8 truncated", PROP_TAG(PT_I8, 0x0E00), Variant(12345678901.9), Variant(12345678901.0)},
      {"PT_STRING8", PROP_TAG(PT_STRING8, 0x0E1D), Variant("caf\xC3\xA9"), Variant("caf\xC3\xA9")},
      {"PT_UNICODE", PROP_TAG(PT_UNICODE, 0x0042), Variant("\xE2\x82\xAC 5"), Variant("\xE2\x82\xAC 5")},
      {"PT_SYSTIME in local time", PROP_TAG(PT_SYSTIME, 0x0039), Variant::FromDate(local_date),
       Variant::FromDate(local_date)},
      {"PT_BINARY", PROP_TAG(PT_BINARY, 0x0071), ByteArray(std::string("\0\x01\xFF", 3)),
       ByteArray(std::string("\0\x01\xFF", 3))},
      {"PT_CLSID from text", PROP_TAG(PT_CLSID, 0x3302), Variant("{00020329-0000-0000-C000-000000000046}"),
       Variant("{00020329-0000-0000-C000-000000000046}")},
      {"PT_CLSID from 16 bytes", PROP_TAG(PT_CLSID, 0x3309),
       ByteArray(std::string("\x29\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16)),
       Variant("{00020329-0000-0000-C000-000000000046}")},
  };
  ComPtr<IStorage> storage = StorageOver(PlainMessage());
  ComPtr<CMsgOnStg> message = MakeComObject<CMsgOnStg>();
  ASSERT_EQ(message->Open(storage.Get()), S_OK);
  for (const TCase& c : cases)
    ASSERT_EQ(message->put_Property(static_cast<std::int32_t>(c.tag), c.put), S_OK) << c.what;
  ComPtr<CMsgOnStg> again = SavedAndReopened(message.Get(), storage.Get());
  for (const TCase& c : cases) {
    Variant got;
    ASSERT_EQ(again->get_Property(static_cast<std::int32_t>(c.tag), &got), S_OK) << c.what;
    EXPECT_EQ(got.vt(), c.expected.vt()) << c.what;
    if (c.expected.IsArray())
      EXPECT_EQ(ArrayBytes(got), ArrayBytes(c.expected)) << c.what;
    else if (c.expected.vt() == VT_DATE)
      EXPECT_NEAR(got.date(), c.expected.date(), 1e-8) << c.what;
    else
      EXPECT_EQ(got.ToString(), c.expected.ToString()) << c.what;
  }
}

TEST(PostlinkPropertyTest, TheListsTypeWinsAndMissingIdsGiveNull) {
  const std::vector<std::uint8_t> bytes = WriteMessage({TextProp(PR_SUBJECT, "8-bit caf\xE9")});
  ComPtr<CMsgOnStg> message = Opened(bytes);
  Variant got;
  ASSERT_EQ(message->get_Property(static_cast<std::int32_t>(W(PR_SUBJECT)), &got), S_OK);
  EXPECT_EQ(got.ToString(), "8-bit caf\xC3\xA9");
  ASSERT_EQ(message->get_Property(static_cast<std::int32_t>(PR_BODY), &got), S_OK);
  EXPECT_TRUE(got.IsNull());
  // A value that cannot take the list's type is refused, and nothing changes.
  ComPtr<CMsgOnStg> numbers = Opened(PlainMessage());
  EXPECT_EQ(numbers->put_Property(static_cast<std::int32_t>(PROP_TAG(PT_STRING8, 0x0017)), Variant("many")),
            DISP_E_TYPEMISMATCH);
  ASSERT_EQ(numbers->get_Property(static_cast<std::int32_t>(kImportance), &got), S_OK);
  EXPECT_EQ(got.ToInt(), 2);
}

TEST(PostlinkPropertyTest, ALongBodyComesBackWholeThroughTheStream) {
  std::string body;
  while (body.size() < 100000) body += "line " + std::to_string(body.size()) + "\n";
  for (const ULONG tag : {PR_BODY, W(PR_BODY)}) {
    ComPtr<IStorage> storage = StorageOver(PlainMessage());
    ComPtr<CMsgOnStg> message = MakeComObject<CMsgOnStg>();
    ASSERT_EQ(message->Open(storage.Get()), S_OK);
    ASSERT_EQ(message->put_Property(static_cast<std::int32_t>(tag), Variant(body)), S_OK);
    ComPtr<CMsgOnStg> again = SavedAndReopened(message.Get(), storage.Get());
    Variant got;
    ASSERT_EQ(again->get_Property(static_cast<std::int32_t>(tag), &got), S_OK);
    EXPECT_EQ(got.ToString(), body) << std::hex << tag;
  }
}

TEST(PostlinkPropertyTest, IndPropertyNamesTheListsProperties) {
  ComPtr<CMsgOnStg> message = Opened(PlainMessage());
  std::int32_t count = 0;
  ASSERT_EQ(message->get_PropCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  BStr name;
  Variant value;
  ASSERT_EQ(message->get_IndProperty(0, &name, &value), S_OK);
  EXPECT_EQ(name.view(), "PR_SUBJECT");
  EXPECT_EQ(value.ToString(), "Quarterly report");
  ASSERT_EQ(message->get_IndProperty(1, &name, &value), S_OK);
  EXPECT_EQ(name.view(), "PR_IMPORTANCE");
  EXPECT_EQ(message->get_IndProperty(count, &name, &value), E_INVALIDARG);
  EXPECT_EQ(message->get_IndProperty(-1, &name, &value), E_INVALIDARG);
  EXPECT_EQ(StandardPropertyName(PROP_TAG(PT_LONG, 0x6ABC)), "NAME:6abc0003");
  EXPECT_EQ(StandardPropertyName(PR_ATTACH_DATA_BIN), "PR_ATTACH_DATA_OBJ");
}

TEST(PostlinkPropertyTest, NamedPropertiesAreMadeInPublicStringsAndSurviveSaving) {
  ComPtr<IStorage> storage = StorageOver(PlainMessage());
  ComPtr<CMsgOnStg> message = MakeComObject<CMsgOnStg>();
  ASSERT_EQ(message->Open(storage.Get()), S_OK);
  ASSERT_EQ(message->put_NamedProperty(Variant("Matter"), Variant("M-2026-17")), S_OK);
  ASSERT_EQ(message->put_NamedProperty(Variant(5), Variant(7)), S_OK);
  Currency money;
  money.int64 = 10000;
  EXPECT_EQ(message->put_NamedProperty(Variant("Fee"), Variant(money)), E_INVALIDARG);
  std::int32_t tag = 0;
  ASSERT_EQ(message->get_NamedPropertyID(Variant("Matter"), &tag), S_OK);
  EXPECT_EQ(PROP_TYPE(static_cast<ULONG>(tag)), PT_UNICODE);
  EXPECT_GE(PROP_ID(static_cast<ULONG>(tag)), 0x8000u);
  EXPECT_EQ(message->get_NamedPropertyID(Variant("Fee"), &tag), E_FAIL);

  ComPtr<CMsgOnStg> again = SavedAndReopened(message.Get(), storage.Get());
  Variant got;
  ASSERT_EQ(again->get_NamedProperty(Variant("Matter"), &got), S_OK);
  EXPECT_EQ(got.ToString(), "M-2026-17");
  ASSERT_EQ(again->get_NamedProperty(Variant(5), &got), S_OK);
  EXPECT_EQ(got.vt(), VT_I4);
  EXPECT_EQ(got.lVal(), 7);
  ASSERT_EQ(again->get_NamedProperty(Variant("Unknown"), &got), S_OK);
  EXPECT_TRUE(got.IsNull());
  // A named property's index gives its own name.
  std::int32_t count = 0;
  ASSERT_EQ(again->get_PropCount(&count), S_OK);
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < count; ++i) {
    BStr name;
    Variant value;
    ASSERT_EQ(again->get_IndProperty(i, &name, &value), S_OK);
    names.emplace_back(name.view());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"PR_SUBJECT", "PR_IMPORTANCE", "Matter", "ID:0005"}));
  // Changing a named property that exists keeps its tag.
  ASSERT_EQ(again->put_NamedProperty(Variant("Matter"), Variant("M-1")), S_OK);
  ASSERT_EQ(again->get_NamedProperty(Variant("Matter"), &got), S_OK);
  EXPECT_EQ(got.ToString(), "M-1");
}

TEST(PostlinkPropertyTest, ASecondOpenForgetsTheFirstMessagesNames) {
  ComPtr<IStorage> storage = StorageOver(PlainMessage());
  ComPtr<CMsgOnStg> first = MakeComObject<CMsgOnStg>();
  ASSERT_EQ(first->Open(storage.Get()), S_OK);
  ASSERT_EQ(first->put_NamedProperty(Variant("Matter"), Variant("M-1")), S_OK);
  std::vector<std::uint8_t> named;
  ASSERT_EQ(first->SaveChanges(), S_OK);
  ASSERT_EQ(StorageToBytes(storage.Get(), named), S_OK);

  ComPtr<CMsgOnStg> message = Opened(named);
  std::int32_t tag = 0;
  ASSERT_EQ(message->get_NamedPropertyID(Variant("Matter"), &tag), S_OK);
  ComPtr<IStorage> other = StorageOver(WriteMessage({TextProp(PR_SUBJECT, "other")}));
  ASSERT_EQ(message->Open(other.Get()), S_OK);
  EXPECT_EQ(message->get_NamedPropertyID(Variant("Matter"), &tag), E_FAIL);
  Variant got;
  ASSERT_EQ(message->get_NamedProperty(Variant("Matter"), &got), S_OK);
  EXPECT_TRUE(got.IsNull());
}

TEST(PostlinkPropertyTest, MendedValuesOfClassIdsAndObjects) {
  ComPtr<CMsgOnStg> message = Opened(PlainMessage());
  const std::int32_t clsid_tag = static_cast<std::int32_t>(PROP_TAG(PT_CLSID, 0x3302));
  for (const Variant& wrong : {Variant(12), Variant("not a guid"), ByteArray(std::string(15, 'x'))})
    EXPECT_EQ(message->put_Property(clsid_tag, wrong), E_INVALIDARG) << wrong.ToString();
  // An object property reads as Null, never as a pointer.
  ComPtr<IStorage> storage = StorageOver(PlainMessage());
  constexpr ULONG kRecipients = PROP_TAG(PT_OBJECT, 0x0E12);
  LPMSGSESS session = nullptr;
  ASSERT_EQ(OpenIMsgSession(nullptr, 0, &session), S_OK);
  {
    ComPtr<IMessage> raw;
    ASSERT_EQ(OpenIMsgOnIStg(session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, nullptr,
                             storage.Get(), nullptr, 0, 0, raw.Put()),
              S_OK);
    ComPtr<IUnknown> opened;
    ASSERT_EQ(raw->OpenProperty(kRecipients, &IStorage::kIID, 0, MAPI_CREATE | MAPI_MODIFY, opened.Put()), S_OK);
    ASSERT_EQ(raw->SaveChanges(0), S_OK);
  }
  CloseIMsgSession(session);
  ComPtr<CMsgOnStg> with_object = MakeComObject<CMsgOnStg>();
  ASSERT_EQ(with_object->Open(storage.Get()), S_OK);
  Variant got = Variant(1);
  ASSERT_EQ(with_object->get_Property(static_cast<std::int32_t>(kRecipients), &got), S_OK);
  EXPECT_TRUE(got.IsNull());
}

TEST(PostlinkMessageTest, ThingsThatAreNoMessageAreRefused) {
  ComPtr<CMsgOnStg> message = MakeComObject<CMsgOnStg>();
  ComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream({1, 2, 3}, stream.Put()), S_OK);
  EXPECT_EQ(message->Open(stream.Get()), E_NOINTERFACE);
  Variant got;
  EXPECT_EQ(message->get_Property(static_cast<std::int32_t>(PR_SUBJECT), &got), E_FAIL);
  EXPECT_EQ(message->put_Property(static_cast<std::int32_t>(PR_SUBJECT), Variant("x")), E_POINTER);
  EXPECT_EQ(message->SaveChanges(), E_POINTER);

  // A damaged properties stream: the earlier message is gone, nothing of the new one attached.
  ASSERT_EQ(message->Open(StorageOver(PlainMessage()).Get()), S_OK);
  ComPtr<IStorage> damaged = StorageOver(PlainMessage());
  ComPtr<IStream> props;
  ASSERT_EQ(damaged->CreateStream("__properties_version1.0", STGM_CREATE | STGM_READWRITE, props.Put()), S_OK);
  EXPECT_EQ(message->Open(damaged.Get()), MAPI_E_CORRUPT_DATA);
  std::int32_t count = -1;
  ASSERT_EQ(message->get_PropCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(message->get_Property(static_cast<std::int32_t>(PR_SUBJECT), &got), E_FAIL);
}

// A message with three attachments: a report by value, one by value without a file name, and
// one by reference.
std::vector<std::uint8_t> MessageWithAttachments(bool has_attach_flag) {
  std::vector<testing_support::TFixtureProp> props = {TextProp(PR_SUBJECT, "With attachments")};
  if (has_attach_flag) props.push_back(NumberProp(PR_HASATTACH, 1));
  return WriteMessage(
      props, {
                 {{NumberProp(PR_ATTACH_METHOD, ATTACH_BY_VALUE), TextProp(PR_ATTACH_FILENAME, "report.doc"),
                   TextProp(PR_ATTACH_DATA_BIN, "report bytes")}},
                 {{NumberProp(PR_ATTACH_METHOD, ATTACH_BY_VALUE), TextProp(PR_ATTACH_DATA_BIN, "anonymous")}},
                 {{NumberProp(PR_ATTACH_METHOD, ATTACH_BY_REF_ONLY), TextProp(PR_ATTACH_PATHNAME, "/etc/passwd")}},
             });
}

TEST(PostlinkAttachmentTest, AttachmentsAreCountedOnlyWhenTheMessageSaysSo) {
  ComPtr<CMsgOnStg> flagged = Opened(MessageWithAttachments(true));
  std::int32_t count = 0;
  ASSERT_EQ(flagged->get_AttachCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  ComPtr<IQvAttachment> attachment;
  EXPECT_EQ(flagged->get_Attachment(-1, attachment.Put()), E_FAIL);
  EXPECT_EQ(flagged->get_Attachment(count, attachment.Put()), E_FAIL);
  ASSERT_EQ(flagged->get_Attachment(0, attachment.Put()), S_OK);
  Variant number;
  ASSERT_EQ(attachment->get_Property(static_cast<std::int32_t>(PR_ATTACH_NUM), &number), S_OK);
  // The attachment's data stays out of its property list.
  std::int32_t props = 0;
  ASSERT_EQ(attachment->get_PropCount(&props), S_OK);
  EXPECT_EQ(props, 2);

  ComPtr<CMsgOnStg> unflagged = Opened(MessageWithAttachments(false));
  ASSERT_EQ(unflagged->get_AttachCount(&count), S_OK);
  EXPECT_EQ(count, 0);

  // After Close the count stays, but the attachments are gone.
  ASSERT_EQ(flagged->Close(), S_OK);
  ASSERT_EQ(flagged->get_AttachCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(flagged->get_Attachment(0, attachment.Put()), E_POINTER);
}

TEST(PostlinkAttachmentTest, SaveFileMakesNewFilesInThePrivateTemporaryFolder) {
  ComPtr<CMsgOnStg> message = Opened(MessageWithAttachments(true));
  ComPtr<IQvAttachment> report, anonymous;
  ASSERT_EQ(message->get_Attachment(0, report.Put()), S_OK);
  ASSERT_EQ(message->get_Attachment(1, anonymous.Put()), S_OK);
  const std::string folder = UserTempFolder();
  std::filesystem::remove(folder + "/report.doc");
  std::filesystem::remove(folder + "/att.att");

  BStr first;
  ASSERT_EQ(report->SaveFile(&first), S_OK);
  EXPECT_EQ(first.view(), folder + "/report.doc");
  EXPECT_EQ(testing_support::FileBytes(std::string(first.view())), "report bytes");
  BStr second;
  ASSERT_EQ(report->SaveFile(&second), S_OK);
  const std::string name = std::filesystem::path(std::string(second.view())).filename().string();
  ASSERT_EQ(name.size(), std::string("report0000.doc").size()) << name;
  EXPECT_EQ(name.substr(0, 6), "report");
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 6), 10u) << name;
  EXPECT_EQ(name.substr(10), ".doc");
  EXPECT_EQ(testing_support::FileBytes(std::string(second.view())), "report bytes");

  BStr unnamed;
  ASSERT_EQ(anonymous->SaveFile(&unnamed), S_OK);
  EXPECT_EQ(unnamed.view(), folder + "/att.att");
  struct stat info;
  ASSERT_EQ(::stat(std::string(unnamed.view()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A path given is written as it is.
  testing_support::TScratchFolder scratch;
  BStr given(scratch.Path() + "/chosen.bin");
  ASSERT_EQ(anonymous->SaveFile(&given), S_OK);
  EXPECT_EQ(testing_support::FileBytes(scratch.Path() + "/chosen.bin"), "anonymous");
  BStr too_long(scratch.Path() + "/" + std::string(300, 'n'));
  EXPECT_NE(anonymous->SaveFile(&too_long), S_OK);
}

TEST(PostlinkAttachmentTest, AFileNameFromTheMessageNeverLeavesTheTemporaryFolder) {
  const std::string folder = UserTempFolder();
  struct TCase {
    std::string stored;
    std::string saved;
  };
  const TCase cases[] = {
      {"../../escaped.txt", "escaped.txt"},
      {"C:\\Windows\\win.ini", "win.ini"},
      {"line\nbreak.txt", "linebreak.txt"},
      {"..", "att.att"},
  };
  for (const TCase& c : cases) {
    std::filesystem::remove(folder + "/" + c.saved);
    ComPtr<CMsgOnStg> message =
        Opened(WriteMessage({NumberProp(PR_HASATTACH, 1)},
                            {{{NumberProp(PR_ATTACH_METHOD, ATTACH_BY_VALUE), TextProp(PR_ATTACH_FILENAME, c.stored),
                               TextProp(PR_ATTACH_DATA_BIN, "x")}}}));
    ComPtr<IQvAttachment> attachment;
    ASSERT_EQ(message->get_Attachment(0, attachment.Put()), S_OK);
    BStr path;
    ASSERT_EQ(attachment->SaveFile(&path), S_OK) << c.stored;
    EXPECT_EQ(path.view(), folder + "/" + c.saved) << c.stored;
  }
}

TEST(PostlinkAttachmentTest, StreamsOpenByValueDataAndMakeItWhenWriting) {
  ComPtr<IStorage> storage =
      StorageOver(WriteMessage({NumberProp(PR_HASATTACH, 1)}, {{{NumberProp(PR_ATTACH_METHOD, ATTACH_BY_VALUE)}}}));
  ComPtr<CMsgOnStg> message = MakeComObject<CMsgOnStg>();
  ASSERT_EQ(message->Open(storage.Get()), S_OK);
  ComPtr<IQvAttachment> attachment;
  ASSERT_EQ(message->get_Attachment(0, attachment.Put()), S_OK);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(attachment->get_Stream(VARIANT_FALSE, unknown.Put()), MAPI_E_NOT_FOUND);
  ASSERT_EQ(attachment->get_Stream(VARIANT_TRUE, unknown.Put()), S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(unknown->QueryInterface(IStream::kIID, stream.PutVoid()), S_OK);
  ASSERT_EQ(stream->Write("new data", 8, nullptr), S_OK);
  ASSERT_EQ(attachment->SaveChanges(), S_OK);
  ComPtr<CMsgOnStg> again = SavedAndReopened(message.Get(), storage.Get());
  ComPtr<IQvAttachment> reread;
  ASSERT_EQ(again->get_Attachment(0, reread.Put()), S_OK);
  ASSERT_EQ(reread->get_Stream(VARIANT_FALSE, unknown.Put()), S_OK);
  ASSERT_EQ(unknown->QueryInterface(IStream::kIID, stream.PutVoid()), S_OK);
  const std::vector<std::uint8_t> bytes = ReadAllBytes(stream.Get());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new data");
}

TEST(PostlinkAttachmentTest, ReferencesAndUnlistedClassesAreNotOpened) {
  ComPtr<CMsgOnStg> message = Opened(MessageWithAttachments(true));
  ComPtr<IQvAttachment> report, reference;
  ASSERT_EQ(message->get_Attachment(0, report.Put()), S_OK);
  ASSERT_EQ(message->get_Attachment(2, reference.Put()), S_OK);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(reference->get_Stream(VARIANT_FALSE, unknown.Put()), E_ACCESSDENIED);
  BStr path;
  EXPECT_EQ(reference->SaveFile(&path), E_ACCESSDENIED);
  EXPECT_TRUE(path.view().empty());
  ComPtr<IDispatch> object;
  EXPECT_EQ(reference->get_Object(object.Put()), E_ACCESSDENIED);
  // No class is listed by default: a document is not started.
  EXPECT_EQ(report->get_Object(object.Put()), E_ACCESSDENIED);
  EXPECT_FALSE(object);

  // An embedded object whose class is not listed is not started either.
  const CLSID embedded = MakeGuid("{3B5E9C71-0A2D-4E6F-8B19-C4D7A2E5F630}");
  ComPtr<IStorage> storage =
      StorageOver(WriteMessage({NumberProp(PR_HASATTACH, 1)}, {{{NumberProp(PR_ATTACH_METHOD, ATTACH_OLE)}}}));
  LPMSGSESS session = nullptr;
  ASSERT_EQ(OpenIMsgSession(nullptr, 0, &session), S_OK);
  {
    ComPtr<IMessage> raw;
    ASSERT_EQ(OpenIMsgOnIStg(session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr, nullptr,
                             storage.Get(), nullptr, 0, 0, raw.Put()),
              S_OK);
    ComPtr<IAttach> attach;
    ASSERT_EQ(raw->OpenAttach(0, nullptr, MAPI_MODIFY, attach.Put()), S_OK);
    ComPtr<IUnknown> opened;
    ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IStorage::kIID, 0, MAPI_CREATE | MAPI_MODIFY, opened.Put()),
              S_OK);
    ComPtr<IStorage> inner;
    ASSERT_EQ(opened->QueryInterface(IStorage::kIID, inner.PutVoid()), S_OK);
    ASSERT_EQ(inner->SetClass(embedded), S_OK);
    ASSERT_EQ(attach->SaveChanges(0), S_OK);
    ASSERT_EQ(raw->SaveChanges(0), S_OK);
  }
  CloseIMsgSession(session);
  ComPtr<CMsgOnStg> with_ole = MakeComObject<CMsgOnStg>();
  ASSERT_EQ(with_ole->Open(storage.Get()), S_OK);
  ComPtr<IQvAttachment> ole;
  ASSERT_EQ(with_ole->get_Attachment(0, ole.Put()), S_OK);
  EXPECT_EQ(ole->get_Object(object.Put()), E_ACCESSDENIED);

  // Listed, the class is created (and, unregistered, fails as such).
  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(kPostlinkKey, true));
  machine.WriteString("Object Classes", "Some.Other; " + GuidToString(embedded));
  EXPECT_EQ(ole->get_Object(object.Put()), REGDB_E_CLASSNOTREG);
  machine.DeleteValue("Object Classes");
}

// ---------------------------------------------------------------- through the drop object

using DllRegisterServerProc = HRESULT (*)();

class PostlinkDropTest : public ::testing::Test {
protected:
  void SetUp() override { StartAutomation(); }
  // The drop objects scripts let go of are released in a deferred pass.
  void TearDown() override { ReleaseDeferredAutoObjects(true); }
  static void SetUpTestSuite() {
    void* library = dlopen(QV_POSTLINK_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    auto registration = reinterpret_cast<DllRegisterServerProc>(dlsym(library, "DllRegisterServer"));
    ASSERT_TRUE(registration);
    ASSERT_EQ(registration(), S_OK);
  }
};

TEST_F(PostlinkDropTest, ADroppedMessageOpensThroughObjectFromItem) {
  using test::Call;
  ComPtr<TQvDrop> built = TQvDrop::Create(nullptr);
  built->AddRawData(Variant("Message"), static_cast<int>(TYMED_HGLOBAL), ByteArray([] {
                      const std::vector<std::uint8_t> bytes = MessageWithAttachments(true);
                      return std::string(bytes.begin(), bytes.end());
                    }()));
  ComPtr<TQvDrop> drop = TQvDrop::Create(nullptr);
  drop->Open(built->DataObject());
  IDispatch* d = drop->Dispatch();
  const test::TCall made = Call(d, "ObjectFromItem", DISPATCH_METHOD, {Variant(0), Variant("Postlink.MsgOnStg")});
  ASSERT_EQ(made.hr, S_OK) << made.description;
  IDispatch* message = made.result.pdispVal();
  ASSERT_TRUE(message);
  const test::TCall subject =
      Call(message, "Property", DISPATCH_PROPERTYGET, {Variant(static_cast<int>(W(PR_SUBJECT)))});
  ASSERT_EQ(subject.hr, S_OK) << subject.description;
  EXPECT_EQ(subject.result.ToString(), "With attachments");
  EXPECT_EQ(Call(message, "AttachCount", DISPATCH_PROPERTYGET, {}).result.ToInt(), 3);
  const test::TCall attachment = Call(message, "Attachment", DISPATCH_PROPERTYGET, {Variant(0)});
  ASSERT_EQ(attachment.hr, S_OK) << attachment.description;
  testing_support::TScratchFolder scratch;
  Variant path(scratch.Path() + "/saved.doc");
  const test::TCall saved = Call(attachment.result.pdispVal(), "SaveFile", DISPATCH_METHOD, {Variant::ByRef(&path)});
  ASSERT_EQ(saved.hr, S_OK) << saved.description;
  EXPECT_EQ(testing_support::FileBytes(scratch.Path() + "/saved.doc"), "report bytes");
}

TEST_F(PostlinkDropTest, ADroppedStorageIsSavedAsItsCompoundFile) {
  using test::Call;
  ComPtr<IStorage> storage = StorageOver(MessageWithAttachments(true));
  ComPtr<TQvDrop> built = TQvDrop::Create(nullptr);
  built->AddRawData(Variant("Storage"), static_cast<int>(TYMED_ISTORAGE),
                    Variant(static_cast<IUnknown*>(storage.Get())));
  ComPtr<TQvDrop> drop = TQvDrop::Create(nullptr);
  drop->Open(built->DataObject());
  testing_support::TScratchFolder scratch;
  const std::string path = scratch.Path() + "/drop.msg";
  const test::TCall file =
      Call(drop->Dispatch(), "SaveToFile", DISPATCH_METHOD, {Variant(0), Variant("Storage"), Variant(path)});
  ASSERT_EQ(file.hr, S_OK) << file.description;
  ComPtr<IStorage> saved;
  ASSERT_EQ(StgOpenStorage(path, STGM_READ, saved.Put()), S_OK);
  ComPtr<CMsgOnStg> message = MakeComObject<CMsgOnStg>();
  ASSERT_EQ(message->Open(saved.Get()), S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(message->get_AttachCount(&count), S_OK);
  EXPECT_EQ(count, 3);
}

TEST_F(PostlinkDropTest, ADroppedTextIsNoMessage) {
  using test::Call;
  ComPtr<TQvDrop> built = TQvDrop::Create(nullptr);
  built->AddStringData(Variant("Text"), "not a message");
  ComPtr<TQvDrop> drop = TQvDrop::Create(nullptr);
  drop->Open(built->DataObject());
  const test::TCall made =
      Call(drop->Dispatch(), "ObjectFromItem", DISPATCH_METHOD, {Variant(0), Variant("Postlink.MsgOnStg")});
  EXPECT_EQ(made.hr, DISP_E_EXCEPTION);
  EXPECT_NE(made.description.find("no storage"), std::string::npos) << made.description;
}

}  // namespace
}  // namespace qv
