/*
 * Fills a main window with its fixed menus, toolbars, side bar and status panels, and then adds
 * the menus described by the session's application component. The fixed parts are laid once by the
 * constructor, while the configured parts are made by three setups that run inside an update lock
 * and can be torn down and made again. Objects made by a setup are recorded in generated_, and
 * side bar entries in favorites_, so that a reload removes those and leaves the form's own parts.
 * After the setups the menu checksum is taken before the user's stored arrangement is applied,
 * because it must describe the configured menus. Clicks run back through the host interface, which
 * opens windows, runs scripts and dispatches commands.
 */
#include "shell/bars/embedding_bars.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <algorithm>
#include <set>

#include "config/component_classes.h"
#include "config/component_template_list.h"
#include "config/gui/named_graphics.h"
#include "config/gui/system_fonts.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/standard_helpers.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_routines.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "shell/bars/global_search_edit.h"

namespace qv {

using namespace ShowingFlags;

namespace {

constexpr std::uint32_t kCommandBase = 0x47E7;
constexpr std::uint32_t kSwitchDatabaseMessage = 0x4429;
constexpr int kReportWriterTag = 402;
const char* const kNoApplication = "Cannot find the application component!";
const char* const kReloadQuestion = "The configured menu choices have changed would you like to reload all menus?";

// The fixed command items of the form: name, caption, Tag, the menu and toolbar they sit in,
// whether they begin a group there, and their category.
struct TFixedItem {
  const char* name;
  const char* caption;
  int tag;
  const char* menu;
  const char* toolbar;
  // Applies to the link in the menu. The toolbar link made from the same row gets no group mark.
  bool begin_group;
  const char* category;
  bool visible = true;
  bool enabled = true;
  const char* shortcut = nullptr;  // a key sequence ("F3"); null: none
};

// The fixed sub-menus: name, caption, Tag, where they are linked, category.
struct TFixedMenu {
  const char* name;
  const char* caption;
  int tag;
  // A name here keeps the sub-menu off the main menu bar. Its place is then given by the row
  // without a caption in kFixedItems.
  const char* parent;  // null: the main menu bar
  bool begin_group;
  bool visible = true;
};

// Links are appended in row order, so the rows with a null parent give the menu bar its order from
// left to right.
const TFixedMenu kFixedMenus[] = {
    {"FileMenu", "&File", 0, nullptr, false},
    {"EditMenu", "&Edit", 0, nullptr, false},
    {"RecordsMenu", "&Records", 0, nullptr, false},
    {"WorksheetsMenu", "&Notebooks", 0, nullptr, false},
    {"ReportsMenu", "Re&ports", 0, nullptr, false},  // R is the Records menu's
    {"ToolsMenu", "&Tools", 0, nullptr, false, false},
    {"WindowMenuItem", "&Window", 0, nullptr, false},
    {"HelpMenu", "&Help", 0, nullptr, false},
    // Linked where kFixedItems names them.
    {"FileOpenDatabaseItem", "Open &Database", 2, "FileMenu", false},
    {"dxRecentItems", "Recent &Items", 0, "FileMenu", false},
    {"EditGotoMenu", "&Go To", 110, "EditMenu", true},
    {"WindowViewMenu", "V&iew", 601, "WindowMenuItem", false, false},
};

// A row without a caption links the fixed sub-menu of that name at its place.
const TFixedItem kFixedItems[] = {
    {"FileOpenItem", "&Open Notebook Report...", 1, "FileMenu", "FileToolbar", false, "File"},
    {"FileOpenDatabaseItem", nullptr, 0, "FileMenu", nullptr, false, nullptr},
    {"FileCloseItem", "&Close", 3, "FileMenu", nullptr, false, "File"},
    {"FileImportItem", "&Import...", 4, "FileMenu", nullptr, true, "File"},
    {"FileSaveQueryItem", "&Save Query", 5, "FileMenu", "FileToolbar", false, "File"},
    {"FilePrintSetupItem", "P&rint Setup...", 6, "FileMenu", nullptr, true, "File", false, false},
    {"FilePrintItem", "&Print", 7, "FileMenu", "FileToolbar", false, "File"},
    {"dxRecentItems", nullptr, 0, "FileMenu", nullptr, true, nullptr},
    {"FileExitItem", "E&xit", 8, "FileMenu", nullptr, true, "File"},
    {"EditUndoItem", "&Undo", 101, "EditMenu", nullptr, false, "Edit"},
    {"EditCutItem", "Cu&t", 102, "EditMenu", "EditToolbar", true, "Edit"},
    {"EditCopyItem", "&Copy", 103, "EditMenu", "EditToolbar", false, "Edit"},
    {"EditPasteItem", "&Paste", 104, "EditMenu", "EditToolbar", false, "Edit"},
    {"EditClearItem", "C&lear", 105, "EditMenu", nullptr, false, "Edit"},
    {"EditSelectAllItem", "&Select All", 106, "EditMenu", nullptr, false, "Edit"},
    {"EditFindItem", "&Find...", 107, "EditMenu", "EditToolbar", true, "Edit"},
    {"EditFindNextItem", "Find &Next", 108, "EditMenu", nullptr, false, "Edit"},
    {"EditReplaceItem", "&Replace...", 109, "EditMenu", nullptr, false, "Edit"},
    {"EditGotoMenu", nullptr, 0, "EditMenu", nullptr, true, nullptr},
    {"EditToggleMainItem", "Toggle &Main Section", 111, "EditMenu", nullptr, true, "Edit"},
    {"EditToggleBinderItem", "Toggle &Binder Section", 112, "EditMenu", nullptr, false, "Edit"},
    {"GotoFirstItem", "F&irst", 901, "EditGotoMenu", "NavigationToolbar", false, "Records"},
    {"GotoLastItem", "&Last", 902, "EditGotoMenu", "NavigationToolbar", false, "Records"},
    {"GotoNextItem", "&Next", 903, "EditGotoMenu", "NavigationToolbar", false, "Records"},
    {"GotoPreviousItem", "&Previous", 904, "EditGotoMenu", "NavigationToolbar", false, "Records"},
    {"GotoNewRecordItem", "Ne&w Record", 905, "EditGotoMenu", "NavigationToolbar", true, "Records"},
    {"RecordsFindItem", "&Find", 201, "RecordsMenu", "RecordsToolbar", false, "Records", true, true, "F3"},
    // Enabled only while a retrieval runs (the main window's RetrievalRunning).
    {"RecordsStopFindingItem", "Sto&p Finding", 202, "RecordsMenu", "RecordsToolbar", false, "Records", true, false},
    {"RecordsDataEntryItem", "D&ata Entry", 203, "RecordsMenu", "RecordsToolbar", true, "Records"},
    {"RecordsDeleteItem", "&Delete", 204, "RecordsMenu", "RecordsToolbar", false, "Records"},
    {"RecordsClearFindItem", "Clear Find Cri&teria", 205, "RecordsMenu", nullptr, true, "Records"},
    {"RecordsClearAllFindItem", "Cl&ear All Find Criteria", 206, "RecordsMenu", nullptr, false, "Records"},
    {"RecordsSaveItem", "&Save Data", 207, "RecordsMenu", "RecordsToolbar", true, "Records"},
    {"RecordsRefreshBinderItem", "&Refresh Binder", 208, "RecordsMenu", nullptr, false, "Records"},
    {"RecordsRefreshRowItem", "Refresh R&ow", 209, "RecordsMenu", nullptr, false, "Records"},
    // In the form's own category: login completion clears the Reports category.
    {"ReportsWizardItem", "Notebook Report Wizard...", 401, "ReportsMenu", "ReportsToolbar", false, "Default"},
    {"WindowViewMenu", nullptr, 0, "WindowMenuItem", nullptr, false, nullptr},
    {"WindowNewBinderItem", "&New Binder", 602, "WindowMenuItem", nullptr, true, "Window"},
    {"WindowNextSectionItem", "Next &Section", 603, "WindowMenuItem", nullptr, false, "Window"},
    {"WindowCascadeItem", "&Cascade", 604, "WindowMenuItem", "WindowsToolbar", true, "Window"},
    {"WindowTileHorizontalItem", "Tile &Horizontally", 605, "WindowMenuItem", "WindowsToolbar", false, "Window"},
    {"WindowTileVerticalItem", "Tile &Vertically", 606, "WindowMenuItem", "WindowsToolbar", false, "Window"},
    {"WindowArrangeIconsItem", "&Arrange Icons", 607, "WindowMenuItem", nullptr, false, "Window"},
    {"HelpContentsItem", "&Quorvia Help", 801, "HelpMenu", "HelpToolbar", false, "Help"},
    {"HelpTipOfTheDayItem", "&Tip of the Day...", 804, "HelpMenu", nullptr, true, "Help"},
    {"HelpQuorviaOnTheWeb", "Quorvia on the &Web", 806, "HelpMenu", nullptr, false, "Help"},
    {"HelpAboutItem", "&About Quorvia", 805, "HelpMenu", nullptr, true, "Help"},
};

// The toolbars of the form: name, caption, dock row, visible, customisable.
struct TFixedBar {
  const char* name;
  const char* caption;
  int row;
  bool visible;
  bool customizable;
};

// The names must match the toolbar names in kFixedItems, because BuildFixedParts uses the bar it
// looks up there without a null test. The notebooks toolbar starts hidden; the side bar's
// Favorites group stands in for it.
const TFixedBar kFixedBars[] = {
    {"FileToolbar", "File", 1, true, true},       {"EditToolbar", "Edit", 1, true, true},
    {"RecordsToolbar", "Records", 1, true, true}, {"NavigationToolbar", "Navigation", 1, true, true},
    {"ReportsToolbar", "Reports", 2, true, true}, {"WindowsToolbar", "Windows", 2, true, true},
    {"HelpToolbar", "Help", 2, true, true},       {"NotebooksToolbar", "Notebooks", 3, false, false},
    {"Search", "Search", 2, true, true},
};

// The bars that ShowFlags governs by name.
struct TFlagBar {
  const char* name;
  std::uint32_t flag;
};
// A bar absent from this table, such as Search or a toolbar made for a configured menu, depends on
// sfToolbar alone. The names are compared without regard to case.
const TFlagBar kFlagBars[] = {
    {"filetoolbar", sfFileBar},       {"edittoolbar", sfEditBar},
    {"recordstoolbar", sfRecordsBar}, {"navigationtoolbar", sfNavigationBar},
    {"reportstoolbar", sfReportsBar}, {"windowstoolbar", sfWindowBar},
    {"helptoolbar", sfHelpBar},       {"notebookstoolbar", sfNotebookBar},
};

// `text` with every blank and every "-" removed.
std::string WithoutBlanksAndDashes(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '-') out += c;
  return out;
}

// `text` with the first `word` removed when it holds `word` but not `plural`.
std::string WithoutFirst(const std::string& text, const std::string& word, const std::string& plural) {
  // The match is case-sensitive and the plural protects the whole text. With "Notebook" and
  // "Notebooks", "AssayNotebook" becomes "Assay", while "NotebooksArchive" comes back unchanged
  // because removing the word would leave a stray "s".
  if (text.find(word) == std::string::npos || text.find(plural) != std::string::npos) return text;
  std::string out = text;
  out.erase(out.find(word), word.size());
  return out;
}

// Whether MakeIdentifier would keep any character of the text.
bool HasIdentifierCharacters(const std::string& text) {
  // The lambda takes an unsigned char because std::isalnum is undefined for negative values, which
  // a plain char can have for bytes above 127.
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// The sorted children of `parent` of one component type.
std::vector<TQvComponent*> ChildrenOfType(TQvComponent& parent, std::int32_t type) {
  // Walking by GetSortedRelated keeps the configured sort order, and that order becomes the order
  // of the links. The type key alone does not prove the C++ class, so the callers still cast each
  // child and skip those that do not fit.
  std::vector<TQvComponent*> out;
  for (int i = 0; i < parent.GetRelatedCount(); ++i) {
    TQvComponent* child = parent.GetSortedRelated(i);
    if (child->ComponentTypeKey() == type) out.push_back(child);
  }
  return out;
}

template <class T>
T* As(TQvComponent* component) {
  return dynamic_cast<T*>(component);
}

// Registry trouble while reading or writing the bar state leaves the bars as they are.
template <class Action>
void Tolerate(Action&& action) {
  IgnoreFailure("the stored bar state is optional", std::forward<Action>(action));
}

// Removes one backslash at most, so callers can put exactly one in front again: "\Software\App"
// and "Software\App" both end up as "\Software\App" when the registry is opened.
std::string StripLeadingBackslash(const std::string& path) {
  return !path.empty() && path.front() == '\\' ? path.substr(1) : path;
}

}  // namespace

void ExecuteMenuItemScript(TQvConfiguration& session, TBarItemScript& script) {
  auto* environment = dynamic_cast<TOvraEnvironment*>(session.ScriptEnvironment());
  // Nothing runs when the session has no environment of this class, or when the item's script
  // holds no procedure, as happens when it was set up without a session.
  if (!environment || !script.Proc()) return;
  TScriptCall call;
  call.event_name = "Code";
  call.script_name = "menu item";
  environment->ExecuteProcProtected(script.Proc(), call);
}

// --- Construction: the fixed parts of the form -----------------------------------------------

TEmbeddingBars::TEmbeddingBars(QMainWindow* form, IEmbeddingBarsHost& host) : form_(form), host_(host) {
  // The manager and the image lists must exist before BuildFixedParts, which adds bars to the one
  // and hands the other to the side bar.
  manager_ = std::make_unique<TBarManager>(form_, "MainMenu");
  images_ = std::make_unique<TBarImages>([this](const std::string& name) -> std::unique_ptr<QImage> {
    // The session is asked for at each load instead of being kept, since the bars can exist before
    // there is one. Without a session, or for an empty name, the loader answers null.
    TQvConfiguration* session = host_.BarsSession();
    if (!session || name.empty()) return nullptr;
    return GetBitmapProperty(*session, name);
  });
  BuildFixedParts();
  // Closing the customising dialog stores the arrangement. Both handlers point into this object,
  // so the destructor clears them before anything is taken down.
  manager_->OnHideCustomizingForm = [this] { SaveLayout(); };
  manager_->OnBarAfterReset = [this] { BarAfterReset(); };
}

TEmbeddingBars::~TEmbeddingBars() {
  // Makes RefreshSidebarImages return at once from here on, so a late call does not reach the side
  // bar while it is being destroyed.
  destroying_ = true;
  manager_->OnHideCustomizingForm = nullptr;
  manager_->OnBarAfterReset = nullptr;
  // The favourites are plain pointers to list items that the side bar owns. They are dropped
  // before the dock is deleted, because the dock takes the side bar, its widget, with it.
  favorites_.clear();
  delete side_bar_dock_.data();
  delete status_.data();
}

void TEmbeddingBars::BuildFixedParts() {
  TBarManager& m = *manager_;
  // The lock holds back widget rebuilding until all links exist. Bars and sub-menus are made
  // before the buttons, because the rows of kFixedItems look them up by name and use the result
  // directly.
  m.BeginUpdate();
  const int menus = m.CategoryIndex("Menus");
  for (const TFixedBar& b : kFixedBars) {
    TBarDockPlace place;
    place.DockRow = b.row;
    TBar* bar = m.AddToolBar(b.name, b.caption, place);
    bar->SetVisible(b.visible);
    bar->SetAllowCustomizing(b.customizable);
  }
  for (const TFixedMenu& f : kFixedMenus) {
    TBarSubMenu* sub = m.AddSubMenu(f.name, menus);
    sub->SetCaption(f.caption);
    sub->SetTag(f.tag);
    sub->SetAlwaysVisible(f.visible);
    if (!f.parent) m.MainMenu()->AddLink(sub);
  }
  for (const TFixedItem& f : kFixedItems) {
    if (!f.caption) {
      // The sub-menu was made by the loop above; this row fixes its position among its neighbours.
      // For example, "EditGotoMenu" lands between Replace and Toggle Main Section in the Edit
      // menu, with a separator before it.
      FixedMenu(f.menu)->AddLink(FixedMenu(f.name)).BeginGroup = f.begin_group;
      continue;
    }
    TBarItem* item = m.AddButton(f.name, m.CategoryIndex(f.category));
    item->SetCaption(f.caption);
    item->SetTag(f.tag);
    item->SetAlwaysVisible(f.visible);
    item->setEnabled(f.enabled);
    if (f.shortcut) item->setShortcut(QKeySequence(QString::fromLatin1(f.shortcut)));
    // One handler serves all buttons of the table. The item itself is passed on, so the host can
    // tell from it which command was chosen.
    item->OnClick = [this](TBarItem& sender) { host_.DispatchCommand(sender); };
    FixedMenu(f.menu)->AddLink(item).BeginGroup = f.begin_group;
    if (f.toolbar) FixedBar(f.toolbar)->AddLink(item);
  }
  // The zoom items of the hidden View menu carry their percentage and send nothing.
  TBarSubMenu* view = FixedMenu("WindowViewMenu");
  // For 75 this makes "WindowZoom75Item" with the caption "75%" and the Tag 75. No OnClick is set.
  for (int percent : {25, 50, 75, 100, 150, 200, 400}) {
    TBarItem* zoom = m.AddButton("WindowZoom" + std::to_string(percent) + "Item", m.CategoryIndex("Window"));
    zoom->SetCaption(std::to_string(percent) + "%");
    zoom->SetTag(percent);
    view->AddLink(zoom);
  }
  TBarSubMenu* window = FixedMenu("WindowMenuItem");
  TBarItem* sidebar = m.AddButton("SidebarState", m.CategoryIndex("Window"));
  sidebar->SetCaption("Sidebar Visible");
  sidebar->SetCheckButton(true);
  sidebar->SetDown(true);
  sidebar->OnClick = [this](TBarItem&) { SidebarStateClick(); };
  window->AddLink(sidebar).BeginGroup = true;
  if (TBarSubMenu* recent = FixedMenu("dxRecentItems"))
    recent->OnPopup = [this](TBarSubMenu& list) { FillRecentItems(list); };
  // Made here and not in the tables because it needs a popup handler. It belongs to the Window
  // category, which BeginMenuBuild does not clear, so the pointer kept in window_list_ survives a
  // rebuild of the menus.
  window_list_ = m.AddSubMenu("dxWindowList", m.CategoryIndex("Window"));
  window_list_->SetCaption("&Windows");
  window_list_->OnPopup = [this](TBarSubMenu& list) { FillWindowList(list); };
  window->AddLink(window_list_).BeginGroup = true;
  m.EndUpdate();
  // Gives a reset something to restore before any configured menus exist. ApplyStoredLayout
  // remembers the states again after each build.
  m.RememberBarStates();
  // The Search toolbar's edit: Enter searches the typed text.
  if (TBar* search = FixedBar("Search"); search && search->ToolBar()) {
    global_search_ = new TGlobalSearchEdit(search->ToolBar());
    search->ToolBar()->addWidget(global_search_);
    global_search_->OnSearch = [this](const std::string& text) { host_.GlobalSearch(text); };
  }

  side_bar_ = new TSideBar(*images_, form_);
  auto* dock = new QDockWidget(form_);
  dock->setObjectName("SideBarDock");
  // An empty widget in place of the title bar leaves the dock without a caption, a close button or
  // a handle to drag it by.
  dock->setTitleBarWidget(new QWidget(dock));
  dock->setWidget(side_bar_);
  form_->addDockWidget(Qt::LeftDockWidgetArea, dock);
  side_bar_dock_ = dock;
  side_bar_->OnItemClick = [this](QListWidgetItem* item) { SideBarItemClick(item); };
  side_bar_->OnDoubleClick = [this](QListWidgetItem* item) { SideBarDoubleClick(item); };
  side_bar_->OnPopup = [this] { SideBarPopup(); };
  // The actions are Qt signals, so each handler goes through RunBarAction to keep an exception
  // from escaping into the event loop.
  connect(side_bar_->CloseAction(), &QAction::triggered, this, [this] { RunBarAction([this] { CloseClick(); }); });
  connect(side_bar_->OpenNewAction(), &QAction::triggered, this, [this] { RunBarAction([this] { OpenNewClick(); }); });

  status_ = new TStatusPanels(form_);
  form_->statusBar()->addWidget(status_, 1);
  form_->statusBar()->setObjectName("StatusBarHolder");
  m.OnCloseButtonClick = [this] {
    RunBarAction([this] {
      // An identity of 0 means that no notebook window is active, and the click then does nothing.
      if (const int active = host_.ActiveNotebookIdentity()) host_.CloseNotebookWindow(active);
    });
  };
}

TBarSubMenu* TEmbeddingBars::FixedMenu(const std::string& name) const {
  // Null when no item has the name, and also when the item found is a plain button and not a
  // sub-menu.
  return dynamic_cast<TBarSubMenu*>(manager_->FindItem(name));
}

TBar* TEmbeddingBars::FixedBar(const std::string& name) const { return manager_->FindBar(name); }

QMenu* TEmbeddingBars::SideBarPopupMenu() const { return side_bar_->PopupMenu(); }

// --- Generation ------------------------------------------------------------------------------

std::string TEmbeddingBars::MakeUniqueName(const std::string& text) const {
  // FindComponent covers items, bars and other objects of the form, so the name is unique among
  // all of them. The number is added to the text before it is made an identifier: "ReportsMenu" is
  // already taken by the form's own menu, so that text gives "ReportsMenu1", or "ReportsMenu2" if
  // that is taken too.
  std::string name = MakeIdentifier(text);
  for (int n = 1; manager_->FindComponent(name); ++n) name = MakeIdentifier(text + std::to_string(n));
  return name;
}

// The list holds QPointers, which become null when an object is freed some other way, for example
// by clearing its category. TearDown skips such entries.
void TEmbeddingBars::Track(QObject* object) { generated_.emplace_back(object); }

// Tells what a setup made from the form's fixed parts. The setups ask this before they free an
// object whose name they want, since a fixed part must outlive every rebuild.
bool TEmbeddingBars::IsGenerated(const QObject* object) const {
  return object && std::any_of(generated_.begin(), generated_.end(),
                               [&](const QPointer<QObject>& made) { return made.data() == object; });
}

namespace {

bool ExpertMode(TQvConfiguration* session) {
  // Without a session or a system component the answer is false, which makes the generated
  // sub-menus not customisable.
  TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  return system && system->ExpertMode();
}

}  // namespace

TBarItem* TEmbeddingBars::MakeComponentButton(const std::string& name_text, int category, TQvComponent& component,
                                              std::function<void(std::int32_t key)> open) {
  // The button is made and tracked but not linked. The caller puts it into a sub-menu, and
  // possibly into a toolbar as well.
  TBarItem* button = manager_->AddButton(MakeUniqueName(name_text), category);
  Track(button);
  button->SetCaption(component.Text());
  button->SetHint("Start up a new " + component.Text() + ".");
  button->SetHelpContext(component.HelpContext());
  button->SetTag(component.ComponentKey());
  // The handler keeps the key and not the component, so a click does not depend on the component
  // object still existing.
  const std::int32_t key = component.ComponentKey();
  button->OnClick = [this, open = std::move(open), key](TBarItem&) {
    // The checked database is selected before the window opens, so that the selection is already
    // in place when the host creates it.
    host_.SelectCheckedDatabase();
    open(key);
  };
  return button;
}

TBarSubMenu* TEmbeddingBars::MakeManagerMenu(const std::string& name, const std::string& caption, int category,
                                             const std::string& hint, int help_context, bool expert,
                                             TBarSubMenu* parent, bool begin_group, bool recently_used) {
  TBarSubMenu* sub = manager_->AddSubMenu(name, category);
  Track(sub);
  sub->SetCaption(caption);
  sub->SetHint(hint);
  sub->SetHelpContext(help_context);
  sub->SetAllowCustomizing(expert);
  // The reference is valid only until the parent's links change, so both marks are set at once.
  TBarItemLink& link = parent->AddLink(sub);
  link.BeginGroup = begin_group;
  link.MostRecentlyUsed = recently_used;
  return sub;
}

void TEmbeddingBars::WorksheetsMenuSetup(TQvComponent& application) {
  // Two passes over the same managers: worksheets first, then data entries. A sub-menu is made
  // when its first visible child turns up, so a manager without any gets no empty menu. One that
  // has only data entries is added in the second pass, behind the sub-menus of the first.
  const bool expert = ExpertMode(host_.BarsSession());
  const int category = manager_->CategoryIndex("Notebooks");
  TBar* toolbar = FixedBar("NotebooksToolbar");
  TBarSubMenu* worksheets = FixedMenu("WorksheetsMenu");
  worksheets->SetAllowCustomizing(expert);
  // Stays set until a sub-menu is really made. A "-" manager followed by a manager without visible
  // worksheets therefore still puts its separator before the next sub-menu that appears.
  bool begin_group = true;
  std::set<std::int32_t> favorite_keys;
  const std::vector<TQvComponent*> managers = ChildrenOfType(application, ctManager);

  for (TQvComponent* manager : managers) {
    if (!manager->IsVisible()) continue;
    const std::string caption = manager->Text();
    if (caption == "-") {
      begin_group = true;
      continue;
    }
    auto* m = As<TCustomManagerComponent>(manager);
    TBarSubMenu* sub = nullptr;
    for (TQvComponent* child : ChildrenOfType(*manager, ctWorksheet)) {
      auto* sheet = As<TCustomWorksheetComponent>(child);
      if (!sheet || !sheet->IsVisible()) continue;
      if (!sub) {
        sub = MakeManagerMenu(MakeUniqueName("Notebooks" + caption + "Menu"), caption, category,
                              "Display notebooks associated with the " + caption + " Manager.", manager->HelpContext(),
                              expert, worksheets, begin_group || (m && m->NewGroup()), !m || m->RecentlyUsed());
        begin_group = false;
      }
      // For the manager "Chemistry" and the sheet "Assay-Plate Notebook", the text becomes
      // "AssayPlateNotebook", then "AssayPlate", and the button is named from
      // "NotebooksChemistryAssayPlateItem". Only the name is shortened; the caption keeps the full
      // text.
      const std::string text = WithoutFirst(WithoutBlanksAndDashes(sheet->Text()), "Notebook", "Notebooks");
      TBarItem* button = MakeComponentButton("Notebooks" + caption + text + "Item", category, *sheet,
                                             [this](std::int32_t key) { host_.OpenWorksheet(key); });
      if (!sheet->SmallToolbarImageName().empty())
        button->setIcon(images_->Small().Icon(images_->SmallIndex(sheet->SmallToolbarImageName(), {}, false)));
      const std::int32_t key = sheet->ComponentKey();
      sub->AddLink(button);
      if (sheet->OnToolBar()) {
        TBarItemLink& link = toolbar->AddLink(button);
        link.MostRecentlyUsed = sheet->RecentlyUsed();
        // The side bar's Favorites group stands for the notebooks toolbar.
        toolbar->SetVisible(false);
        // A key met again, as when a sheet is related to two managers, still gets its button and
        // toolbar link but no second favourite.
        if (favorite_keys.insert(key).second) {
          QListWidgetItem* favorite =
              side_bar_->AddItem(TSideBar::kFavorites, button->Caption(), kFavoriteNotebook, key);
          const auto [large, small] =
              GetImageIndexes(sheet->SmallToolbarImageName(), sheet->LargeToolbarImageName(), false);
          side_bar_->SetImages(favorite, large, small);
          favorites_.push_back(favorite);
        }
      }
    }
  }

  for (TQvComponent* manager : managers) {
    if (!manager->IsVisible()) continue;
    const std::string caption = manager->Text();
    if (caption == "-") continue;
    auto* m = As<TCustomManagerComponent>(manager);
    // Finds the sub-menu that the first pass made, so data entries join the worksheets of their
    // manager. Null means that the manager had no visible worksheet, and the sub-menu is then made
    // below on demand.
    auto* sub = dynamic_cast<TBarSubMenu*>(manager_->FindItem(MakeIdentifier("Notebooks" + caption + "Menu")));
    // False means that the next entry begins a group. With the entries A, B, "-", C, a separator
    // stands before A, which divides it from the worksheets, and before C, but not before B.
    bool group_started = false;
    for (TQvComponent* child : ChildrenOfType(*manager, ctDataEntry)) {
      auto* entry = As<TCustomDataEntryComponent>(child);
      if (!entry || !entry->IsVisible()) continue;
      if (entry->Text() == "-") {
        group_started = false;
        continue;
      }
      if (entry->NewGroup()) group_started = false;
      // "Data Entry" contains a blank, so it has to be removed before the blanks are: "Plate Data
      // Entry" becomes "Plate " and then "Plate". The last argument is a control character in
      // place of a plural, so an ordinary caption is not exempted.
      const std::string text = WithoutBlanksAndDashes(WithoutFirst(entry->Text(), "Data Entry", "\x01"));
      if (!sub)
        sub = MakeManagerMenu(MakeUniqueName("Notebooks" + caption + "Menu"), caption, category,
                              "Display notebooks associated with the " + caption + " Manager.", manager->HelpContext(),
                              expert, worksheets, m && m->NewGroup(), !m || m->RecentlyUsed());
      TBarItem* button = MakeComponentButton("DataEntry" + caption + text + "Item", category, *entry,
                                             [this](std::int32_t key) { host_.CreateDataEntry(key); });
      const std::int32_t key = entry->ComponentKey();
      sub->AddLink(button).BeginGroup = !group_started;
      group_started = true;
      if (entry->OnToolBar()) {
        toolbar->AddLink(button).MostRecentlyUsed = entry->RecentlyUsed();
        QListWidgetItem* favorite =
            side_bar_->AddItem(TSideBar::kFavorites, button->Caption(), kFavoriteDataEntry, key);
        const auto [large, small] =
            GetImageIndexes(entry->SmallToolbarImageName(), entry->LargeToolbarImageName(), false);
        side_bar_->SetImages(favorite, large, small);
        favorites_.push_back(favorite);
      }
    }
  }
}

void TEmbeddingBars::ReportsMenuSetup(TQvComponent& application) {
  TQvConfiguration* session = host_.BarsSession();
  // Report forms are added in a first pass and report scripts in a second, so a manager's scripts
  // stand below its forms. The report writer and the saved reports follow after all managers.
  const bool expert = ExpertMode(session);
  const int category = manager_->CategoryIndex("Reports");
  TBarSubMenu* reports = FixedMenu("ReportsMenu");
  reports->SetAllowCustomizing(expert);
  bool begin_group = true;
  const std::vector<TQvComponent*> managers = ChildrenOfType(application, ctManager);

  // The manager's sub-menu: an object already named so is freed first.
  auto make_menu = [&](const std::string& caption, TQvComponent& manager) {
    std::string name = MakeIdentifier("Reports" + caption + "Menu");
    if (QObject* old = manager_->FindComponent(name)) {
      // A part of the form (the Reports menu itself for an empty caption) is never freed.
      if (IsGenerated(old))
        manager_->FreeItem(dynamic_cast<TBarItem*>(old));
      else
        name = MakeUniqueName("Reports" + caption + "Menu");
    }
    auto* m = As<TCustomManagerComponent>(&manager);
    // Read before the new link is added, so it tells whether this sub-menu will be the first entry
    // of the Reports menu.
    const bool only_link = reports->ItemLinks().empty();
    return MakeManagerMenu(name, caption, category, "Display reports associated with the " + caption + " Manager.",
                           manager.HelpContext(), expert, reports, begin_group || only_link, !m || m->RecentlyUsed());
  };

  for (TQvComponent* manager : managers) {
    if (!manager->IsVisible()) continue;
    const std::string caption = manager->Text();
    if (caption == "-") {
      begin_group = true;
      continue;
    }
    // The mark is cleared only after a visible form is found, so a manager without one passes its
    // group start on to the next sub-menu.
    if (auto* m = As<TCustomManagerComponent>(manager); m && m->NewGroup()) begin_group = true;
    TBarSubMenu* sub = nullptr;
    for (TQvComponent* child : ChildrenOfType(*manager, ctReportForm)) {
      auto* form = As<TCustomReportFormComponent>(child);
      if (!form || !form->IsVisible()) continue;
      const std::string text = WithoutFirst(WithoutBlanksAndDashes(form->Text()), "Report", "Reports");
      TBarItem* button =
          MakeComponentButton("Reports" + caption + text + "Item", category, *form, [this](std::int32_t key) {
            host_.ShowReportForm(key);
            host_.BringToFront();
          });
      button->setEnabled(form->Enabled());
      // Made with the first visible form. A manager whose forms are all hidden gets a sub-menu
      // only if the script pass finds something for it.
      if (!sub) sub = make_menu(caption, *manager);
      begin_group = false;
      sub->AddLink(button).MostRecentlyUsed = form->RecentlyUsed();
    }
  }

  for (TQvComponent* manager : managers) {
    if (!manager->IsVisible()) continue;
    const std::string caption = manager->Text();
    if (caption == "-") continue;
    // Joins the sub-menu of the first pass when there is one. The first script linked below begins
    // a group, which separates the scripts from the forms above them.
    auto* sub = dynamic_cast<TBarSubMenu*>(manager_->FindItem(MakeIdentifier("Reports" + caption + "Menu")));
    bool first = true;
    for (TQvComponent* child : ChildrenOfType(*manager, ctReportScript)) {
      auto* script = As<TCustomReportScriptComponent>(child);
      if (!script || !script->IsVisible()) continue;
      // "Monthly Report Script" becomes "MonthlyReportScript", "MonthlyScript" and finally
      // "Monthly". The button's name then begins with "Scripts", which keeps it apart from a form
      // of the same manager that shortens to the same text.
      const std::string text =
          WithoutFirst(WithoutFirst(WithoutBlanksAndDashes(script->Text()), "Report", "Reports"), "Script", "Scripts");
      if (!sub) sub = make_menu(caption, *manager);
      TBarItem* button =
          MakeComponentButton("Scripts" + caption + text + "Item", category, *script, [this](std::int32_t key) {
            host_.RunReportScript(key);
            host_.BringToFront();
          });
      TBarItemLink& link = sub->AddLink(button);
      link.MostRecentlyUsed = script->RecentlyUsed();
      link.BeginGroup = first;
      first = false;
    }
  }

  TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  // The report writer item exists only when a path is configured. It carries a command Tag and
  // goes through DispatchCommand like the fixed items, not through a component key.
  if (system && !system->reportWriterPath_.empty()) {
    TBarItem* writer = manager_->AddButton("ReportsReportWriterItem", category);
    Track(writer);
    writer->SetCaption("&Report Writer...");
    writer->SetHint("Start up the report writer (" + system->reportWriterPath_ + ").");
    writer->SetTag(kReportWriterTag);
    writer->OnClick = [this](TBarItem& sender) { host_.DispatchCommand(sender); };
    reports->AddLink(writer).BeginGroup = true;
  }

  TBarSubMenu* saved = manager_->AddSubMenu("ReportsSavedReportsMenu", category);
  Track(saved);
  saved->SetCaption("Saved Reports");
  saved->SetHint("Display saved reports available to the user.");
  saved->SetAllowCustomizing(false);
  TBarItemLink& saved_link = reports->AddLink(saved);
  saved_link.BeginGroup = true;
  saved_link.MostRecentlyUsed = false;
  struct TSavedList {
    const char* name;
    const char* caption;
    const char* hint;
  };
  const TSavedList lists[] = {
      {"ReportsPublicReportsMenu", "Public Reports", "Display public saved reports."},
      {"ReportsUserReportsMenu", "My Private Reports", "Display saved reports available to the user."},
      {"ReportsGroupReportsMenu", "My Group's Reports", "Display saved reports available to the user's group."},
  };
  // The three lists are created without links. They have fixed names by which they can be found,
  // and they are tracked so that TearDown frees them with the rest.
  for (const TSavedList& l : lists) {
    TBarSubMenu* list = manager_->AddSubMenu(l.name, category);
    Track(list);
    list->SetCaption(l.caption);
    list->SetHint(l.hint);
    list->SetAllowCustomizing(false);
    list->SetHelpContext(0);
    saved->AddLink(list);
  }
}

void TEmbeddingBars::CustomMenusSetup(TQvComponent& application) {
  TQvConfiguration* session = host_.BarsSession();
  const int menus_category = manager_->CategoryIndex("Menus");
  const int custom_category = manager_->CategoryIndex("Custom");
  const bool middle_tier = host_.UsesMiddleTier();
  bool begin_group = false;

  for (TQvComponent* menu : ChildrenOfType(application, ctMenu)) {
    auto* menu_component = As<TCustomMenuComponent>(menu);
    const std::string menu_caption = menu->Text();
    // The name decides whether a configured menu extends an existing one. A menu with the caption
    // "File" gives "FileMenu", the name of the fixed File menu, so its entries are appended there
    // and no second File menu appears.
    const std::string menu_name = MakeIdentifier(menu_caption + "Menu");
    TBarSubMenu* sub = nullptr;
    QObject* existing = manager_->FindComponent(menu_name);
    std::string new_name = menu_name;
    if (auto* item = dynamic_cast<TBarItem*>(existing)) {
      // A sub-menu with the Tag 0 is taken over and extended. Any other item of that name is
      // replaced if a setup made it; a part of the form is kept, and the new menu gets a numbered
      // name. The static cast relies on IsSubMenu being true for TBarSubMenu only.
      if (item->Tag() == 0 && item->IsSubMenu())
        sub = static_cast<TBarSubMenu*>(item);
      else if (IsGenerated(item))
        manager_->FreeItem(item);
      else
        new_name = MakeUniqueName(menu_caption + "Menu");  // a part of the form stays
    }
    if (!sub) {
      sub = manager_->AddSubMenu(new_name, menus_category);
      Track(sub);
      sub->SetCaption(menu_caption);
      TBarItemLink& link = manager_->MainMenu()->AddLink(sub);
      link.BeginGroup = menu_component && menu_component->NewGroup();
      link.MostRecentlyUsed = !menu_component || menu_component->RecentlyUsed();
    }
    // Hint and help context are set only when configured, so a fixed menu that is being extended
    // keeps its own values otherwise.
    if (!menu->HintText().empty()) sub->SetHint(menu->HintText());
    if (menu->HelpContext() != 0) sub->SetHelpContext(menu->HelpContext());
    // Unlike the hint, visibility is taken over in every case. The fixed Tools menu starts hidden
    // and shows once a visible configured menu with the caption "Tools" joins it. ApplyShowFlags
    // sets the Tools, Notebooks and Reports menus again from their flags when it runs.
    sub->SetAlwaysVisible(menu->IsVisible());

    for (TQvComponent* child : ChildrenOfType(*menu, ctMenuItem)) {
      auto* entry = As<TCustomMenuItemComponent>(child);
      if (!entry) continue;
      const std::string caption = entry->Text();
      if (caption == "-") {
        begin_group = true;
        continue;
      }
      if (entry->NewGroup()) begin_group = true;
      TBarItem* item = nullptr;
      bool is_new = true;
      std::string name;
      // An entry that matches an existing item changes that item instead of adding another:
      // "Import..." in the "&File" menu gives "FileImportItem", which is a fixed button. A caption
      // without identifier characters is left nameless, since all such entries of a menu would
      // otherwise share one name and be taken for the same item.
      if (HasIdentifierCharacters(caption)) {
        name = MakeIdentifier(sub->Caption() + caption + "Item");
        QObject* found = manager_->FindComponent(name);
        if (auto* same = dynamic_cast<TBarItem*>(found)) {
          item = same;
          is_new = false;
        } else if (found) {
          name = MakeUniqueName(sub->Caption() + caption + "Item");
        }
      }
      if (!item) {
        item = manager_->AddButton(name, custom_category);
        Track(item);
      }
      if (!caption.empty()) item->SetCaption(caption);
      if (!entry->HintText().empty()) item->SetHint(entry->HintText());
      if (entry->HelpContext() != 0) item->SetHelpContext(entry->HelpContext());
      item->SetAlwaysVisible(entry->IsVisible());
      if (!item->IsSubMenu() && entry->Checked()) {
        item->SetCheckButton(true);
        item->SetDown(true);
      }
      item->setEnabled(entry->Enabled());

      TOvraProc* code = entry->Code();
      // An entry has one action, chosen in this order: script, message number, file key. When none
      // is configured, OnClick is left alone, so a fixed item that was reused keeps sending its
      // own command.
      if (code && !code->Source().empty()) {
        // The menus are set up at login, before any script ran: the item's procedure makes the
        // session's script environment rather than leaving the item without one.
        TOvraProcObj* proc = session ? ScriptEnvironmentOf(*session).HookProc(*code) : nullptr;
        auto script = std::make_unique<TBarItemScript>(proc);
        script->ComponentKey = entry->ComponentKey();
        item->SetScript(std::move(script));
        item->OnClick = [this](TBarItem& sender) {
          if (sender.Script()) host_.RunMenuScript(*sender.Script());
        };
      } else if (entry->MessageNumber() >= 1) {
        item->SetTag(entry->MessageNumber());
        item->OnClick = [this](TBarItem& sender) { host_.DispatchCommand(sender); };
        const int n = entry->MessageNumber();
        // This has to come after the configured visibility and enabled state were set above,
        // because it overrides both for these four commands when a middle tier is used.
        if (middle_tier && (n == 503 || n == 504 || n == 508 || n == 509)) {
          item->setEnabled(false);
          item->SetAlwaysVisible(false);
        }
      } else if (entry->FileKey() > 0) {
        item->SetTag(entry->FileKey());
        const std::int32_t file_key = entry->FileKey();
        item->OnClick = [this, file_key](TBarItem&) { host_.ExecuteFile(file_key); };
      }

      // A reused item already has its link, and adding one would show it twice. It therefore keeps
      // its old place and group mark in the menu.
      if (is_new) sub->AddLink(item).BeginGroup = begin_group;
      if (auto* command = dynamic_cast<TMenuItemComponent*>(entry)) {
        // The item's own image, fetched once per component.
        if (const QImage* glyph = GetSmallToolbarImage(*command))
          item->setIcon(QIcon(TBarImages::Prepare(*glyph, images_->Small().Size(), nullptr)));
      } else if (!entry->SmallToolbarImageName().empty()) {
        item->setIcon(images_->Small().Icon(images_->SmallIndex(entry->SmallToolbarImageName(), {}, false)));
      }

      if (entry->OnToolBar()) {
        // Follows the naming of the fixed toolbars, so entries of a "File" menu go to
        // "FileToolbar". A menu "Assays" gets a new "AssaysToolbar" at the dock place of the
        // notebooks toolbar, and later entries of the menu find it by name.
        const std::string bar_name = MakeIdentifier(menu_caption + "Toolbar");
        TBar* bar = manager_->FindBar(bar_name);
        if (!bar) {
          TBar* notebooks = FixedBar("NotebooksToolbar");
          bar = manager_->AddToolBar(bar_name, menu_caption, notebooks ? notebooks->DockPlace() : TBarDockPlace{});
          Track(bar);
        }
        // A reused fixed item may already be on this toolbar, as "FileSaveQueryItem" is on the
        // File toolbar, and must not appear there a second time.
        if (bar->FindLink(item) < 0) {
          TBarItemLink& link = bar->AddLink(item);
          link.BeginGroup = begin_group;
          link.MostRecentlyUsed = entry->RecentlyUsed();
        }
      }
      begin_group = false;
    }
  }
}

void TEmbeddingBars::ClearCategoryItems(const std::string& category) {
  const int index = manager_->CategoryIndex(category);
  if (index >= 0) manager_->ClearCategoryItems(index);
}

void TEmbeddingBars::BeginMenuBuild() {
  // Clearing goes by category and so removes items, not the custom sub-menus, which are filed
  // under Menus. CustomMenusSetup finds those again by name and refills them.
  ClearCategoryItems("Notebooks");
  ClearCategoryItems("Reports");
  ClearCategoryItems("Custom");
  // While this is set, SaveLayout writes nothing, so a half-built set of bars cannot replace the
  // user's stored arrangement.
  building_menus_ = true;
  manager_->BeginUpdate();
}

void TEmbeddingBars::EndMenuBuild() {
  manager_->EndUpdate();
  // Must be cleared before ApplyStoredLayout, which may call SaveLayout. With the mark still set,
  // the new checksum would not be written and the question about changed menus would come back
  // next time.
  building_menus_ = false;
  if (TQvConfiguration* session = host_.BarsSession()) {
    if (TSystemComponent* system = session->SystemComponentObject()) {
      SetFindModeColor(system->FindModeColor());
      status_->SetFindModeFont(GetFindModeFont(*system, *session).font);
    }
  }
  ApplyStoredLayout();
}

void TEmbeddingBars::SetupSidebar() {
  // The stored wish is read first, because ApplyShowFlags combines it with the side bar flag.
  LoadSidebarState();
  ApplyShowFlags();
}

// The three setups from the application component; without one the configuration is reported.
void TEmbeddingBars::RunSetups(TQvComponent* application) {
  if (application) {
    // The custom menus come last because they look for existing names and can join or replace what
    // the other two setups have made.
    WorksheetsMenuSetup(*application);
    ReportsMenuSetup(*application);
    CustomMenusSetup(*application);
  } else {
    ModalShowMessage(kNoApplication);
    ReportConfigurationError(host_.BarsSession(), kNoApplication);
  }
}

// The first build, which clears by category; ReloadMenus is the one that tears down the tracked
// objects. Without an application component the stored layout and the side bar state are still
// applied, and false is returned.
bool TEmbeddingBars::BuildMenus(TQvComponent* application) {
  BeginMenuBuild();
  RunSetups(application);
  EndMenuBuild();
  SetupSidebar();
  return application != nullptr;
}

void TEmbeddingBars::ShowDesktopItems(bool desktop) {
  for (const char* name :
       {"WindowCascadeItem", "WindowTileHorizontalItem", "WindowTileVerticalItem", "WindowArrangeIconsItem"})
    if (TBarItem* item = manager_->FindItem(name)) item->SetAlwaysVisible(desktop);
}

void TEmbeddingBars::EnableExitItem(bool enabled) {
  if (TBarItem* item = manager_->FindItem("FileExitItem")) item->setEnabled(enabled);
}

void TEmbeddingBars::ShowCloseButton(bool visible) {
  // The flag is read at this call, because ApplyShowFlags does not touch the close button.
  manager_->SetCloseButtonVisible(visible && (show_flags_ & sfCloseButton));
}

std::string TEmbeddingBars::GetCheckedDatabaseName() const {
  // Answers the caption of the first checked item in the Databases category, or an empty string
  // when none is checked. CheckDatabaseItem compares with the same captions.
  const int databases = manager_->CategoryIndex("Databases");
  for (TBarItem* item : manager_->Items())
    if (item->Category() == databases && item->IsCheckButton() && item->Down()) return item->Caption();
  return {};
}

void TEmbeddingBars::TearDown() {
  for (auto it = favorites_.rbegin(); it != favorites_.rend(); ++it) side_bar_->FreeItem(*it);
  favorites_.clear();
  manager_->BeginUpdate();
  // Goes from the newest object to the oldest, so that buttons are freed before the sub-menu they
  // were made for. Each entry leaves the list before its object is freed. Bars and items go
  // through the manager, which also drops their links; anything else is deleted directly.
  while (!generated_.empty()) {
    QPointer<QObject> object = generated_.back();
    generated_.pop_back();
    if (!object) continue;
    if (auto* bar = dynamic_cast<TBar*>(object.data()))
      manager_->FreeBar(bar);
    else if (auto* item = dynamic_cast<TBarItem*>(object.data()))
      manager_->FreeItem(item);
    else
      delete object.data();
  }
  manager_->EndUpdate();
}

// --- Checksum and stored layout --------------------------------------------------------------

std::uint32_t TEmbeddingBars::ComputeMenuChecksum() {
  // The value is kept because SaveLayout writes it. Computing it after the user's arrangement was
  // loaded would make the user's own changes look like a change of the configuration.
  menu_checksum_ = LayoutChecksum(manager_->EnumerateLayout("\\Menu"));
  return menu_checksum_;
}

std::string TEmbeddingBars::ToolbarsKey() const {
  TQvConfiguration* session = host_.BarsSession();
  // A RegKey of "\Software\App" gives "Software\App\Toolbars". The result has no leading
  // backslash; the code that opens it with TRegistry puts one in front.
  return StripLeadingBackslash(session ? session->RegKey() : std::string()) + "\\Toolbars";
}

void TEmbeddingBars::ApplyStoredLayout() {
  // The order matters: the bar states and the checksum are taken while the bars still show the
  // configuration. Loading the user's layout first would make a reset restore the user's
  // visibility instead of the configured one.
  manager_->RememberBarStates();
  ComputeMenuChecksum();
  const std::string key = ToolbarsKey();
  bool has_value = false;
  std::uint32_t stored = 0;
  Tolerate([&] {
    TRegistry registry;
    // Without an integer "MenuCRC" there is nothing to compare with. The configured menus then
    // stay as built, no question is asked and nothing is written.
    if (registry.OpenKeyReadOnly("\\" + key) && registry.GetDataType("MenuCRC") == rdInteger) {
      // The registry integer is signed, while the checksum uses all 32 bits. A checksum of
      // 0x80000001 is stored as -2147483647, and the cast gives the same bits back.
      stored = static_cast<std::uint32_t>(registry.ReadInteger("MenuCRC"));
      has_value = true;
    }
  });
  if (has_value) {
    if (stored == menu_checksum_) {
      Tolerate([&] { manager_->LoadFromRegistry(key); });
    } else {
      const int answer =
          question_ ? question_(kReloadQuestion) : ModalMessageDlg(kReloadQuestion, mtConfirmation, mbYesNo, 0);
      // No keeps the user's arrangement of what is still there; Yes shows the configured menus.
      if (answer != mrYes) Tolerate([&] { manager_->LoadFromRegistry(key); });
      // Runs after either answer and stores the current checksum with the layout, so the question
      // is not repeated until the configured menus change again.
      SaveLayout();
    }
  }
  LoadSidebarState();
}

void TEmbeddingBars::SaveLayout() {
  if (building_menus_) return;
  const std::string key = ToolbarsKey();
  Tolerate([&] {
    // SaveToRegistry replaces what the key held, so "MenuCRC" has to be written after it. A
    // failure in between leaves a layout without a checksum, which ApplyStoredLayout treats as no
    // stored layout.
    manager_->SaveToRegistry(key);
    TRegistry registry;
    if (registry.OpenKey("\\" + key, true)) registry.WriteInteger("MenuCRC", static_cast<int>(menu_checksum_));
  });
}

void TEmbeddingBars::BarAfterReset() {
  // The tree is deleted after the save, so no layout and no "MenuCRC" remain. Until SaveLayout
  // writes again, the next build shows the menus as configured.
  SaveLayout();
  DeleteRegistryTree(HKEY_CURRENT_USER, ToolbarsKey());
}

bool TEmbeddingBars::CustomizeBars(bool modal) { return manager_->Customize(modal); }

void TEmbeddingBars::ReloadMenus(TQvComponent* application, const std::function<void()>& before_setups) {
  // The hourglass, the build mark and the update lock end on every way out.
  struct TBuildScope {
    TEmbeddingBars& bars;
    explicit TBuildScope(TEmbeddingBars& b) : bars(b) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      bars.building_menus_ = true;
      bars.manager_->BeginUpdate();
    }
    ~TBuildScope() {
      bars.manager_->EndUpdate();
      bars.building_menus_ = false;
      QApplication::restoreOverrideCursor();
    }
  };
  TearDown();
  {
    TBuildScope scope(*this);
    // Runs at a point where the old generated objects are gone and the new ones do not exist yet,
    // with widget rebuilding still locked.
    if (before_setups) before_setups();
    RunSetups(application);
  }
  // Stands outside the scope on purpose: the widgets have been rebuilt by then, and SaveLayout is
  // allowed to write again.
  ApplyStoredLayout();
  form_->menuBar()->update();
}

