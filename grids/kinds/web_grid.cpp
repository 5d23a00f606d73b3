/*
 * Shows a grid's address column through a browser form that takes the grid's place in detail
 * display. The dataset's listeners refill the form's address list, and moving to a record sends
 * its address to the browser. In the other direction the form calls back to store an address as a
 * new record or to switch the display. Without an address column the detail display falls back to
 * TColumnGrid's, and form_ may be null at any time, so it is tested before use.
 */
#include "grids/kinds/web_grid.h"

#include <QAction>
#include <QMenu>

#include "config/component_classes.h"
#include "controls/web_grid_face.h"
#include "foundation/program_errors.h"
#include "grids/flag_scope.h"
#include "platform/rtl/text.h"

namespace qv {

QV_PUBLISH(TWebGrid) {}

TWebGrid::TWebGrid(std::unique_ptr<TGridComponent> component) : TColumnGrid(std::move(component)) {
  // The static runs the installation once, when the first web grid is made. The dynamic_cast also
  // accepts classes derived from TWebGrid.
  static const bool installed = [] {
    SetWebGridTest([](const TGridManager& grid) { return dynamic_cast<const TWebGrid*>(&grid) != nullptr; });
    return true;
  }();
  (void)installed;
  FindColumns();
  if (ColumnsFound()) {
    SetDisplayMode(dmDetail);
    address_editor_ = EditorOfColumn(address_);
  }
}

TWebGrid::~TWebGrid() {
  // The listeners capture this grid, so they must be gone before it is.
  RemoveListeners();
  if (form_) {
    form_->FreeBrowser();
    delete form_.data();
  }
}

bool TWebGrid::SetColumnIndexes() {
  address_ = GetColumnIndex("name");
  if (address_ < 0) address_ = GetColumnIndex("url");
  if (address_ >= 0) return true;
  // address_ is negative here, which FillUrlList and SaveUrl test before they touch a cell.
  ReportConfigurationError(Session(), "TWebGrid.SetColumnIndexes: name/url column not found");
  return false;
}

void TWebGrid::RemoveListeners() {
  if (TDataSetComponent* data = Dataset()) {
    // A cookie of 0 means not registered, so calling this twice, or before any registration, does
    // nothing.
    if (data_cookie_) data->RemoveDataListener(data_cookie_);
    if (refresh_cookie_) data->RemoveRefreshListener(refresh_cookie_);
  }
  data_cookie_ = refresh_cookie_ = 0;
}

void TWebGrid::AddDatasetListeners() {
  TColumnGrid::AddDatasetListeners();
  // Dropping the earlier registrations first keeps a repeated call from filling the list twice for
  // one change.
  RemoveListeners();
  if (TDataSetComponent* data = Dataset()) {
    data_cookie_ = data->AddDataListener([this](TDataSetComponent&, int, int) { FillUrlList(); });
    refresh_cookie_ = data->AddRefreshListener([this](TDataSetComponent&) { FillUrlList(); });
  }
}

void TWebGrid::NavigateTo(const std::string& address) {
  if (form_) form_->Navigate(address);
}

void TWebGrid::SetupDetailLayout(QWidget* container) {
  if (!ColumnsFound()) {
    TColumnGrid::SetupDetailLayout(container);
    return;
  }
  if (Row() == RowCount() - 1) AddRow();
  // From here on the work is done once: a second pass would make another form and another menu
  // item. The row step above runs on each call.
  if (detail_set_up_) return;
  container_ = container ? container : parentWidget();
  if (!container_) container_ = InternalScroll()->Content();
  // The container is the form's parent and may delete it, which is why form_ is a QPointer.
  form_ = new TWebForm(container_);
  form_->OnSaveURL = [this](const std::string& address) { SaveUrl(address); };
  form_->SetToggleHandler([this] { ToggleWebView(); });
  form_->SetHostControl(container_);
  if (QMenu* menu = CellMenu()) {
    menu->addSeparator();
    QAction* item = menu->addAction(QStringLiteral("Detail View..."));
    item->setObjectName(QStringLiteral("DetailView"));
    connect(item, &QAction::triggered, this, [this] { ToggleWebView(); });
  }
  detail_set_up_ = true;
  // Listener calls that came before the form existed did nothing, so the list is filled here.
  FillUrlList();
  UpdateBookmarkButton();
}

void TWebGrid::HideDetail() {
  if (!ColumnsFound()) {
    TColumnGrid::HideDetail();
    return;
  }
  // Only the panel is hidden; the form and its browser are kept for the next ShowDetail.
  if (form_) form_->SetPanelVisible(false);
}

void TWebGrid::PopulateDetail(int record, TColumnComponent* column) {
  if (!ColumnsFound()) {
    TColumnGrid::PopulateDetail(record, column);
    return;
  }
  // SaveUrl adds a row while saving_url_ is set; navigating then would replace the page whose
  // address is being saved.
  if (saving_url_ || !form_) return;
  if (Row() == RowCount() - 1) AddRow();
  if (State() == gmQuery) {
    // The query state has no record to show: the box is emptied and the empty address loads the
    // blank page.
    form_->URLEdit->setEditText(QString());
    form_->Navigate(std::string());
    return;
  }
  form_->Navigate(GetAsString(address_, GetCurrentRecord()));
}

void TWebGrid::FlushDetailControls() {
  if (!ColumnsFound()) {
    TColumnGrid::FlushDetailControls();
    return;
  }
  UpdateBookmarkButton();
}

void TWebGrid::ShowDetail(TGMDisplayMode previous) {
  if (!ColumnsFound()) {
    TColumnGrid::ShowDetail(previous);
    return;
  }
  // The previous mode is put back while the open cell edit is posted. If posting fails, the grid
  // simply stays in that mode, with nothing hidden yet.
  SetDisplayModeValue(previous);
  if (previous == dmTabular && !PostCellEdit()) return;
  SetDisplayModeValue(dmDetail);
  hide();
  SetupDetailLayout(nullptr);
  if (form_) form_->SetPanelVisible(true);
  PopulateDetail(GetCurrentRecord(), nullptr);
  // When the form sits inside the scroll box's content, hiding the scroll box would hide the form
  // too.
  if (container_ != InternalScroll()->Content()) InternalScroll()->hide();
}

bool TWebGrid::StoreDetailEdits(TColumnComponent* column, bool use_previous, bool quiet) {
  if (!ColumnsFound()) return TColumnGrid::StoreDetailEdits(column, use_previous, quiet);
  // The browser page holds no record edits, so there is nothing to store and nothing that could
  // fail.
  return true;
}

void TWebGrid::RealignDetail() {
  TColumnGrid::RealignDetail();
  if (!form_) return;
  form_->WebFooterPanel->updateGeometry();
  if (IBrowserView* browser = form_->GetBrowser())
    if (QWidget* widget = browser->Widget()) widget->updateGeometry();
}

void TWebGrid::FocusDetailControl(bool force) {
  if (!ColumnsFound()) TColumnGrid::FocusDetailControl(force);
}

void TWebGrid::SetInsertAllowed(bool on) {
  if (on == CanAdd) return;
  TColumnGrid::SetInsertAllowed(on);
  UpdateBookmarkButton();
}

void TWebGrid::SetState(TGMState state) {
  // The state must change first, because UpdateBookmarkButton reads State().
  TColumnGrid::SetState(state);
  UpdateBookmarkButton();
  if (state == gmQuery && GetDisplayMode() == dmDetail) NavigateTo("about:blank");
}

void TWebGrid::InitialShow() {
  // The grid is made, and its detail laid out, before the notebook gives it its page: the form
  // moves onto the page, and in detail display takes the grid's place there.
  if (form_ && parentWidget() && container_ != parentWidget()) {
    container_ = parentWidget();
    form_->SetHostControl(container_);
  } else {
    // The form already sits on the right page, or there is none; embedding again brings the
    // browser back.
    EmbedWebForm();
  }
  if (form_ && GetDisplayMode() == dmDetail) {
    hide();
    if (container_ != InternalScroll()->Content()) InternalScroll()->hide();
    form_->SetPanelVisible(true);
  }
  TColumnGrid::InitialShow();
}

void TWebGrid::EmbedWebForm() {
  if (form_) form_->EmbedPanels();
}

void TWebGrid::ToggleWebView() {
  if (GetDisplayMode() == dmTabular) {
    SetDisplayMode(dmDetail);
    if (form_) form_->SetPanelVisible(true);
  } else {
    SetDisplayMode(dmTabular);
  }
}

void TWebGrid::FillUrlList() {
  // In query state the list is left as it was.
  if (!form_ || State() == gmQuery || address_ < 0) return;
  form_->ClearUrlList();
  const int current = GetCurrentRecord();
  // Records "a", "" and "b" with the last one current give a list of a and b, a count of 2 and b
  // in the box.
  for (int record = 0; record < GetRecordCount(); ++record)
    form_->AddUrl(GetCellText(address_, record), record == current);
}

void TWebGrid::UpdateBookmarkButton() {
  if (form_) form_->Bookmark->setEnabled(State() == gmQuery || CanAdd);
}

void TWebGrid::SaveUrl(const std::string& address) {
  if (address_ < 0) return;
  if (TColumnComponent* column = GetColumnComponent(address_); column && column->ReadOnly()) return;
  TFlagScope saving(saving_url_, true);
  for (int record = 0; record < GetRecordCount(); ++record)
    if (SameText(GetCellText(address_, record), address)) return;
  if (!CanAdd) return;
  // The new record is appended after the others.
  const int record = GetRecordCount();
  // The index was read before the row is added: with five records, 0 to 4, the new one is 5.
  AddRow();
  SetAsString(address_, record, address);
}

}  // namespace qv
