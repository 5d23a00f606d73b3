// Compound storages on libgsf: the element tree, its streams and the compound-file reader and
// writer.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/storage/gsf_library.h"
#include "platform/storage/storage.h"

namespace qv {
namespace {

constexpr char kSource[] = "Storage";
// Limits on what a compound file from outside may hold.
constexpr int kMaxDepth = 64;
// Counted over the whole tree, not per storage; the root itself is not counted.
constexpr std::size_t kMaxElements = 200000;

// Holds a GObject reference and drops it.
struct TGObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
// Owns one reference, so early returns in the functions below release their libgsf objects by
// themselves.
template <class T>
using GRef = std::unique_ptr<T, TGObjectUnref>;

// Loads libgsf (at the first compound file) and starts it once; S_OK, or the failure that names
// why the library cannot be loaded.
HRESULT InitGsf() {
  // Every path that uses libgsf has to pass here first. A failed load returns before call_once, so
  // the one start is not used up by it.
  if (!GsfLibrary().Load())
    return SetComError(CO_E_DLLNOTFOUND, kSource,
                       std::string("The compound file library (") + GsfLibrary().File() +
                           ") cannot be loaded: " + GsfLibrary().Error());
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
  return S_OK;
}

struct TDocfile;

// One element: a storage with children or a stream with bytes.
struct TElement {
  // Names are unique among the children of one storage, compared byte for byte. Elements are
  // shared: a storage or stream object opened on one keeps it alive even after it is removed from
  // its parent.
  std::string name;
  bool is_storage = false;
  CLSID clsid{};
  std::vector<std::shared_ptr<TElement>> children;
  // A stream's bytes once loaded; until then `source` holds libgsf's stream of them.
  std::shared_ptr<std::vector<std::uint8_t>> bytes;
  // Released once the bytes are loaded. An element made in memory has no source at all.
  GRef<GsfInput> source;
  // Recorded while the tree is read, so that Size can answer without loading the stream.
  std::uint64_t source_size = 0;