void TEmbeddingBars::ReloadConfiguration(TQvComponent* application, const std::function<void()>& before_setups,
                                         const std::function<void()>& after_layout) {
  ReloadMenus(application, before_setups);
  if (after_layout) after_layout();
  // Comes last because the reload made new favourites with their inactive images. This gives those
  // with an open window the active ones.
  RefreshSidebarImages();
}

// --- ShowFlags -------------------------------------------------------------------------------

void TEmbeddingBars::SetShowFlags(std::uint32_t flags) {
  show_flags_ = flags;
  // While the form is hidden the flags are only stored. SetupSidebar applies them at the end of
  // BuildMenus.
  if (form_->isVisible()) ApplyShowFlags();
}

void TEmbeddingBars::ApplyShowFlags() {
  const std::uint32_t f = show_flags_;
  FixedMenu("WorksheetsMenu")->SetAlwaysVisible(f & sfNotebooksMenu);
  FixedMenu("ReportsMenu")->SetAlwaysVisible(f & sfReportsMenu);
  FixedMenu("ToolsMenu")->SetAlwaysVisible(f & sfToolsMenu);
  form_->statusBar()->setVisible(f & sfStatus);
  // The side bar needs both the flag and the user's wish. The wish is not changed here, so the
  // side bar returns with the flag if the user had it open.
  const bool sidebar = (f & sfSidebar) && sidebar_wanted_;
  side_bar_dock_->setVisible(sidebar);
  if (TBarItem* state = manager_->FindItem("SidebarState")) state->SetDown(sidebar);
  // With neither menu nor toolbars allowed, the dock areas are hidden as a whole. The early return
  // leaves each bar's visibility and hidden_by_flags_ untouched for when the docks come back.
  if (!(f & (sfMenu | sfToolbar))) {
    manager_->SetDocksVisible(false);
    return;
  }
  manager_->SetDocksVisible(true);
  manager_->MainMenu()->SetVisible(f & sfMenu);
  for (TBar* bar : manager_->Bars()) {
    if (bar == manager_->MainMenu()) continue;
    bool allowed = (f & sfToolbar) != 0;
    for (const TFlagBar& named : kFlagBars)
      if (SameText(bar->Name(), named.name)) allowed = allowed && (f & named.flag);
    const std::string key = UpperCase(bar->Name());
    if (!allowed) {
      // Remembers that the flags, and not the user, hid this bar. A visible File toolbar is
      // recorded as "FILETOOLBAR" and hidden; a repeated call finds it hidden and keeps the
      // record; once the flag returns, the record is erased and the bar shows again. A bar the
      // user had hidden is not recorded and so stays hidden.
      if (bar->Visible()) hidden_by_flags_.insert(key);
      bar->SetVisible(false);
    } else if (hidden_by_flags_.erase(key) != 0) {
      bar->SetVisible(true);
    }
  }
}

