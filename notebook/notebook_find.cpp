// The find of a notebook: find mode, and the find over the header grid and the binders' tabs.
// A tab's query rows become a key table of header keys (FooterFind); the tabs of one binder
// combine by intersection, the binders by union, and the header grid finds the keys of the
// result. Key tables of another database are copied into the header's first. Every table a
// find makes is dropped before it ends, on every path.

#include <QApplication>
#include <algorithm>
#include <map>
#include <utility>

#include "config/dataset_component.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_query.h"
#include "database/connection/session_window.h"
#include "database/data_server/db_server.h"
#include "database/query_language/parse_node.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"
#include "grids/data_grid.h"
#include "notebook/data_explorer.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr int kSessionMessageFindMode = 8;
constexpr int kSessionMessageMenus = 14;
constexpr int kFindHelpContext = 89;
constexpr int kViewAttempts = 10;
constexpr const char* kInvalidCriteria = "There is invalid search criteria in this notebook.";
constexpr const char* kNoRecords = "There were no records found matching your criteria.";

// Gives null for a null grid and for a grid without a dataset, so callers need one test to learn
// whether a database stands behind a grid.
TDBServer* ServerOf(TGridManager* grid) {
  TDataSetComponent* data = grid ? grid->Dataset() : nullptr;
  return data ? data->Server() : nullptr;
}

// The names keep the order of the definitions. ExecuteFind joins key tables on this list, so it
// has to be built after the hidden-column prefix has been put on the keys.
std::vector<std::string> Names(const TFieldDefs& defs) {
  std::vector<std::string> names;
  for (int i = 0; i < defs.Count(); ++i) names.push_back(defs[i].Name);
  return names;
}

// The key tables of a running find, by the server that made them: whatever is still listed
// when the find ends is dropped.
class TTableLedger {
public:
  TTableLedger() = default;
  // A copy would list the same tables a second time, and both destructors would then drop them.
  TTableLedger(const TTableLedger&) = delete;
  TTableLedger& operator=(const TTableLedger&) = delete;
  ~TTableLedger() { DropAll(); }
  void DropAll() {
    // Each server gets its own try, so a failed drop on one is traced and the tables of the next
    // server are still dropped. The destructor runs this too, possibly while another exception is
    // unwinding, which is why the failure is not passed on.
    for (auto& [server, names] : tables_) {
      if (names.empty()) continue;
      try {
        // The list is emptied before the server is called, so a drop that throws does not leave
        // the names behind for a second attempt by the destructor.
        server->DropTables(std::exchange(names, {}));
      } catch (const std::exception& e) {
        TraceException(std::string("TDataSectionSet.ExecuteFind: ") + e.what());
      }
    }
  }
  void Add(TDBServer& server, const std::string& name) { tables_[&server].push_back(name); }
  void Forget(TDBServer& server, const std::string& name) {
    std::vector<std::string>& names = tables_[&server];
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
  }
  // Drops tables ahead of the end of the find. The names leave the ledger first, so DropAll does
  // not drop them again; unlike there, an exception from the server reaches the caller.
  void Drop(TDBServer& server, const std::vector<std::string>& names) {
    if (names.empty()) return;
    for (const std::string& name : names) Forget(server, name);
    server.DropTables(names);
  }

private:
  std::map<TDBServer*, std::vector<std::string>> tables_;
};

// The key tables of one binder in one database.
struct TDatabaseGridsObject {
  // Server is that of the first tab met for this database name. Tables shrinks to empty once its
  // tables are dropped or its single table is handed on as a result.
  std::string Name;
  TDBServer* Server = nullptr;
  std::vector<std::string> Tables;
};

}  // namespace

// ---- Find mode ----

bool TDataSectionSet::EnterFindMode() {
  // Refused changes end the method before anything is touched, so the notebook stays in the mode
  // it was in.
  if (!CheckSaveChanges(1)) return false;
  TDataGrid* header = GetHeaderGrid();
  if (!header) return false;
  header->EnterQueryMode();
  RefreshCaption();
  for (TDataSection* binder : Binders()) {
    if (TDataExplorer* explorer = binder->Explorer()) explorer->Clear();
    binder->SetTitleInfo("");
    // Tab 0 is passed over, as in the tab loops of the find and of ClearAllFindCriteria. Grids
    // already in gmQuery are left as they are.
    for (int n = 1; n < binder->TabCount(); ++n)
      if (TDataGrid* grid = binder->GetTabGrid(n); grid && grid->State() != gmQuery) grid->SetState(gmQuery);
  }
  return true;
}

