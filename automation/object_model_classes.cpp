/*
 * Holds the table of automation classes and turns each row into a factory registered with the
 * program's COM server. RegisterObjectModelClasses does this once, looking up the reflected
 * classes that a row names and choosing its maker from the row or from those supplied by other
 * layers. The factories are then found by name through ObjectModelFactory. Wrapped classes and
 * makers can be added from outside, and for wrapped classes it matters whether that happens before
 * the registration.
 */
#include "automation/object_model_classes.h"

#include <atomic>
#include <map>
#include <vector>

#include "automation/component_object.h"
#include "automation/database_objects.h"
#include "automation/dataset_object.h"
#include "automation/drop_object.h"
#include "automation/notes_info.h"
#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "config/qv_component.h"
#include "foundation/csv_table.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Rows of automation classes still to come carry no maker; each class's own code fills it in.
const TObjectModelClass kClasses[] = {
    {"Component",
     MakeGuid("{B6D2205B-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TQvComponent"},
     "TQvIComponent",
     &MakeComponentObject},
    {"Cell", MakeGuid("{B6D22033-F0A2-11D1-BC8D-00104B226CE4}"), oiInternal, {}, "TQvCell", {}},
    {"Row", MakeGuid("{B6D22037-F0A2-11D1-BC8D-00104B226CE4}"), oiInternal, {}, "TQvRow", {}},
    {"Navigatable", MakeGuid("{B6D22013-F0A2-11D1-BC8D-00104B226CE4}"), oiInternal, {}, "TQvNavigatable", {}},
    {"Column",
     MakeGuid("{B6D22043-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TQvComponent", "TColumnComponent", "TQvBaseControl"},
     "TQvColumnComponent",
     {}},
    {"Notebook",
     MakeGuid("{B6D22023-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TQvComponent", "TDataSectionSet", "TWorksheetComponent", "TWorksheet"},
     "TQvDataSectionSet",
     {}},
    {"NotebookSection",
     MakeGuid("{B6D2204B-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TDataSection"},
     "TQvDataSection",
     {}},
    {"Grid",
     MakeGuid("{B6D2203B-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TQvComponent", "TDataGrid", "TGridComponent"},
     "TQvGridManager",
     {}},
    {"CSVFile", MakeGuid("{B6D2202F-F0A2-11D1-BC8D-00104B226CE4}"), oiAutomation, {"TCSVFile"}, "TQvCSVFile", {}},
    {"TextFile", MakeGuid("{B6D2207F-F0A2-11D1-BC8D-00104B226CE4}"), oiAutomation, {}, "TQvTextFile", {}},
    {"DataSet",
     MakeGuid("{B6D2203F-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TQvComponent", "TDataSetComponent"},
     "TQvDataSetComponent",
     &MakeDataSetObject},
    {"Tabs", MakeGuid("{B6D22027-F0A2-11D1-BC8D-00104B226CE4}"), oiInternal, {}, "TQvTabs", {}},
    {"Tab",
     MakeGuid("{B6D2202B-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TQvComponent", "TTabComponent"},
     "TQvTab",
     {}},
    {"Worksheet",
     MakeGuid("{B6D22017-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TQvComponent", "TWorksheet", "TWorksheetComponent"},
     "TQvWorksheet",
     {}},
    {"Control", MakeGuid("{B6D2201F-F0A2-11D1-BC8D-00104B226CE4}"), oiInternal, {"TQvBaseControl"}, "TQvControl", {}},
    {"Report",
     MakeGuid("{B6D2201B-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TQvComponent", "TReportFormComponent"},
     "TQvReportComponent",
     {}},
    {"System",
     MakeGuid("{B6D22057-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TQvComponent", "TSystemComponent"},
     "TQvSystemSettings",
     &MakeSystemObject},
    {"CrystalAlias", MakeGuid("{B6D22053-F0A2-11D1-BC8D-00104B226CE4}"), oiInternal, {"TCrpe"}, "TQvCRPEAlias", {}},
    {"ConfigSession",
     MakeGuid("{B6D2206B-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TSession"},
     "TQvConfigSession",
     &MakeConfigSessionObject},
    {"Database",
     MakeGuid("{B6D22063-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TDatabase", "TQvDatabase"},
     "TQvIDatabase",
     &MakeDatabaseObject},
    {"Databases",
     MakeGuid("{B6D22067-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {},
     "TQvDatabases",
     &MakeDatabasesObject},
    {"ReportWizard",
     MakeGuid("{B6D22073-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TNBReportWizard"},
     "TQvReportWizard",
     {}},
    {"ReportWizardOptions",
     MakeGuid("{B6D22077-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TNBOptionsSet"},
     "TQvReportWizardOptions",
     {}},
    {"MenuItem",
     MakeGuid("{B6D2208B-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TBarManager", "TBarItem", "TBarSubMenu"},
     "TQvMenuItem",
     {}},
    {"ImportWizard",
     MakeGuid("{B6D22093-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {"TImportWizard"},
     "TQvImportWizard",
     {}},
    {"Drop", MakeGuid("{B6D22097-F0A2-11D1-BC8D-00104B226CE4}"), oiInternal, {}, "TQvDrop", &MakeDropObject},
    {"NotesInfo",
     MakeGuid("{B6D220AF-F0A2-11D1-BC8D-00104B226CE4}"),
     oiInternal,
     {},
     "TQvNotesInfo",
     &MakeNotesInfoObject},
    // The session's Application object and its notebook collection, after the object model's
    // own 27 classes.
    {"Application", kQvAppID, oiInternal, {"TEmbedding", "TApplicationComponent"}, "TQvApplication", {}},
    {"Notebooks", MakeGuid("{B6D2204F-F0A2-11D1-BC8D-00104B226CE4}"), oiInternal, {}, "TQvNotebooks", {}},
};

// The reflected classes the rows may name, as they become reflected.
struct TNamedClass {
  const char* name;
  // A function and not the class info itself, so the info is asked for only when a lookup matches
  // the name.
  const TClassInfo& (*info)();
};
std::vector<TNamedClass>& WrappedClasses() {
  // A static inside the function is built on first use, so RegisterWrappedClass also works when
  // called during the start-up of another source file.
  static std::vector<TNamedClass> classes{
      {"TQvComponent", &TQvComponent::StaticClassInfo},
      {"TCSVFile", &TCSVFile::StaticClassInfo},
      {"TColumnComponent", &TColumnComponent::StaticClassInfo},
      {"TDataSetComponent", &TDataSetComponent::StaticClassInfo},
      {"TSystemComponent", &TSystemComponent::StaticClassInfo},
  };
  return classes;
}

// Makers given by the layers that build the classes.
std::map<std::string, TAutoObjectFactory::Maker, std::less<>>& LateMakers() {
  // std::less<> allows a search by string_view without building a std::string.
  static std::map<std::string, TAutoObjectFactory::Maker, std::less<>> makers;
  return makers;
}

std::map<std::string, TQvAutoObjectFactory*, std::less<>>& Factories() {
  // These pointers own nothing; the owning reference of each factory goes to the COM server.
  static std::map<std::string, TQvAutoObjectFactory*, std::less<>> factories;
  return factories;
}

}  // namespace

// The span refers to a constant table that lasts as long as the program, so callers may keep it.
std::span<const TObjectModelClass> ObjectModelClasses() { return kClasses; }

// Case does not matter, so "tqvcomponent" finds TQvComponent. Null means that the class has not
// been entered as reflected.
const TClassInfo* WrappedClassByName(std::string_view name) {
  for (const TNamedClass& known : WrappedClasses())
    if (SameText(known.name, name)) return &known.info();
  return nullptr;
}

// The first entry for a name wins and a repeat is ignored. The name pointer is kept without a
// copy, so it must stay valid, as a string literal does. To reach a factory the call must come
// before RegisterObjectModelClasses, which looks the names up just once.
void RegisterWrappedClass(const char* name, const TClassInfo& (*info)()) {
  if (!WrappedClassByName(name)) WrappedClasses().push_back({name, info});
}

// Works on either side of the registration. For "Grid", whose row has no maker, an early call
// finds no factory and the stored maker is picked up when the classes are registered; a late call
// sets it on the live factory.
void SetObjectModelMaker(std::string_view name, TAutoObjectFactory::Maker maker) {
  // Passes a copy, because the next line moves the maker away.
  if (TQvAutoObjectFactory* factory = ObjectModelFactory(name)) factory->SetMaker(maker);
  LateMakers().insert_or_assign(std::string(name), std::move(maker));
}

void RegisterObjectModelClasses() {
  static std::atomic<int> starts{0};
  // The returned reference is not used; the call makes sure that the lock has been constructed
  // before any factory is.
  ColumnMeasureLock();
  // The first call gets 0 and goes on; later ones get 1, 2 and so on and return, since a second
  // pass would add every factory to the server again.
  if (starts.fetch_add(1) != 0) return;
  for (const TObjectModelClass& row : kClasses) {
    // A name that is not reflected leaves a null entry in the list. With only the built-in
    // entries, the Column row gives two class infos followed by a null for TQvBaseControl.
    std::vector<const TClassInfo*> wrapped;
    for (const char* name : row.wrapped)
      if (name) wrapped.push_back(WrappedClassByName(name));
    // Classes that outside clients may make are registered for them whatever the start mode;
    // the start mode decides only whether the running program offers them.
    const TClassInstancing instancing = row.instancing == oiAutomation ? ciMultiInstance : ciInternal;
    // A maker in the row takes precedence at this point; one supplied from outside is considered
    // only when the row has none.
    TAutoObjectFactory::Maker maker = row.maker;
    if (!maker) {
      auto late = LateMakers().find(std::string_view(row.name));
      if (late != LateMakers().end()) maker = late->second;
    }
    // A row with no maker from either source still gets a factory, so that ObjectModelFactory
    // finds it and SetObjectModelMaker can complete it later.
    auto factory = MakeComObject<TQvAutoObjectFactory>(row.clsid, maker, instancing, row.name, std::move(wrapped));
    // True for just the CSVFile and TextFile rows.
    factory->SetOfferedOnlyForAutomation(row.instancing == oiAutomation);
    // The pointer is recorded before the move below empties the local one.
    Factories().emplace(row.name, factory.Get());
    ComServer().AddFactory(std::move(factory));
  }
}

// Recursive, so a thread that already holds the lock can take it again without blocking itself.
std::recursive_mutex& ColumnMeasureLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Null before the registration and for an unknown name. Unlike the lookup of wrapped classes this
// one is exact in case: "Grid" is found, "grid" is not.
TQvAutoObjectFactory* ObjectModelFactory(std::string_view name) {
  auto found = Factories().find(name);
  return found == Factories().end() ? nullptr : found->second;
}

}  // namespace qv
