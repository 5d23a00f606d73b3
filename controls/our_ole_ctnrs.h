#pragma once
// The OLE object container of "ole" columns and the host of their ActiveX controls.
//
// This platform has no OLE document servers and no in-place ActiveX hosting. The container
// keeps an object's stored form (the "BDOC" stream: signature, draw aspect, size N and the
// object's compound-file image) opaque and writes it back unchanged; what would need a server
// (Insert Object, Paste Special, verbs, activation, properties, drops) makes nothing and fails
// with the container's texts. The control host creates its control through the COM layer, whose
// error reaches the caller.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "controls/ole_container_edit.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/rtl/exceptions.h"

namespace qv {

class TqvOleCtrl;

// A failure of the OLE container.
class EOleError : public Exception {
public:
  using Exception::Exception;
};

// The stored form of an OLE object.
struct TOleStreamData {
  std::uint32_t DrawAspect = 1;  // 1 content, 4 icon
  std::string Storage;           // the compound-file image, as stored
};

// Reads the "BDOC" form; raises EOleError "Invalid stream format" without the signature, for
// a header shorter than 12 bytes and for a size N beyond the bytes present.
TOleStreamData ReadOleStream(std::string_view bytes);
std::string WriteOleStream(const TOleStreamData& data);

// The Save As Document filter of a ProgID from HKEY_CLASSES_ROOT (CurVer followed); the
// default extension (upper case, no dot) of the first entry, empty without entries, when the
// filter is "Generic DocFile (*.*)|*.*".
struct TDocumentFilter {
  std::string Filter;
  std::string DefaultExt;
  int FilterIndex = 1;
};
TDocumentFilter DocumentFilterOf(const std::string& prog_id);

class TOurOleContainer : public QWidget, public IOleContainerEdit {
public:
  explicit TOurOleContainer(QWidget* parent = nullptr);

  // Loads the stored form (the object before destroyed first); raises for bad bytes, the
  // container left empty.
  void LoadFromStream(std::string_view bytes);
  // The stored form; raises for an empty container.
  std::string SaveToStream() const;
  void SaveAsDocument(const std::string& file_name) const;
  void DestroyObject();
  void Close() {}
  bool Empty() const { return !object_; }
  // The object's class as a ProgID; empty when the container does not know it.
  std::string OleClassName() const { return {}; }
  // The object's verbs: none without a server.
  int VerbCount() const { return 0; }
  // Runs verb `index` (-65536: the primary verb); raises for an empty container and for a verb
  // beyond the list.
  void DoVerb(int index);
  ComPtr<IDispatch> OleObjectInterface() const;
  // Insert Object: false, no object made.
  bool InsertObjectDialog() { return false; }
  bool ObjectPropertiesDialog();
  bool CanCreateFromData() const { return false; }
  bool CanLinkFromData() const { return false; }

  bool Modified = false;

  // IOleContainerEdit.
  bool HasObject() const override { return !Empty(); }
  void CopyObject() override;
  void ReleaseObject() override { DestroyObject(); }
  bool CanPasteObject() const override { return false; }
  void PasteSpecialDialog() override {}

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // The object keeps the keys it is given (Enter would run its primary verb in its server).
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::optional<TOleStreamData> object_;
};

// The ActiveX control description the host creates its control from.
struct TControlData {
  CLSID ClassID = GUID_NULL;
  IID EventIID = GUID_NULL;
  int EventCount = 0;
  std::string LicenseKey;
  int Flags = 0;
  int Version = 0;
};

// The misc status bits of a class that bear on its host.
constexpr std::uint32_t OLEMISC_NOUIACTIVATE = 0x4000;
constexpr std::uint32_t OLEMISC_ACTSLIKELABEL = 0x20000;
// A class's misc status for draw aspect `aspect` from HKEY_CLASSES_ROOT: the default value of
// "CLSID\{clsid}\MiscStatus\<aspect>", else of "CLSID\{clsid}\MiscStatus" (a decimal
// number); 0 without either.
std::uint32_t RegisteredMiscStatus(const CLSID& clsid, std::uint32_t aspect);

class TOurOleControl : public QWidget {
public:
  // Creates the control, through the class's licensing class factory with the description's
  // licence key when it has one; raises EOleSysError (EOleException with the COM layer's error
  // info) when it cannot be made.
  TOurOleControl(TqvOleCtrl* owner, const TControlData& data);
  TqvOleCtrl* FQvControl;
  ComPtr<IDispatch> OleObject() const { return object_; }
  // A control that acts like a label or is never activated is no tab stop.
  bool TabStop() const { return tab_stop_; }

private:
  ComPtr<IDispatch> object_;
  bool tab_stop_ = true;
};

}  // namespace qv