  TElement* Find(const std::string& wanted) {
    for (const auto& child : children)
      if (child->name == wanted) return child.get();
    return nullptr;
  }
  // For callers that keep the element beyond the lookup, since a bare pointer from Find would
  // dangle after the child is destroyed.
  std::shared_ptr<TElement> FindShared(const std::string& wanted) {
    for (const auto& child : children)
      if (child->name == wanted) return child;
    return nullptr;
  }
  // Loaded bytes count first, because writing may have changed their number since the file was
  // read.
  std::uint64_t Size() const { return bytes ? bytes->size() : source_size; }
};

// A stream's bytes, read from libgsf when first needed.
HRESULT LoadBytes(TElement& element) {
  // Loading happens once. A second read from the source would throw away what was written into the
  // stream meanwhile.
  if (element.bytes) return S_OK;
  auto data = std::make_shared<std::vector<std::uint8_t>>();
  if (element.source) {
    GsfInput* input = element.source.get();
    const gsf_off_t size = gsf_input_size(input);
    // The size was checked against the file's size in ReadTree; a different one now means the
    // input no longer agrees with what was read.
    if (size < 0 || static_cast<std::uint64_t>(size) != element.source_size) return STG_E_DOCFILECORRUPT;
    try {
      data->resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    // libgsf's seek returns true on failure. Starting from 0 also lets a load that failed halfway
    // be tried again.
    if (gsf_input_seek(input, 0, G_SEEK_SET)) return STG_E_READFAULT;
    std::size_t done = 0;
    while (done < data->size()) {
      // Reads at most 1 MiB at a time: a stream of 2.5 MiB takes two full pieces and one of half a
      // MiB.
      const std::size_t piece = std::min<std::size_t>(data->size() - done, 1 << 20);
      if (!gsf_input_read(input, piece, data->data() + done)) return STG_E_READFAULT;
      done += piece;
    }
    // Reached only after the last piece was read, so a failed load leaves both the source and the
    // empty `bytes` as they were.
    element.source.reset();
  }
  // An element with neither bytes nor source gets an empty vector, so `bytes` is set after each
  // success.
  element.bytes = std::move(data);
  return S_OK;
}

// What the whole compound file belongs to: a file path or a stream, and the reader's objects.
struct TDocfile {
  // CommitDocfile writes to the stream if there is one, else to this path. The scratch document of
  // StorageToBytes has neither and is not committed.
  std::string path;                 // a file, or empty
  ComPtr<IStream> stream;           // or a stream
  // libgsf reads from this memory without copying it, so it must not be changed or resized while a
  // source is open. It stands before `infile` and `root` because members are destroyed in reverse
  // order: the readers go first, then their bytes.
  std::vector<std::uint8_t> image;  // the bytes libgsf reads when opened over a stream
  GRef<GsfInfile> infile;
  std::shared_ptr<TElement> root;
  // Decides whether the root storage may change anything; storages and streams opened below it
  // cannot gain more rights than it has.
  bool writable = false;
};

// Writes the three number fields with the low byte first on any machine, as compound files store
// them: a Data1 of 0x12345678 becomes 78 56 34 12. Data4 is a plain byte array and keeps its
// order.
void GuidToBytes(const GUID& guid, std::uint8_t out[16]) {
  out[0] = guid.Data1 & 0xFF;
  out[1] = (guid.Data1 >> 8) & 0xFF;
  out[2] = (guid.Data1 >> 16) & 0xFF;
  out[3] = (guid.Data1 >> 24) & 0xFF;
  out[4] = guid.Data2 & 0xFF;
  out[5] = guid.Data2 >> 8;
  out[6] = guid.Data3 & 0xFF;
  out[7] = guid.Data3 >> 8;
  std::memcpy(out + 8, guid.Data4, 8);
}

// The inverse of GuidToBytes: the bytes 78 56 34 12 give a Data1 of 0x12345678.
GUID GuidFromBytes(const std::uint8_t in[16]) {
  GUID guid;
  guid.Data1 = static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
               static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
  guid.Data2 = static_cast<std::uint16_t>(in[4] | in[5] << 8);
  guid.Data3 = static_cast<std::uint16_t>(in[6] | in[7] << 8);
  std::memcpy(guid.Data4, in + 8, 8);
  return guid;
}

bool ValidName(const std::string& name) {
  if (name.empty()) return false;
  // At most 31 UTF-16 units: count code points, those above the BMP twice.
  std::size_t units = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c == '\\' || c == ':' || c == '!') return false;
    // Continuation bytes are skipped, so each character counts once, at its lead byte. The two
    // bytes C3 A9 add one unit; a four-byte character starting with F0 adds two, so sixteen of
    // them make 32 units and are refused.
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units <= 31;
}

// Reads libgsf's directory `dir` into `into`. Two elements of one name make the file damaged:
// every lookup would reach the first while a commit writes both back, so what was changed
// through one name would not be what the next reader finds.
HRESULT ReadTree(GsfInfile* dir, TElement& into, int depth, std::size_t& count, gsf_off_t file_size) {
  // The root has depth 0, so storages nested up to depth 64 are read. The limit bounds the
  // recursion on the stack, here and later in WriteTree.
  if (depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
  std::uint8_t clsid[16];
  if (GSF_IS_INFILE_MSOLE(dir) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(dir), clsid))
    into.clsid = GuidFromBytes(clsid);
  const int n = gsf_infile_num_children(dir);
  for (int i = 0; i < n; ++i) {
    // The counter is passed by reference through the recursion, so many small storages reach the
    // limit just as one large storage does.
    if (++count > kMaxElements) return STG_E_DOCFILECORRUPT;
    GRef<GsfInput> child(gsf_infile_child_by_index(dir, i));
    const char* name = gsf_infile_name_by_index(dir, i);
    if (!child || !name) return STG_E_DOCFILECORRUPT;
    if (into.Find(name)) return STG_E_DOCFILECORRUPT;
    auto element = std::make_shared<TElement>();
    element->name = name;
    // A storage is told from a stream by its child count: 0 is an empty storage, a negative count
    // means a stream.
    if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
      element->is_storage = true;
      const HRESULT hr = ReadTree(GSF_INFILE(child.get()), *element, depth + 1, count, file_size);
      if (FAILED(hr)) return hr;
    } else {
      const gsf_off_t size = gsf_input_size(child.get());
      // A stream cannot be longer than the file holding it. Without this test a damaged size would
      // make LoadBytes ask for that much memory.
      if (size < 0 || size > file_size) return STG_E_DOCFILECORRUPT;
      element->source_size = static_cast<std::uint64_t>(size);
      // Only the reference is kept here; the bytes are read when the stream is opened or the tree
      // is written.
      element->source = std::move(child);
    }
    into.children.push_back(std::move(element));
  }
  return S_OK;
}

// Writes `element`'s children into libgsf's directory `dir`.
bool WriteTree(TElement& element, GsfOutfile* dir) {
  for (const auto& child : element.children) {
    // Children are written one after the other in the order of the vector, each closed before the
    // next one is made, so an unchanged tree keeps its order.
    GRef<GsfOutput> out(gsf_outfile_new_child(dir, child->name.c_str(), child->is_storage));
    if (!out) return false;
    if (child->is_storage) {
      std::uint8_t clsid[16];
      GuidToBytes(child->clsid, clsid);
      if (GSF_IS_OUTFILE_MSOLE(out.get())) gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.get()), clsid);
      if (!WriteTree(*child, GSF_OUTFILE(out.get()))) return false;
    } else {
      // Streams that were never opened still have their bytes in the old input, so they are loaded
      // now. After a complete WriteTree no element depends on the old file any more.
      if (FAILED(LoadBytes(*child))) return false;
      const std::vector<std::uint8_t>& data = *child->bytes;
      std::size_t done = 0;
      while (done < data.size()) {
        const std::size_t piece = std::min<std::size_t>(data.size() - done, 1 << 20);
        if (!gsf_output_write(out.get(), piece, data.data() + done)) return false;
        done += piece;
      }
    }
    // A storage is closed after its own children, which the recursive call above has already
    // closed.
    if (!gsf_output_close(out.get())) return false;
  }
  return true;
}

