/*
 * Serves an editor's completion requests and the authoring interface around them. A scan backwards
 * from the caret splits the text into an expression and the kind of help asked for. The engine
 * evaluates the expression; if that fails, a declaration or assignment up to the caret is sought
 * and its text evaluated instead. With no expression before the caret, the named items that lend
 * global members are searched. Results are gathered in one TCompletion and copied to the caller at
 * the end, so an exception on the way leaves an empty answer.
 */
#include "script/engine/ovra_author.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/text.h"
#include "script/engine/late_binding.h"

namespace qv {
namespace {

constexpr DWORD kLanguageFlags = fasaSupportInternalHandler;
constexpr std::string_view kCommitChars = "abcdefghijklmnopqrstuvwxyz0123456789_";
// Holds the same characters as kCommitChars with the underscore in another place. IsCommitChar
// answers one-based positions in this order: a is 1, the underscore 27, 0 is 28 and 9 is 37.
constexpr std::string_view kCommitLookup = "abcdefghijklmnopqrstuvwxyz_0123456789";
// Default members followed for a parameter tip, and declared types followed through other
// declared types: enough for any real chain, and an end for objects or declarations that lead
// back to themselves.
constexpr int kMaxDefaultMembers = 16;
constexpr int kMaxDeclarationDepth = 16;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsStopChar(char c) {
  switch (c) {
    case '!':
    case '%':
    case '(':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '{':
    case '}':
    case '@': return true;
    default: return false;
  }
}

// Whether the character at `pos` lies inside a string literal: an odd number of single quotes
// between the line start and it.
bool InsideString(std::string_view code, std::size_t line_start, std::size_t pos) {
  // A doubled quote inside a literal adds two to the count and so leaves the answer as it was. The
  // count starts at the line, so a quote left open on an earlier line has no effect.
  const auto quotes = std::count(code.begin() + static_cast<std::ptrdiff_t>(line_start),
                                 code.begin() + static_cast<std::ptrdiff_t>(pos), '\'');
  return quotes % 2 == 1;
}

bool IsObjectValue(const Variant& value) {
  const Variant& v = value.Deref();
  return v.IsObject() && v.punkVal() != nullptr;
}

ComPtr<IUnknown> ObjectOf(const Variant& value) {
  const Variant& v = value.Deref();
  if (!v.IsObject()) return {};
  return ComPtr<IUnknown>(v.punkVal());
}

// Whether `code` at `pos` starts an occurrence of `name` (any case) preceded by white space or
// the start of the text.
bool OccursAt(std::string_view code, std::size_t pos, std::string_view name) {
  // What follows the name is not tested here. A longer word is turned down later, by
  // DeclaredTextAt: searching x in "xy : Foo" matches at first, but then finds y where the colon
  // should be.
  if (pos + name.size() > code.size()) return false;
  if (pos > 0 && !IsBlank(code[pos - 1])) return false;
  return SameText(code.substr(pos, name.size()), name);
}

// The text after "name : " or "name := " at `pos`, up to white space, "," or ";"; empty when
// no declaration or assignment follows there.
std::string DeclaredTextAt(std::string_view code, std::size_t pos, std::size_t name_length) {
  std::size_t i = pos + name_length;
  while (i < code.size() && IsBlank(code[i])) ++i;
  if (i >= code.size() || code[i] != ':') return {};
  ++i;
  // Both forms are read alike: "x : Foo;" and "x := Foo;" give "Foo".
  if (i < code.size() && code[i] == '=') ++i;
  while (i < code.size() && IsBlank(code[i])) ++i;
  const std::size_t start = i;
  while (i < code.size() && !IsBlank(code[i]) && code[i] != ',' && code[i] != ';') ++i;
  return std::string(code.substr(start, i - start));
}

std::optional<std::string> DeclaredType(std::string_view code, std::size_t caret, const std::string& expression,
                                        const std::function<bool(const std::string&)>& evaluates, int depth) {
  // An empty name would match after every blank, so it is refused before the search.
  if (expression.empty() || depth > kMaxDeclarationDepth) return std::nullopt;
  std::string found;
  for (std::size_t pos = 0; pos <= caret && pos < code.size(); ++pos) {
    if (!OccursAt(code, pos, expression)) continue;
    std::string text = DeclaredTextAt(code, pos, expression.size());
    // Later finds replace earlier ones, so the declaration nearest before the caret wins. An
    // occurrence without a declaration or assignment does not wipe out one already found.
    if (!text.empty()) found = std::move(text);
  }
  if (found.empty()) return std::nullopt;
  // As if a "." followed the text.
  const std::string dotted = found + ".";
  // The scan also drops what stands before a stop character, so "@Foo" becomes "Foo".
  std::string type = ScanCompletionContext(dotted, dotted.size(), SCRIPT_CMPL_MEMBERLIST).Expression;
  const std::size_t dot = type.rfind('.');
  if (dot != std::string::npos) {
    const std::string head = type.substr(0, dot);
    // Only the part before the last dot is traced further. For "q := tbl.Fields" with "tbl :
    // TTable", where tbl does not evaluate, the head resolves to "TTable" and the result is
    // "TTable.Fields".
    if (!evaluates(head)) {
      const std::optional<std::string> resolved = DeclaredType(code, caret, head, evaluates, depth + 1);
      if (!resolved) return std::nullopt;
      type = *resolved + type.substr(dot);
    }
  }
  return type;
}

}  // namespace

TCompletionContext ScanCompletionContext(std::string_view code, std::size_t caret, DWORD requested) {
  // Keeps all the indexing below inside the text, even for a caret past its end.
  caret = std::min(caret, code.size());
  const bool member_list = (requested & SCRIPT_CMPL_MEMBERLIST) != 0;
  const bool parameter_tip = (requested & SCRIPT_CMPL_PARAMTIP) != 0;
  TCompletionContext context;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < caret; ++i) {
    if (code[i] == '\n' || code[i] == '\r') line_start = i;
  }
  std::size_t trigger_at = 0;
  std::size_t stop = 0;  // where the scanned text starts
  std::size_t i = caret;
  while (i > 0) {
    const std::size_t at = i - 1;
    const char c = code[at];
    // The jump keeps the bracketed text in the expression without looking at its blanks or commas:
    // "Foo(1, 2)." gives the expression "Foo(1, 2)". This test has to come first, before the blank
    // and comma tests could act on the arguments.
    if (c == ')' || c == ']') {
      // Back over the bracketed text to its opening bracket (no nesting is counted).
      const std::size_t open = code.rfind(c == ')' ? '(' : '[', at);
      i = open == std::string_view::npos ? 0 : open;
      continue;
    }
    // Only the first trigger met going back from the caret counts; dots further left belong to the
    // expression. For "a.b.c" with the caret at the end, ListAnchor is 4 and the expression "a.b".
    if (context.Trigger == 0 && c == '.' && member_list) {
      context.Trigger = SCRIPT_CMPL_MEMBERLIST;
      context.ListAnchor = static_cast<ULONG>(at + 1);
      trigger_at = at;
    } else if (context.Trigger == 0 && c == '(' && parameter_tip) {
      context.Trigger = SCRIPT_CMPL_PARAMTIP;
      context.ListAnchor = static_cast<ULONG>(caret - at);
      trigger_at = at;
    } else if (context.Trigger == 0 && c == ',' && parameter_tip) {
      // Counts the commas between the caret and the opening bracket: "Foo(a, b" gives 1. Commas in
      // a bracketed argument have been jumped over, so "Foo(g(1, 2), b" gives 1 too.
      ++context.CurrentParameter;
    } else if (IsStopChar(c) && !InsideString(code, line_start, at)) {
      // A stop character inside quotes is part of a text and does not bound the expression.
      stop = at + 1;
      break;
    } else if (IsBlank(c) && !(parameter_tip && context.Trigger == 0)) {
      // Blanks are passed over only while a parameter tip still looks for its bracket, as
      // arguments may be set apart by blanks. Once a trigger is found, or when no tip was
      // requested, a blank ends the expression.
      stop = at + 1;
      break;
    }
    --i;
  }
  switch (context.Trigger) {
    case SCRIPT_CMPL_MEMBERLIST: context.Expression = std::string(code.substr(stop, trigger_at - stop)); break;
    case SCRIPT_CMPL_PARAMTIP: {
      // For "tbl.Locate(" the function name is "Locate", its anchor 4 and the expression "tbl".
      // Without a dot the expression stays empty, which sends GetInfoFromContext to the items with
      // global members.
      const std::string_view before = code.substr(stop, trigger_at - stop);
      const std::size_t dot = before.rfind('.');
      const std::size_t name_start = dot == std::string_view::npos ? 0 : dot + 1;
      context.FunctionName = std::string(before.substr(name_start));
      context.FunctionAnchor = static_cast<ULONG>(stop + name_start);
      if (dot != std::string_view::npos) context.Expression = std::string(before.substr(0, dot));
      break;
    }
    // No trigger was met: the expression is everything from the stop to the caret.
    default: context.Expression = std::string(code.substr(stop, caret - stop)); break;
  }
  return context;
}

