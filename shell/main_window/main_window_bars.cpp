/*
 * Joins a main window and its bars in both directions: the window's steps are passed on to
 * TEmbeddingBars, and what the bars ask is answered by the window, its steps or the installed
 * services. FormCreated has to run first, as the steps that need the bars do nothing without them.
 * A menu build is a fixed sequence of ClearConfiguredMenus, BuildNotebooksMenu, BuildReportsMenu
 * and BuildCustomMenus, with application_ carried from the second to the last. The bars name
 * windows by identity number, which identities_ maps to guarded pointers.
 */
#include "shell/main_window/main_window_bars.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "config/components_config.h"
#include "config/data_config.h"
#include "config/qv_configuration.h"
#include "shell/bars/saved_report_menus.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_services.h"
#include "shell/window_message.h"

namespace qv {

namespace {

// Added to an item's Tag to form its message number: Tag 505 (0x1F9) gives 0x47E7 + 0x1F9 =
// 0x49E0, which is kCustomizeMessage.
constexpr std::uint32_t kCommandBase = 0x47E7;
constexpr std::uint32_t kReloadConfigurationMessage = 0x441C;
constexpr std::uint32_t kCustomizeMessage = 0x49E0;

// The window-list entry's sub-window in the MDI area, when it has one.
QMdiSubWindow* SubWindowOf(QWidget* form) {
  // The walk starts at the form itself, so a sub-window and a widget inside one both lead to the
  // nearest sub-window. A free-standing form gives null.
  for (QWidget* w = form; w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  return nullptr;
}

}  // namespace

TMainWindowBars::TMainWindowBars(TEmbedding& window) : window_(window) {}

TMainWindowBars::~TMainWindowBars() {
  // Set while the bars are still whole; the members are destroyed after this body, bars_ before
  // saved_reports_.
  if (bars_) bars_->SetDestroying(true);
}

void TMainWindowBars::FormCreated() {
  // The saved reports are made first because the bars' menus refer to them. The null tests make a
  // second call keep the existing objects.
  if (!saved_reports_) saved_reports_ = std::make_unique<TMainWindowSavedReports>(window_);
  if (!bars_) bars_ = std::make_unique<TEmbeddingBars>(&window_, *this);
}

void TMainWindowBars::ConnectSavedReports() {
  if (bars_ && saved_reports_) ConnectSavedReportMenus(bars_->BarManager(), saved_reports_->Reports());
}

void TMainWindowBars::ShowDesktopItems(bool desktop) {
  if (bars_) bars_->ShowDesktopItems(desktop);
}

void TMainWindowBars::EnableExitItem(bool enabled) {
  if (bars_) bars_->EnableExitItem(enabled);
}

void TMainWindowBars::ClearConfiguredMenus() {
  // Opens the build that BuildCustomMenus closes with EndMenuBuild; the steps between rely on that
  // bracket.
  if (bars_) bars_->BeginMenuBuild();
}

void TMainWindowBars::BuildNotebooksMenu(TQvComponent& application) {
  // Remembered for the two steps that follow, which get no component passed in. It is a plain
  // pointer, so the component has to live until BuildCustomMenus clears it.
  application_ = &application;
  if (bars_) bars_->WorksheetsMenuSetup(application);
}

void TMainWindowBars::BuildReportsMenu() {
  if (bars_ && application_) bars_->ReportsMenuSetup(*application_);
}

void TMainWindowBars::BuildCustomMenus() {
  if (!bars_) return;
  if (application_) bars_->CustomMenusSetup(*application_);
  application_ = nullptr;
  // Runs even when no component was remembered, so a build that was begun is also ended.
  bars_->EndMenuBuild();
  // Comes after the build has ended, when the new list sub-menus exist to be connected.
  ConnectSavedReports();
}

void TMainWindowBars::SetupSidebar() {
  if (!bars_) return;
  // The flags go in first so that the side bar is set up with the window's current ones.
  bars_->SetShowFlags(static_cast<std::uint32_t>(window_.ShowFlags));
  bars_->SetupSidebar();
}

void TMainWindowBars::ApplyShowFlags() {
  if (bars_) bars_->SetShowFlags(static_cast<std::uint32_t>(window_.ShowFlags));
}

void TMainWindowBars::AddNotebookItem(QWidget* form) {
  if (!form || !bars_) return;
  // Gives a new form its number, but the item's data comes from the window list: a form that is
  // not listed yet adds no item.
  const int identity = IdentityOf(form);
  for (const TNotebookWindowInfo& w : NotebookWindows())
    if (w.Identity == identity) bars_->AddActiveNotebookItem(w);
}

void TMainWindowBars::RemoveNotebookItem(QWidget* form) {
  if (!bars_) return;
  // Looks through the known pairs instead of calling IdentityOf, which would give an unknown form
  // a new number.
  for (const auto& [known, identity] : identities_)
    if (known == form) bars_->RemoveActiveNotebookItem(identity);
}

void TMainWindowBars::RefreshSidebarImages() {
  if (bars_) bars_->RefreshSidebarImages();
}

void TMainWindowBars::ShowCloseButton(bool visible) {
  if (!bars_) return;
  bars_->SetShowFlags(static_cast<std::uint32_t>(window_.ShowFlags));
  bars_->ShowCloseButton(visible);
}

void TMainWindowBars::DropActiveMenuState() {
  // An open pop-up of the window's bars closes when the window moves.
  if (QWidget* popup = QApplication::activePopupWidget(); popup && window_.isAncestorOf(popup)) popup->close();
}

void TMainWindowBars::TearDown() {
  if (bars_) bars_->TearDown();
}

bool TMainWindowBars::HandleMessage(TMessage& message) {
  if (!bars_) return false;
  if (message.msg == kReloadConfigurationMessage) {
    // The message counts as handled even when the reload returns early for want of a session.
    ReloadConfiguration();
    return true;
  }
  if (message.msg == kCustomizeMessage) {
    bars_->CustomizeBars();
    return true;
  }
  return false;
}

void TMainWindowBars::ReloadMenus() {
  if (bars_) bars_->ReloadMenus(window_.ApplicationComponent());
}

void TMainWindowBars::ReloadConfiguration() {
  TQvConfiguration* session = window_.Configuration();
  if (!session || !bars_) return;
  // Taken before the reload starts, so the second callback decides by the windows that were open
  // at that moment.
  const bool notebooks_open = std::any_of(window_.WindowList().begin(), window_.WindowList().end(),
                                          [](const TWindowListEntry& entry) { return entry.notebook && entry.form; });
  // Both callbacks hold references to locals of this method, so they must have run by the time the
  // call returns.
  bars_->ReloadConfiguration(
      window_.ApplicationComponent(),
      [&] {
        TQvComponentsConfig& config = session->ComponentsConfig();
        // Local changes are written out before the templates are read again, and once more after
        // MarkChanged.
        config.WriteLocalConfig(*session);
        window_.Steps().SelectCheckedDatabase();
        config.LoadComponentTemplates(*session, true);
        config.MarkChanged();
        config.WriteLocalConfig(*session);
      },
      [&] {
        session->DataConfig().Clear();
        // With a notebook open, the server tables and global datasets are left as they are; the
        // data configuration is cleared in either case.
        if (!notebooks_open) {
          session->DataConfig().ResetServerTables();
          session->DataConfig().LoadGlobalDatasets();
        }
        window_.RunStartupCode();
        window_.Steps().RebuildDatabasesMenu();
        window_.Steps().StartInactivityTimers();
        window_.Steps().PostUpdateMenus();
      });
  // The reload makes the list sub-menus anew, so the connections made for the old ones no longer
  // serve.
  ConnectSavedReports();
}

int TMainWindowBars::IdentityOf(QWidget* form) {
  if (!form) return 0;
  // Destroyed forms leave the list first. A new form at a reused address therefore does not
  // inherit the old number.
  std::erase_if(identities_, [](const auto& entry) { return entry.first.isNull(); });
  for (const auto& [known, identity] : identities_)
    if (known == form) return identity;
  // Numbers rise from 1 and are not given out again: with forms 1 and 2 known and 1 destroyed, the
  // next form gets 3. Zero stays free to mean no window.
  identities_.emplace_back(form, next_identity_);
  return next_identity_++;
}

QWidget* TMainWindowBars::FormOf(int identity) const {
  for (const auto& [known, id] : identities_)
    if (id == identity) return known.data();
  return nullptr;
}

// --- IEmbeddingBarsHost ----------------------------------------------------------------------

TQvConfiguration* TMainWindowBars::BarsSession() { return window_.Configuration(); }

void TMainWindowBars::DispatchCommand(TBarItem& sender) {
  // Items without a positive Tag carry no command and send nothing.
  if (sender.Tag() <= 0) return;
  TMessage message;
  message.msg = static_cast<std::uint32_t>(sender.Tag()) + kCommandBase;
  window_.Dispatch(message);
}

void TMainWindowBars::SelectCheckedDatabase() { window_.Steps().SelectCheckedDatabase(); }

// The window's own openers select the checked database again; selecting it twice changes
// nothing.
void TMainWindowBars::OpenWorksheet(std::int32_t worksheet_key) { window_.OpenWorksheet(worksheet_key, 0); }
void TMainWindowBars::CreateDataEntry(std::int32_t data_entry_key) { window_.OpenDataEntry(data_entry_key); }
void TMainWindowBars::ShowReportForm(std::int32_t key) { window_.OpenReportFormMenuItem(key); }
void TMainWindowBars::RunReportScript(std::int32_t key) { window_.OpenReportScriptMenuItem(key); }
void TMainWindowBars::ExecuteFile(std::int32_t file_key) { window_.ExecuteFile(file_key); }
void TMainWindowBars::RunMenuScript(TBarItemScript& script) { window_.RunMenuItemCode(script.Proc()); }

void TMainWindowBars::BringToFront() {
  window_.raise();
  window_.activateWindow();
}

std::vector<TNotebookWindowInfo> TMainWindowBars::NotebookWindows() {
  std::vector<TNotebookWindowInfo> out;
  for (const TWindowListEntry& entry : window_.WindowList()) {
    if (!entry.form) continue;
    TNotebookWindowInfo info;
    info.Identity = IdentityOf(entry.form);
    info.Caption = entry.caption;
    info.Notebook = entry.notebook;
    // isHidden tells whether the form itself was hidden; isVisible would also be false when just a
    // parent is not shown.
    info.Visible = !entry.form->isHidden();
    const QMdiSubWindow* sub = SubWindowOf(entry.form);
    // Inside the MDI area the surrounding sub-window carries the minimised state, not the form in
    // it.
    info.Minimized = (sub ? sub->isMinimized() : entry.form->isMinimized());
    out.push_back(info);
  }
  return out;
}

int TMainWindowBars::ActiveNotebookIdentity() {
  QWidget* active = nullptr;
  if (window_.MdiArea && window_.MdiArea->activeSubWindow()) active = window_.MdiArea->activeSubWindow()->widget();
  if (!active) return 0;
  // The active sub-window may hold a widget that is not in the window list; it gives 0 and gets no
  // number.
  for (const TWindowListEntry& entry : window_.WindowList())
    if (entry.form == active) return IdentityOf(active);
  return 0;
}

void TMainWindowBars::ActivateNotebookWindow(int identity) {
  QWidget* form = FormOf(identity);
  if (!form) return;
  if (QMdiSubWindow* sub = SubWindowOf(form)) {
    // Restored before it is activated, as activating alone would leave it an icon.
    if (sub->isMinimized()) sub->showNormal();
    if (window_.MdiArea) window_.MdiArea->setActiveSubWindow(sub);
    return;
  }
  if (form->isMinimized()) form->showNormal();
  form->raise();
  form->activateWindow();
}

void TMainWindowBars::CloseNotebookWindow(int identity) {
  QWidget* form = FormOf(identity);
  if (!form) return;
  // Closing the sub-window asks the form inside to close, so the form can still refuse.
  if (QMdiSubWindow* sub = SubWindowOf(form))
    sub->close();
  else
    form->close();
}

bool TMainWindowBars::UsesMiddleTier() {
  TQvConfiguration* session = window_.Configuration();
  return session && session->GetHasMiddleTier();
}

void TMainWindowBars::PostWindowMessageText(std::uint32_t msg, std::intptr_t wparam, const std::string& text) {
  PostWindowMessage(&window_, new TWindowMessageEvent(msg, wparam, 0, nullptr, text));
}

std::vector<std::string> TMainWindowBars::RecentItemCaptions() {
  std::vector<std::string> captions;
  for (const TEmbedding::TRecentItem& item : window_.RecentItems()) captions.push_back(item.Caption);
  return captions;
}

void TMainWindowBars::RecentItemClick(int index) { window_.dxRecentItemsClick(index); }

void TMainWindowBars::GlobalSearch(const std::string& text) {
  // Without an installed search service the text is dropped quietly.
  if (IGlobalSearch* search = MainWindowServices().GlobalSearch) search->Search(window_, text);
}

}  // namespace qv

namespace qv {

std::unique_ptr<IMainWindowSteps> MakeMainWindowBars(TEmbedding& window) {
  return std::make_unique<TMainWindowBars>(window);
}

}  // namespace qv
