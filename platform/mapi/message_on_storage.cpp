// Messages and attachments on compound storages, in the .msg layout.
#include "platform/mapi/message_on_storage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/mapi/mapi_text.h"
#include "platform/mapi/rows_table.h"

namespace qv {

// Reads and writes messages, attachments and recipients kept in compound storages, where one
// stream holds the table of properties and variable-length values have elements of their own.
// Loading fills a list in memory from that stream, and the longer values are read when asked for.
// Setting such a value writes its element at once, but the table is written only by SaveChanges. A
// message shares one map of named properties with its attachments and recipients. Only the
// message's SaveChanges writes that map and commits the storage, so attachments must be saved
// before their message.
struct TMsgSession {
  ComPtr<IMalloc> allocator;
};

namespace {

constexpr char kSource[] = "Message";
constexpr char kPropertiesStream[] = "__properties_version1.0";
constexpr char kNameIdStorage[] = "__nameid_version1.0";
constexpr char kGuidStream[] = "__substg1.0_00020102";
constexpr char kEntryStream[] = "__substg1.0_00030102";
constexpr char kStringStream[] = "__substg1.0_00040102";
constexpr char kAttachPrefix[] = "__attach_version1.0_#";
constexpr char kRecipPrefix[] = "__recip_version1.0_#";
// Bytes that stand before the 16-byte entries in the properties stream. The shorter header below
// serves recipients as well as attachments.
constexpr std::size_t kMessageHeader = 32;
constexpr std::size_t kAttachHeader = 8;
// Text and binary values above this size are read and written through streams only.
constexpr std::uint64_t kLargeValue = 32 * 1024;
// Bounds on what a message file may declare.
constexpr std::uint64_t kMaxPropertiesStream = 16u << 20;
constexpr std::uint64_t kMaxNameStream = 16u << 20;
// Named properties take the ids from 0x8000 up, so the highest index, 0x7FFE, gives the id 0xFFFE.
constexpr ULONG kMaxNamedIds = 0x7FFF;
constexpr ULONG PROPATTR_READABLE_WRITABLE = 0x6;

// The tag becomes eight hex digits with the type in the last four: tag 0x0037001F gives
// "__substg1.0_0037001F". As the type is part of the name, changing a property's type also changes
// the element it lives in.
std::string SubstgName(ULONG tag) {
  char name[32];
  std::snprintf(name, sizeof name, "__substg1.0_%08X", static_cast<unsigned>(tag));
  return name;
}

// The number is written in hex, so attachment 10 ends in "0000000A". NumberOf reads it back.
std::string NumberedName(const char* prefix, ULONG number) {
  char name[48];
  std::snprintf(name, sizeof name, "%s%08X", prefix, static_cast<unsigned>(number));
  return name;
}

// The number of a "<prefix>XXXXXXXX" element, or nothing.
std::optional<ULONG> NumberOf(const std::string& name, std::string_view prefix) {
  // Exactly eight digits must follow the prefix, which also guarantees that the value fits in 32
  // bits.
  if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  ULONG value = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return std::nullopt;
    value = (value << 4) | static_cast<ULONG>(digit);
  }
  return value;
}

// Values of these types live in elements of their own. The other single values fit in the
// eight-byte slot of the property's entry.
bool IsVariableType(ULONG type) {
  switch (type) {
    case PT_STRING8:
    case PT_UNICODE:
    case PT_BINARY:
    case PT_CLSID:
    case PT_OBJECT: return true;
    default: return false;
  }
}

bool IsTextType(ULONG type) { return type == PT_STRING8 || type == PT_UNICODE; }

// Building the number from single bytes gives the file's little-endian order on every machine. The
// casts come before the shifts so that a high top byte does not shift into the sign bit of an int.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t ReadU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(ReadU32(p)) | static_cast<std::uint64_t>(ReadU32(p + 4)) << 32;
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  PutU32(out, static_cast<std::uint32_t>(v));
  PutU32(out, static_cast<std::uint32_t>(v >> 32));
}

// The first three fields are little-endian and the last eight bytes keep their order, 16 bytes in
// all. GuidFromBytes must stay its exact inverse.
void GuidToBytes(const GUID& guid, std::vector<std::uint8_t>& out) {
  PutU32(out, guid.Data1);
  out.push_back(static_cast<std::uint8_t>(guid.Data2 & 0xFF));
  out.push_back(static_cast<std::uint8_t>(guid.Data2 >> 8));
  out.push_back(static_cast<std::uint8_t>(guid.Data3 & 0xFF));
  out.push_back(static_cast<std::uint8_t>(guid.Data3 >> 8));
  out.insert(out.end(), guid.Data4, guid.Data4 + 8);
}
GUID GuidFromBytes(const std::uint8_t* p) {
  GUID guid;
  guid.Data1 = ReadU32(p);
  guid.Data2 = static_cast<std::uint16_t>(p[4] | p[5] << 8);
  guid.Data3 = static_cast<std::uint16_t>(p[6] | p[7] << 8);
  std::memcpy(guid.Data4, p + 8, 8);
  return guid;
}

// Every byte of `name` in `storage`, refused above `limit`.
HRESULT ReadStream(IStorage* storage, const std::string& name, std::uint64_t limit, std::vector<std::uint8_t>& out) {
  ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(name, STGM_READ, stream.Put());
  // Callers test for MAPI_E_NOT_FOUND to tell an absent stream, which is often acceptable, from
  // one that cannot be read.
  if (FAILED(hr)) return hr == STG_E_FILENOTFOUND ? MAPI_E_NOT_FOUND : hr;
  STATSTG stat;
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  // Checked before the buffer grows, so the size found in a file cannot force a huge allocation.
  // It also keeps the size within the ULONG that Read takes. LoadProps reports this code as
  // damage, while GetProps passes it on for a single property.
  if (stat.cbSize > limit) return MAPI_E_NOT_ENOUGH_MEMORY;
  out.resize(static_cast<std::size_t>(stat.cbSize));
  ULONG read = 0;
  hr = stream->Read(out.data(), static_cast<ULONG>(out.size()), &read);
  if (FAILED(hr)) return hr;
  // A short read leaves only the bytes that arrived, not zero padding.
  out.resize(read);
  return S_OK;
}

HRESULT WriteStream(IStorage* storage, const std::string& name, std::span<const std::uint8_t> bytes) {
  ComPtr<IStream> stream;
  // STGM_CREATE replaces an existing stream, so a shorter value leaves no tail of the old one.
  HRESULT hr = storage->CreateStream(name, STGM_CREATE | STGM_READWRITE, stream.Put());
  if (FAILED(hr)) return hr == STG_E_ACCESSDENIED ? MAPI_E_NO_ACCESS : hr;
  ULONG written = 0;
  hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  // A write can succeed and still store fewer bytes, which must count as a failure here.
  if (SUCCEEDED(hr) && written != bytes.size()) hr = STG_E_MEDIUMFULL;
  return hr;
}

