// Script headers, the snippet's text changes, the mapping of failed calls to the script
// exception classes, and the host's character test.

#include <gtest/gtest.h>

#include "platform/com/error_info.h"
#include "script/engine/ovra_eval.h"
#include "script/engine/symbol.h"
#include "script/host/host_utilities.h"
#include "script/host/ovra_environment.h"

namespace qv {
namespace {

TEST(ScriptHeader, ReadsTheHeaderLinesInTheirOrder) {
  struct TCase {
    const char* code;
    const char* language;
    bool is_net;
    std::vector<std::string> imports, references;
    int first_line;
    int offset;
  };
  const TCase cases[] = {
      {"Result := 1", "OvraScript", false, {}, {}, 0, 0},
      {"@language JScript\r\nx = 1;", "JScript", false, {}, {}, 1, 19},
      {"@language=\"JScript\"\nx", "JScript", false, {}, {}, 1, 20},
      {"@platform .NET\r\n@language VB\r\n@imports System,System.IO;System.Text\r\n@references a.dll\r\nbody",
       "VB",
       true,
       {"System", "System.IO", "System.Text"},
       {"a.dll"},
       5,
       88},
      // Out of order: the "@platform" line is script text.
      {"@language JScript\r\n@platform .NET\r\nx", "JScript", false, {}, {}, 1, 19},
      // "@imports" counts for .NET only.
      {"@imports System\r\nx", "OvraScript", false, {}, {}, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code);
    const TScriptHeader h = ReadScriptHeader(c.code, "OvraScript", false);
    EXPECT_EQ(h.language, c.language);
    EXPECT_EQ(h.is_net, c.is_net);
    EXPECT_EQ(h.imports, c.imports);
    EXPECT_EQ(h.references, c.references);
    EXPECT_EQ(h.first_line, c.first_line);
    EXPECT_EQ(h.script_offset, c.offset);
  }
}

TEST(OvraSnippet, SetCodeKeepsAnEditThatDiffersOnlyInLetterCase) {
  TOvraProcObj* proc = NewOvraProc(nullptr, "@language JScript\r\nx = 1;", "Hook", "", "", "", "");
  TOvraSnippet* snippet = proc->Snippet();
  EXPECT_EQ(snippet->GetLanguage(), "JScript");
  EXPECT_EQ(snippet->GetScriptCode(), "x = 1;");
  EXPECT_EQ(snippet->GetFirstLine(), 1);
  snippet->SetCode("@language JScript\r\nX = 1;");
  EXPECT_EQ(snippet->GetCode(), "@language JScript\r\nX = 1;");
  EXPECT_EQ(snippet->GetScriptCode(), "X = 1;");
  snippet->SetCode("Result := 2");
  EXPECT_EQ(snippet->GetLanguage(), "OvraScript");
  EXPECT_TRUE(snippet->IsTransient());
  EXPECT_TRUE(snippet->GetReadOnly());
  TOvraProcObj::ReleaseProc(proc);
}

TEST(RaiseInvokeError, KeepsTheKindOfTheScriptException) {
  auto raise = [](HRESULT hr, std::uint32_t scode) {
    EXCEPINFO info;
    info.bstrDescription = BStr("went wrong");
    info.bstrSource = BStr("qvdesk");
    info.scode = static_cast<HRESULT>(scode);
    RaiseInvokeError(hr, info, true);
  };
  EXPECT_THROW(raise(DISP_E_EXCEPTION, 0x80000000u), CancelException);
  EXPECT_THROW(raise(DISP_E_EXCEPTION, 0x80000001u), EvaluateException);
  EXPECT_THROW(raise(DISP_E_EXCEPTION, 0x80000002u), OvraException);
  EXPECT_THROW(raise(DISP_E_EXCEPTION, 0x80000004u), ControlException);
  try {
    raise(DISP_E_EXCEPTION, 0x80004005u);
    FAIL();
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "went wrong");
    EXPECT_EQ(e.Source(), "qvdesk");
    EXPECT_EQ(e.ErrorCode(), E_FAIL);
  }
  try {
    raise(E_ACCESSDENIED, 0);
    FAIL();
  } catch (const EOleException&) {
    FAIL() << "a plain failure code is not an exception with information";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED);
  }
  try {
    raise(DISP_E_EXCEPTION, 0x80000000u);
  } catch (const CancelException& e) {
    EXPECT_EQ(e.Source(), "qvdesk");
  }
}

TEST(HostUtilities, ContainsOnlyChars) {
  EXPECT_TRUE(ContainsOnlyChars("", "0123456789"));
  EXPECT_TRUE(ContainsOnlyChars("2026", "0123456789"));
  EXPECT_FALSE(ContainsOnlyChars("20a6", "0123456789"));
  EXPECT_FALSE(ContainsOnlyChars("A", "a"));
}

TEST(HostUtilities, NewTableSymbolAddsAVariableOrNothing) {
  TSymbolTable table;
  TSymbol* first = NewTableSymbol(table, "Scratch", "Variant");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(table.Lookup(0, "scratch"), first);
  // The same name again cannot be made: nothing is added.
  EXPECT_EQ(NewTableSymbol(table, "SCRATCH", "Variant"), nullptr);
  EXPECT_EQ(table.Count(), 1u);
  first->Release();
}

}  // namespace
}  // namespace qv
