#pragma once
// The OLE object container of "ole" columns and document grids, and the host of their ActiveX
// controls.
//
// This platform has no OLE document servers and no in-place ActiveX hosting. The container's
// stored form is the "BDOC" stream (signature, draw aspect, size N and the object's image).
// - A document made here is a file: its class is a MIME type and the image is the file's bytes.
//   Insert Object chooses a file, Paste Special and drops take files or typed data (always
//   embedded, never linked). Its one verb "Open" writes a private copy (0600 in the user's 0700
//   folder) and hands it to the desktop; a save of the copy outside is read back (the document
//   is then modified) and Close keeps the last saved bytes and removes the copy. Types the
//   desktop would run (programs, libraries, scripts, desktop entries) are refused.
// - A document the Windows program stored (another class, or a compound-file image) is kept
//   opaque and written back unchanged; it has no verb.
// The control host creates its control through the COM layer, whose error reaches the caller.

#include <QFileSystemWatcher>
#include <QMimeData>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The Save As Document filter of a class: for a MIME type its description and globs; for a
// ProgID from HKEY_CLASSES_ROOT (CurVer followed). The default extension (no dot; upper case for
// a ProgID) of the first entry, empty without entries, when the filter is
// "Generic DocFile (*.*)|*.*".
struct TDocumentFilter {
  std::string Filter;
  std::string DefaultExt;
  int FilterIndex = 1;
};
TDocumentFilter DocumentFilterOf(const std::string& prog_id);

// Whether `class_name` is a MIME type name the shared MIME database knows (a class of a
// document made here).
bool IsDocumentType(const std::string& class_name);
// Empty when documents of MIME type `type` may be embedded and opened, else the text refusing
// them (types the desktop would run).
std::string RefusedTypeText(const std::string& type);
// Whether `bytes` begin with the compound-file signature of documents stored on Windows.
bool IsCompoundFileImage(std::string_view bytes);

class TOurOleContainer : public QWidget, public IOleContainerEdit {
public:
  explicit TOurOleContainer(QWidget* parent = nullptr);
  ~TOurOleContainer() override;

  // Loads the stored form (the object before destroyed first) as a document of `class_name`
  // (empty: the class the image's bytes show); raises for bad bytes, the container left empty.
  void LoadFromStream(std::string_view bytes, const std::string& class_name = {});
  // The stored form; raises for an empty container.
  std::string SaveToStream() const;
  // Writes a document made here as its file, any other object as its stored form.
  void SaveAsDocument(const std::string& file_name) const;
  void DestroyObject();
  // Reads a saved private copy back, stops watching it and removes it.
  void Close();
  bool Empty() const { return !object_; }
  // A new, empty document of `class_name`; false, the container left empty but naming the
  // class, for a class that is no MIME type or whose type is refused.
  bool CreateObject(const std::string& class_name);
  // A document of the file's bytes and type; raises for a refused type or an unreadable file.
  void CreateFromFile(const std::string& file_name);
  // Whether `data` holds files or typed data a document can be made of.
  static bool CanCreateFromData(const QMimeData* data);
  // Makes a document of the first file in `data`, else of its first typed data that is not
  // refused; false when nothing in it makes one. Raises for a refused file.
  bool CreateFromData(const QMimeData* data);
  // The object's class: the MIME type or the stored class; for a stream loaded without one the
  // type its bytes show (empty for a compound-file image).
  std::string OleClassName() const;
  // The class named by the record when the container could not make or open its document.
  const std::string& UnopenedClass() const { return unopened_class_; }
  // Whether the object is a document made here (it has the verb "Open").
  bool IsLocalDocument() const;
  // The object's verbs: "Open" for a document made here, none otherwise.
  std::vector<std::string> ObjectVerbs() const;
  int VerbCount() const { return static_cast<int>(ObjectVerbs().size()); }
  // Runs verb `index` (-65536: the primary verb); raises for an empty container and for a verb
  // beyond the list.
  void DoVerb(int index);
  ComPtr<IDispatch> OleObjectInterface() const;
  // Insert Object: a file chosen in the open dialog becomes the document; false when cancelled.
  bool InsertObjectDialog();
  // Type, description and size of the object.
  bool ObjectPropertiesDialog();
  // Paste Special: a document of the clipboard's file or typed data, the choice offered when
  // there are several; false when cancelled or nothing could be made.
  bool PasteSpecial();
  // The clipboard's offers Paste Special lists: file names, then MIME types.
  static std::vector<std::string> PasteOffers(const QMimeData* data);
  bool CanLinkFromData() const { return false; }
  // The private copy the verb wrote; empty while none is open.
  const std::string& CopyFileName() const { return copy_; }
  // Re-reads the private copy now (what its watcher does when it changes).
  void ReadCopy();

  bool Modified = false;
  // Called when a save of the private copy made the document modified.
  std::function<void()> OnModified;

  // IOleContainerEdit.
  bool HasObject() const override { return !Empty(); }
  void CopyObject() override;
  void ReleaseObject() override { DestroyObject(); }
  bool CanPasteObject() const override;
  void PasteSpecialDialog() override { PasteSpecial(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // The object keeps the keys it is given (Enter would run its primary verb in its server).
  void keyPressEvent(QKeyEvent* event) override;

private:
  void TakeDocument(std::string bytes, const std::string& type);
  void RemoveCopy();

  std::optional<TOleStreamData> object_;
  std::string class_;           // the object's class as loaded or made
  std::string unopened_class_;  // the class a record named that made no document
  std::string copy_;
  std::unique_ptr<QFileSystemWatcher> watcher_;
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
