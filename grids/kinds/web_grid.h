#pragma once
// The web grid: records of web addresses (bookmarks). Tabular display is an ordinary grid;
// detail display is the browser form, which shows the current record's address and whose Save
// URL button stores the address shown as a new record. The address column is the one named
// name, else the one named url. GUI thread only.

#include <QPointer>
#include <memory>
#include <string>

#include "grids/kinds/column_grid.h"
#include "grids/kinds/web_form.h"

namespace qv {

class TWebGrid : public TColumnGrid {
  QV_PUBLISHED(TWebGrid, TColumnGrid)

public:
  explicit TWebGrid(std::unique_ptr<TGridComponent> component);
  ~TWebGrid() override;

  bool SetColumnIndexes() override;
  int AddressColumn() const { return address_; }
  TWebForm* WebForm() const { return form_; }

  // Navigates the browser form, when there is one, to `address`.
  void NavigateTo(const std::string& address);
  // Adds a record holding `address` unless one holds it already (in any letter case), the
  // address column is read-only or the grid may not add records.
  void SaveUrl(const std::string& address);
  void ToggleWebView();
  // The address list: every record's non-empty address, the current one in the box.
  void FillUrlList();
  // Bookmark is enabled in query state and otherwise only while records may be added.
  void UpdateBookmarkButton();
  // Puts the form's panels back on the detail area and brings the browser back (after the
  // grid's window was made again).
  void EmbedWebForm();
  bool SavingUrl() const { return saving_url_; }

  void AddDatasetListeners() override;
  void SetupDetailLayout(QWidget* container) override;
  void HideDetail() override;
  void PopulateDetail(int record, TColumnComponent* column) override;
  void FlushDetailControls() override;
  void ShowDetail(TGMDisplayMode previous) override;
  bool StoreDetailEdits(TColumnComponent* column, bool use_previous, bool quiet) override;
  void RealignDetail() override;
  void FocusDetailControl(bool force) override;
  void SetInsertAllowed(bool on) override;
  void SetState(TGMState state) override;
  void InitialShow() override;

private:
  void RemoveListeners();

  int address_ = -1;
  TQvBaseControl* address_editor_ = nullptr;
  // Owned by the detail container as well, which may go first.
  QPointer<TWebForm> form_;
  QWidget* container_ = nullptr;
  bool detail_set_up_ = false;
  bool saving_url_ = false;
  TDataSetComponent::TCookie data_cookie_ = 0, refresh_cookie_ = 0;
};

}  // namespace qv
