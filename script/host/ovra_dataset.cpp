/*
 * Feeds an engine data set from a script instead of an SQL statement. Opening builds the field
 * definitions, from the column script or the grid's columns, then runs the select script and keeps
 * its whole result in data_. Fetching steps cursor_ through the row bounds read from that array
 * and converts the elements to the field types. The column description is stored in the data
 * server, so a later opening on the same server reuses it. The maker at the end creates these
 * objects and hands them their scripts, which must be set before opening.
 */
#include "script/host/ovra_dataset.h"

#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/ovra_proc.h"
#include "config/qv_configuration.h"
#include "database/data_server/db_server.h"
#include "foundation/program_errors.h"
#include "platform/com/safearray.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"
#include "script/engine/ovra_lifetime.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"

namespace qv {

namespace {

constexpr const char* kReportPrefix = "TOvraDataset.InternalInitFieldDefs: ";

// Being noreturn, it lets members that must return a reference or a value consist of this call
// alone.
[[noreturn]] void NoMember(const char* member) { throw EDatabaseError(std::string("OvraDS has no ") + member); }

// One matching character anywhere is enough: "1" and "Yes" give true, while "0", "N" and an empty
// text give false.
bool RequiredText(const std::string& text) {
  for (char c : text)
    if ((c >= '1' && c <= '9') || c == 'T' || c == 'Y' || c == 't' || c == 'y') return true;
  return false;
}

// The dimension `dim` (from 1) of an array value as low and high bound.
void BoundsOf(const SafeArray& array, unsigned dim, LONG& low, LONG& high) {
  low = array.LBound(dim);
  high = array.UBound(dim);
}

// An array element may be a reference to another variant, so it is followed before its type is
// tested or converted.
Variant Plain(const Variant& value) { return value.Deref(); }

// One column of a column-info result from its name, type, size and required entries.
TScriptColumnInfo ColumnFrom(const Variant& name, const Variant& type, const Variant& size, const Variant& required) {
  TScriptColumnInfo column;
  column.name = Plain(name).ToString();
  column.info.data_type = Plain(type).ToInt();
  column.info.size = Plain(size).ToInt();
  column.info.required = Plain(required).ToBool();
  return column;
}

}  // namespace

TParams& TOvraDatasetBase::Params() { NoMember("Params"); }

// A null session is accepted: RunScript then runs nothing and gives Empty, so the data set opens
// without rows.
TOvraDataset::TOvraDataset(TDBServer& server, TQvConfiguration* session)
    : data_(Variant::Null()), session_(session), server_(server), component_(TDataSetComponent::OfServer(server)) {
  configuration_ = session;
}

TOvraDataset::~TOvraDataset() {
  if (References() != 0) ReportDestroyedWhileReferenced("TOvraDataset destroyed while referenced", References());
  // A destructor must not let an exception out. While this body runs the object is still a
  // TOvraDataset, so virtual calls made by Close reach the overrides of this class.
  IgnoreFailure("a data set that cannot close is freed all the same", [&] { TDataSet::Close(); });
}

HRESULT TOvraDataset::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // The object has more than one COM base, and the cast below picks the pointer that belongs to
  // IOvraDataset. Other interfaces are left to the query face.
  if (iid == IOvraDataset::kIID) {
    *object = static_cast<IOvraDataset*>(this);
    AddRef();
    return S_OK;
  }
  return TQvQueryFace::QueryInterface(iid, object);
}

// Both COM bases declare these methods; sending them to the query face keeps one reference count
// for the whole object.
ULONG TOvraDataset::AddRef() { return TQvQueryFace::AddRef(); }
ULONG TOvraDataset::Release() { return TQvQueryFace::Release(); }

// The bounds are inclusive: an array from 0 to 4 has 4 - 0 + 1 = 5 rows, and the starting bounds 0
// and -1 give 0.
int TOvraDataset::RowCount() { return static_cast<int>(row_high_ - row_low_ + 1); }

TStrings& TOvraDataset::GetSQL() { NoMember("SQL"); }
void TOvraDataset::SetSQL(const TStrings&) { NoMember("SQL"); }
void TOvraDataset::SetDatabaseName(const std::string&) { NoMember("DatabaseName"); }
bool TOvraDataset::GetRequestLive() { NoMember("RequestLive"); }
void TOvraDataset::SetRequestLive(bool) { NoMember("RequestLive"); }
void TOvraDataset::SetParams(const TParams&) { NoMember("Params"); }
TParam& TOvraDataset::ParamByName(const std::string&) { NoMember("Params"); }

ComPtr<IQvQuery> TOvraDataset::OpenSQL() {
  TDataSet::Open();
  return ComPtr<IQvQuery>(static_cast<IQvQuery*>(this));
}

// FetchRecord needs a case for each type returned here, because its default branch stores Null; a
// new type means a change in both places.
TFieldType TOvraDataset::MappedFieldType(int number) {
  switch (number) {
    case ftString:
    case ftBoolean:
    case ftFloat:
    case ftDateTime:
    case ftFixedChar: return static_cast<TFieldType>(number);
    case ftSmallint:
    case ftInteger:
    case ftWord: return ftInteger;
    case ftCurrency: return ftFloat;
    case ftDate:
    case ftTime: return ftDateTime;
    default: return ftString;
  }
}

