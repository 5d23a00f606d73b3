/*
 * Implements the drop as one reference-counted object with two faces: scripts use one interface,
 * drag code the data interface, and both forward to the same owner. It works in one of two
 * directions. Open takes a data object, lists its formats and keeps it, and the item members fetch
 * from it later. The Add members instead build entries that GetData serves, some rendered at the
 * first request. The received_ flag decides whether adding is allowed. The grid classes at the end
 * drive the object for incoming drags and for drags of rows.
 */
#include "automation/drop_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDrag>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "automation/column_object.h"
#include "automation/component_object.h"
#include "automation/drop_codecs.h"
#include "automation/mime_data_object.h"
#include "automation/object_model_classes.h"
#include "config/column_component.h"
#include "controls/clipboard_exchange.h"
#include "foundation/trace_service.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/storage/storage.h"
#include "script/engine/type_lib_list.h"
#include "script/host/ovra_array.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_classes.h"
#include "script/host/temp_file_names.h"
#include "shell/clipboard_formats.h"

namespace qv {

const char* const kOleNotAvailable = "OLE links, embedded objects and Notes documents are not available here.";

namespace {

constexpr const char* kIndexOutOfBounds = "Index out of bounds.";
constexpr const char* kNotUnderstood = "Format can not be understood by QvDrop";
constexpr const char* kNotAString = "Format can not be understood as a string by QvDrop";

// Turns any exception of member into an HRESULT, because exceptions must not cross a COM
// interface. An out value that member assigns last stays as it was when something before the
// assignment throws.
template <class F>
HRESULT SafeCall(F&& member) {
  try {
    member();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException("Drop", qv98::IDrop::kIID);
  }
}

// Script arguments may arrive by reference, so they are unwrapped here before they are tested or
// converted.
const Variant& Plain(const Variant& value) { return value.Deref(); }

bool Omitted(const Variant& value) { return Plain(value).IsMissing(); }

// A name becomes a number by being registered, so a name used for the first time gets one as well.
// Zero means that the registration failed.
int FormatNumber(const Variant& format) {
  const Variant& value = Plain(format);
  if (value.IsString()) {
    const int number = RegisterClipboardFormat(value.ToString());
    if (number == 0) throw Exception(kNotUnderstood);
    return number;
  }
  return value.ToInt();
}

// A name is compared with the name of the entry's format, upper and lower case counting, and
// nothing is registered. Any other value is compared as a number.
bool Matches(const FORMATETC& entry, const Variant& format) {
  const Variant& value = Plain(format);
  if (value.IsString()) return ClipboardFormatName(entry.cfFormat) == value.ToString();
  return entry.cfFormat == value.ToInt();
}

std::string Utf16ToUtf8(const char16_t* text, std::size_t count) {
  return QString(reinterpret_cast<const QChar*>(text), static_cast<qsizetype>(count)).toStdString();
}

// Every byte of a stream from its start.
std::vector<std::uint8_t> StreamBytes(IStream* stream) { return ReadAllBytes(stream); }

}  // namespace

// ---------------------------------------------------------------- IDrop

class TQvDrop::TFace final : public TAutoObjectView<qv98::IDrop> {
public:
  explicit TFace(TQvDrop& owner) : TAutoObjectView(owner), o_(owner) {}