// The whole tree as compound-file bytes.
HRESULT WriteImage(TElement& root, std::vector<std::uint8_t>& image) {
  // Needed here as well: a storage made from nothing reaches libgsf for the first time when it is
  // written.
  if (const HRESULT hr = InitGsf(); FAILED(hr)) return hr;
  GRef<GsfOutput> memory(gsf_output_memory_new());
  GRef<GsfOutfile> outfile(gsf_outfile_msole_new(memory.get()));
  if (!outfile) return STG_E_WRITEFAULT;
  std::uint8_t clsid[16];
  GuidToBytes(root.clsid, clsid);
  gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outfile.get()), clsid);
  const bool written = WriteTree(root, outfile.get());
  // The close runs even if WriteTree failed. It also completes the container's own tables, so the
  // bytes may be fetched only after it.
  if (!gsf_output_close(GSF_OUTPUT(outfile.get())) || !written) return STG_E_WRITEFAULT;
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
  const gsf_off_t size = gsf_output_size(memory.get());
  // `image` is changed at the very end, so on failure the caller's vector stays as it was.
  image.assign(bytes, bytes + size);
  return S_OK;
}

HRESULT CommitDocfile(TDocfile& doc) {
  if (!doc.writable) return STG_E_ACCESSDENIED;
  std::vector<std::uint8_t> image;
  // The new file is built completely in memory before the target is touched. This order matters,
  // because WriteTree may still read old bytes and a failure in it must leave the target as it is.
  const HRESULT hr = WriteImage(*doc.root, image);
  if (FAILED(hr)) return SetComError(hr, kSource, "The compound file cannot be written.");
  if (doc.stream) {
    ULARGE_INTEGER unused = 0;
    // Emptied first, so that an image shorter than the old content leaves no old bytes behind it.
    HRESULT step = doc.stream->SetSize(0);
    if (SUCCEEDED(step)) step = doc.stream->Seek(0, STREAM_SEEK_SET, &unused);
    std::size_t done = 0;
    while (SUCCEEDED(step) && done < image.size()) {
      const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(image.size() - done, 1 << 20));
      ULONG written = 0;
      step = doc.stream->Write(image.data() + done, piece, &written);
      // A stream may report success and yet take fewer bytes than offered; that counts as a full
      // medium.
      if (SUCCEEDED(step) && written != piece) step = STG_E_MEDIUMFULL;
      done += piece;
    }
    if (SUCCEEDED(step)) step = doc.stream->Commit(STGC_DEFAULT);
    return FAILED(step) ? SetComError(step, kSource, "The compound file cannot be written into its stream.") : S_OK;
  }
  // The temporary file lies beside the target, so the rename stays within one file system and
  // swaps the file in one step. For "a.dat" in process 42 it is "a.dat.~qv42".
  const std::string temp = doc.path + ".~qv" + std::to_string(::getpid());
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return SetComError(STG_E_ACCESSDENIED, kSource, "Cannot write " + temp + ": " + std::strerror(errno));
  const bool ok = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  // Closed before the results are judged, so the file is closed on failure too. Buffered data may
  // reach the disk only here, so a full disk can show up as a failed fclose.
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed || std::rename(temp.c_str(), doc.path.c_str()) != 0) {
    std::remove(temp.c_str());
    return SetComError(STG_E_WRITEFAULT, kSource, "Cannot write " + doc.path + ".");
  }
  return S_OK;
}