void TEmbeddingBars::LoadSidebarState() {
  // The side bar counts as wanted without a session, without a stored integer, or when reading
  // fails.
  sidebar_wanted_ = true;
  TQvConfiguration* session = host_.BarsSession();
  if (session) {
    Tolerate([&] {
      TRegistry registry;
      if (registry.OpenKeyReadOnly("\\" + StripLeadingBackslash(session->RegKey())) &&
          registry.GetDataType("Sidebar") == rdInteger)
        sidebar_wanted_ = registry.ReadInteger("Sidebar") != 0;
    });
  }
  const bool visible = sidebar_wanted_ && (show_flags_ & sfSidebar);
  side_bar_dock_->setVisible(visible);
  if (TBarItem* state = manager_->FindItem("SidebarState")) state->SetDown(visible);
}

void TEmbeddingBars::SaveSidebarState() {
  TQvConfiguration* session = host_.BarsSession();
  if (!session) return;
  // isHidden tells whether the dock itself was hidden. isVisible would also be false whenever the
  // main window is not showing, and closing the window could then store a closed side bar.
  const bool visible = !side_bar_dock_->isHidden();
  Tolerate([&] {
    TRegistry registry;
    if (registry.OpenKey("\\" + StripLeadingBackslash(session->RegKey()), true))
      registry.WriteInteger("Sidebar", visible ? 1 : 0);
  });
}

