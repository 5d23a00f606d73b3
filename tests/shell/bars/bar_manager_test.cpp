// The bar manager: items linked into several bars, the widgets rebuilt from the links, the
// layout enumeration and its checksum (against zlib's CRC-32), and the layout in the registry.

#include "shell/bars/bar_manager.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>

#include "foundation/modal_message.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_routines.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using Lines = std::vector<std::string>;

// Gives each test a new window and manager. Members are destroyed in reverse order, so the manager
// goes before the window it was built on.
class BarManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    form_ = std::make_unique<QMainWindow>();
    manager_ = std::make_unique<TBarManager>(form_.get(), "MainMenu");
  }
  // The texts a widget shows, "-" for a separator.
  static Lines Shown(const QList<QAction*>& actions) {
    Lines out;
    for (QAction* a : actions) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
  }
  // Makes an item in category 0. The pointer stays valid until the manager frees the item, singly
  // or with its category.
  TBarItem* Button(const std::string& name, const std::string& caption, int tag = 0) {
    TBarItem* item = manager_->AddButton(name, 0);
    item->SetCaption(caption);
    item->SetTag(tag);
    return item;
  }
  std::unique_ptr<QMainWindow> form_;
  std::unique_ptr<TBarManager> manager_;
};

// A widget placed on a tool bar (the Search box) stays on it, after the links, whenever the bar
// is rebuilt (a stored layout rebuilds every bar at login).
TEST_F(BarManagerTest, AWidgetPlacedOnAToolBarStaysThroughARebuild) {
  TBar* bar = manager_->AddToolBar("SearchToolbar", "Search");
  bar->AddLink(Button("FindItem", "&Find"));
  bar->Refresh();
  auto* edit = new QLineEdit;
  // The edit goes straight into the Qt tool bar and not through a link, so a rebuild made from the
  // links alone would lose it.
  bar->ToolBar()->addWidget(edit);
  form_->addToolBar(bar->ToolBar());
  form_->show();
  // The second round shows that a rebuilt bar can itself be rebuilt: the edit is neither lost nor
  // added twice.
  for (int rebuild = 1; rebuild <= 2; ++rebuild) {
    SCOPED_TRACE(rebuild);
    bar->Refresh();
    QApplication::processEvents();
    const QList<QAction*> actions = bar->ToolBar()->actions();
    // One action for the link and one for the edit; the indexing below relies on both.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "&Find");
    EXPECT_EQ(bar->ToolBar()->widgetForAction(actions[1]), edit);
    EXPECT_TRUE(edit->isVisible());
  }
}

TEST_F(BarManagerTest, OneItemShowsInEveryBarItIsLinkedIntoWithItsGroupMarks) {
  TBarSubMenu* file = manager_->AddSubMenu("FileMenu", 1);
  file->SetCaption("&File");
  manager_->MainMenu()->AddLink(file);
  TBar* bar = manager_->AddToolBar("FileToolbar", "File");
  TBarItem* open = Button("FileOpenItem", "&Open", 1);
  TBarItem* print = Button("FilePrintItem", "&Print", 7);
  TBarItem* exit = Button("FileExitItem", "E&xit", 8);
  file->AddLink(open).BeginGroup = true;  // a mark on the first shown link shows nothing
  file->AddLink(print);
  file->AddLink(exit).BeginGroup = true;
  bar->AddLink(print);
  bar->AddLink(open).BeginGroup = true;
  // The group marks were set on the links after AddLink had returned them, so the widgets need a
  // rebuild to show them.
  file->Refresh();
  bar->Refresh();
  // Three links give four actions: the mark on "&Open" is dropped because it comes first, while
  // the one on "E&xit" puts a separator before it. In the tool bar "&Open" comes second, so there
  // its mark does show.
  EXPECT_EQ(Shown(file->Menu()->actions()), (Lines{"&Open", "&Print", "-", "E&xit"}));
  EXPECT_EQ(Shown(bar->ToolBar()->actions()), (Lines{"&Print", "-", "&Open"}));
  EXPECT_EQ(Shown(form_->menuBar()->actions()), (Lines{"&File"}));
  EXPECT_EQ(file->Menu()->actions()[1], bar->ToolBar()->actions()[0]) << "the same action";
  EXPECT_EQ(open->Tag(), 1);
  // An item is itself a QAction, and its tag and name can also be read through Qt's own data() and
  // objectName().
  EXPECT_EQ(open->data().toInt(), 1);
  EXPECT_EQ(open->objectName(), "FileOpenItem");

  // Freeing the item takes its links away everywhere.
  manager_->FreeItem(print);
  // No Refresh is called here: freeing the item rebuilds the widgets that showed it.
  EXPECT_EQ(Shown(file->Menu()->actions()), (Lines{"&Open", "-", "E&xit"}));
  // "&Open" is now the first link of the bar, so its group mark no longer shows a separator.
  EXPECT_EQ(Shown(bar->ToolBar()->actions()), (Lines{"&Open"}));
  EXPECT_EQ(manager_->FindItem("fileprintitem"), nullptr);
  EXPECT_EQ(manager_->FindItem("fileopenitem"), open) << "names compare without regard to case";

  // While updates are locked nothing is rebuilt; the last unlock rebuilds once.
  manager_->BeginUpdate();
  // Locks nest: two calls here need two EndUpdate calls.
  manager_->BeginUpdate();
  file->AddLink(Button("FileCloseItem", "&Close", 3));
  manager_->EndUpdate();
  // One lock is still held, so the menu keeps its three actions, "&Open", the separator and
  // "E&xit", although the new link is already in the list.
  EXPECT_EQ(file->Menu()->actions().size(), 3);
  manager_->EndUpdate();
  EXPECT_EQ(Shown(file->Menu()->actions()), (Lines{"&Open", "-", "E&xit", "&Close"}));
}