// STGM_READ is 0 and cannot be tested as a bit; reading is the absence of both writing bits.
bool ModeWrites(DWORD mode) { return (mode & (STGM_WRITE | STGM_READWRITE)) != 0; }

// A stream of the tree: its own position over the element's bytes.
class TElementStream : public TComObject<IStream> {
public:
  // The element's bytes must be loaded already, as the methods use them without a test.
  // CreateStream sets an empty vector, OpenStream calls LoadBytes, and Clone starts from a stream
  // that has them.
  TElementStream(std::shared_ptr<TDocfile> doc, std::shared_ptr<TElement> element, bool writable)
      : doc_(std::move(doc)), element_(std::move(element)), writable_(writable) {}

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    // Fetched anew in each call, because another stream over the same element may have resized the
    // vector.
    const std::vector<std::uint8_t>& data = *element_->bytes;
    ULONG n = 0;
    // At or behind the end this reads 0 bytes and still succeeds, so callers see the end by
    // `read`. With 10 bytes, position 8 and a count of 4, two bytes are read.
    if (position_ < data.size()) n = static_cast<ULONG>(std::min<std::uint64_t>(count, data.size() - position_));
    if (n) std::memcpy(buffer, data.data() + position_, n);
    position_ += n;
    if (read) *read = n;
    return S_OK;
  }
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!writable_) return STG_E_ACCESSDENIED;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    std::vector<std::uint8_t>& data = *element_->bytes;
    try {
      // Writing behind the end fills the gap with zeros: with 4 bytes, position 6 and a count of
      // 2, the stream grows to 8 and bytes 4 and 5 are zero.
      if (position_ + count > data.size()) data.resize(position_ + count);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    if (count) std::memcpy(data.data() + position_, buffer, count);
    position_ += count;
    if (written) *written = count;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) override {
    std::int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(position_); break;
      case STREAM_SEEK_END: base = static_cast<std::int64_t>(element_->bytes->size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // A position before the start is refused and the old one kept; a position behind the end is
    // allowed. With 10 bytes, a move of -3 from the end gives 7.
    if (base + move < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<std::uint64_t>(base + move);
    if (new_position) *new_position = position_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    try {
      // New bytes are zero and the position stays, even if it now lies behind the end. An
      // impossible size raises length_error rather than bad_alloc, hence the wider catch.
      element_->bytes->resize(size);
    } catch (const std::exception&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (read) *read = 0;
    if (written) *written = 0;
    if (!target) return STG_E_INVALIDPOINTER;
    const std::vector<std::uint8_t>& data = *element_->bytes;
    // The count is cut to what is left after the position, so a large count copies the rest: with
    // 10 bytes at position 4, a count of 100 copies 6.
    std::uint64_t left = position_ < data.size() ? std::min<std::uint64_t>(count, data.size() - position_) : 0;
    while (left) {
      const ULONG piece = static_cast<ULONG>(std::min<std::uint64_t>(left, 1 << 20));
      ULONG done = 0;
      const HRESULT hr = target->Write(data.data() + position_, piece, &done);
      // Both totals are updated before the result is tested, so a caller can see how far a failed
      // copy came.
      if (read) *read += piece;
      if (written) *written += done;
      position_ += piece;
      left -= piece;
      if (FAILED(hr)) return hr;
      if (done != piece) return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }
  // Writes go straight into the element's shared bytes, so there is nothing to pass on here. They
  // reach the file when the root storage is committed.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    if (!(flags & STATFLAG_NONAME)) stat->pwcsName = element_->name;
    stat->type = STGTY_STREAM;
    stat->cbSize = element_->bytes->size();
    stat->grfMode = writable_ ? STGM_READWRITE : STGM_READ;
    return S_OK;
  }
  // The copy shares the bytes and starts at the same position; after that the two positions move
  // independently.
  HRESULT Clone(IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    auto copy = MakeComObject<TElementStream>(doc_, element_, writable_);
    copy->position_ = position_;
    *stream = copy.Detach();
    return S_OK;
  }

private:
  std::shared_ptr<TDocfile> doc_;
  std::shared_ptr<TElement> element_;
  bool writable_;
  std::uint64_t position_ = 0;
};

STATSTG StatOf(const TElement& element, DWORD flags) {
  STATSTG stat;
  if (!(flags & STATFLAG_NONAME)) stat.pwcsName = element.name;
  stat.type = element.is_storage ? STGTY_STORAGE : STGTY_STREAM;
  // Size answers from the recorded length, so listing a storage does not load its streams.
  stat.cbSize = element.is_storage ? 0 : element.Size();
  stat.clsid = element.clsid;
  return stat;
}

// Walks over a list taken when the enumerator was made; elements created, renamed or destroyed
// later do not show in it.
class TElementEnum : public TComObject<IEnumSTATSTG> {
public:
  explicit TElementEnum(std::vector<STATSTG> items) : items_(std::move(items)) {}
  HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!elements && count) return E_POINTER;
    ULONG n = 0;
    while (n < count && next_ < items_.size()) elements[n++] = items_[next_++];
    if (fetched) *fetched = n;
    // S_FALSE tells that fewer elements came than were asked for. With 5 items and a count of 3,
    // the first call gives 3 and S_OK, the second 2 and S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    const std::size_t left = items_.size() - next_;
    // Stops at the end of the list, which keeps `left` from wrapping in the next call.
    next_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumSTATSTG** copy) override {
    if (!copy) return E_POINTER;
    auto made = MakeComObject<TElementEnum>(items_);
    made->next_ = next_;
    *copy = made.Detach();
    return S_OK;
  }

private:
  std::vector<STATSTG> items_;
  std::size_t next_ = 0;
};

