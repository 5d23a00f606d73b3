// The notebook window: the opening modes, the rights check, caption and icon, the notebook
// scripts, the messages it handles and its life with its automation object.

#include "notebook/worksheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

#include "automation/wrapper_cache.h"
#include "config/dataset_component.h"
#include "config/gui/named_graphics.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/data_server/db_server.h"
#include "foundation/gui/control_hash.h"
#include "foundation/standard_helpers.h"
#include "foundation/trace_service.h"
#include "grids/data_grid.h"
#include "grids/design_mode_host.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/notebook_windows.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/session.h"
#include "platform/rtl/text.h"
#include "script/host/ovra_environment.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "shell/main_window/main_window_steps.h"

namespace qv {

namespace {

// The session message that refreshes the main window's menus and toolbar.
constexpr int kSessionMessageMenus = 14;
// The indicators a notebook shows in its main window: find mode, detail display, modified.
constexpr std::uint32_t kMsgFindModeIndicator = 0x4408;
constexpr std::uint32_t kMsgDetailIndicator = 0x4409;
constexpr std::uint32_t kMsgModifiedIndicator = 0x440A;
// The delete bit of a data set record's permissions.
constexpr int kRecordDeletePermission = 4;
// The edit commands take the message numbers from here up to SelectAll, which must stay the
// enumerator with the highest value; Dispatch tests this range and passes it to the base form.
constexpr std::uint32_t kFirstEditCommand = kMsgCodedBase + 101;
constexpr std::uint32_t kLastEditCommand = kFirstEditCommand + static_cast<std::uint32_t>(TEditCommand::SelectAll);

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

// Translates bit by bit, so the values of the rights set and of the menu flags need not agree;
// bits outside these four are dropped.
unsigned MenuOperations(TDataOperationsSet operations) {
  unsigned out = 0;
  if (operations & DataOperationBit(TDataOperations::oaFindAllowed)) out |= oaFindAllowed;
  if (operations & DataOperationBit(TDataOperations::oaUpdateAllowed)) out |= oaUpdateAllowed;
  if (operations & DataOperationBit(TDataOperations::oaDeleteAllowed)) out |= oaDeleteAllowed;
  if (operations & DataOperationBit(TDataOperations::oaAddAllowed)) out |= oaAddAllowed;
  return out;
}

// A mode whose right is missing is swapped for the other one: "FIND" without the find right
// becomes "ADD", and a mode other than "FIND" without the add right becomes "FIND". An allowed
// mode comes back exactly as spelled. With neither right the opening fails with an exception.
std::string CheckedStartingMode(const std::string& starting_mode, bool allow_find, bool allow_add) {
  if (!allow_find && !allow_add) throw EWorksheetException(kRightsRefused);
  if (SameText(starting_mode, "FIND")) return allow_find ? starting_mode : std::string("ADD");
  return allow_add ? starting_mode : std::string("FIND");
}

// "qv96_sales" shows as "sales". The prefix is matched without regard to case, and a name that is
// nothing but the prefix stays whole, so it never turns into an empty text.
std::string DatabaseDisplayName(const std::string& name) {
  for (const char* prefix : {"qv96_", "qv98_"})
    if (StartsWithNoCase(name, prefix) && name.size() > 5) return name.substr(5);
  return name;
}

QImage WorksheetIconImage(const QImage& toolbar_image) {
  if (toolbar_image.isNull()) return {};
  const int height = toolbar_image.height();
  // An image more than one and a half times as wide as high is cut to its left half: 32 by 16
  // gives width 16, while 20 by 16 stays 20.
  const int width = toolbar_image.width() * 2 > height * 3 ? toolbar_image.width() / 2 : toolbar_image.width();
  QImage bitmap(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  // A new QImage holds undefined pixels until it is filled; white also shows through where the
  // toolbar image is transparent.
  bitmap.fill(Qt::white);
  {
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, toolbar_image);
  }
  // The bottom-left colour is the transparent one.
  const QColor transparent = bitmap.pixelColor(0, bitmap.height() - 1);
  // RGB32 has no alpha channel, so the format changes before pixels are cleared. The whole picture
  // is compared, so a pixel of the corner colour inside the drawing turns transparent too.
  QImage icon = bitmap.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x)
      if (icon.pixelColor(x, y) == transparent) icon.setPixelColor(x, y, Qt::transparent);
  return icon;
}

// Only the low 16 bits of wparam name the procedure, and lparam is read as a signed 32-bit number:
// 0x10005 and -1 give load ('Notebook Proc 5', -1). RunNotebookProc executes the result as script
// code.
std::string NotebookProcCode(std::intptr_t wparam, std::intptr_t lparam) {
  return "load ('Notebook Proc " + std::to_string(wparam & 0xFFFF) + "', " +
         std::to_string(static_cast<std::int32_t>(lparam)) + ")";
}

// "Orders Notebook for sales" becomes "Add New Orders": everything from " Notebook" on is dropped,
// and a caption without that word is used whole.
std::string AddNewCaption(const std::string& caption) {
  const std::size_t at = caption.find(" Notebook");
  return "Add New " + (at == std::string::npos ? caption : caption.substr(0, at));
}

// What an opening mode does besides building its section set.
struct TWorksheet::TOpening {
  bool icon = false;           // the window icon from the toolbar image
  bool accessibility = false;  // registered with the accessibility object
  bool refresh_menus = false;  // the main window's menus follow at once
  bool add_new = false;        // no close query, "Add New" caption, the add dialog's bar
  std::string add_new_text;    // the caption text for "Add New" (empty: the window's)
  // Open calls this once, when the window has its component and its automation object. The window
  // takes over the set it returns and deletes it in its destructor. A lambda may capture by
  // reference, as Open runs it before returning.
  std::function<TDataSectionSet*(TWorksheet& window, TWorksheetComponent& worksheet)> make_set;
};

QV_PUBLISH(TWorksheet) {
  p.Property("ModalResult", &TWorksheet::ModalResult);
  p.ReadOnly("FindMode", &TWorksheet::GetFindMode);
  p.Property("DetailMode", &TWorksheet::GetDetailMode, &TWorksheet::SetDetailMode);
  p.ReadOnly("ActiveGrid", &TWorksheet::GetActiveGrid);
  p.ReadOnly("Dirty", &TWorksheet::GetDirty);
  p.ReadOnly("HeaderObjectKey", &TWorksheet::HeaderObjectKey);
  p.ReadOnly("OperationsAllowed", [](const TWorksheet& w) { return static_cast<std::int32_t>(w.OperationsAllowed()); });
  p.ReadOnly("ComponentKey", &TWorksheet::ComponentKey);
  p.Property("HelpButtonContext", &TWorksheet::GetHelpButtonContext, &TWorksheet::SetHelpButtonContext);
  p.Property("MultiRowTabs", &TWorksheet::GetMultiRowTabs, &TWorksheet::SetMultiRowTabs);
  p.Property("RefocusOnActiveControl", &TWorksheet::GetRefocusOnActiveControl, &TWorksheet::SetRefocusOnActiveControl);
}

// Makes just the window; Open then adds the component, the automation object and the section set,
// in that order.
TWorksheet::TWorksheet(TQvConfiguration& configuration, int show_mode) : TBaseForm(&configuration, show_mode) {}

// ---- Construction ----

void TWorksheet::CreateFromKey(std::int32_t key) {
  TQvConfiguration& session = *Configuration();
  TQvComponent* built = session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, key, 1);
  if (!built) throw Exception("Was not able to create the worksheet with key " + std::to_string(key) + ".");
  worksheet_.reset(VerifyComponentClass<TWorksheetComponent>(built));
  TWorksheetComponent& worksheet = *worksheet_;
  const std::string mode =
      CheckedStartingMode(worksheet.StartingMode(), worksheet.GetAllowFind(), worksheet.GetAllowAdd());
  // The corrected mode is written into the component because NormalOpening reads it from there to
  // choose between the find set and the normal one.
  if (mode != worksheet.StartingMode()) SetPropValue(worksheet, "StartingMode", Variant(mode));
  setWindowTitle(QString::fromStdString(BuildCaption()));
  BuildReportsMenu();
}

