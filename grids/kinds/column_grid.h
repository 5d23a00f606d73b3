#pragma once
// The grid kinds of the column-grid family and the small kinds beside it. Every kind is a data
// grid; it changes the standard grid only by replacing a few of its operations and by hooking
// handlers onto the field editors of columns it finds by name (their SourceColumnName).
//
//   TColumnGrid            finds its named columns at construction and again after a move
//   TDetailGrid            starts in detail display
//   TCalGrid               the tickler: default AfterField routines on four columns
//   TAddGrid               addresses: a zip code fills city, state, county and country
//   TAddRelatedEntityGrid  a new relation offers the related entity's address and phones
//
// GUI thread only.

#include <memory>
#include <string>

#include "grids/data_grid.h"

namespace qv {

class TQvBaseControl;

// A grid that keeps the display-column indexes (-1: missing) of the columns it needs.
class TColumnGrid : public TDataGrid {
  QV_PUBLISHED(TColumnGrid, TDataGrid)

public:
  // Data-grid construction; a subclass calls FindColumns at the end of its own constructor
  // (a virtual operation cannot reach it from here).
  explicit TColumnGrid(std::unique_ptr<TGridComponent> component);

  // Whether every named column was found at construction; the kind wires its behaviour only
  // then.
  bool ColumnsFound() const { return columns_found_; }
  // Looks the named columns up again; false when any is missing (each one is reported).
  virtual bool SetColumnIndexes() = 0;

protected:
  // ColumnsFound := SetColumnIndexes.
  void FindColumns() { columns_found_ = SetColumnIndexes(); }
  // The display column of `name`; a missing one is reported as "<kind>.SetColumnIndexes:
  // <label> column not found" and clears `all_found`.
  int LookupColumn(const char* kind, const std::string& name, const std::string& label, bool& all_found);
  // The field editor of display column `col` (made on first use); null when it has none of
  // the field editor kind.
  TQvBaseControl* EditorOfColumn(int col);
  // The indexes follow a dragged column.
  void ColumnMoved(int from_index, int to_index) override;

private:
  bool columns_found_ = false;
};

class TDetailGrid : public TDataGrid {
  QV_PUBLISHED(TDetailGrid, TDataGrid)

public:
  explicit TDetailGrid(std::unique_ptr<TGridComponent> component);
};

// The tickler grid: date_time, warning_number and warning_units run the configuration's
// routine "TicklerEventStatus" after the field, object_type_key "TicklerEventTypeAF", unless
// the column has an AfterField script of its own.
class TCalGrid : public TDataGrid {
  QV_PUBLISHED(TCalGrid, TDataGrid)

public:
  explicit TCalGrid(std::unique_ptr<TGridComponent> component);
  void GridSetup() override;

private:
  void SetDefaultAfterFields();
};

// The address grid: leaving the code editor looks the zip code up in table ZipCode.
class TAddGrid : public TColumnGrid {
  QV_PUBLISHED(TAddGrid, TColumnGrid)

public:
  explicit TAddGrid(std::unique_ptr<TGridComponent> component);
  bool SetColumnIndexes() override;
  // The code editor's exit: nothing in query state or for a code of 4 characters or fewer. A
  // code of the Canadian form (three letters or digits, any separator, three more) is looked
  // up with a blank separator in country 40; in country 233 only its first 5 characters are
  // looked up. Exactly one row found fills city, state, county and country_key of the current
  // record; none or several change nothing. Query errors reach the caller.
  void LookupZipCode(QObject* sender);

  int CityColumn() const { return city_; }
  int CodeColumn() const { return code_; }

private:
  int city_ = -1, state_ = -1, county_ = -1, country_ = -1, code_ = -1;
  TQvBaseControl *city_editor_ = nullptr, *state_editor_ = nullptr, *county_editor_ = nullptr,
                 *country_editor_ = nullptr, *code_editor_ = nullptr;
};

// The zip code and country a code text is looked up with (see TAddGrid::LookupZipCode); an
// empty zip when nothing is to be looked up.
struct TZipLookup {
  std::string zip;
  std::string country;
};
TZipLookup PrepareZipLookup(const std::string& text, const std::string& record_country);

// The grid of a relation tab: a relation being added (the grid's only record, not stored yet)
// to an entity that has a primary address or phone numbers offers to copy them into the
// address tab (FooterGrid 100202) and the phone tab (FooterGrid 100302) when those are empty.
class TAddRelatedEntityGrid : public TDataGrid {
  QV_PUBLISHED(TAddRelatedEntityGrid, TDataGrid)

public:
  using TDataGrid::TDataGrid;
  void CurrentRecordChanged() override;
  void OfferPrimaryRelationData();
  // Set once the offer's dialog was shown.
  bool DialogShown = false;
};

inline constexpr std::int32_t kAddressFooterGrid = 100202;
inline constexpr std::int32_t kPhoneFooterGrid = 100302;

}  // namespace qv