// A handle on one storage of the shared tree. Changes act on the elements at once and are seen
// through every other handle on the same storage; only Commit on the root writes them out.
class TElementStorage : public TComObject<IStorage> {
public:
  TElementStorage(std::shared_ptr<TDocfile> doc, std::shared_ptr<TElement> element, bool writable, bool is_root)
      : doc_(std::move(doc)), element_(std::move(element)), writable_(writable), is_root_(is_root) {}

  HRESULT CreateStream(const std::string& name, DWORD mode, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    std::shared_ptr<TElement> made;
    const HRESULT hr = MakeChild(name, mode, false, made);
    if (FAILED(hr)) return hr;
    // The stream's methods need a vector, even an empty one. The new stream can be written
    // whatever access bits `mode` holds; MakeChild reads just STGM_CREATE from it.
    made->bytes = std::make_shared<std::vector<std::uint8_t>>();
    *stream = MakeComObject<TElementStream>(doc_, made, true).Detach();
    return S_OK;
  }
  HRESULT OpenStream(const std::string& name, DWORD mode, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    std::shared_ptr<TElement> found = element_->FindShared(name);
    if (!found || found->is_storage) return STG_E_FILENOTFOUND;
    const bool writes = ModeWrites(mode);
    // Writing needs a storage that was itself opened for writing, so a read-only handle cannot
    // hand out more than it has.
    if (writes && !writable_) return STG_E_ACCESSDENIED;
    // Loaded before the stream object is made, so a damaged stream is reported here and not in a
    // later Read.
    const HRESULT hr = LoadBytes(*found);
    if (FAILED(hr)) return SetComError(hr, kSource, "The stream " + name + " of the compound file cannot be read.");
    *stream = MakeComObject<TElementStream>(doc_, found, writes).Detach();
    return S_OK;
  }
  HRESULT CreateStorage(const std::string& name, DWORD mode, IStorage** storage) override {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    std::shared_ptr<TElement> made;
    const HRESULT hr = MakeChild(name, mode, true, made);
    if (FAILED(hr)) return hr;
    *storage = MakeComObject<TElementStorage>(doc_, made, true, false).Detach();
    return S_OK;
  }
  HRESULT OpenStorage(const std::string& name, DWORD mode, IStorage** storage) override {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    std::shared_ptr<TElement> found = element_->FindShared(name);
    if (!found || !found->is_storage) return STG_E_FILENOTFOUND;
    const bool writes = ModeWrites(mode);
    if (writes && !writable_) return STG_E_ACCESSDENIED;
    *storage = MakeComObject<TElementStorage>(doc_, found, writes, false).Detach();
    return S_OK;
  }
  // Merges into the target: a child of the same name is replaced through STGM_CREATE, other
  // children of the target stay. It uses only the IStorage interface of the target, so that may be
  // another implementation.
  HRESULT CopyTo(IStorage* target) override {
    if (!target) return STG_E_INVALIDPOINTER;
    HRESULT hr = target->SetClass(element_->clsid);
    for (const auto& child : element_->children) {
      // Catches a failed SetClass in the first round and a failed child in the later ones; the
      // last child's result is returned after the loop.
      if (FAILED(hr)) return hr;
      if (child->is_storage) {
        ComPtr<IStorage> from, to;
        hr = OpenStorage(child->name, STGM_READ, from.Put());
        if (SUCCEEDED(hr)) hr = target->CreateStorage(child->name, STGM_CREATE | STGM_READWRITE, to.Put());
        if (SUCCEEDED(hr)) hr = from->CopyTo(to.Get());
      } else {
        ComPtr<IStream> from, to;
        hr = OpenStream(child->name, STGM_READ, from.Put());
        if (SUCCEEDED(hr)) hr = target->CreateStream(child->name, STGM_CREATE | STGM_READWRITE, to.Put());
        // OpenStream has loaded the child by now and the new stream stands at 0, so Size covers
        // all its bytes.
        if (SUCCEEDED(hr)) hr = from->CopyTo(to.Get(), child->Size(), nullptr, nullptr);
      }
    }
    return hr;
  }
  HRESULT Commit(DWORD) override {
    // A storage below the root has its changes in the shared tree already; the root's commit
    // writes them.
    if (!is_root_) return S_OK;
    if (!writable_) return STG_E_ACCESSDENIED;
    return CommitDocfile(*doc_);
  }
  HRESULT Revert() override { return S_OK; }
  HRESULT EnumElements(IEnumSTATSTG** elements) override {
    if (!elements) return STG_E_INVALIDPOINTER;
    std::vector<STATSTG> items;
    for (const auto& child : element_->children) items.push_back(StatOf(*child, STATFLAG_DEFAULT));
    *elements = MakeComObject<TElementEnum>(std::move(items)).Detach();
    return S_OK;
  }
  HRESULT DestroyElement(const std::string& name) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    auto& children = element_->children;
    auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c->name == name; });
    if (it == children.end()) return STG_E_FILENOTFOUND;
    // Objects still open on the element keep working on it, but it is out of the tree and later
    // commits leave it out.
    children.erase(it);
    return S_OK;
  }
  HRESULT RenameElement(const std::string& old_name, const std::string& new_name) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    if (!ValidName(new_name)) return STG_E_INVALIDNAME;
    TElement* found = element_->Find(old_name);
    if (!found) return STG_E_FILENOTFOUND;
    // Keeps names unique within the storage; ReadTree refuses a file in which two children share a
    // name.
    if (element_->Find(new_name)) return STG_E_FILEALREADYEXISTS;
    found->name = new_name;
    return S_OK;
  }
  HRESULT SetClass(REFCLSID clsid) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    element_->clsid = clsid;
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = StatOf(*element_, flags);
    // The root has no name in the tree, so the file's path is reported. It is empty for a storage
    // on a stream.
    if (is_root_ && !(flags & STATFLAG_NONAME)) stat->pwcsName = doc_->path;
    stat->grfMode = writable_ ? STGM_READWRITE : STGM_READ;
    return S_OK;
  }