// Turns ownership round: the automation object owns the window, and the window holds a counted
// reference to the object. The pair keeps itself alive until DetachAutomation drops that
// reference; the window then goes with the last outside one.
TWorksheet* TWorksheet::Adopt(std::unique_ptr<TWorksheet> owned) {
  TWorksheet* window = owned.get();
  ComPtr<TQvAutoObject> object =
      TQvAutoObject::CreateOwning(std::unique_ptr<TReflected>(owned.release()), &MakeMappedWrapper);
  // Runs the closing script when the object is freed. The destructor calls the same method, and
  // after_notebook_done_ lets the script run once at most.
  object->SetOnFree([window](TQvAutoObject&) { window->RunAfterNotebookCode(); });
  window->automation_ = object.Get();
  window->self_reference_ = std::move(object);
  AddOpenNotebook(window);
  return window;
}

// Withdraws a window whose opening failed. Clearing listed_visible_ before the hide keeps
// VisibleChanged from removing the window a second time, and released_ stops CMRelease and
// Activate from acting on it. DetachAutomation comes last because it can delete the window.
void TWorksheet::Abandon() {
  RemoveOpenNotebook(this);
  if (TEmbedding* main = MainWindow()) main->RemoveWindow(this);
  listed_visible_ = false;
  released_ = true;
  hide();
  if (Frame()) Frame()->hide();
  // The automation object frees the window unless a script still holds it.
  DetachAutomation();
}

// Links the set and the window both ways: the set calls back for caption changes and gets the
// automation object as its alias. Adopt therefore has to run first, or the alias would have no
// object to point to.
void TWorksheet::SetSectionSet(TDataSectionSet* set) {
  section_set_ = set;
  set->OnRefreshCaption = [this] { RefreshCaption(); };
  worksheet_->SetSectionSet(set);
  set->SetWorksheetAlias(automation_);
}

void TWorksheet::SetIconFromComponent() {
  const QImage* image = GetSmallToolbarImage(*worksheet_);
  if (!image || image->isNull()) return;
  setWindowIcon(QIcon(QPixmap::fromImage(WorksheetIconImage(*image))));
}

// The component is the script's self and the window its sender. The header grid may be null here,
// whereas the closing script is skipped without one.
void TWorksheet::RunBeforeNotebookCode() {
  TOvraEnvironment* environment = EnvironmentOf(Configuration());
  if (!environment || !worksheet_->BeforeNotebookCode()) return;
  TScriptCall call;
  call.self = worksheet_.get();
  call.event_name = "BeforeNotebookCode";
  call.sender = static_cast<TReflected*>(this);
  call.grid = section_set_ ? section_set_->GetHeaderGrid() : nullptr;
  call.script_name = "before notebook";
  environment->ExecuteProcProtected(worksheet_->BeforeNotebookCode(), call);
}

// The script runs between placing and showing, so its changes are made before ShowInMainWindow.
// Width and height are read beforehand: a script that alters the component's default size does not
// affect this opening.
void TWorksheet::PlaceRunShow(int show_mode) {
  const int width = worksheet_->DefaultWidth();
  const int height = worksheet_->DefaultHeight();
  PlaceInMainWindow(width, height, show_mode);
  RunBeforeNotebookCode();
  ShowInMainWindow(width, height, show_mode);
}

TWorksheet* TWorksheet::Open(TQvConfiguration& configuration, std::int32_t key, int show_mode,
                             const TOpening& opening) {
  return Open(std::unique_ptr<TWorksheet>(new TWorksheet(configuration, show_mode)), key, show_mode, opening);
}

