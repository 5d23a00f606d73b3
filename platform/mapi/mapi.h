#pragma once
// Our message layer: MAPI's property values, memory functions and the interfaces of messages,
// attachments and tables, with messages kept on compound storages in the public .msg layout
// (message_on_storage.h).
//
// Text values (PT_STRING8 and PT_UNICODE) are the program's UTF-8 in memory; the file keeps
// PT_UNICODE as UTF-16LE. 8-bit text read from a file is taken as UTF-8 when it is well formed,
// else as Windows-1252.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/com_ptr.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "platform/storage/storage.h"
#include "platform/storage/task_allocator.h"

namespace qv {

// Property types.
constexpr ULONG PT_UNSPECIFIED = 0x0000;
constexpr ULONG PT_NULL = 0x0001;
constexpr ULONG PT_I2 = 0x0002;
constexpr ULONG PT_LONG = 0x0003;
constexpr ULONG PT_R4 = 0x0004;
constexpr ULONG PT_DOUBLE = 0x0005;
constexpr ULONG PT_CURRENCY = 0x0006;
constexpr ULONG PT_APPTIME = 0x0007;
constexpr ULONG PT_ERROR = 0x000A;
constexpr ULONG PT_BOOLEAN = 0x000B;
constexpr ULONG PT_OBJECT = 0x000D;
constexpr ULONG PT_I8 = 0x0014;
constexpr ULONG PT_STRING8 = 0x001E;
constexpr ULONG PT_UNICODE = 0x001F;
constexpr ULONG PT_SYSTIME = 0x0040;
constexpr ULONG PT_CLSID = 0x0048;
constexpr ULONG PT_BINARY = 0x0102;
constexpr ULONG MV_FLAG = 0x1000;
constexpr ULONG MV_INSTANCE = 0x2000;

constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFF; }
constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }
constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return (id << 16) | type; }
constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) { return (tag & 0xFFFF0000) | type; }

// Property tags the layer itself uses.
constexpr ULONG PR_MESSAGE_CLASS = PROP_TAG(PT_STRING8, 0x001A);
constexpr ULONG PR_SUBJECT = PROP_TAG(PT_STRING8, 0x0037);
constexpr ULONG PR_HASATTACH = PROP_TAG(PT_BOOLEAN, 0x0E1B);
constexpr ULONG PR_ATTACH_NUM = PROP_TAG(PT_LONG, 0x0E21);
constexpr ULONG PR_BODY = PROP_TAG(PT_STRING8, 0x1000);
constexpr ULONG PR_DISPLAY_NAME = PROP_TAG(PT_STRING8, 0x3001);
constexpr ULONG PR_ATTACH_DATA_BIN = PROP_TAG(PT_BINARY, 0x3701);
constexpr ULONG PR_ATTACH_DATA_OBJ = PROP_TAG(PT_OBJECT, 0x3701);
constexpr ULONG PR_ATTACH_FILENAME = PROP_TAG(PT_STRING8, 0x3704);
constexpr ULONG PR_ATTACH_METHOD = PROP_TAG(PT_LONG, 0x3705);
constexpr ULONG PR_ATTACH_LONG_FILENAME = PROP_TAG(PT_STRING8, 0x3707);
constexpr ULONG PR_ATTACH_PATHNAME = PROP_TAG(PT_STRING8, 0x3708);
constexpr ULONG PR_ATTACH_LONG_PATHNAME = PROP_TAG(PT_STRING8, 0x370D);
constexpr ULONG PR_DELETE_AFTER_SUBMIT = PROP_TAG(PT_BOOLEAN, 0x0E01);
constexpr ULONG PR_RECIPIENT_TYPE = PROP_TAG(PT_LONG, 0x0C15);
constexpr ULONG PR_SENDER_NAME = PROP_TAG(PT_STRING8, 0x0C1A);
constexpr ULONG PR_SENDER_ADDRTYPE = PROP_TAG(PT_STRING8, 0x0C1E);
constexpr ULONG PR_SENDER_EMAIL_ADDRESS = PROP_TAG(PT_STRING8, 0x0C1F);
constexpr ULONG PR_ADDRTYPE = PROP_TAG(PT_STRING8, 0x3002);
constexpr ULONG PR_EMAIL_ADDRESS = PROP_TAG(PT_STRING8, 0x3003);
constexpr ULONG PR_ENTRYID = PROP_TAG(PT_BINARY, 0x0FFF);
constexpr ULONG PR_DEFAULT_STORE = PROP_TAG(PT_BOOLEAN, 0x3400);
constexpr ULONG PR_IPM_OUTBOX_ENTRYID = PROP_TAG(PT_BINARY, 0x35E2);
constexpr ULONG PR_RESOURCE_TYPE = PROP_TAG(PT_LONG, 0x3E03);
constexpr LONG MAPI_SPOOLER = 37;

