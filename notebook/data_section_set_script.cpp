// The notebook's own descriptions of its state: the script that opens a new notebook of the
// worksheet in the same state, the record link of its search.

#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPalette>
#include <string>

#include "automation/uri_info.h"
#include "config/dataset_component.h"
#include "foundation/query_list.h"
#include "foundation/standard_helpers.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "platform/rtl/streams.h"
#include "script/engine/late_binding.h"
#include "script/engine/type_lib_list.h"
#include "script/host/ovra_environment.h"

namespace qv {

namespace {

void Write(TMemoryStream& stream, const std::string& line) {
  const std::string text = line + "\r\n";
  stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
}

// "      <name> := [ 'a', 'b' ];" as written by the script: entries escaped, quotes doubled.
void WriteNameList(TMemoryStream& stream, const std::string& name, const TStrings* list) {
  if (!list || list->Count() == 0) {
    Write(stream, "      " + name + " := [];");
    return;
  }
  std::string line = "      " + name + " := [";
  for (int i = 0; i < list->Count(); ++i) {
    if (i > 0) line += ", ";
    line += "'" + EscapeQuotes(EscapeScriptIdentifiers(list->Strings(i))) + "'";
  }
  Write(stream, line + "];");
}

// The data set component's criteria block; the grid's selection survives the writer, also
// when it raises.
void WriteCriteria(TDataGrid& grid, TMemoryStream& stream, unsigned flags) {
  if (grid.GetDisplayMode() == dmDetail) flags |= 0x40;
  const TGridRect selection = grid.Selection();
  try {
    if (TDataSetComponent* data_set = grid.Dataset()) data_set->DumpState(stream, flags);
  } catch (...) {
    grid.SetSelection(selection);
    throw;
  }
  grid.SetSelection(selection);
}

std::string SimplifiedName(const TObject* object) {
  auto* component = dynamic_cast<const TQvComponent*>(object);
  return component ? component->GetSimplifiedComponentName() : std::string();
}

}  // namespace

std::string TDataSectionSet::CreateScript(const Variant& flags_argument) {
  Variant value = flags_argument.Deref();
  unsigned flags = 16;
  if (!value.IsMissing()) {
    ResolveDefaultProperty(value, true);
    flags = static_cast<unsigned>(value.ToInt());
  }
  return CreateScript(flags);
}

std::string TDataSectionSet::CreateScript(unsigned flags) {
  TMemoryStream stream;
  Write(stream, "var");
  Write(stream, "  aNotebook: Object;");
  Write(stream, "  aNewNotebook: Boolean;");
  Write(stream, "begin");
  Write(stream, "  aNewNotebook := True;");
  Write(stream,
        "  // ChangeDatabaseTo('" + EscapeQuotes(default_db_ ? default_db_->DatabaseName() : std::string()) + "');");
  Write(stream, "  aNotebook := Application.Notebooks.New('" +
                    EscapeQuotes(worksheet_ ? worksheet_->ComponentName() : std::string()) + "', QV_VisibleNormal);");
  Write(stream, "  with aNotebook do");
  Write(stream, "  begin");
  Write(stream, "    if not FindMode then");
  Write(stream, "      ClearToFind;");
  WriteSectionsScript(stream, flags);
  if (!FindMode()) {
    Write(stream, "    if not Find then");
    Write(stream, "    begin");
    Write(stream, "      dialog('No records were found.');");
    Write(stream, "      exit;");
    Write(stream, "    end;");
  }
  Write(stream, "  end;");
  Write(stream, "end;");
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

void TDataSectionSet::WriteSectionsScript(TMemoryStream& stream, unsigned flags) {
  if (header_section_) WriteSectionScript(*header_section_, stream, flags);
  Write(stream, "    BinderCount := " + std::to_string(GetBinderCount()) + ";");
  for (TDataSection* binder : Binders()) WriteSectionScript(*binder, stream, flags);
}

void TDataSectionSet::WriteSectionScript(TDataSection& section, TMemoryStream& stream, unsigned flags) {
  const bool find_mode = FindMode();
  if (section.IsHeaderSection()) {
    TDataGrid* grid = section.HeaderGrid();
    if (!grid) return;
    if (find_mode) grid->PostPendingEdit();
    Write(stream, "    HeaderSection.Height := " + std::to_string(section.height()) + ";");
    Write(stream, "    with HeaderGrid do");
    Write(stream, "    begin");
    WriteGridScript(stream, *grid);
    Write(stream, "      if aNewNotebook then");
    Write(stream, "      begin");
    WriteCriteria(*grid, stream, flags);
    Write(stream, "      end;");
    Write(stream, "    end;");
    return;
  }
  for (int n = 0; n < section.TabCount(); ++n) {
    if (!GetIndTabDataset(n)) continue;
    TDataGrid* grid = GetTabByNumber(n);
    if (!grid) continue;
    if (find_mode) grid->PostPendingEdit();
    Write(stream, "    with Tabs['" + EscapeQuotes(GetIndTabName(n)) + "'].Grid do");
    Write(stream, "    begin");
    if (TDataGrid* unloaded = GetTabByNumberParams(n, kTabNoReload)) grid = unloaded;
    WriteGridScript(stream, *grid);
    Write(stream, "      if aNewNotebook then");
    Write(stream, "      begin");
    WriteCriteria(*grid, stream, flags);
    Write(stream, "      end;");
    DestroyUnusedTabs();
    Write(stream, "    end;");
  }
  if (GetTabNumber() != 0) Write(stream, "    Tabs['" + EscapeQuotes(GetIndTabName(GetTabNumber())) + "'].Activate;");
}

void TDataSectionSet::WriteGridScript(TMemoryStream& stream, TDataGrid& grid) {
  TGridComponent* component = grid.GridComponent();
  WriteNameList(stream, "SortColumns", component ? component->SortColumns() : nullptr);
  WriteNameList(stream, "DisplayColumns", &grid.DisplayColumns());
  for (int col = 0; col < grid.GetColumnCount(); ++col) {
    TColumnComponent* column = grid.GetColumnComponent(col);
    if (!column || !column->IsVisible()) continue;
    Write(stream, "      " + EscapeScriptIdentifiers(column->SourceColumnName()) +
                      ".ColumnWidth := " + std::to_string(column->ColumnWidth()) + ";");
  }
  Write(stream,
        std::string("      DisplayMode := ") + (grid.GetDisplayMode() == dmDetail ? "dmDetail" : "dmTabular") + ";");
}

// ---- The record link ----

ComPtr<TURIInfo> TDataSectionSet::GetURI() {
  TQueryList list;
  if (TDataGrid* header = GetHeaderGrid()) AddGridQueryItems(*header, list);
  if (GetBinderCount() > 1) throw Exception("The notebook is too complicated for simple URI (multiple binders)");
  if (GetBinderCount() == 1)
    for (int n = 1; n < GetTabCount(); ++n)
      if (TDataGrid* grid = GetTabGrid(n)) AddGridQueryItems(*grid, list);
  std::string grid_id = "0";
  if (TDataGrid* active = GetActiveGrid()) grid_id = SimplifiedName(active->GridComponent());
  return ComPtr<TURIInfo>(MakeComObject<TURIInfo>(Variant(worksheet_ ? worksheet_->ComponentName() : std::string()),
                                                  list.GetText(0), Variant(grid_id)));
}

void TDataSectionSet::AddGridQueryItems(TDataGrid& grid, TQueryList& list) {
  TDataSetComponent* data_set = grid.Dataset();
  const TDBServerMode former = data_set ? data_set->GetMode() : smBrowse;
  if (data_set) data_set->SetModeOverride(smQuery);
  struct TRestore {
    TDataSetComponent* data_set;
    TDBServerMode mode;
    ~TRestore() {
      if (data_set) data_set->SetModeOverride(mode);
    }
  } restore{data_set, former};
  const std::string name = SimplifiedName(grid.TabComponent());
  if (TGridComponent* component = grid.GridComponent(); component && component->SortColumns()) {
    const TStrings& sorts = *component->SortColumns();
    for (int i = 0; i < sorts.Count(); ++i) {
      const std::string entry = sorts.Strings(i);
      const std::size_t blank = entry.find(' ');
      std::string column = entry;
      char direction = 'A';
      char group = 0;
      if (blank != std::string::npos) {
        column = entry.substr(0, blank);
        direction = blank + 1 < entry.size() ? entry[blank + 1] : 0;
        group = blank + 2 < entry.size() ? entry[blank + 2] : 0;
      }
      const bool ascending = direction == 'A' || direction == 'a';
      if (group == 'G' || group == 'g')
        list.AddGroupSort(name, column, ascending);
      else
        list.AddSort(name, column, ascending);
    }
  }
  if (!data_set) return;
  const int rows = data_set->GetRecordCount();
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < grid.GetColumnCount(); ++col) {
      const std::string text = grid.GetAsString(col, row);
      if (text.empty()) continue;
      TColumnComponent* column = grid.GetColumnComponent(col);
      list.AddCriterion(name, column ? column->SourceColumnName() : std::string(), text,
                        grid.GetCellQueryMode(col, row), row);
    }
    if (grid.GetCellQueryMode(-1, row) > 1) {
      TQueryItem& item = list.Add();
      item.Grid = name;
      item.QueryMode = data_set->GetQueryMode(-1, row);
      item.Row = row;
    }
  }
}

// ---- The picture and the mail drop ----

void TDataSectionSet::WriteNotebookImage(const std::string& file_name) {
  const QString name = QString::fromStdString(file_name);
  const QByteArray extension = name.section('.', -1).toLower().toLatin1();
  if (!name.contains('.') || !QImageWriter::supportedImageFormats().contains(extension))
    throw Exception("Unknown picture file extension (." + extension.toStdString() + ")");
  QImage image(size(), QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Button));
  {
    QPainter painter(&image);
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  if (!image.save(name, extension.constData()))
    throw Exception("TDataSectionSet.WriteNotebookImage: The image could not be written to " + file_name);
}

void TDataSectionSet::OutlookAdd(IDispatch* item) {
  TOvraEnvironment* environment = EnvironmentOf(&session_);
  if (!environment || !worksheet_) return;
  if (item) environment->TypeLibs().AddFromDispatch(item);
  TScriptCall call;
  call.self = worksheet_;
  call.event_name = "OutlookAddCode";
  call.sender = static_cast<const TReflected*>(this);
  call.args = {Variant(item)};
  call.script_name = "Outlook add code";
  environment->ExecuteProcProtected(worksheet_->OutlookAddCode(), call);
}

}  // namespace qv
