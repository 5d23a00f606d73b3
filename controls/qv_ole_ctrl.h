#pragma once
// TqvOleCtrl: the field editor of "ole" columns. Its column options choose, once, between an
// OLE object column (a TOurOleContainer keeping the stored "BDOC" stream) and an ActiveX control
// column (a TOurOleControl of the class the "CLSID" option names, when our registry marks that
// class with a "Control" key).

#include <QMenu>
#include <QPointer>
#include <memory>
#include <string>

#include "controls/base_control.h"
#include "controls/blob_value.h"
#include "controls/our_ole_ctnrs.h"
#include "script/host/ovra_snippet.h"

namespace qv {

class TqvOleCtrl : public TBlobValues<TQvBaseControl> {
public:
  TqvOleCtrl(TColumnComponent* column, TQvConfiguration* configuration);
  ~TqvOleCtrl() override;

  bool ContainerMode = true;
  std::string LicenseKey;
  int DropEffect = 0;
  // The procedures of the "Get" and "Set" options, kept for the editor's life (none without
  // the option); the editor runs neither.
  TOvraProcObj* GetProc() const { return get_proc_.get(); }
  TOvraProcObj* SetProc() const { return set_proc_.get(); }
  const TControlData* ControlData() const { return control_data_.get(); }
  TOurOleContainer* Container() const { return dynamic_cast<TOurOleContainer*>(inner_.data()); }
  TOurOleControl* Control() const { return dynamic_cast<TOurOleControl*>(inner_.data()); }
  QMenu* ContextMenu() const { return menu_.get(); }
  QAction* MenuItem(const char* caption) const;

  bool CreateControl() override;
  void ClearValue(bool mark_modified) override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  std::string FormatDisplayValue(const std::string& text) override;
  void DrawCell(TGridManager& grid, const TRect& cell_rect, const std::string& text, int state) override;
  int AcceptDrop(int kind, const QMimeData* data, int key_state, QPoint point, int effect) override;
  // The automation interface: none without an inner control; raises for an empty container.
  ComPtr<IDispatch> GetOleInterface();
  // Enables the menu for the container's object.
  void UpdateMenu();
  void SaveAsDocument();

protected:
  bool GetInnerModified() override;
  void SetInnerModified(bool modified) override;
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  void SetInnerReadOnly(bool read_only) override;
  void ExitField(QWidget* sender) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void BuildMenu(TOurOleContainer* container);
  // Makes the ActiveX control; hides the column of a control that is no tab stop and adds the
  // control's type library to the session's scripts.
  void CreateActiveXControl(const CLSID& clsid);
  // An OLE object column's container takes drops again whenever the editor shows or hides.
  void RegisterDropTarget();
  // With the "Client" option the editor covers its parent, following its size.
  void FillParent();
  TOwnedOvraProc get_proc_, set_proc_;
  bool client_ = false;
  QPointer<QWidget> filled_parent_;
  std::unique_ptr<TControlData> control_data_;
  std::unique_ptr<QMenu> menu_;
};

}  // namespace qv