// Until Adopt, the unique_ptr frees the window if something throws. Afterwards the automation
// object owns it, so the catch block has to undo the registration and call Abandon.
TWorksheet* TWorksheet::Open(std::unique_ptr<TWorksheet> owned, std::int32_t key, int show_mode,
                             const TOpening& opening) {
  owned->CreateFromKey(key);
  if (opening.icon) owned->SetIconFromComponent();
  TWorksheet* window = Adopt(std::move(owned));
  try {
    if (opening.accessibility)
      if (TEmbedding* main = window->MainWindow(); main && main->Accessibility())
        main->Accessibility()->AddForm(window);
    if (opening.add_new) {
      // An add dialog closes without the questions of WorksheetCloseQuery.
      window->SetCloseQueryEnabled(false);
      const std::string text =
          opening.add_new_text.empty() ? window->windowTitle().toStdString() : opening.add_new_text;
      window->setWindowTitle(QString::fromStdString(AddNewCaption(text)));
    }
    // The set needs the automation object from Adopt, while the accessible tree, the opening
    // script and the showing that follow need the set.
    window->SetSectionSet(opening.make_set(*window, *window->worksheet_));
    window->RebuildAccessibleTree();
    if (opening.refresh_menus)
      if (TEmbedding* main = window->MainWindow()) main->Steps().PostUpdateMenus();
    window->PlaceRunShow(show_mode);
    if (opening.add_new) {
      // Building the bar can expand the dialog to a binder, which refreshes the caption: the
      // dialog keeps its "Add New" one.
      const QString caption = window->windowTitle();
      window->BuildButtonBar();
      window->setWindowTitle(caption);
    }
  } catch (...) {
    // The form is taken out of accessibility before Abandon, since the window may no longer exist
    // after it.
    if (opening.accessibility)
      if (TEmbedding* main = window->MainWindow(); main && main->Accessibility())
        main->Accessibility()->RemoveForm(window);
    window->Abandon();
    throw;
  }
  return window;
}

namespace {
// The normal opening: the icon, accessibility and menus at once; the set in find mode only for
// a starting mode of exactly "FIND", though the rights check ignores case.
template <class TOpening>
TOpening NormalOpening() {
  TOpening opening;
  opening.icon = opening.accessibility = opening.refresh_menus = true;
  opening.make_set = [](TWorksheet& window, TWorksheetComponent& worksheet) {
    return worksheet.StartingMode() == "FIND" ? TDataSectionSet::CreateFind(&window, worksheet)
                                              : TDataSectionSet::CreateNormal(&window, worksheet);
  };
  return opening;
}
}  // namespace

TWorksheet* TWorksheet::CreateNormal(TQvConfiguration& configuration, std::int32_t worksheet_key, int show_mode) {
  return Traced("Opening Notebook %1(%2) for normal operation", {"<unknown>", worksheet_key},
                [&] { return Open(configuration, worksheet_key, show_mode, NormalOpening<TOpening>()); });
}

// Does the same for a window object the caller has already constructed. The caller gives it up
// even if the opening fails.
TWorksheet* TWorksheet::OpenNormal(std::unique_ptr<TWorksheet> window, std::int32_t key, int show_mode) {
  return Traced("Opening Notebook %1(%2) for normal operation", {"<unknown>", key},
                [&] { return Open(std::move(window), key, show_mode, NormalOpening<TOpening>()); });
}

// Opens with the find set whatever starting mode the component holds. The icon, the accessibility
// registration and the immediate menu refresh of the normal opening stay off.
TWorksheet* TWorksheet::CreateFind(TQvConfiguration& configuration, std::int32_t worksheet_key, int show_mode) {
  return Traced("Opening Notebook %1(%2) for find", {"<unknown>", worksheet_key}, [&] {
    TOpening opening;
    opening.make_set = [](TWorksheet& window, TWorksheetComponent& worksheet) {
      return TDataSectionSet::CreateFind(&window, worksheet);
    };
    return Open(configuration, worksheet_key, show_mode, opening);
  });
}

TWorksheet* TWorksheet::CreateForObject(TQvConfiguration& configuration, std::int32_t worksheet_key,
                                        std::int32_t object_key, std::int32_t object_kind, int show_mode) {
  return Traced("Opening Notebook %1(%2) with objectkey=%3 and objectkind=%4",
                {"<unknown>", worksheet_key, object_key, object_kind}, [&] {
                  // The sign of the key is dropped: -42 and 42 both open object 42, while the
                  // trace shows the key as given.
                  const std::int32_t key = object_key < 0 ? -object_key : object_key;
                  TOpening opening;
                  opening.make_set = [key, object_kind](TWorksheet& window, TWorksheetComponent& worksheet) {
                    return TDataSectionSet::CreateForObject(&window, worksheet, object_kind, key);
                  };
                  return Open(configuration, worksheet_key, show_mode, opening);
                });
}

TWorksheet* TWorksheet::CreateForRelation(TQvConfiguration& configuration, std::int32_t worksheet_key,
                                          std::int32_t relation_key, int show_mode) {
  return Traced("Opening Notebook %1(%2) with relationkey=%3", {"<unknown>", worksheet_key, relation_key}, [&] {
    TOpening opening;
    opening.make_set = [relation_key](TWorksheet& window, TWorksheetComponent& worksheet) {
      return TDataSectionSet::CreateForRelation(&window, worksheet, relation_key);
    };
    return Open(configuration, worksheet_key, show_mode, opening);
  });
}

TWorksheet* TWorksheet::CreateAddObject(TQvConfiguration& configuration, std::int32_t worksheet_key,
                                        const std::string& initial_name, int show_mode) {
  TWorksheet* window = Traced("Opening Notebook %1(%2) for AddObject with initalname=%3",
                              {"<unknown>", worksheet_key, initial_name}, [&] {
                                TOpening opening;
                                opening.add_new = true;
                                opening.make_set = [&initial_name](TWorksheet& window, TWorksheetComponent& worksheet) {
                                  return TDataSectionSet::CreateAddObject(&window, worksheet, initial_name);
                                };
                                return Open(configuration, worksheet_key, show_mode, opening);
                              });
  // Expanding waits until Open has finished, when the section set and the button bar exist.
  if (window->worksheet_->AutoMoreOnAdd()) window->ExpandToBinder();
  return window;
}

namespace {

// The data-entry component of `key`, built with no children.
std::unique_ptr<TDataEntryComponent> BuildDataEntry(TQvConfiguration& session, std::int32_t key) {
  TQvComponent* built = session.ComponentsConfig().BuildComponent(session, nullptr, nullptr, key, 0);
  if (!built) throw Exception("Was not able to create the worksheet with key " + std::to_string(key) + ".");
  return std::unique_ptr<TDataEntryComponent>(VerifyComponentClass<TDataEntryComponent>(built));
}

// Its child keys: the entry order read from the end, the worksheet's key last.
std::vector<std::int32_t> NavigationListOf(const TDataEntryComponent& entry) {
  // Both callers take keys.back() as the worksheet key; the check below keeps them from doing that
  // on an empty vector.
  std::vector<std::int32_t> keys = entry.GetChildKeys();
  if (keys.empty()) throw EWorksheetException(kNoDataEntryChildren);
  return keys;
}

}  // namespace

