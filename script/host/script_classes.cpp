/*
 * Turns the class name a script gives into a live automation object. The name is first resolved
 * either to a factory held inside the program, which then creates the object directly, or to a
 * bare CLSID, which goes through COM activation. The program's own factories are asked before the
 * system's registration, and failures on the system path are raised through OleCheck.
 */
#include "script/host/script_classes.h"

#include <array>

#include "platform/com/activation.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/ovra_engine_classes.h"

namespace qv {

namespace {

// The linked copy of the Ovra engine: its classes are the program's own.
const std::vector<ComPtr<TEngineTypedComObjectFactory>>& LinkedEngineFactories() {
  static const std::vector<ComPtr<TEngineTypedComObjectFactory>> factories = MakeOvraEngineFactories(true);
  return factories;
}

bool StartsText(std::string_view prefix, std::string_view text) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// Neither loop stops at a match, so the last one wins and a linked engine class displaces a server
// class of the same ProgID. Without a match `factory` becomes null and `clsid` keeps its value.
bool ClassSearcher::Search(CLSID& clsid, ComPtr<IClassFactory>& factory) {
  factory_ = nullptr;
  for (const ComPtr<TComObjectFactory>& candidate : ComServer().Factories()) {
    if (!SameText(candidate->ProgID(), name_)) continue;
    factory_ = ComPtr<IClassFactory>(static_cast<IClassFactory*>(candidate.Get()));
    clsid = candidate->ClassID();
  }
  for (const ComPtr<TEngineTypedComObjectFactory>& candidate : LinkedEngineFactories()) {
    if (!SameText(candidate->GetProgID(), name_)) continue;
    factory_ = ComPtr<IClassFactory>(static_cast<IClassFactory*>(candidate.Get()));
    clsid = candidate->ClassID();
  }
  factory = factory_;
  return static_cast<bool>(factory_);
}

void ResolveScriptProgId(const std::string& prog_id, ComPtr<IClassFactory>& factory, CLSID& clsid) {
  factory = nullptr;
  std::string name;
  if (SameText(prog_id, "OvraScript"))
    name = "OvraScript";
  else if (SameText(prog_id, "OvraScriptOpt"))
    name = "OvraScriptOpt";
  static constexpr std::array<std::string_view, 5> kPrefixes{"qv98.", "qv98_5.", "qvdesk.", "qvsuite.", "qv."};
  // "qv.Thing" becomes "qvdesk.Thing". The dot ending each prefix lets at most one of them match.
  for (std::string_view prefix : kPrefixes)
    if (StartsText(prefix, prog_id)) name = "qvdesk." + prog_id.substr(prefix.size());
  // When the search fails, the caller's original text is resolved below, not the rewritten name.
  if (!name.empty() && ClassSearcher(name).Search(clsid, factory)) return;
  if (!prog_id.empty() && prog_id.front() == '{')
    OleCheck(CLSIDFromString(prog_id, &clsid));
  else
    OleCheck(CLSIDFromProgID(prog_id, &clsid));
}

ComPtr<IDispatch> CreateScriptObject(const std::string& prog_id) {
  ComPtr<IClassFactory> factory;
  CLSID clsid = GUID_NULL;
  ResolveScriptProgId(prog_id, factory, clsid);
  ComPtr<IUnknown> object;
  // A null factory means that only `clsid` was filled in.
  if (factory)
    OleCheck(factory->CreateInstance(nullptr, IUnknown::kIID, object.PutVoid()));
  else
    OleCheck(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IUnknown::kIID, object.PutVoid()));
  ComPtr<IDispatch> dispatch;
  if (!object || FAILED(object->QueryInterface(IDispatch::kIID, dispatch.PutVoid())) || !dispatch)
    throw Exception("Could not create the object '" + prog_id + "'.");
  return dispatch;
}

}  // namespace qv