// Zero stands for an empty stream and also for one that is missing or cannot be opened.
std::uint64_t StreamSize(IStorage* storage, const std::string& name) {
  ComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(name, STGM_READ, stream.Put()))) return 0;
  STATSTG stat;
  return SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) ? stat.cbSize : 0;
}

std::vector<std::string> ElementNames(IStorage* storage) {
  std::vector<std::string> names;
  ComPtr<IEnumSTATSTG> elements;
  // A storage that cannot be enumerated looks the same to callers as an empty one.
  if (FAILED(storage->EnumElements(elements.Put()))) return names;
  STATSTG stat;
  ULONG fetched = 0;
  while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) names.push_back(stat.pwcsName);
  return names;
}

// Copies `text` (with its terminator) into MAPI memory linked to `parent`.
HRESULT CopyText(std::string_view text, void* parent, char** out) {
  void* buffer = nullptr;
  // The block is released together with the parent, so callers must not free the text by itself.
  const HRESULT hr = MAPIAllocateMore(static_cast<ULONG>(text.size() + 1), parent, &buffer);
  if (FAILED(hr)) return hr;
  std::memcpy(buffer, text.data(), text.size());
  static_cast<char*>(buffer)[text.size()] = '\0';
  *out = static_cast<char*>(buffer);
  return S_OK;
}

// The named properties of one message file, shared by the message and its attachments.
struct TNamedEntry {
  // False marks a gap: the position in the list fixes the property id, so unused positions have to
  // stay in place.
  bool used = false;
  GUID guid{};
  ULONG kind = MNID_ID;
  LONG id = 0;
  std::string name;
};

struct TNameMap {
  std::vector<TNamedEntry> entries;  // index = property id - 0x8000
  // Set when GetIDsFromNames adds a name, and cleared once Save has written all three streams.
  bool dirty = false;

  // The id follows from the position, so a match at index 2 gives 0x8002. The property set, the
  // kind and the number or text must all agree, and text is compared with regard to case.
  std::optional<ULONG> Find(const MAPINAMEID& wanted) const {
    if (!wanted.lpguid) return std::nullopt;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const TNamedEntry& e = entries[i];
      if (!e.used || e.kind != wanted.ulKind || !(e.guid == *wanted.lpguid)) continue;
      if (e.kind == MNID_ID ? e.id == wanted.Kind.lID : (wanted.Kind.lpwstrName && e.name == wanted.Kind.lpwstrName))
        return static_cast<ULONG>(0x8000 + i);
    }
    return std::nullopt;
  }

  HRESULT Load(IStorage* root) {
    entries.clear();
    ComPtr<IStorage> storage;
    // A storage that cannot be opened counts as a message without named properties, not as an
    // error.
    if (FAILED(root->OpenStorage(kNameIdStorage, STGM_READ, storage.Put()))) return S_OK;
    std::vector<std::uint8_t> guids, table, strings;
    HRESULT hr = ReadStream(storage.Get(), kGuidStream, kMaxNameStream, guids);
    // Each of the three streams may be absent and is then taken as empty. Entries that point into
    // an absent one fail the range checks below.
    if (hr == MAPI_E_NOT_FOUND) hr = S_OK, guids.clear();
    if (SUCCEEDED(hr)) hr = ReadStream(storage.Get(), kEntryStream, kMaxNameStream, table);
    if (hr == MAPI_E_NOT_FOUND) hr = S_OK, table.clear();
    if (SUCCEEDED(hr)) hr = ReadStream(storage.Get(), kStringStream, kMaxNameStream, strings);
    if (hr == MAPI_E_NOT_FOUND) hr = S_OK, strings.clear();
    if (FAILED(hr)) return hr;
    // A property set takes 16 bytes and a table entry 8, so a remainder means a cut or damaged
    // stream.
    if (guids.size() % 16 != 0 || table.size() % 8 != 0) return MAPI_E_CORRUPT_DATA;
    const std::size_t guid_count = guids.size() / 16;
    for (std::size_t at = 0; at < table.size(); at += 8) {
      const std::uint32_t first = ReadU32(&table[at]);
      const std::uint32_t second = ReadU32(&table[at + 4]);
      // The second word packs three fields. For 0x00020007 the lowest bit says the name is a
      // string, the next 15 bits give property set 3, and the upper half gives index 2, that is id
      // 0x8002.
      const ULONG kind = second & 1;
      const std::size_t guid_index = (second >> 1) & 0x7FFF;
      const std::size_t property_index = second >> 16;
      if (property_index >= kMaxNamedIds) return MAPI_E_CORRUPT_DATA;
      TNamedEntry entry;
      entry.used = true;
      entry.kind = kind ? MNID_STRING : MNID_ID;
      // Indexes 1 and 2 stand for the two well-known sets, which are not in the stream. Index 3 is
      // the first GUID stored there, and 0 is refused.
      if (guid_index == 1)
        entry.guid = PS_MAPI;
      else if (guid_index == 2)
        entry.guid = PS_PUBLIC_STRINGS;
      else if (guid_index >= 3 && guid_index - 3 < guid_count)
        entry.guid = GuidFromBytes(&guids[(guid_index - 3) * 16]);
      else
        return MAPI_E_CORRUPT_DATA;
      if (entry.kind == MNID_ID) {
        entry.id = static_cast<LONG>(first);
      } else {
        // The first test keeps the subtraction from wrapping below zero. Subtracting, rather than
        // adding to an offset from the file, keeps the check free of overflow.
        if (first > strings.size() || strings.size() - first < 4) return MAPI_E_CORRUPT_DATA;
        const std::uint32_t length = ReadU32(&strings[first]);
        // The length counts bytes, not characters, so UTF-16 text must have an even one.
        if (length > strings.size() - first - 4 || length % 2 != 0) return MAPI_E_CORRUPT_DATA;
        entry.name = Utf16LeToUtf8(std::span<const std::uint8_t>(&strings[first + 4], length));
      }
      // Entries may come in any order and leave gaps, so the list grows to the index just read.
      if (property_index >= entries.size()) entries.resize(property_index + 1);
      // Two names for one id would make lookups ambiguous, so a repeated index counts as damage.
      if (entries[property_index].used) return MAPI_E_CORRUPT_DATA;
      entries[property_index] = std::move(entry);
    }
    return S_OK;
  }

  HRESULT Save(IStorage* root) {
    // Mirrors the GUIDs already written to the stream, in the same order, so that a position here
    // gives the index for the entry.
    std::vector<GUID> others;
    std::vector<std::uint8_t> guids, table, strings;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const TNamedEntry& e = entries[i];
      if (!e.used) continue;
      std::size_t guid_index;
      if (e.guid == PS_MAPI) {
        guid_index = 1;
      } else if (e.guid == PS_PUBLIC_STRINGS) {
        guid_index = 2;
      } else {
        auto it = std::find(others.begin(), others.end(), e.guid);
        // A property set shared by several names is written once, when it is first met.
        if (it == others.end()) {
          others.push_back(e.guid);
          GuidToBytes(e.guid, guids);
          it = others.end() - 1;
        }
        guid_index = 3 + static_cast<std::size_t>(it - others.begin());
      }
      std::uint32_t first;
      if (e.kind == MNID_ID) {
        first = static_cast<std::uint32_t>(e.id);
      } else {
        // The entry stores the offset of the length word, so it has to be taken before anything is
        // appended.
        first = static_cast<std::uint32_t>(strings.size());
        const std::vector<std::uint8_t> wide = Utf8ToUtf16Le(e.name);
        PutU32(strings, static_cast<std::uint32_t>(wide.size()));
        // Zero bytes follow until the size is a multiple of four. The name "abc" takes 4 bytes of
        // length and 6 of text, padded from 10 to 12, while the length word still says 6.
        strings.insert(strings.end(), wide.begin(), wide.end());
        while (strings.size() % 4) strings.push_back(0);
      }
      PutU32(table, first);
      // Packs the fields that Load takes apart. The index is written out, so gaps in the list need
      // no entries of their own.
      PutU32(table, static_cast<std::uint32_t>(i << 16 | guid_index << 1 | (e.kind == MNID_STRING ? 1 : 0)));
    }
    ComPtr<IStorage> storage;
    HRESULT hr = root->OpenStorage(kNameIdStorage, STGM_READWRITE, storage.Put());
    if (FAILED(hr)) hr = root->CreateStorage(kNameIdStorage, STGM_CREATE | STGM_READWRITE, storage.Put());
    if (SUCCEEDED(hr)) hr = WriteStream(storage.Get(), kGuidStream, guids);
    if (SUCCEEDED(hr)) hr = WriteStream(storage.Get(), kEntryStream, table);
    if (SUCCEEDED(hr)) hr = WriteStream(storage.Get(), kStringStream, strings);
    // The flag survives a failed write, so the names are still known to be unsaved.
    if (SUCCEEDED(hr)) dirty = false;
    return hr;
  }
};

