/*
 * Presents the rows of a database server object as a filtered, sorted list. SetActive obtains the
 * server, fills its retrieval setup and opens it; Find and Commit then work through it. In browse
 * mode callers pass visible row numbers, which GetRawIndex translates through visible_ to the
 * server's raw records. ApplyFilter rebuilds that index, sorts it and then tells the refresh
 * listeners. In query mode the rows are the server's own and the index is not consulted. Small
 * face objects give the server, the filter, the find script and the state dump their own narrow
 * views of the component.
 */
#include "config/dataset_component.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "config/column_component.h"
#include "config/ovra_proc.h"
#include "config/picture.h"
#include "config/qv_configuration.h"
#include "config/sort_keys.h"
#include "database/connection/qv_database.h"
#include "database/data_server/key_allocation.h"
#include "database/data_server/server_factory.h"
#include "foundation/program_errors.h"
#include "foundation/sql_text.h"
#include "foundation/var_rec.h"
#include "platform/com/variant_object.h"
#include "platform/com/variant_ops.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

constexpr const char* kPrefix = "TDataSetComponent.";

bool IsStringType(int type) { return type == ftString || type == 23 || type == 24; }
bool IsMemoType(int type) { return type == 16 || type == 31; }

// A Variant's value after resolving an automation object's default property.
Variant ResolveDefault(const Variant& value) {
  // Works on the dereferenced value, so a by-reference Variant and a plain one behave alike. When
  // the object has no readable default property, the object itself is returned rather than an
  // error.
  const Variant& v = value.Deref();
  if (!v.IsObject()) return v;
  Variant result;
  if (FAILED(ObjectDefaultValue(v.punkVal(), result))) return v;
  return result;
}

// Reduces a comparison or a difference to -1, 0 or 1, so that 5 - 3 gives 1. A NaN fails both
// tests and gives 0.
int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

// The data set as its filter sees it: rows are raw rows of the server.
struct TDataSetComponent::TFilterFace : IFilterDataSet {
  // Holds a plain reference to its owner, which also owns the face. The methods that read cells
  // use owner.server_ without a check, so a filter may run only while a server is open.
  explicit TFilterFace(TDataSetComponent& owner) : owner(owner) {}
  const IQuerySession* Session() const override {
    TQvConfiguration* session = owner.Configuration();
    return session ? &session->QuerySession() : nullptr;
  }
  bool GetColumnIndex(const std::string& name, std::int32_t& index, std::int32_t& data_type) const override {
    index = owner.GetColumnIndex(name);
    if (index < 0) return false;
    // Just the low seven bits of the type are handed to the filter: 0x81 would arrive as 1.
    data_type = owner.server_->ColumnDataType(index) & 0x7F;
    return true;
  }
  Variant CellValue(std::int32_t row, std::int32_t column) const override { return owner.CellValue(row, column); }
  bool CellText(std::int32_t row, std::int32_t column, std::string_view& text) const override {
    TVarRec record;
    owner.server_->GetVarRec(column, row, record);
    // False tells the filter that there is no text to view in place, either because the cell is
    // not held as a character pointer or because the pointer is null. On success the view refers
    // to the record's own characters and copies nothing, so it must not outlive them.
    if (record.VType != vtPChar || record.VPChar == nullptr) return false;
    text = record.VPChar;
    return true;
  }
  std::string LoginName() const override {
    TQvConfiguration* session = owner.Configuration();
    return session ? session->LoginName() : std::string();
  }
  std::string DatabaseName() const override { return owner.GetDatabase(); }
  std::string Server() const override { return Param("SERVER NAME"); }
  std::string Database() const override { return Param("DATABASE NAME"); }
  std::string Param(const char* name) const {
    TQvConfiguration* session = owner.Configuration();
    TQvDatabase* database = session ? session->ActiveDatabase() : nullptr;
    // Without a session or an active database the answer is an empty string, which Server and
    // Database pass on.
    return database ? database->Params().Values(name) : std::string();
  }
  TDataSetComponent& owner;
};

// The view that the server gets through Setup().DataSet. RefreshRecord, Find and Commit install it
// again before they call the server, because another data set that uses a shared server may have
// put its own face there.
struct TDataSetComponent::TServerFace : IServerDataSet {
  explicit TServerFace(TDataSetComponent& owner) : owner(owner) {}
  std::string ComponentName() const override { return owner.TQvComponent::ComponentName(); }
  int ComponentKey() const override { return owner.TQvComponent::ComponentKey(); }
  std::string OwnerKeyColumn() const override { return owner.OwnerKeyColumn(); }
  std::string GroupKeyColumn() const override { return owner.GroupKeyColumn(); }
  std::string PermissionsColumn() const override { return owner.PermissionsColumn(); }
  bool DisableSQLRecordLimit() const override { return owner.DisableSQLRecordLimit(); }
  bool CountRejectedRecords() const override { return owner.CountRejectedRecords(); }
  std::string FalseClause() const override { return owner.FalseClause(); }
  TDataSetComponent& owner;
};

// The data set as the state dump sees it: its column definitions name the columns.
struct TDataSetComponent::TDumpFace : IDumpComponent {
  // Needs an open server; DumpState checks that before it hands this face out. A column outside
  // the definitions gets an empty name.
  explicit TDumpFace(TDataSetComponent& owner) : owner(owner) {}
  std::string ColumnDefinitionName(int column) const override {
    const TFieldDefs& defs = owner.server_->FieldDefs();
    return column >= 0 && column < defs.Count() ? defs[column].Name : std::string();
  }
  TDataSetComponent& owner;
};

namespace {
// Process-wide hook that builds row objects. It is null until SetFixedRecordObjectMaker is called,
// and MakeFixedRecordObject then returns an empty object. It is atomic, so it can be exchanged
// while other threads load it.
std::atomic<TFixedRecordObjectMaker> g_fixed_record_maker{nullptr};

TFixedRecordObject MakeFixedRecordObject(TDataSetComponent& data_set, int record) {
  TFixedRecordObjectMaker maker = g_fixed_record_maker.load();
  return maker ? maker(data_set, record) : TFixedRecordObject{};
}
}  // namespace

// Returns the maker that was installed before, so a caller can put it back later.
TFixedRecordObjectMaker SetFixedRecordObjectMaker(TFixedRecordObjectMaker maker) {
  return g_fixed_record_maker.exchange(maker);
}

// The data set's find script: OnFindCode runs on each fetched row with the row's rights as its
// argument and, as its Sender, a DataSet object fixed on that row (the server addresses its
// browse rows while the script runs, so the row is the last one stored).
struct TDataSetComponent::TFindFace : IFindScript {
  explicit TFindFace(TDataSetComponent& owner) : owner(owner) {}
  Variant Run(int rights, bool header_grid, IServerGrid* /*grid*/) override {
    TOvraProc* procedure = owner.OnFindCode();
    // Without a script an Empty Variant is returned.
    if (!procedure) return Variant();
    // Raw row numbers start at 0, so after the 10th fetched record the script sees row 9.
    const int row = owner.server_ ? owner.server_->GetRecordCount() - 1 : 0;
    const TFixedRecordObject row_object = MakeFixedRecordObject(owner, row);
    TOvraHookRun run;
    run.self = &owner;
    run.sender = row_object.object;
    run.args = {Variant(static_cast<std::int32_t>(rights))};
    run.event_name = "OnFindCode";
    run.description = header_grid ? "header on find" : "dataset on find";
    return RunOvraHook(*procedure, run);
  }
  TDataSetComponent& owner;
};

// Finds the component behind a server by way of the face in its setup. The result is null when no
// data set is attached or when the attached one is of another kind. On a shared server it is the
// data set that installed its face last.
TDataSetComponent* TDataSetComponent::OfServer(TDBServer& server) {
  auto* face = dynamic_cast<TServerFace*>(server.Setup().DataSet);
  return face ? &face->owner : nullptr;
}

// Keeps the setup in step with whether OnFindCode exists. A find script that is already installed
// is left in place, and removal is limited to this component's own face, so a script set by
// someone else survives both branches.
void TDataSetComponent::AttachFindScript(TRetrievalSetup& setup) {
  if (OnFindCode()) {
    if (!setup.FindScript) setup.FindScript = find_face_.get();
  } else if (setup.FindScript == find_face_.get()) {
    setup.FindScript = nullptr;
  }
}

QV_PUBLISH(TDataSetComponent) {
  p.Property("HandleErrors", &TDataSetComponent::GetHandleErrors, &TDataSetComponent::SetHandleErrors);
  p.ReadOnly("LastDBError", &TDataSetComponent::GetLastDBError);
  p.Property("ShareData", &TDataSetComponent::GetShareData, &TDataSetComponent::SetShareData);
  p.Property("InstanceID", &TDataSetComponent::GetInstanceID, &TDataSetComponent::SetInstanceID);
  p.Property("Active", &TDataSetComponent::GetActive, &TDataSetComponent::SetActive);
  // The lambdas adapt the setters, which take a const reference, to a property that passes its
  // string by value. An assignment to Filter goes through SetFilter and so refilters the rows at
  // once.
  p.Property(
      "Filter", [](const TDataSetComponent& c) { return c.GetFilter(); },
      [](TDataSetComponent& c, std::string v) { c.SetFilter(v); });
  p.Property(
      "UserFilter", [](const TDataSetComponent& c) { return c.GetUserFilter(); },
      [](TDataSetComponent& c, std::string v) { c.SetUserFilter(v); });
  p.ReadOnly("RecordCount", &TDataSetComponent::GetRecordCount);
  p.ReadOnly("BrowseRecordCount", &TDataSetComponent::GetBrowseRecordCount);
  p.ReadOnly("RejectedRecordCount", &TDataSetComponent::GetRejectedRecordCount);
  p.ReadOnly("ColumnCount", &TDataSetComponent::GetColumnCount);
  // This property and the four after it are bound straight to fields, so an assignment runs no
  // code here. HidePseudoRows and HideDeletedRows show their effect at the next ApplyFilter,
  // ApplyCriteria is copied to the server at activation, and RetrieveAfterCommit is read by
  // Commit.
  p.Property("Interactive", &TDataSetComponent::interactive_);
  p.Property("RetrieveAfterCommit", &TDataSetComponent::retrieveAfterCommit_);
  p.Property("ApplyCriteria", &TDataSetComponent::applyCriteria_);
  p.Property("HidePseudoRows", &TDataSetComponent::hidePseudoRows_);
  p.Property("HideDeletedRows", &TDataSetComponent::hideDeletedRows_);
  p.ReadOnly("HasSort", &TDataSetComponent::HasSort);
  // The automation table in its stored order (scripts and the type library number it so).
  p.MemberProperty("IsTime", &TDataSetComponent::GetIsTime, &TDataSetComponent::SetIsTime);
  p.MemberProperty("IsCurrency", &TDataSetComponent::GetIsCurrency, &TDataSetComponent::SetIsCurrency);
  p.MemberProperty("IsPercentColumn", &TDataSetComponent::GetIsPercentColumn, &TDataSetComponent::SetIsPercentColumn);
  p.MemberProperty("UnixMode", &TDataSetComponent::GetUnixMode, &TDataSetComponent::SetUnixMode);
  p.Method("ResolveColumnAlias", &TDataSetComponent::ResolveColumnAlias);
  p.MemberProperty("Picture", &TDataSetComponent::GetPicture, &TDataSetComponent::SetPicture);
  p.Method("Sort", &TDataSetComponent::Sort);
}