void TEmbeddingBars::SidebarStateClick() {
  QWidget* dock = side_bar_dock_;
  // The new state is the opposite of the dock's present one and not read from the menu item, whose
  // check mark the click has already toggled. SetDown then brings the two into line.
  const bool visible = dock->isHidden();
  dock->setVisible(visible);
  sidebar_wanted_ = visible;
  if (TBarItem* state = manager_->FindItem("SidebarState")) state->SetDown(visible);
  SaveSidebarState();
}

// --- Images ----------------------------------------------------------------------------------

std::pair<int, int> TEmbeddingBars::GetImageIndexes(const std::string& small_name, const std::string& large_name,
                                                    bool active) {
  // The names come in as small, large, but the result is large first, then small. This is the
  // order in which the callers unpack it and pass it on to SetImages.
  return {images_->LargeIndex(small_name, large_name, active), images_->SmallIndex(small_name, large_name, active)};
}

void TEmbeddingBars::RefreshSidebarImages() {
  if (destroying_) return;
  const std::vector<TNotebookWindowInfo> windows = host_.NotebookWindows();
  const int active = host_.ActiveNotebookIdentity();
  TQvConfiguration* session = host_.BarsSession();
  QListWidgetItem* remembered = nullptr;
  for (QListWidgetItem* item : favorites_) {
    const int key = TSideBar::Tag(item);
    auto open = std::find_if(windows.begin(), windows.end(), [&](const TNotebookWindowInfo& w) {
      return w.Notebook && w.Visible && w.WorksheetKey == key;
    });
    std::pair<int, int> images;
    // A favourite with a visible notebook window takes the active form of that window's images. A
    // closed one has no window to ask, so its image names are read from the component template, if
    // there is one, and otherwise stay empty.
    if (open != windows.end()) {
      images = GetImageIndexes(open->SmallImageName, open->LargeImageName, true);
      if (open->Identity == active) remembered = item;
    } else {
      std::string small_name, large_name;
      if (session && session->Templates()) {
        if (TQvComponentTemplate* t = session->Templates()->FindTemplate(key)) {
          small_name = t->GetPropertyValue(session, "SmallToolbarImageName");
          large_name = t->GetPropertyValue(session, "LargeToolbarImageName");
        }
      }
      images = GetImageIndexes(small_name, large_name, false);
    }
    side_bar_->SetImages(item, images.first, images.second);
  }
  // Passes null when no favourite was matched to the active window, so that an earlier choice does
  // not remain marked.
  side_bar_->SetCurrentItem(remembered);
}