// One entry of the property table. For variable-length types the data is found through the tag, so
// the type in it must agree with the name of the stored element.
struct TProp {
  ULONG tag;
  ULONG flags;
  std::uint64_t value;  // fixed-size types: the value's bytes; others: unused
};

// What messages and attachments share: the properties kept in one storage.
template <class I>
class TPropObject : public TComObject<I> {
public:
  // Answers in the order asked. A property that fails gets a PT_ERROR tag and its code in its own
  // slot, and the call returns a warning. All memory is linked to the one array, so a single
  // MAPIFreeBuffer releases the result. Null tags ask for the stored properties in their stored
  // types.
  HRESULT GetProps(const SPropTagArray* tags, ULONG, ULONG* count, SPropValue** values) override {
    if (!count || !values) return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    *values = nullptr;
    std::vector<ULONG> wanted;
    if (tags) {
      wanted.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
    } else {
      for (const TProp& p : props_) wanted.push_back(p.tag);
    }
    void* buffer = nullptr;
    // An empty request still gets room for one value, so the caller receives a real buffer to
    // free.
    HRESULT hr =
        MAPIAllocateBuffer(static_cast<ULONG>(std::max<std::size_t>(1, wanted.size()) * sizeof(SPropValue)), &buffer);
    if (FAILED(hr)) return hr;
    auto* out = static_cast<SPropValue*>(buffer);
    bool errors = false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      hr = ValueOf(wanted[i], out[i], buffer);
      // This code has two meanings. For text and binary it can say that the value is too large for
      // this call, which concerns that property only and tells the caller to use a stream. For
      // other types memory has run out, and the whole call fails.
      if (hr == MAPI_E_NOT_ENOUGH_MEMORY && !IsLarge(wanted[i])) {
        MAPIFreeBuffer(buffer);
        return hr;
      }
      if (FAILED(hr)) {
        out[i].ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(wanted[i]));
        out[i].Value.err = hr;
        errors = true;
      }
    }
    *count = static_cast<ULONG>(wanted.size());
    *values = out;
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
  }

  HRESULT GetPropList(ULONG, SPropTagArray** tags) override {
    if (!tags) return MAPI_E_INVALID_PARAMETER;
    std::vector<ULONG> list;
    // Taken from the list in memory, so properties set but not yet saved are included.
    for (const TProp& p : props_) list.push_back(p.tag);
    ExtraTags(list);
    HRESULT hr = AllocateTagArray(static_cast<ULONG>(list.size()), tags);
    if (FAILED(hr)) return hr;
    std::copy(list.begin(), list.end(), (*tags)->aulPropTag);
    return S_OK;
  }

  // Gives direct access to the element behind a property, as a stream for text and binary or as a
  // storage for objects. Bytes pass through unconverted, so a PT_UNICODE stream carries UTF-16LE.
  // MAPI_CREATE adds the property or empties an existing one, and the table entry still needs
  // SaveChanges.
  HRESULT OpenProperty(ULONG tag, const GUID* iid, ULONG, ULONG flags, IUnknown** object) override {
    if (!object || !iid) return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    const ULONG id = PROP_ID(tag);
    TProp* found = Find(id);
    ULONG type = PROP_TYPE(tag);
    if (type == PT_UNSPECIFIED && found) type = PROP_TYPE(found->tag);
    const bool create = (flags & MAPI_CREATE) != 0;
    const bool writes = create || (flags & MAPI_MODIFY) != 0;
    // The two text types stand in for each other. Any other mismatch hides the property from a
    // reader, while a creating caller replaces it, which needs the old element and entry removed
    // first.
    if (found && PROP_TYPE(found->tag) != type && !(IsTextType(type) && IsTextType(PROP_TYPE(found->tag)))) {
      if (!create) return MAPI_E_NOT_FOUND;
      RemoveProp(id);
      found = nullptr;
    }
    if (*iid == IStream::kIID || *iid == IID_IStreamDocfile) {
      if (*iid == IID_IStreamDocfile ? type != PT_BINARY : !(IsTextType(type) || type == PT_BINARY))
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
      // The element is named after the stored type. A PT_STRING8 request for a property kept as
      // PT_UNICODE must open the stream ending in 001F, or it would find nothing.
      if (found) type = PROP_TYPE(found->tag);
      const std::string name = SubstgName(PROP_TAG(type, id));
      ComPtr<IStream> stream;
      HRESULT hr;
      if (create) {
        hr = storage_->CreateStream(name, STGM_CREATE | STGM_READWRITE, stream.Put());
        // An entry that exists already is kept, so the id stays unique in the list.
        if (SUCCEEDED(hr) && !found) props_.push_back({PROP_TAG(type, id), PROPATTR_READABLE_WRITABLE, 0});
      } else if (!found) {
        return MAPI_E_NOT_FOUND;
      } else {
        hr = storage_->OpenStream(name, writes ? STGM_READWRITE : STGM_READ, stream.Put());
        // A property can be listed without having a stream. A writer gets a new empty one, while a
        // reader is told that nothing was found.
        if (hr == STG_E_FILENOTFOUND && writes) hr = storage_->CreateStream(name, STGM_READWRITE, stream.Put());
      }
      if (hr == STG_E_FILENOTFOUND) return MAPI_E_NOT_FOUND;
      if (hr == STG_E_ACCESSDENIED) return MAPI_E_NO_ACCESS;
      if (FAILED(hr)) return hr;
      *object = stream.Detach();
      return S_OK;
    }
    if (*iid == IStorage::kIID) {
      // Only object properties are kept as storages; the other types have streams or no element.
      if (type != PT_OBJECT) return MAPI_E_INTERFACE_NOT_SUPPORTED;
      const std::string name = SubstgName(PROP_TAG(PT_OBJECT, id));
      ComPtr<IStorage> storage;
      HRESULT hr;
      if (create) {
        hr = storage_->CreateStorage(name, STGM_CREATE | STGM_READWRITE, storage.Put());
        if (SUCCEEDED(hr) && !found) props_.push_back({PROP_TAG(PT_OBJECT, id), PROPATTR_READABLE_WRITABLE, 0});
      } else if (!found) {
        return MAPI_E_NOT_FOUND;
      } else {
        hr = storage_->OpenStorage(name, writes ? STGM_READWRITE : STGM_READ, storage.Put());
      }
      if (hr == STG_E_FILENOTFOUND) return MAPI_E_NOT_FOUND;
      if (hr == STG_E_ACCESSDENIED) return MAPI_E_NO_ACCESS;
      if (FAILED(hr)) return hr;
      *object = storage.Detach();
      return S_OK;
    }
    return MAPI_E_INTERFACE_NOT_SUPPORTED;
  }

  // Sets values one by one and gathers the failures, so one bad value does not stop the rest. The
  // caller frees the returned problem array.
  HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) override {
    if (problems) *problems = nullptr;
    if (count && !values) return MAPI_E_INVALID_PARAMETER;
    for (ULONG i = 0; i < count; ++i) {
      const ULONG type = PROP_TYPE(values[i].ulPropTag);
      if (IsTextType(type)) {
        const char* text = type == PT_STRING8 ? values[i].Value.lpszA : values[i].Value.lpszW;
        const std::size_t size = text ? std::strlen(text) : 0;
        // All texts are measured before the first write, so a refusal here changes nothing. Twice
        // the UTF-8 length is an upper bound for UTF-16: 20000 ASCII characters count as 40000
        // bytes in PT_UNICODE and exceed the limit of 32768, but pass as PT_STRING8.
        if ((type == PT_UNICODE ? 2 * size : size) > kLargeValue) return MAPI_E_NOT_ENOUGH_MEMORY;
      }
    }
    std::vector<SPropProblem> found_problems;
    for (ULONG i = 0; i < count; ++i) {
      const HRESULT hr = SetOne(values[i]);
      // Missing write access ends the call at once instead of becoming a problem entry. Values set
      // before it stay set.
      if (hr == MAPI_E_NO_ACCESS) return hr;
      if (FAILED(hr)) found_problems.push_back({i, values[i].ulPropTag, hr});
    }
    if (found_problems.empty()) return S_OK;
    if (problems) {
      void* buffer = nullptr;
      // If this allocation fails, the warning is still returned and the problem pointer stays
      // null, so callers must test it.
      if (SUCCEEDED(MAPIAllocateBuffer(
              static_cast<ULONG>(sizeof(SPropProblemArray) + found_problems.size() * sizeof(SPropProblem)), &buffer))) {
        auto* array = static_cast<SPropProblemArray*>(buffer);
        array->cProblem = static_cast<ULONG>(found_problems.size());
        std::copy(found_problems.begin(), found_problems.end(), array->aProblem);
        *problems = array;
      }
    }
    return MAPI_W_ERRORS_RETURNED;
  }

  HRESULT DeleteProps(const SPropTagArray* tags, SPropProblemArray** problems) override {
    if (problems) *problems = nullptr;
    if (!tags) return MAPI_E_INVALID_PARAMETER;
    // Only the id counts, not the type in the tag, and ids that are not stored are passed over
    // without a problem entry.
    for (ULONG i = 0; i < tags->cValues; ++i) RemoveProp(PROP_ID(tags->aulPropTag[i]));
    return S_OK;
  }

  // With a null tag array it lists the used names, limited to one property set if given, and
  // returns matching tags. Otherwise it looks up the tags it was handed. The caller owns the name
  // array, and in the first case also the tag array.
  HRESULT GetNamesFromIDs(SPropTagArray** tags, const GUID* property_set, ULONG, ULONG* count,
                          MAPINAMEID*** names) override {
    if (!tags || !count || !names) return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    *names = nullptr;
    std::vector<ULONG> wanted;
    const bool all = *tags == nullptr;
    if (all) {
      for (std::size_t i = 0; i < names_->entries.size(); ++i) {
        const TNamedEntry& e = names_->entries[i];
        if (e.used && (!property_set || e.guid == *property_set))
          wanted.push_back(PROP_TAG(PT_UNSPECIFIED, static_cast<ULONG>(0x8000 + i)));
      }
    } else {
      wanted.assign((*tags)->aulPropTag, (*tags)->aulPropTag + (*tags)->cValues);
    }
    void* buffer = nullptr;
    HRESULT hr =
        MAPIAllocateBuffer(static_cast<ULONG>(std::max<std::size_t>(1, wanted.size()) * sizeof(MAPINAMEID*)), &buffer);
    if (FAILED(hr)) return hr;
    auto** out = static_cast<MAPINAMEID**>(buffer);
    bool errors = false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      out[i] = nullptr;
      const ULONG id = PROP_ID(wanted[i]);
      // Ids below 0x8000 are not named, and ids past the list are unknown. Either leaves a null
      // pointer in its slot and turns the result into a warning.
      const TNamedEntry* e =
          id >= 0x8000 && id - 0x8000 < names_->entries.size() ? &names_->entries[id - 0x8000] : nullptr;
      if (!e || !e->used || (property_set && !(e->guid == *property_set))) {
        errors = true;
        continue;
      }
      void* name = nullptr;
      void* guid = nullptr;
      // Name, property set and text are linked to the pointer array, so freeing the array on an
      // error or by the caller releases them all.
      if (FAILED(hr = MAPIAllocateMore(sizeof(MAPINAMEID), buffer, &name)) ||
          FAILED(hr = MAPIAllocateMore(sizeof(GUID), buffer, &guid))) {
        MAPIFreeBuffer(buffer);
        return hr;
      }
      auto* made = static_cast<MAPINAMEID*>(name);
      made->lpguid = static_cast<GUID*>(guid);
      *made->lpguid = e->guid;
      made->ulKind = e->kind;
      if (e->kind == MNID_ID) {
        made->Kind.lID = e->id;
      } else if (FAILED(hr = CopyText(e->name, buffer, &made->Kind.lpwstrName))) {
        MAPIFreeBuffer(buffer);
        return hr;
      }
      out[i] = made;
    }
    // Done last, so that the caller's pointer is changed only when the whole call succeeds.
    if (all) {
      SPropTagArray* given = nullptr;
      hr = AllocateTagArray(static_cast<ULONG>(wanted.size()), &given);
      if (FAILED(hr)) {
        MAPIFreeBuffer(buffer);
        return hr;
      }
      std::copy(wanted.begin(), wanted.end(), given->aulPropTag);
      *tags = given;
    }
    *count = static_cast<ULONG>(wanted.size());
    *names = out;
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
  }

  // Returns one tag for each name, in the same order and without a type; the caller has to add the
  // type before using a tag with a value.
  HRESULT GetIDsFromNames(ULONG count, MAPINAMEID** names, ULONG flags, SPropTagArray** tags) override {
    if (!tags || (count && !names)) return MAPI_E_INVALID_PARAMETER;
    *tags = nullptr;
    HRESULT hr = AllocateTagArray(count, tags);
    if (FAILED(hr)) return hr;
    bool errors = false;
    for (ULONG i = 0; i < count; ++i) {
      const MAPINAMEID* name = names[i];
      std::optional<ULONG> id;
      const bool valid = name && name->lpguid && (name->ulKind == MNID_ID || name->ulKind == MNID_STRING) &&
                         (name->ulKind == MNID_ID || name->Kind.lpwstrName);
      if (valid) id = names_->Find(*name);
      // Without MAPI_CREATE an unknown name is only reported. With it the name goes to the end of
      // the list, so after five entries it gets id 0x8005. It exists in memory only until the
      // message is saved.
      if (!id && valid && (flags & MAPI_CREATE) && names_->entries.size() < kMaxNamedIds) {
        TNamedEntry entry;
        entry.used = true;
        entry.guid = *name->lpguid;
        entry.kind = name->ulKind;
        if (entry.kind == MNID_ID)
          entry.id = name->Kind.lID;
        else
          entry.name = name->Kind.lpwstrName;
        names_->entries.push_back(std::move(entry));
        names_->dirty = true;
        id = static_cast<ULONG>(0x8000 + names_->entries.size() - 1);
      }
      // An unresolved name still fills its slot, so the tags stay in step with the names.
      if (id) {
        (*tags)->aulPropTag[i] = PROP_TAG(PT_UNSPECIFIED, *id);
      } else {
        (*tags)->aulPropTag[i] = PROP_TAG(PT_ERROR, 0);
        errors = true;
      }
    }
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
  }