void TDataSectionSet::SendFindModeIndicator(bool on) {
  if (session_.MainWindow()) session_.MainWindow()->DispatchSessionMessage(kSessionMessageFindMode, on);
}

// The interactive entry: it finds when the notebook is in find mode and enters that mode
// otherwise, turning the outcome of either into a dialog. A missing header grid is thrown to the
// caller, because that test lies outside the try.
void TDataSectionSet::RecordsFind() {
  TDataGrid* header = header_section_ ? header_section_->ActiveGrid() : nullptr;
  if (!header) throw EDataSectionException("There is no active grid manager to perform a find.");
  if (!ValidateGrids()) {
    // The command is refused and the mode has not changed, so the indicator is sent again to agree
    // with it.
    SendFindModeIndicator(FindMode());
    return;
  }
  // Runs when the method is left, after the handlers below have closed their dialogs. It takes
  // back exactly the one cursor pushed after it, since Qt keeps override cursors on a stack.
  struct TAfter {
    TDataSectionSet& set;
    ~TAfter() {
      QApplication::restoreOverrideCursor();
      if (set.header_section_) set.header_section_->UpdateMenusAndTabs();
    }
  } after{*this};
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  // Handlers are tried from the top, so the general ones must stay below the specific outcomes or
  // those would lose their own messages.
  try {
    if (FindMode())
      ExecuteFind();
    else
      EnterFindMode();
  } catch (const ENoRecordsFound& e) {
    ModalMessageDlg(e.what(), mtInformation, MsgDlgButton(mbOK) | MsgDlgButton(mbHelp), kFindHelpContext);
  } catch (const EParseException&) {
    // Already shown.
  } catch (const EQueryAbort&) {
    ModalMessageDlg("The find was aborted by the user.", mtWarning, MsgDlgButton(mbOK) | MsgDlgButton(mbHelp),
                    kFindHelpContext);
  } catch (const std::exception& e) {
    ModalMessageDlg(std::string("The find could not be performed. Error: ") + e.what(), mtError,
                    MsgDlgButton(mbOK) | MsgDlgButton(mbHelp), kFindHelpContext);
  } catch (...) {
    ModalMessageDlg("Sorry, but I had problems trying to perform a find.", mtError,
                    MsgDlgButton(mbOK) | MsgDlgButton(mbHelp), kFindHelpContext);
  }
}

// The same switch as RecordsFind, but without its dialogs for a failed find. True means that the
// mode really changed: a find that matches nothing puts the notebook back into find mode, so the
// answer is then false.
bool TDataSectionSet::ToggleFindMode() {
  TDataGrid* header = header_section_ ? header_section_->ActiveGrid() : nullptr;
  if (!header) throw EDataSectionException("There is no active grid manager to perform a find.");
  if (!ValidateGrids()) {
    SendFindModeIndicator(FindMode());
    return false;
  }
  // Read before the switch, because ExecuteFind and EnterFindMode both change what FindMode
  // answers and the result compares the two.
  const bool finding = FindMode();
  try {
    if (finding)
      ExecuteFind();
    else
      EnterFindMode();
  } catch (const std::exception&) {
    // Automation learns the outcome from the answer.
  }
  SetActiveSection(header_section_);
  header_section_->UpdateMenusAndTabs();
  return finding ? !FindMode() : FindMode();
}

// ---- The find ----

