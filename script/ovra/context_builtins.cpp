#include "script/ovra/context_builtins.h"

#include <exception>

#include "automation/qv98.h"
#include "automation/wrapper_cache.h"
#include "config/column_component.h"
#include "config/column_editor.h"
#include "grids/grid_editor.h"
#include "platform/com/variant_convert.h"
#include "platform/reflect/reflected.h"
#include "script/engine/late_binding.h"
#include "script/host/ovra_environment.h"

namespace qv::ovra {

namespace {

constexpr DISPID kWindow = 0x65;
constexpr DISPID kNotebook = 0x10A;
constexpr DISPID kGrid = 0x10B;
constexpr DISPID kColumn = 0x69;
constexpr DISPID kControl = 0x6B;
constexpr DISPID kSelf = 0x6C;

// `object` as interface `iid`; null when it has none.
ComPtr<IDispatch> As(const ComPtr<IDispatch>& object, REFIID iid) {
  ComPtr<IDispatch> cast;
  if (object) object->QueryInterface(iid, cast.PutVoid());
  return cast;
}

// The wrapper of a program object as interface `iid`; null for no object.
ComPtr<IDispatch> Handed(const TReflected* object, REFIID iid) {
  return object ? As(ObjectToDispatch(const_cast<TReflected*>(object)), iid) : ComPtr<IDispatch>();
}

// What the run context offers, with the topmost notebook window standing in for what the run
// does not name.
class TRunObjects {
public:
  explicit TRunObjects(IOvraBuiltinHost& host) : environment_(host.Environment()) {}

  ComPtr<IDispatch> Window() const {
    return environment_ ? As(environment_->GetFirstWorksheet(), qv98::IWorksheet::kIID) : ComPtr<IDispatch>();
  }
  IScriptSectionSet* SectionSet() const {
    if (!environment_) return nullptr;
    if (IScriptSectionSet* set = environment_->Context().section_set) return set;
    return TopmostSectionSet();
  }
  IScriptGrid* Grid() const {
    if (!environment_) return nullptr;
    if (IScriptGrid* grid = environment_->Context().grid) return grid;
    IScriptSectionSet* set = TopmostSectionSet();
    return set ? set->ActiveScriptGrid() : nullptr;
  }
  // The grid's own view of its cells (null without a grid).
  IGridManager* GridManager() const {
    IScriptGrid* grid = Grid();
    return grid ? dynamic_cast<IGridManager*>(grid->ProgramObject()) : nullptr;
  }
  TReflected* Column() const {
    if (!environment_) return nullptr;
    if (IScriptColumn* column = environment_->Context().column) return column->ProgramObject();
    IGridManager* grid = GridManager();
    return grid ? grid->GetCurrentColComponent() : nullptr;
  }
  TReflected* Control() const {
    auto* column = dynamic_cast<TColumnComponent*>(Column());
    return column ? dynamic_cast<TReflected*>(column->GetInternalControl()) : nullptr;
  }
  const TReflected* Sender() const { return environment_ ? environment_->Context().sender : nullptr; }

private:
  // The section set of the session's topmost notebook window; null when there is none.
  IScriptSectionSet* TopmostSectionSet() const {
    const ComPtr<IDispatch> window = environment_->GetFirstWorksheet();
    if (!window) return nullptr;
    Variant notebook;
    try {
      notebook = GetPropertyByName(window.Get(), "Notebook");
    } catch (const std::exception&) {
      return nullptr;  // a window without its section set (closing)
    }
    const ComPtr<IDispatch> dispatch = DispatchOf(notebook);
    TQvAutoObject* wrapper = dispatch ? AutoObjectOfDispatch(dispatch.Get()) : nullptr;
    return wrapper ? dynamic_cast<IScriptSectionSet*>(wrapper->Object()) : nullptr;
  }

