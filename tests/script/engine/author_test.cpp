// The authoring engine as a script editor meets it: colouring, the trigger characters, the
// context scan before the caret, completion over the engine's named items (which must call no
// method while the user types), script nodes, and removing named items.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/activescript/active_debug.h"
#include "platform/activescript/active_script.h"
#include "platform/com/com_object.h"
#include "platform/rtl/text.h"
#include "script/engine/dynamic_type_info.h"
#include "script/engine/ovra_author.h"
#include "script/engine/ovra_wrapper.h"
#include "tests/script/engine/engine_test_site.h"

namespace qv {
namespace {

// An automation object that tells its methods from its properties as a real one does: a
// method answers only DISPATCH_METHOD calls (counted), a property only gets. DISPID 0 is the
// default property when one is given.
class TCountingObject : public TComObject<IDispatch> {
public:
  int MethodCalls = 0;
  // Type information to answer with; none when nil.
  ComPtr<ITypeInfo> TypeInfo;

  TCountingObject& Method(const std::string& name, Variant result = Variant()) {
    Add(name, result, true);
    return *this;
  }
  TCountingObject& Property(const std::string& name, Variant value) {
    Add(name, value, false);
    return *this;
  }
  TCountingObject& Default(Variant value) {
    members_[DISPID_VALUE] = {value, false};
    return *this;
  }
  DISPID IdOf(const std::string& name) const { return ids_.at(UpperCase(name)); }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = TypeInfo ? 1 : 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    if (!TypeInfo) return E_NOTIMPL;
    *info = TypeInfo.Get();
    (*info)->AddRef();
    return S_OK;
  }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      const auto it = ids_.find(UpperCase(names[i]));
      if (it == ids_.end()) return DISP_E_UNKNOWNNAME;
      ids[i] = it->second;
    }
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    const auto it = members_.find(id);
    if (it == members_.end()) return DISP_E_MEMBERNOTFOUND;
    const bool method = it->second.second;
    if (method && (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (!method && (flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
    if (method) ++MethodCalls;
    if (result != nullptr) *result = it->second.first;
    return S_OK;
  }

private:
  void Add(const std::string& name, const Variant& value, bool method) {
    const DISPID id = next_++;
    ids_[UpperCase(name)] = id;
    members_[id] = {value, method};
  }

  std::map<std::string, DISPID> ids_;
  std::map<DISPID, std::pair<Variant, bool>> members_;
  DISPID next_ = 1;
};

Variant ObjectValue(IDispatch* object) { return Variant(object); }

// What GetInfoFromContext answered.
struct TAnswer {
  HRESULT Result = E_UNEXPECTED;
  DWORD Provided = 0xFFFF;
  ULONG ListAnchor = 0;
  ULONG FunctionAnchor = 0;
  DISPID MemberId = 0;
  std::int32_t CurrentParameter = 0;
  ComPtr<IUnknown> Object;
};

// An authoring engine with the items a document of the firm's ledger names.
struct TAuthorFixture {
  ComPtr<TOvraAuthor> Author = MakeComObject<TOvraAuthor>();
  ComPtr<TCountingObject> Entries = MakeComObject<TCountingObject>();
  ComPtr<TCountingObject> Ledger = MakeComObject<TCountingObject>();

  TAuthorFixture() {
    Entries->Property("Count", Variant(3));
    Ledger->Method("DeleteAll", ObjectValue(Entries.Get()))
        .Method("Post")
        .Property("Entries", ObjectValue(Entries.Get()));
    Author->AddNamedItem(BSTR("Ledger"), SCRIPTITEM_ISVISIBLE, Ledger.Get());
  }

  IActiveScriptAuthor& AsAuthor() { return *static_cast<IActiveScriptAuthor*>(Author.Get()); }

  TAnswer Ask(const std::string& code, DWORD requested, ULONG caret = ~0u) {
    TAnswer answer;
    if (caret == ~0u) caret = static_cast<ULONG>(code.size());
    answer.Result = AsAuthor().GetInfoFromContext(BSTR(code), static_cast<ULONG>(code.size()), caret, requested,
                                                  &answer.Provided, &answer.ListAnchor, &answer.FunctionAnchor,
                                                  &answer.MemberId, &answer.CurrentParameter, answer.Object.Put());
    return answer;
  }
};

// ---- Colouring -------------------------------------------------------------------------------

TEST(OvraColouring, EveryEngineMarksEachCharacterAsTheRequestFlagsAsk) {
  const std::string text = "if Self.Name = 'x' then y := 1";
  struct TRow {
    DWORD Flags;
    SOURCE_TEXT_ATTR Self, Name, Y;
  };
  const TRow rows[] = {
      {0, 0x001, 0, 0},
      {GETATTRTYPE_DEPSCAN, 0x001, 0x100, 0x100},
      {GETATTRFLAG_THIS, 0x401, 0, 0},
      {GETATTRTYPE_DEPSCAN | GETATTRFLAG_THIS, 0x401, 0x100, 0x100},
  };
  ComPtr<TOvraEngineObject> plain = MakeComObject<TOvraEngineObject>();
  ComPtr<TOvraAuthor> author = MakeComObject<TOvraAuthor>();
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Flags);
    std::vector<SOURCE_TEXT_ATTR> by_engine(text.size() + 1, 0x7777);
    std::vector<SOURCE_TEXT_ATTR> by_author(text.size() + 1, 0x7777);
    ASSERT_EQ(
        static_cast<IActiveScriptDebug*>(plain.Get())
            ->GetScriptTextAttributes(BSTR(text), static_cast<ULONG>(text.size()), BSTR(), row.Flags, by_engine.data()),
        S_OK);
    ASSERT_EQ(
        static_cast<IActiveScriptAuthor*>(author.Get())
            ->GetScriptTextAttributes(BSTR(text), static_cast<ULONG>(text.size()), BSTR(), row.Flags, by_author.data()),
        S_OK);
    EXPECT_EQ(by_engine, by_author);
    const std::vector<SOURCE_TEXT_ATTR> expected_start = {SOURCETEXT_ATTR_KEYWORD,
                                                          SOURCETEXT_ATTR_KEYWORD,
                                                          0,
                                                          row.Self,
                                                          row.Self,
                                                          row.Self,
                                                          row.Self,
                                                          0,
                                                          row.Name,
                                                          row.Name,
                                                          row.Name,
                                                          row.Name,
                                                          0,
                                                          SOURCETEXT_ATTR_OPERATOR,
                                                          0,
                                                          SOURCETEXT_ATTR_STRING,
                                                          SOURCETEXT_ATTR_STRING,
                                                          SOURCETEXT_ATTR_STRING};
    EXPECT_EQ(std::vector<SOURCE_TEXT_ATTR>(by_engine.begin(), by_engine.begin() + 18), expected_start);
    EXPECT_EQ(by_engine[24], row.Y);
    EXPECT_EQ(by_engine[29], SOURCETEXT_ATTR_NUMBER);
    // Nothing is written past the given length.
    EXPECT_EQ(by_engine.back(), 0x7777);
  }
}

TEST(OvraColouring, OnlyTheGivenLengthIsColouredAndAnEmptyTextTouchesNothing) {
  ComPtr<TOvraAuthor> author = MakeComObject<TOvraAuthor>();
  IActiveScriptAuthor& edit = *static_cast<IActiveScriptAuthor*>(author.Get());
  const std::string text = "x := 12345";
  std::vector<SOURCE_TEXT_ATTR> attributes(text.size(), 0x7777);
  // The first seven characters: "x := 12" is coloured, and the rest is left as it was.
  ASSERT_EQ(edit.GetScriptTextAttributes(BSTR(text), 7, BSTR(), 0, attributes.data()), S_OK);
  EXPECT_EQ(attributes[2], SOURCETEXT_ATTR_OPERATOR);
  EXPECT_EQ(attributes[5], SOURCETEXT_ATTR_NUMBER);
  EXPECT_EQ(attributes[6], SOURCETEXT_ATTR_NUMBER);
  EXPECT_EQ(attributes[7], 0x7777);
  std::vector<SOURCE_TEXT_ATTR> untouched(4, 0x7777);
  EXPECT_EQ(edit.GetScriptTextAttributes(BSTR(), 4, BSTR(), 0, untouched.data()), S_OK);
  EXPECT_EQ(edit.GetScriptTextAttributes(BSTR("abcd"), 0, BSTR(), 0, untouched.data()), S_OK);
  EXPECT_EQ(edit.GetScriptletTextAttributes(BSTR("abcd"), 4, BSTR(), 0, untouched.data()), S_OK);
  EXPECT_EQ(untouched, std::vector<SOURCE_TEXT_ATTR>(4, 0x7777));
  // A text the scanner stops on keeps what was marked before it and still answers S_OK.
  const std::string bad = "x := 02/30/2020";
  std::vector<SOURCE_TEXT_ATTR> partial(bad.size(), 0x7777);
  EXPECT_EQ(edit.GetScriptTextAttributes(BSTR(bad), static_cast<ULONG>(bad.size()), BSTR(), 0, partial.data()), S_OK);
  EXPECT_EQ(partial[2], SOURCETEXT_ATTR_OPERATOR);
}

// ---- Characters ------------------------------------------------------------------------------

TEST(OvraAuthor, TriggerAndCommitCharacters) {
  ComPtr<TOvraAuthor> author = MakeComObject<TOvraAuthor>();
  IActiveScriptAuthor& edit = *static_cast<IActiveScriptAuthor*>(author.Get());
  const std::pair<DWORD, const char*> sets[] = {
      {SCRIPT_CMPL_ENUM_TRIGGER, nullptr},
      {SCRIPT_CMPL_MEMBER_TRIGGER, "."},
      {SCRIPT_CMPL_PARAM_TRIGGER, "()[,"},
      {SCRIPT_CMPL_COMMIT, "abcdefghijklmnopqrstuvwxyz0123456789_"},
      {99, nullptr},
  };
  for (const auto& [request, expected] : sets) {
    SCOPED_TRACE(request);
    BSTR chars("kept");
    ASSERT_EQ(edit.GetChars(request, &chars), S_OK);
    EXPECT_EQ(chars.IsNull(), expected == nullptr);
    if (expected != nullptr) {
      EXPECT_EQ(chars, expected);
    }
  }
  const std::pair<char32_t, std::int32_t> commits[] = {
      {U'A', 1},
      {U'a', 1},
      {U'z', 26},
      {U'_', 27},
      {U'0', 28},
      {U'9', 37},
      {U'.', 0},
      {U'(', 0},
      {U' ', 0},
      // The low byte counts: U+0141 is taken as "A".
      {U'\u0141', 1},
  };
  for (const auto& [ch, position] : commits) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    std::int32_t commit = -1;
    ASSERT_EQ(edit.IsCommitChar(ch, &commit), S_OK);
    EXPECT_EQ(commit, position);
  }
  DWORD flags = 0;
  ASSERT_EQ(edit.GetLanguageFlags(&flags), S_OK);
  EXPECT_EQ(flags, fasaSupportInternalHandler);
}