protected:
  // Reads the properties stream of `storage_` (none: no properties).
  HRESULT LoadProps(std::size_t header_size) {
    header_size_ = header_size;
    props_.clear();
    std::vector<std::uint8_t> bytes;
    HRESULT hr = ReadStream(storage_.Get(), kPropertiesStream, kMaxPropertiesStream, bytes);
    if (hr == MAPI_E_NOT_FOUND) return S_OK;
    // A properties stream above the bound is treated as damage, not as a lack of memory.
    if (hr == MAPI_E_NOT_ENOUGH_MEMORY) return MAPI_E_CORRUPT_DATA;
    if (FAILED(hr)) return hr;
    if (bytes.size() < header_size) return MAPI_E_CORRUPT_DATA;
    // Kept so that saving an attachment or recipient can write the same header back.
    header_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header_size));
    // An entry is 4 bytes of tag, 4 of flags and 8 of value. Trailing bytes too few for an entry
    // are ignored.
    for (std::size_t at = header_size; at + 16 <= bytes.size(); at += 16) {
      const ULONG tag = ReadU32(&bytes[at]);
      const ULONG type = PROP_TYPE(tag);
      if (PROP_ID(tag) == 0 || type == PT_UNSPECIFIED) continue;
      if (Find(PROP_ID(tag))) continue;  // a repeated id: the first one counts
      props_.push_back({tag, ReadU32(&bytes[at + 4]), ReadU64(&bytes[at + 8])});
    }
    return S_OK;
  }

  // Writes the properties stream with `header` in front.
  HRESULT SaveProps(const std::vector<std::uint8_t>& header) {
    std::vector<std::uint8_t> bytes = header;
    for (const TProp& p : props_) {
      PutU32(bytes, p.tag);
      // Entries without flags are written as readable and writable.
      PutU32(bytes, p.flags ? p.flags : PROPATTR_READABLE_WRITABLE);
      const ULONG type = PROP_TYPE(p.tag);
      // Multi-valued types take the other branch, which writes their loaded eight bytes back
      // unchanged.
      if ((type & MV_FLAG) == 0 && IsVariableType(type)) {
        // For variable-length types the slot holds a size instead of a value. It is measured now
        // because a caller may have written through a stream from OpenProperty since the value was
        // set.
        std::uint64_t size = type == PT_OBJECT ? 0xFFFFFFFFu : StreamSize(storage_.Get(), SubstgName(p.tag));
        // The recorded size counts a terminator that the stream does not hold. "abc" is recorded
        // as 4 bytes in PT_STRING8, and as 8 in PT_UNICODE although its stream has 6.
        if (type == PT_STRING8) size += 1;
        if (type == PT_UNICODE) size += 2;
        PutU64(bytes, size & 0xFFFFFFFFu);
      } else {
        PutU64(bytes, p.value);
      }
    }
    const HRESULT hr = WriteStream(storage_.Get(), kPropertiesStream, bytes);
    return FAILED(hr) ? SetComError(hr, kSource, "The message's properties cannot be written.") : S_OK;
  }

  // Tags the object answers beyond its stored ones.
  virtual void ExtraTags(std::vector<ULONG>&) const {}
  // A value the object works out itself: S_OK when `id` is one.
  virtual HRESULT ComputedValue(ULONG, SPropValue&) const { return MAPI_E_NOT_FOUND; }

  // The pointer goes into props_ and is good only until an entry is added or removed.
  TProp* Find(ULONG id) {
    for (TProp& p : props_)
      if (PROP_ID(p.tag) == id) return &p;
    return nullptr;
  }

  ComPtr<IStorage> storage_;
  // One map for the whole message file: a name added through an attachment gets an id that is
  // valid in the message too.
  std::shared_ptr<TNameMap> names_;
  std::vector<TProp> props_;
  std::vector<std::uint8_t> header_;
  std::size_t header_size_ = kAttachHeader;

