/*
 * Builds the IDL text of a dual interface from the published declarations of a list of wrapped
 * classes. One walk writes the properties and a second the automation members, each with its own
 * running ordinal, which is added to the range's base to give the dispatch id. Both walks must
 * visit the classes in the order that the ordinal lookups in dispatch_rules.cpp use, or compiled
 * clients would call the wrong member. Lower-cased name sets carry over from class to class, and
 * the property set also blocks members of the same name.
 */
#include "automation/di_interface.h"

#include <cstdio>
#include <set>

#include "automation/dispatch_rules.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The types follow what GetPublishedPropertyValue answers: a character is a BSTR because it comes
// back as a one-character text, and a set or a non-Boolean enumeration is a long because it comes
// back as a 32-bit integer.
std::string IdlOfKind(const TPropInfo& p) {
  switch (p.Kind()) {
    case tkInteger:
    case tkSet: return "long";
    case tkInt64: return "hyper";
    case tkEnumeration: return p.EnumInfo() && p.EnumInfo()->IsBoolean() ? "VARIANT_BOOL" : "long";
    case tkFloat: return p.TypeName() == "TDateTime" ? "DATE" : "double";
    case tkChar:
    case tkString:
    case tkMethod: return "BSTR";
    case tkClass:
      // Event hooks read and write their script text; other objects come as their wrappers.
      return p.PropClass() && p.PropClass()->Name() == "TOvraProc" ? "BSTR" : "IDispatch*";
    case tkVariant: return "VARIANT";
  }
  return "VARIANT";
}

std::string IdlOfVarType(VARTYPE vt) {
  // The mask drops the VT_BYREF bit, so VT_BYREF | VT_I4 gives "long" here and Params adds the
  // pointer star itself.
  switch (vt & VT_TYPEMASK) {
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_I1: return "char";
    case VT_UI1: return "unsigned char";
    case VT_I2: return "short";
    case VT_UI2: return "unsigned short";
    case VT_I4: return "long";
    case VT_UI4: return "unsigned long";
    case VT_I8: return "hyper";
    case VT_UI8: return "unsigned hyper";
    case VT_R4: return "float";
    case VT_R8: return "double";
    case VT_DATE: return "DATE";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "IDispatch*";
    default: return "VARIANT";
  }
}

std::string Id(DISPID id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(id));
  return text;
}

std::string Params(const TMethodInfo& m) {
  std::string out;
  for (int i = 0; i < m.ParamCount(); ++i) {
    const VARTYPE vt = m.ParamTypes()[static_cast<std::size_t>(i)];
    if (!out.empty()) out += ", ";
    if (vt & VT_BYREF)
      out += "[in, out] " + IdlOfVarType(vt) + "* p" + std::to_string(i + 1);
    else
      out += "[in] " + IdlOfVarType(vt) + " p" + std::to_string(i + 1);
  }
  return out;
}

// The new value goes after the member's own parameters, since a propput takes it as its last
// argument.
std::string WithValue(const std::string& params, const std::string& type) {
  return params.empty() ? "[in] " + type + " value" : params + ", [in] " + type + " value";
}

std::string WithResult(const std::string& params, const std::string& type) {
  return params.empty() ? "[out, retval] " + type + "* value" : params + ", [out, retval] " + type + "* value";
}

}  // namespace

std::string DIInterfaceIdl(const std::string& name, const GUID& iid, std::span<const TClassInfo* const> classes) {
  std::string guid = GuidToString(iid);
  // GuidToString may wrap the GUID in braces, while the uuid attribute is written without them.
  if (guid.size() > 2 && guid.front() == '{') guid = guid.substr(1, guid.size() - 2);
  std::string out =
      "[uuid(" + guid + "), dual, oleautomation, helpstring(\"" + name + " with its wrapped classes\")]\n";
  out += "interface DI" + name + " : I" + name + " {\n";
  // A name resolves to its first visible member: later ones of the same name are unreachable.
  auto lower = [](const std::string& s) { return LowerCase(s); };
  std::set<std::string> properties;
  int ordinal = 0;
  for (const TClassInfo* klass : classes) {
    for (const TPropInfo* p : klass->Properties()) {
      // The ordinal advances before the skip test below, so hidden and repeated properties use up
      // a number too. With 10 properties in the first class, the third one of the second class has
      // ordinal 12 and id 0x30000C.
      const DISPID id = kAutoPublishedBase + ordinal++;
      // Visibility is tested first so that a hidden property does not claim its name; a later
      // class that shows the same name can still be written.
      if (!IsMemberNameVisible(p->Name(), *klass) || !properties.insert(lower(p->Name())).second) continue;
      const std::string type = IdlOfKind(*p);
      out += "  [id(" + Id(id) + "), propget] HRESULT " + p->Name() + "(" + WithResult("", type) + ");\n";
      if (p->IsWritable() && p->Kind() != tkClass)
        out += "  [id(" + Id(id) + "), propput] HRESULT " + p->Name() + "(" + WithValue("", type) + ");\n";
      else if (p->IsWritable() && type == "BSTR")
        out += "  [id(" + Id(id) + "), propput] HRESULT " + p->Name() + "(" + WithValue("", type) + ");\n";
    }
  }
  std::set<std::string> members;
  ordinal = 0;
  for (const TClassInfo* klass : classes) {
    for (int i = 0; i < klass->MethodCount(); ++i) {
      const TMethodInfo& m = klass->Method(i);
      const DISPID id = kAutoMemberBase + ordinal++;
      const std::string key = lower(m.Name());
      // A name already written as a property is dropped because TDispatchNames::Find tries
      // properties before members. The insert stands last so that only a member that is really
      // written claims its name.
      if (!IsMemberNameVisible(m.Name(), m.Declarer()) || properties.count(key) || !members.insert(key).second)
        continue;
      const std::string params = Params(m);
      const std::string result = IdlOfVarType(m.ResultType());
      if (m.Kinds() & mkGet) {
        out += "  [id(" + Id(id) + "), propget] HRESULT " + m.Name() + "(" + WithResult(params, result) + ");\n";
        if (m.Kinds() & mkSet)
          out += "  [id(" + Id(id) + "), propput] HRESULT " + m.Name() + "(" + WithValue(params, result) + ");\n";
      } else {
        // VT_EMPTY marks a method without a result, which gets no retval parameter.
        out += "  [id(" + Id(id) + ")] HRESULT " + m.Name() + "(" +
               (m.ResultType() == VT_EMPTY ? params : WithResult(params, result)) + ");\n";
      }
    }
  }
  out += "};\n";
  return out;
}

}  // namespace qv
