#pragma once
// Publishes the accessibility objects through Qt's accessibility (and so, on X11, through the
// AT-SPI bridge): one QAccessibleInterface adapter over an object, a factory that answers for
// every widget of the control table, and the event publisher that turns the objects' events
// into Qt's accessibility updates.

#include <QAccessibleInterface>
#include <cstdint>

#include "foundation/gui/acc_component.h"

namespace qv {

// Installs the factory, the event publisher and the GUI hooks. Call once the QApplication
// exists (QtWidgets installs its own factory in that constructor; Qt asks the newest first).
void InstallAccessibility();

// The interface Qt publishes for `object`: the one Qt caches for its described widget when the
// table keys the widget to it, else one registered for the object alone (deleted at Detach).
// Null for null.
QAccessibleInterface* AccessibleInterfaceFor(TAccComponent* object);

// Qt's accessibility state of a set of state bits.
QAccessible::State QtState(std::int32_t bits);

// The adapter over one object; answers invalid and empty once the object is detached.
class TAccAdapter : public QAccessibleInterface,
                    public QAccessibleActionInterface,
                    public QAccessibleTextInterface,
                    public QAccessibleEditableTextInterface {
public:
  explicit TAccAdapter(TAccComponent* object);

  TAccComponent* Component() const { return object_.Get(); }

  bool isValid() const override;
  QObject* object() const override;
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text t, const QString& text) override;
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QStringList actionNames() const override;
  QString localizedActionDescription(const QString& name) const override;
  void doAction(const QString& name) override;
  QStringList keyBindingsForAction(const QString& name) const override;

  // The text interfaces of editors, over the object's value (a password editor has none).
  void selection(int selection_index, int* start_offset, int* end_offset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start_offset, int end_offset) const override;
  int characterCount() const override;
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start_offset, int* end_offset) const override;
  void deleteText(int start_offset, int end_offset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int start_offset, int end_offset, const QString& text) override;

private:
  ComPtr<TAccComponent> object_;
  bool owns_widget_;  // Qt caches this adapter for the described widget
};

}  // namespace qv