// The faces take a reference to a component that is still being built, so their constructors may
// store it but must not call into it.
TDataSetComponent::TDataSetComponent()
    : find_face_(std::make_unique<TFindFace>(*this)),
      filter_face_(std::make_unique<TFilterFace>(*this)),
      server_face_(std::make_unique<TServerFace>(*this)),
      dump_face_(std::make_unique<TDumpFace>(*this)) {}

TDataSetComponent::~TDataSetComponent() {
  // Listeners are dropped before the server is closed, so that nothing the closing triggers can
  // call a handler with a half-destroyed component.
  data_listeners_.entries.clear();
  refresh_listeners_.entries.clear();
  record_listeners_.entries.clear();
  SetActive(false);
}

const IFilterDataSet& TDataSetComponent::FilterFace() const { return *filter_face_; }
IServerDataSet& TDataSetComponent::ServerFace() { return *server_face_; }

void TDataSetComponent::SetDefaults() {
  TCustomDataSetComponent::SetDefaults();
  TQvConfiguration* session = Configuration();
  TSystemComponent* system = session ? session->SystemComponentObject() : nullptr;
  // Errors are handled by default; the flag starts as false just when a system component exists
  // and has dontShowDebugLog_ set.
  handle_errors_ = !(system && system->dontShowDebugLog_);
}

void TDataSetComponent::AfterCreate() {
  TCustomDataSetComponent::AfterCreate();
  TQvConfiguration* session = Configuration();
  // A data set without a database name takes that of the session's active database. SetActive
  // tries the same again, for the case where no database was active yet at this point.
  if (GetDatabase().empty() && session && session->ActiveDatabase())
    TCustomDataSetComponent::SetDatabase(session->ActiveDatabase()->DatabaseName());
}

// Gate behind QV_NEED_SERVER. A call on an inactive data set is reported as a configuration error
// under the operation's name, and the caller then returns a neutral value instead of touching a
// null server_.
bool TDataSetComponent::CheckActive(const char* operation) const {
  if (server_) return true;
  ReportConfigurationError(Configuration(), std::string(kPrefix) + operation + ": FDBServer is not active.");
  return false;
}

// Every mode other than smBrowse counts as query mode here. Without a server the answer is false.
bool TDataSetComponent::InServerQueryMode() const { return server_ && server_->Mode() != smBrowse; }

// --- Activation.

void TDataSetComponent::SetActive(bool value) {
  // Setting the current state again does nothing, so activation and deactivation each run once per
  // change. The first half below activates and returns; the code after it deactivates.
  if (value == GetActive()) return;
  if (value) {
    TQvConfiguration* session = Configuration();
    if (GetDatabase().empty() && session && session->ActiveDatabase())
      TCustomDataSetComponent::SetDatabase(session->ActiveDatabase()->DatabaseName());
    bool shared = false;
    // The component key, database, SQL and instance id are passed along with the wish to share,
    // and the factory reports through shared whether the server it returned is a shared one.
    TDBServer* server =
        NewDBServer(session, TQvComponent::ComponentKey(), GetDatabase(), GetSQL(), instance_id_, share_data_, shared);
    // server_ is set before the rest of the preparation, because the deactivation in the catch
    // block below needs it to find what has to be undone.
    server_ = server;
    TRetrievalSetup& setup = server->Setup();
    setup.StoredProc = GetStoredProc();
    setup.ScriptRows = SelectCode() != nullptr;
    setup.RetrieveAllData = GetRetrieveAllData();
    setup.DataSet = server_face_.get();
    setup.ApplyCriteria = applyCriteria_;
    setup.OwnersSql = GetOwnersSql();
    setup.GroupsSql = GetGroupsSql();
    AttachFindScript(setup);
    server->SetQueryFlag(handle_errors_);
    if (columns_) server->SetColumns(columns_);
    // The handles must be kept: deactivation uses them to take these lambdas out again. They
    // capture this, so one left behind on a shared server would call a dead component.
    cell_handle_ = server->AddCellListener([this](int column, int raw) { OnServerCell(column, raw); });
    record_handle_ = server->AddRecordListener([this](int raw) { OnServerRecord(raw); });
    if (count_changed_var_) server->AddCountChangedVar(count_changed_var_);
    // Criteria collected while there was no server are moved to it now, before Open. The pending
    // lists are then emptied, so a later activation does not add them a second time.
    for (int i = 0; i < pending_additional_.Count(); ++i)
      server->AdditionalCriteria().Add(pending_additional_.Strings(i));
    for (int i = 0; i < pending_union_.Count(); ++i) server->UnionCriteria().Add(pending_union_.Strings(i));
    pending_additional_.Clear();
    pending_union_.Clear();
    if (interactive_) server->SetInteractive(true);
    // A shared server keeps its mode, and further down its parameters, since other data sets may
    // be working with it. A server of its own gets the mode stored while inactive and a copy of
    // arguments_.
    if (!shared && stored_mode_ != server->Mode()) server->SetModeOverride(stored_mode_);
    // The server receives a pointer to the member, not a list made for this call. primary_keys_
    // therefore has to stay at the same address while the server may use it.
    server->SetPrimaryKeys(&primary_keys_);
    if (!shared) server->Params() = arguments_;
    setup.MaxRecords = GetMaxRecords();
    setup.MaxRecordsLimit = MaxRecordsLimit();
    try {
      server->Open();
    } catch (...) {
      // A failed Open goes through the normal deactivation, which removes the listeners and faces
      // and releases the server, before the exception reaches the caller.
      SetActive(false);
      throw;
    }
    // Calculated columns are replayed after Open, and ApplyFilter follows them so that filter and
    // sort can refer to them.
    for (const std::string& name : calculated_) server->AddCalculatedColumn(name);
    ApplyFilter();
    return;
  }
  TDBServer* server = server_;
  // The index and the sort describe rows of the server that is about to go. The filter is kept:
  // filter_ still applies when ApplyFilter runs at the next activation.
  visible_.clear();
  has_index_ = false;
  visible_count_ = 0;
  sort_.clear();
  // Cleared before the server is closed, so anything that calls back into this component meanwhile
  // finds it inactive. The local pointer carries on with the work.
  server_ = nullptr;
  server->RemoveCellListener(cell_handle_);
  server->RemoveRecordListener(record_handle_);
  if (count_changed_var_) server->RemoveCountChangedVar(count_changed_var_);
  // On a shared server another data set may have installed its own face since. Just this
  // component's faces are taken out, so the other one keeps working.
  if (server->Setup().DataSet == server_face_.get()) server->Setup().DataSet = nullptr;
  if (server->Setup().FindScript == find_face_.get()) server->Setup().FindScript = nullptr;
  server->Close();
  // With two holders of a server, the first Close leaves an open count of 1 and the server stays;
  // the second brings it to 0 and frees it.
  if (server->OpenCount() == 0) FreeDBServer(Configuration(), server);
}

void TDataSetComponent::SetDatabase(const std::string& value) {
  TCustomDataSetComponent::SetDatabase(value);
  if (server_) server_->SetDatabaseName(value);
}

void TDataSetComponent::SetRetrieveAllData(bool value) {
  TCustomDataSetComponent::SetRetrieveAllData(value);
  if (server_) server_->Setup().RetrieveAllData = value;
}

// While active, the server's flag is the one that counts; handle_errors_ is the value carried over
// to the next activation.
bool TDataSetComponent::GetHandleErrors() const { return server_ ? server_->QueryFlag() : handle_errors_; }

void TDataSetComponent::SetHandleErrors(bool value) {
  handle_errors_ = value;
  if (server_) server_->SetQueryFlag(value);
}

// Keeps the caller's pointer without copying the vector, so the vector must live as long as the
// component may search with it. Find falls back to it when it is given no columns.
void TDataSetComponent::SetColumns(const std::vector<const IColumnSearchName*>* columns) {
  columns_ = columns;
  if (server_) server_->SetColumns(columns);
}

void TDataSetComponent::SetPrimaryKeys(const std::vector<std::string>& keys) {
  primary_keys_ = keys;
  if (server_) server_->SetPrimaryKeys(&primary_keys_);
}

void TDataSetComponent::SetUserFilter(const std::string& filter) {
  // A user filter set while inactive is ignored. It takes effect at the next Find, which adds it
  // to the SQL, and does not refilter the rows already loaded.
  if (!server_) return;
  user_filter_ = filter;
}

// --- Mode.

void TDataSetComponent::SetMode(TDBServerMode mode) {
  // Without a server the mode is remembered for the next activation. Refresh listeners are told
  // here just on entry to query mode; Find switches to browse mode and then notifies through
  // ApplyFilter.
  if (mode == GetMode()) return;
  if (server_)
    server_->SetMode(mode);
  else
    stored_mode_ = mode;
  if (mode == smQuery) NotifyRefreshListeners();
}