private:
  // PT_UNSPECIFIED is included because the stored type behind it may be text or binary.
  bool IsLarge(ULONG tag) const {
    const ULONG type = PROP_TYPE(tag);
    return IsTextType(type) || type == PT_BINARY || type == PT_UNSPECIFIED;
  }

  // The element goes before the entry, since its name comes from the stored tag. Afterwards
  // pointers from Find are stale, which is why callers set theirs to null.
  void RemoveProp(ULONG id) {
    auto it = std::find_if(props_.begin(), props_.end(), [&](const TProp& p) { return PROP_ID(p.tag) == id; });
    if (it == props_.end()) return;
    if (IsVariableType(PROP_TYPE(it->tag))) storage_->DestroyElement(SubstgName(it->tag));
    props_.erase(it);
  }

  // One value of GetProps, its memory linked to `buffer`.
  HRESULT ValueOf(ULONG tag, SPropValue& out, void* buffer) {
    std::memset(&out, 0, sizeof out);
    const ULONG id = PROP_ID(tag);
    TProp* p = Find(id);
    // Stored properties come first; a computed value is tried only when the id is not in the list.
    if (!p) {
      out.ulPropTag = tag;
      return ComputedValue(id, out);
    }
    const ULONG stored = PROP_TYPE(p->tag);
    ULONG type = PROP_TYPE(tag) == PT_UNSPECIFIED ? stored : PROP_TYPE(tag);
    // Apart from the two text types, no conversion between types is made, and a mismatch reads as
    // not found.
    if (type != stored && !(IsTextType(type) && IsTextType(stored))) return MAPI_E_NOT_FOUND;
    if ((stored & MV_FLAG) != 0) return MAPI_E_NO_SUPPORT;
    // Reports the type the caller asked for, which can be the other text type than the stored one.
    out.ulPropTag = PROP_TAG(type, id);
    const std::uint64_t v = p->value;
    switch (stored) {
      case PT_NULL: out.Value.x = 0; return S_OK;
      case PT_I2: out.Value.i = static_cast<std::int16_t>(v & 0xFFFF); return S_OK;
      case PT_LONG: out.Value.l = static_cast<LONG>(v & 0xFFFFFFFF); return S_OK;
      case PT_ERROR: out.Value.err = static_cast<SCODE>(v & 0xFFFFFFFF); return S_OK;
      // Only the low 16 bits hold the Boolean; the rest of the slot is ignored.
      case PT_BOOLEAN: out.Value.b = (v & 0xFFFF) != 0 ? 1 : 0; return S_OK;
      case PT_R4: {
        // The bits are copied, not converted, because the slot holds the float's own
        // representation in its low half.
        const auto bits = static_cast<std::uint32_t>(v & 0xFFFFFFFF);
        std::memcpy(&out.Value.flt, &bits, 4);
        return S_OK;
      }
      case PT_DOUBLE:
      case PT_APPTIME: std::memcpy(&out.Value.dbl, &v, 8); return S_OK;
      case PT_CURRENCY:
      case PT_I8: out.Value.li = static_cast<std::int64_t>(v); return S_OK;
      case PT_SYSTIME:
        out.Value.ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFF);
        out.Value.ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
        return S_OK;
      case PT_OBJECT: out.Value.x = 0; return S_OK;
      case PT_STRING8:
      case PT_UNICODE:
      case PT_BINARY:
      case PT_CLSID: {
        std::vector<std::uint8_t> bytes;
        // A value above kLargeValue, 32768 bytes, comes back as MAPI_E_NOT_ENOUGH_MEMORY and has
        // to be read through OpenProperty.
        HRESULT hr = ReadStream(storage_.Get(), SubstgName(p->tag), kLargeValue, bytes);
        if (FAILED(hr)) return hr;
        if (stored == PT_CLSID) {
          if (bytes.size() != 16) return MAPI_E_CORRUPT_DATA;
          void* guid = nullptr;
          if (FAILED(hr = MAPIAllocateMore(sizeof(GUID), buffer, &guid))) return hr;
          *static_cast<GUID*>(guid) = GuidFromBytes(bytes.data());
          out.Value.lpguid = static_cast<GUID*>(guid);
          return S_OK;
        }
        if (stored == PT_BINARY) {
          void* data = nullptr;
          if (FAILED(hr = MAPIAllocateMore(static_cast<ULONG>(bytes.size()), buffer, &data))) return hr;
          // An empty vector may have a null data pointer, which memcpy must not be given.
          if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
          out.Value.bin.cb = static_cast<ULONG>(bytes.size());
          out.Value.bin.lpb = static_cast<std::uint8_t*>(data);
          return S_OK;
        }
        // The stored type decides the decoding. The result is UTF-8 for both text types, as lpszW
        // also points to 8-bit text in this program.
        const std::string text = stored == PT_UNICODE ? Utf16LeToUtf8(bytes) : EightBitToUtf8(bytes);
        char* copy = nullptr;
        if (FAILED(hr = CopyText(text, buffer, &copy))) return hr;
        if (type == PT_STRING8)
          out.Value.lpszA = copy;
        else
          out.Value.lpszW = copy;
        return S_OK;
      }
      default: return MAPI_E_NO_SUPPORT;
    }
  }

  HRESULT SetOne(const SPropValue& value) {
    const ULONG tag = value.ulPropTag;
    const ULONG type = PROP_TYPE(tag);
    const ULONG id = PROP_ID(tag);
    // These tags name no single storable value. Id 0 is refused because LoadProps would skip such
    // an entry when reading it back.
    if (id == 0 || type == PT_UNSPECIFIED || type == PT_ERROR || (type & (MV_FLAG | MV_INSTANCE)) != 0)
      return MAPI_E_INVALID_TYPE;
    if (type == PT_OBJECT) return MAPI_E_NO_SUPPORT;
    std::uint64_t raw = 0;
    std::vector<std::uint8_t> bytes;
    switch (type) {
      case PT_NULL: break;
      case PT_I2: raw = static_cast<std::uint16_t>(value.Value.i); break;
      // Going through the unsigned type of the same width keeps the upper half of the slot zero:
      // -1 is stored as 0x00000000FFFFFFFF.
      case PT_LONG: raw = static_cast<std::uint32_t>(value.Value.l); break;
      case PT_BOOLEAN: raw = value.Value.b ? 1 : 0; break;
      case PT_R4: {
        std::uint32_t bits;
        std::memcpy(&bits, &value.Value.flt, 4);
        raw = bits;
        break;
      }
      case PT_DOUBLE:
      case PT_APPTIME: std::memcpy(&raw, &value.Value.dbl, 8); break;
      case PT_CURRENCY:
      case PT_I8: raw = static_cast<std::uint64_t>(value.Value.li); break;
      case PT_SYSTIME:
        raw = static_cast<std::uint64_t>(value.Value.ft.dwHighDateTime) << 32 | value.Value.ft.dwLowDateTime;
        break;
      case PT_STRING8: {
        // A null pointer is stored as empty text, so the property exists afterwards.
        const char* text = value.Value.lpszA ? value.Value.lpszA : "";
        bytes.assign(text, text + std::strlen(text));
        break;
      }
      case PT_UNICODE: bytes = Utf8ToUtf16Le(value.Value.lpszW ? value.Value.lpszW : ""); break;
      case PT_BINARY:
        if (value.Value.bin.cb && !value.Value.bin.lpb) return MAPI_E_INVALID_PARAMETER;
        bytes.assign(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
        break;
      case PT_CLSID:
        if (!value.Value.lpguid) return MAPI_E_INVALID_PARAMETER;
        GuidToBytes(*value.Value.lpguid, bytes);
        break;
      default: return MAPI_E_INVALID_TYPE;
    }
    TProp* existing = Find(id);
    // The new type has another element name, so the old element would stay behind, and a second
    // entry would break the rule of one entry for each id.
    if (existing && PROP_TYPE(existing->tag) != type) {
      RemoveProp(id);
      existing = nullptr;
    }
    if (IsVariableType(type)) {
      // Written before the list is changed, so a failed write adds no entry without data.
      const HRESULT hr = WriteStream(storage_.Get(), SubstgName(tag), bytes);
      if (FAILED(hr)) return hr;
    }
    if (existing) {
      // Tag and flags stay as they were loaded; only the value changes.
      existing->value = raw;
    } else {
      props_.push_back({tag, PROPATTR_READABLE_WRITABLE, raw});
    }
    return S_OK;
  }
};

