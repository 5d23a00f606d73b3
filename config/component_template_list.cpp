/*
 * Loads, indexes, edits and serialises the component templates of a session. Templates come from a
 * sequence of table passes over one shared query or from a snapshot stream; both routes end in a
 * vector sorted by component key, which the binary searches rely on, and a name map that points at
 * the same objects without owning them. Components have to be loaded before relations and property
 * rows, because those are attached to templates already filed. The property setters clear resolved
 * lists and mark the components configuration changed. A separate pair of methods writes and
 * restores the compiled-script cache.
 */
#include "config/component_template_list.h"

#include <algorithm>

#include "config/components_config.h"
#include "config/config_stream.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_query.h"
#include "foundation/program_errors.h"
#include "foundation/trace_service.h"

namespace qv {
namespace {

// Written as the first integer of a snapshot and compared for equality on reading. Any change to
// the fields or their order in SaveToStream needs a new value here, since nothing else tells
// LoadFromStream that the layout differs.
constexpr std::int32_t kTemplateVersion = 0x10000004;
// Plays the same part for the script cache, independently of the snapshot: either layout can
// change without making the other unreadable.
constexpr std::int32_t kScriptCacheVersion = 0x10000006;

// The key is what a template's type key is looked up by in GetTypeEntry, so it has to agree with
// component_type_key in the Component table.
struct TTypeRow {
  std::int32_t key;
  const char* type_name;
  const char* class_name;
};

// The component types every template list knows; there is no type 17.
constexpr TTypeRow kComponentTypes[] = {
    {1, "grid", "TGridComponent"},
    {2, "column", "TColumnComponent"},
    {3, "worksheet", "TWorksheetComponent"},
    {4, "tab", "TTabComponent"},
    {5, "toolbar", "TToolbarComponent"},
    {6, "icon", "TIconComponent"},
    {7, "menu", "TMenuComponent"},
    {8, "menuitem", "TMenuItemComponent"},
    {9, "system", "TSystemComponent"},
    {10, "tableupdateorder", "TTableUpdateOrderComponent"},
    {11, "manager", "TManagerComponent"},
    {12, "application", "TApplicationComponent"},
    {13, "reportscript", "TReportScriptComponent"},
    {14, "dataset", "TDataSetComponent"},
    {15, "reportform", "TReportFormComponent"},
    {16, "file", "TFileComponent"},
    {18, "dataentry", "TDataEntryComponent"},
    {19, "userquery", "TCustomUserQueryComponent"},
    {20, "searchinfo", "TCustomSearchInfoComponent"},
};

std::string Str(std::int64_t v) { return std::to_string(v); }

// Runs one loading pass: the SQL lines on the loader query, `row` for every row, inside a
// timed section. A failure of the pass itself is recorded and raised.
template <class RowFn>
void RunPass(IQvQuery& query, const char* trace_text, const std::vector<std::string>& lines, RowFn&& row) {
  // All passes use the same query object, so a row callback must not run another statement on it:
  // the loop still needs the open result set for GetEOF and Next. The row callbacks catch their
  // own std::exception, so what reaches the handler below is normally a failure to open, advance
  // or close.
  TTraceSection section(trace_text);
  try {
    TStrings& sql = query.GetSQL();
    sql.Clear();
    for (const std::string& line : lines) sql.Add(line);
    query.Open();
    while (!query.GetEOF()) {
      row();
      query.Next();
    }
    query.Close();
    query.GetSQL().Clear();
  } catch (const std::exception& e) {
    section.Fail(e.what());
    IgnoreFailure("the pass's own failure is the one raised; a second one while closing adds nothing", [&] {
      query.Close();
      query.GetSQL().Clear();
    });
    // Rethrows the original exception, so the passes after this one in LoadFromDatabase do not
    // run.
    throw;
  }
}

// A failed row: reported to the session and noted in the trace; the pass goes on.
void ReportRow(TQvConfiguration& session, const std::string& text) {
  ReportConfigurationError(&session, text);
  if (ITraceService* trace = Debugging()) trace->AddComment(text);
}

}  // namespace

// --- lists -----------------------------------------------------------------------------------

void TQvPropertyList::Clear() {
  // The two resolved lists of a template point at rows that belong to own_properties_ lists, and
  // one row can be in several of them. Only the owning list may delete, otherwise the same row
  // would be freed more than once.
  if (owns_)
    for (TQvPropertyTemplate* row : items_) delete row;
  items_.clear();
}

void TQvRelatedList::Add(std::int32_t key, TQvRelatedEntry* entry) {
  auto at =
      std::upper_bound(items_.begin(), items_.end(), std::make_pair(key, entry), [](const TItem& a, const TItem& b) {
        // With upper_bound a new entry goes behind those equal to it. If key 10 holds levels 2 and
        // 5, adding another level 2 under key 10 puts it between them. A null entry compares equal
        // to any other entry of the same key, so the level is read only when both pointers are
        // set.
        if (a.first != b.first) return a.first < b.first;
        return a.second && b.second && a.second->level < b.second->level;
      });
  items_.insert(at, {key, entry});
}

void TQvRelatedList::Clear() {
  if (owns_)
    for (auto& item : items_) delete item.second;
  items_.clear();
}

// --- TQvComponentTemplate --------------------------------------------------------------------

TQvComponentTemplate::TQvComponentTemplate(TQvComponentTemplateList* list, std::int32_t key, std::string name,
                                           std::int32_t inherited_key, std::int32_t type_key)
    : component_key_(key),
      component_name_(std::move(name)),
      inherited_key_(inherited_key),
      type_key_(type_key),
      own_properties_(this, true),
      resolved_properties_(this, false),
      resolved_own_properties_(this, false),
      relations_(list, true),
      resolved_children_(list, false),
      list_(list) {}

void TQvComponentTemplate::SetOwnPropertyValue(std::int32_t property_key, const std::string& value,
                                               std::int32_t object_key, std::int32_t object_kind) {
  const std::string name = list_->GetPropertyName(property_key);
  for (TQvPropertyTemplate* row : own_properties_.Items()) {
    if (row->object_key != object_key || row->object_kind != object_kind) continue;
    // Rows are matched by property name rather than by key, so a row stored under another key with
    // the same name is updated in place and keeps its key. The cheaper user or group test comes
    // first.
    if (!SameText(list_->GetPropertyName(row->property_key), name)) continue;
    // Writing the value that is already there leaves the resolved lists alone and does not mark
    // the configuration changed.
    if (row->value == value) return;
    row->value = value;
    ClearResolved();
    list_->ComponentsConfig().MarkChanged();
    return;
  }
  // The final 0 is the component_property_key: a row added here has no key from the
  // ComponentProperty table.
  auto* row = new TQvPropertyTemplate(this, property_key, value, object_key, object_kind, 0);
  row->property_name = name;
  own_properties_.Add(row);
  ClearResolved();
  list_->ComponentsConfig().MarkChanged();
}

// --- TQvComponentTemplateList ----------------------------------------------------------------

TQvComponentTemplateList::TQvComponentTemplateList(TQvConfiguration& session)
    : components_config_(&session.ComponentsConfig()), session_(&session) {
  // The types are registered on construction because neither the table passes nor the snapshot
  // carries them; a list without this step would fail every GetTypeEntry call.
  for (const TTypeRow& row : kComponentTypes) AddComponentType(row.key, row.type_name, row.class_name);
}

TQvComponentTemplateList::~TQvComponentTemplateList() = default;

std::unique_ptr<TQvComponentTemplateList> TQvComponentTemplateList::CreateFromDatabase(TQvConfiguration& session) {
  auto list = std::make_unique<TQvComponentTemplateList>(session);
  list->LoadFromDatabase(session);
  return list;
}

std::unique_ptr<TQvComponentTemplateList> TQvComponentTemplateList::CreateFromStream(TQvConfiguration& session,
                                                                                     TStream& stream) {
  auto list = std::make_unique<TQvComponentTemplateList>(session);
  // Only a version mismatch answers false and leads to the tables. An exception from damaged data
  // is not caught here and goes to the caller. The fallback starts with a fresh list, and the
  // pictures are loaded separately because LoadFromDatabase reads no pictures.
  if (!list->LoadFromStream(stream)) {
    list = std::make_unique<TQvComponentTemplateList>(session);
    list->LoadFromDatabase(session);
    // The pictures of the old snapshot were not read: take them from the table, so that the
    // snapshot written next holds them as a fresh load from the tables would.
    session.ComponentsConfig().LoadIcons(session);
    session.ComponentsConfig().MarkChanged();
  }
  return list;
}

void TQvComponentTemplateList::AddComponentType(std::int32_t type_key, const std::string& type_name,
                                                const std::string& class_name) {
  // A second call for the same key replaces the entry and frees the old one, so a reference
  // obtained earlier from GetTypeEntry must not be kept across it. AddPropertyName does the
  // opposite and leaves the existing entry in place.
  types_[type_key] = std::make_unique<TQvComponentTypeEntry>(type_name, class_name);
}

void TQvComponentTemplateList::AddPropertyName(std::int32_t property_key, const std::string& name) {
  if (properties_.count(property_key)) return;
  properties_.emplace(property_key, std::make_unique<TQvPropertyEntry>(name));
}

// Gives the position of the first template whose key is not below the one asked for, which is also
// where a new one belongs. With keys 3, 7 and 9, key 7 gives 1, key 8 gives 2 and key 10 gives 3,
// the end; callers therefore check both the bound and the key.
std::size_t TQvComponentTemplateList::LowerBound(std::int32_t key) const {
  auto at = std::lower_bound(
      templates_.begin(), templates_.end(), key,
      [](const std::unique_ptr<TQvComponentTemplate>& t, std::int32_t k) { return t->ComponentKey() < k; });
  return static_cast<std::size_t>(at - templates_.begin());
}

TQvComponentTemplate* TQvComponentTemplateList::FindTemplate(std::int32_t component_key) const {
  // Rows mostly arrive in key order: the last template is the usual answer.
  if (!templates_.empty() && templates_.back()->ComponentKey() == component_key) return templates_.back().get();
  std::size_t at = LowerBound(component_key);
  return at < templates_.size() && templates_[at]->ComponentKey() == component_key ? templates_[at].get() : nullptr;
}

TQvComponentTemplate& TQvComponentTemplateList::GetTemplate(std::int32_t component_key) const {
  TQvComponentTemplate* t = FindTemplate(component_key);
  if (!t) throw Exception("Invalid component key " + Str(component_key));
  return *t;
}

void TQvComponentTemplateList::FileTemplate(std::unique_ptr<TQvComponentTemplate> t) {
  // The caller must have made sure that the key is not filed yet; AddTemplate and the snapshot
  // reader both look first. Appending covers rows that arrive in ascending order. Inserting in the
  // middle moves only the unique_ptrs, not the templates, so raw pointers held in names_ and in
  // the rows stay valid.
  if (templates_.empty() || templates_.back()->ComponentKey() < t->ComponentKey()) {
    templates_.push_back(std::move(t));
    return;
  }
  std::size_t at = LowerBound(t->ComponentKey());
  templates_.insert(templates_.begin() + static_cast<std::ptrdiff_t>(at), std::move(t));
}

void TQvComponentTemplateList::RemoveTemplate(std::int32_t key) {
  std::size_t at = LowerBound(key);
  if (at >= templates_.size() || templates_[at]->ComponentKey() != key) return;
  // The name entry has to go before the template is freed, and only if it points at this template:
  // another one with the same name may be the indexed one. Lists that still refer to the
  // template's rows are the caller's concern, which is why LoadFromDatabase clears the resolved
  // lists first.
  auto named = names_.find(templates_[at]->ComponentName());
  if (named != names_.end() && named->second == templates_[at].get()) names_.erase(named);
  templates_.erase(templates_.begin() + static_cast<std::ptrdiff_t>(at));
}

void TQvComponentTemplateList::IndexName(TQvComponentTemplate* t) {
  // The first template under a name keeps the index entry, and each later one raises the count on
  // that first template, not on itself. Indexing the same template again changes nothing when it
  // is the indexed one.
  auto [at, added] = names_.emplace(t->ComponentName(), t);
  if (!added && at->second != t) ++at->second->duplicate_name_count_;
}

TQvComponentTemplate* TQvComponentTemplateList::AddTemplate(std::int32_t key, const std::string& name,
                                                            std::int32_t inherited_key, std::int32_t type_key) {
  // A repeated key yields the template already filed, so the caller always gets a usable pointer
  // and the later row's name, ancestor and type are dropped.
  if (TQvComponentTemplate* filed = FindTemplate(key)) {
    ShowProgramError("Duplicate component key " + Str(key) + " with name " + name + " is being ignored in favor of " +
                     filed->ComponentName());
    return filed;
  }
  auto t = std::make_unique<TQvComponentTemplate>(this, key, name, inherited_key, type_key);
  TQvComponentTemplate* result = t.get();
  FileTemplate(std::move(t));
  return result;
}

void TQvComponentTemplateList::AddRelation(std::int32_t child_key, std::int32_t object_key, std::int32_t object_kind,
                                           std::int32_t parent_key, std::int32_t sort_order) {
  TQvComponentTemplate* parent = FindTemplate(parent_key);
  if (!parent) {
    ShowProgramError("Invalid parent component key " + Str(parent_key) + " on component " + Str(child_key));
    return;
  }
  // The sort order is passed twice: as the key the list is ordered by and as a field of the entry.
  // The parent's list takes ownership of the new entry.
  parent->relations_.Add(sort_order, new TQvRelatedEntry(child_key, object_key, object_kind, sort_order));
}

const TQvComponentTypeEntry& TQvComponentTemplateList::GetTypeEntry(std::int32_t type_key) const {
  auto at = types_.find(type_key);
  if (at == types_.end()) throw Exception("Invalid component type");
  return *at->second;
}

std::string TQvComponentTemplateList::GetPropertyName(std::int32_t property_key) const {
  auto at = properties_.find(property_key);
  if (at != properties_.end()) return at->second->name;
  ShowProgramError("Invalid property key " + Str(property_key));
  return "<invalid key " + Str(property_key) + ">";
}

TQvComponentTemplate& TQvComponentTemplateList::FindByName(const std::string& name) const {
  auto at = names_.find(name);
  if (at == names_.end()) throw EQvComponentMissingException("Invalid component name " + name);
  TQvComponentTemplate& t = *at->second;
  // The count leaves out the indexed template itself, hence the added 1: three templates sharing a
  // name give a count of 2 and a message that speaks of 3.
  if (t.DuplicateNameCount() > 0)
    ShowProgramError("Component " + name + "(" + Str(t.ComponentKey()) + ") was requested by name, but there are " +
                     Str(t.DuplicateNameCount() + 1) + " components with that name.");
  return t;
}

void TQvComponentTemplateList::SetPropertyValue(std::int32_t component_key, std::int32_t property_key,
                                                const std::string& property_name, const std::string& value,
                                                std::int32_t object_key, std::int32_t object_kind) {
  // The name has to be in the catalogue before SetOwnPropertyValue runs, because that method finds
  // the row through GetPropertyName. For a key already known, the name passed in is ignored.
  if (!properties_.count(property_key)) {
    AddPropertyName(property_key, property_name);
    ComponentsConfig().MarkChanged();
  }
  GetTemplate(component_key).SetOwnPropertyValue(property_key, value, object_key, object_kind);
}

void TQvComponentTemplateList::UpdatePropertyValue(std::int32_t component_property_key, const std::string& value,
                                                   std::int32_t object_key, std::int32_t object_kind) {
  for (auto& t : templates_) {
    bool changed = false;
    for (TQvPropertyTemplate* row : t->own_properties_.Items()) {
      if (row->component_property_key != component_property_key) continue;
      row->value = value;
      // A value of -1 means leave as it is, so a caller can change the value without moving the
      // row to another user or group.
      if (object_key != -1) row->object_key = object_key;
      if (object_kind != -1) row->object_kind = object_kind;
      changed = true;
    }
    // Changing the user or group can change which row wins, so the resolved lists of a template
    // with a matching row are emptied once its rows are done.
    if (changed) t->ClearResolved();
  }
  ComponentsConfig().MarkChanged();
}

// --- loading from the configuration tables ---------------------------------------------------

void TQvComponentTemplateList::LoadFromDatabase(TQvConfiguration& session, const std::vector<std::int32_t>* keys) {
  TQvComponentsConfig& config = ComponentsConfig();
  config.EnsureQuery(session);
  IQvQuery& query = *config.query_;

  std::string component_condition, relation_condition, property_condition;
  if (keys) {
    // Going on with no keys would leave a bare "where" with no condition after it in the
    // statements below.
    if (keys->empty()) return;  // nothing to reload
    // Every resolved list may hold rows or child templates of a template freed below.
    for (auto& t : templates_) {
      t->ClearResolvedChildren();
      t->ClearResolved();
    }
    for (std::int32_t key : *keys) {
      // Keys 5 and 8 give "(component_key = 5) or (component_key = 8)", with the "where" put in
      // front after the loop. Relations are selected by parent key because the parent's template
      // owns them: freeing a template drops its child relations, while the rows in which it is the
      // child stay with their other parents.
      const char* glue = component_condition.empty() ? "" : " or ";
      component_condition += glue + ("(component_key = " + Str(key) + ")");
      relation_condition += glue + ("(parent_component_key = " + Str(key) + ")");
      property_condition += glue + ("(c.component_key = " + Str(key) + ")");
      RemoveTemplate(key);
    }
    component_condition = " where " + component_condition;
    relation_condition = " where " + relation_condition;
    property_condition = "where " + property_condition;
  }

  if (!property_catalogue_loaded_) {
    // Set before the pass runs, so a pass that raises is not tried again by a later load into the
    // same list. A list read from a snapshot has the flag set too and skips this pass on a partial
    // reload.
    property_catalogue_loaded_ = true;
    RunPass(query, "Loading property list", {"select property_key, property_name", "from Property"}, [&] {
      std::int32_t key = 0;
      std::string name;
      try {
        key = query.GetField(0).AsInteger();
        name = query.GetField(1).AsString();
        AddPropertyName(key, name);
      } catch (const std::exception& e) {
        ReportRow(session, "Exception '" + std::string(e.what()) + "' occurred reading property " + name + " (" +
                               Str(key) + ").");
      }
    });
  }

  RunPass(query, "Loading component list",
          {"select component_key, component_name, inherited_component_key,",
           "component_type_key from Component" + component_condition},
          [&] {
            std::int32_t key = 0;
            std::string name;
            try {
              key = query.GetField(0).AsInteger();
              name = query.GetField(1).AsString();
              TQvComponentTemplate* t =
                  AddTemplate(key, name, query.GetField(2).AsInteger(), query.GetField(3).AsInteger());
              // Indexing in the order the rows arrive makes the first row read the one FindByName
              // returns for a shared name.
              IndexName(t);
            } catch (const std::exception& e) {
              ReportRow(session, "Exception '" + std::string(e.what()) + "' occurred building component " + name +
                                     " (" + Str(key) + ").");
            }
          });

  if (keys) {
    // A freed template may have been the one its name was indexed under, and the counts of the
    // names it shared were kept: every name finds a template again, each counted once.
    for (auto& t : templates_) names_.emplace(t->ComponentName(), t.get());
    RecountDuplicateNames();
  }

  // Runs after the component pass because AddRelation looks up the parent's template and drops a
  // relation whose parent is not filed.
  RunPass(query, "Loading component relation list",
          {"select child_component_key, object_key, object_kind, parent_component_key, sort_order",
           "from ComponentRelation" + relation_condition},
          [&] {
            std::int32_t child = 0;
            try {
              child = query.GetField(0).AsInteger();
              AddRelation(child, query.GetField(1).AsInteger(), query.GetField(2).AsInteger(),
                          query.GetField(3).AsInteger(), query.GetField(4).AsInteger());
            } catch (const std::exception& e) {
              ReportRow(session, "Exception '" + std::string(e.what()) + "' occurred building child component key " +
                                     Str(child) + ".");
            }
          });

  std::vector<std::string> lines = {"select c.property_key, c.property_value,",
                                    "       c.object_key, c.object_kind, c.component_key, c.component_property_key",
                                    "from   ComponentProperty c"};
  if (keys) lines.push_back(property_condition);
  // The order lets the cursor below move forward through the templates, which are sorted by the
  // same key, so consecutive rows of one component need no search.
  lines.push_back("order by c.component_key");
  std::size_t cursor = 0;  // the template matched last: rows come in component key order
  RunPass(query, "Loading component property list", lines, [&] {
    std::int32_t component_key = 0;
    try {
      component_key = query.GetField(4).AsInteger();
      TQvComponentTemplate* t = nullptr;
      if (cursor < templates_.size() && templates_[cursor]->ComponentKey() == component_key) {
        t = templates_[cursor].get();
      } else {
        // The search starts at the cursor, or at the beginning if the cursor is already past the
        // key. With templates 3, 7 and 9 and the cursor on 3, a row for key 5 finds 7, which does
        // not match: t stays null and the cursor stays on 3. A following row for key 7 is then
        // found from there and moves the cursor to it.
        auto from = templates_.begin() + static_cast<std::ptrdiff_t>(std::min(cursor, templates_.size()));
        if (cursor < templates_.size() && templates_[cursor]->ComponentKey() > component_key) from = templates_.begin();
        auto at = std::lower_bound(
            from, templates_.end(), component_key,
            [](const std::unique_ptr<TQvComponentTemplate>& x, std::int32_t k) { return x->ComponentKey() < k; });
        if (at != templates_.end() && (*at)->ComponentKey() == component_key) {
          cursor = static_cast<std::size_t>(at - templates_.begin());
          t = at->get();
        }
      }
      // Read before the check for a missing template, because the report names this key.
      const std::int32_t component_property_key = query.GetField(5).AsInteger();
      if (!t) {
        ReportConfigurationError(
            &session,
            "Component " + Str(component_key) + " not found in list.\r\n" +
                "Dangling property for deleted component:\r\n" + "To find this offending property do:\r\n" +
                "  select * from ComponentProperty where component_property_key = " + Str(component_property_key) +
                "\r\n" + "To find all properties for this missing component do:\r\n" +
                "  select * from ComponentProperty where component_key = " + Str(component_key));
        // Leaves only the row callback; the pass continues with the next row.
        return;
      }
      t->own_properties_.Add(new TQvPropertyTemplate(t, query.GetField(0).AsInteger(), query.GetField(1).AsString(),
                                                     query.GetField(2).AsInteger(), query.GetField(3).AsInteger(),
                                                     component_property_key));
      t->ClearResolved();
    } catch (const std::exception& e) {
      ReportRow(session, "Exception '" + std::string(e.what()) + "' occurred building component property key " +
                             Str(component_key) + ".");
    }
  });
}

// --- the snapshot layout ---------------------------------------------------------------------

void TQvComponentTemplateList::SaveToStream(TStream& stream) const {
  // The order of the writes is the format: LoadTemplatesFromReader has to read the same fields in
  // the same sequence. Levels, depths and resolved lists are left out, as they depend on the user
  // they were resolved for.
  TConfigWriter w(stream);
  w.WriteInteger(kTemplateVersion);
  w.WriteInteger(static_cast<std::int32_t>(properties_.size()));
  for (const auto& [key, entry] : properties_) {
    w.WriteInteger(key);
    w.WriteString(entry->name);
  }
  w.WriteInteger(static_cast<std::int32_t>(templates_.size()));
  for (const auto& t : templates_) {
    w.WriteInteger(t->ComponentKey());
    w.WriteString(t->ComponentName());
    w.WriteInteger(t->InheritedKey());
    w.WriteInteger(t->TypeKey());
    w.WriteInteger(t->relations_.Count());
    for (int i = 0; i < t->relations_.Count(); ++i) {
      const TQvRelatedEntry* r = t->relations_.Item(i);
      w.WriteInteger(r->child_key);
      w.WriteInteger(r->object_key);
      w.WriteInteger(r->object_kind);
      w.WriteInteger(r->sort_order);
      // The key the entry is filed under is stored beside its sort order, and the reader files the
      // entry by this key.
      w.WriteInteger(t->relations_.Key(i));
    }
    w.WriteInteger(t->own_properties_.Count());
    for (const TQvPropertyTemplate* p : t->own_properties_.Items()) {
      w.WriteInteger(p->property_key);
      w.WriteString(p->value);
      w.WriteInteger(p->object_key);
      w.WriteInteger(p->object_kind);
      w.WriteInteger(p->component_property_key);
    }
  }
  w.WriteInteger(static_cast<std::int32_t>(names_.size()));
  // The index is saved rather than rebuilt on loading, because it records which of several
  // templates with one name was read first; the key-sorted vector no longer shows that.
  for (const auto& [name, t] : names_) {
    w.WriteInteger(t->ComponentKey());
    w.WriteString(name);
  }
  // The pictures are collected first since their number has to precede them in the stream. The
  // views do not copy the bitmap bytes, so the graphics must stay unchanged until the loop below
  // has written them. Without a graphics object the count is 0.
  std::vector<std::pair<std::string, std::string_view>> pictures;
  if (INamedGraphics* graphics = ComponentsConfig().Graphics())
    graphics->ForEachBitmap([&](const std::string& name, std::string_view bmp) { pictures.emplace_back(name, bmp); });
  w.WriteInteger(static_cast<std::int32_t>(pictures.size()));
  for (const auto& [name, bmp] : pictures) {
    w.WriteInteger(static_cast<std::int32_t>(bmp.size()));
    w.WriteBlock(bmp);
    w.WriteString(name);
  }
  w.Flush();
}

bool TQvComponentTemplateList::LoadFromStream(TStream& stream) {
  const std::int64_t start = stream.Position();
  std::string holder;
  // The reader counts from the start of the remaining bytes, so its position has to be added to
  // the stream's starting position: a stream at 100 from which 40 bytes were read ends at 140.
  TConfigReader reader(RemainingBytes(stream, holder));
  // Leaves the stream after what was read, also when the data raises.
  struct TAdvance {
    TStream& stream;
    std::int64_t start;
    TConfigReader& reader;
    // The object is declared after the reader and so destroyed before it, which keeps the reader
    // usable here on a normal return as well as while an exception passes through.
    ~TAdvance() { stream.SetPosition(start + static_cast<std::int64_t>(reader.Position())); }
  } advance{stream, start, reader};
  if (reader.ReadInteger() != kTemplateVersion) return false;
  LoadTemplatesFromReader(reader);
  return true;
}

void TQvComponentTemplateList::LoadTemplatesFromReader(TConfigReader& r) {
  // The smallest encodings: an Integer takes 2 bytes, a String 2, so a catalogue entry takes 4,
  // a template 12, a relation or property row 10, an index entry 4 and a picture 4.
  for (std::int32_t n = r.ReadCount(4); n > 0; --n) {
    std::int32_t key = r.ReadInteger();
    AddPropertyName(key, r.ReadString());
  }
  // Keeps a later partial reload from reading the property names from the table again.
  property_catalogue_loaded_ = true;
  for (std::int32_t m = r.ReadCount(12); m > 0; --m) {
    std::int32_t key = r.ReadInteger();
    std::string name = r.ReadString();
    std::int32_t inherited = r.ReadInteger();
    std::int32_t type = r.ReadInteger();
    // A repeated key counts as damage here and raises, whereas AddTemplate reports a repeated
    // table row and carries on.
    if (FindTemplate(key)) throw EConfigReadError("Duplicate component key " + Str(key));
    auto owned = std::make_unique<TQvComponentTemplate>(this, key, std::move(name), inherited, type);
    TQvComponentTemplate* t = owned.get();
    FileTemplate(std::move(owned));
    for (std::int32_t rows = r.ReadCount(10); rows > 0; --rows) {
      std::int32_t child = r.ReadInteger();
      std::int32_t object_key = r.ReadInteger();
      std::int32_t object_kind = r.ReadInteger();
      std::int32_t sort_order = r.ReadInteger();
      std::int32_t list_key = r.ReadInteger();
      // New entries all have level 0, so rows with the same key keep the order they have in the
      // stream.
      t->relations_.Add(list_key, new TQvRelatedEntry(child, object_key, object_kind, sort_order));
    }
    for (std::int32_t rows = r.ReadCount(10); rows > 0; --rows) {
      std::int32_t property_key = r.ReadInteger();
      std::string value = r.ReadString();
      std::int32_t object_key = r.ReadInteger();
      std::int32_t object_kind = r.ReadInteger();
      std::int32_t component_property_key = r.ReadInteger();
      t->own_properties_.Add(
          new TQvPropertyTemplate(t, property_key, std::move(value), object_key, object_kind, component_property_key));
    }
  }
  for (std::int32_t k = r.ReadCount(4); k > 0; --k) {
    std::int32_t key = r.ReadInteger();
    std::string name = r.ReadString();
    // GetTemplate raises for a key that no template read above has, so the index cannot end up
    // with a null pointer.
    names_.emplace(std::move(name), &GetTemplate(key));
  }
  // The snapshot holds no duplicate counts; they are worked out from the index just read.
  RecountDuplicateNames();
  INamedGraphics* graphics = ComponentsConfig().Graphics();
  if (graphics) graphics->ClearPictures();
  for (std::int32_t b = r.ReadCount(4); b > 0; --b) {
    std::int32_t size = r.ReadInteger();
    std::string bmp = r.ReadBlock(size);
    std::string name = r.ReadString();
    // Size, bytes and name are read even without a graphics object, so that the reader still ends
    // up behind the last picture.
    if (graphics) graphics->AddBitmap(name, bmp);
  }
}

void TQvComponentTemplateList::RecountDuplicateNames() {
  // Counts start from zero on every call, so repeating it does not add up. With keys 5, 9 and 12
  // sharing a name indexed to 5, template 5 gets 2 and the others stay at 0.
  for (auto& t : templates_) t->duplicate_name_count_ = 0;
  for (auto& t : templates_) {
    auto at = names_.find(t->ComponentName());
    if (at != names_.end() && at->second != t.get()) ++at->second->duplicate_name_count_;
  }
}

// --- the compiled-script cache layout --------------------------------------------------------

void TQvComponentTemplateList::SaveScriptCache(TQvConfiguration& session, TStream& stream) const {
  std::vector<IOvraScriptCache::TEntry> entries;
  // A session without a script cache writes a valid, empty cache: the version and a count of 0.
  if (IOvraScriptCache* cache = session.ScriptCache()) entries = cache->Entries();
  TConfigWriter w(stream);
  w.WriteInteger(kScriptCacheVersion);
  w.WriteInteger(static_cast<std::int32_t>(entries.size()));
  for (const IOvraScriptCache::TEntry& e : entries) {
    w.WriteBoolean(e.has_no_key);
    // An entry without a key is written as its flag alone. It is still part of the count, so the
    // reader has to consume the flag before skipping it: of three entries with one such, three are
    // counted and two loaded.
    if (e.has_no_key) continue;
    w.WriteString(e.name);
    w.WriteString(e.record.inherited_path);
    w.WriteString(e.record.source);
    w.WriteString(e.record.table_name);
    w.WriteString(e.record.key_column);
    w.WriteString(e.record.key_value);
    w.WriteString(e.record.text_column);
    w.WriteDate(e.record.source_time);
  }
  w.Flush();
}

bool TQvComponentTemplateList::LoadScriptCache(TQvConfiguration& session, TStream& stream) {
  const std::int64_t start = stream.Position();
  std::string holder;
  TConfigReader r(RemainingBytes(stream, holder));
  if (r.ReadInteger() != kScriptCacheVersion) {
    // Only the version has been read at this point; the stream is left just behind it.
    stream.SetPosition(start + static_cast<std::int64_t>(r.Position()));
    return false;
  }
  // The whole cache is read before the environment's cache changes, so that damaged data
  // leaves it as it was.
  std::vector<std::pair<std::string, TOvraProcRecord>> loaded;
  // The smallest entry is a lone flag, hence the 1 given as the minimum size.
  for (std::int32_t c = r.ReadCount(1); c > 0; --c) {
    if (r.ReadBoolean()) continue;
    std::string name = r.ReadString();
    TOvraProcRecord record;
    record.inherited_path = r.ReadString();
    record.source = r.ReadString();
    record.table_name = r.ReadString();
    record.key_column = r.ReadString();
    record.key_value = r.ReadString();
    record.text_column = r.ReadString();
    record.source_time = r.ReadDate();
    loaded.emplace_back(std::move(name), std::move(record));
  }
  stream.SetPosition(start + static_cast<std::int64_t>(r.Position()));
  IOvraScriptCache* cache = session.ScriptCache();
  // With no cache to fill, the data has still been read and the stream moved past it, so the
  // answer is true.
  if (!cache) return true;
  // The order matters: marking comes before the entries are loaded and removal after them, so that
  // the removal can tell the entries of this stream from those that were there before.
  cache->MarkAllNotLoaded();
  for (const auto& [name, record] : loaded) cache->LoadEntry(name, record);
  cache->RemoveNotLoaded();
  cache->PopulateCache(false);
  return true;
}

}  // namespace qv