// Like SetMode, but through the server's override and without telling the refresh listeners,
// whatever the mode.
void TDataSetComponent::SetModeOverride(TDBServerMode mode) {
  if (mode == GetMode()) return;
  if (server_)
    server_->SetModeOverride(mode);
  else
    stored_mode_ = mode;
}

// --- Cells.

#define QV_NEED_SERVER(name, neutral) \
  if (!CheckActive(name)) return neutral

// The cell methods share one path: QV_NEED_SERVER answers with its neutral value when inactive,
// then GetRawIndex turns the visible row into a raw one and throws when the row is out of range.
// The neutral value here is true, so the cells of a closed data set read as null.
bool TDataSetComponent::GetIsNull(int column, int row) {
  QV_NEED_SERVER("GetIsNull", true);
  return server_->GetIsNull(column, GetRawIndex(row));
}
void TDataSetComponent::SetIsNull(int column, int row, bool value) {
  // The empty second argument makes the macro expand to a plain return, as a void method needs.
  QV_NEED_SERVER("SetIsNull", );
  server_->SetIsNull(column, GetRawIndex(row), value);
}
bool TDataSetComponent::GetPseudo(int column, int row) {
  QV_NEED_SERVER("GetPseudo", true);
  return server_->GetPseudo(column, GetRawIndex(row));
}
void TDataSetComponent::SetPseudo(int column, int row, bool value) {
  QV_NEED_SERVER("SetPseudo", );
  server_->SetPseudo(column, GetRawIndex(row), value);
}
bool TDataSetComponent::GetNeedsCalculation(int column, int row) {
  QV_NEED_SERVER("GetNeedsCalculation", false);
  return server_->GetNeedsCalculation(column, GetRawIndex(row));
}
void TDataSetComponent::SetNeedsCalculation(int column, int row, bool value) {
  QV_NEED_SERVER("SetNeedsCalculation", );
  server_->SetNeedsCalculation(column, GetRawIndex(row), value);
}
void TDataSetComponent::GetVarRec(int column, int row, TVarRec& record) {
  // Cleared first, so the caller gets an empty record and not its old contents when there is no
  // server.
  record = TVarRec();
  QV_NEED_SERVER("GetVarRec", );
  server_->GetVarRec(column, GetRawIndex(row), record);
}
void TDataSetComponent::GetVarRecForceRetrieve(int column, int row, TVarRec& record) {
  record = TVarRec();
  QV_NEED_SERVER("GetVarRecForceRetrieve", );
  server_->GetVarRecForceRetrieve(column, GetRawIndex(row), record);
}
std::string TDataSetComponent::GetAsString(int column, int row) {
  QV_NEED_SERVER("GetAsString", std::string());
  return server_->GetAsString(column, GetRawIndex(row));
}
std::int32_t TDataSetComponent::GetAsInteger(int column, int row) {
  QV_NEED_SERVER("GetAsInteger", 0);
  return server_->GetAsInteger(column, GetRawIndex(row));
}
void TDataSetComponent::SetAsInteger(int column, int row, std::int32_t value) {
  QV_NEED_SERVER("SetAsInteger", );
  // Written through the text setter: 42 is stored as the text "42". The temporary string lives
  // until the call has ended.
  server_->SetAsPChar(column, GetRawIndex(row), std::to_string(value).c_str());
}
double TDataSetComponent::GetAsFloat(int column, int row) {
  QV_NEED_SERVER("GetAsFloat", 0.0);
  return server_->GetAsFloat(column, GetRawIndex(row));
}
TMemoryStream* TDataSetComponent::GetAsStream(int column, int row) {
  QV_NEED_SERVER("GetAsStream", nullptr);
  return server_->GetAsStream(column, GetRawIndex(row));
}
const char* TDataSetComponent::GetAsPChar(int column, int row) {
  QV_NEED_SERVER("GetAsPChar", nullptr);
  return server_->GetAsPChar(column, GetRawIndex(row));
}
void TDataSetComponent::SetAsStream(int column, int row, std::unique_ptr<TMemoryStream> stream) {
  QV_NEED_SERVER("SetAsStream", );
  server_->SetAsStream(column, GetRawIndex(row), std::move(stream));
}
void TDataSetComponent::SetAsPChar(int column, int row, const char* text) {
  QV_NEED_SERVER("SetAsPChar", );
  const int raw = GetRawIndex(row);
  // Calculated columns take a Variant instead of text. A null pointer and an empty string both
  // become Null there, while an ordinary column gets the pointer unchanged.
  if (server_->IsCalculatedColumn(column)) {
    server_->SetAsVariant(column, raw, text && *text ? Variant(std::string(text)) : Variant::Null());
    return;
  }
  server_->SetAsPChar(column, raw, text);
}
void TDataSetComponent::SetAsVariant(int column, int row, const Variant& value) {
  QV_NEED_SERVER("SetAsVariant", );
  server_->SetAsVariant(column, GetRawIndex(row), value);
}
int TDataSetComponent::GetCellStatus(int column, int row) {
  QV_NEED_SERVER("GetCellStatus", 0);
  return server_->GetCellStatus(column, GetRawIndex(row));
}
void TDataSetComponent::SetCellStatus(int column, int row, int flags) {
  QV_NEED_SERVER("SetCellStatus", );
  server_->SetCellStatus(column, GetRawIndex(row), flags);
}
void TDataSetComponent::SetCellModified(int column, int row, bool on) {
  QV_NEED_SERVER("SetCellModified", );
  const int raw = GetRawIndex(row);
  // The status is read first so that the other flags of the cell survive; just csModified is
  // switched on or off.
  const int status = server_->GetCellStatus(column, raw);
  server_->SetCellStatus(column, raw, on ? (status | csModified) : (status & ~csModified));
}

// --- Columns.

void TDataSetComponent::AddCalculatedColumn(const std::string& name) {
  // The name is recorded before the server check, without regard to case and without duplicates. A
  // column added while inactive is therefore still created, because SetActive replays the list.
  if (std::find_if(calculated_.begin(), calculated_.end(), [&](const std::string& n) { return SameText(n, name); }) ==
      calculated_.end())
    calculated_.push_back(name);
  QV_NEED_SERVER("AddCalculatedColumn", );
  server_->AddCalculatedColumn(name);
}
bool TDataSetComponent::IsCalculatedColumn(int column) {
  QV_NEED_SERVER("IsCalculatedColumn", false);
  return server_->IsCalculatedColumn(column);
}
TFieldType TDataSetComponent::GetColumnType(int column) {
  // An inactive data set reports ftString as the type of every column.
  QV_NEED_SERVER("GetColumnType", ftString);
  return server_->ColumnDataType(column);
}
std::string TDataSetComponent::GetColumnName(int column) {
  QV_NEED_SERVER("GetColumnName", std::string());
  // Names and sizes come from the field definitions, so an index outside them gives an empty name
  // or size 0 rather than an error.
  if (column < 0 || column >= server_->FieldDefs().Count()) return std::string();
  return server_->FieldDefs()[column].Name;
}
int TDataSetComponent::GetColumnSize(int column) {
  QV_NEED_SERVER("GetColumnSize", 0);
  if (column < 0 || column >= server_->FieldDefs().Count()) return 0;
  return TDBServer::GetCharacterSize(server_->FieldDefs()[column]);
}
const TFieldDefs* TDataSetComponent::GetColumnDefs() {
  QV_NEED_SERVER("GetColumnDefs", nullptr);
  return &server_->FieldDefs();
}
TFieldType TDataSetComponent::ColumnDataType(int column) {
  QV_NEED_SERVER("ColumnDataType", ftString);
  return server_->ColumnDataType(column);
}
// Gives -1 when inactive, without reporting an error; the name lookups in sorting, filtering and
// argument binding test for a negative index.
int TDataSetComponent::GetColumnIndex(const std::string& name) const {
  return server_ ? server_->ColumnIndex(name) : -1;
}
std::string TDataSetComponent::ResolveColumnAlias(const std::string& name) {
  return server_ ? server_->QualifyColumnName(name) : name;
}
void TDataSetComponent::SetUnixMode(int column, bool on) {
  QV_NEED_SERVER("SetUnixMode", );
  server_->SetUnixMode(column, on);
}
bool TDataSetComponent::GetUnixMode(int column) {
  QV_NEED_SERVER("GetUnixMode", false);
  return server_->GetUnixMode(column);
}
void TDataSetComponent::SetIsPercentColumn(int column, bool on) {
  QV_NEED_SERVER("SetIsPercentColumn", );
  server_->SetPercentColumn(column, on);
}
bool TDataSetComponent::GetIsPercentColumn(int column) {
  QV_NEED_SERVER("GetIsPercentColumn", false);
  return server_->GetPercentColumn(column);
}
void TDataSetComponent::SetIsCurrency(int column, bool on) {
  QV_NEED_SERVER("SetIsCurrency", );
  server_->SetCurrencyColumn(column, on);
}
bool TDataSetComponent::GetIsCurrency(int column) {
  QV_NEED_SERVER("GetIsCurrency", false);
  return server_->GetCurrencyColumn(column);
}
void TDataSetComponent::SetIsTime(int column, bool on) {
  QV_NEED_SERVER("SetIsTime", );
  server_->SetTimeColumn(column, on);
}
bool TDataSetComponent::GetIsTime(int column) {
  QV_NEED_SERVER("GetIsTime", false);
  return server_->GetTimeColumn(column);
}

// --- Records.