TWorksheet* TWorksheet::CreateDataEntry(TQvConfiguration& configuration, std::int32_t data_entry_key, int show_mode) {
  // Built ahead of the traced block because the trace text needs the component's name.
  std::unique_ptr<TDataEntryComponent> entry = BuildDataEntry(configuration, data_entry_key);
  return Traced("Opening DataEntry %1(%2)", {entry->ComponentName(), data_entry_key}, [&] {
    std::vector<std::int32_t> keys = NavigationListOf(*entry);
    // Read before make_set moves the vector into the section set.
    const std::int32_t worksheet_key = keys.back();
    TOpening opening;
    opening.make_set = [&](TWorksheet& window, TWorksheetComponent& worksheet) {
      TDataSectionSet* set = TDataSectionSet::CreateWithNavigation(&window, worksheet, std::move(keys));
      // The entry component is not needed once its keys are handed over, so it is freed as soon as
      // the set exists, before the window is shown.
      entry.reset();
      return set;
    };
    return Open(configuration, worksheet_key, show_mode, opening);
  });
}

TWorksheet* TWorksheet::CreateDataEntryNamed(TQvConfiguration& configuration, std::int32_t data_entry_key,
                                             const std::string& object_name, int show_mode) {
  std::unique_ptr<TDataEntryComponent> entry = BuildDataEntry(configuration, data_entry_key);
  TWorksheet* window =
      Traced("Opening DataEntry %1(%2) with objectname=%3", {entry->ComponentName(), data_entry_key, object_name}, [&] {
        std::vector<std::int32_t> keys = NavigationListOf(*entry);
        const std::int32_t worksheet_key = keys.back();
        TOpening opening;
        opening.add_new = true;
        // The caption comes from the data entry's text, not the worksheet's: the text "Orders
        // Notebook" gives "Add New Orders".
        opening.add_new_text = entry->Text();
        opening.make_set = [&](TWorksheet& window, TWorksheetComponent& worksheet) {
          TDataSectionSet* set =
              TDataSectionSet::CreateAddObjectWithNavigation(&window, worksheet, object_name, std::move(keys));
          entry.reset();
          return set;
        };
        return Open(configuration, worksheet_key, show_mode, opening);
      });
  // Keeps the "Add New" caption across MoreButtonClick, in case expanding the dialog refreshes it.
  const QString caption = window->windowTitle();
  window->MoreButtonClick();
  window->setWindowTitle(caption);
  return window;
}

// ---- Life cycle ----

TWorksheet::~TWorksheet() {
  // From here on RestoreSelfReference and Activate do nothing, so a call that comes back during
  // the teardown cannot take a new reference or make the window active again.
  destroying_ = true;
  // The closing script comes first, while the header grid and the component handed to it still
  // exist.
  RunAfterNotebookCode();
  TEmbedding* main = MainWindow();
  // A QPointer reads null if the frame is destroyed by one of the steps before its last use.
  QPointer<QMdiSubWindow> frame = Frame();
  if (frame) frame->hide();
  RemoveOpenNotebook(this);
  if (main) main->RemoveWindow(this);
  listed_visible_ = false;
  if (TOvraEnvironment* environment = EnvironmentOf(Configuration())) environment->CollectGarbage();
  FreeOwnedMenuItems();
  // The automation object no longer owns the window; one still held from outside goes with
  // the window's own reference below.
  if (automation_) automation_->SetOwnsObject(false);
  // The section set before the worksheet component: its grids still read the component.
  delete std::exchange(section_set_, nullptr);
  worksheet_.reset();
  // The main window is told to refresh its menus only while the application keeps running.
  if (!QCoreApplication::closingDown() && Configuration() && Configuration()->MainWindow())
    Configuration()->MainWindow()->DispatchSessionMessage(kSessionMessageMenus, 0);
  // PlaceInMainWindow turned off deletion on close, so the frame has to be removed here.
  // deleteLater puts that off to the event loop, when this window is no longer its child.
  if (frame) frame->deleteLater();
  automation_ = nullptr;
  // By now the object no longer owns the window, so dropping this reference cannot start a second
  // deletion.
  self_reference_.Reset();
  ReleaseObjectWrappers(this);
}

void TWorksheet::ReleaseSelfReference() { DetachAutomation(); }

// Undoes ReleaseSelfReference: takes a fresh reference from automation_ and links the set again.
// In between something else must hold the object, or the window has already gone with it.
void TWorksheet::RestoreSelfReference() {
  if (!automation_ || released_ || destroying_) return;
  self_reference_ = ComPtr<TQvAutoObject>(automation_);
  if (section_set_) section_set_->SetWorksheetAlias(automation_);
}

void TWorksheet::RunAfterNotebookCode() {
  if (after_notebook_done_) return;
  // Set before the tests below, so a second or nested call returns at once, even if the first one
  // found no script to run.
  after_notebook_done_ = true;
  TDataGrid* header = section_set_ && section_set_->HeaderSection() ? section_set_->GetHeaderGrid() : nullptr;
  if (!header || !worksheet_ || !worksheet_->AfterNotebookCode()) return;
  TOvraEnvironment* environment = EnvironmentOf(Configuration());
  if (!environment) return;
  TScriptCall call;
  call.self = worksheet_.get();
  call.event_name = "AfterNotebookCode";
  call.sender = static_cast<TReflected*>(this);
  call.grid = header;
  call.script_name = "after notebook";
  environment->ExecuteProcProtected(worksheet_->AfterNotebookCode(), call);
}

void TWorksheet::PlaceInMainWindow(int client_width, int client_height, int show_mode) {
  TBaseForm::PlaceInMainWindow(client_width, client_height, show_mode);
  // With this attribute Qt would delete the frame, and the window inside it, as soon as a close is
  // accepted. Here the references to the automation object decide when the window ends.
  if (QMdiSubWindow* frame = Frame()) frame->setAttribute(Qt::WA_DeleteOnClose, false);
}