// Attachment methods.
constexpr LONG NO_ATTACHMENT = 0;
constexpr LONG ATTACH_BY_VALUE = 1;
constexpr LONG ATTACH_BY_REFERENCE = 2;
constexpr LONG ATTACH_BY_REF_RESOLVE = 3;
constexpr LONG ATTACH_BY_REF_ONLY = 4;
constexpr LONG ATTACH_EMBEDDED_MSG = 5;
constexpr LONG ATTACH_OLE = 6;

// Flags.
constexpr ULONG MAPI_MODIFY = 0x1;
constexpr ULONG MAPI_CREATE = 0x2;
constexpr ULONG MAPI_DEFERRED_ERRORS = 0x8;
constexpr ULONG MAPI_UNICODE = 0x80000000;
constexpr ULONG KEEP_OPEN_READONLY = 0x1;
constexpr ULONG KEEP_OPEN_READWRITE = 0x2;
constexpr ULONG FORCE_SAVE = 0x4;
constexpr ULONG MAPI_MULTITHREAD_NOTIFICATIONS = 0x1;
constexpr ULONG MNID_ID = 0;
constexpr ULONG MNID_STRING = 1;
constexpr ULONG BOOKMARK_BEGINNING = 0;

// Result codes.
constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
constexpr HRESULT MAPI_E_NO_ACCESS = E_ACCESSDENIED;
constexpr HRESULT MAPI_E_NO_SUPPORT = MakeHResult(0x80040102);
constexpr HRESULT MAPI_E_NOT_FOUND = MakeHResult(0x8004010F);
constexpr HRESULT MAPI_E_CORRUPT_DATA = MakeHResult(0x8004011B);
constexpr HRESULT MAPI_E_UNEXPECTED_TYPE = MakeHResult(0x80040303);
constexpr HRESULT MAPI_E_INVALID_TYPE = MakeHResult(0x80040302);
constexpr HRESULT MAPI_E_NOT_INITIALIZED = MakeHResult(0x80040605);
constexpr HRESULT MAPI_E_LOGON_FAILED = MakeHResult(0x80040111);
constexpr HRESULT MAPI_E_NO_RECIPIENTS = MakeHResult(0x80040607);
constexpr HRESULT MAPI_W_ERRORS_RETURNED = 0x00040380;

// Interface and property-set ids.
constexpr GUID IID_IMAPIProp = MakeGuid("{00020303-0000-0000-C000-000000000046}");
constexpr GUID IID_IMessage = MakeGuid("{00020307-0000-0000-C000-000000000046}");
constexpr GUID IID_IAttachment = MakeGuid("{00020308-0000-0000-C000-000000000046}");
constexpr GUID IID_IMAPITable = MakeGuid("{00020301-0000-0000-C000-000000000046}");
// A stream whose bytes are a compound file.
constexpr GUID IID_IStreamDocfile = MakeGuid("{0002002A-0000-0000-C000-000000000046}");
constexpr GUID PS_MAPI = MakeGuid("{00020328-0000-0000-C000-000000000046}");
constexpr GUID PS_PUBLIC_STRINGS = MakeGuid("{00020329-0000-0000-C000-000000000046}");

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SBinary {
  ULONG cb;
  std::uint8_t* lpb;
};