int TDataSetComponent::GetRecordStatus(int row) {
  QV_NEED_SERVER("GetRecordStatus", 0);
  // Row -1 has no status. If the server holds fewer records than are visible, the index may point
  // past its end, so 0 is returned instead of following it.
  if (row == -1 || server_->GetRecordCount() < GetRecordCount()) return 0;
  return server_->GetRecordStatus(GetRawIndex(row));
}
void TDataSetComponent::SetRecordStatus(int row, int flags) {
  QV_NEED_SERVER("SetRecordStatus", );
  server_->SetRecordStatus(GetRawIndex(row), flags);
}
int TDataSetComponent::GetPermissions(int row) {
  QV_NEED_SERVER("GetPermissions", 0);
  return server_->GetPermissions(GetRawIndex(row));
}
void TDataSetComponent::SetPermissions(int row, int level) {
  QV_NEED_SERVER("SetPermissions", );
  server_->SetPermissions(GetRawIndex(row), level);
}
void TDataSetComponent::ClearRecordStatus(int row) {
  QV_NEED_SERVER("ClearRecordStatus", );
  server_->ClearRecordStatus(GetRawIndex(row));
}
// Adds the record at the server and then makes it visible by hand, without running ApplyFilter,
// which could hide the new row or sort it away from the end.
void TDataSetComponent::AppendRecord() {
  QV_NEED_SERVER("AppendRecord", );
  server_->AppendRecord();
  // In these cases GetRawIndex returns the row unchanged, so there is no index entry to add.
  if (InServerQueryMode() || server_->ShowBrowseRows() || !has_index_) return;
  // The new visible row is the server's new raw record, whatever the filter or the sort hides
  // or orders before it.
  visible_.resize(static_cast<std::size_t>(std::max(visible_count_, 0)));
  visible_.push_back(server_->GetRecordCount() - 1);
  visible_count_ = static_cast<int>(visible_.size());
}
void TDataSetComponent::DeleteRecord(int row) {
  QV_NEED_SERVER("DeleteRecord", );
  server_->DeleteRecord(GetRawIndex(row));
  // Column -1 stands for the whole row. The row keeps its place in the index, even with
  // hideDeletedRows_ set, until ApplyFilter runs again.
  NotifyDataListeners(-1, row);
}
void TDataSetComponent::UndeleteRecord(int row) {
  QV_NEED_SERVER("UndeleteRecord", );
  server_->UndeleteRecord(GetRawIndex(row));
  NotifyDataListeners(-1, row);
}
void TDataSetComponent::RemoveUnstoredRecord(int row) {
  QV_NEED_SERVER("RemoveUnstoredRecord", );
  server_->RemoveBrowseRow(GetRawIndex(row));
  if (visible_count_ > 0) --visible_count_;
  // The index was built from the raw numbering before the removal, so it is rebuilt at once.
  // ApplyFilter also tells the refresh listeners.
  ApplyFilter();
}
void TDataSetComponent::RemoveQueryRecord(int row) {
  QV_NEED_SERVER("RemoveQueryRecord", );
  // The row goes to the server untranslated, because query rows are not covered by the visible
  // index.
  server_->RemoveQueryRow(row);
  NotifyRefreshListeners();
}

bool TDataSetComponent::RefreshRecord(int row) {
  QV_NEED_SERVER("RefreshRecord", false);
  // For a select, the statement is put together again from the lines of pre_sql_ followed by the
  // component's own SQL. The user filter is left out here; Find is the method that adds it.
  if (server_->IsSelect()) {
    TStringList sql;
    for (const std::string& line : pre_sql_) sql.Add(line);
    TStringList own;
    own.SetText(GetSQL());
    for (int i = 0; i < own.Count(); ++i) sql.Add(own.Strings(i));
    server_->SQL().Assign(sql);
  }
  server_->Setup().DataSet = server_face_.get();
  server_->SetPrimaryKeys(&primary_keys_);
  // The face and the primary keys were set just before, so a shared server reads this component's
  // key columns and not those of its last user.
  return server_->RefreshRecord(GetRawIndex(row));
}

// --- Rows.

int TDataSetComponent::GetRecordCount() const {
  // In browse mode this counts visible rows, not the records of the server: with 10 records of
  // which the filter passes 3, it returns 3. It is 0 until the index has been built.
  if (!server_) return 0;
  if (InServerQueryMode()) return server_->GetRecordCount();
  return visible_count_;
}

void TDataSetComponent::SetRecordCount(int count) {
  QV_NEED_SERVER("SetRecordCount", );
  // In query mode the server really gains or loses rows. In browse mode just the visible index is
  // resized, and the server's records stay as they are.
  if (InServerQueryMode()) {
    server_->SetRecordCount(count);
    NotifyRefreshListeners();
    return;
  }
  SizeVisibleIndex(count);
}

// Resizes the server first and the index second, because SizeVisibleIndex reads the server's count
// to place the new rows.
void TDataSetComponent::SetRawRecordCount(int count) {
  QV_NEED_SERVER("SetRecordCount", );
  server_->SetRecordCount(count);
  SizeVisibleIndex(count);
}

void TDataSetComponent::SizeVisibleIndex(int count) {
  // Growth is measured against the index itself, so the existing entries keep their mapping. An
  // unchanged length alters no entry, and a negative count empties the vector.
  const int old_length = static_cast<int>(visible_.size());
  visible_count_ = count;
  if (count != old_length) {
    // New rows map to the last records of the server.
    visible_.resize(static_cast<std::size_t>(std::max(count, 0)), 0);
    const int server_count = server_->GetRecordCount();
    // Growing from 3 to 5 rows with 10 server records gives row 3 the raw record 3 + 10 - 5 = 8
    // and row 4 the raw record 9.
    for (int i = old_length; i < count; ++i) visible_[static_cast<std::size_t>(i)] = i + server_count - count;
  }
  has_index_ = true;
}

int TDataSetComponent::GetBrowseRecordCount() const {
  if (!server_) return 0;
  // While the server is in query mode, the length of the index still tells how many browse rows
  // are waiting behind it.
  return InServerQueryMode() ? static_cast<int>(visible_.size()) : visible_count_;
}

int TDataSetComponent::GetRejectedRecordCount() const {
  return server_ && !InServerQueryMode() ? server_->RejectedRecordCount() : 0;
}

// The translation used by nearly all row methods. With visible_ holding 0, 2, 5, row 1 becomes raw
// record 2, and row 3 throws. When no index applies the row is returned unchecked, so range errors
// are then left to the server.
int TDataSetComponent::GetRawIndex(int row) const {
  if (!server_ || InServerQueryMode() || server_->ShowBrowseRows() || !has_index_) return row;
  if (row >= 0 && row < visible_count_) return visible_[static_cast<std::size_t>(row)];
  char text[96];
  std::snprintf(text, sizeof text, "Accessing dataset with %d records at record %d.", visible_count_, row);
  throw Exception(text);
}

void TDataSetComponent::SetRowTranslation(int row, int raw) {
  if (InServerQueryMode()) {
    ReportConfigurationError(Configuration(), std::string(kPrefix) +
                                                  "SetRowTranslation: Sorry, but you cannot set row translation in "
                                                  "Query mode.");
    return;
  }
  // A row outside the index is ignored without an error. The raw number is not checked, so the
  // caller must pass an existing record.
  if (row >= 0 && row < static_cast<int>(visible_.size())) visible_[static_cast<std::size_t>(row)] = raw;
}

// The reverse of GetRawIndex, found by a linear search, so its cost grows with the number of
// visible rows. A raw record that is hidden gives -1, and one that appears twice gives its first
// row.
int TDataSetComponent::GetVisibleIndex(int raw) const {
  for (int i = 0; i < visible_count_; ++i)
    if (visible_[static_cast<std::size_t>(i)] == raw) return i;
  return -1;
}

bool TDataSetComponent::RefreshRecordKeepingChanges(int row) {
  QV_NEED_SERVER("RefreshRecordKeepingChanges", false);
  // The raw number is taken once and used both for saving and for writing back, so the edits
  // return to the same server record.
  const int raw = GetRawIndex(row);
  std::vector<std::pair<int, Variant>> changes;
  const int status = raw >= 0 && raw < server_->GetRecordCount() ? server_->GetRecordStatus(raw) : 0;
  // Changes are collected just from a record that is stored and not deleted. Calculated columns
  // are passed over even when they are marked as modified.
  if ((status & rsStored) && !(status & rsDeleted))
    for (int column = 0; column < GetColumnCount(); ++column)
      if (!IsCalculatedColumn(column) && (server_->GetCellStatus(column, raw) & csModified))
        changes.emplace_back(column, CellValue(raw, column));
  const bool found = RefreshRecord(row);
  // Edited values are written over the fresh ones. If the record was not found they are dropped,
  // and the caller learns of it from the false result.
  if (found)
    for (const auto& [column, value] : changes) server_->SetAsVariant(column, raw, value);
  return found;
}

// Takes the raw row first and the column second, the reverse of the server's own methods. It does
// not test server_, so callers must have done that.
Variant TDataSetComponent::CellValue(std::int32_t raw_row, std::int32_t column) const {
  TVarRec record;
  server_->GetVarRec(column, raw_row, record);
  return VarRecToVariant(record);
}

void TDataSetComponent::ApplyFilter() {
  QV_NEED_SERVER("ApplyFilter", );
  // busy_ holds back refresh notifications, such as the one Sort sends, until the index is
  // complete. The old value is restored rather than false, so a nested call does not lift the
  // block of an outer one.
  const bool was_busy = busy_;
  busy_ = true;
  const TDBServerMode old_mode = server_->Mode();
  // The server is switched to its browse rows for the rebuild. Left in query mode it would count
  // query rows, and Sort would return without doing anything.
  if (old_mode != smBrowse) server_->SetModeOverride(smBrowse);
  try {
    const int count = server_->GetRecordCount();
    visible_.clear();
    visible_.reserve(static_cast<std::size_t>(count));
    for (int raw = 0; raw < count; ++raw) {
      // The filter is asked first and by raw row, since visible numbers do not exist yet at this
      // point.
      if (filter_ && !filter_->RowVisible(raw)) continue;
      const int status = server_->GetRecordStatus(raw);
      // A row is hidden when the low four status bits are exactly rsPseudo. A pseudo row with a
      // further flag among those bits stays visible.
      if (hidePseudoRows_ && (status & 15) == rsPseudo) continue;
      if (hideDeletedRows_ && (status & rsDeleted) != 0) continue;
      visible_.push_back(raw);
    }
    visible_.shrink_to_fit();
    visible_count_ = static_cast<int>(visible_.size());
    has_index_ = true;
    // The configured sort columns are read just before sorting, because deactivation empties sort_
    // and this is where it is filled again.
    RebuildSortFromColumns();
    if (!sort_.empty()) Sort();
  } catch (...) {
    busy_ = was_busy;
    if (old_mode != smBrowse) server_->SetModeOverride(old_mode);
    throw;
  }
  busy_ = was_busy;
  if (old_mode != smBrowse) server_->SetModeOverride(old_mode);
  // Sent after busy_ and the mode are restored, so listeners see the finished index in the mode
  // they expect. If busy_ was already set on entry, the notification is left to the outer work.
  NotifyRefreshListeners();
}