// ---- The context scan ------------------------------------------------------------------------

TEST(OvraCompletionContext, ScansBackFromTheCaretForTheTriggerAndTheExpression) {
  constexpr DWORD M = SCRIPT_CMPL_MEMBERLIST;
  constexpr DWORD P = SCRIPT_CMPL_PARAMTIP;
  struct TRow {
    const char* Code;
    std::size_t Caret;  // npos: the end
    DWORD Requested;
    DWORD Trigger;
    const char* Expression;
    const char* Function;
    std::int32_t Parameter;
    ULONG FunctionAnchor;
    ULONG ListAnchor;
  };
  constexpr std::size_t End = std::string::npos;
  const TRow rows[] = {
      {"obj.Fu", End, M, M, "obj", "", 0, 0, 4},
      {"Show(a, b", End, P, P, "", "Show", 1, 0, 5},
      {"x.Show(a", End, P, P, "x", "Show", 0, 2, 2},
      {"Foo(Show(a", End, P, P, "", "Show", 0, 4, 2},
      // Both asked for: the nearer trigger wins.
      {"Show(a.b", End, M | P, M, "a", "", 0, 0, 7},
      {"Show(a, b", End, M | P, P, "", "Show", 1, 0, 5},
      // Bracketed text is stepped over, dots before the trigger stay in the expression.
      {"f(1, 2).Fu", End, M, M, "f(1, 2)", "", 0, 0, 8},
      {"a[i].b.Fu", End, M, M, "a[i].b", "", 0, 0, 7},
      {"Show(f(1), g", End, P, P, "", "Show", 1, 0, 8},
      // ":" inside a string does not stop the scan; outside one it does, as ";" does.
      {"Show('a:b', c", End, P, P, "", "Show", 1, 0, 9},
      {"Show(a:b, c", End, P, 0, "b, c", "", 1, 0, 0},
      {"x := 1;obj.Fu", End, M, M, "obj", "", 0, 0, 11},
      {"x := 1;Show(b", End, P, P, "", "Show", 0, 7, 2},
      {"Total := obj.Fu", End, M, M, "obj", "", 0, 0, 13},
      // White space ends the expression unless a parameter tip is still looked for.
      {"Show (a", End, P, P, "", "", 0, 5, 2},
      {"if x.Fu", End, M, M, "x", "", 0, 0, 5},
      // No trigger asked for or found: the text back to the stop.
      {"obj.Fu", End, P, 0, "obj.Fu", "", 0, 0, 0},
      {"x := Total", End, M, 0, "Total", "", 0, 0, 0},
      {"obj.Fu + rest", 6, M, M, "obj", "", 0, 0, 4},
      {"", End, M | P, 0, "", "", 0, 0, 0},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.Code) + " requested " + std::to_string(row.Requested));
    const std::string code = row.Code;
    const TCompletionContext context =
        ScanCompletionContext(code, row.Caret == End ? code.size() : row.Caret, row.Requested);
    EXPECT_EQ(context.Trigger, row.Trigger);
    EXPECT_EQ(context.Expression, row.Expression);
    EXPECT_EQ(context.FunctionName, row.Function);
    EXPECT_EQ(context.CurrentParameter, row.Parameter);
    EXPECT_EQ(context.FunctionAnchor, row.FunctionAnchor);
    EXPECT_EQ(context.ListAnchor, row.ListAnchor);
  }
}