std::optional<std::string> FindDeclaredType(std::string_view code, std::size_t caret, const std::string& expression,
                                            const std::function<bool(const std::string&)>& evaluates) {
  return DeclaredType(code, std::min(caret, code.size()), Trim(expression), evaluates, 0);
}

// ---------------------------------------------------------------------------------------------
// TOvraAuthor

// The outputs of one completion request while it is worked out.
struct TOvraAuthor::TCompletion {
  TCompletionContext Context;
  DWORD Provided = 0;
  ULONG ListAnchor = 0;
  DISPID MemberId = 0;
  std::int32_t CurrentParameter = 0;
  ComPtr<IUnknown> Object;
  // Stays S_FALSE until Fill meets an object, so it is also the answer when nothing was found.
  HRESULT Result = S_FALSE;

  static bool Resolve(IDispatch* object, const std::string& name, DISPID& id) {
    // Asks for the exact name only, without the second question regardless of case that
    // GetDispIdOfName adds.
    return SUCCEEDED(object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
  }

  // Fills the outputs from `value` for the list types `types`; true when the value counts as
  // found. A value that is not an object changes nothing.
  bool Fill(const Variant& value, DWORD types) {
    // Returns before Result is touched, which lets GetInfoFromContext set its own result for items
    // that hold no object.
    if (!IsObjectValue(value)) return false;
    const std::string& name = Context.FunctionName;
    bool found = false;
    if ((types & SCRIPT_CMPL_PARAMTIP) != 0) {
      Variant current = value.Deref();
      // An object that does not know the function may lead, through its default member, to one
      // that does. A value without IDispatch, a failed read or the sixteenth turn ends the search
      // with nothing provided for the tip.
      for (int n = 0; n < kMaxDefaultMembers; ++n) {
        const ComPtr<IDispatch> object = DispatchOf(current);
        if (!object) break;
        DISPID id = 0;
        if (name.empty() || Resolve(object.Get(), name, id)) {
          Object = ComPtr<IUnknown>(static_cast<IUnknown*>(object.Get()));
          MemberId = name.empty() ? 0 : id;
          ListAnchor = Context.FunctionAnchor;
          Provided |= SCRIPT_CMPL_PARAMTIP;
          found = true;
          break;
        }
        // On to the default member's value, read as a property.
        DISPPARAMS none;
        Variant next;
        if (FAILED(object->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &next,
                                  nullptr, nullptr)))
          break;
        current = std::move(next);
      }
    }
    // When both kinds are asked for, this part runs second and replaces the object, member id and
    // parameter number that the tip set.
    if ((types & SCRIPT_CMPL_MEMBERLIST) != 0) {
      Object = ObjectOf(value);
      MemberId = 0;
      CurrentParameter = 0;
      ComPtr<IDispatch> dispatch;
      if (Object && SUCCEEDED(Object->QueryInterface(IDispatch::kIID, dispatch.PutVoid())) && dispatch) {
        Provided |= SCRIPT_CMPL_MEMBERLIST;
        DISPID id = 0;
        if (!name.empty() && Resolve(dispatch.Get(), name, id)) {
          MemberId = id;
          found = true;
        } else {
          // The object is still offered for its list, but no member of it is singled out. This is
          // the usual case for a member list, where the function name is empty.
          MemberId = -1;
        }
      }
    }
    // An object was there, so the request succeeds even when the function name is unknown to it;
    // the return value tells that difference.
    Result = S_OK;
    return found;
  }
};