  TOvraEnvironment* environment_;
};

Variant Nil() { return Variant(static_cast<IDispatch*>(nullptr)); }
Variant Out(const ComPtr<IDispatch>& object) { return Variant(object.Get()); }

Variant WindowFn(TOvraCall& call) { return Out(ContextObject(call.host, kWindow)); }
Variant NotebookFn(TOvraCall& call) { return Out(ContextObject(call.host, kNotebook)); }
Variant GridFn(TOvraCall& call) { return Out(ContextObject(call.host, kGrid)); }
Variant ColumnFn(TOvraCall& call) { return Out(ContextObject(call.host, kColumn)); }
Variant ControlFn(TOvraCall& call) { return Out(ContextObject(call.host, kControl)); }
Variant SelfFn(TOvraCall& call) { return Out(ContextObject(call.host, kSelf)); }

// Self when it is a data set or a row; null otherwise.
ComPtr<IDispatch> RecordSelf(IOvraBuiltinHost& host) {
  const ComPtr<IDispatch> self = ContextObject(host, kSelf);
  if (As(self, qv98::IDataSet::kIID) || As(self, qv98::IRow::kIID)) return self;
  return {};
}

Variant ActiveRecordFn(TOvraCall& call) {
  ComPtr<IDispatch> record = RecordSelf(call.host);
  if (!record) record = ContextObject(call.host, kGrid);
  return Out(As(record, qv98::IAutoObject::kIID));
}

Variant ParentRecordFn(TOvraCall& call) {
  ComPtr<IDispatch> record = RecordSelf(call.host);
  if (!record) record = ContextObject(call.host, kGrid);
  if (!record) return Nil();
  return Out(As(DispatchOf(GetPropertyByName(record.Get(), "ParentRecord")), qv98::IAutoObject::kIID));
}

Variant CloseActiveWindowFn(TOvraCall& call) {
  if (const ComPtr<IDispatch> window = ContextObject(call.host, kWindow))
    CallByName(window.Get(), "Close", DISPATCH_METHOD, {});
  return {};
}

Variant RestartFn(TOvraCall& call) {
  // The column's editor takes the focus back (a column without an editor has nothing to focus,
  // and none is made for it); then the request is made, also when the focus step raises, after
  // any run that the focus change started.
  struct TRequest {
    TOvraEnvironment* environment;
    ~TRequest() {
      if (environment) environment->RequestRestart();
    }
  } request{call.host.Environment()};
  if (auto* column = dynamic_cast<TColumnComponent*>(TRunObjects(call.host).Column()))
    if (auto* editor = dynamic_cast<IGridEditor*>(column->Editor())) editor->MakeActive();
  return {};
}

// Adds a cell's value to `total` unless it is Empty, Null or no number.
void AddToTotal(Variant value, double& total) {
  ResolveDefaultProperty(value, true);
  if (value.IsEmpty() || value.IsNull()) return;
  try {
    total += ChangeType(value, VT_R8).dblVal();
  } catch (const std::exception&) {
    // a text that is no number counts nothing
  }
}

Variant StdTotalColumnFn(TOvraCall& call) {
  Variant given = call.Has(0) ? call.Arg(0).Deref() : Variant::Missing();
  if (given.IsObject()) {
    while (!AnswersInterface(given, qv98::IColumn::kIID) && TryResolveDefaultProperty(given, false)) {}
  } else if (!given.IsMissing()) {
    ResolveDefaultProperty(given, true);
  }
  const ComPtr<IDispatch> column = given.IsMissing() ? ContextObject(call.host, kColumn) : DispatchOf(given);
  const TRunObjects run(call.host);
  IGridManager* grid = run.GridManager();
  if (!column || !grid) return {};
  const int rows = grid->GetRecordCount();
  double total = 0.0;
  // Our own column over the active grid reads its cells straight from the grid; any other
  // column is asked for each row's value (a Cell object of ours, or what the object gives).
  TQvAutoObject* wrapper = AutoObjectOfDispatch(column.Get());
  auto* own = wrapper ? dynamic_cast<TColumnComponent*>(wrapper->Object()) : nullptr;
  const int index = own && own->GetGridManager() == grid ? grid->GetColumnIndexOfComponent(*own) : -1;
  if (index >= 0) {
    for (int row = 0; row < rows; ++row) AddToTotal(grid->GetCellValue(index, row), total);
    own->SetTotalValue(0, Variant(total));
    return {};
  }
  DISPID value_id = DISPID_UNKNOWN;
  if (!GetDispIdOfName(column.Get(), "Value", value_id)) value_id = DISPID_VALUE;
  for (int row = 0; row < rows; ++row) {
    Variant args[] = {Variant(row)};
    Variant value;
    InvokeByDispId(column.Get(), value_id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, &value);
    AddToTotal(std::move(value), total);
  }
  CallByName(column.Get(), "TotalValue", DISPATCH_PROPERTYPUT, {Variant(0), Variant(total)});
  return {};
}

constexpr const char* kStdTotalColumn[] = {"aColumn"};
constexpr std::span<const char* const> kNone;

constexpr TOvraMemberKind kM = TOvraMemberKind::kMethod;
constexpr TOvraMemberKind kG = TOvraMemberKind::kGetProperty;

constexpr TOvraBuiltin kRows[] = {
    {"ActiveWindow", 0x64, kG, kNone, 0, &WindowFn},
    {"Window", 0x65, kG, kNone, 0, &WindowFn},
    {"ActiveNotebook", 0x66, kG, kNone, 0, &NotebookFn},
    {"ActiveGrid", 0x67, kG, kNone, 0, &GridFn},
    {"ActiveColumn", 0x68, kG, kNone, 0, &ColumnFn},
    {"Column", 0x69, kG, kNone, 0, &ColumnFn},
    {"ActiveControl", 0x6A, kG, kNone, 0, &ControlFn},
    {"Control", 0x6B, kG, kNone, 0, &ControlFn},
    {"Self", 0x6C, kG, kNone, 0, &SelfFn},
    {"Notebook", 0x10A, kG, kNone, 0, &NotebookFn},
    {"Grid", 0x10B, kG, kNone, 0, &GridFn},
    {"CloseActiveWindow", 0x142, kM, kNone, 0, &CloseActiveWindowFn},
    {"StdTotalColumn", 0x15C, kM, kStdTotalColumn, 0, &StdTotalColumnFn},
    {"Restart", 0x166, kM, kNone, 0, &RestartFn},
    {"ActiveRecord", 0x16E, kG, kNone, 0, &ActiveRecordFn},
    {"ParentRecord", 0x16F, kG, kNone, 0, &ParentRecordFn},
};

}  // namespace

ComPtr<IDispatch> ContextObject(IOvraBuiltinHost& host, DISPID id) {
  const TRunObjects run(host);
  switch (id) {
    case kWindow: return run.Window();
    case kNotebook: {
      IScriptSectionSet* set = run.SectionSet();
      return Handed(set ? set->ProgramObject() : nullptr, qv98::INotebook::kIID);
    }
    case kGrid: {
      IScriptGrid* grid = run.Grid();
      return Handed(grid ? grid->ProgramObject() : nullptr, qv98::IGrid::kIID);
    }
    case kColumn: return Handed(run.Column(), qv98::IColumn::kIID);
    case kControl: return Handed(run.Control(), qv98::IControl::kIID);
    case kSelf: return Handed(run.Sender(), qv98::IAutoObject::kIID);
    default: return {};
  }
}

std::span<const TOvraBuiltin> ContextBuiltins() { return kRows; }

}  // namespace qv::ovra