QListWidgetItem* TEmbeddingBars::AddActiveNotebookItem(const TNotebookWindowInfo& window) {
  // The window's identity is stored as text in the custom data, and the Tag is 0. Favourites hold
  // one of two fixed words there instead, and this is how the click handlers tell the two kinds
  // apart.
  QListWidgetItem* item =
      side_bar_->AddItem(TSideBar::kActiveNotebooks, window.Caption, std::to_string(window.Identity), 0);
  const auto [large, small] = GetImageIndexes(window.SmallImageName, window.LargeImageName, false);
  side_bar_->SetImages(item, large, small);
  return item;
}

void TEmbeddingBars::RemoveActiveNotebookItem(int identity) {
  QListWidget* list = side_bar_->Group(TSideBar::kActiveNotebooks);
  const std::string wanted = std::to_string(identity);
  // Counts down because freeing an item moves the later ones up, and a forward loop would pass
  // over the one that follows.
  for (int i = list->count() - 1; i >= 0; --i)
    if (TSideBar::CustomData(list->item(i)) == wanted) side_bar_->FreeItem(list->item(i));
}

// --- Side bar events -------------------------------------------------------------------------

namespace {

bool IsFavorite(const std::string& custom) { return custom == kFavoriteNotebook || custom == kFavoriteDataEntry; }

// The visible notebook windows of a key, in order.
std::vector<TNotebookWindowInfo> WindowsOfKey(const std::vector<TNotebookWindowInfo>& windows, int key) {
  std::vector<TNotebookWindowInfo> out;
  for (const TNotebookWindowInfo& w : windows)
    if (w.Notebook && w.Visible && w.WorksheetKey == key) out.push_back(w);
  return out;
}

// The identity written in an Active Notebooks item's custom data; 0 when it is not a number.
int IdentityOf(const std::string& custom) { return StrToIntDef(custom, 0); }

}  // namespace