TEST(OvraCompletionContext, DeclaredTypesFollowDeclarationsAndAssignmentsBeforeTheCaret) {
  // Only these names evaluate.
  const std::set<std::string> known = {"Ledger", "Ledger.Entries", "Fees"};
  const auto evaluates = [&](const std::string& text) { return known.count(text) != 0; };
  struct TRow {
    const char* Code;
    const char* Expression;
    const char* Found;          // nullptr: nothing
    std::size_t Caret = 10000;  // past the end: the end
  };
  const TRow rows[] = {
      {"var m : Ledger;\nm.", "m", "Ledger"},
      {"var m: Ledger, n: Fees;\nn.", "n", "Fees"},
      {"e := Ledger.Entries;\ne.", "e", "Ledger.Entries"},
      // The last occurrence before the caret wins.
      {"var m : Ledger;\nm := Fees;\nm.", "m", "Fees"},
      // A dotted part that does not evaluate is resolved through its own declaration.
      {"var m : Ledger;\ne := m.Entries;\ne.", "e", "Ledger.Entries"},
      {"e := q.Entries;\ne.", "e", nullptr},
      // Only whole names preceded by white space count, and only before the caret.
      {"var mm : Ledger;\nm.", "m", nullptr},
      {"m.\nvar m : Ledger;", "m", nullptr, 2},
      // Declarations that lead back to themselves end.
      {"var a : b.X;\nvar b : a.Y;\na.", "a", nullptr},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Code);
    const std::string code = row.Code;
    const std::optional<std::string> found = FindDeclaredType(code, row.Caret, row.Expression, evaluates);
    EXPECT_EQ(found.has_value(), row.Found != nullptr);
    if (found && row.Found != nullptr) {
      EXPECT_EQ(*found, row.Found);
    }
  }
}