void TWorksheet::ShowInMainWindow(int client_width, int client_height, int show_mode) {
  TBaseForm::ShowInMainWindow(client_width, client_height, show_mode);
  if (isVisible() && section_set_)
    if (TDataGrid* header = section_set_->GetHeaderGrid()) header->setFocus(Qt::OtherFocusReason);
  // The component is read here, after the opening script, so a script that changes these two
  // settings of the component takes effect.
  if (section_set_ && worksheet_) {
    section_set_->SetMultiRowTabs(worksheet_->MultiRowTabs());
    section_set_->RefocusOnActiveControl = worksheet_->RefocusOnActiveControl();
  }
  if (isVisible()) Activate();
}

// Answers whether the window may close. Designing and finding refuse with a message, dialog mode
// skips the question about unsaved changes, and otherwise CheckSaveChanges decides. Without a
// section set there is nothing to ask about.
bool TWorksheet::WorksheetCloseQuery() {
  if (!section_set_) return true;
  if (section_set_->IsBeingDesigned()) {
    ModalMessageDlg(kCloseRefusedDesigning, mtWarning, MsgDlgButton(mbOK));
    return false;
  }
  if (section_set_->CurrentlyFinding()) {
    ModalMessageDlg(kCloseRefusedFinding, mtWarning, MsgDlgButton(mbOK));
    return false;
  }
  return dialog_mode_ || section_set_->CheckSaveChanges(1);
}

// Whatever action the base form picks is replaced by caFree, so a close that got this far goes on
// to the release. Binder data is given up first, except while the application is shutting down.
void TWorksheet::FormClose(QObject* sender, TCloseAction& action) {
  if (!QCoreApplication::closingDown() && section_set_) section_set_->ReleaseBinderData();
  TBaseForm::FormClose(sender, action);
  action = TCloseAction::caFree;
}

void TWorksheet::closeEvent(QCloseEvent* event) {
  if (released_) {
    event->accept();
    return;
  }
  // Marks the component as closing for the length of this method. The destructor takes the mark
  // off on every way out, a refused close included.
  struct TClosing {
    TWorksheetComponent* worksheet;
    explicit TClosing(TWorksheetComponent* w) : worksheet(w) {
      if (worksheet) worksheet->SetClosing(true);
    }
    ~TClosing() {
      if (worksheet) worksheet->SetClosing(false);
    }
  } closing(worksheet_.get());
  // Reads and clears the mark set by Close, so an answer given beforehand counts for one close
  // event only.
  const bool answered = std::exchange(close_query_answered_, false);
  if (close_query_enabled_ && !answered && !WorksheetCloseQuery()) {
    event->ignore();
    return;
  }
  TCloseAction action = TCloseAction::caFree;
  FormClose(this, action);
  if (action == TCloseAction::caNone) {
    event->ignore();
    return;
  }
  if (action == TCloseAction::caMinimize) {
    event->ignore();
    if (Frame()) {
      Frame()->showMinimized();
    } else {
      showMinimized();
    }
    return;
  }
  // This handler still runs on the window, so the deletion has to wait: CMRelease is queued, and
  // Qt drops the queued call if the window is destroyed first.
  event->accept();
  // The release comes back through the event loop, as the window's own message.
  QMetaObject::invokeMethod(
      this, [this] { CMRelease(); }, Qt::QueuedConnection);
}

void TWorksheet::DetachAutomation() {
  // The section set's links to the automation object count on it: they go with the window's
  // own reference, so that the object's last reference is an outside one.
  if (section_set_) section_set_->SetWorksheetAlias(nullptr);
  // Can delete the window, so no member is touched after it. Abandon and CMRelease end with
  // DetachAutomation for the same reason.
  self_reference_.Reset();
}

void TWorksheet::CMRelease() {
  // Two accepted closes can queue two releases; the second finds the flag set and returns.
  if (released_) return;
  released_ = true;
  // The window before this one in z-order (else the one after it) comes to the front.
  if (TEmbedding* main = MainWindow(); main && main->MdiArea && Frame()) {
    // Stacking order runs from the bottom window to the top one. With A, B, this window and C, the
    // search tries B, then A, then C, and passes over hidden ones.
    QList<QMdiSubWindow*> order = main->MdiArea->subWindowList(QMdiArea::StackingOrder);
    const qsizetype at = order.indexOf(Frame());
    QMdiSubWindow* next = nullptr;
    for (qsizetype i = at - 1; i >= 0 && !next; --i)
      if (order[i]->isVisible()) next = order[i];
    for (qsizetype i = at + 1; i < order.size() && !next; ++i)
      if (order[i]->isVisible()) next = order[i];
    if (next && next->widget()) main->MdiArea->setActiveSubWindow(next);
  }
  // Hiding leads through HideToParent to VisibleChanged, which takes the window off the main
  // window's list.
  hide();
  if (Frame()) Frame()->hide();
  DetachAutomation();
}

// Closing the frame makes Qt close the widget inside it, so closeEvent decides in both cases.
void TWorksheet::CloseForm() {
  if (QMdiSubWindow* frame = Frame())
    frame->close();
  else
    close();
}

bool TWorksheet::CloseQuery() { return !close_query_enabled_ || WorksheetCloseQuery(); }

// Closes without asking, for a caller that already has the answer. The mark is cleared again in
// case no close event arrived to use it up. Writing the member after CloseForm works because
// closeEvent only queues the release.
void TWorksheet::Close() {
  close_query_answered_ = true;
  CloseForm();
  close_query_answered_ = false;
}

// listed_visible_ remembers whether the window is on the main window's list, so repeated show or
// hide events change nothing. A released window is not listed again.
void TWorksheet::VisibleChanged(bool visible) {
  TEmbedding* main = MainWindow();
  if (visible && !listed_visible_ && !released_) {
    listed_visible_ = true;
    if (main) main->AddWindow(this);
    if (section_set_) section_set_->EnterFirstTab();
  } else if (!visible && listed_visible_) {
    listed_visible_ = false;
    if (main) main->RemoveWindow(this);
  }
}