  HRESULT get_FormatCount(const Variant& type_name, std::int32_t* value) override {
    return SafeCall([&] { *value = o_.FormatCount(type_name); });
  }
  HRESULT get_ItemData(const Variant& index, const Variant& type_name, Variant* value) override {
    // Both properties give the same value, so a change to the raw form changes this one too.
    return get_ItemRawData(index, type_name, value);
  }
  HRESULT get_ItemRawData(const Variant& index, const Variant& type_name, Variant* value) override {
    return SafeCall([&] { *value = o_.ItemRawData(index, type_name); });
  }
  HRESULT get_ItemStringData(const Variant& index, const Variant& type_name, BStr* value) override {
    return SafeCall([&] { *value = BStr(o_.ItemStringData(index, type_name)); });
  }
  HRESULT AddRawData(const Variant& format, std::int32_t tymed, const Variant& value) override {
    return SafeCall([&] { o_.AddRawData(format, tymed, value); });
  }
  HRESULT AddStringData(const Variant& type_name, const BStr& text) override {
    return SafeCall([&] { o_.AddStringData(type_name, text.str()); });
  }
  HRESULT ClearData() override {
    return SafeCall([&] { o_.ClearData(); });
  }
  HRESULT ObjectFromItem(const Variant& index, const Variant& type_name, const Variant& class_id,
                         IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Detach passes the reference on to the caller, who must release it. On a failure the caller
    // finds the null set above.
    return SafeCall([&] { *value = o_.ObjectFromItem(index, type_name, class_id).Detach(); });
  }
  HRESULT Open(const Variant& data) override {
    return SafeCall([&] { o_.OpenVariant(data); });
  }
  HRESULT get_ItemFormatName(const Variant& index, const Variant& type_name, BStr* value) override {
    return SafeCall([&] { *value = BStr(o_.ItemFormatName(index, type_name)); });
  }
  HRESULT get_ItemFormatType(const Variant& index, const Variant& type_name, std::int32_t* value) override {
    return SafeCall([&] { *value = o_.ItemFormatType(index, type_name); });
  }
  HRESULT get_DropEffect(std::int32_t* value) override { return Get(o_.DropEffect, value); }
  HRESULT put_DropEffect(std::int32_t value) override { return Put(o_.DropEffect, value); }
  HRESULT get_Modifiers(std::int32_t* value) override { return Get(o_.Modifiers, value); }
  HRESULT put_Modifiers(std::int32_t value) override { return Put(o_.Modifiers, value); }
  HRESULT get_HasHDrop(VARIANT_BOOL* value) override {
    *value = o_.HasHDrop ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Files(Variant* value) override {
    return SafeCall([&] { *value = o_.FilesVariant(); });
  }
  HRESULT AddFile(const BStr& path) override {
    return SafeCall([&] { o_.AddFile(path.str()); });
  }
  HRESULT IndexOf(const Variant& format, const Variant& n, std::int32_t* value) override {
    // Positions count from zero, so leaving n out asks for the first entry of the format.
    return SafeCall([&] { *value = o_.IndexOf(format, Omitted(n) ? 0 : Plain(n).ToInt()); });
  }
  HRESULT get_ItemWStringData(const Variant& index, const Variant& type_name, BStr* value) override {
    return SafeCall([&] { *value = BStr(o_.ItemWStringData(index, type_name)); });
  }
  HRESULT AddWStringData(const Variant& type_name, const BStr& text) override {
    return SafeCall([&] { o_.AddWStringData(type_name, text.str()); });
  }
  HRESULT get_DropKind(std::int32_t* value) override { return Get(o_.DropKind, value); }
  HRESULT put_DropKind(std::int32_t value) override { return Put(o_.DropKind, value); }
  HRESULT get_DropIndices(Variant* value) override {
    *value = o_.DropIndices;
    return S_OK;
  }
  HRESULT put_DropIndices(const Variant& value) override {
    // The value behind a reference is stored, not the reference, as the caller's variable may be
    // gone when the property is read again.
    o_.DropIndices = Plain(value);
    return S_OK;
  }
  HRESULT DropRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override {
    o_.DropRect(left, top, right, bottom);
    return S_OK;
  }
  HRESULT SaveToFile(const Variant& index, const Variant& type_name, const Variant& file, BStr* value) override {
    return SafeCall([&] { *value = BStr(o_.SaveToFile(index, type_name, file)); });
  }
  HRESULT SaveToBlobColumn(const Variant& index, const Variant& type_name, const Variant& column,
                           const Variant& record) override {
    return SafeCall([&] { o_.SaveToBlobColumn(index, type_name, column, record); });
  }
  HRESULT AddStringOvraProc(const Variant& type_name, const BStr& script) override {
    return SafeCall([&] { o_.AddStringOvraProc(type_name, script.str()); });
  }
  HRESULT GetOleLinkedObject(Variant*) override { return Unavailable(); }
  HRESULT GetOleEmbeddedObject(Variant*) override { return Unavailable(); }
  HRESULT GetOleLinkDisplayName(BStr*) override { return Unavailable(); }
  HRESULT GetOleLink(Variant*) override { return Unavailable(); }
  HRESULT GetOleLinkMoniker(Variant*) override { return Unavailable(); }
  HRESULT GetOleLinkNotesDocument(const Variant&, Variant*) override { return Unavailable(); }
  HRESULT GetOleLinkNotesInfo(IDispatch** value) override {
    if (value) *value = nullptr;
    return Unavailable();
  }

private:
  static HRESULT Get(int field, std::int32_t* value) {
    *value = field;
    return S_OK;
  }
  static HRESULT Put(int& field, std::int32_t value) {
    field = value;
    return S_OK;
  }
  static HRESULT Unavailable() {
    // Raised and caught on the spot, so that this refusal takes the same error path as the other
    // members.
    return SafeCall([] { throw Exception(kOleNotAvailable); });
  }

  // A plain reference is enough: the drop owns its face through face_, so the face cannot outlive
  // it.
  TQvDrop& o_;
};

// ---------------------------------------------------------------- IDataObject

class TQvDrop::TDataFace final : public IDataObject {
public:
  explicit TDataFace(TQvDrop& owner) : o_(owner) {}