// Serves recipients as well as attachments, since both are property storages with the same short
// header. Recipients are made without a message to hold, because they live only during the call
// that made them.
class TAttachOnStg : public TPropObject<IAttach> {
public:
  TAttachOnStg(ComPtr<IStorage> storage, std::shared_ptr<TNameMap> names, ULONG number, ComPtr<IMessage> message)
      : number_(number), message_(std::move(message)) {
    storage_ = std::move(storage);
    names_ = std::move(names);
  }
  HRESULT Load() { return LoadProps(kAttachHeader); }

  HRESULT SaveChanges(ULONG) override {
    std::vector<std::uint8_t> header = header_;
    // A new object has no header yet and gets eight zero bytes.
    header.resize(kAttachHeader, 0);
    return SaveProps(header);
  }

protected:
  HRESULT ComputedValue(ULONG id, SPropValue& out) const override {
    // The number comes from the storage's name, so it can be answered without being in the
    // properties stream.
    if (id != PROP_ID(PR_ATTACH_NUM)) return MAPI_E_NOT_FOUND;
    out.ulPropTag = PR_ATTACH_NUM;
    out.Value.l = static_cast<LONG>(number_);
    return S_OK;
  }

private:
  ULONG number_;
  ComPtr<IMessage> message_;  // keeps the message file open
};