void TDataSectionSet::ExecuteFind() {
  // Runs in four steps: each binder's tabs are reduced to one key table, the header grid finds by
  // the union of those tables, the tables are dropped, and the records are counted. Invalid
  // criteria are reported here, before any state changes, and the exception only tells the caller
  // to stop.
  if (!GetQueryCriteriaValid()) {
    ModalShowMessage(kInvalidCriteria);
    throw EParseException(kInvalidCriteria);
  }
  // The former value is put back rather than false, so a find started inside another one does not
  // end the outer one's mark.
  const bool was = find_in_progress_;
  find_in_progress_ = true;
  // Declared before the ledger and therefore destroyed after it. It catches the table of
  // FillHeaderKeyTable when an exception skips the hand-over to the ledger further down; on the
  // normal path the name is already empty here.
  struct TRestore {
    TDataSectionSet& set;
    bool was;
    ~TRestore() {
      set.find_in_progress_ = was;
      if (set.header_keys_table_.empty()) return;
      const std::string table = std::exchange(set.header_keys_table_, std::string());
      if (TDBServer* server = ServerOf(set.GetHeaderGrid())) try {
          server->DropTables({table});
        } catch (const std::exception& e) {
          TraceException(std::string("TDataSectionSet.ExecuteFind: ") + e.what());
        }
    }
  } restore{*this, was};
  FlushBinderRefresh();
  if (!ValidateGrids()) {
    SendFindModeIndicator(FindMode());
    return;
  }
  SendFindModeIndicator(false);
  TDataGrid* header = GetHeaderGrid();
  TDBServer* h = ServerOf(header);
  if (!header || !h) throw EDataSectionException("There is no active grid manager to perform a find.");
  TFieldDefs keys = header->GetLinkColumnDefs();
  // The key tables carry prefixed column names: with a prefix H_, the key ID becomes H_ID.
  // FillHeaderKeyTable strips the prefix again to select from the header's own columns.
  for (int i = 0; i < keys.Count(); ++i) keys.Items(i).Name = h->HiddenColumnPrefix() + keys[i].Name;
  const std::vector<std::string> key_names = Names(keys);
  TTableLedger ledger;
  std::vector<std::string> results;
  // One counter serves all binders, so no two requested names of the G, S, SD and M kinds share a
  // number. A tab whose FooterFind answers false uses one up as well.
  int n = 0;
  bool footer_used = false;
  bool aborted = false;
  // The server reports the name it really created in its last argument. The ledger and the later
  // statements must use that one, not the requested name.
  auto temp_table = [&](TDBServer& server, const std::string& name) {
    std::string created;
    server.CreateTempTable(name, keys, created);
    ledger.Add(server, created);
    return created;
  };
  // Without link columns there is nothing to match binders by, so none are visited, footer_used
  // stays false and the header searches by its own criteria alone.
  const std::vector<TDataSection*> binders = keys.Count() ? Binders() : std::vector<TDataSection*>();
  for (std::size_t b = 0; b < binders.size(); ++b) {
    TDataSection& binder = *binders[b];
    std::vector<TDatabaseGridsObject> dbs;
    // Each binder keeps its own outcome: one without matches adds nothing to the union.
    bool matched = false;
    for (int t = 1; t < binder.TabCount(); ++t) {
      TGridInfo* info = binder.TabInfo(t);
      TDataGrid* grid = info ? info->Grid : nullptr;
      TTabComponent* tab = info ? info->TabComponent : nullptr;
      TDBServer* server = ServerOf(grid);
      if (!grid || !tab || !server) continue;
      // A tab restricts the find only when it has find SQL or find code; a tab with neither is
      // skipped and does not count as one without matches.
      if (Trim(tab->GetFooterFindSQL()).empty() && !tab->FooterFindCode()) continue;
      auto db = std::find_if(dbs.begin(), dbs.end(),
                             [&](const TDatabaseGridsObject& d) { return SameText(d.Name, server->DatabaseName()); });
      if (db == dbs.end()) db = dbs.insert(dbs.end(), TDatabaseGridsObject{server->DatabaseName(), server, {}});
      std::string name = "G" + std::to_string(n++);
      // Marks where this tab's tables begin in the shared list. With two tables before and three
      // after, only index 2 enters the ledger, and the earlier ones are not listed twice.
      const std::size_t before = db->Tables.size();
      if (!grid->FooterFind(*tab, keys, db->Tables, name)) continue;
      for (std::size_t i = before; i < db->Tables.size(); ++i) ledger.Add(*db->Server, db->Tables[i]);
      if (name.empty()) continue;
      footer_used = true;
      // Each tab overwrites the outcome and the first empty one stops the loop, so true afterwards
      // means that every tab tested had rows. With 5, 0 and 3 rows the second tab ends the binder
      // and the third is not run.
      matched = db->Server->TableHasRows(name);
      // A tab without matches ends its binder.
      if (!matched) break;
    }
    if (matched) {
      std::string result;
      if (dbs.size() == 1 && SameText(dbs[0].Name, h->DatabaseName())) {
        std::vector<std::string>& tables = dbs[0].Tables;
        if (tables.size() == 1) {
          result = tables.front();
          // The table itself becomes the result. Clearing the list keeps the cleanup below from
          // dropping it, while the ledger still holds it until the header has searched.
          tables.clear();
        } else {
          result = temp_table(*h, "S" + std::to_string(n++));
          // Keeps the keys that occur in all the tables: tabs that found 1, 2, 3 and 2, 3, 4 leave
          // 2 and 3.
          h->InsertJoinedRows(result, tables, key_names);
        }
      } else {
        // Reached when the tabs span several databases or one that is not the header's. Each
        // database is first joined down to one table on its own server, so at most one table per
        // database has to be copied, and the last join runs in the header's database.
        std::vector<std::string> local;
        for (std::size_t d = 0; d < dbs.size(); ++d) {
          TDatabaseGridsObject& db = dbs[d];
          if (db.Tables.empty()) continue;
          std::string table;
          std::string moved;
          if (db.Tables.size() == 1) {
            table = db.Tables.front();
            db.Tables.clear();
            moved = "M" + std::to_string(n++);
          } else {
            table = temp_table(*db.Server, "SD" + std::to_string(n++));
            db.Server->InsertJoinedRows(table, db.Tables, key_names);
            // Only a requested name, used when the table has to move: the first binder's second
            // database gives Moved1_1. MoveKeyTable replaces it with the created one.
            moved = "Moved" + std::to_string(b + 1) + "_" + std::to_string(d);
          }
          if (!SameText(db.Name, h->DatabaseName())) {
            // MoveKeyTable drops the source whether or not the copy succeeds, so the ledger has to
            // let go of it beforehand.
            ledger.Forget(*db.Server, table);
            // The find must not go on without this tab's restriction.
            if (!MoveKeyTable(*db.Server, *h, keys, moved, table))
              throw Exception("The keys found in the database " + db.Name +
                              " could not be copied to the header's database.");
            ledger.Add(*h, moved);
            table = moved;
          }
          local.push_back(table);
        }
        if (local.size() == 1) {
          result = local.front();
        } else {
          result = temp_table(*h, "S" + std::to_string(n++));
          h->InsertJoinedRows(result, local, key_names);
          // The joined result no longer needs its inputs. They are dropped now instead of staying
          // until the end of the find.
          ledger.Drop(*h, local);
        }
      }
      results.push_back(result);
    }
    // Runs for binders without matches too, since the tabs before the empty one may have left
    // tables. A cancel on any of these servers is remembered, because it decides below whether an
    // empty result is announced.
    for (TDatabaseGridsObject& db : dbs) {
      ledger.Drop(*db.Server, db.Tables);
      db.Tables.clear();
      aborted = aborted || db.Server->Cancelled();
    }
  }
  // Skipped when tabs took part and no binder matched: the union is empty, so the header need not
  // be queried.
  if (!footer_used || !results.empty()) {
    if (footer_used) {
      const std::string combined = header->CombineFooterKeys(results, keys);
      // The combined table may be the first result itself, which the ledger already lists. Adding
      // it again would drop it twice.
      if (combined != results.front()) ledger.Add(*h, combined);
      header->ResetDisplay(-1);
      header->FindByKeyTable(combined, keys);
    } else {
      header->ResetDisplay(-1);
      header->Find();
    }
    aborted = aborted || h->Cancelled();
    SetRefresh();
  }
  if (!header_keys_table_.empty()) ledger.Add(*h, std::exchange(header_keys_table_, std::string()));
  ledger.DropAll();
  int count = 0;
  TDataSetComponent* data = header->Dataset();
  // Pseudo records are not data, so a grid showing a single pseudo row counts as empty although
  // GetRecordCount gives 1.
  for (int record = 0; record < header->GetRecordCount(); ++record)
    if (!(data->GetRecordStatus(record) & rsPseudo)) ++count;
  // The last test matters when the header was not queried: rows still in its grid then come from
  // before and are not a result of this find.
  if (count == 0 || h->Mode() == smQuery || (footer_used && results.empty())) {
    if (!FindMode()) EnterFindMode();
    // An aborted find returns quietly in find mode; only a find that ran to its end reports that
    // nothing matched.
    if (aborted) return;
    if (data->interactive_ && session_.MainWindow())
      session_.MainWindow()->DispatchSessionMessage(kSessionMessageMenus, 0);
    throw ENoRecordsFound(kNoRecords);
  }
  // Put back here, ahead of the destructor, so the code run by the record change no longer sees
  // this find as in progress.
  find_in_progress_ = was;
  HeaderGridRecordChanged(*header, header->GetCurrentRecord());
  if (session_.MainWindow()) session_.MainWindow()->DispatchSessionMessage(kSessionMessageMenus, 0);
}

