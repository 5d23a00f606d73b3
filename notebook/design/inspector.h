#pragma once
// TInspector: the floating "Inspector" window of design mode. Page "Properties" lists the
// published properties of the inspected editor's column component, page "Windows" those of the
// editor itself; closing the window only hides it.

#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QWidget>
#include <string>

namespace qv {

class TReflected;

// The text the inspector shows for property `name` of `object`: integers and sets as decimal
// numbers, characters as themselves, enumerations (Booleans too) by name, floats with a "."
// decimal point, strings as they are; every other kind empty.
std::string InspectedValue(const TReflected& object, const std::string& name);

class TInspector : public QWidget {
public:
  TInspector();
  // The editor to inspect (null: none); the grids are refreshed.
  void SetControl(QWidget* control);
  QWidget* Control() const { return control_; }
  void Refresh();
  QTabBar* TabSet1 = nullptr;
  QStackedWidget* Notebook1 = nullptr;
  QTableWidget* PropertiesGrid = nullptr;
  QTableWidget* WindowsGrid = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormResize();
  QPointer<QWidget> control_;
};

}  // namespace qv