TOvraAuthor::TOvraAuthor() : TOvraAuthor(false) {}

TOvraAuthor::TOvraAuthor(bool optimized) : TOvraEngineObject(optimized), root_(TScriptScriptlet::MakeRoot()) {}

TOvraAuthor::~TOvraAuthor() {
  // The nodes hold their parents: the tree is let go of as a whole before the engine goes.
  DeleteScriptNodeTree(static_cast<IScriptNode*>(root_.Get()));
  root_ = nullptr;
}

HRESULT TOvraAuthor::QueryOtherInterface(REFIID iid, void** object) {
  if (iid == IActiveScriptAuthor::kIID) {
    *object = static_cast<IActiveScriptAuthor*>(this);
  } else if (iid == IOvraAuthor::kIID) {
    *object = static_cast<IOvraAuthor*>(this);
  } else {
    return TOvraEngineObject::QueryOtherInterface(iid, object);
  }
  AddRef();
  return S_OK;
}

void TOvraAuthor::ItemMade(TItem& item) {
  if (!root_) return;
  ComPtr<IScriptEntry> entry;
  // When the entry cannot be made, the item simply stays without one and no error is reported.
  if (SUCCEEDED(root_->CreateChildEntry(0, 0, BSTR(), entry.Put()))) item.Entry = std::move(entry);
}

