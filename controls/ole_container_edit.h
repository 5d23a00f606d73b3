#pragma once
// What the Edit commands of a form ask of a focused OLE object container: the clipboard and the
// object's release. The OLE object column's container implements it.

namespace qv {

class IOleContainerEdit {
public:
  virtual ~IOleContainerEdit() = default;
  // Whether the container holds an object.
  virtual bool HasObject() const = 0;
  // Closes the object and puts a data object for it on the clipboard.
  virtual void CopyObject() = 0;
  // Releases the object and what the container keeps for it.
  virtual void ReleaseObject() = 0;
  // True when the clipboard holds data from which an object can be created or linked.
  virtual bool CanPasteObject() const = 0;
  // The Paste Special dialog; makes the object from the data or link chosen there.
  virtual void PasteSpecialDialog() = 0;
};

}  // namespace qv