// The script writes through call.result into the local variant, which is then followed to its
// value, so the caller gets a result that does not point into this frame.
Variant TOvraDataset::RunScript(TOvraProc& script, const char* event_name, const char* description) {
  Variant result;
  if (!session_) return result;
  TScriptCall call;
  call.self = component_;
  call.sender = component_;
  call.event_name = event_name;
  call.script_name = description;
  call.result = &result;
  ScriptEnvironmentOf(*session_).ExecuteProcProtected(&script, call);
  Variant value = result.Deref();
  if (value.vt() == VT_STRING) value = Variant(value.ToString());
  ResolveDefaultProperty(value, false);
  return value;
}

// A ColumnInfoCode takes precedence over the grid's columns, even when its result is unusable: the
// list is then empty and the grid is not asked.
std::vector<TScriptColumnInfo> TOvraDataset::DescribeColumns() {
  std::vector<TScriptColumnInfo> columns;
  if (ColumnInfoCode) {
    const Variant info = RunScript(*ColumnInfoCode, "ColumnInfoCode", "column info code");
    if (!info.IsArray() || !info.parray()) return columns;
    const SafeArray& array = *info.parray();
    LONG low = 0, high = -1;
    BoundsOf(array, 1, low, high);
    const std::string not_a_list = " is not a list of name, type, size and required.";
    // Four entries are needed, so the inclusive bounds must differ by at least 3: 0 to 3 passes, 0
    // to 2 is reported.
    if (array.Dims() >= 2 && array.UBound(2) - array.LBound(2) < 3) {
      ReportConfigurationError(session_, std::string(kReportPrefix) + "The column information" + not_a_list);
      return columns;
    }
    for (LONG i = low; i <= high; ++i) {
      if (array.Dims() >= 2) {
        // Here the first index is the column entry and the second its property, the reverse of the
        // select result, where the column comes first. The offsets start at the lower bound, so
        // arrays from 0 and from 1 both work.
        const LONG lo = array.LBound(2);
        columns.push_back(
            ColumnFrom(array.Get({i, lo}), array.Get({i, lo + 1}), array.Get({i, lo + 2}), array.Get({i, lo + 3})));
        continue;
      }
      // A one-dimensional result holds one inner array per column. A malformed entry is reported
      // and left out, and the others still count.
      const Variant entry = Plain(array.Get({i}));
      if (!entry.IsArray() || !entry.parray() || entry.parray()->Dims() != 1 ||
          entry.parray()->UBound(1) - entry.parray()->LBound(1) < 3) {
        ReportConfigurationError(
            session_, std::string(kReportPrefix) + "The column information at " + std::to_string(i) + not_a_list);
        continue;
      }
      const SafeArray& e = *entry.parray();
      const LONG lo = e.LBound(1);
      columns.push_back(ColumnFrom(e.Get({lo}), e.Get({lo + 1}), e.Get({lo + 2}), e.Get({lo + 3})));
    }
    return columns;
  }
  const std::vector<const IColumnSearchName*>* list = server_.Columns();
  if (!list || list->empty()) {
    ReportConfigurationError(session_, std::string(kReportPrefix) +
                                           "The OvraDS must either be attached to a Grid or implement ColumnInfoCode.");
    return columns;
  }
  for (const IColumnSearchName* entry : *list) {
    const auto* column = dynamic_cast<const TCustomColumnComponent*>(entry);
    if (!column) continue;
    TScriptColumnInfo made;
    made.name = column->SourceColumnName();
    if (made.name.empty()) {
      ReportConfigurationError(session_,
                               std::string(kReportPrefix) + "The column with key " +
                                   std::to_string(column->ComponentKey()) +
                                   " does not have a SourceColumnName defined!",
                               true);
      // The component's own name stands in, so the field still has a name after the report.
      made.name = column->ComponentName();
    }
    const std::string type = column->GetDataType();
    // Type 1 is string, which is what a missing or non-numeric data type falls back to.
    int number = 1;
    if (type.empty()) {
      ReportConfigurationError(
          session_, std::string(kReportPrefix) + "The column '" + made.name + "' does not have its DataType defined!");
    } else if (!TryStrToInt(type, number)) {
      // Set again, so the result does not depend on what the failed conversion left in number.
      number = 1;
    }
    made.info.data_type = number;
    made.info.size = column->DataSize();
    made.info.required = RequiredText(column->GetRequired());
    columns.push_back(std::move(made));
  }
  return columns;
}

