#pragma once
// Finding the class behind a script language or a ProgID, for the script sites' engines and for
// the objects scripts create. Names beginning with one of the program's prefixes ("qv98.",
// "qv98_5.", "qvdesk.", "qvsuite.", "qv.") stand for the program's own class "qvdesk." + the
// rest, which comes before anything registered.

#include <string>

#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace qv {

// Searches the program's own in-process class factories (the module's creatable classes, then
// the linked Ovra engine's) for the one whose ProgID equals a name, without regard to case; the
// last one found wins.
class ClassSearcher {
public:
  explicit ClassSearcher(std::string name) : name_(std::move(name)) {}
  bool Search(CLSID& clsid, ComPtr<IClassFactory>& factory);
  IClassFactory* Factory() const { return factory_.Get(); }

private:
  std::string name_;
  ComPtr<IClassFactory> factory_;
};

// The class of `prog_id`: one of the program's own factories for "OvraScript", "OvraScriptOpt"
// and the prefixed names (factory set, with its class id); otherwise a text beginning with "{"
// read as a class id, or any other text looked up as a registered ProgID (factory null). Raises
// the lookup's error when neither finds it.
void ResolveScriptProgId(const std::string& prog_id, ComPtr<IClassFactory>& factory, CLSID& clsid);

// A new object of the class `prog_id` names, through its own factory when it is the program's,
// else created from its class id. Raises "Could not create the object '<prog_id>'." when the
// object has no IDispatch.
ComPtr<IDispatch> CreateScriptObject(const std::string& prog_id);

}  // namespace qv