HRESULT TOvraAuthor::AddNamedItem(const BSTR& name, DWORD flags, IDispatch* object) {
  // A name added twice counts as success, and the first item keeps its flags and object.
  if (FindItem(name.view()) != nullptr) return S_OK;
  const HRESULT hr = TOvraEngineObject::AddNamedItem(name, flags);
  if (FAILED(hr)) return hr;
  // The item is looked up again because the base call makes it and returns only a result code. A
  // null object leaves an item that offers nothing to completion.
  if (TItem* item = FindItem(name.view())) item->Object = ComPtr<IDispatch>(object);
  return S_OK;
}

HRESULT TOvraAuthor::AddScriptlet(const BSTR& default_name, const BSTR& code, const BSTR& item_name,
                                  const BSTR& sub_item_name, const BSTR& event_name, const BSTR& delimiter,
                                  DWORD cookie, DWORD flags) {
  return TOvraEngineObject::AddScriptlet(default_name, code, item_name, sub_item_name, event_name, delimiter, cookie, 0,
                                         flags, nullptr, nullptr);
}

HRESULT TOvraAuthor::ParseScriptText(const BSTR& /*code*/, const BSTR& /*item_name*/, const BSTR& /*delimiter*/,
                                     DWORD /*cookie*/, DWORD /*flags*/) {
  // The text is neither parsed nor kept; the caller just gets success.
  return S_OK;
}

HRESULT TOvraAuthor::GetScriptTextAttributes(const BSTR& code, ULONG length, const BSTR& delimiter, DWORD flags,
                                             SOURCE_TEXT_ATTR* attributes) {
  return TOvraEngineObject::GetScriptTextAttributes(code, length, delimiter, flags, attributes);
}

HRESULT TOvraAuthor::GetScriptletTextAttributes(const BSTR& /*code*/, ULONG /*length*/, const BSTR& /*delimiter*/,
                                                DWORD /*flags*/, SOURCE_TEXT_ATTR* /*attributes*/) {
  return S_OK;
}

HRESULT TOvraAuthor::GetRoot(IScriptNode** root) {
  if (root == nullptr) return E_POINTER;
  *root = static_cast<IScriptNode*>(root_.Get());
  if (*root != nullptr) (*root)->AddRef();
  return S_OK;
}

HRESULT TOvraAuthor::GetLanguageFlags(DWORD* flags) {
  if (flags == nullptr) return E_POINTER;
  *flags = kLanguageFlags;
  return S_OK;
}

HRESULT TOvraAuthor::GetEventHandler(IDispatch* /*object*/, const BSTR& /*item_name*/, const BSTR& /*sub_item_name*/,
                                     const BSTR& /*event_name*/, IScriptEntry** entry) {
  // A nil entry together with S_FALSE tells the caller that there is no handler, without reporting
  // an error.
  if (entry != nullptr) *entry = nullptr;
  return S_FALSE;
}

HRESULT TOvraAuthor::RemoveNamedItem(const BSTR& name) {
  RemoveItem(name.view());
  return S_OK;
}

HRESULT TOvraAuthor::AddTypeLib(REFGUID libid, DWORD major, DWORD minor, DWORD flags) {
  return TOvraEngineObject::AddTypeLib(libid, major, minor, flags);
}

HRESULT TOvraAuthor::RemoveTypeLib(REFGUID /*libid*/, DWORD /*major*/, DWORD /*minor*/) { return S_OK; }

HRESULT TOvraAuthor::GetChars(DWORD request, BSTR* chars) {
  if (chars == nullptr) return E_POINTER;
  switch (request) {
    case SCRIPT_CMPL_MEMBER_TRIGGER: *chars = BSTR("."); break;
    case SCRIPT_CMPL_PARAM_TRIGGER: *chars = BSTR("()[,"); break;
    case SCRIPT_CMPL_COMMIT: *chars = BSTR(kCommitChars); break;
    // An unknown request is no error: it gets an empty string and S_OK.
    default: *chars = BSTR(); break;
  }
  return S_OK;
}

HRESULT TOvraAuthor::IsCommitChar(char32_t ch, std::int32_t* commit) {
  if (commit == nullptr) return E_POINTER;
  char c = static_cast<char>(ch & 0xFF);
  // The lookup holds small letters only, so B is folded and answers 2, as b does.
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::size_t at = c == '\0' ? std::string_view::npos : kCommitLookup.find(c);
  *commit = at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 1);
  return S_OK;
}

