/*
 * Turns the text values of a component configuration into typed published properties and back.
 * AssignProperties walks the template's rows: plain values are expanded and assigned at once,
 * while non-script values that start with ~ or contain @ stay with the component as external
 * properties. ResolveDerivedProperties later fills the ~ texts from the parent's properties, and
 * SetVariableValue assigns an @ text once each of its variables is bound. Both assign through
 * SetProperty, where an access index decides who may overwrite. Compiled script snippets are
 * cached per property row and session.
 */
#include "config/property_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

#include "config/component_template_list.h"
#include "config/ovra_proc.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "foundation/fixed_format.h"
#include "foundation/program_errors.h"
#include "foundation/string_utils.h"
#include "foundation/trace_service.h"
#include "platform/reflect/reflected_strings.h"
#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {

TInstalledHook<TConstantLookup>& ConstantLookup() {
  static TInstalledHook<TConstantLookup> hook;
  return hook;
}

std::string Describe(const TQvComponent& c) { return c.ComponentName() + "(" + std::to_string(c.ComponentKey()) + ")"; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsStringList(const TPropInfo& info) {
  return info.PropClass() && info.PropClass()->InheritsFrom(TReflectedStringList::StaticClassInfo());
}
bool IsProc(const TPropInfo& info) {
  return info.PropClass() && info.PropClass()->InheritsFrom(TOvraProc::StaticClassInfo());
}

// The Boolean mapping of the first character; other texts stay as they are.
std::string EnumText(const std::string& v) {
  if (v.empty()) return v;
  switch (v[0]) {
    case '0':
    case 'F':
    case 'N':
    case 'f':
    case 'n': return "False";
    case 'T':
    case 'Y':
    case 't':
    case 'y': return "True";
    default: break;
  }
  // Zero was mapped to False above, so a leading digit here means True: 1 and 25 both give True,
  // while -1 and alClient pass through unchanged.
  if (v[0] >= '1' && v[0] <= '9') return "True";
  return v;
}

void AssignEnum(TReflected& object, const TPropInfo& info, const std::string& v) {
  const std::string name = EnumText(v);
  // The check uses the mapped name, but the error quotes the text as it was configured. Without
  // enumeration information the name goes to the setter unchecked.
  if (info.EnumInfo() && info.EnumInfo()->ValueOf(name) < 0)
    throw EPropertyError("'" + v + "' is no value of " + info.TypeName());
  info.SetEnumName(object, name);
}

std::unique_ptr<TReflectedStringList> SplitList(const std::string& v) {
  // Semicolons and commas both separate entries. GetPropertyValue joins with semicolons only, so a
  // list written with commas reads back in the other form.
  auto parts = SplitBySeparators(v, {";", ","});
  auto list = std::make_unique<TReflectedStringList>();
  for (int i = 0; i < parts->Count(); ++i) list->Add(parts->Strings(i));
  return list;
}

void AssignList(TReflected& object, const TPropInfo& info, const std::string& v) {
  // The unique_ptr gives up the list here, so nothing in this function frees it once SetObject has
  // been called.
  info.SetObject(object, SplitList(v).release());
}

bool IsDecimalInteger(const std::string& v) {
  // Only the characters are tested. A text such as 1-2 therefore counts as a number and fails in
  // DecimalInteger, instead of being looked up as the name of a constant.
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// The whole text as a decimal integer; EConvertError for anything else ("1-2", "").
long long DecimalInteger(const std::string& v) {
  long long n = 0;
  const char* end = v.data() + v.size();
  auto [at, error] = std::from_chars(v.data(), end, n);
  // Comparing with the end rejects trailing characters: 1-2 stops after the 1. A number too large
  // for long long sets the error code and raises the same exception.
  if (error != std::errc() || at != end) throw EConvertError("'" + v + "' is not a valid integer value");
  return n;
}

// A number with "." as decimal point, the whole text; false for anything else.
bool DotNumber(const std::string& v, double& number) {
  bool failed = false;
  try {
    number = StrToFloatLenient(v, failed, ".", true);
  } catch (const Exception&) {
    return false;  // a character that belongs to no number: the text is no number
  }
  return !failed;
}

std::string ProcName(const TQvComponent& component, const std::string& property_name) {
  // A property OnClick of component Grid with key 12 gives OnClick_Grid_12. GetPropertyScript
  // builds its name in the same pattern, but from the template's name and key.
  return property_name + "_" + component.ComponentName() + "_" + std::to_string(component.ComponentKey());
}

// The compiled snippet of a template's property (none for a component without template).
std::shared_ptr<IOvraSnippet> PropertyScript(TQvComponent& component, const std::string& name,
                                             const std::string& code) {
  TQvComponentTemplate* t = component.Template();
  // Testing for a compiler first skips the row search, which raises for a property without a row.
  // The procedure then simply keeps its text.
  if (!t || !OvraSnippetCompiler()) return nullptr;
  return t->GetPropertyScript(component.Session(), name, code);
}

}  // namespace

std::shared_ptr<IOvraSnippet> TQvComponentTemplate::GetPropertyScript(TQvConfiguration* session,
                                                                      const std::string& property_name,
                                                                      const std::string& code) {
  // The search below runs over the resolved rows, so they have to be resolved before it starts.
  ResolveProperties(session);
  TQvPropertyTemplate* row = nullptr;
  for (TQvPropertyTemplate* r : resolved_properties_.Items())
    if (r->property_name == property_name) {
      row = r;
      break;
    }
  if (!row) throw Exception("Invalid property specified.");
  TOvraSnippetCompiler compiler = OvraSnippetCompiler();
  if (!compiler) return nullptr;
  // A missing session counts as session 0. ReleaseSnippets maps it the same way, so these snippets
  // can be released too.
  const std::int64_t id = session ? session->SessionId() : 0;
  if (!row->snippets) row->snippets = std::make_unique<TQvOvraSnippet>();
  // The cache goes by session and row, not by the code: once a snippet is filed, later calls get
  // it back whatever code they pass, until the session's snippets are released.
  if (auto cached = row->snippets->Find(id, row->component_property_key)) return cached;
  TOvraSnippetSource source;
  source.name = property_name + "_" + component_name_ + "_" + std::to_string(component_key_);
  source.code = code;
  // This must stay the decimal text of the row key. Add files the snippet under its KeyValue, and
  // Find looks for exactly this text.
  source.key_value = std::to_string(row->component_property_key);
  std::shared_ptr<IOvraSnippet> snippet = compiler(source);
  // A null result is not cached, so the next request compiles again.
  if (snippet) row->snippets->Add(id, snippet);
  return snippet;
}

void TQvComponentTemplateList::ReleaseSnippets(TQvConfiguration* session) {
  const std::int64_t id = session ? session->SessionId() : 0;
  for (const auto& t : templates_)
    for (TQvPropertyTemplate* row : t->OwnProperties().Items())
      if (row->snippets) row->snippets->ReleaseSession(id);
}

TConstantLookup SetProgramConstantLookup(TConstantLookup lookup) { return ConstantLookup().Set(std::move(lookup)); }

// Only the first character decides, so Yes and true give true. Empty text quietly gives the
// default, but unrecognised text is reported and gives false, not the default. Digits are not
// recognised here, unlike in EnumText.
bool ParseBooleanValue(TQvConfiguration* session, std::string_view text, bool default_value) {
  if (text.empty()) return default_value;
  switch (text[0]) {
    case 'T':
    case 'Y':
    case 't':
    case 'y': return true;
    case 'F':
    case 'N':
    case 'f':
    case 'n': return false;
    default: break;
  }
  ReportConfigurationError(session, "Invalid value '" + std::string(text) + "' as a boolean");
  return false;
}

std::string ExpandPropertyValue(TQvComponent& component, const std::string& value, const std::string& property_name) {
  std::string v = value;
  // A special value is a percent sign, one letter, an equals sign and at least one more character.
  // The text %S= alone has length 3 and stays literal.
  if (v.size() > 3 && v[0] == '%' && v[2] == '=') {
    TQvConfiguration* session = component.Session();
    ISessionSystem* system = session ? session->System() : nullptr;
    // The check comes before the letter is examined, so even an unknown letter raises without a
    // system component. With one, the text of an unknown letter stays as it is.
    if (!system || !system->HasSystemComponent())
      throw Exception("System component still undefined. Can't use special variable properties.");
    const std::string rest = v.substr(3);
    switch (v[1]) {
      case 'C':
      case 'c': {
        IOvraScriptEnvironment* environment = session->ScriptEnvironment();
        if (!environment) throw EOvraNotAvailable("The script environment is not available.");
        v = environment->LoadAndExecute(
            &component, rest, property_name + " property " + std::to_string(component.ComponentKey()), property_name);
        break;
      }
      case 'D':
      case 'd': v = system->DynamicVariable(rest); break;
      case 'S':
      case 's': v = system->StaticVariable(rest); break;
      default: break;
    }
  }
  // Decoding comes last, so escapes in the result of a script or variable are decoded as well.
  return DecodePropertyEscapes(v);
}

std::string DecodePropertyEscapes(const std::string& v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Two hex digits must follow, otherwise the # is kept: #41 becomes 4 * 16 + 1 = 65, the letter
    // A, while #4 stays. Decoded output is not scanned again, so #2341 gives the text #41.
    if (v[i] == '#' && i + 2 < v.size() && HexDigit(v[i + 1]) >= 0 && HexDigit(v[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(v[i + 1]) * 16 + HexDigit(v[i + 2]));
      i += 2;
    } else {
      out += v[i];
    }
  }
  return out;
}

void AssignPropertyValue(TQvComponent& component, const std::string& name, const std::string& value,
                         const TPropInfo& info) {
  const std::string v = ExpandPropertyValue(component, value, name);
  switch (info.Kind()) {
    case tkInteger:
    case tkInt64:
      // Empty text leaves the present number alone. The character and enumeration cases do the
      // same, whereas a string is set to empty.
      if (v.empty()) return;
      if (IsDecimalInteger(v)) {
        info.SetValue(component, Variant(DecimalInteger(v)));
      } else {
        TConstantLookup lookup = ConstantLookup().Get();
        // Text that is not numeric is taken as a constant's name. An unknown name, or no installed
        // lookup, assigns 0 without an error.
        std::optional<std::int32_t> constant = lookup ? lookup(v) : std::nullopt;
        info.SetValue(component, Variant(constant.value_or(0)));
      }
      return;
    case tkChar:
      if (!v.empty()) info.SetValue(component, Variant(v.substr(0, 1)));
      return;
    case tkEnumeration:
      if (!v.empty()) AssignEnum(component, info, v);
      return;
    case tkFloat: {
      double number = 0;
      // The plain number is tried first, so a date may be given as its numeric value: 1.5 is one
      // and a half days. Only then is the text read as a date and after that as a time.
      if (DotNumber(v, number)) {
        info.SetValue(component, info.TypeName() == "TDateTime" ? Variant::FromDate(number) : Variant(number));
      } else if (info.TypeName() == "TDateTime") {
        TDateTime date = 0;
        if (!TryStrToDateFixed(v, date)) date = StrToTimeFixed(v);
        info.SetValue(component, Variant::FromDate(date));
      } else {
        throw EConvertError("'" + v + "' is not a valid floating point value");
      }
      return;
    }
    case tkString: info.SetValue(component, Variant(v)); return;
    case tkClass:
      if (IsStringList(info)) {
        AssignList(component, info, v);
      } else if (IsProc(info)) {
        auto* held = static_cast<TOvraProc*>(info.GetObject(component));
        // Blank text removes the procedure. One that is already there only gets new source, so
        // pointers to it stay valid and its name and snippet are kept.
        if (Trim(v).empty())
          info.SetObject(component, nullptr);
        else if (held)
          held->SetSource(v);
        else
          info.SetObject(component,
                         new TOvraProc(ProcName(component, name), v, &component, PropertyScript(component, name, v)));
      } else {
        throw EPropertyError("Invalid property type " + info.TypeName());
      }
      return;
    default: return;
  }
}

void TQvComponentTemplate::AssignProperties(TQvComponent& component, const std::vector<std::string>& overrides) {
  TQvConfiguration* session = component.Session();
  // The rows are walked by reference further down, so they must be resolved for this session
  // first.
  ResolveProperties(session);
  const TClassInfo& type = component.ClassType();
  auto assign = [&](const std::string& name, const std::string& value, bool stored) {
    const TPropInfo* info = type.FindProperty(name);
    if (!info) {
      // A name of another version's configuration: ignored, and traced once per load.
      ITraceService* trace = Debugging();
      // Only stored rows are traced; an unknown name in an override is skipped without a trace.
      if (stored && trace && list_ && list_->FirstMeetingOfUnknownProperty(name))
        trace->AddComment("AssignProperty: " + name + " is no property of " + type.Name() + "; it is ignored");
      return;
    }
    // The catch surrounds a single property, so one bad value is reported and the remaining ones
    // are still assigned.
    try {
      AssignPropertyValue(component, info->Name(), value, *info);
    } catch (const std::exception& e) {
      ReportConfigurationError(session, "AssignProperty: Property " + name + " := '" + value + "' failed for " +
                                            Describe(component) + "\r\nException: " + e.what());
    }
  };
  const TQvPropertyList& resolved = ResolvedProperties();
  for (int i = 0; i < resolved.Count(); ++i) {
    const TQvPropertyTemplate* row = resolved.Item(i);
    // A row taken over as an external property is not assigned now; its value arrives later
    // through SetProperty.
    if (component.AddExternalProperty(row->property_key, row->property_name, row->value)) continue;
    assign(row->property_name, row->value, true);
  }
  // Overrides come after the rows, so they win over them. They bypass AddExternalProperty, which
  // makes ~ and @ plain characters here.
  for (const std::string& item : overrides) {
    // The first equals sign splits the item, so Caption=a=b sets Caption to a=b. An item without
    // one is skipped.
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    assign(item.substr(0, eq), item.substr(eq + 1), false);
  }
}

// ---- Values as text and external properties ----

std::string TQvComponent::GetPropertyValue(std::string_view name) {
  // The text is built from the property's kind: sets come out as their numeric value, floats with
  // a decimal point, string lists joined by semicolons and procedures as their source. A null
  // object gives empty text.
  const TPropInfo* info = ClassType().FindProperty(name);
  if (!info) {
    ReportConfigurationError(
        session_, "GetPropertyValue: Invalid property " + std::string(name) + " for Component Type " + type_name_ +
                      " (" + std::to_string(component_type_key_) + ") on " + Describe(*this) + " (substituted ''!)");
    return {};
  }
  switch (info->Kind()) {
    case tkInteger:
    case tkInt64:
    case tkSet: return std::to_string(ChangeType(info->GetValue(*this), VT_I8).llVal());
    case tkChar:
    case tkString: return ChangeType(info->GetValue(*this), VT_BSTR).bstrVal().str();
    case tkEnumeration: return info->GetEnumName(*this);
    case tkFloat: return FloatToStrDot(ChangeType(info->GetValue(*this), VT_R8).dblVal());
    case tkClass: {
      TReflected* object = info->GetObject(*this);
      if (!object) return {};
      if (IsStringList(*info)) {
        auto* list = static_cast<TReflectedStringList*>(object);
        std::string text;
        for (int i = 0; i < list->Count(); ++i) text += (i ? ";" : "") + list->Strings(i);
        return text;
      }
      if (IsProc(*info)) return static_cast<TOvraProc*>(object)->Source();
      return {};
    }
    default: return {};
  }
}

bool TQvComponent::AddExternalProperty(std::int32_t property_key, const std::string& name, const std::string& value) {
  if (value.rfind('~', 0) != 0 && value.find('@') == std::string::npos) return false;
  const TPropInfo* info = ClassType().FindProperty(name);
  if (!info) {
    ReportConfigurationError(session_, "AddExternalProperty: Invalid property " + name + " := '" + value +
                                           "' on component " + Describe(*this));
    return false;
  }
  // Script source may contain @ for its own purposes, so it is never treated as a text with
  // variables. Returning false sends it through normal assignment.
  if (IsProc(*info)) return false;
  auto property = std::make_unique<TQvProperty>(this, property_key, info->Name(), value, info);
  property->ParseVariables();
  // Filing under the declared name lets a later row for the same property replace the earlier one.
  external_[info->Name()] = std::move(property);
  return true;
}

void TQvComponent::SetProperty(const std::string& name, const std::string& value, std::uint32_t access_index) {
  TQvProperty* property = FindExternalProperty(name);
  if (!property) {
    ReportConfigurationError(session_, "SetProperty: Invalid property " + name + " := '" + value + "' (AccessIndex = " +
                                           std::to_string(access_index) + ") for Component Type " + type_name_ + " (" +
                                           std::to_string(component_type_key_) + ") on " + Describe(*this));
    return;
  }
  // A lower index outranks a higher one and an equal one may overwrite. After a call with 1, a
  // call with 2 is ignored, while 1 or 0 still gets through.
  if (access_index > property->access_index_) return;
  property->access_index_ = access_index;
  // This overwrites the text with the variables in it, which is why SetVariableValue guards its
  // calls with TKeepTemplateText.
  property->template_text_ = value;
  // A ~ text has no value of its own yet; it is only stored until ResolveDerivedProperties fills
  // it in.
  if (value.rfind('~', 0) == 0) return;
  AssignExternal(*property, value);
}

// Works by kind like AssignPropertyValue, but on finished text: there is no expansion, no decoding
// and no lookup of constants. An empty or non-numeric integer raises EConvertError, while an
// unreadable float or date becomes 0.
void TQvComponent::AssignExternal(TQvProperty& property, const std::string& value) {
  const TPropInfo& info = *property.Info();
  switch (info.Kind()) {
    case tkInteger:
    case tkInt64: info.SetValue(*this, Variant(DecimalInteger(value))); return;
    case tkChar:
      if (!value.empty()) info.SetValue(*this, Variant(value.substr(0, 1)));
      return;
    case tkEnumeration:
      if (!value.empty()) AssignEnum(*this, info, value);
      return;
    case tkFloat: {
      double number = 0;
      bool failed = !DotNumber(value, number);
      if (failed && info.TypeName() == "TDateTime") {
        TDateTime date = 0;
        failed = !TryStrToDateFixed(value, date) && !TryStrToTimeFixed(value, date);
        number = date;
      }
      // Replaces whatever the failed attempts left in the number.
      if (failed) number = 0;
      info.SetValue(*this, info.TypeName() == "TDateTime" ? Variant::FromDate(number) : Variant(number));
      return;
    }
    case tkString: info.SetValue(*this, Variant(value)); return;
    case tkClass:
      if (IsStringList(info)) AssignList(*this, info, value);
      return;
    default: return;
  }
}

// Fills the ~ texts of the children from this component's own properties. With Caption set to
// Main, the child text ~$Caption (copy) becomes Main (copy). Names after $ consist of letters and
// digits only, so $Left_2 reads Left and appends _2.
void TQvComponent::ResolveDerivedProperties() {
  for (auto& [child_name, child] : children_) {
    bool derived = false;
    for (auto& [name, property] : child->external_) {
      if (property->template_text_.rfind('~', 0) != 0) continue;
      derived = true;
      const std::string text = property->template_text_.substr(1);
      std::string result;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '$') {
          result += text[i];
          continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
        result += GetPropertyValue(text.substr(i + 1, end - i - 1));
        // The loop's increment then lands on the character that ended the name, so an adjoining $
        // is still seen.
        i = end - 1;
      }
      if (property->variables_.empty()) {
        // Passing the property's own access index guarantees that SetProperty does not turn the
        // value away.
        child->SetProperty(name, result, property->access_index_);
      } else {
        // The text still has variables to bind, so the filled text becomes the new template and
        // nothing is assigned yet.
        property->template_text_ = result;
        property->working_text_ = result;
      }
    }
    if (!derived) continue;
    // Finished properties are dropped in a second pass, because erasing inside the loop above
    // would invalidate its iterator. SetProperty no longer finds them afterwards. Texts with
    // variables or a remaining ~ are kept.
    for (auto at = child->external_.begin(); at != child->external_.end();) {
      const TQvProperty& p = *at->second;
      if (p.template_text_.rfind('~', 0) != 0 && p.variables_.empty())
        at = child->external_.erase(at);
      else
        ++at;
    }
  }
}

