#pragma once
// The main window's command items as the routing and the menu update reach them: the QActions
// below the window whose data is their command code (Tag), as the bar manager builds them. One
// action may be linked into several bars; a code may also be carried by several actions (a
// configured item that replaces a built-in one), and every one of them follows the state.

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <string>

namespace qv {

// The dynamic property that names an action's category ("Records", "Databases", ...).
constexpr const char* kCategoryProperty = "qvCategory";

class TCommandItems {
public:
  // The actions are looked up below `root` (the main window) each time, so items that the
  // menus' reload made meanwhile are found.
  explicit TCommandItems(QObject* root) : root_(root) {}

  // Every action whose Tag is `code`.
  QList<QAction*> Find(int code) const;
  // Every action of `category`.
  QList<QAction*> InCategory(const std::string& category) const;
  bool Exists(int code) const { return !Find(code).isEmpty(); }
  // The state of the first action with `code`; false when there is none.
  bool Enabled(int code) const;
  bool Checked(int code) const;

  void SetEnabled(int code, bool enabled);
  // The checked style (checkable) and the down state.
  void SetDown(int code, bool down);
  void SetCaption(int code, const std::string& caption);
  void SetHint(int code, const std::string& hint);
  // Finds the items with code EncodeMessageOffset(group, item) and sets their enabled state; when
  // `checked` is true they get the checked style; their down state becomes `checked`.
  void SetCommandState(int group, int item, bool checked, bool enabled);

private:
  QPointer<QObject> root_;
};

}  // namespace qv