// Stores the keys of the header's current query, with its criteria applied, in a temporary table.
// The first call makes the table and later calls get the same one until ExecuteFind clears the
// name. The result is empty when the header has no server or session.
std::string TDataSectionSet::FillHeaderKeyTable(const std::string& base, const TFieldDefs& keys) {
  if (!header_keys_table_.empty()) return header_keys_table_;
  TDataGrid* header = GetHeaderGrid();
  TDBServer* h = ServerOf(header);
  if (!h || !h->Session()) return {};
  std::string table;
  h->CreateTempTable(base + "_full", keys, table);
  // Recorded before it is filled, so a failure in the steps below still leaves the name for
  // ExecuteFind to drop.
  header_keys_table_ = table;
  TStringList select;
  select.SetText(header->Dataset()->GetSQL());
  if (!h->BuildQueryCriteria(h->Columns(), -1, true, -1)) throw EParseException(kInvalidCriteria);
  h->ApplyCriteria(select);
  std::string names, stripped;
  for (int i = 0; i < keys.Count(); ++i) {
    names += (i ? ", " : "") + keys[i].Name;
    stripped += (i ? ", " : "") + h->StripColumnPrefix(keys[i].Name);
  }
  // With keys H_ID and H_NO and the prefix H_, this reads insert into T(H_ID, H_NO) select ID, NO.
  // The part after it depends on whether the server takes a derived table.
  std::string insert = "insert into " + table + "(" + names + ") select " + stripped;
  auto run = [&](const std::string& from) {
    ComPtr<IQvQuery> query = NewQuery(h->Session()->Connection(), h->DatabaseName());
    query->SetParamCheck(true);
    query->GetSQL().SetText(insert + from);
    // The header's select is embedded in the insert together with its parameters, so the dataset's
    // arguments have to be bound to this query as well.
    ApplyQueryParameters(h->Session(), *query, &header->Dataset()->Arguments());
    query->ExecSQL();
  };
  if (h->AllowsDerivedTable) {
    run(" from (" + Trim(select.Text()) + ") A");
    return table;
  }
  std::string view;
  // Makes ten attempts, with the names base_view, base_view_1 and so on up to base_view_9; the
  // eleventh pass throws. An attempt that yields an empty name counts as failed, just like one
  // that throws.
  for (int k = 0; k <= kViewAttempts && view.empty(); ++k) {
    if (k == kViewAttempts) throw Exception("Can't create the view");
    try {
      h->CreateView(base + "_view" + (k ? "_" + std::to_string(k) : std::string()), Trim(select.Text()), view);
    } catch (const std::exception&) {
      view.clear();
    }
  }
  // Drops the view after the insert, also when the insert throws. A failed drop is only traced,
  // since an exception leaving a destructor would end the program.
  struct TDropView {
    TDBServer& server;
    const std::string& view;
    ~TDropView() {
      try {
        server.ExecStatement("DROP VIEW " + view);
      } catch (const std::exception& e) {
        TraceException(std::string("TDataSectionSet.FillHeaderKeyTable: ") + e.what());
      }
    }
  } drop{*h, view};
  run(" from " + view);
  return table;
}