void TDataSetComponent::RebuildSortFromColumns() {
  TReflectedStringList* columns = SortColumns();
  // An existing sort takes precedence over the configured columns, so repeated ApplyFilter calls
  // do not append the same entries again.
  if (!columns || columns->Count() == 0 || !sort_.empty()) return;
  for (int i = 0; i < columns->Count(); ++i) {
    std::string entry = columns->Strings(i);
    bool ascending = true;
    // The entry is split at its first blank and the letter after it gives the direction. "Price
    // desc" sorts Price descending, "Price" alone ascends, and "Price x" is skipped as a whole.
    const std::size_t blank = entry.find(' ');
    if (blank != std::string::npos) {
      const char letter = blank + 1 < entry.size() ? entry[blank + 1] : 0;
      if (letter == 'D' || letter == 'd')
        ascending = false;
      else if (letter != 'A' && letter != 'a')
        continue;
      entry = entry.substr(0, blank);
    }
    const int column = GetColumnIndex(entry);
    TColumnComponent* component = nullptr;
    for (int c = 0; c < GetRelatedCount(); ++c) {
      auto* candidate = dynamic_cast<TColumnComponent*>(GetRelated(c));
      // There is no early exit, so when several related columns have the same source name the last
      // one is used. With no match the component stays null and sorting uses the plain column
      // type.
      if (candidate && SameText(candidate->SourceColumnName(), entry)) component = candidate;
    }
    // A name that the server does not know has column -1 here; AddToSort reports it and leaves it
    // out, and the remaining entries still count.
    AddToSort(component, column, ascending);
  }
}

void TDataSetComponent::ClearActiveBuffer() {
  QV_NEED_SERVER("ClearActiveBuffer", );
  // Tested before the rows are cleared: in query mode the browse index is left intact, and in
  // browse mode it is emptied together with the rows it points to.
  if (!InServerQueryMode()) {
    visible_.clear();
    visible_count_ = 0;
  }
  server_->ClearRows();
}

void TDataSetComponent::SetFilter(const std::string& text) {
  // A filter set while inactive is ignored, and setting the same text again does not refilter. To
  // apply an unchanged filter to changed data, call ApplyFilter.
  if (text == filter_text_ || !server_) return;
  if (server_->ColumnCount() == 0) {
    ReportConfigurationError(Configuration(),
                             std::string(kPrefix) + "SetFilter: Cannot filter a dataset with no columns!");
    return;
  }
  if (text.empty()) {
    filter_.reset();
  } else {
    auto filter = std::make_unique<TFilterObject>();
    filter->DataSet = filter_face_.get();
    filter->SetFilterInput(text);  // a parse error leaves the old filter in force
    filter_ = std::move(filter);
  }
  // Stored after the parse has succeeded, so the text and the filter object always belong together
  // here.
  filter_text_ = text;
  ApplyFilter();
}

// Looks at the rows that are visible in the current mode. A changed record hidden by the filter is
// not seen here, whereas Commit asks the server itself.
bool TDataSetComponent::Dirty() {
  if (!server_) return false;
  for (int row = 0; row < GetRecordCount(); ++row)
    if (server_->GetRecordStatus(GetRawIndex(row)) & (rsModified | rsDeleted | rsError)) return true;
  return false;
}

bool TDataSetComponent::Empty() {
  if (!server_) return true;
  const bool query = InServerQueryMode();
  for (int row = 0; row < GetRecordCount(); ++row) {
    const int raw = GetRawIndex(row);
    // A row whose status has bit 4 set and bit 1 clear is passed over: 4 and 6 are skipped, 5 and
    // 12 follow suit by the same test, 5 being examined and 12 skipped.
    if ((server_->GetRecordStatus(raw) & 5) == 4) continue;
    for (int column = 0; column < server_->ColumnCount(); ++column) {
      if (query) {
        // A query row has content as soon as one column that is not calculated holds a value.
        if (!server_->IsCalculatedColumn(column) && !server_->GetIsNull(column, raw)) return false;
      } else {
        const int status = server_->GetCellStatus(column, raw);
        // A browse cell counts as content when it has any status, except when it is both pseudo
        // and null.
        if (status != 0 && !(server_->GetPseudo(column, raw) && server_->GetIsNull(column, raw))) return false;
      }
    }
  }
  return true;
}

bool TDataSetComponent::AllColumnsEmpty(const TColumnFilter& accepts) {
  if (!server_) return true;
  const bool query = InServerQueryMode();
  const int columns = server_->ColumnCount();
  std::vector<int> taken;
  // An empty accepts function takes all columns. If it rejects every column, the result is true
  // without a look at the rows.
  for (int column = 0; column < columns; ++column)
    if (!accepts || accepts(GetColumnName(column))) taken.push_back(column);
  if (taken.empty()) return true;
  for (int row = 0; row < GetRecordCount(); ++row) {
    const int raw = GetRawIndex(row);
    if ((server_->GetRecordStatus(raw) & 5) == 4) continue;
    // Column -1 asks for the information of the row as a whole. A row without any is treated as a
    // plain "or" row.
    IDrawCellInfo* row_info = server_->GetCellInfo(-1, raw);
    const TQueryRowFlags flags = row_info ? row_info->GetQueryRowFlags() : bqOr;
    // A row that asks for no records is a criterion although its cells are empty. The and/or bits
    // are masked out first, since they merely say how rows are joined.
    if ((flags & ~(bqOr | bqAnd)) == bqNoRecords) return false;
    for (int column : taken) {
      if (query) {
        if (!server_->GetIsNull(column, raw)) return false;
      } else {
        const int status = server_->GetCellStatus(column, raw);
        if (status != 0 && !(server_->GetPseudo(column, raw) && server_->GetIsNull(column, raw))) return false;
      }
    }
  }
  return true;
}

bool TDataSetComponent::MatchesLike(const std::string& text, const std::string& pattern) {
  return FilterLike(text, pattern);
}

// Supplies the values behind the filter's special tokens. Without a session the two keys are -1
// and the names come back empty; an unknown token sets an Empty value and returns false.
bool TDataSetComponent::GetSpecialValue(int token, Variant& value) const {
  TQvConfiguration* session = Configuration();
  switch (token) {
    case FILTER_USER_ID: value = Variant(session ? session->UserKey() : -1); return true;
    case FILTER_GROUP_ID: value = Variant(session ? session->GroupKey() : -1); return true;
    case FILTER_LOGIN: value = Variant(filter_face_->LoginName()); return true;
    case FILTER_DBALIAS: value = Variant(GetDatabase()); return true;
    case FILTER_SERVER: value = Variant(filter_face_->Server()); return true;
    case FILTER_DBNAME: value = Variant(filter_face_->Database()); return true;
    default: value = Variant(); return false;
  }
}

// --- Sorting.

void TDataSetComponent::AddToSort(TColumnComponent* column_component, int column, bool ascending) {
  // The order of the calls is the order of priority: the first column added decides, and later
  // ones break ties. A negative column is reported and not added, so sorting can rely on valid
  // indexes.
  if (column < 0) {
    ReportConfigurationError(Configuration(),
                             std::string(kPrefix) + "AddToSort: There is an invalid sort column specified.");
    return;
  }
  sort_.push_back({column_component, column, ascending});
}

// Compares two visible rows. They index visible_ directly without a range check, so both must be
// below the visible count and a server must be open.
int TDataSetComponent::CompareRecords(TColumnComponent* component, int column, int row_a, int row_b) {
  return CompareRaw(component, column, visible_[static_cast<std::size_t>(row_a)],
                    visible_[static_cast<std::size_t>(row_b)]);
}

// The sign is turned round: the result is positive when b's value is the larger one. With a = 3
// and b = 5 it is Sign(5 - 3) = 1. QuickSortRows swaps its arguments to suit, so neither may be
// changed alone.
int TDataSetComponent::CompareRaw(TColumnComponent* component, int column, int a, int b) {
  if (!IncludePseudosInSort()) {
    const bool pa = (server_->GetRecordStatus(a) & rsPseudo) != 0;
    const bool pb = (server_->GetRecordStatus(b) & rsPseudo) != 0;
    // A pseudo row counts as smaller than a real one, which puts it first in ascending order and
    // last in descending order.
    if (pa != pb) return pa ? 1 : -1;
  }
  const bool na = server_->GetIsNull(column, a), nb = server_->GetIsNull(column, b);
  // A null counts as smaller than any value and equal to another null. This is settled before the
  // types are looked at, so the branches below deal with real values.
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  // When the editor sorts by display, the formatted text decides, whatever the type of the column.
  if (component && component->Editor() && component->Editor()->SortsByDisplay()) {
    TVarRec ra, rb;
    server_->GetVarRec(column, a, ra);
    server_->GetVarRec(column, b, rb);
    const std::string text_a = component->GetVarRecText(ra);
    return Sign(CompareText(component->GetVarRecText(rb), text_a));
  }
  if (server_->IsCalculatedColumn(column)) {
    if (component) {
      if (IGridManager* grid = component->GetGridManager()) {
        const int grid_column = grid->GetColumnIndexOfComponent(*component);
        // The grid computes both cells before their values are read, since they may not have been
        // calculated yet. The grid wants visible rows, and the raw records can be found because
        // sorting just swaps entries of the index.
        grid->CalculateCell(grid_column, GetVisibleIndex(a));
        grid->CalculateCell(grid_column, GetVisibleIndex(b));
      }
    }
    const Variant va = CellValue(a, column), vb = CellValue(b, column);
    const bool ba = va.IsEmpty() || va.IsNull(), bb = vb.IsEmpty() || vb.IsNull();
    if (ba || bb) return ba == bb ? 0 : (ba ? 1 : -1);
    const HRESULT order = VarCmp(vb, va);
    // Values that VarCmp cannot order, for instance because it fails, count as equal.
    return order == VARCMP_LT ? -1 : (order == VARCMP_GT ? 1 : 0);
  }
  const int type = server_->ColumnDataType(column);
  if (IsStringType(type) || IsMemoType(type)) {
    // Both texts are read in place (two results of the server's ring of five).
    const char* text_a = server_->GetAsPChar(column, a);
    const char* text_b = server_->GetAsPChar(column, b);
    return Sign(CompareText(text_b ? text_b : "", text_a ? text_a : ""));
  }
  if (type == ftSmallint || type == ftInteger || type == ftWord || type == ftBoolean || type == 14 || type == 25 ||
      (type >= ftFloat && type <= ftDateTime))
    return Sign(server_->GetAsFloat(column, b) - server_->GetAsFloat(column, a));
  // Columns of other types have no order, so their rows count as equal and the next sort column
  // decides.
  return 0;
}