union PropValueUnion {
  std::int16_t i;
  LONG l;
  ULONG ul;
  float flt;
  double dbl;
  std::uint16_t b;
  std::int64_t cur;  // currency: the value times 10000
  double at;
  FILETIME ft;
  char* lpszA;  // UTF-8, zero-terminated
  SBinary bin;
  char* lpszW;  // UTF-8, zero-terminated
  GUID* lpguid;
  std::int64_t li;
  SCODE err;
  LONG x;
};

struct SPropValue {
  ULONG ulPropTag;
  ULONG dwAlignPad;
  PropValueUnion Value;
};

struct SPropTagArray {
  ULONG cValues;
  ULONG aulPropTag[];
};

struct SPropProblem {
  ULONG ulIndex;
  ULONG ulPropTag;
  SCODE scode;
};

struct SPropProblemArray {
  ULONG cProblem;
  SPropProblem aProblem[];
};

struct MAPINAMEID {
  GUID* lpguid;
  ULONG ulKind;  // MNID_ID or MNID_STRING
  union {
    LONG lID;
    char* lpwstrName;  // UTF-8, zero-terminated
  } Kind;
};

struct SRow {
  ULONG ulAdrEntryPad;
  ULONG cValues;
  SPropValue* lpProps;
};

struct SRowSet {
  ULONG cRows;
  SRow aRow[];
};

// A property restriction (RES_PROPERTY): rows whose value of `ulPropTag` compares to `lpProp`.
constexpr ULONG RES_PROPERTY = 4;
constexpr ULONG RELOP_EQ = 4;
struct SRestriction {
  ULONG rt;
  ULONG relop;
  ULONG ulPropTag;
  const SPropValue* lpProp;
};

// Recipients handed to ModifyRecipients.
struct ADRENTRY {
  ULONG ulReserved1;
  ULONG cValues;
  SPropValue* rgPropVals;
};
struct ADRLIST {
  ULONG cEntries;
  ADRENTRY aEntries[];
};
constexpr ULONG MODRECIP_ADD = 0x2;
constexpr ULONG FORCE_SUBMIT = 0x1;
constexpr LONG MAPI_TO = 1;
constexpr LONG MAPI_CC = 2;
constexpr LONG MAPI_BCC = 3;

// MAPI memory: a buffer and the blocks linked to it with MAPIAllocateMore, all freed together.
using LPALLOCATEBUFFER = HRESULT (*)(ULONG size, void** buffer);
using LPALLOCATEMORE = HRESULT (*)(ULONG size, void* parent, void** buffer);
using LPFREEBUFFER = ULONG (*)(void* buffer);
HRESULT MAPIAllocateBuffer(ULONG size, void** buffer);
HRESULT MAPIAllocateMore(ULONG size, void* parent, void** buffer);
ULONG MAPIFreeBuffer(void* buffer);
// Frees every row's values and the row set.
void FreeProws(SRowSet* rows);
// A tag array of `count` tags in MAPI memory (the tags left 0).
HRESULT AllocateTagArray(ULONG count, SPropTagArray** tags);

struct IMAPIProp : IUnknown {
  static constexpr GUID kIID = IID_IMAPIProp;
  using Inherited = IUnknown;

  // Writes the object's changes to its storage (a message: through to the compound file).
  virtual HRESULT SaveChanges(ULONG flags) = 0;
  // The values of `tags` (null: every property), in MAPI memory. A value that is missing or
  // too large (text or binary above 32 KiB) comes back as PT_ERROR with its code, and the call
  // answers MAPI_W_ERRORS_RETURNED.
  virtual HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count, SPropValue** values) = 0;
  virtual HRESULT GetPropList(ULONG flags, SPropTagArray** tags) = 0;
  // A stream on a text or binary property (IID_IStream), a compound file's stream on a binary
  // (IID_IStreamDocfile) or the storage of an object property (IID_IStorage). MAPI_CREATE
  // makes a missing property, MAPI_MODIFY opens it for writing.
  virtual HRESULT OpenProperty(ULONG tag, const GUID* iid, ULONG interface_options, ULONG flags, IUnknown** object) = 0;
  // Text above 32 KiB is refused with MAPI_E_NOT_ENOUGH_MEMORY: it goes through OpenProperty.
  virtual HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) = 0;
  virtual HRESULT DeleteProps(const SPropTagArray* tags, SPropProblemArray** problems) = 0;
  // The names of `*tags` (null: every named property, with the tags given back).
  virtual HRESULT GetNamesFromIDs(SPropTagArray** tags, const GUID* property_set, ULONG flags, ULONG* count,
                                  MAPINAMEID*** names) = 0;
  // The tags (type PT_UNSPECIFIED) of `names`; with MAPI_CREATE unknown names get new ids from
  // 0x8000, else they come back as PT_ERROR and the call answers MAPI_W_ERRORS_RETURNED.
  virtual HRESULT GetIDsFromNames(ULONG count, MAPINAMEID** names, ULONG flags, SPropTagArray** tags) = 0;