// ---- Completion ------------------------------------------------------------------------------

TEST(OvraCompletion, TypingAMethodCallRunsNothing) {
  TAuthorFixture f;
  for (const char* code : {"Ledger.DeleteAll(1).", "Ledger.DeleteAll.", "Ledger.DeleteAll(1).Count(",
                           "Ledger.Post(Ledger.DeleteAll(1)).", "x := Ledger.DeleteAll(1);\nx."}) {
    SCOPED_TRACE(code);
    const TAnswer answer = f.Ask(code, SCRIPT_CMPL_MEMBERLIST | SCRIPT_CMPL_PARAMTIP);
    EXPECT_EQ(answer.Result, S_FALSE);
    EXPECT_EQ(answer.Provided, 0u);
    EXPECT_EQ(answer.Object.Get(), nullptr);
  }
  EXPECT_EQ(f.Ledger->MethodCalls, 0);
  // The same text run as a script does call the method: the counter sees calls.
  ComPtr<test::TRecordingSite> site = MakeComObject<test::TRecordingSite>();
  f.Author->SetScriptSite(site.Get());
  f.Author->InitNew();
  ASSERT_EQ(f.Author->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
  ASSERT_EQ(f.Author->ParseScriptText(BSTR("Ledger.DeleteAll(1)"), BSTR("Ledger"), nullptr, BSTR(), 0, 0, 0, nullptr,
                                      nullptr),
            S_OK);
  EXPECT_EQ(f.Ledger->MethodCalls, 1);
}

TEST(OvraCompletion, AMemberListIsAboutTheObjectBeforeTheDot) {
  TAuthorFixture f;
  TAnswer answer = f.Ask("n := Ledger.Entries.", SCRIPT_CMPL_MEMBERLIST);
  EXPECT_EQ(answer.Result, S_OK);
  EXPECT_EQ(answer.Provided, SCRIPT_CMPL_MEMBERLIST);
  EXPECT_TRUE(SameObject(answer.Object.Get(), f.Entries.Get()));
  EXPECT_EQ(answer.MemberId, -1);
  EXPECT_EQ(answer.CurrentParameter, 0);
  EXPECT_EQ(answer.ListAnchor, 20u);
  // A value that is no object offers nothing.
  answer = f.Ask("Ledger.Entries.Count.", SCRIPT_CMPL_MEMBERLIST);
  EXPECT_EQ(answer.Result, S_FALSE);
  EXPECT_EQ(answer.Provided, 0u);
  EXPECT_EQ(answer.Object.Get(), nullptr);
  // A name the engine does not know, with no declaration, offers nothing either.
  answer = f.Ask("Nobody.", SCRIPT_CMPL_MEMBERLIST);
  EXPECT_EQ(answer.Result, S_FALSE);
  EXPECT_EQ(answer.Provided, 0u);
}

TEST(OvraCompletion, ANamedItemIsHandedOutAsTheHostObjectWithItsTypeInformation) {
  TAuthorFixture f;
  TQvDynamicTypeInfo type("TLedger", {}, nullptr);
  type.AddProperty("Entries", f.Ledger->IdOf("Entries"), false, VT_DISPATCH);
  type.LayOut();
  f.Ledger->TypeInfo = type.DispTypeInfo();
  TAnswer answer = f.Ask("Ledger.", SCRIPT_CMPL_MEMBERLIST);
  EXPECT_EQ(answer.Result, S_OK);
  ASSERT_EQ(answer.Provided, SCRIPT_CMPL_MEMBERLIST);
  ASSERT_TRUE(SameObject(answer.Object.Get(), f.Ledger.Get()));
  // The editor lists what the object's type information holds.
  ComPtr<IDispatch> listed;
  ASSERT_EQ(answer.Object->QueryInterface(IDispatch::kIID, listed.PutVoid()), S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(listed->GetTypeInfo(0, 0, info.Put()), S_OK);
  const std::string entries = "Entries";
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(info->GetIDsOfNames(&entries, 1, &id), S_OK);
  EXPECT_EQ(id, f.Ledger->IdOf("Entries"));
  // A parameter tip's member id is the host object's own.
  answer = f.Ask("Ledger.Post(", SCRIPT_CMPL_PARAMTIP);
  ASSERT_EQ(answer.Provided, SCRIPT_CMPL_PARAMTIP);
  EXPECT_TRUE(SameObject(answer.Object.Get(), f.Ledger.Get()));
  EXPECT_EQ(answer.MemberId, f.Ledger->IdOf("Post"));
  EXPECT_EQ(f.Ledger->MethodCalls, 0);
}

TEST(OvraCompletion, AParameterTipFindsTheFunctionThroughDefaultMembers) {
  TAuthorFixture f;
  TAnswer answer = f.Ask("Ledger.Post(1, ", SCRIPT_CMPL_PARAMTIP);
  EXPECT_EQ(answer.Result, S_OK);
  EXPECT_EQ(answer.Provided, SCRIPT_CMPL_PARAMTIP);
  ASSERT_NE(answer.Object.Get(), nullptr);
  EXPECT_TRUE(SameObject(answer.Object.Get(), f.Ledger.Get()));
  EXPECT_EQ(answer.MemberId, f.Ledger->IdOf("Post"));
  EXPECT_EQ(answer.CurrentParameter, 1);
  EXPECT_EQ(answer.FunctionAnchor, 7u);
  EXPECT_EQ(answer.ListAnchor, 7u);
  // "Book" has no Post of its own; its default member is the ledger, which has.
  ComPtr<TCountingObject> book = MakeComObject<TCountingObject>();
  book->Default(ObjectValue(f.Ledger.Get()));
  f.Author->AddNamedItem(BSTR("Book"), SCRIPTITEM_ISVISIBLE, book.Get());
  answer = f.Ask("Book.Post(", SCRIPT_CMPL_PARAMTIP);
  EXPECT_EQ(answer.Provided, SCRIPT_CMPL_PARAMTIP);
  EXPECT_TRUE(SameObject(answer.Object.Get(), f.Ledger.Get()));
  EXPECT_EQ(answer.MemberId, f.Ledger->IdOf("Post"));
  // A default member that leads back to its own object ends the search.
  ComPtr<TCountingObject> loop = MakeComObject<TCountingObject>();
  loop->Default(ObjectValue(loop.Get()));
  f.Author->AddNamedItem(BSTR("Loop"), SCRIPTITEM_ISVISIBLE, loop.Get());
  answer = f.Ask("Loop.Post(", SCRIPT_CMPL_PARAMTIP);
  EXPECT_EQ(answer.Result, S_OK);
  EXPECT_EQ(answer.Provided, 0u);
  loop->Default(Variant());  // the object no longer holds itself
  EXPECT_EQ(f.Ledger->MethodCalls, 0);
}

TEST(OvraCompletion, WithNoExpressionTheGlobalMembersItemsAreTriedInNameOrder) {
  TAuthorFixture f;
  ComPtr<TCountingObject> forms = MakeComObject<TCountingObject>();
  forms->Method("Open");
  ComPtr<TCountingObject> tools = MakeComObject<TCountingObject>();
  tools->Method("Post");
  // Added out of name order: "FORMS" is tried before "TOOLS".
  f.Author->AddNamedItem(BSTR("Tools"), SCRIPTITEM_GLOBALMEMBERS, tools.Get());
  f.Author->AddNamedItem(BSTR("Forms"), SCRIPTITEM_GLOBALMEMBERS, forms.Get());
  TAnswer answer = f.Ask("x := Post(", SCRIPT_CMPL_PARAMTIP);
  EXPECT_EQ(answer.Result, S_OK);
  EXPECT_EQ(answer.Provided, SCRIPT_CMPL_PARAMTIP);
  EXPECT_TRUE(SameObject(answer.Object.Get(), tools.Get()));
  EXPECT_EQ(answer.MemberId, tools->IdOf("Post"));
  answer = f.Ask("Open(", SCRIPT_CMPL_PARAMTIP);
  EXPECT_TRUE(SameObject(answer.Object.Get(), forms.Get()));
  // A name no item knows: the last item tried leaves its object, with no list.
  answer = f.Ask("Close(", SCRIPT_CMPL_PARAMTIP);
  EXPECT_EQ(answer.Result, S_OK);
  EXPECT_EQ(answer.Provided, 0u);
  // A global-members item without an object ends the search with E_FAIL.
  ComPtr<TOvraAuthor> bare = MakeComObject<TOvraAuthor>();
  bare->AddNamedItem(BSTR("Host"), SCRIPTITEM_GLOBALMEMBERS);
  TAnswer none;
  none.Result =
      static_cast<IActiveScriptAuthor*>(bare.Get())
          ->GetInfoFromContext(BSTR("Post("), 5, 5, SCRIPT_CMPL_PARAMTIP, &none.Provided, &none.ListAnchor,
                               &none.FunctionAnchor, &none.MemberId, &none.CurrentParameter, none.Object.Put());
  EXPECT_EQ(none.Result, E_FAIL);
  EXPECT_EQ(none.Provided, 0u);
  EXPECT_EQ(none.Object.Get(), nullptr);
}

TEST(OvraCompletion, AVariableIsCompletedThroughItsDeclaredType) {
  TAuthorFixture f;
  const std::string code = "var m : Ledger;\ne := m.Entries;\nbegin\n  m.";
  TAnswer answer = f.Ask(code, SCRIPT_CMPL_MEMBERLIST);
  EXPECT_EQ(answer.Result, S_OK);
  EXPECT_EQ(answer.Provided, SCRIPT_CMPL_MEMBERLIST);
  EXPECT_TRUE(SameObject(answer.Object.Get(), f.Ledger.Get()));
  answer = f.Ask(code.substr(0, code.size() - 2) + "e.", SCRIPT_CMPL_MEMBERLIST);
  EXPECT_EQ(answer.Provided, SCRIPT_CMPL_MEMBERLIST);
  EXPECT_TRUE(SameObject(answer.Object.Get(), f.Entries.Get()));
  answer = f.Ask("var m : Ledger;\nm.Post(", SCRIPT_CMPL_PARAMTIP);
  EXPECT_EQ(answer.Provided, SCRIPT_CMPL_PARAMTIP);
  ASSERT_NE(answer.Object.Get(), nullptr);
  EXPECT_TRUE(SameObject(answer.Object.Get(), f.Ledger.Get()));
  EXPECT_EQ(answer.MemberId, f.Ledger->IdOf("Post"));
  EXPECT_EQ(f.Ledger->MethodCalls, 0);
}

// ---- Script nodes ----------------------------------------------------------------------------

std::string Text(IScriptNode& node, HRESULT (IScriptNode::*get)(BSTR*)) {
  BSTR text;
  (node.*get)(&text);
  return text.str();
}

TEST(OvraScriptNodes, TheRootHoldsAnEntryPerItemAndSubEntry) {
  TAuthorFixture f;
  ComPtr<IScriptNode> root;
  ASSERT_EQ(f.AsAuthor().GetRoot(root.Put()), S_OK);
  ComPtr<IScriptScriptlet> root_scriptlet;
  ASSERT_EQ(root->QueryInterface(IScriptScriptlet::kIID, root_scriptlet.PutVoid()), S_OK);
  BSTR name;
  root_scriptlet->GetName(&name);
  EXPECT_EQ(name, "Ovra Script");
  EXPECT_EQ(Text(*root, &IScriptNode::GetLanguage), "Ovra");
  ComPtr<IScriptNode> parent;
  EXPECT_EQ(root->GetParent(parent.Put()), S_OK);
  EXPECT_EQ(parent.Get(), nullptr);
  ULONG index = 9;
  EXPECT_EQ(root->GetIndexInParent(&index), S_OK);
  EXPECT_EQ(index, 0u);
  // "Ledger" of the fixture, then a new sub-entry; the same sub-entry again and an existing
  // item add nothing.
  ULONG count = 0;
  root->GetNumberOfChildren(&count);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(
      f.AsAuthor().AddScriptlet(BSTR(), BSTR("Result := 1"), BSTR("Ledger"), BSTR("OnPost"), BSTR(), BSTR(), 0, 0),
      S_OK);
  f.AsAuthor().AddScriptlet(BSTR(), BSTR("Result := 2"), BSTR("Ledger"), BSTR("onpost"), BSTR(), BSTR(), 0, 0);
  f.Author->AddNamedItem(BSTR("LEDGER"), SCRIPTITEM_ISVISIBLE);
  root->GetNumberOfChildren(&count);
  EXPECT_EQ(count, 2u);
  ComPtr<IScriptNode> child;
  EXPECT_EQ(root->GetChild(1, child.Put()), S_OK);
  EXPECT_EQ(child->GetIndexInParent(&index), S_OK);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(Text(*child, &IScriptNode::GetLanguage), "Ovra");
  EXPECT_EQ(root->GetChild(2, child.Put()), E_FAIL);
  EXPECT_EQ(child.Get(), nullptr);
  // The authoring ParseScriptText compiles nothing.
  EXPECT_EQ(f.AsAuthor().ParseScriptText(BSTR("this is not Ovra"), BSTR("Ledger"), BSTR(), 0, 0), S_OK);
  ComPtr<IScriptEntry> handler;
  EXPECT_EQ(f.AsAuthor().GetEventHandler(nullptr, BSTR("Ledger"), BSTR(), BSTR("OnPost"), handler.Put()), S_FALSE);
  EXPECT_EQ(handler.Get(), nullptr);
}

TEST(OvraScriptNodes, ChildrenAreMadeKeptAndDeleted) {
  ComPtr<TScriptScriptlet> root = TScriptScriptlet::MakeRoot();
  IScriptNode& top = *static_cast<IScriptNode*>(root.Get());
  ComPtr<IScriptEntry> first;
  ComPtr<IScriptEntry> second;
  ASSERT_EQ(top.CreateChildEntry(7, 11, BSTR("</script>"), first.Put()), S_OK);
  ASSERT_EQ(top.CreateChildHandler(BSTR("Fees"), nullptr, 0, BSTR("OnChange"), BSTR(), nullptr, 3, 0, 12, second.Put()),
            S_OK);
  DWORD cookie = 0;
  second->GetCookie(&cookie);
  EXPECT_EQ(cookie, 12u);
  ComPtr<IScriptScriptlet> handler;
  ASSERT_EQ(second->QueryInterface(IScriptScriptlet::kIID, handler.PutVoid()), S_OK);
  BSTR event;
  handler->GetEventName(&event);
  EXPECT_EQ(event, "OnChange");
  ULONG signature_index = 0;
  ComPtr<ITypeInfo> signature;
  second->GetSignature(signature.Put(), &signature_index);
  EXPECT_EQ(signature_index, 3u);
  // The texts are kept as given; nothing reads them.
  first->SetText(BSTR("Result := 1"));
  first->SetName(BSTR("Fees"));
  BSTR text;
  first->GetText(&text);
  EXPECT_EQ(text, "Result := 1");
  first->GetName(&text);
  EXPECT_EQ(text, "Fees");
  // A grandchild below the first child.
  ComPtr<IScriptEntry> grandchild;
  ASSERT_EQ(first->CreateChildEntry(0, 0, BSTR(), grandchild.Put()), S_OK);
  ULONG index = 9;
  EXPECT_EQ(grandchild->GetIndexInParent(&index), S_OK);
  EXPECT_EQ(index, 0u);
  // Deleting the first child takes it out of the root; the second moves up.
  EXPECT_EQ(first->Delete(), S_OK);
  ULONG count = 0;
  top.GetNumberOfChildren(&count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(second->GetIndexInParent(&index), S_OK);
  EXPECT_EQ(index, 0u);
  ComPtr<IScriptNode> parent;
  first->GetParent(parent.Put());
  EXPECT_EQ(parent.Get(), nullptr);
  // The grandchild the host still holds keeps its parent, which has no children now.
  grandchild->GetParent(parent.Put());
  EXPECT_TRUE(SameObject(parent.Get(), first.Get()));
  EXPECT_EQ(grandchild->GetIndexInParent(&index), E_FAIL);
  // Deleting again, or a node whose parent no longer has it, changes nothing.
  EXPECT_EQ(first->Delete(), S_OK);
  EXPECT_EQ(grandchild->Delete(), S_OK);
  top.GetNumberOfChildren(&count);
  EXPECT_EQ(count, 1u);
  // The root and its child hold each other: their owner lets go of the tree as a whole.
  DeleteScriptNodeTree(&top);
  second->GetParent(parent.Put());
  EXPECT_EQ(parent.Get(), nullptr);
}

TEST(OvraScriptNodes, AnAuthoringEngineLetsGoOfItsWholeTree) {
  const ULONG before = com_module::ActiveCount();
  {
    TAuthorFixture f;
    f.AsAuthor().AddScriptlet(BSTR(), BSTR("Result := 1"), BSTR("Ledger"), BSTR("OnPost"), BSTR(), BSTR(), 0, 0);
    ComPtr<IScriptNode> root;
    f.AsAuthor().GetRoot(root.Put());
    ComPtr<IScriptEntry> child;
    root->CreateChildEntry(0, 0, BSTR(), child.Put());
    ComPtr<IScriptEntry> grandchild;
    child->CreateChildEntry(0, 0, BSTR(), grandchild.Put());
    ComPtr<IScriptEntry> deeper;
    grandchild->CreateChildEntry(0, 0, BSTR(), deeper.Put());
  }
  EXPECT_EQ(com_module::ActiveCount(), before);
}

// ---- Named items -----------------------------------------------------------------------------

TEST(OvraAuthor, RemoveNamedItemTakesTheItemOutInAnyCase) {
  TAuthorFixture f;
  ComPtr<IDispatch> wrapper;
  ASSERT_EQ(f.Author->GetScriptDispatch(BSTR("Ledger"), wrapper.Put()), S_OK);
  // The item's own object, with no site to ask.
  DISPID id = 0;
  const std::string entries = "Entries";
  ASSERT_EQ(wrapper->GetIDsOfNames(GUID_NULL, &entries, 1, 0, &id), S_OK);
  // An unknown name changes nothing.
  EXPECT_EQ(f.AsAuthor().RemoveNamedItem(BSTR("Journal")), S_OK);
  ComPtr<IDispatch> again;
  EXPECT_EQ(f.Author->GetScriptDispatch(BSTR("LEDGER"), again.Put()), S_OK);
  const std::string ledger = "Ledger";
  EXPECT_EQ(f.Author->GetIDsOfNames(GUID_NULL, &ledger, 1, 0, &id), S_OK);
  EXPECT_EQ(f.AsAuthor().RemoveNamedItem(BSTR("lEdGeR")), S_OK);
  EXPECT_EQ(f.Author->GetScriptDispatch(BSTR("Ledger"), again.Put()), E_FAIL);
  EXPECT_EQ(f.Author->GetIDsOfNames(GUID_NULL, &ledger, 1, 0, &id), DISP_E_MEMBERNOTFOUND);
  // Wrappers handed out before refer to nothing any more.
  EXPECT_EQ(wrapper->GetIDsOfNames(GUID_NULL, &entries, 1, 0, &id), E_UNEXPECTED);
  // The name can be added again, with another object.
  ComPtr<TCountingObject> other = MakeComObject<TCountingObject>();
  other->Property("Entries", Variant(1));
  EXPECT_EQ(f.AsAuthor().AddNamedItem(BSTR("Ledger"), SCRIPTITEM_ISVISIBLE, other.Get()), S_OK);
  const TAnswer answer = f.Ask("Ledger.", SCRIPT_CMPL_MEMBERLIST);
  EXPECT_TRUE(SameObject(answer.Object.Get(), other.Get()));
}

}  // namespace
}  // namespace qv
