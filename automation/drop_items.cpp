// The Drop object's members that do something with a received entry: write it to a file,
// store it in a blob column, open it with a handler object.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "automation/column_object.h"
#include "automation/drop_object.h"
#include "config/column_component.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/storage/storage.h"
#include "script/engine/type_lib_list.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_classes.h"
#include "script/host/temp_file_names.h"

namespace qv {

namespace {

constexpr std::size_t kCopyBufferSize = 8192;

const Variant& Plain(const Variant& value) { return value.Deref(); }
bool Omitted(const Variant& value) { return Plain(value).IsMissing(); }

// A new file (never an existing one) open for writing; closed when the holder ends.
class TNewFile {
public:
  // O_EXCL makes the open fail when the name is already taken, so a save cannot overwrite a file.
  // The mode gives access to the owner alone.
  explicit TNewFile(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {
    if (fd_ < 0) throw Exception("Unable to open the file.");
  }
  ~TNewFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  // write may take fewer bytes than it was given, so the loop moves on by what was taken until
  // nothing is left, and repeats a call that a signal interrupted. A count of zero writes nothing.
  void Write(const void* bytes, std::size_t count) {
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
      const ssize_t written = ::write(fd_, at, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) throw Exception("Could not write the file.");
      at += written;
      count -= static_cast<std::size_t>(written);
    }
  }

private:
  int fd_;
};

}  // namespace

// Reads one entry into one of two results: a memory block is copied to bytes, while a stream or
// storage is handed out as object. Returns false, with both untouched, when the source does not
// deliver. A null memory block still counts as read and leaves bytes as they were.
bool TQvDrop::ReadData(const Variant& index, const Variant& type_name, std::vector<std::uint8_t>& bytes,
                       ComPtr<IUnknown>& object) {
  STGMEDIUM medium;
  if (!Read(index, type_name, medium)) return false;
  // Releases the medium on every way out after a successful read, the final throw included. By
  // then bytes and object have their own copy and reference.
  struct TRelease {
    STGMEDIUM& m;
    ~TRelease() { ReleaseStgMedium(m); }
  } release{medium};
  if (medium.tymed == TYMED_HGLOBAL) {
    if (medium.hGlobal) bytes = *medium.hGlobal;
    return true;
  }
  if (medium.tymed == TYMED_ISTREAM || medium.tymed == TYMED_ISTORAGE) {
    object = medium.pUnk;
    return true;
  }
  throw Exception("Format can not be understood by QvDrop");
}

std::string TQvDrop::SaveToFile(const Variant& index, const Variant& type_name, const Variant& file_arg) {
  Variant type = type_name;
  Variant file = file_arg;
  // The type may be left out: in SaveToFile(2, path) the path arrives as type_name and is moved
  // over here. With both left out, file stays missing and a temporary name is made below.
  if (Omitted(file)) {
    file = type;
    type = Variant::Missing();
  }
  std::vector<std::uint8_t> bytes;
  ComPtr<IUnknown> object;
  // Reading comes before the path is chosen or a file is made, so an entry that raises leaves no
  // file behind.
  const bool read = ReadData(index, type, bytes, object);
  const std::string path = Omitted(file) ? NewTempFileName("drp", ".tmp", true) : Plain(file).ToString();
  ComPtr<IStream> stream;
  ComPtr<IStorage> storage;
  // A stream is preferred; the storage interface is asked for only when the object has no stream.
  if (object && FAILED(object->QueryInterface(IStream::kIID, stream.PutVoid())))
    (void)object->QueryInterface(IStorage::kIID, storage.PutVoid());
  if (storage) {
    // A storage is written as its compound file.
    std::vector<std::uint8_t> image;
    OleCheck(StorageToBytes(storage.Get(), image));
    TNewFile out(path);
    out.Write(image.data(), image.size());
  } else if (read && !object) {
    TNewFile out(path);
    out.Write(bytes.data(), bytes.size());
  } else if (stream) {
    TNewFile out(path);
    std::vector<std::uint8_t> buffer;
    try {
      buffer.resize(kCopyBufferSize);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("Memory allocation failed");
    }
    // A stream may answer fewer bytes than asked before its end: only a read of none ends it.
    for (;;) {
      ULONG got = 0;
      OleCheck(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got));
      if (got == 0) break;
      out.Write(buffer.data(), got);
    }
  }
  return path;
}

