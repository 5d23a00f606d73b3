#pragma once
// TQvMenuItem: the MenuItem object, a main window's menus as scripts and outside programs walk
// them. It wraps the bar manager (its children are the links of the main menu bar), a sub-menu
// (the links of the sub-menu) or a plain bar item (no children); everything else it offers is
// the published properties of the wrapped item (Name, Caption, Enabled, Visible, Hint,
// HelpContext, Tag). Group marks are flags of the links, so Items and Count never see a
// separator.
//
// RegisterMenuItemClass enters the class in the object model: the maker of its row, the bar
// classes it wraps and the wrapper cache's row for bar items.

#include <memory>

#include "automation/auto_object_view.h"

namespace qv {

class TBarLinkOwner;
class TBarManager;

class TQvMenuItem : public TQvAutoObject {
public:
  explicit TQvMenuItem(TAutoObjectFactory* factory);
  ~TQvMenuItem() override;

  // The number of links Items indexes: of the main menu bar for a bar manager, of the sub-menu
  // for a sub-menu item; 0 for anything else (a wrapper cut loose from its item included).
  int Count() const;
  // A new MenuItem object over the item of the index-th link (from 0); raises "Index out of
  // range for menu item." outside 0 .. Count - 1 and "This is not a menu item with children."
  // for anything but a bar manager or a sub-menu.
  ComPtr<IDispatch> Items(int index) const;

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  // The links of the wrapped object, or null when it has none.
  const TBarLinkOwner* Links() const;
  class TFace;
  std::unique_ptr<TFace> face_;
};

// A new MenuItem object over `object` (a bar manager or a bar item), entered in the wrapper
// cache when the object has no wrapper yet. The Application object's Menu hands out
// NewMenuItemDispatch(main window's bar manager).
ComPtr<IDispatch> NewMenuItemDispatch(TReflected& object);

// Gives the object model's MenuItem row its maker and the bar classes, and the wrapper cache
// the row that hands out bar items as MenuItem objects. Before the object model's classes are
// registered (StartAutomation), so that the row lists the bar classes; calling it again does
// nothing more.
void RegisterMenuItemClass();

}  // namespace qv