// Copies the rows one at a time through two queries, so the databases need no link to each other.
// On success `name` holds the table really created, which the caller must then drop. The source
// table is dropped on success and failure alike, except when both sides are already the same
// table.
bool TDataSectionSet::MoveKeyTable(TDBServer& source, TDBServer& destination, const TFieldDefs& keys, std::string& name,
                                   const std::string& source_table) {
  if (&source == &destination && name == source_table) return true;
  auto drop_source = [&] {
    try {
      source.DropTables({source_table});
    } catch (const std::exception& e) {
      TraceException(std::string("TDataSectionSet.MoveKeyTable: ") + e.what());
    }
  };
  std::string created;
  try {
    destination.CreateTempTable(name, keys, created);
  } catch (const std::exception&) {
    created.clear();
  }
  if (created.empty()) {
    drop_source();
    return false;
  }
  name = created;
  bool copied = true;
  try {
    ComPtr<IQvQuery> read = NewQuery(source.Session()->Connection(), source.DatabaseName());
    read->GetSQL().SetText("SELECT * FROM " + source_table);
    read->Open();
    std::string values;
    // Three keys give :PARAM0,:PARAM1,:PARAM2. Neither statement names columns, so values are
    // matched by position and both tables must have the keys in the order of `keys`.
    for (int i = 0; i < keys.Count(); ++i) values += (i ? "," : "") + std::string(":PARAM") + std::to_string(i);
    ComPtr<IQvQuery> write = NewQuery(destination.Session()->Connection(), destination.DatabaseName());
    write->SetParamCheck(true);
    write->GetSQL().SetText("INSERT INTO " + name + " VALUES (" + values + ")");
    for (; !read->GetEOF(); read->Next()) {
      for (int i = 0; i < keys.Count(); ++i)
        write->ParamByName("PARAM" + std::to_string(i)).SetValue(read->GetField(i).AsVariant());
      write->ExecSQL();
    }
    read->Close();
  } catch (const std::exception& e) {
    TraceException(std::string("TDataSectionSet.MoveKeyTable: ") + e.what());
    copied = false;
  }
  // Only now are the rows no longer needed, as the reading query has ended either way.
  drop_source();
  if (!copied) {
    // A partly filled table would pass for a complete set of keys, so it is dropped rather than
    // returned.
    try {
      destination.DropTables({name});
    } catch (const std::exception& e) {
      TraceException(std::string("TDataSectionSet.MoveKeyTable: ") + e.what());
    }
    return false;
  }
  // Reads the whole copied table back, which is done only while debugging is on.
  if (ITraceService* trace = Debugging()) {
    trace->AddDebug("<<<<<<< MOVE TABLE CHECK START >>>>>>>");
    for (const std::vector<Variant>& row : destination.SelectRows("select * from " + name)) {
      std::string line;
      for (const Variant& value : row) line += "\t" + value.ToString();
      trace->AddDebug(line);
    }
    trace->AddDebug("<<<<<<<< MOVE TABLE CHECK END >>>>>>>>");
  }
  return true;
}