bool TWorksheet::event(QEvent* event) {
  switch (event->type()) {
    // ShowToParent and HideToParent follow the window's own state. Show also comes when the frame
    // or the main window reappears, which is no reason to list the window anew.
    case QEvent::ShowToParent: {
      const bool handled = TBaseForm::event(event);
      VisibleChanged(true);
      return handled;
    }
    case QEvent::HideToParent: {
      const bool handled = TBaseForm::event(event);
      VisibleChanged(false);
      return handled;
    }
    case QEvent::Show: {
      const bool handled = TBaseForm::event(event);
      if (section_set_) {
        section_set_->RealignSections();
        if (TDataGrid* header = section_set_->GetHeaderGrid()) header->setFocus(Qt::OtherFocusReason);
      }
      return handled;
    }
    // A title changed from anywhere lands here, so the window list and the main window's title
    // also follow captions set while the notebook opens.
    case QEvent::WindowTitleChange: {
      const bool handled = TBaseForm::event(event);
      if (TEmbedding* main = MainWindow()) {
        main->RenameWindowListEntry(this);
        main->UpdateNotebookTitle();
      }
      return handled;
    }
    case QEvent::WindowActivate: {
      const bool handled = TBaseForm::event(event);
      Activate();
      return handled;
    }
    default: return TBaseForm::event(event);
  }
}

// ---- Activation ----

bool TWorksheet::IsActiveNotebook() const { return Configuration() && ActiveNotebook(*Configuration()) == this; }

void TWorksheet::Activate() {
  if (released_ || destroying_ || !Configuration()) return;
  // Read before SetActiveNotebook changes the answer. It limits the menu refresh below to a real
  // change of notebook.
  const bool was_active = IsActiveNotebook();
  SetActiveNotebook(this);
  if (section_set_) {
    section_set_->ActivateGrids();
    section_set_->ActivateSectionLook();
  }
  // The grids of the session's other notebooks are switched off, so that one notebook at a time
  // has active grids.
  for (TWorksheet* other : SessionNotebooks(*Configuration()))
    if (other != this && other->section_set_) other->section_set_->DeactivateGrids();
  if (TEmbedding* main = MainWindow()) {
    main->NotebookActivated(this);
    if (!was_active) main->Steps().PostUpdateMenus();
  }
}

// ---- Messages ----

void TWorksheet::RunNotebookProc(const TMessage& message) {
  TOvraEnvironment* environment = EnvironmentOf(Configuration());
  if (!environment) return;
  const std::string code = NotebookProcCode(message.wparam, message.lparam);
  // Unlike in the before and after scripts, self and event_name keep their defaults: this code
  // comes from a message and is no event of the component.
  TScriptCall call;
  call.sender = static_cast<TReflected*>(this);
  call.grid = section_set_ ? section_set_->GetHeaderGrid() : nullptr;
  call.script_name = "message code in active worksheet";
  environment->ExecuteCodeProtected(code, call);
}

// Sorts messages by number. The edit range is tested before the section set's, so edit commands
// reach the base form however the two ranges lie. What falls outside the section set's range also
// goes to the base form, the rest to the set.
void TWorksheet::Dispatch(TMessage& message) {
  if (message.msg == kMsgNotebookProc) {
    RunNotebookProc(message);
    return;
  }
  // Session messages count from kMsgPrivateBase, so it is subtracted before passing them on. With
  // no main window the indicator is dropped.
  if (message.msg == kMsgFindModeIndicator || message.msg == kMsgDetailIndicator ||
      message.msg == kMsgModifiedIndicator) {
    // The notebook's indicators are the main window's.
    if (Configuration() && Configuration()->MainWindow())
      Configuration()->MainWindow()->DispatchSessionMessage(static_cast<int>(message.msg - kMsgPrivateBase),
                                                            static_cast<int>(message.wparam));
    return;
  }
  if (message.msg >= kFirstEditCommand && message.msg <= kLastEditCommand) {
    TBaseForm::Dispatch(message);
    return;
  }
  if (message.msg < kMsgFirstSectionSet || message.msg > kMsgLastSectionSet) {
    TBaseForm::Dispatch(message);
    return;
  }
  if (!section_set_)
    throw EWorksheetException("Message " + std::to_string(message.msg) + " passed to nil Active Section Set.");
  section_set_->Dispatch(message);
}

// ---- Published state ----

bool TWorksheet::GetFindMode() const { return !section_set_ || section_set_->FindMode(); }
bool TWorksheet::GetDetailMode() const { return section_set_ && section_set_->GetDetailMode(); }
void TWorksheet::SetDetailMode(bool on) {
  if (section_set_) section_set_->SetDetailMode(on);
}

// Falls back from the section's active grid to its header grid, so null means there is no active
// section or it has neither grid.
TDataGrid* TWorksheet::GetActiveGrid() const {
  TDataSection* section = section_set_ ? section_set_->GetActiveDataSection() : nullptr;
  if (!section) return nullptr;
  return section->ActiveGrid() ? section->ActiveGrid() : section->HeaderGrid();
}

bool TWorksheet::GetDirty() const { return section_set_ && section_set_->GetDirty(); }

std::int32_t TWorksheet::HeaderObjectKey() const {
  TDataSection* header = section_set_ ? section_set_->HeaderSection() : nullptr;
  return header ? GetPropValue(*header, "HeaderObjectKey").ToInt() : 0;
}

std::int32_t TWorksheet::ComponentKey() const { return worksheet_ ? worksheet_->ComponentKey() : 0; }

// While a help button is set, the number lives in its HelpContext property; help_button_value_
// serves only without one. SetHelpButton carries the stored number over, so a context of 5 set
// before there is a button appears on the button later.
int TWorksheet::GetHelpButtonContext() const {
  return help_button_ ? help_button_->property("HelpContext").toInt() : help_button_value_;
}

void TWorksheet::SetHelpButtonContext(int context) {
  if (help_button_)
    help_button_->setProperty("HelpContext", context);
  else
    help_button_value_ = context;
}

void TWorksheet::SetHelpButton(QAbstractButton* button) {
  help_button_ = button;
  if (button) button->setProperty("HelpContext", help_button_value_);
}