void TEmbeddingBars::SideBarClick(QListWidgetItem* item, int window_number) {
  if (!item) return;
  ClickFavorite(item, window_number);
}

void TEmbeddingBars::ClickFavorite(QListWidgetItem* item, int window_number) {
  const std::string custom = TSideBar::CustomData(item);
  // Although named for favourites, this also serves the Active Notebooks group, whose items are
  // activated by identity. Text that is not a number gives 0 and the click is ignored.
  if (!IsFavorite(custom)) {
    if (const int identity = IdentityOf(custom)) host_.ActivateNotebookWindow(identity);
    return;
  }
  const int key = TSideBar::Tag(item);
  const std::vector<TNotebookWindowInfo> open = WindowsOfKey(host_.NotebookWindows(), key);
  // The number is a zero-based position among the visible windows of this key. With two windows
  // open, 0 and 1 bring one of them forward; -1 or 2 falls through and opens a new one, as does
  // any number when none is open.
  if (window_number >= 0 && window_number < static_cast<int>(open.size())) {
    host_.ActivateNotebookWindow(open[static_cast<std::size_t>(window_number)].Identity);
    return;
  }
  host_.SelectCheckedDatabase();
  if (custom == kFavoriteNotebook)
    host_.OpenWorksheet(key);
  else
    host_.CreateDataEntry(key);
}