// ---- Stop, clear, state ----

void TDataSectionSet::RecordsStopFinding() {
  // A fetching header is stopped alone and ends the call. The active section is asked only when
  // the header is not fetching, and an error is reported when there is no such section either.
  TDBServer* h = ServerOf(GetHeaderGrid());
  if (h && h->IsFetching()) {
    h->StopFetching();
    return;
  }
  if (TDataSection* section = GetActiveDataSection()) {
    section->RecordsStopFinding();
    return;
  }
  ReportConfigurationError(&session_,
                           "TDataSectionSet.RecordsStopFinding: There is no active grid manager to stop finding.");
}

void TDataSectionSet::ClearAllFindCriteria(bool row_only) {
  if (header_section_ && header_section_->ActiveGrid()) header_section_->ActiveGrid()->ClearFindCriteria(row_only);
  for (TDataSection* binder : Binders())
    for (int n = 1; n < binder->TabCount(); ++n)
      if (TDataGrid* grid = binder->GetTabGrid(n)) grid->ClearFindCriteria(row_only);
}

void TDataSectionSet::RecordsClearAllFindCriteria() {
  // Holding Ctrl limits the clearing to the row, since the modifier is passed on as row_only.
  ClearAllFindCriteria(QApplication::keyboardModifiers() & Qt::ControlModifier);
}

bool TDataSectionSet::CurrentlyFinding() {
  if (find_in_progress_) return true;
  bool fetching = false;
  // Each grid overwrites `fetching`, so the answer relies on the walk ending as soon as the
  // callback returns false; a later idle grid would otherwise hide one that is fetching.
  ForEachGrid(true, [&](TGridManager& grid) {
    TDBServer* server = ServerOf(&grid);
    fetching = server && server->IsFetching();
    return !fetching;
  });
  return fetching;
}

}  // namespace qv
