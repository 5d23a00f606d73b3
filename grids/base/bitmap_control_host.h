#pragma once
// What a bitmap cell widget asks of the control it sits in. The data-entry controls implement
// it; a widget whose parent does not is painted with its parent's colour and font and has no
// status line to write to.

#include <QColor>
#include <QFont>
#include <string>

namespace qv {

class IBitmapControlHost {
public:
  virtual ~IBitmapControlHost() = default;
  // Whether the host is a data-entry control; then its component colour is the background.
  virtual bool IsDataEntryControl() const = 0;
  virtual QColor HostComponentColor() const = 0;
  // Whether the host sits in a grid; then that grid component's fonts apply (LabelFont for a
  // check box's caption, DataFont for the other widgets).
  virtual bool InGrid() const = 0;
  virtual QFont LabelFont() const = 0;
  virtual QFont DataFont() const = 0;
  // Shows `text` on the status line of the host's main window.
  virtual void SetStatusHint(const std::string& text) = 0;
};

}  // namespace qv