bool TDataSetComponent::ReadSortKeys(TColumnComponent* component, int column, TSortKeys& keys) {
  QV_NEED_SERVER("ReadSortKeys", false);
  const bool formats = component && component->Editor() && component->Editor()->SortsByDisplay();
  // False tells Sort to compare directly through CompareRaw, where the grid computes the
  // calculated cells. With display sorting the texts can be read in advance even for such a
  // column.
  if (!formats && server_->IsCalculatedColumn(column)) return false;
  const bool pseudo_rule = !IncludePseudosInSort();
  const int type = server_->ColumnDataType(column);
  // The choice of kind has to follow the same type tests as CompareRaw; otherwise a sort with keys
  // would order rows differently from a direct comparison.
  TSortKeys::TKind kind = TSortKeys::skNone;
  if (formats || IsStringType(type) || IsMemoType(type))
    kind = TSortKeys::skText;
  else if (type == ftSmallint || type == ftInteger || type == ftWord || type == ftBoolean || type == 14 || type == 25 ||
           (type >= ftFloat && type <= ftDateTime))
    kind = TSortKeys::skNumber;
  // Sized by the server's records and not by the visible rows, because keys are stored under raw
  // numbers. They stay valid while the sort moves entries about in visible_.
  keys.Reset(kind, server_->GetRecordCount(), pseudo_rule);
  for (int row = 0; row < visible_count_; ++row) {
    const int raw = visible_[static_cast<std::size_t>(row)];
    const bool pseudo = pseudo_rule && (server_->GetRecordStatus(raw) & rsPseudo) != 0;
    const bool is_null = server_->GetIsNull(column, raw);
    if (is_null || kind == TSortKeys::skNone) {
      keys.SetNone(raw, pseudo, is_null);
    } else if (formats) {
      TVarRec value;
      server_->GetVarRec(column, raw, value);
      keys.SetText(raw, pseudo, false, component->GetVarRecText(value));
    } else if (kind == TSortKeys::skText) {
      const char* text = server_->GetAsPChar(column, raw);
      keys.SetText(raw, pseudo, false, text ? text : "");
    } else {
      keys.SetNumber(raw, pseudo, false, server_->GetAsFloat(column, raw));
    }
  }
  return true;
}

// Prepared keys take the place of CompareRaw when there are any, so TSortKeys::Compare must use
// the same turned-round sign.
int TDataSetComponent::CompareSorted(const TSortEntry& entry, const TSortKeys* keys, int raw_a, int raw_b) {
  return keys ? keys->Compare(raw_a, raw_b) : CompareRaw(entry.column_component, entry.column, raw_a, raw_b);
}

// Sorts the visible rows first to last, both included, by one sort entry. Note the parameter
// order: last comes before first. It returns whether the range had to be sorted, which Sort uses
// to decide on a notification.
bool TDataSetComponent::QuickSortRows(const TSortEntry& entry, const TSortKeys* keys, int last, int first) {
  if (last <= first) return false;
  const bool ascending = entry.ascending;
  // Whether raw record x sorts before raw record y in the sort's direction.
  auto before = [&](std::int32_t x, std::int32_t y) {
    // The arguments are swapped to undo the sign of CompareRaw. For x = 3 and y = 5 in ascending
    // order, comparing (y, x) gives Sign(3 - 5) = -1, so x comes before y.
    const int c = CompareSorted(entry, keys, y, x);
    return ascending ? c < 0 : c > 0;
  };
  auto at = [&](int row) -> std::int32_t& { return visible_[static_cast<std::size_t>(row)]; };
  bool sorted = true;
  // A range already in order is left untouched. That keeps the order of equal rows, avoids a
  // needless refresh, and ends the recursion early.
  for (int i = first; i < last && sorted; ++i)
    if (before(at(i + 1), at(i))) sorted = false;
  if (sorted) return false;
  const int middle = first + (last - first) / 2;
  // These three swaps put the smallest of the first, middle and last record in front and the
  // largest at the end. Both scans below then meet a record that stops them inside the range.
  if (before(at(middle), at(first))) std::swap(at(middle), at(first));
  if (before(at(last), at(first))) std::swap(at(last), at(first));
  if (before(at(last), at(middle))) std::swap(at(last), at(middle));
  // Copied by value, since the swaps below may move the record away from the middle.
  const std::int32_t pivot = at(middle);
  int i = first, j = last;
  while (i <= j) {
    while (before(at(i), pivot)) ++i;
    while (before(pivot, at(j))) --j;
    if (i <= j) {
      std::swap(at(i), at(j));
      ++i;
      --j;
    }
  }
  // When the scans have crossed, first to j and i to last are left to sort, and anything between
  // them equals the pivot. The calls pass the upper bound first, as the parameters require.
  if (first < j) QuickSortRows(entry, keys, j, first);
  if (i < last) QuickSortRows(entry, keys, last, i);
  return true;
}

void TDataSetComponent::SortRun(std::size_t entry, const std::vector<const TSortKeys*>& keys, int first, int last,
                                bool& moved) {
  // Sorts the range by this entry, then looks for runs of equal values and sorts each run by the
  // next entry.
  const TSortEntry& e = sort_[entry];
  if (QuickSortRows(e, keys[entry], last, first)) moved = true;
  if (entry + 1 >= sort_.size()) return;
  int start = first;
  auto raw = [&](int row) { return visible_[static_cast<std::size_t>(row)]; };
  // The loop goes one past last so that the final run is closed as well. With values 1, 1, 2, 2, 2
  // in rows 0 to 4, row 2 closes the run 0 to 1 and row 5 closes the run 2 to 4. Runs of a single
  // row need no further sorting.
  for (int row = first + 1; row <= last + 1; ++row) {
    if (row <= last && CompareSorted(e, keys[entry], raw(start), raw(row)) == 0) continue;
    if (row - 1 > start) SortRun(entry + 1, keys, start, row - 1, moved);
    start = row;
  }
}

void TDataSetComponent::Sort() {
  QV_NEED_SERVER("Sort", );
  // Query rows are not sorted, and fewer than two rows need no order.
  if (InServerQueryMode() || sort_.empty() || visible_count_ < 2) return;
  // Each column's values are read once, not once per comparison; calculated columns are
  // computed by the comparison as before.
  std::vector<TSortKeys> storage(sort_.size());
  // storage has its full size from the start, so the pointers into it stay valid. An entry that
  // remains null makes CompareSorted fall back to CompareRaw.
  std::vector<const TSortKeys*> keys(sort_.size(), nullptr);
  for (std::size_t i = 0; i < sort_.size(); ++i)
    if (ReadSortKeys(sort_[i].column_component, sort_[i].column, storage[i])) keys[i] = &storage[i];
  bool moved = false;
  SortRun(0, keys, 0, visible_count_ - 1, moved);
  // Listeners hear of the sort just when some range was out of order. Within ApplyFilter busy_
  // suppresses this, and the one notification at its end covers it.
  if (moved) NotifyRefreshListeners();
}

std::string TDataSetComponent::GetSortDescription() {
  try {
    std::string text;
    for (const TSortEntry& e : sort_) {
      if (!text.empty()) text += "; ";
      // Gives, for example, "Name (asc); Date (desc)". The caption is used when the entry has a
      // column component, otherwise the column name. An exception on the way gives an empty
      // description.
      text += (e.column_component ? e.column_component->GetCaption() : GetColumnName(e.column)) +
              (e.ascending ? " (asc)" : " (desc)");
    }
    return text;
  } catch (const std::exception&) {
    return std::string();
  }
}

// --- Find and save.