void TEmbeddingBars::SideBarItemClick(QListWidgetItem* item) {
  // The item view does not report the click that ends a double click.
  SideBarClick(item, 0);
}

void TEmbeddingBars::SideBarDoubleClick(QListWidgetItem* item) {
  // Ignored unless the item clicked is also the current one, because OpenNewClick takes no item
  // and works on the current one.
  if (item && item == side_bar_->CurrentItem()) OpenNewClick();
}

void TEmbeddingBars::SideBarPopup() {
  QMenu* popup = side_bar_->PopupMenu();
  const QList<QAction*> actions = popup->actions();
  // The first two actions belong to the menu for good; what follows was added at the last opening.
  // The loop walks a copied list, so removal does not shift its indexes. Only actions owned by the
  // popup are deleted, since one with another parent belongs elsewhere.
  for (int i = static_cast<int>(actions.size()) - 1; i >= 2; --i) {
    popup->removeAction(actions[i]);
    if (actions[i]->parent() == popup) delete actions[i];
  }
  QListWidgetItem* current = side_bar_->CurrentItem();
  if (!current) {
    side_bar_->CloseAction()->setEnabled(false);
    side_bar_->OpenNewAction()->setEnabled(false);
    return;
  }
  side_bar_->OpenNewAction()->setEnabled(true);
  const std::string custom = TSideBar::CustomData(current);
  const std::vector<TNotebookWindowInfo> windows = host_.NotebookWindows();
  if (IsFavorite(custom)) {
    const std::vector<TNotebookWindowInfo> open = WindowsOfKey(windows, TSideBar::Tag(current));
    side_bar_->CloseAction()->setEnabled(!open.empty());
    if (open.empty()) return;
    popup->addSeparator()->setEnabled(false);
    for (std::size_t i = 0; i < open.size(); ++i) {
      QAction* entry = popup->addAction(QString::fromStdString(open[i].Caption));
      // The identity is copied because the window list is local and is gone by the time the entry
      // is chosen.
      const int identity = open[i].Identity;
      connect(entry, &QAction::triggered, this,
              [this, identity] { RunBarAction([&] { host_.ActivateNotebookWindow(identity); }); });
    }
    return;
  }
  side_bar_->CloseAction()->setEnabled(true);
  popup->addSeparator()->setEnabled(false);
  const int identity = IdentityOf(custom);
  QAction* entry = popup->addAction(QString::fromStdString(TSideBar::Caption(current)));
  // The window's present caption replaces the one the item was made with, as it may have changed
  // since. If the window is no longer listed, the item's caption stays.
  for (const TNotebookWindowInfo& w : windows)
    if (w.Identity == identity) entry->setText(QString::fromStdString(w.Caption));
  connect(entry, &QAction::triggered, this,
          [this, identity] { RunBarAction([&] { host_.ActivateNotebookWindow(identity); }); });
}