private:
  HRESULT MakeChild(const std::string& name, DWORD mode, bool storage, std::shared_ptr<TElement>& made) {
    if (!writable_) return STG_E_ACCESSDENIED;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    auto& children = element_->children;
    auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c->name == name; });
    if (it != children.end()) {
      // With STGM_CREATE the old element goes, whether it was a stream or a storage with all its
      // children. The new one is a separate element at the end of the list, so handles on the old
      // one do not see it.
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      children.erase(it);
    }
    made = std::make_shared<TElement>();
    made->name = name;
    made->is_storage = storage;
    children.push_back(made);
    return S_OK;
  }

  // Holds the whole document for as long as one handle is open. Streams not loaded yet may read
  // from its `image`, so this member stands before `element_` and is destroyed after it.
  std::shared_ptr<TDocfile> doc_;
  std::shared_ptr<TElement> element_;
  bool writable_;
  bool is_root_;
};

// Reads the compound file libgsf sees in `input` into `doc`.
HRESULT ReadDocfile(GsfInput* input, TDocfile& doc, const std::string& what) {
  // The signature is 8 bytes long, so a shorter input is refused before the read.
  if (gsf_input_size(input) < 8) return SetComError(STG_E_INVALIDHEADER, kSource, what + " is no compound file.");
  std::uint8_t head[8];
  // The seek back to 0 undoes the read of the signature, so that libgsf's reader starts at the
  // beginning.
  if (!gsf_input_read(input, 8, head) || !HasCompoundFileSignature(head) || gsf_input_seek(input, 0, G_SEEK_SET))
    return SetComError(STG_E_INVALIDHEADER, kSource, what + " is no compound file.");
  GError* error = nullptr;
  GsfInfile* infile = gsf_infile_msole_new(input, &error);
  // libgsf's own message is dropped; the caller gets the text below, which names the file or
  // stream.
  if (error) g_error_free(error);
  if (!infile) return SetComError(STG_E_DOCFILECORRUPT, kSource, what + " is a damaged compound file.");
  doc.infile.reset(infile);
  doc.root = std::make_shared<TElement>();
  doc.root->is_storage = true;
  std::size_t count = 0;
  // The input's size goes along as the upper bound for each stream's size.
  const HRESULT hr = ReadTree(infile, *doc.root, 0, count, gsf_input_size(input));
  if (FAILED(hr)) return SetComError(hr, kSource, what + " is a damaged compound file.");
  return S_OK;
}