TEST_F(BarManagerTest, AFailingClickIsShownAndAnAbortIsNot) {
  std::vector<std::string> shown;
  // The handlers are shared by the whole process, so the previous ones are kept and put back at
  // the end. The checks in between are non-fatal and cannot skip that.
  TModalMessageHandlers previous =
      SetModalMessageHandlers({[&](const std::string& text, TMsgDlgType type, TMsgDlgButtons, int) {
                                 shown.push_back(text + (type == mtError ? " (error)" : ""));
                                 return mrOk;
                               },
                               {}});
  TBarItem* item = Button("FailingItem", "Fail");
  // What a handler throws decides what is shown: an Exception its own message, an Abort nothing,
  // and anything else, such as the int 42, a general text.
  const struct {
    std::function<void()> fail;
    Lines shown;
  } cases[] = {
      {[] { throw Exception("Notebook 12 could not be opened."); }, {"Notebook 12 could not be opened. (error)"}},
      {[] { Abort(); }, {}},
      {[] { throw 42; }, {"An unknown type of error has occurred. (error)"}},
      {[] {}, {}},
  };
  for (const auto& c : cases) {
    shown.clear();
    // The handler refers to the loop's `c`, which is fine because Click runs it at once and the
    // next round replaces it.
    item->OnClick = [&](TBarItem&) { c.fail(); };
    // Click must catch whatever the handler throws; an exception that came through would end the
    // test here.
    item->Click();
    EXPECT_EQ(shown, c.shown);
  }
  item->setEnabled(false);
  item->OnClick = [&](TBarItem&) { shown.push_back("clicked"); };
  shown.clear();
  item->Click();
  EXPECT_TRUE(shown.empty()) << "a disabled item does nothing";
  SetModalMessageHandlers(previous);
}

TEST_F(BarManagerTest, FreeingASubMenuOrACategoryLeavesNoLinkBehind) {
  TBarSubMenu* outer = manager_->AddSubMenu("OuterMenu", 5);
  manager_->MainMenu()->AddLink(outer);
  TBarSubMenu* inner = manager_->AddSubMenu("InnerMenu", 5);
  outer->AddLink(inner);
  inner->AddLink(Button("InnerItem", "Inner"));
  TBarItem* kept = Button("KeptItem", "Kept");
  // Category 2 keeps this item out of the clearing of category 5 below, although it is linked into
  // a menu of that category.
  kept->SetCategory(2);
  outer->AddLink(kept);
  int popups = 0;
  inner->OnPopup = [&](TBarSubMenu& sub) {
    EXPECT_EQ(&sub, inner);
    ++popups;
  };
  inner->Popup();
  emit inner->Menu()->aboutToShow();
  // Popup() and Qt's own signal both reach OnPopup, once each.
  EXPECT_EQ(popups, 2);

  manager_->FreeItem(inner);
  // Only the link to the freed menu has left the outer one. The check is fatal because the next
  // line indexes the list.
  ASSERT_EQ(outer->ItemLinks().size(), 1u);
  EXPECT_EQ(outer->ItemLinks()[0].Item, kept);
  EXPECT_NE(manager_->FindItem("InnerItem"), nullptr) << "its items are not its own";
  // The item was made in category 0, so it is moved to 5 for the clearing to take it.
  manager_->FindItem("InnerItem")->SetCategory(5);
  manager_->ClearCategoryItems(5);
  EXPECT_EQ(manager_->FindItem("OuterMenu"), nullptr);
  EXPECT_EQ(manager_->FindItem("InnerItem"), nullptr);
  EXPECT_EQ(manager_->FindItem("KeptItem"), kept);
  // The outer menu was freed with its category, and its link in the main menu went with it.
  EXPECT_TRUE(manager_->MainMenu()->ItemLinks().empty());
}