class TMessageOnStg : public TPropObject<IMessage> {
public:
  // An empty function is allowed and makes SubmitMessage refuse the call.
  TMessageOnStg(ComPtr<IStorage> storage, std::function<HRESULT()> submit) : submit_(std::move(submit)) {
    storage_ = std::move(storage);
    names_ = std::make_shared<TNameMap>();
  }

  // Reads the message's own properties and names. Attachments and recipients are read only when
  // they are opened or listed.
  HRESULT Load() {
    HRESULT hr = LoadProps(kMessageHeader);
    if (SUCCEEDED(hr)) hr = names_->Load(storage_.Get());
    return hr;
  }

  // The counters come from the storages present now, so attachments and recipients added or
  // deleted earlier need no bookkeeping. Properties and names are written first and the commit
  // comes last, so a failed step leaves the storage uncommitted.
  HRESULT SaveChanges(ULONG) override {
    ULONG recipients = 0, attachments = 0, next_recipient = 0, next_attachment = 0;
    for (const std::string& name : ElementNames(storage_.Get())) {
      if (auto n = NumberOf(name, kAttachPrefix)) {
        ++attachments;
        // The next number is one above the highest, not the count: with attachments 0 and 2 the
        // count is 2 and the next number 3.
        next_attachment = std::max(next_attachment, *n + 1);
      } else if (auto r = NumberOf(name, kRecipPrefix)) {
        ++recipients;
        next_recipient = std::max(next_recipient, *r + 1);
      }
    }
    // Eight zero bytes and four counters of 4 bytes make 24, and zeros fill the rest up to 32. The
    // two next numbers stand before the two counts.
    std::vector<std::uint8_t> header(8, 0);
    PutU32(header, next_recipient);
    PutU32(header, next_attachment);
    PutU32(header, recipients);
    PutU32(header, attachments);
    header.resize(kMessageHeader, 0);
    HRESULT hr = SaveProps(header);
    // A message that has no named properties gets no name storage.
    if (SUCCEEDED(hr) && (names_->dirty || !names_->entries.empty())) hr = names_->Save(storage_.Get());
    if (SUCCEEDED(hr)) hr = storage_->Commit(STGC_DEFAULT);
    if (hr == STG_E_ACCESSDENIED) hr = MAPI_E_NO_ACCESS;
    return hr;
  }

  HRESULT GetAttachmentTable(ULONG, IMAPITable** table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    std::vector<TTableRow> rows;
    // Each row has the attachment number as its only cell, and rows come in ascending order. Other
    // properties need OpenAttach.
    for (ULONG n : Numbers(kAttachPrefix)) rows.push_back({TTableCell{PR_ATTACH_NUM, {}, n}});
    *table = MakeRowsTable(std::move(rows)).Detach();
    return S_OK;
  }

  HRESULT GetRecipientTable(ULONG, IMAPITable** table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    std::vector<TTableRow> rows;
    for (ULONG n : Numbers(kRecipPrefix)) {
      ComPtr<IStorage> storage;
      HRESULT hr = storage_->OpenStorage(NumberedName(kRecipPrefix, n), STGM_READ, storage.Put());
      if (FAILED(hr)) return hr;
      auto recipient = MakeComObject<TAttachOnStg>(std::move(storage), names_, n, ComPtr<IMessage>());
      // One unreadable recipient fails the whole table, so callers never get a list that silently
      // lacks somebody.
      if (FAILED(hr = recipient->Load())) return SetComError(hr, kSource, "A recipient's properties are damaged.");
      TTableRow row;
      for (const ULONG tag : {PR_EMAIL_ADDRESS, PR_ADDRTYPE, PR_RECIPIENT_TYPE, PR_DISPLAY_NAME}) {
        SPropValue* value = nullptr;
        // A property the recipient lacks is left out of its row, so rows may differ in length and
        // callers must look cells up by tag.
        if (FAILED(HrGetOneProp(recipient.Get(), tag, &value))) continue;
        TTableCell cell{tag, {}, 0};
        if (PROP_TYPE(tag) == PT_STRING8)
          cell.bytes = value->Value.lpszA ? value->Value.lpszA : "";
        else
          cell.number = value->Value.l;
        MAPIFreeBuffer(value);
        row.push_back(std::move(cell));
      }
      rows.push_back(std::move(row));
    }
    *table = MakeRowsTable(std::move(rows)).Detach();
    return S_OK;
  }