void TEmbeddingBars::CloseClick() {
  QListWidgetItem* current = side_bar_->CurrentItem();
  if (!current) return;
  const std::string custom = TSideBar::CustomData(current);
  if (IsFavorite(custom)) {
    // A favourite can stand for several windows. This closes the first visible one of its key and
    // leaves the others open.
    const std::vector<TNotebookWindowInfo> open = WindowsOfKey(host_.NotebookWindows(), TSideBar::Tag(current));
    if (!open.empty()) host_.CloseNotebookWindow(open.front().Identity);
    return;
  }
  if (const int identity = IdentityOf(custom)) host_.CloseNotebookWindow(identity);
}

void TEmbeddingBars::OpenNewClick() {
  QListWidgetItem* current = side_bar_->CurrentItem();
  if (!current) return;
  const std::string custom = TSideBar::CustomData(current);
  // Opens another window even if the favourite already has one, unlike a single click, which would
  // bring the first one forward.
  if (custom == kFavoriteNotebook || custom == kFavoriteDataEntry) {
    host_.SelectCheckedDatabase();
    if (custom == kFavoriteNotebook)
      host_.OpenWorksheet(TSideBar::Tag(current));
    else
      host_.CreateDataEntry(TSideBar::Tag(current));
    return;
  }
  const int identity = IdentityOf(custom);
  // An Active Notebooks item has no key of its own, so the worksheet key is taken from its window
  // and a second window of the same worksheet is opened. Nothing happens if the window is gone or
  // is not a notebook.
  for (const TNotebookWindowInfo& w : host_.NotebookWindows()) {
    if (w.Identity != identity || !w.Notebook) continue;
    host_.SelectCheckedDatabase();
    host_.OpenWorksheet(w.WorksheetKey);
    return;
  }
}

// --- Window list and databases ---------------------------------------------------------------

void TEmbeddingBars::FillWindowList(TBarSubMenu& list) {
  // Rebuilding from the links drops the entries of the last opening. The windows are added to the
  // QMenu directly and not as links, so they enter neither the stored layout nor the menu
  // checksum.
  list.Refresh();
  for (const TNotebookWindowInfo& w : host_.NotebookWindows()) {
    QAction* entry = list.Menu()->addAction(QString::fromStdString(w.Caption));
    const int identity = w.Identity;
    connect(entry, &QAction::triggered, this, [this, identity] {
      RunBarAction([&] { host_.ActivateNotebookWindow(identity); });
      // Sent after the activation attempt. RunBarAction handles a failure itself, so the signal
      // follows in that case too.
      emit WindowListChosen(identity);
    });
  }
}

void TEmbeddingBars::FillRecentItems(TBarSubMenu& list) {
  // As in the window list, the entries are no links and are rebuilt at each opening. The index
  // passed on is the caption's position in the list as it was when the menu opened.
  list.Refresh();
  const std::vector<std::string> captions = host_.RecentItemCaptions();
  for (std::size_t i = 0; i < captions.size(); ++i) {
    QAction* entry = list.Menu()->addAction(QString::fromStdString(captions[i]));
    const int index = static_cast<int>(i);
    connect(entry, &QAction::triggered, this, [this, index] { RunBarAction([&] { host_.RecentItemClick(index); }); });
  }
}

void TEmbeddingBars::DatabaseItemClick(TBarItem& item) {
  // Only a Tag of -1 is told apart from the rest: it is sent as -1 and any other Tag as 0. The
  // database itself is identified by the caption.
  host_.PostWindowMessageText(kSwitchDatabaseMessage, item.Tag() == -1 ? -1 : 0, item.Caption());
}

void TEmbeddingBars::CheckDatabaseItem(const std::string& database_name) {
  TBarSubMenu* databases = FixedMenu("FileOpenDatabaseItem");
  if (!databases) return;
  for (const TBarItemLink& link : databases->ItemLinks()) {
    if (!link.Item) continue;
    link.Item->SetCheckButton(true);
    // The comparison is exact, including case. Items that do not match are unchecked in the same
    // pass, so a name that is not in the menu leaves none checked.
    link.Item->SetDown(link.Item->Caption() == database_name);
  }
}

void DescribeBarLinks(const TBarLinkOwner& owner, int depth, std::vector<std::string>& out) {
  // In the File menu, at depth 2, the import item gives the line "    | FileImportItem
  // '&Import...' 4". The function calls itself for each sub-menu, so a sub-menu must not contain
  // itself, directly or through others. "(off)" is written only for items that are not already
  // marked hidden.
  for (const TBarItemLink& link : owner.ItemLinks()) {
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    if (link.BeginGroup) line += "| ";
    line += link.Item->Name() + " '" + link.Item->Caption() + "' " + std::to_string(link.Item->Tag());
    if (!link.Item->AlwaysVisible()) line += " (hidden)";
    if (link.Item->AlwaysVisible() && !link.Item->isEnabled()) line += " (off)";
    if (!link.UserVisible) line += " (user hidden)";
    if (link.Item->IsCheckButton()) line += link.Item->Down() ? " [x]" : " [ ]";
    out.push_back(line);
    if (auto* sub = dynamic_cast<const TBarSubMenu*>(link.Item)) DescribeBarLinks(*sub, depth + 1, out);
  }
}

// A text picture of the current state: each bar with its links indented below it, then each side
// bar group with the caption, custom data and Tag of its items. It reads the links and not the
// widgets, so entries added when a menu opens do not appear.
std::vector<std::string> TEmbeddingBars::Describe() const {
  std::vector<std::string> out;
  for (TBar* bar : manager_->Bars()) {
    out.push_back("bar " + bar->Name() + " '" + bar->Caption() + "'" + (bar->Visible() ? "" : " (hidden)"));
    DescribeBarLinks(*bar, 1, out);
  }
  for (int group = 0; group < side_bar_->GroupCount(); ++group) {
    QListWidget* list = side_bar_->Group(group);
    out.push_back("side bar " + side_bar_->GroupCaption(group));
    for (int i = 0; i < list->count(); ++i)
      out.push_back("  " + TSideBar::Caption(list->item(i)) + " " + TSideBar::CustomData(list->item(i)) + " " +
                    std::to_string(TSideBar::Tag(list->item(i))));
  }
  return out;
}

void TEmbeddingBars::SetFindModeColor(std::int32_t bgr) { status_->SetFindModeColor(ColorFromBGR(bgr)); }

}  // namespace qv
