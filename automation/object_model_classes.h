#pragma once
// The coclasses of the object model, as data: name (ProgID "qvdesk." + name), class ID, who may
// make their objects, the program classes they wrap and the automation class that implements
// them. RegisterObjectModelClasses makes one TQvAutoObjectFactory per row at program start.
//
// A row whose automation class has not been built yet gets a factory without maker: its
// registration is written, but making an object fails with CLASS_E_CLASSNOTAVAILABLE. Wrapped
// classes are named; a name that is no reflected class yet is left out of the factory's list.

#include <array>
#include <mutex>
#include <span>

#include "automation/auto_object_factory.h"

namespace qv {

// Who may make a class's objects.
enum TObjectModelInstancing {
  oiInternal,    // the program only
  oiAutomation,  // outside clients too: registered as multi-instance, offered only when the
                 // program was started for automation
};

struct TObjectModelClass {
  const char* name;
  GUID clsid;
  TObjectModelInstancing instancing;
  // The program classes whose objects the class wraps ("none": an empty list).
  std::array<const char*, 4> wrapped;
  // The implementing class, for the reader ("TQvCell").
  const char* automation_class;
  // Makes an object (null until the class is built).
  TAutoObjectFactory::Maker maker;
};

// The rows in registration order.
std::span<const TObjectModelClass> ObjectModelClasses();

// The reflected class of a wrapped-class name, or null when none is known (yet).
const TClassInfo* WrappedClassByName(std::string_view name);
// Makes a class of a layer above this one known by its name (`name` lives as long as the
// program); before RegisterObjectModelClasses, so that the rows naming it list it.
void RegisterWrappedClass(const char* name, const TClassInfo& (*info)());

// Gives the row `name` the maker of its class, for classes built in a layer above this one;
// before or after RegisterObjectModelClasses.
void SetObjectModelMaker(std::string_view name, TAutoObjectFactory::Maker maker);

// Registers the rows' factories with the program's server, once: later calls add nothing.
void RegisterObjectModelClasses();

// Taken by the Column object while it measures caption texts (the report engine's threads too).
std::recursive_mutex& ColumnMeasureLock();

// The factory a row registered, or null before RegisterObjectModelClasses.
TQvAutoObjectFactory* ObjectModelFactory(std::string_view name);

}  // namespace qv