  // Only adding is supported. Entries are stored one after another, and those added before a
  // failure remain.
  HRESULT ModifyRecipients(ULONG flags, const ADRLIST* list) override {
    if (!list) return MAPI_E_INVALID_PARAMETER;
    if (flags != MODRECIP_ADD) return MAPI_E_NO_SUPPORT;
    ULONG next = 0;
    // Numbering goes on above the highest one in use, so existing recipients are not touched.
    for (ULONG n : Numbers(kRecipPrefix)) next = std::max(next, n + 1);
    for (ULONG i = 0; i < list->cEntries; ++i, ++next) {
      ComPtr<IStorage> storage;
      HRESULT hr = storage_->CreateStorage(NumberedName(kRecipPrefix, next), STGM_READWRITE, storage.Put());
      if (hr == STG_E_ACCESSDENIED) return MAPI_E_NO_ACCESS;
      if (FAILED(hr)) return hr;
      auto recipient = MakeComObject<TAttachOnStg>(std::move(storage), names_, next, ComPtr<IMessage>());
      // Each recipient is saved here because its object ends with this pass of the loop, and the
      // unsaved property table would end with it.
      if (FAILED(hr = recipient->SetProps(list->aEntries[i].cValues, list->aEntries[i].rgPropVals, nullptr)) ||
          FAILED(hr = recipient->SaveChanges(0)))
        return hr;
    }
    return S_OK;
  }

  HRESULT SubmitMessage(ULONG) override {
    if (!submit_) return MAPI_E_NO_SUPPORT;
    // Checked before saving, so a message without recipients is refused with its storage
    // unchanged.
    if (Numbers(kRecipPrefix).empty()) return MAPI_E_NO_RECIPIENTS;
    // The submit function runs only after a successful save, so it finds the complete message in
    // the storage.
    const HRESULT hr = SaveChanges(KEEP_OPEN_READWRITE);
    if (FAILED(hr)) return hr;
    return submit_();
  }

  HRESULT OpenAttach(ULONG number, const GUID*, ULONG, IAttach** attach) override {
    if (!attach) return MAPI_E_INVALID_PARAMETER;
    *attach = nullptr;
    const std::string name = NumberedName(kAttachPrefix, number);
    ComPtr<IStorage> storage;
    HRESULT hr = storage_->OpenStorage(name, STGM_READWRITE, storage.Put());
    // In a storage that cannot be written the attachment is opened for reading; later changes to
    // it then fail.
    if (hr == STG_E_ACCESSDENIED) hr = storage_->OpenStorage(name, STGM_READ, storage.Put());
    if (hr == STG_E_FILENOTFOUND) return MAPI_E_NOT_FOUND;
    if (FAILED(hr)) return hr;
    // The attachment holds this message, so it stays usable after the caller has released the
    // message.
    auto made = MakeComObject<TAttachOnStg>(std::move(storage), names_, number, ComPtr<IMessage>(this));
    hr = made->Load();
    if (FAILED(hr)) return SetComError(hr, kSource, "The attachment's properties are damaged.");
    *attach = made.Detach();
    return S_OK;
  }

  // Nothing is loaded, as the storage is new and empty. The caller fills the attachment and calls
  // its SaveChanges, which creates the properties stream.
  HRESULT CreateAttach(const GUID*, ULONG, ULONG* number, IAttach** attach) override {
    if (!attach) return MAPI_E_INVALID_PARAMETER;
    *attach = nullptr;
    ULONG next = 0;
    for (ULONG n : Numbers(kAttachPrefix)) next = std::max(next, n + 1);
    ComPtr<IStorage> storage;
    HRESULT hr = storage_->CreateStorage(NumberedName(kAttachPrefix, next), STGM_READWRITE, storage.Put());
    if (hr == STG_E_ACCESSDENIED) return MAPI_E_NO_ACCESS;
    if (FAILED(hr)) return hr;
    auto made = MakeComObject<TAttachOnStg>(std::move(storage), names_, next, ComPtr<IMessage>(this));
    if (number) *number = next;
    *attach = made.Detach();
    return S_OK;
  }

  HRESULT DeleteAttach(ULONG number) override {
    // The next number is worked out from those left: after deleting 2 of 0, 1 and 2, a new
    // attachment gets 2 again, but after deleting 1 it gets 3.
    const HRESULT hr = storage_->DestroyElement(NumberedName(kAttachPrefix, number));
    return hr == STG_E_FILENOTFOUND ? MAPI_E_NOT_FOUND : hr;
  }

private:
  std::vector<ULONG> Numbers(std::string_view prefix) const {
    std::vector<ULONG> numbers;
    for (const std::string& name : ElementNames(storage_.Get()))
      if (auto n = NumberOf(name, prefix)) numbers.push_back(*n);
    // Storage elements need not be enumerated in numeric order, and the tables should list them by
    // number.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

  std::function<HRESULT()> submit_;
};

}  // namespace

// The caller owns the session and ends it with CloseIMsgSession.
HRESULT OpenIMsgSession(IMalloc* allocator, ULONG, LPMSGSESS* session) {
  if (!session) return MAPI_E_INVALID_PARAMETER;
  *session = new TMsgSession{ComPtr<IMalloc>(allocator)};
  return S_OK;
}

void CloseIMsgSession(LPMSGSESS session) { delete session; }

HRESULT OpenIMsgOnIStg(LPMSGSESS session, LPALLOCATEBUFFER, LPALLOCATEMORE, LPFREEBUFFER, IMalloc*, void*,
                       IStorage* storage, MSGCALLRELEASE, ULONG, ULONG, IMessage** message) {
  if (!message) return MAPI_E_INVALID_PARAMETER;
  *message = nullptr;
  if (!session || !storage) return MAPI_E_INVALID_PARAMETER;
  // Without a submit function the message can be read, changed and saved, but SubmitMessage
  // returns MAPI_E_NO_SUPPORT.
  auto made = MakeComObject<TMessageOnStg>(ComPtr<IStorage>(storage), nullptr);
  const HRESULT hr = made->Load();
  if (FAILED(hr)) return SetComError(hr, kSource, "The message's properties are damaged.");
  *message = made.Detach();
  return S_OK;
}

// Opens the message as OpenIMsgOnIStg does, but needs no session and takes the function that
// SubmitMessage calls after saving.
HRESULT OpenStoreMessageOnStorage(IStorage* storage, std::function<HRESULT()> submit, IMessage** message) {
  if (!message) return MAPI_E_INVALID_PARAMETER;
  *message = nullptr;
  if (!storage) return MAPI_E_INVALID_PARAMETER;
  auto made = MakeComObject<TMessageOnStg>(ComPtr<IStorage>(storage), std::move(submit));
  const HRESULT hr = made->Load();
  if (FAILED(hr)) return SetComError(hr, kSource, "The message's properties are damaged.");
  *message = made.Detach();
  return S_OK;
}

}  // namespace qv