bool TDataSetComponent::Find(const std::vector<const IColumnSearchName*>* columns) {
  // Runs the query and loads its rows. The server is prepared anew on every call, because a shared
  // one may carry the settings of another data set.
  QV_NEED_SERVER("Find", false);
  if (server_->IsSelect()) {
    TStringList sql;
    for (const std::string& line : pre_sql_) sql.Add(line);
    TStringList own;
    own.SetText(GetSQL());
    for (int i = 0; i < own.Count(); ++i) sql.Add(own.Strings(i));
    // The user filter goes into this working copy of the statement, so the SQL of the component
    // stays as it is and the filter can change between finds.
    if (!user_filter_.empty()) AddWhereCondition(sql, user_filter_, true, false);
    server_->SQL().Assign(sql);
    for (const auto& [table, keys] : joined_tables_) server_->AddJoinedTable(table, keys);
  }
  server_->SetInteractive(interactive_);
  TRetrievalSetup& setup = server_->Setup();
  // The server's own limits are saved and put back afterwards on success and on failure, so this
  // component's limits hold just for this one search.
  const int max_records = setup.MaxRecords, max_limit = setup.MaxRecordsLimit;
  setup.MaxRecords = GetMaxRecords();
  setup.MaxRecordsLimit = MaxRecordsLimit();
  setup.DataSet = server_face_.get();
  AttachFindScript(setup);
  server_->SetPrimaryKeys(&primary_keys_);
  bool found = false;
  try {
    found = server_->Find(columns ? columns : columns_, -1, -1);
  } catch (...) {
    setup.MaxRecords = max_records;
    setup.MaxRecordsLimit = max_limit;
    // Interactive is switched off again on both ways out; it is meant to be on during the search
    // alone.
    server_->SetInteractive(false);
    throw;
  }
  setup.MaxRecords = max_records;
  setup.MaxRecordsLimit = max_limit;
  server_->SetInteractive(false);
  if (found) {
    // Browse mode is entered when something was found. Otherwise the mode is left as it was, so
    // the criteria of a query can be corrected and tried again.
    SetMode(smBrowse);
    if (ICommitGrid* grid = server_->GridManager()) grid->SetBrowseState();
  }
  // Runs whether or not records were found, because the old index refers to rows from before the
  // search.
  ApplyFilter();
  return found;
}

bool TDataSetComponent::Commit(const TUpdateOrder& update_order, const TUpdateColumns& update_columns) {
  QV_NEED_SERVER("Commit", false);
  server_->Setup().DataSet = server_face_.get();
  server_->SetPrimaryKeys(&primary_keys_);
  // Messages of an earlier attempt are removed first, so those present afterwards belong to this
  // commit.
  server_->ClearRecordErrors();
  // With nothing to save the commit succeeds at once. If retrieveAfterCommit_ is set, a pending
  // refresh is still carried out and the rows are filtered again.
  if (!server_->IsDirty()) {
    if (retrieveAfterCommit_) {
      if (server_->NeedsRefresh()) server_->AfterCommitRefresh(true);
      ApplyFilter();
    }
    return true;
  }
  TUpdateColumns columns;
  for (const TUpdateColumn& column : update_columns) AddUpdateColumn(columns, column);
  bool ok = false;
  try {
    ok = server_->BeginCommit(update_order, columns);
    if (ok && (SelectCode() || CommitCode())) {
      if (!CommitCode()) {
        // A script-backed data set without a commit script cannot save its rows: saying
        // success here would drop the changes.
        const std::string text =
            "The dataset " + TQvComponent::ComponentName() + " has a SelectCode but no CommitCode to save its changes.";
        // The message is attached to the first changed raw record, so it appears at a row the user
        // has edited.
        int first_dirty = 0;
        while (first_dirty < server_->GetRecordCount() &&
               !(server_->GetRecordStatus(first_dirty) & (rsModified | rsDeleted | rsError)))
          ++first_dirty;
        server_->AddRecordError(first_dirty, text);
        ReportConfigurationError(Configuration(), std::string(kPrefix) + "Commit: " + text);
        ok = false;
      } else {
        const Variant result =
            ResolveDefault(EvaluateOvraProc(*CommitCode(), this, "Ovra dataset commit", "CommitCode"));
        // A commit script that returns nothing has succeeded, one that returns Null has failed,
        // and any other value is read as a Boolean.
        ok = result.IsEmpty() ? true : (result.IsNull() ? false : result.ToBool());
      }
    } else if (ok) {
      // first and cache live outside the loop because they carry state from one row to the next.
      // The rows are raw records, so changes hidden by the filter are saved too, and the loop
      // stops at the first failure.
      bool first = true;
      TColumnCache cache;
      for (int row = 0; row < server_->GetRecordCount() && ok; ++row)
        ok = server_->MakeChange(row, update_order, first, cache, columns);
    }
    if (ok) ok = server_->FinishCommit(retrieveAfterCommit_);
  } catch (const std::exception&) {
    // The exception ends here: the caller sees false, and the rollback below runs as it does for
    // an ordinary failure.
    ok = false;
  }
  if (ok) {
    ApplyFilter();
  } else {
    server_->RollbackCommit();
  }
  return ok;
}

// True for one or more characters from 0 to 9. An empty text, a sign or a blank gives false, so
// "-5" is not accepted.
bool TDataSetComponent::IsDigits(const std::string& text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void TDataSetComponent::PrepareArguments() {
  TQvConfiguration* session = Configuration();
  // Without a session the arguments stay as they were.
  if (!session) return;
  PrepareArgList(session, arguments_, GetStoredProc(), 7, GetDatabase(), GetSQL());
}

void TDataSetComponent::BindArguments(TDataSetComponent* source, int row) {
  if (!source) return;
  // A source that is not in browse mode has no current record, which is expressed as row -2. Other
  // negative rows mean that there is nothing to bind, and the arguments are left alone.
  if (source->GetMode() != smBrowse) row = -2;
  if (row < 0 && row != -2) return;
  parent_record_ = MakeFixedRecordObject(*source, row);
  const bool has_record = row >= 0;
  for (int i = 0; i < arguments_.Count(); ++i) {
    TParam& param = arguments_[i];
    const int column = source->GetColumnIndex(param.Name());
    // Arguments are matched to columns of the source by name. One without such a column keeps its
    // value and type.
    if (column < 0) continue;
    auto value_by_type = [&](int type) {
      if (IsStringType(type)) {
        param.SetAsString(source->GetAsString(column, row));
      } else if (type == ftSmallint || type == ftInteger || type == ftWord || type == 14 || type == ftBoolean) {
        param.SetAsInteger(source->GetAsInteger(column, row));
      } else if (type == ftFloat || type == ftCurrency || type == ftBCD) {
        param.SetAsFloat(source->GetAsFloat(column, row));
      } else if (type == ftDate || type == ftTime || type == ftDateTime) {
        param.SetAsDateTime(source->GetAsFloat(column, row));
      } else {
        const std::string text = source->GetAsString(column, row);
        int number = 0;
        // For these types a text of digits becomes a number if it fits: "1200" is bound as 1200,
        // while "12a" or a number too large for an int stays text. Type 24 lies in the range but
        // has already been handled as a string above.
        if (((type >= 18 && type <= 22) || (type >= 24 && type <= 29) || type >= 32) && IsDigits(text) &&
            TryStrToInt(text, number))
          param.SetAsInteger(number);
        else
          param.SetAsString(text);
      }
    };
    // An argument that already has a type keeps it, and the value is read in that type. In all
    // other cases the type of the source column is taken over.
    if (param.DataType() != ftUnknown && has_record && !source->GetIsNull(column, row)) {
      value_by_type(param.DataType());
    } else {
      const bool had_type = param.DataType() != ftUnknown;
      const TFieldType type = source->GetColumnType(column);
      param.SetDataType(type);
      // An argument without a type gets the real value here, read by the column's type. With no
      // record or a null cell the branches below bind a neutral value instead: 0, 0.0, date 0 or
      // an empty text.
      if (!had_type && has_record && !source->GetIsNull(column, row)) {
        value_by_type(type);
      } else if (type == ftSmallint || type == ftInteger || type == ftWord || type == 14 || type == ftBoolean) {
        param.SetAsInteger(0);
      } else if (type == ftFloat || type == ftCurrency || type == ftBCD) {
        param.SetAsFloat(0.0);
      } else if (type == ftDate || type == ftTime || type == ftDateTime) {
        param.SetAsDateTime(0);
      } else {
        param.SetAsString("");
      }
      // Set again after the value, so the argument ends up with the column's type whichever setter
      // was used.
      param.SetDataType(type);
    }
    if (param.ParamType() == ptUnknown) param.SetParamType(ptInput);
  }
  // An open server has its own copy of the parameters, so the new values must be handed over for
  // the next search to use them.
  if (server_) server_->Params() = arguments_;
}

int TDataSetComponent::GetQueryMode(int column, int row) {
  // The row goes to the server as it is, without translation. Cells without information count as
  // plain equality.
  if (!server_ || row >= server_->GetRecordCount()) return bqEqual;
  IDrawCellInfo* info = server_->GetCellInfo(column, row);
  return info ? info->GetQueryKind() : bqEqual;
}

void TDataSetComponent::SetQueryMode(int column, int row, int kind) {
  if (GetRecordCount() <= 0) return;
  IDrawCellInfo* info = GetCellInfo(column, row);
  // GetCellInfo does not return null for a missing cell but a shared empty object. GetExists tells
  // the two apart, so that the shared object is not written to.
  if (!info || !info->GetExists()) throw Exception("Can't store QueryMode at this location");
  info->SetQueryKind(kind);
}

// Describes the query rows as text, such as "((Name A) and (City B)) or (Name C)". The server is
// switched to its query rows for this and back afterwards, also when an exception ends the work.
std::string TDataSetComponent::SearchCriteriaDescription() {
  if (!server_) return std::string();
  const TDBServerMode old_mode = server_->Mode();
  std::string description;
  try {
    if (old_mode != smQuery) server_->SetModeOverride(smQuery);
    const int rows = server_->GetRecordCount();
    int terminates = 0;
    for (int row = 0; row < rows; ++row) {
      IDrawCellInfo* row_info = server_->GetCellInfo(-1, row);
      const int flags = row_info ? row_info->GetQueryRowFlags() : bqOr;
      std::string text;
      if (flags & bqNoRecords) {
        text = "no records";
      } else {
        std::vector<std::string> parts;
        for (int column = 0; column < server_->ColumnCount(); ++column) {
          if (server_->GetIsNull(column, row)) continue;
          parts.push_back(GetColumnName(column) + " " + server_->GetAsString(column, row));
        }
        // The parts are joined with ") and (" and get their outer brackets afterwards. A single
        // part stays without brackets, because the final pair is added at the end.
        for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ") and (" : "") + parts[i];
        if (parts.size() >= 2) text = "(" + text + ")";
      }
      // A row without criteria is skipped together with its flags, so it adds no connector to the
      // text.
      if (text.empty()) continue;
      if (description.empty()) {
        description = text;
        continue;
      }
      std::string separator = (flags & bqOr) ? ((flags & bqNot) ? ") or not (" : ") or (") : ") and (";
      if (flags & bqTerminate) {
        // A terminating row closes the group before it and opens a new one. Rows A and B, with B
        // terminating and joined by "or", give "A)) or ((B"; the brackets added at the end
        // complete it to "((A)) or ((B))".
        separator = ")" + separator + "(";
        ++terminates;
      }
      description += separator + text;
    }
    if (!description.empty()) description = std::string(terminates, '(') + description + std::string(terminates, ')');
    if (!description.empty()) description = "(" + description + ")";
  } catch (const std::exception&) {
    description.clear();
  }
  if (old_mode != smQuery) server_->SetModeOverride(old_mode);
  return description;
}