protected:
  ~IMAPIProp() = default;
};

struct IMAPITable : IUnknown {
  static constexpr GUID kIID = IID_IMAPITable;
  using Inherited = IUnknown;

  virtual HRESULT SetColumns(const SPropTagArray* columns, ULONG flags) = 0;
  virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;
  virtual HRESULT SeekRow(ULONG bookmark, LONG rows, LONG* sought) = 0;
  // Up to `count` rows from the position; fewer at the end.
  virtual HRESULT QueryRows(LONG count, ULONG flags, SRowSet** rows) = 0;

protected:
  ~IMAPITable() = default;
};

struct IAttach : IMAPIProp {
  static constexpr GUID kIID = IID_IAttachment;
  using Inherited = IMAPIProp;

protected:
  ~IAttach() = default;
};

struct IMessage : IMAPIProp {
  static constexpr GUID kIID = IID_IMessage;
  using Inherited = IMAPIProp;

  // A table with a row (PR_ATTACH_NUM) per attachment.
  virtual HRESULT GetAttachmentTable(ULONG flags, IMAPITable** table) = 0;
  virtual HRESULT OpenAttach(ULONG number, const GUID* iid, ULONG flags, IAttach** attach) = 0;
  virtual HRESULT CreateAttach(const GUID* iid, ULONG flags, ULONG* number, IAttach** attach) = 0;
  virtual HRESULT DeleteAttach(ULONG number) = 0;
  // A table with a row per recipient: PR_EMAIL_ADDRESS, PR_ADDRTYPE, PR_RECIPIENT_TYPE and
  // PR_DISPLAY_NAME.
  virtual HRESULT GetRecipientTable(ULONG flags, IMAPITable** table) = 0;
  // Adds the recipients of `list` (MODRECIP_ADD; other flags are not supported).
  virtual HRESULT ModifyRecipients(ULONG flags, const ADRLIST* list) = 0;
  // Saves the message and hands it to its store's spooler; MAPI_E_NO_RECIPIENTS for a message
  // without recipients, MAPI_E_NO_SUPPORT for a message that belongs to no store.
  virtual HRESULT SubmitMessage(ULONG flags) = 0;

protected:
  ~IMessage() = default;
};

// Starting and ending the layer; counted.
HRESULT MAPIInitialize(const void* init);
void MAPIUninitialize();

// All rows of `table` with `columns`, at most `max_rows`, keeping those that match
// `restriction` (RES_PROPERTY with RELOP_EQ on a number or Boolean; null: every row). Sort
// orders are not supported: pass null.
HRESULT HrQueryAllRows(IMAPITable* table, const SPropTagArray* columns, const SRestriction* restriction,
                       const void* sort, LONG max_rows, SRowSet** rows);
// The one value of `tag`; MAPI_E_NOT_FOUND when the object has none.
HRESULT HrGetOneProp(IMAPIProp* object, ULONG tag, SPropValue** value);

// A stream over the file at `path` (STGM_ flags; STGM_CREATE makes or truncates it).
HRESULT OpenStreamOnFile(LPALLOCATEBUFFER allocate, LPFREEBUFFER free, ULONG flags, const std::string& path,
                         const std::string* prefix, IStream** stream);
// The storage whose compound file is the stream's bytes.
HRESULT HrIStorageFromStream(IUnknown* stream, const GUID* iid, ULONG flags, IStorage** storage);

}  // namespace qv