ComPtr<IStorage> RootStorage(std::shared_ptr<TDocfile> doc) {
  // Root and flag are copied out first, because `doc` is moved into the new object in the same
  // call that needs them.
  auto root = doc->root;
  const bool writable = doc->writable;
  return ComPtr<IStorage>::Adopt(
      MakeComObject<TElementStorage>(std::move(doc), std::move(root), writable, true).Detach());
}

}  // namespace

bool HasCompoundFileSignature(std::span<const std::uint8_t> bytes) {
  // The length is tested first, so an empty or short span answers false without being read past
  // its end.
  return bytes.size() >= 8 && std::equal(bytes.begin(), bytes.begin() + 8, kCompoundFileSignature);
}

HRESULT StgCreateDocfile(const std::string& path, DWORD mode, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (path.empty()) return SetComError(STG_E_INVALIDNAME, kSource, "A compound file needs a path.");
  struct stat info;
  // Without STGM_CREATE an existing file is refused; with it, the commit below replaces that file
  // by an empty compound file.
  if (!(mode & STGM_CREATE) && ::stat(path.c_str(), &info) == 0)
    return SetComError(STG_E_FILEALREADYEXISTS, kSource, "The file " + path + " already exists.");
  auto doc = std::make_shared<TDocfile>();
  doc->path = path;
  doc->writable = true;
  doc->root = std::make_shared<TElement>();
  doc->root->is_storage = true;
  // The file exists from now on, as an empty compound file.
  const HRESULT hr = CommitDocfile(*doc);
  if (FAILED(hr)) return hr;
  *storage = RootStorage(std::move(doc)).Detach();
  return S_OK;
}

HRESULT StgOpenStorage(const std::string& path, DWORD mode, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (const HRESULT hr = InitGsf(); FAILED(hr)) return hr;
  GError* error = nullptr;
  GRef<GsfInput> input(gsf_input_stdio_new(path.c_str(), &error));
  if (error) g_error_free(error);
  if (!input) return SetComError(STG_E_FILENOTFOUND, kSource, "The file " + path + " cannot be opened.");
  auto doc = std::make_shared<TDocfile>();
  doc->path = path;
  // Only records the right to write. The file is opened for reading here and replaced as a whole
  // by a commit.
  doc->writable = ModeWrites(mode);
  const HRESULT hr = ReadDocfile(input.get(), *doc, "The file " + path);
  if (FAILED(hr)) return hr;
  *storage = RootStorage(std::move(doc)).Detach();
  return S_OK;
}