std::vector<std::string> TDataSetComponent::GetQueryValues(int column) {
  std::vector<std::string> values;
  if (!server_) return values;
  const TDBServerMode old_mode = server_->Mode();
  if (old_mode != smQuery) server_->SetModeOverride(smQuery);
  for (int row = 0; row < server_->GetRecordCount(); ++row) {
    if (server_->GetIsNull(column, row)) continue;
    IDrawCellInfo* info = server_->GetCellInfo(column, row);
    // Cells with another comparison, such as a range or a pattern, are left out, since their text
    // is not a value to match exactly.
    if ((info ? info->GetQueryKind() : bqEqual) == bqEqual) values.push_back(server_->GetAsString(column, row));
  }
  if (old_mode != smQuery) server_->SetModeOverride(old_mode);
  return values;
}

// Does not return null: without a server, for a row out of range or for a cell without
// information, the caller gets one shared empty object. It must be treated as read-only.
IDrawCellInfo* TDataSetComponent::GetCellInfo(int column, int row) {
  // The one empty object of the unit, not assignable.
  static const ComPtr<IDrawCellInfo> empty(MakeComObject<TDrawCellInfoObject>(false));
  IDrawCellInfo* info =
      server_ && row >= 0 && row < GetRecordCount() ? server_->GetCellInfo(column, GetRawIndex(row)) : nullptr;
  return info ? info : empty.Get();
}

bool TDataSetComponent::HasCellInfo(int row) {
  return server_ && row >= 0 && row < GetRecordCount() && server_->HasCellInfo(GetRawIndex(row));
}

IDrawCellInfo* TDataSetComponent::GetCellInfoForUpdate(int column, int row) {
  // Creates the information when the cell has none, so the caller can write to it. For a row out
  // of range the shared empty object comes back instead.
  if (server_ && row >= 0 && row < GetRecordCount()) return server_->GetOrCreateCellInfo(column, GetRawIndex(row));
  return GetCellInfo(column, row);
}

void TDataSetComponent::SetRecordMark1(int row, bool on) {
  // The mark and message methods do nothing when inactive and report no error, but GetRawIndex
  // still throws for a visible row that does not exist.
  if (server_) server_->SetRecordMark1(GetRawIndex(row), on);
}
void TDataSetComponent::SetRecordMark2(int row, bool on) {
  if (server_) server_->SetRecordMark2(GetRawIndex(row), on);
}
std::string TDataSetComponent::GetRecordMessages(int row) {
  return server_ ? server_->GetRecordErrors(GetRawIndex(row)) : std::string();
}
void TDataSetComponent::AddRecordMessage(int row, const std::string& text) {
  if (server_) server_->AddRecordError(GetRawIndex(row), text);
}
void TDataSetComponent::ClearRecordMessages(int row) {
  if (server_) server_->ClearRecordError(GetRawIndex(row));
}

std::int32_t TDataSetComponent::GetNextKey(const std::string& field_name, std::int32_t count) {
  // 0 means that no key was allocated because there is no open server.
  if (!server_) return 0;
  return NextKey(*server_, field_name, count);
}

void TDataSetComponent::DumpState(TMemoryStream& stream, unsigned options) {
  if (server_) server_->DumpState(stream, options, dump_face_.get());
}

TDBType TDataSetComponent::GetDatabaseType() const {
  TQvConfiguration* session = Configuration();
  if (!session) return dbtNone;
  // An unknown name, or a database object of another class, gives a null pointer here and so
  // dbtNone.
  auto* database = dynamic_cast<TQvDatabase*>(session->BDESession().FindDatabase(GetDatabase()));
  return database ? database->DatabaseType() : dbtNone;
}

ComPtr<IDispatch> TDataSetComponent::GetPicture(int column, int row) {
  TMemoryStream* stream = GetAsStream(column, row);
  // picture_ holds the bytes of the last picture read or set, and each call replaces them. A cell
  // without a stream gives an empty picture.
  picture_.assign(stream ? static_cast<const char*>(stream->Memory()) : "",
                  stream ? static_cast<std::size_t>(stream->Size()) : 0);
  return NewPictureDispatch(picture_);
}

void TDataSetComponent::SetPicture(int column, int row, ComPtr<IDispatch> picture) {
  if (picture) {
    // An object that is not one of the program's own pictures is refused with an exception, before
    // the cell is touched. A null picture is allowed and stores an empty stream.
    ComPtr<IQvPicture> given = PictureOf(picture.Get());
    if (!given) throw Exception(std::string(kPrefix) + "SetPicture: The value is not a picture.");
    picture_ = given->Graphic();
  } else {
    picture_.clear();
  }
  auto stream = std::make_unique<TMemoryStream>();
  if (!picture_.empty()) stream->WriteBuffer(picture_.data(), static_cast<std::int64_t>(picture_.size()));
  // Writing leaves the position at the end, so it is set back for the stream to be read from its
  // first byte.
  stream->SetPosition(0);
  SetAsStream(column, row, std::move(stream));
}

void TDataSetComponent::AddJoinedTable(const std::string& table, const TFieldDefs& key_fields) {
  // Kept in a list and passed to the server at each Find of a select. Calling this twice for the
  // same table adds two entries.
  joined_tables_.emplace_back(table, key_fields);
}

const void* TDataSetComponent::SetRecordCountChangedVar(bool* variable) {
  // There is one variable at a time, so the previous one is taken off the server first. The
  // component keeps just the pointer, and SetActive registers it again with a new server. The
  // returned cookie is the component itself.
  if (server_ && count_changed_var_) server_->RemoveCountChangedVar(count_changed_var_);
  count_changed_var_ = variable;
  if (server_ && variable) server_->AddCountChangedVar(variable);
  return this;
}

void TDataSetComponent::UnRegisterGridRecordCountChangedVar(const void* cookie) {
  // A null cookie is accepted and ignored. One from another component throws, as it would
  // otherwise remove a variable that its holder still relies on.
  if (!cookie) return;
  if (cookie != this) throw Exception("Invalid cookie in UnRegisterGridRecordCountChangedVar");
  if (server_ && count_changed_var_) server_->RemoveCountChangedVar(count_changed_var_);
  count_changed_var_ = nullptr;
}

// --- Listeners.

TDataSetComponent::TCookie TDataSetComponent::AddDataListener(TDataListener handler) {
  // The three listener lists draw their cookies from one counter, so a cookie is unique across
  // them. Removing with an unknown cookie changes nothing.
  data_listeners_.entries.emplace_back(next_cookie_, std::move(handler));
  return next_cookie_++;
}
void TDataSetComponent::RemoveDataListener(TCookie cookie) {
  std::erase_if(data_listeners_.entries, [&](const auto& e) { return e.first == cookie; });
}
TDataSetComponent::TCookie TDataSetComponent::AddRefreshListener(TRefreshListener handler) {
  refresh_listeners_.entries.emplace_back(next_cookie_, std::move(handler));
  return next_cookie_++;
}
void TDataSetComponent::RemoveRefreshListener(TCookie cookie) {
  std::erase_if(refresh_listeners_.entries, [&](const auto& e) { return e.first == cookie; });
}
TDataSetComponent::TCookie TDataSetComponent::AddRecordListener(TRecordListener handler) {
  record_listeners_.entries.emplace_back(next_cookie_, std::move(handler));
  return next_cookie_++;
}
void TDataSetComponent::RemoveRecordListener(TCookie cookie) {
  std::erase_if(record_listeners_.entries, [&](const auto& e) { return e.first == cookie; });
}

void TDataSetComponent::NotifyDataListeners(int column, int row) {
  if (quiet_) return;
  // The loop runs over a copy, so a handler may add or remove listeners. One removed during the
  // round can still be called once from the copy, and one added is first called at the next round.
  const auto entries = data_listeners_.entries;
  for (const auto& [cookie, handler] : entries)
    if (handler) handler(*this, column, row);
}
void TDataSetComponent::NotifyRefreshListeners() {
  // busy_ blocks this kind of notification alone; quiet_ blocks data notifications as well. Record
  // listeners are subject to neither.
  if (busy_ || quiet_) return;
  const auto entries = refresh_listeners_.entries;
  for (const auto& [cookie, handler] : entries)
    if (handler) handler(*this);
}
void TDataSetComponent::NotifyRecordListeners(int row) {
  const auto entries = record_listeners_.entries;
  for (const auto& [cookie, handler] : entries)
    if (handler) handler(*this, row);
}

void TDataSetComponent::OnServerCell(int column, int raw) {
  // Without an index, or in query mode, raw and visible rows are the same number and no
  // translation is needed.
  if (!has_index_ || InServerQueryMode()) {
    NotifyDataListeners(column, raw);
    return;
  }
  const int row = GetVisibleIndex(raw);
  // A change in a record that is not visible is not passed on, as listeners know visible rows
  // alone.
  if (row >= 0) NotifyDataListeners(column, row);
}

void TDataSetComponent::OnServerRecord(int raw) {
  if (!has_index_ || InServerQueryMode()) {
    NotifyRecordListeners(raw);
    return;
  }
  // Unlike OnServerCell this reports every visible row that maps to the record, and none if it is
  // hidden.
  for (int row = 0; row < visible_count_; ++row)
    if (visible_[static_cast<std::size_t>(row)] == raw) NotifyRecordListeners(row);
}

}  // namespace qv