TEST_F(BarManagerTest, TheLayoutListsBarsLinksAndSubMenusInOrder) {
  TBarSubMenu* file = manager_->AddSubMenu("FileMenu", 1);
  file->SetCaption("&File");
  manager_->MainMenu()->AddLink(file);
  TBarDockPlace place;
  // The row and position differ from zero and from each other, so in the listing they can be told
  // from defaults and from one another.
  place.DockRow = 2;
  place.DockPos = 5;
  TBar* bar = manager_->AddToolBar("FileToolbar", "File", place);
  TBarItem* open = Button("FileOpenItem", "&Open", 1);
  file->AddLink(open);
  bar->AddLink(open).BeginGroup = true;
  Lines lines;
  for (const TBarLayoutValue& v : manager_->EnumerateLayout("\\Menu"))
    lines.push_back(v.KeyPath + " " + v.Name + "=" + v.Text);
  // The main menu counts as bar 0. Each bar is followed by its own links, and a sub menu's links
  // come after all bars under a key made from its name. FileOpenItem is listed twice with
  // different BeginGroup values, because the mark belongs to the link and not to the item.
  EXPECT_EQ(lines, (Lines{
                       "\\Menu BarCount=2",
                       "\\Menu\\Bar0 Name=MainMenu",
                       "\\Menu\\Bar0 Caption=",
                       "\\Menu\\Bar0 DockRow=0",
                       "\\Menu\\Bar0 DockPos=0",
                       "\\Menu\\Bar0 FloatLeft=0",
                       "\\Menu\\Bar0 FloatTop=0",
                       "\\Menu\\Bar0 Visible=1",
                       "\\Menu\\Bar0 ItemLinkCount=1",
                       "\\Menu\\Bar0\\ItemLink0 Name=FileMenu",
                       "\\Menu\\Bar0\\ItemLink0 BeginGroup=0",
                       "\\Menu\\Bar0\\ItemLink0 Caption=&File",
                       "\\Menu\\Bar0\\ItemLink0 Visible=1",
                       "\\Menu\\Bar0\\ItemLink0 MostRecentlyUsed=1",
                       "\\Menu\\Bar1 Name=FileToolbar",
                       "\\Menu\\Bar1 Caption=File",
                       "\\Menu\\Bar1 DockRow=2",
                       "\\Menu\\Bar1 DockPos=5",
                       "\\Menu\\Bar1 FloatLeft=0",
                       "\\Menu\\Bar1 FloatTop=0",
                       "\\Menu\\Bar1 Visible=1",
                       "\\Menu\\Bar1 ItemLinkCount=1",
                       "\\Menu\\Bar1\\ItemLink0 Name=FileOpenItem",
                       "\\Menu\\Bar1\\ItemLink0 BeginGroup=1",
                       "\\Menu\\Bar1\\ItemLink0 Caption=&Open",
                       "\\Menu\\Bar1\\ItemLink0 Visible=1",
                       "\\Menu\\Bar1\\ItemLink0 MostRecentlyUsed=1",
                       "\\Menu\\SubItem_FileMenu ItemLinkCount=1",
                       "\\Menu\\SubItem_FileMenu\\ItemLink0 Name=FileOpenItem",
                       "\\Menu\\SubItem_FileMenu\\ItemLink0 BeginGroup=0",
                       "\\Menu\\SubItem_FileMenu\\ItemLink0 Caption=&Open",
                       "\\Menu\\SubItem_FileMenu\\ItemLink0 Visible=1",
                       "\\Menu\\SubItem_FileMenu\\ItemLink0 MostRecentlyUsed=1",
                   }));
}

