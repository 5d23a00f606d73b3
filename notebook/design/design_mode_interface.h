#pragma once
// IDesignModeInterface: what the form editor reports its changes to. The design-mode component
// notebook implements it for a notebook grid's detail display; the form editor holds one counted
// reference while it is attached.

class QWidget;

namespace qv {

class IDesignModeInterface {
public:
  // {291DCF70-D87E-11D1-BC7E-00104B226CE4}
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  // The selection now is this one control (null: none or several); `double_click` when it came
  // with a double click.
  virtual void SelectionChanged(QWidget* control, bool double_click) = 0;
  // `control` got a new place or size, or its caption a new visibility. Top and left are within
  // the scrolled content of the edited container.
  virtual void ControlPlaced(QWidget* control, int top, int left, int height, int width, bool caption_visible) = 0;
  virtual void SaveTopSectionHeight() = 0;
  virtual void SaveTabularColumnWidths() = 0;

protected:
  ~IDesignModeInterface() = default;
};

}  // namespace qv