void TOvraDataset::InitOvraFieldDefs() {
  FieldDefs().Clear();
  std::optional<std::vector<TScriptColumnInfo>>& known = server_.ScriptColumnInfo();
  // An empty list counts as known too: after a failed description the script is not run again for
  // this server.
  if (!known) known = DescribeColumns();
  int number = 0;
  for (const TScriptColumnInfo& column : *known) {
    TFieldDef def;
    def.Name = column.name;
    def.DataType = MappedFieldType(column.info.data_type);
    def.Size = column.info.size;
    // A text field without a size gets 255, and the next line clears the size of other types:
    // string 0 becomes 255, integer 4 becomes 0.
    if ((def.DataType == ftString || def.DataType == ftFixedChar) && def.Size == 0) def.Size = 255;
    if (def.DataType != ftString && def.DataType != ftFixedChar) def.Size = 0;
    def.Required = column.info.required;
    // Field numbers start at 1, as Element expects of its field argument.
    def.FieldNo = ++number;
    FieldDefs().Add(def);
  }
}

void TOvraDataset::OpenCursor(bool info_query) {
  InitOvraFieldDefs();
  // An info query needs just the field definitions, so the select script is not run for it.
  if (info_query) return;
  cursor_ = -1;
  data_ = SelectCode ? RunScript(*SelectCode, "SelectCode", "select code") : Variant();
  // The bounds start as an empty range. A result that is no array, or has more than two
  // dimensions, leaves them so, and the first fetch reports the end.
  column_low_ = 0;
  column_high_ = -1;
  row_low_ = 0;
  row_high_ = -1;
  if (data_.IsArray() && data_.parray()) {
    const SafeArray& array = *data_.parray();
    if (array.Dims() == 1) {
      BoundsOf(array, 1, row_low_, row_high_);
    } else if (array.Dims() == 2) {
      BoundsOf(array, 1, column_low_, column_high_);
      BoundsOf(array, 2, row_low_, row_high_);
    }
  }
}

// Drops the array but leaves the row bounds, so RowCount still answers for the last result after
// closing.
void TOvraDataset::CloseCursor() { data_ = Variant::Null(); }

bool TOvraDataset::RewindCursor() {
  // The cursor stands before the first row, because FetchRecord moves it before reading.
  cursor_ = -1;
  return true;
}

// Turns the zero-based cursor and the one-based field into array indexes. With column_low_ 0,
// row_low_ 1 and cursor_ 2, field 1 reads [0, 3]. The caller must have checked that data_ holds an
// array and that the row is in range.
Variant TOvraDataset::Element(int field) const {
  const SafeArray& array = *data_.parray();
  const LONG row = row_low_ + cursor_;
  if (array.Dims() == 1) return Plain(array.Get({row}));
  const LONG column = column_low_ + field - 1;
  // More fields may be described than the array has columns; the extra ones read as Null.
  if (column < column_low_ || column > column_high_) return Variant::Null();
  return Plain(array.Get({column, row}));
}

// Fills one value for each field definition, so `values` must have room for FieldDefs().Count()
// entries. Returns false past the last row, without touching them.
bool TOvraDataset::FetchRecord(Variant* values) {
  ++cursor_;
  if (row_low_ + cursor_ > row_high_) return false;
  const bool rows = data_.IsArray() && data_.parray() && data_.parray()->Dims() <= 2;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef& def = FieldDefs()[i];
    Variant element = rows ? Element(i + 1) : Variant::Null();
    // Missing values stay Null instead of being converted to an empty text or a zero.
    if (element.IsEmpty() || element.IsNull()) {
      values[i] = Variant::Null();
      continue;
    }
    switch (def.DataType) {
      case ftString:
      case ftFixedChar: {
        std::string text = element.ToString();
        // The text is UTF-8, so the cut is made at the byte offset found for Size and not at Size
        // bytes.
        if (def.Size > 0) text.resize(Utf8ByteOffset(text, static_cast<std::size_t>(def.Size)));
        values[i] = Variant(text);
        break;
      }
      case ftInteger: values[i] = Variant(element.ToInt()); break;
      case ftFloat: values[i] = Variant(element.ToDouble()); break;
      case ftDateTime: values[i] = Variant::FromDate(element.ToDate()); break;
      case ftBoolean: values[i] = Variant(element.ToBool()); break;
      default: values[i] = Variant::Null(); break;
    }
  }
  return true;
}

// ---------------------------------------------------------------- the data server's maker

namespace {

// An empty pointer means that the component has no SelectCode and the data set is not fed by a
// script.
ComPtr<IQvQuery> MakeScriptQuery(TDBServer& server, bool info_only) {
  TDataSetComponent* component = TDataSetComponent::OfServer(server);
  if (!component || !component->SelectCode()) return {};
  auto* made = new TOvraDataset(server, component->Session());
  // The reference is taken before the members are set through the raw pointer; `made` stays valid
  // as long as `query` holds it.
  ComPtr<IQvQuery> query(static_cast<IQvQuery*>(made));
  made->SelectCode = component->SelectCode();
  made->ColumnInfoCode = component->ColumnInfoCode();
  made->CommitCode = component->CommitCode();
  made->InfoQuery = info_only;
  return query;
}

}  // namespace

void InstallOvraDatasetMaker() { SetScriptQueryMaker(&MakeScriptQuery); }

void UninstallOvraDatasetMaker() {
  // A maker installed by someone else in the meantime is left in place.
  if (ScriptQueryMaker() == &MakeScriptQuery) SetScriptQueryMaker(nullptr);
}

}  // namespace qv