bool TOvraAuthor::EvaluateForCompletion(const std::string& text, Variant& value) {
  // Clears what an earlier attempt left, so a blank text returns false with an empty value.
  value.Clear();
  if (Trim(text).empty()) return false;
  ComPtr<TOvraScript> script = MakeComObject<TOvraScript>(Core(), std::string());
  // Inside a run bracket, so that the named items have their objects.
  struct TRunBracket {
    TOvraEngineCore& Core;
    explicit TRunBracket(TOvraEngineCore& core) : Core(core) {
      if (Core.EnterRun) Core.EnterRun();
    }
    ~TRunBracket() {
      // Leaving in the destructor pairs every EnterRun with a LeaveRun, also on the early return
      // below and when evaluation raises. The bracket is declared after the script, so the run
      // ends while the script still exists.
      if (Core.LeaveRun) Core.LeaveRun();
    }
  } bracket(Core());
  std::string message;
  if (!script->EvaluateExpression(text, false, false, value, message)) return false;
  // A named item evaluates to this engine's wrapper over it; the editor lists the members of
  // the host object behind it and resolves member ids there.
  const Variant& found = value.Deref();
  if (found.IsObject()) {
    // `found` may lie inside `value`, so it must not be read after this assignment.
    if (IDispatch* host = WrappedObject(found.punkVal())) value = Variant(host);
  }
  return true;
}

HRESULT TOvraAuthor::GetInfoFromContext(const BSTR& code, ULONG length, ULONG caret, DWORD requested, DWORD* provided,
                                        ULONG* list_anchor, ULONG* function_anchor, DISPID* member_id,
                                        std::int32_t* current_parameter, IUnknown** object) {
  // Cleared before any work, so the caller does not see an old pointer.
  if (object != nullptr) *object = nullptr;
  if (provided != nullptr) *provided = 0;
  TCompletion completion;
  try {
    const std::string_view text = code.view().substr(0, length);
    completion.Context = ScanCompletionContext(text, caret, requested);
    const TCompletionContext& context = completion.Context;
    completion.ListAnchor = context.ListAnchor;
    completion.CurrentParameter = context.CurrentParameter;
    Variant value;
    if (EvaluateForCompletion(context.Expression, value)) {
      // Only the kind whose trigger was met is filled, not all that were requested. With no
      // trigger the types are 0: an object then provides nothing and only turns the result into
      // S_OK.
      completion.Fill(value, context.Trigger);
    } else if (const std::size_t at = std::min<std::size_t>(caret, text.size());
               Trim(context.Expression).empty() && (at == 0 || text[at - 1] != '.')) {
      // The members of the items that lend them to every script.
      for (const auto& [key, item] : Items()) {
        if ((item->Flags & SCRIPTITEM_GLOBALMEMBERS) == 0) continue;
        // Stands if this item holds no object; Fill makes it S_OK otherwise. It is set anew for
        // each item, so the last one tried decides.
        completion.Result = E_FAIL;
        // The first item that counts as found ends the search. An item that only offers its object
        // is not enough, so a later one may replace it.
        if (completion.Fill(item->Object ? Variant(item->Object.Get()) : Variant(), requested)) break;
      }
    } else {
      const auto evaluates = [this](const std::string& part) {
        // Only whether the text evaluates matters here; FindDeclaredType uses that to decide if a
        // head must be traced further.
        Variant ignored;
        return EvaluateForCompletion(part, ignored);
      };
      if (const std::optional<std::string> type = FindDeclaredType(text, caret, context.Expression, evaluates)) {
        // The declared text is evaluated like any expression, so its members are offered only if
        // it yields an object.
        if (EvaluateForCompletion(*type, value)) completion.Fill(value, context.Trigger);
      }
    }
  } catch (...) {
    // Completion offers nothing for text it cannot work out.
    completion = TCompletion();
  }
  if (provided != nullptr) *provided = completion.Provided;
  if (list_anchor != nullptr) *list_anchor = completion.ListAnchor;
  if (function_anchor != nullptr) *function_anchor = completion.Context.FunctionAnchor;
  if (member_id != nullptr) *member_id = completion.MemberId;
  if (current_parameter != nullptr) *current_parameter = completion.CurrentParameter;
  // Detach hands the counted reference to the caller, who must release it. If the caller passed no
  // pointer, the completion releases the object itself.
  if (object != nullptr) *object = completion.Object.Detach();
  return completion.Result;
}

}  // namespace qv