void TQvDrop::SaveToBlobColumn(const Variant& index, const Variant& type_name, const Variant& column_arg,
                               const Variant& record_arg) {
  Variant type = type_name;
  Variant column = column_arg;
  Variant record = record_arg;
  // Without a type the arguments sit one place early: (0, column, 5) has the column in type_name
  // and the record in column_arg. The record is moved first, because the next assignment
  // overwrites its old place.
  if (Omitted(record)) {
    if (Omitted(column)) throw Exception("Not enough arguments. You can only skip the typename if desired.");
    record = column;
    column = type;
    type = Variant::Missing();
  }
  const Variant& column_value = Plain(column);
  // A plain value, a null pointer and an object of another class all end as null here and share
  // the one message below.
  auto* column_object = column_value.IsObject() && column_value.punkVal()
                            ? dynamic_cast<TQvColumnComponent*>(AutoObjectOfDispatch(column_value.punkVal()))
                            : nullptr;
  if (!column_object) throw Exception("The column argument is no Column object.");
  // Resolved before the drop is read, so that when this raises the data has not been fetched.
  const int row = column_object->BlobRecord(record);
  std::vector<std::uint8_t> bytes;
  ComPtr<IUnknown> object;
  ReadData(index, type, bytes, object);
  ComPtr<IStream> stream;
  ComPtr<IStorage> storage;
  if (object && SUCCEEDED(object->QueryInterface(IStream::kIID, stream.PutVoid())) && stream) {
    // The position of a stream received from elsewhere may be anywhere, so it is put back to the
    // start before everything is read.
    OleCheck(stream->Seek(0, STREAM_SEEK_SET, nullptr));
    bytes = ReadAllBytes(stream.Get());
  } else if (object && SUCCEEDED(object->QueryInterface(IStorage::kIID, storage.PutVoid())) && storage) {
    OleCheck(StorageToBytes(storage.Get(), bytes));
  }
  auto blob = std::make_unique<TMemoryStream>();
  if (!bytes.empty()) blob->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing leaves the position at the end; the column gets the stream standing at its first byte.
  blob->Seek(0, soFromBeginning);
  if (!column_object->Column().SetBlobStream(row, std::move(blob)))
    throw Exception("The data could not be stored in the column.");
}

// Makes an object of the given class and opens the entry's data in it. A handler made earlier for
// the same index, type and class is returned instead of a new one.
ComPtr<IDispatch> TQvDrop::ObjectFromItem(const Variant& index, const Variant& type_name, const Variant& class_arg) {
  Variant type = type_name;
  Variant class_id = class_arg;
  if (Omitted(class_id)) {
    class_id = type;
    type = Variant::Missing();
  }
  const std::string class_name = Plain(class_id).ToString();
  const std::string type_text = Omitted(type) ? std::string() : Plain(type).ToString();
  const int entry_index = Plain(index).ToInt();
  ComPtr<IClassFactory> factory;
  CLSID clsid = GUID_NULL;
  ResolveScriptProgId(class_name, factory, clsid);

  TCachedObject* place = nullptr;
  for (TCachedObject& cached : objects_) {
    if (!type_text.empty() && !SameText(type_text, cached.type_name)) continue;
    if (cached.index != entry_index) continue;
    if (cached.clsid == clsid && cached.factory.Get() == factory.Get()) return cached.object;
    // The same entry is wanted with another class: the old handler is let go and its place in
    // objects_ is filled again further down.
    cached.object.Reset();
    place = &cached;
    break;
  }

  std::vector<std::uint8_t> bytes;
  ComPtr<IUnknown> data;
  if (!ReadData(index, type, bytes, data)) return {};
  if (!data) {
    // An entry of zero bytes gives a null result and no exception, like an entry that cannot be
    // read.
    if (bytes.empty()) return {};
    // The signature has to be tested now, since the bytes are moved into the stream just below.
    const bool compound = HasCompoundFileSignature(bytes);
    ComPtr<IStream> stream;
    OleCheck(CreateMemoryStream(std::move(bytes), stream.Put()));
    if (compound) {
      // A compound file (a message dragged out of a mail program, for one) goes to the
      // handler as the storage it holds.
      ComPtr<IStorage> storage;
      OleCheck(StgOpenStorageOnStream(stream.Get(), STGM_READWRITE, storage.Put()));
      data = ComPtr<IUnknown>(static_cast<IUnknown*>(storage.Get()));
    } else {
      data = ComPtr<IUnknown>(static_cast<IUnknown*>(stream.Get()));
    }
  }

  ComPtr<IUnknown> made;
  // A factory, when the class name resolved to one, makes the object directly; the class id is
  // used only without it.
  if (factory)
    OleCheck(factory->CreateInstance(nullptr, IUnknown::kIID, made.PutVoid()));
  else
    OleCheck(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IUnknown::kIID, made.PutVoid()));
  ComPtr<IDispatch> handler;
  OleCheck(made->QueryInterface(IDispatch::kIID, handler.PutVoid()));

  if (!place) place = &objects_.emplace_back();
  place->clsid = clsid;
  place->factory = factory;
  place->type_name = type_text;
  place->index = entry_index;

  ComPtr<qv98::IDropInitInstance> init;
  OleCheck(handler->QueryInterface(qv98::IDropInitInstance::kIID, init.PutVoid()));
  OleCheck(init->Open(data.Get()));
  // Without a session there is no script environment to receive the handler's type library, and
  // the step is skipped.
  if (TOvraEnvironment* environment = session_ ? EnvironmentOf(session_) : nullptr)
    environment->TypeLibs().AddFromDispatch(handler.Get());
  place->object = handler;
  return handler;
}

}  // namespace qv