// The checksum is zlib's CRC-32 without its final inversion, over key path + value name and
// then the value's text or bytes of the four kinds of value it reads.
TEST(LayoutChecksum, IsTheComplementOfZlibsCrcOverTheSelectedTuples) {
  std::vector<TBarLayoutValue> layout;
  auto add = [&](std::string path, std::string name, TRegValueKind kind, std::string text,
                 std::vector<std::uint8_t> bytes = {}) {
    TBarLayoutValue v;
    v.KeyPath = std::move(path);
    v.Name = std::move(name);
    v.Kind = kind;
    v.Text = std::move(text);
    v.Bytes = std::move(bytes);
    layout.push_back(v);
  };
  add("\\Menu\\Bar0", "Name", TRegValueKind::REG_SZ, "MainMenu");
  add("\\Menu\\Bar0", "DockRow", TRegValueKind::REG_DWORD, "3");  // not read
  add("\\Menu\\Bar0", "caption", TRegValueKind::REG_SZ, "Menü");  // any case, UTF-8 bytes
  add("\\Menu\\Bar0", "VISIBLE", TRegValueKind::REG_DWORD, "1");
  // For a binary value the bytes are fed and the text is left out.
  add("\\Menu\\Bar0\\ItemLink0", "BeginGroup", TRegValueKind::REG_BINARY, "ignored", {0x00, 0xFF, 0x10});
  add("\\Menu\\Bar0\\ItemLink0", "UserCaption", TRegValueKind::REG_SZ, "not read");

  // The expected input is written out by hand: path, name and value follow one another without
  // separators, names keep their spelling, and DockRow and UserCaption are missing because they
  // are not read.
  std::string fed =
      "\\Menu\\Bar0NameMainMenu\\Menu\\Bar0captionMenü\\Menu\\Bar0VISIBLE1\\Menu\\Bar0\\ItemLink0BeginGroup";
  // The length is given because the first byte is zero, where a plain C string would end.
  fed += std::string("\x00\xFF\x10", 3);
  const uLong zlib = crc32(0L, reinterpret_cast<const Bytef*>(fed.data()), static_cast<uInt>(fed.size()));
  // zlib inverts its result at the end and ~ undoes that. uLong may be 64 bits wide, so the cast
  // drops the upper bits that ~ has set.
  EXPECT_EQ(LayoutChecksum(layout), static_cast<std::uint32_t>(~zlib));
  EXPECT_EQ(LayoutChecksum({}), 0xFFFFFFFFu) << "the start value, not inverted";
}