// The working text is copied from the member, because the parameter has been moved from by then.
// This needs template_text_ to be declared before working_text_ in the class.
TQvProperty::TQvProperty(TQvComponent* owner, std::int32_t property_key, std::string name, std::string template_text,
                         const TPropInfo* info)
    : owner_(owner),
      property_key_(property_key),
      name_(std::move(name)),
      template_text_(std::move(template_text)),
      working_text_(template_text_),
      info_(info) {}

// Collects variable names together with their signs: @col,@@key gives @col and @@key. A name that
// occurs twice gets two entries, and both must be bound before the property is assigned, although
// binding the first already replaces both places.
void TQvProperty::ParseVariables() {
  variables_.clear();
  const std::string& t = template_text_;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '@') continue;
    std::size_t end = i + 1;
    if (end < t.size() && t[end] == '@') ++end;
    while (end < t.size() && IsNameChar(t[end])) ++end;
    variables_.push_back({t.substr(i, end - i), false});
    i = end;  // scanning goes on after the character that ended the name
  }
}

// Text and marks are reset together, since a mark states that its variable has been replaced in
// the working text.
void TQvProperty::ResetWorkingText() {
  working_text_ = template_text_;
  for (TVariable& v : variables_) v.bound = false;
}

namespace {

// Gives the property its template text back and clears the marks when it goes out of scope,
// also when the assignment raises: a failed binding must not lose the variables.
class TKeepTemplateText {
public:
  // The copy has to be taken before SetProperty runs, because that call overwrites the referenced
  // text.
  TKeepTemplateText(std::string& template_text, std::function<void()> reset)
      : template_text_(template_text), kept_(template_text), reset_(std::move(reset)) {}
  ~TKeepTemplateText() {
    // The text goes back before the reset, which copies it into the working text.
    template_text_ = kept_;
    reset_();
  }
  // A copy would restore the text and run the reset a second time.
  TKeepTemplateText(const TKeepTemplateText&) = delete;
  TKeepTemplateText& operator=(const TKeepTemplateText&) = delete;

private:
  std::string& template_text_;
  std::string kept_;
  std::function<void()> reset_;
};

}  // namespace