  // The three base methods go to the owner. Both faces therefore share one reference count, and a
  // query made on either can reach the other, as COM identity demands.
  HRESULT QueryInterface(REFIID iid, void** object) override { return o_.QueryInterface(iid, object); }
  ULONG AddRef() override { return o_.AddRef(); }
  ULONG Release() override { return o_.Release(); }

  HRESULT GetData(const FORMATETC& format, STGMEDIUM& medium) override { return o_.GetData(format, medium); }
  HRESULT GetDataHere(const FORMATETC&, STGMEDIUM&) override { return DV_E_FORMATETC; }
  HRESULT QueryGetData(const FORMATETC& format) override { return o_.QueryGetData(format); }
  HRESULT GetCanonicalFormatEtc(const FORMATETC&, FORMATETC& out) override {
    out.ptd = nullptr;
    return E_NOTIMPL;
  }
  // Receivers cannot store anything in the drop; its entries come from Open or from the Add
  // members.
  HRESULT SetData(const FORMATETC&, STGMEDIUM&, bool) override { return DV_E_FORMATETC; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override {
    return o_.EnumFormatEtc(direction, enumerator);
  }
  HRESULT DAdvise(const FORMATETC&, DWORD, IUnknown*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IUnknown** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

private:
  TQvDrop& o_;
};

// ---------------------------------------------------------------- TQvDrop

TQvDrop::TQvDrop(TAutoObjectFactory* factory)
    : TQvAutoObject(factory), face_(std::make_unique<TFace>(*this)), data_face_(std::make_unique<TDataFace>(*this)) {}

// Defined here, where TFace and TDataFace are complete types, because the unique_ptr members need
// that to delete them.
TQvDrop::~TQvDrop() = default;

// The object model classes are registered before the factory for "Drop" is looked up. The session
// is needed later to reach the script environment, for rendering by script and for type libraries.
ComPtr<TQvDrop> TQvDrop::Create(TQvConfiguration* session) {
  RegisterObjectModelClasses();
  ComPtr<TQvDrop> drop = TQvAutoObject::Make<TQvDrop>(ObjectModelFactory("Drop"), nullptr);
  drop->session_ = session;
  return drop;
}

// The pointer comes without an added reference, here and in Dispatch, so it is good only while the
// drop lives; whoever keeps it takes a reference.
IDataObject* TQvDrop::DataObject() { return data_face_.get(); }

IDispatch* TQvDrop::Dispatch() { return static_cast<qv98::IDrop*>(face_.get()); }

// Each face is an object of its own, so the pointer handed out differs per interface while the
// reference is counted on the drop. Other interfaces are left to the base class.
HRESULT TQvDrop::ObjQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == qv98::IDrop::kIID || iid == qv98::DIDrop::kIID) {
    *object = static_cast<qv98::IDrop*>(face_.get());
    AddRef();
    return S_OK;
  }
  if (iid == IDataObject::kIID) {
    *object = static_cast<IDataObject*>(data_face_.get());
    AddRef();
    return S_OK;
  }
  return TQvAutoObject::ObjQueryInterface(iid, object);
}

void TQvDrop::OpenVariant(const Variant& data) {
  const Variant& value = Plain(data);
  // A missing, empty or null argument is accepted: it marks the drop as received and leaves its
  // entries alone. Any other value that is not an object raises.
  if (value.IsMissing() || value.IsEmpty() || value.IsNull()) return Open(nullptr);
  if (!value.IsObject() || !value.punkVal()) throw Exception("The argument is no data object.");
  ComPtr<IDataObject> object;
  OleCheck(value.punkVal()->QueryInterface(IDataObject::kIID, object.PutVoid()));
  Open(object.Get());
}

// Switches the drop to received data. The flags are set even for a null data object, so from then
// on the Add members raise. Otherwise the old entries go, the files are read at once, and the
// formats are listed while their data stays with the source until an item is asked for.
void TQvDrop::Open(IDataObject* data) {
  received_ = true;
  source_ = false;
  if (!data) return;
  // The argument may be the very object held in received_data_, whose last reference ClearData
  // would drop; keep holds it until it is stored again.
  ComPtr<IDataObject> keep(data);
  ClearData();
  received_data_ = keep;
  FORMATETC files;
  files.cfFormat = CF_HDROP;
  files.dwAspect = DVASPECT_CONTENT;
  // An lindex of -1 asks for all of the data, the usual value for content that is not split into
  // pieces.
  files.lindex = -1;
  files.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  // A source without a file list is normal: the call fails, and Files and HasHDrop keep their
  // values.
  if (SUCCEEDED(received_data_->GetData(files, medium)) && medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    const std::vector<std::uint8_t>& bytes = *medium.hGlobal;
    Files.clear();
    // A damaged list raises here, before the formats are listed. received_data_ is already set by
    // then.
    for (std::string& name :
         ReadDropFileList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
      AddFile(name);
    HasHDrop = true;
  }
  ReleaseStgMedium(medium);
  entries_.clear();
  ComPtr<IEnumFORMATETC> formats;
  if (SUCCEEDED(received_data_->EnumFormatEtc(DATADIR_GET, formats.Put())) && formats) {
    FORMATETC record;
    // Asking for one record at a time allows the null count pointer. Only the format is stored;
    // the medium of the entry stays empty, since reads go to received_data_.
    while (formats->Next(1, &record, nullptr) == S_OK) {
      TEntry entry;
      entry.format = record;
      entries_.push_back(std::move(entry));
    }
  }
}

// Clears received_, which is what allows entries to be added again, and starts with an empty list.
// It must run before the first entry of a drag is added, as entries added earlier are lost.
void TQvDrop::BeginSource() {
  source_ = true;
  received_ = false;
  ClearData();
}

// Forgets the entries and the source only. Files, HasHDrop and the received_ flag stay, so
// clearing a received drop does not make it open for adding.
void TQvDrop::ClearData() {
  entries_.clear();
  received_data_.Reset();
}

void TQvDrop::CheckBuilding() const {
  if (received_) throw Exception("Not implemented");
}

// Adds an empty memory entry and returns it for the caller to fill in. Use the reference at once,
// before anything else is added or cleared.
TQvDrop::TEntry& TQvDrop::AddEntry(const Variant& format) {
  CheckBuilding();
  TEntry entry;
  entry.format.cfFormat = static_cast<CLIPFORMAT>(FormatNumber(format));
  entry.format.dwAspect = DVASPECT_CONTENT;
  entry.format.tymed = TYMED_HGLOBAL;
  // Entries of one format are numbered from zero in the order they were added. With two of them
  // present, they get 0 and 1 again and the new one gets 2; other formats are not touched.
  int n = 0;
  for (TEntry& other : entries_)
    if (other.format.cfFormat == entry.format.cfFormat) other.format.lindex = n++;
  entry.format.lindex = n;
  entries_.push_back(std::move(entry));
  return entries_.back();
}

// The value is checked and turned into a medium before AddEntry runs, so a refused value leaves
// the list unchanged.
void TQvDrop::AddRawData(const Variant& format, int tymed, const Variant& value_arg) {
  CheckBuilding();
  const Variant& value = Plain(value_arg);
  STGMEDIUM medium;
  // Memory has to be asked for alone, while the tests below look for a single bit. So 5, memory or
  // stream, takes the stream branch, and 12, stream or storage, takes the storage branch.
  if (tymed == static_cast<int>(TYMED_HGLOBAL)) {
    const SafeArray* array = value.IsArray() ? value.parray() : nullptr;
    if (!array || array->ElementType() != VT_UI1 || array->Dims() != 1)
      throw Exception("The data of a memory entry must be an array of bytes.");
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = GlobalAllocCopy(array->Data(), array->ElementCount());
  } else if ((tymed & TYMED_ISTORAGE) != 0) {
    if (!value.IsObject() || !value.punkVal()) OleCheck(E_NOINTERFACE);
    ComPtr<IStorage> storage;
    OleCheck(value.punkVal()->QueryInterface(IStorage::kIID, storage.PutVoid()));
    medium.tymed = TYMED_ISTORAGE;
    medium.pUnk = ComPtr<IUnknown>(static_cast<IUnknown*>(storage.Get()));
  } else if ((tymed & TYMED_ISTREAM) != 0) {
    if (!value.IsObject() || !value.punkVal()) OleCheck(E_NOINTERFACE);
    ComPtr<IStream> stream;
    OleCheck(value.punkVal()->QueryInterface(IStream::kIID, stream.PutVoid()));
    medium.tymed = TYMED_ISTREAM;
    medium.pUnk = ComPtr<IUnknown>(static_cast<IUnknown*>(stream.Get()));
  } else {
    throw Exception(kNotUnderstood);
  }
  TEntry& entry = AddEntry(format);
  // The format shows the kinds as given, possibly several bits, while medium.tymed names the one
  // kind that is really stored.
  entry.format.tymed = static_cast<DWORD>(tymed);
  entry.medium = std::move(medium);
}

void TQvDrop::AddStringData(const Variant& format, const std::string& text) {
  TEntry& entry = AddEntry(format);
  entry.medium.tymed = TYMED_HGLOBAL;
  // The closing zero is part of the block, so "abc" takes four bytes, and an empty text still
  // takes one.
  entry.medium.hGlobal = GlobalAllocCopy(text.c_str(), text.size() + 1);
}

void TQvDrop::AddWStringData(const Variant& format, const std::string& text) {
  const std::u16string wide = QString::fromStdString(text).toStdU16String();
  TEntry& entry = AddEntry(format);
  entry.medium.tymed = TYMED_HGLOBAL;
  // The size is in bytes and includes the closing zero character: "abc" takes (3 + 1) * 2 = 8.
  entry.medium.hGlobal = GlobalAllocCopy(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
}

// Only the script text is stored. The medium keeps no memory block, and that is the sign for
// GetData to render the entry when it is first asked for.
void TQvDrop::AddStringOvraProc(const Variant& format, const std::string& script) {
  TEntry& entry = AddEntry(format);
  entry.script = script;
}

void TQvDrop::AddRenderedFormat(const Variant& format, TRenderCallback callback) {
  TEntry& entry = AddEntry(format);
  // Left without a memory block like a script entry, so the callback runs at the first GetData and
  // not here.
  entry.render = std::move(callback);
}

int TQvDrop::FormatCount(const Variant& format) const {
  if (Omitted(format)) return Count();
  // Each matching entry counts once, whatever its index: the members that address the n-th
  // entry of a format count the same way.
  int count = 0;
  for (const TEntry& entry : entries_)
    if (Matches(entry.format, format)) ++count;
  return count;
}

int TQvDrop::IndexOf(const Variant& format, int n) const {
  int seen = 0;
  // seen goes up only for matching entries, because && stops before it otherwise. With formats A,
  // B, A, asking for A and n = 1 returns position 2.
  for (int i = 0; i < Count(); ++i)
    if (Matches(entries_[static_cast<std::size_t>(i)].format, format) && seen++ == n) return i;
  throw Exception("There is no format of this type and name");
}

// Gives index its meaning. Without a type it is the position in the list. With a type the position
// is that of the first entry of the type, and index becomes the lindex passed to the source: (2,
// "X") asks for piece 2 of format X.
int TQvDrop::Select(const Variant& index, const Variant& type_name, int& lindex) const {
  int position;
  if (!Omitted(type_name)) {
    position = IndexOf(type_name, 0);
    lindex = Plain(index).ToInt();
  } else {
    position = Plain(index).ToInt();
    lindex = 0;
  }
  // Only a position is checked here. An lindex is not, so it is up to the source to refuse one it
  // does not have.
  if (position < 0 || position >= Count()) throw Exception(kIndexOutOfBounds);
  return position;
}

// When a type is given, its first entry answers whatever the index is, since lindex is not used
// here. ItemFormatType works the same way.
std::string TQvDrop::ItemFormatName(const Variant& index, const Variant& type_name) const {
  int lindex = 0;
  return ClipboardFormatName(Format(Select(index, type_name, lindex)).cfFormat);
}

int TQvDrop::ItemFormatType(const Variant& index, const Variant& type_name) const {
  int lindex = 0;
  return static_cast<int>(Format(Select(index, type_name, lindex)).tymed);
}

// Fetches an item from the source each time it is called; nothing is cached. False means that the
// source refused. After true the caller must release the medium, which the item members do with a
// small guard object.
bool TQvDrop::Read(const Variant& index, const Variant& type_name, STGMEDIUM& medium) {
  int lindex = 0;
  FORMATETC format = Format(Select(index, type_name, lindex));
  format.lindex = lindex;
  // Entries built with the Add members cannot be read back this way, since they have no source
  // behind them.
  if (!received_data_) throw Exception("The drop holds no received data.");
  return SUCCEEDED(received_data_->GetData(format, medium));
}

// Memory comes back as an array of bytes copied from the block, a stream or storage as the object
// itself. A refusal by the source gives null, while a successful read of an empty block gives an
// array of no elements.
Variant TQvDrop::ItemRawData(const Variant& index, const Variant& type_name) {
  STGMEDIUM medium;
  if (!Read(index, type_name, medium)) return Variant::Null();
  struct TRelease {
    STGMEDIUM& m;
    ~TRelease() { ReleaseStgMedium(m); }
  } release{medium};
  switch (medium.tymed) {
    case TYMED_HGLOBAL: {
      const std::size_t size = medium.hGlobal ? medium.hGlobal->size() : 0;
      auto array = SafeArray::CreateVector(VT_UI1, 0, static_cast<ULONG>(size));
      if (size > 0) std::memcpy(array->Data(), medium.hGlobal->data(), size);
      return VariantArrayToDispatch(Variant::FromArray(std::move(array)));
    }
    case TYMED_ISTREAM:
    case TYMED_ISTORAGE: return Variant(medium.pUnk.Get());
    default: throw Exception(kNotUnderstood);
  }
}

std::string TQvDrop::ItemStringData(const Variant& index, const Variant& type_name) {
  STGMEDIUM medium;
  if (!Read(index, type_name, medium)) return {};
  struct TRelease {
    STGMEDIUM& m;
    ~TRelease() { ReleaseStgMedium(m); }
  } release{medium};
  if (medium.tymed == TYMED_HGLOBAL) {
    if (!medium.hGlobal) return {};
    // The bytes are taken unconverted and to the last one, so a closing zero in the block becomes
    // part of the text.
    return std::string(medium.hGlobal->begin(), medium.hGlobal->end());
  }
  if (medium.tymed == TYMED_ISTREAM) {
    ComPtr<IStream> stream;
    OleCheck(medium.pUnk->QueryInterface(IStream::kIID, stream.PutVoid()));
    const std::vector<std::uint8_t> bytes = StreamBytes(stream.Get());
    return std::string(bytes.begin(), bytes.end());
  }
  throw Exception(kNotAString);
}

// Reads the data as 16-bit characters, low byte first, and returns UTF-8. Memory and streams end
// differently: a stream's text stops at its first zero character, a memory block is taken in full.
std::string TQvDrop::ItemWStringData(const Variant& index, const Variant& type_name) {
  STGMEDIUM medium;
  if (!Read(index, type_name, medium)) return {};
  struct TRelease {
    STGMEDIUM& m;
    ~TRelease() { ReleaseStgMedium(m); }
  } release{medium};
  std::vector<std::uint8_t> bytes;
  bool to_zero = false;
  if (medium.tymed == TYMED_HGLOBAL) {
    if (medium.hGlobal) bytes = *medium.hGlobal;
  } else if (medium.tymed == TYMED_ISTREAM) {
    ComPtr<IStream> stream;
    OleCheck(medium.pUnk->QueryInterface(IStream::kIID, stream.PutVoid()));
    bytes = StreamBytes(stream.Get());
    to_zero = true;
  } else {
    throw Exception(kNotAString);
  }
  // The division drops an odd last byte, so the pairs below stay inside the bytes.
  std::u16string wide(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  // Without a zero, find returns npos, the largest value, and min keeps the whole length. For the
  // characters a, 0, b the length becomes 1.
  if (to_zero) wide.resize(std::min(wide.size(), wide.find(u'\0')));
  return Utf16ToUtf8(wide.data(), wide.size());
}

void TQvDrop::DropRect(int left, int top, int right, int bottom) {
  rect_ = {left, top, right, bottom};
  // Indices belonging to an earlier rectangle must not outlive it. Null marks this state, unlike
  // the empty value that a reset by the grid leaves.
  DropIndices = Variant::Null();
}

Variant TQvDrop::FilesVariant() const {
  // No files gives null and not an empty array, so scripts have to test for null before they
  // index.
  if (Files.empty()) return Variant::Null();
  auto array = SafeArray::CreateVector(VT_VARIANT, 0, static_cast<ULONG>(Files.size()));
  for (std::size_t i = 0; i < Files.size(); ++i) array->Put({static_cast<LONG>(i)}, Variant(Files[i]));
  return VariantArrayToDispatch(Variant::FromArray(std::move(array)));
}

// ---------------------------------------------------------------- Rendering

HRESULT TQvDrop::QueryGetData(const FORMATETC& format) {
  // The choice of entry must match the one in GetData, or a format could be promised here and
  // refused there.
  int n = 0;
  for (const TEntry& entry : entries_) {
    if (entry.format.cfFormat != format.cfFormat) continue;
    if (format.lindex <= 0 || n++ == format.lindex) return S_OK;
  }
  return DV_E_FORMATETC;
}

// Serves one entry to a receiver, rendering it first if its data does not exist yet. The result of
// rendering is stored in the entry, so a script or callback runs for the first request and later
// ones get the same bytes.
HRESULT TQvDrop::GetData(const FORMATETC& format, STGMEDIUM& medium) {
  // With no object here, the receiver releases the medium itself, by its kind.
  medium.pUnkForRelease.Reset();
  TEntry* found = nullptr;
  int n = 0;
  for (TEntry& entry : entries_) {
    if (entry.format.cfFormat != format.cfFormat) continue;
    // A negative or zero lindex takes the first entry of the format. For lindex 1, n is 0 at the
    // first match, which is passed over, and 1 at the second, which is taken.
    if (format.lindex <= 0 || n++ == format.lindex) {
      found = &entry;
      break;
    }
  }
  if (!found) return DV_E_FORMATETC;
  try {
    TEntry& entry = *found;
    // A memory entry without a block is one still to be rendered. A script goes before a callback,
    // and an entry with neither gives an empty text.
    if (entry.format.tymed == TYMED_HGLOBAL && !entry.medium.hGlobal) {
      std::string text;
      if (!entry.script.empty()) {
        // Without a session or an environment the script cannot run, and the text stays empty.
        if (TOvraEnvironment* environment = session_ ? EnvironmentOf(session_) : nullptr) {
          Variant result;
          TScriptCall call;
          call.event_name = "GetData proc for drop";
          // The script gets the drop itself as its argument, and its return value becomes the
          // text.
          call.args.push_back(Variant(Dispatch()));
          call.result = &result;
          try {
            // A failing script is traced and not reported to the receiver. The text stays empty,
            // and a block holding a single zero byte is stored as the result.
            environment->LoadAndExecute(entry.script, call);
          } catch (const std::exception& error) {
            TraceException(std::string("TQvDrop.GetData: ") + error.what());
          }
          const Variant& value = result.Deref();
          if (!value.IsEmpty() && !value.IsNull()) text = value.ToString();
        }
      } else if (entry.render) {
        text = entry.render(entry.format.cfFormat);
      }
      entry.medium.tymed = TYMED_HGLOBAL;
      entry.medium.hGlobal = GlobalAllocCopy(text.c_str(), text.size() + 1);
      // The text is stored now, so the callback and whatever it captured can be let go.
      entry.render = nullptr;
    }
    if (entry.format.tymed == TYMED_HGLOBAL || entry.medium.tymed == TYMED_HGLOBAL) {
      medium.tymed = TYMED_HGLOBAL;
      // The receiver gets a block of its own and may change or release it without touching the
      // entry. Streams and storages, in contrast, are shared by reference.
      medium.hGlobal = std::make_shared<std::vector<std::uint8_t>>(*entry.medium.hGlobal);
    } else if (entry.medium.tymed == TYMED_ISTREAM || entry.medium.tymed == TYMED_ISTORAGE) {
      medium.tymed = entry.medium.tymed;
      medium.pUnk = entry.medium.pUnk;
    } else {
      return DV_E_FORMATETC;
    }
    return S_OK;
  } catch (...) {
    return HandleSafeCallException("Drop", IDataObject::kIID);
  }
}

HRESULT TQvDrop::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  // Only formats that can be read are listed, since the data interface refuses SetData.
  if (direction != DATADIR_GET) return E_NOTIMPL;
  *enumerator = MakeComObject<TDragEnumFormatEtc>(ComPtr<TQvDrop>(this), 0).Detach();
  return S_OK;
}

// ---------------------------------------------------------------- TDragEnumFormatEtc

HRESULT TDragEnumFormatEtc::Next(ULONG celt, FORMATETC* records, ULONG* fetched) {
  // The count is taken from the drop at each call, so entries added or cleared since the last one
  // are noticed. Asked for 2 at position 2 of 3, it copies one record and returns S_FALSE; fetched
  // tells how many were copied.
  ULONG copied = 0;
  const ULONG count = static_cast<ULONG>(drop_->Count());
  while (copied < celt && position_ < count) records[copied++] = drop_->Format(static_cast<int>(position_++));
  if (fetched) *fetched = copied;
  return copied == celt ? S_OK : S_FALSE;
}

HRESULT TDragEnumFormatEtc::Skip(ULONG celt) {
  const ULONG count = static_cast<ULONG>(drop_->Count());
  // min covers a list that has shrunk below position_, where the subtraction would wrap. At
  // position 1 of 3, skipping 2 ends at 3 with S_OK, while skipping 3 also ends at 3 but returns
  // S_FALSE.
  if (celt > count - std::min(position_, count)) {
    position_ = count;
    return S_FALSE;
  }
  position_ += celt;
  return S_OK;
}

HRESULT TDragEnumFormatEtc::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TDragEnumFormatEtc::Clone(IEnumFORMATETC** copy) {
  if (!copy) return E_POINTER;
  // The copy goes on from where this one stands.
  *copy = MakeComObject<TDragEnumFormatEtc>(drop_, position_).Detach();
  return S_OK;
}

namespace {

class TGridDropObject final : public IGridDropObject {
public:
  explicit TGridDropObject(TGridManager& grid) : session_(grid.Session()), drop_(TQvDrop::Create(session_)) {}

  // A drag's data goes to the Drop object of that drag; once released, the next drag gets a new
  // Drop object, so that neither its files nor the handlers made from its entries stay behind.
  void SetDataObject(const QMimeData* data) override {
    if (data) {
      try {
        // Any failure to open is traced and goes no further, so the drag continues with what the
        // drop holds at that point.
        drop_->Open(MimeDataAsDataObject(data).Get());
      } catch (const std::exception& error) {
        // Data another program damaged: the scripts see what could be read.
        TraceException(std::string("TQvDrop.Open: ") + error.what());
      }
      return;
    }
    // The old drop is emptied as well as replaced, because a script may still hold a reference to
    // it and would keep the source alive.
    drop_->ClearData();
    drop_ = TQvDrop::Create(session_);
  }
  // Puts the properties that scripts set back to their starting values. The received entries and
  // files are left alone.
  void Reset() override {
    drop_->DropKind = 1;
    drop_->DropEffect = 0;
    drop_->Modifiers = 0;
    drop_->DropIndices = Variant();
  }
  int DefaultEffect() override { return drop_->DropEffect; }
  IDispatch* ScriptObject() override { return drop_->Dispatch(); }
  void SetDropRect(int left, int top, int right, int bottom) override { drop_->DropRect(left, top, right, bottom); }

private:
  // Must stay declared before drop_: members are initialized in this order, and the initializer of
  // drop_ reads session_.
  TQvConfiguration* session_;
  ComPtr<TQvDrop> drop_;
};

// Holds the replacement for the Qt drag, one for the whole process, and is built at first use.
// RunDrag uses it whenever it is set.
TGridDragLoop& DragLoop() {
  static TGridDragLoop loop;
  return loop;
}

// A drag of rows out of a grid: a Drop object built as a source, handed to the drag loop as
// drag data whose formats render when read.
class TGridDragObject final : public IGridDragObject {
public:
  explicit TGridDragObject(TGridManager& grid) : drop_(TQvDrop::Create(grid.Session())) {}
  // Has to come before AddRenderedFormat, because BeginSource empties the list. DropEffect carries
  // the allowed effects until RunDrag reads them, so a script can still change them in between.
  void Begin(int effects) override {
    drop_->BeginSource();
    drop_->DropEffect = effects;
  }
  IDispatch* ScriptObject() override { return drop_->Dispatch(); }
  void AddRenderedFormat(const std::string& name, std::function<std::string()> render) override {
    // This name stands for the predefined format and is passed as its number; any other name gets
    // its number by registration in FormatNumber.
    const Variant format = name == "CF_TEXT" ? Variant(static_cast<int>(CF_TEXT)) : Variant(name);
    // The drop passes the format number to the callback, which a render function made for one
    // format does not need.
    drop_->AddRenderedFormat(format, [render = std::move(render)](int) { return render(); });
  }
  int RunDrag(QWidget* source) override {
    auto data = std::make_unique<TDataObjectMimeData>(ComPtr<IDataObject>(drop_->DataObject()));
    const int effects = drop_->DropEffect;
    int effect = 0;
    // A loop set through SetGridDragLoop only borrows the data, which is deleted when RunDrag
    // ends.
    if (const TGridDragLoop& loop = DragLoop()) {
      effect = loop(*data, effects);
    } else {
      auto* drag = new QDrag(source);
      // The QDrag takes over the mime data, so release gives up the ownership here to avoid a
      // second delete.
      drag->setMimeData(data.release());
      // exec returns when the drag is over. The effects pass as numbers without conversion, as
      // both sides use 1 for copy, 2 for move and 4 for link; 3 allows copy or move.
      effect = static_cast<int>(drag->exec(static_cast<Qt::DropActions>(effects)));
    }
    // Formats render while the drag runs, so the entries may go only after it. Clearing them also
    // frees callbacks that were never asked.
    drop_->ClearData();
    return effect;
  }

private:
  ComPtr<TQvDrop> drop_;
};

}  // namespace

// Returns the loop that was set before, so that a caller can put it back afterwards. An empty loop
// brings back the Qt drag.
TGridDragLoop SetGridDragLoop(TGridDragLoop loop) {
  TGridDragLoop before = std::move(DragLoop());
  DragLoop() = std::move(loop);
  return before;
}

// Hands the grid code two makers, so that it creates its drop and drag objects through interfaces
// without knowing these classes.
void InstallDropObjects() {
  SetGridDropObjectMaker(
      [](TGridManager& grid) -> std::unique_ptr<IGridDropObject> { return std::make_unique<TGridDropObject>(grid); });
  SetGridDragObjectMaker(
      [](TGridManager& grid) -> std::unique_ptr<IGridDragObject> { return std::make_unique<TGridDragObject>(grid); });
}

// Creates a drop through the given factory and, unlike Create, sets no session on it.
ComPtr<IUnknown> MakeDropObject(TAutoObjectFactory& factory) {
  ComPtr<TQvDrop> object = TQvAutoObject::Make<TQvDrop>(&factory, nullptr);
  return ComPtr<IUnknown>(static_cast<qv98::IAutoObject*>(object.Get()));
}

}  // namespace qv