TEST_F(BarManagerTest, ASavedLayoutComesBackByNamesInItsOrder) {
  const std::string key = "Software\\Quorvia, Inc.\\Quorvia 2000\\Bar manager test\\Toolbars";
  // An earlier run that stopped halfway may have left its layout under this key.
  DeleteRegistryTree(HKEY_CURRENT_USER, key);
  // Each call replaces the window and the manager, so the pointers returned by an earlier call
  // must not be used after it.
  auto build = [this](bool reversed) {
    form_ = std::make_unique<QMainWindow>();
    manager_ = std::make_unique<TBarManager>(form_.get(), "MainMenu");
    TBar* bar = manager_->AddToolBar("EditToolbar", "Edit");
    TBarSubMenu* edit = manager_->AddSubMenu("EditMenu", 1);
    std::vector<TBarItem*> items = {Button("CutItem", "Cu&t"), Button("CopyItem", "&Copy"),
                                    Button("PasteItem", "&Paste")};
    if (reversed) std::reverse(items.begin(), items.end());
    for (TBarItem* item : items) {
      bar->AddLink(item);
      edit->AddLink(item);
    }
    return std::make_pair(bar, edit);
  };
  auto [bar, edit] = build(false);
  bar->SetVisible(false);
  // Link 1 is CopyItem. With the hidden bar and the mark on PasteItem below, the saved layout
  // differs from a new one in three ways.
  bar->ItemLinks()[1].UserVisible = false;
  edit->ItemLinks()[2].BeginGroup = true;
  manager_->SaveToRegistry(key);

  // Another build with the links the other way round and one item more.
  auto [bar2, edit2] = build(true);
  // This item is not in the saved layout, so loading has to find a place for it.
  edit2->AddLink(Button("ClearItem", "C&lear"));
  ASSERT_TRUE(manager_->LoadFromRegistry(key));
  EXPECT_FALSE(bar2->Visible());
  Lines links;
  for (const TBarItemLink& l : bar2->ItemLinks()) links.push_back(l.Item->Name() + (l.UserVisible ? "" : " hidden"));
  // The second build linked Paste, Copy, Cut. Loading matches the links by name and puts them back
  // in the saved order, each with its own flag.
  EXPECT_EQ(links, (Lines{"CutItem", "CopyItem hidden", "PasteItem"}));
  links.clear();
  for (const TBarItemLink& l : edit2->ItemLinks()) links.push_back((l.BeginGroup ? "| " : "") + l.Item->Name());
  // The item the layout does not know is kept, after those it does.
  EXPECT_EQ(links, (Lines{"CutItem", "CopyItem", "| PasteItem", "ClearItem"}));
  // A link hidden by the user stays in the list but gets no action in the widget.
  EXPECT_EQ(Shown(bar2->ToolBar()->actions()), (Lines{"Cu&t", "&Paste"}));

  DeleteRegistryTree(HKEY_CURRENT_USER, key);
  // With the key gone there is nothing to load, and the call says so by returning false.
  EXPECT_FALSE(manager_->LoadFromRegistry(key));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Bars that do not fit beside each other in the window's width go on in a new row of the top
// dock, so every button of every bar shows; a window wide enough holds them in one row again.
TEST_F(BarManagerTest, ToolbarsThatDoNotFitWrapToANewRowInsteadOfHidingButtons) {
  std::vector<TBar*> bars;
  // Each bar gets five buttons with the same captions, so the bars are equally wide and the widths
  // below can be counted in bars. The item names include the bar's number to stay distinct.
  for (int b = 0; b < 4; ++b) {
    TBar* bar = manager_->AddToolBar("Bar" + std::to_string(b), "Bar " + std::to_string(b));
    for (int i = 0; i < 5; ++i)
      bar->AddLink(Button("Item" + std::to_string(b) + "_" + std::to_string(i), "Button " + std::to_string(i)));
    bars.push_back(bar);
  }
  const auto tops = [&] {
    std::vector<int> out;
    for (TBar* bar : bars) out.push_back(bar->ToolBar()->geometry().top());
    return out;
  };
  // Resizing only takes effect on the layout once events have run, so positions are read after
  // this and not before.
  const auto settle = [&](int width) {
    form_->resize(width, 400);
    form_->show();
    QCoreApplication::processEvents();
  };
  const int one_bar = bars[0]->ToolBar()->sizeHint().width();
  // Two and a half bars wide: if a bar takes 200 pixels the window gets 500, room for two bars but
  // not for a third.
  settle(one_bar * 2 + one_bar / 2);
  for (TBar* bar : bars) EXPECT_EQ(TBarManager::ClippedButtons(*bar->ToolBar()), 0) << bar->Name();
  std::vector<int> rows = tops();
  EXPECT_EQ(rows[0], rows[1]) << "two bars fit in a row";
  EXPECT_LT(rows[1], rows[2]) << "the third begins the next row";
  EXPECT_EQ(rows[2], rows[3]);

  // Six bars' width leaves room to spare for four, so the earlier wrapping has to be undone.
  settle(one_bar * 6);
  rows = tops();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), rows[0]), 4) << "one row again";
  for (TBar* bar : bars) EXPECT_EQ(TBarManager::ClippedButtons(*bar->ToolBar()), 0) << bar->Name();

  // A bar hidden and shown again takes its place in the rows.
  bars[1]->SetVisible(false);
  settle(one_bar * 2 + one_bar / 2);
  EXPECT_EQ(TBarManager::ClippedButtons(*bars[1]->ToolBar()), 0) << "a hidden bar clips nothing";
  // The window is not resized this time, so showing the bar must by itself lead to a new
  // arrangement of the rows.
  bars[1]->SetVisible(true);
  QCoreApplication::processEvents();
  for (TBar* bar : bars) EXPECT_EQ(TBarManager::ClippedButtons(*bar->ToolBar()), 0) << bar->Name();
}

}  // namespace
}  // namespace qv