// Binds one variable, and assigns the property when the last one is bound. From x=@a,y=@b, binding
// @a to 5 gives x=5,y=@b; binding @b to 7 then assigns x=5,y=7. Afterwards the template is back
// for the next round. An index out of range raises.
void TQvProperty::SetVariableValue(int index, const std::string& value) {
  TVariable& variable = variables_.at(static_cast<std::size_t>(index));
  // One empty value empties the whole property and discards the bindings made so far. For an
  // integer property the empty text raises, and the guard still restores the template.
  if (value.empty()) {
    TKeepTemplateText keep(template_text_, [this] { ResetWorkingText(); });
    ResetWorkingText();
    owner_->SetProperty(name_, "", access_index_);
    return;
  }
  // Each place once, left to right: a value holding the name is not replaced again.
  std::string result;
  std::size_t from = 0;
  for (std::size_t at; (at = working_text_.find(variable.name, from)) != std::string::npos;) {
    // "@col" must not match the start of "@column" nor the tail of "@@col".
    const std::size_t end = at + variable.name.size();
    const bool whole =
        (end >= working_text_.size() || !IsNameChar(working_text_[end])) && (at == 0 || working_text_[at - 1] != '@');
    result += working_text_.substr(from, at - from);
    // A partial match is copied unchanged, so @column survives the binding of @col.
    result += whole ? value : variable.name;
    from = end;
  }
  result += working_text_.substr(from);
  working_text_ = result;
  variable.bound = true;
  if (std::all_of(variables_.begin(), variables_.end(), [](const TVariable& v) { return v.bound; })) {
    const std::string text = working_text_;
    // The guard must exist before the call, so that the variables return even if the assignment
    // raises.
    TKeepTemplateText keep(template_text_, [this] { ResetWorkingText(); });
    owner_->SetProperty(name_, text, access_index_);
  }
}

}  // namespace qv
