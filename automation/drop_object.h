#pragma once
// The Drop object: a drag-and-drop or clipboard payload as scripts see it.
//
// Received: Open takes the data object that arrived (a drop's QMimeData through
// MimeDataAsDataObject, mime_data_object.h); the members read its formats, texts, bytes and
// files, and an entry can be written to a file or a blob column or opened by a handler object.
// Built: after BeginSource the program and its drag scripts add entries; the object is itself a
// data object (DataObject) that renders entries kept as stored-script names or callbacks when
// first asked, and DataObjectAsMimeData hands it to QDrag.
//
// OLE links, embedded objects and compound storages do not exist on this platform: those
// members fail with kOleNotAvailable, and a storage medium is never answered.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/auto_object_view.h"
#include "platform/com/class_factory.h"
#include "platform/com/data_object.h"

class QMimeData;

namespace qv {

class TQvConfiguration;
class TDragEnumFormatEtc;

// The text of the OLE and Notes members, which this platform does not offer.
extern const char* const kOleNotAvailable;

class TQvDrop : public TQvAutoObject {
public:
  // Renders an entry's text: called with the format number.
  using TRenderCallback = std::function<std::string(int format)>;

  explicit TQvDrop(TAutoObjectFactory* factory);
  ~TQvDrop() override;

  // A new Drop object for `session` (may be null: stored-script entries then render empty).
  static ComPtr<TQvDrop> Create(TQvConfiguration* session);

  TQvConfiguration* Session() const { return session_; }
  // The object as a data object (the object's own count).
  IDataObject* DataObject();
  IDispatch* Dispatch();

  // --- Received payloads
  // Takes `data` (null: only the received mode is set): the file list and the formats.
  void Open(IDataObject* data);
  // The same from a Variant (Empty or missing: only the mode).
  void OpenVariant(const Variant& data);
  bool Received() const { return received_; }

  // --- Built payloads
  void BeginSource();
  bool Source() const { return source_; }
  void AddRawData(const Variant& format, int tymed, const Variant& value);
  void AddStringData(const Variant& format, const std::string& text);
  void AddWStringData(const Variant& format, const std::string& text);
  void AddStringOvraProc(const Variant& format, const std::string& script);
  void AddRenderedFormat(const Variant& format, TRenderCallback callback);
  void ClearData();

  // --- Entries
  int Count() const { return static_cast<int>(entries_.size()); }
  const FORMATETC& Format(int position) const { return entries_[static_cast<std::size_t>(position)].format; }
  int FormatCount(const Variant& format) const;
  // The position of the n-th (0-based) entry matching `format`; raises "There is no format of
  // this type and name".
  int IndexOf(const Variant& format, int n) const;
  std::string ItemFormatName(const Variant& index, const Variant& type_name) const;
  int ItemFormatType(const Variant& index, const Variant& type_name) const;
  // The entry's data from the received data object: an array object of the bytes, a stream,
  // or Null when the data object refuses.
  Variant ItemRawData(const Variant& index, const Variant& type_name);
  // The bytes as 8-bit text (UTF-8), terminating zeros included.
  std::string ItemStringData(const Variant& index, const Variant& type_name);
  // The bytes as 16-bit text, given back as UTF-8.
  std::string ItemWStringData(const Variant& index, const Variant& type_name);

  // --- Saving and opening entries
  std::string SaveToFile(const Variant& index, const Variant& type_name, const Variant& file);
  void SaveToBlobColumn(const Variant& index, const Variant& type_name, const Variant& column, const Variant& record);
  ComPtr<IDispatch> ObjectFromItem(const Variant& index, const Variant& type_name, const Variant& class_id);

  // --- What the handling code keeps
  std::vector<std::string> Files;
  bool HasHDrop = false;
  int DropEffect = 0;
  int Modifiers = 0;
  int DropKind = 0;
  Variant DropIndices;
  void DropRect(int left, int top, int right, int bottom);
  struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
  };
  TRect GetDropRect() const { return rect_; }
  void AddFile(const std::string& path) { Files.push_back(path); }
  Variant FilesVariant() const;

  // --- The object as a data object
  HRESULT GetData(const FORMATETC& format, STGMEDIUM& medium);
  HRESULT QueryGetData(const FORMATETC& format);
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator);

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  struct TEntry {
    FORMATETC format;
    STGMEDIUM medium;
    std::string script;
    TRenderCallback render;
  };
  struct TCachedObject {
    ComPtr<IDispatch> object;
    CLSID clsid{};
    ComPtr<IClassFactory> factory;  // the program's own class, when it resolved to one
    std::string type_name;
    int index = 0;
  };
  class TFace;
  class TDataFace;

  TEntry& AddEntry(const Variant& format);
  // The position and the index asked of the data object for (aIndex, aTypeName).
  int Select(const Variant& index, const Variant& type_name, int& lindex) const;
  // The entry's medium from the received data object; false when it refuses.
  bool Read(const Variant& index, const Variant& type_name, STGMEDIUM& medium);
  // The entry's data as ItemRawData has it, as bytes or an interface.
  bool ReadData(const Variant& index, const Variant& type_name, std::vector<std::uint8_t>& bytes,
                ComPtr<IUnknown>& object);
  void CheckBuilding() const;

  TQvConfiguration* session_ = nullptr;
  std::vector<TEntry> entries_;
  ComPtr<IDataObject> received_data_;
  bool received_ = false;
  bool source_ = false;
  TRect rect_;
  std::vector<TCachedObject> objects_;
  std::unique_ptr<TFace> face_;
  std::unique_ptr<TDataFace> data_face_;
};

// The enumerator of a Drop object's formats.
class TDragEnumFormatEtc : public TComObject<IEnumFORMATETC> {
public:
  TDragEnumFormatEtc(ComPtr<TQvDrop> drop, ULONG position) : drop_(std::move(drop)), position_(position) {}
  HRESULT Next(ULONG celt, FORMATETC* records, ULONG* fetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** copy) override;
  ULONG Position() const { return position_; }

private:
  ComPtr<TQvDrop> drop_;
  ULONG position_;
};

// The drag loop of a drag of grid rows: the drag data and the allowed effects in, the drop's
// effect out. Empty: the platform's drag (QDrag). Answers the loop before.
using TGridDragLoop = std::function<int(QMimeData& data, int effects)>;
TGridDragLoop SetGridDragLoop(TGridDragLoop loop);

// Installs the grids' drop and drag objects: a Drop object per grid, opened on each drag's data (drop
// kind 1), its effect the answer of a drop script that gives none.
void InstallDropObjects();

// The maker of the registration row "Drop".
ComPtr<IUnknown> MakeDropObject(TAutoObjectFactory& factory);

}  // namespace qv