HRESULT StgOpenStorageOnStream(IStream* stream, DWORD mode, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (!stream) return STG_E_INVALIDPOINTER;
  if (const HRESULT hr = InitGsf(); FAILED(hr)) return hr;
  auto doc = std::make_shared<TDocfile>();
  ULARGE_INTEGER unused = 0;
  HRESULT hr = stream->Seek(0, STREAM_SEEK_SET, &unused);
  if (FAILED(hr)) return hr;
  try {
    // ReadAllBytes reports failure by an exception, which is turned into an HRESULT here so that
    // it does not leave through this interface.
    doc->image = ReadAllBytes(stream);
  } catch (const std::exception& e) {
    return SetComError(STG_E_READFAULT, kSource, std::string("The stream cannot be read: ") + e.what());
  }
  // FALSE leaves the memory with `doc->image`, so libgsf will not free it.
  GRef<GsfInput> input(gsf_input_memory_new(doc->image.data(), static_cast<gsf_off_t>(doc->image.size()), FALSE));
  if (!input) return STG_E_INSUFFICIENTMEMORY;
  doc->stream = ComPtr<IStream>(stream);
  doc->writable = ModeWrites(mode);
  hr = ReadDocfile(input.get(), *doc, "The stream");
  if (FAILED(hr)) return hr;
  *storage = RootStorage(std::move(doc)).Detach();
  return S_OK;
}

// Unlike StgCreateDocfile this writes nothing yet: the stream keeps its content until the root
// storage is committed.
HRESULT StgCreateStorageOnStream(IStream* stream, DWORD, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (!stream) return STG_E_INVALIDPOINTER;
  auto doc = std::make_shared<TDocfile>();
  doc->stream = ComPtr<IStream>(stream);
  doc->writable = true;
  doc->root = std::make_shared<TElement>();
  doc->root->is_storage = true;
  *storage = RootStorage(std::move(doc)).Detach();
  return S_OK;
}

// Copies the storage through its interface into a scratch document in memory and writes that as an
// image. This works for any IStorage and leaves the source uncommitted.
HRESULT StorageToBytes(IStorage* storage, std::vector<std::uint8_t>& bytes) {
  if (!storage) return STG_E_INVALIDPOINTER;
  auto doc = std::make_shared<TDocfile>();
  doc->root = std::make_shared<TElement>();
  doc->root->is_storage = true;
  // Needed for the copy: SetClass, CreateStorage and CreateStream refuse a root that is not
  // writable.
  doc->writable = true;
  ComPtr<IStorage> copy = RootStorage(doc);
  HRESULT hr = storage->CopyTo(copy.Get());
  if (FAILED(hr)) return hr;
  return WriteImage(*doc->root, bytes);
}

HRESULT StgIsStorageFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return STG_E_FILENOTFOUND;
  std::uint8_t head[8];
  const std::size_t n = std::fread(head, 1, 8, file);
  std::fclose(file);
  // A file shorter than 8 bytes gives a short span and so S_FALSE, not an error. Just the
  // signature is looked at; a damaged file that starts with it still answers S_OK.
  return HasCompoundFileSignature(std::span<const std::uint8_t>(head, n)) ? S_OK : S_FALSE;
}

HRESULT CoGetInstanceFromIStorage(const CLSID* clsid, IUnknown* outer, DWORD context, IStorage* storage, REFIID iid,
                                  void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!storage) return E_INVALIDARG;
  CLSID wanted = clsid ? *clsid : GUID_NULL;
  // Without a class from the caller, the one stored in the storage itself decides, as SetClass
  // wrote it or ReadTree found it.
  if (!clsid) {
    STATSTG stat;
    const HRESULT hr = storage->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    wanted = stat.clsid;
  }
  ComPtr<IPersistStorage> persist;
  HRESULT hr = CoCreateInstance(wanted, outer, context, IPersistStorage::kIID, persist.PutVoid());
  if (FAILED(hr)) return hr;
  // The object loads its state before the caller's interface is asked for, so no caller receives
  // an object that was not loaded. On the earlier failures `object` stays null.
  hr = persist->Load(storage);
  if (FAILED(hr)) return hr;
  return persist->QueryInterface(iid, object);
}

}  // namespace qv