bool TWorksheet::GetMultiRowTabs() const { return section_set_ && section_set_->GetMultiRowTabs(); }
void TWorksheet::SetMultiRowTabs(bool on) {
  if (section_set_) section_set_->SetMultiRowTabs(on);
}
bool TWorksheet::GetRefocusOnActiveControl() const { return !section_set_ || section_set_->RefocusOnActiveControl; }
void TWorksheet::SetRefocusOnActiveControl(bool on) {
  if (section_set_) section_set_->RefocusOnActiveControl = on;
}

// Without the tabs, the header's permissions answer alone. With them, find still comes from the
// header, but update, delete and add are joined over the visited grids: one grid that allows
// deleting is enough to set the bit.
TDataOperationsSet TWorksheet::GetAllowedOperations(bool include_tabs) const {
  if (!worksheet_ || !section_set_) return 0;
  const THeaderPermissions& header = section_set_->HeaderPermissions();
  TDataOperationsSet out = 0;
  const auto add = [&out](bool on, TDataOperations operation) {
    if (on) out |= DataOperationBit(operation);
  };
  add(header.Find, TDataOperations::oaFindAllowed);
  if (!include_tabs) {
    add(header.Update, TDataOperations::oaUpdateAllowed);
    add(header.Delete, TDataOperations::oaDeleteAllowed);
    add(header.Add, TDataOperations::oaAddAllowed);
    return out;
  }
  section_set_->ForEachGrid(true, [&](TGridManager& grid) {
    if (const TGridComponent* component = grid.GridComponent()) {
      add(component->AllowUpdate(), TDataOperations::oaUpdateAllowed);
      add(component->AllowDelete(), TDataOperations::oaDeleteAllowed);
      add(component->AllowAdd(), TDataOperations::oaAddAllowed);
    }
    return true;
  });
  return out;
}

// ---- Caption ----

std::string TWorksheet::BuildCaption() const {
  const std::string caption = worksheet_ ? StripAmpersands(worksheet_->Text()) : std::string();
  TQvConfiguration* session = Configuration();
  if (!session) return caption;
  // Collects the connected databases, then removes the session's main and configuration ones,
  // matched without case by name and by the QueryObjectName form of it. Only if something is left
  // does the caption name a database; with just those two connected it stays the plain text.
  std::vector<std::string> names;
  TSession& databases = session->BDESession();
  for (int i = 0; i < databases.DatabaseCount(); ++i)
    if (databases.Databases(i)->Connected()) names.push_back(databases.Databases(i)->DatabaseName());
  const auto drop = [&names](const std::string& name) {
    names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); }),
                names.end());
  };
  TQvDatabase* main = session->DataDatabase() ? session->DataDatabase() : session->ActiveDatabase();
  for (TQvDatabase* standard : {main, session->ConfigDatabase()})
    if (standard) {
      drop(standard->DatabaseName());
      drop(QueryObjectName(standard->DatabaseName()));
    }
  if (names.empty()) return caption;
  // The header grid's server goes before the active database. If its database is "qv96_sales", the
  // text "Orders Notebook" becomes "Orders Notebook for sales".
  std::string database;
  TDataGrid* header = section_set_ ? section_set_->GetHeaderGrid() : nullptr;
  TDBServer* server = header && header->Dataset() ? header->Dataset()->Server() : nullptr;
  if (server)
    database = server->DatabaseName();
  else if (session->ActiveDatabase())
    database = session->ActiveDatabase()->DatabaseName();
  return caption + " for " + DatabaseDisplayName(database);
}

void TWorksheet::RefreshCaption() {
  if (!section_set_) return;
  std::string caption = BuildCaption();
  TDataGrid* header = section_set_->GetHeaderGrid();
  // No record is named in query state or when the current index is negative. Otherwise a record
  // called "Smith" turns "Orders Notebook" into "Orders Notebook - Smith"; an empty name adds
  // nothing.
  if (header && header->State() != gmQuery && header->GetCurrentRecord() >= 0) {
    const std::string name = StripAmpersands(header->GetRecordName(header->GetCurrentRecord()));
    if (!name.empty()) caption += " - " + name;
  }
  setWindowTitle(QString::fromStdString(caption));
  // Qt sends no title change event when the text stays the same, so the list entry and the main
  // window's title are updated here as well.
  if (TEmbedding* main = MainWindow()) {
    main->RenameWindowListEntry(this);
    main->UpdateNotebookTitle();
  }
}

void TWorksheet::DestroyUnusedTabs() {
  if (section_set_) section_set_->DestroyUnusedTabs();
}

// ---- Edit commands, zoom, wheel ----

TGridManager* TWorksheet::FocusedGrid() const {
  // Only the grid itself or its viewport counts. With the focus in another child widget, such as
  // an editor placed in the viewport, the answer is null and the edit command goes to the base
  // form.
  QWidget* focused = GetFocusedControl();
  if (auto* grid = dynamic_cast<TGridManager*>(focused)) return grid;
  // The grid's viewport takes the focus for it.
  if (focused)
    if (auto* grid = dynamic_cast<TGridManager*>(focused->parentWidget()); grid && focused == grid->viewport())
      return grid;
  return nullptr;
}

// Goes to the focused grid if there is one, else to the base form; the four edit commands below
// choose in the same way.
void TWorksheet::EditCut() {
  if (TGridManager* grid = FocusedGrid())
    grid->CutToClipboard();
  else
    TBaseForm::EditCut();
}

void TWorksheet::EditCopy() {
  if (TGridManager* grid = FocusedGrid())
    grid->CopyToClipboard();
  else
    TBaseForm::EditCopy();
}

void TWorksheet::EditPaste() {
  if (TGridManager* grid = FocusedGrid())
    grid->PasteFromClipboard();
  else
    TBaseForm::EditPaste();
}

void TWorksheet::EditDelete() {
  if (TGridManager* grid = FocusedGrid())
    grid->ClearSelection();
  else
    TBaseForm::EditDelete();
}

void TWorksheet::EditSelectAll() {
  if (TGridManager* grid = FocusedGrid())
    grid->SelectAll();
  else
    TBaseForm::EditSelectAll();
}

// The grids get the value held between 20 and 500, so 10 percent scales them to 20; the base form
// receives it as passed.
void TWorksheet::SetZoom(int percent) {
  if (section_set_) section_set_->ScaleGrids(std::clamp(percent, 20, 500));
  TBaseForm::SetZoom(percent);
}

// Passes the event to the grid's viewport, where a Qt scroll area takes its wheel input. The
// answer is true as soon as there is a grid, whether or not it scrolled.
bool TWorksheet::HandleWheel(QWheelEvent& event) {
  TDataGrid* grid = GetActiveGrid();
  if (!grid) return false;
  QCoreApplication::sendEvent(grid->viewport(), &event);
  return true;
}

// ---- Routing ----

TMenuInputs TWorksheet::MenuInputs(bool from_edit_popup) const {
  TMenuInputs inputs = TBaseForm::MenuInputs(from_edit_popup);
  if (!section_set_) return inputs;
  TDataSectionSet& set = *section_set_;
  inputs.has_section_set = true;
  inputs.has_active_section = set.ActiveSection() != nullptr;
  TDataGrid* header = set.GetHeaderGrid();
  inputs.has_header_grid = header != nullptr;
  inputs.find_mode = set.FindMode();
  inputs.designing = set.IsBeingDesigned();
  inputs.finding = set.CurrentlyFinding();
  TDataGrid* grid = GetActiveGrid();
  inputs.has_grid = grid != nullptr;
  inputs.section_count = set.GetNumberSections();
  inputs.binder_count = set.GetBinderCount();
  inputs.has_tab_components = set.GetTabs().Count() > 1;
  inputs.tab_number = set.GetBinderCount() > 0 ? set.GetTabNumber() : 0;
  inputs.detail_mode = set.GetDetailMode();
  inputs.dirty = set.GetDirty();
  inputs.binder_refresh_pending = set.BinderRefreshPending();
  inputs.allowed = MenuOperations(GetAllowedOperations(false));
  // The header's rights hold for the header grid and when no grid is active. Another grid starts
  // again from 0 and collects its own rights, the delete right from its component.
  inputs.grid_allowed = inputs.allowed;
  if (grid && grid != header) {
    inputs.grid_allowed = 0;
    if (grid->AllowFind()) inputs.grid_allowed |= oaFindAllowed;
    if (grid->AllowUpdate()) inputs.grid_allowed |= oaUpdateAllowed;
    if (grid->AllowAdd()) inputs.grid_allowed |= oaAddAllowed;
    if (grid->GridComponent() && grid->GridComponent()->AllowDelete()) inputs.grid_allowed |= oaDeleteAllowed;
  }
  if (grid) {
    inputs.grid_in_query_state = grid->State() == gmQuery;
    const bool filtered = grid->Dataset() && !grid->Dataset()->GetUserFilter().empty();
    inputs.grid_user_filter = filtered;
    inputs.record.known = grid->Dataset() != nullptr;
    if (inputs.record.known) {
      inputs.record.current = grid->GetCurrentRecord();
      inputs.record.count = grid->GetRecordCount();
      inputs.record.raw_count = inputs.record.count;
      // A stored record goes only with the delete right its data set read; a new one can
      // always be given up.
      const int current = inputs.record.current;
      // The range is tested before the record is looked up: with a current index of -1, or one
      // past the count, record_can_delete keeps its default.
      if (current >= 0 && current < inputs.record.count)
        inputs.record_can_delete = !grid->GetRecordStored(current) ||
                                   (grid->Dataset()->GetPermissions(current) & kRecordDeletePermission) != 0;
    }
    // During a find the menus see no focused control, whatever the base form reported.
    if (inputs.finding) inputs.focused = TFocusedControl();
  }
  return inputs;
}

void TWorksheet::EnterDesignMode() {
  TDataGrid* grid = GetActiveGrid();
  if (!grid) throw Exception("The notebook has no grid to design.");
  // Success is read back from the grid. Only once the mode has really started is the form taken
  // out of accessibility, so a failed start leaves it registered.
  grid->SetNotebookDesignMode(true);
  if (!grid->GetNotebookDesignMode()) throw Exception("The design mode did not start.");
  // A notebook in design mode is no form a screen reader works in.
  if (TEmbedding* main = MainWindow(); main && main->Accessibility()) main->Accessibility()->RemoveForm(this);
}

// Index 0 stands for the header grid, and the tabs count from 1; a tab that has no grid yet is
// passed over. Open calls this once the set exists, LeaveDesignMode after registering the form
// again.
void TWorksheet::RebuildAccessibleTree() {
  RebuildAccessibleChildren(this);
  if (!section_set_) return;
  RebindAccessibleGrid(this, 0, section_set_->GetHeaderGrid());
  // Tabs whose grids were made while the notebook opened.
  for (int tab = 1; tab < section_set_->GetTabCount(); ++tab)
    if (TDataGrid* grid = section_set_->GetTabGrid(tab)) RebindAccessibleGrid(this, tab, grid);
}

void TWorksheet::LeaveDesignMode() {
  if (!section_set_) return;
  // The grids are gathered first and switched afterwards, so the walk over them is finished before
  // one of them changes.
  std::vector<TDataGrid*> designed;
  section_set_->ForEachGrid(true, [&designed](TGridManager& grid) {
    if (auto* data = dynamic_cast<TDataGrid*>(&grid); data && data->GetNotebookDesignMode()) designed.push_back(data);
    return true;
  });
  for (TDataGrid* grid : designed) grid->SetNotebookDesignMode(false);
  // The form is registered again only if a grid was in design mode, as the counterpart to the
  // removal in EnterDesignMode. Otherwise a form that is still registered would be added a second
  // time.
  if (!designed.empty())
    if (TEmbedding* main = MainWindow(); main && main->Accessibility()) {
      main->Accessibility()->AddForm(this);
      RebuildAccessibleTree();
    }
}

// Needs a design host whose form editor is not active; without a host the answer is false.
bool TWorksheet::DesignModePossible() const { return DesignModeHost() && !DesignModeHost()->FormEditorActive(); }

// The published getters fall back to a default when there is no section set; importing, like
// CreateScript below, throws instead.
void TWorksheet::ImportIntoActiveGrid() {
  if (!section_set_) throw EWorksheetException("The notebook has no section set.");
  section_set_->StartImport(Variant(true));
}

std::string TWorksheet::CreateScript(int flags) {
  if (!section_set_) throw EWorksheetException("The notebook has no section set.");
  return section_set_->CreateScript(static_cast<unsigned>(flags));
}

}  // namespace qv
