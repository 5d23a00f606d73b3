/*
 * Runs the running object table, active objects, display-name parsing and file binding inside one
 * process, calling the same public functions a client would. Objects that carry a number, or a
 * document that notes how it was loaded, let a test tell which entry or path answered. The table
 * is shared by what runs in the process, so a test that registers an entry revokes its cookie
 * before it ends. Monikers come from parsed names, and equality of names, not of pointers, links
 * an entry to a later look-up.
 */
#include "platform/com/moniker.h"

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/com_object.h"
#include "tests/platform/com/own_registry.h"

namespace qv {
namespace {

// Stands for a running object whose tag tells which registration a look-up returned. It offers
// IPersist so that TagOf has an interface to ask for; the class id it gives carries no meaning in
// these tests.
class TRunningThing final : public TComObject<IPersist> {
public:
  explicit TRunningThing(int tag) : tag(tag) {}
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = GUID_NULL;
    return S_OK;
  }
  int tag;
};

// Answers -1 for a null object or one without IPersist, so a failed look-up shows as a wrong tag
// instead of a crash.
int TagOf(IUnknown* object) {
  ComPtr<IPersist> persist;
  if (!object || FAILED(object->QueryInterface(IPersist::kIID, persist.PutVoid()))) return -1;
  // The cast is unchecked: it holds because the tests pass objects made as TRunningThing. Another
  // class with IPersist, such as TDocument, must not be passed here.
  return static_cast<TRunningThing*>(persist.Get())->tag;
}

ComPtr<IMoniker> Parse(std::string_view name, HRESULT* hr_out = nullptr, ULONG* eaten_out = nullptr) {
  ComPtr<IMoniker> moniker;
  // Starts at a value no case expects, so a parse that fails without writing the count shows up
  // where 0 is required.
  ULONG eaten = 99;
  const HRESULT hr = MkParseDisplayName(nullptr, name, &eaten, moniker.Put());
  if (hr_out) *hr_out = hr;
  if (eaten_out) *eaten_out = eaten;
  return moniker;
}

std::string DisplayName(IMoniker* moniker) {
  std::string name;
  EXPECT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), S_OK);
  return name;
}

constexpr CLSID kAppClsid = MakeGuid("{6E0B7C51-1F2A-4D3B-8C4D-5E6F708192A3}");

TEST(RunningObjectTable, EntriesAreFoundByNameNewestFirstAndGoWithTheirCookie) {
  ComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, table.Put()), S_OK);
  ComPtr<IMoniker> name = Parse("!Ledger.Document");
  ASSERT_TRUE(name);
  // S_FALSE is a success code, so the tests compare the exact result; SUCCEEDED would take "not
  // running" for "running".
  EXPECT_EQ(table->IsRunning(name.Get()), S_FALSE);

  DWORD first = 0, second = 0;
  // The object is a temporary whose own reference goes at the end of this statement. The look-ups
  // below still reach it, so the test relies on the table holding a reference of its own.
  EXPECT_EQ(table->Register(0, MakeComObject<TRunningThing>(1).Get(), name.Get(), &first), S_OK);
  // Item names compare without regard to case; a second entry of a name is registered too.
  EXPECT_EQ(table->Register(0, MakeComObject<TRunningThing>(2).Get(), Parse("!LEDGER.document").Get(), &second),
            MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(table->IsRunning(name.Get()), S_OK);
  EXPECT_EQ(name->IsRunning(nullptr, nullptr, nullptr), S_OK);

  ComPtr<IUnknown> found;
  ASSERT_EQ(table->GetObject(name.Get(), found.Put()), S_OK);
  EXPECT_EQ(TagOf(found.Get()), 2) << "the most recent entry wins";

  // Bound through the moniker, the object is kept by the bind context.
  ComPtr<IBindCtx> context;
  ASSERT_EQ(CreateBindCtx(0, context.Put()), S_OK);
  ComPtr<IPersist> bound;
  ASSERT_EQ(name->BindToObject(context.Get(), nullptr, IPersist::kIID, bound.PutVoid()), S_OK);
  EXPECT_EQ(TagOf(bound.Get()), 2);

  // The enumeration lists both, oldest first.
  ComPtr<IEnumMoniker> names;
  ASSERT_EQ(table->EnumRunning(names.Put()), S_OK);
  IMoniker* listed[8] = {};
  ULONG fetched = 0;
  std::vector<std::string> display;
  // Next answers S_OK only when all 8 slots were filled. With two entries it gives S_FALSE and
  // fetched = 2, so the test of fetched lets that last, partial batch through, and the break below
  // then ends the loop.
  while (names->Next(8, listed, &fetched) == S_OK || fetched) {
    for (ULONG i = 0; i < fetched; ++i) {
      display.push_back(DisplayName(listed[i]));
      // Each moniker handed out by Next carries a reference that belongs to the caller.
      listed[i]->Release();
    }
    if (fetched < 8) break;
  }
  // Looks the names up instead of expecting fixed positions, so further entries in the table would
  // not disturb the test. Both must be found before their order means anything.
  auto first_at = std::find(display.begin(), display.end(), "!Ledger.Document");
  auto second_at = std::find(display.begin(), display.end(), "!LEDGER.document");
  ASSERT_NE(first_at, display.end());
  ASSERT_NE(second_at, display.end());
  EXPECT_LT(first_at, second_at);

  // A half day is exact in binary, so the value can come back unchanged. The variable is set to 0
  // before the read, which leaves the table as the one source of the 46000.5 checked below.
  TDateTime when = 46000.5;
  EXPECT_EQ(table->NoteChangeTime(second, &when), S_OK);
  when = 0;
  // Asked by name while both entries exist, the table answers with the time noted for the newer
  // one; the older was given none.
  EXPECT_EQ(table->GetTimeOfLastChange(name.Get(), &when), S_OK);
  EXPECT_DOUBLE_EQ(when, 46000.5);

  EXPECT_EQ(table->Revoke(second), S_OK);
  found = nullptr;
  ASSERT_EQ(table->GetObject(name.Get(), found.Put()), S_OK);
  EXPECT_EQ(TagOf(found.Get()), 1) << "the older entry answers once the newer is gone";
  EXPECT_EQ(table->Revoke(second), E_INVALIDARG) << "a revoked cookie";
  EXPECT_EQ(table->Revoke(first), S_OK);
  // With both entries gone the table itself says MK_E_UNAVAILABLE, while binding through the item
  // moniker turns the same state into MK_E_NOOBJECT. Callers have to expect a different code from
  // each.
  EXPECT_EQ(table->GetObject(name.Get(), found.Put()), MK_E_UNAVAILABLE);
  EXPECT_EQ(name->BindToObject(nullptr, nullptr, IPersist::kIID, bound.PutVoid()), MK_E_NOOBJECT);
  EXPECT_EQ(table->NoteChangeTime(first, &when), E_INVALIDARG);
}

TEST(RunningObjectTable, ActiveObjectsAreFoundByClassTheNewestFirst) {
  // A non-null value that points at nothing: the check after the call proves that a failed look-up
  // writes null, so a caller is not left with a stale pointer.
  IUnknown* none = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(GetActiveObject(kAppClsid, nullptr, &none), MK_E_UNAVAILABLE);
  EXPECT_EQ(none, nullptr);

  DWORD session1 = 0, session2 = 0;
  ASSERT_EQ(RegisterActiveObject(MakeComObject<TRunningThing>(1).Get(), kAppClsid, ACTIVEOBJECT_STRONG, &session1),
            S_OK);
  // This object is a temporary too. It still answers below, so the test expects even a weak entry
  // to keep its object alive until it is revoked.
  ASSERT_EQ(RegisterActiveObject(MakeComObject<TRunningThing>(2).Get(), kAppClsid, ACTIVEOBJECT_WEAK, &session2), S_OK);
  ComPtr<IUnknown> active;
  ASSERT_EQ(GetActiveObject(kAppClsid, nullptr, active.Put()), S_OK);
  EXPECT_EQ(TagOf(active.Get()), 2);

  // The entry's name is "!" + the class in registry form, whatever its case.
  std::string lower = "!" + GuidToString(kAppClsid);
  // tolower is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, table.Put()), S_OK);
  EXPECT_EQ(table->IsRunning(Parse(lower).Get()), S_OK);

  EXPECT_EQ(RevokeActiveObject(session2, nullptr), S_OK);
  ASSERT_EQ(GetActiveObject(kAppClsid, nullptr, active.Put()), S_OK);
  EXPECT_EQ(TagOf(active.Get()), 1);
  EXPECT_EQ(RevokeActiveObject(session2, nullptr), E_INVALIDARG);
  EXPECT_EQ(RevokeActiveObject(session1, nullptr), S_OK);
  EXPECT_EQ(GetActiveObject(kAppClsid, nullptr, active.Put()), MK_E_UNAVAILABLE);

  DWORD cookie = 0;
  // Flags of 0 are accepted elsewhere, so the first call is refused for its null object. The
  // second has a valid object and is refused for flags that are neither strong nor weak.
  EXPECT_EQ(RegisterActiveObject(nullptr, kAppClsid, 0, &cookie), E_INVALIDARG);
  EXPECT_EQ(RegisterActiveObject(MakeComObject<TRunningThing>(3).Get(), kAppClsid, 0x10, &cookie), E_INVALIDARG);
}

TEST(RunningObjectTable, DisplayNamesAreRunningObjectNamesOrAbsolutePaths) {
  struct Case {
    std::string_view name;
    HRESULT hr;
    DWORD kind;
  };
  // The names with a NUL inside need their length spelled out: "/tmp/a\0b" is 8 bytes, and a plain
  // literal would stop at the NUL and become the valid path "/tmp/a".
  const Case cases[] = {
      {"!{6E0B7C51-1F2A-4D3B-8C4D-5E6F708192A3}", S_OK, MKSYS_ITEMMONIKER},
      {"!Quorvia.Application", S_OK, MKSYS_ITEMMONIKER},
      {"/home/clerk/matters/2026-17.qvd", S_OK, MKSYS_FILEMONIKER},
      {"", MK_E_SYNTAX, MKSYS_NONE},
      {"!", MK_E_SYNTAX, MKSYS_NONE},
      {"matters/2026-17.qvd", MK_E_SYNTAX, MKSYS_NONE},
      {"Quorvia.Application", MK_E_SYNTAX, MKSYS_NONE},
      {std::string_view("/tmp/a\0b", 8), MK_E_SYNTAX, MKSYS_NONE},
      {std::string_view("!a\0b", 4), MK_E_SYNTAX, MKSYS_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    HRESULT hr = S_OK;
    ULONG eaten = 0;
    ComPtr<IMoniker> moniker = Parse(c.name, &hr, &eaten);
    EXPECT_EQ(hr, c.hr);
    // The expected code picks the branch, so a parse that wrongly succeeds is still held to the
    // rules of a failure: no moniker and nothing eaten.
    if (FAILED(c.hr)) {
      EXPECT_FALSE(moniker);
      EXPECT_EQ(eaten, 0u);
      continue;
    }
    ASSERT_TRUE(moniker);
    // A name is taken whole or not at all; "!Quorvia.Application" must report all 20 characters.
    EXPECT_EQ(eaten, c.name.size());
    DWORD kind = 0;
    EXPECT_EQ(moniker->IsSystemMoniker(&kind), S_OK);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(DisplayName(moniker.Get()), c.name);
  }
  // Paths compare exactly, item names without regard to case.
  EXPECT_EQ(Parse("/a/B.qvd")->IsEqual(Parse("/a/b.qvd").Get()), S_FALSE);
  EXPECT_EQ(Parse("!Abc")->IsEqual(Parse("!aBC").Get()), S_OK);
  DWORD h1 = 0, h2 = 0;
  // Names that compare equal must hash equal, or a table keyed by the hash would miss an entry
  // whose name differs in case.
  Parse("!Abc")->Hash(&h1);
  Parse("!aBC")->Hash(&h2);
  EXPECT_EQ(h1, h2);
}

// A document class opened from files through IPersistFile.
constexpr CLSID kDocumentClsid = MakeGuid("{0C3E5A71-9B2D-4E6F-8A10-2B3C4D5E6F70}");

// Load reads nothing from disk; it notes the path and mode, and GetCurFile returns them joined as
// "path|mode". One string thus shows both what was opened and how, and the file need not exist.
class TDocument final : public TComObject<IPersistFile> {
public:
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = kDocumentClsid;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(std::string_view file, DWORD mode) override {
    file_ = std::string(file);
    mode_ = mode;
    return S_OK;
  }
  HRESULT Save(std::string_view, bool) override { return E_NOTIMPL; }
  HRESULT SaveCompleted(std::string_view) override { return S_OK; }
  HRESULT GetCurFile(std::string* file) override {
    *file = file_ + "|" + std::to_string(mode_);
    return S_OK;
  }

private:
  std::string file_;
  DWORD mode_ = 0;
};

class TDocumentFactory final : public TComObject<IClassFactory> {
public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // The temporary gives up its reference at the end of the statement, leaving the caller with
    // the one QueryInterface added. If the interface is refused, the document is freed here.
    return MakeComObject<TDocument>()->QueryInterface(iid, object);
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

TEST(RunningObjectTable, AFileBindsToWhatRunsUnderItsPathElseToTheClassOfItsExtension) {
  // Has to come before the extension is written below, which would otherwise land in the folder
  // shared with tests running in parallel.
  testing_support::UseOwnRegistry();
  DWORD class_cookie = 0;
  // Registers the factory in this process, so that the class found through the extension can be
  // created without a server program.
  ASSERT_EQ(CoRegisterClassObject(kDocumentClsid, MakeComObject<TDocumentFactory>().Get(), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &class_cookie),
            S_OK);
  class_registry::WriteValue(".qvdoc", "", GuidToString(kDocumentClsid));

  const std::string path = "/home/clerk/matters/lease.qvdoc";
  ComPtr<IMoniker> file = Parse(path);
  ASSERT_TRUE(file);
  CLSID clsid{};
  EXPECT_EQ(GetClassFile(path, &clsid), S_OK);
  EXPECT_EQ(clsid, kDocumentClsid);

  ComPtr<IBindCtx> context;
  ASSERT_EQ(CreateBindCtx(0, context.Put()), S_OK);
  BIND_OPTS options;
  // The mode travels in the bind context, and has to be set before the bind for Load to receive
  // it.
  options.grfMode = STGM_READ;
  context->SetBindOptions(&options);
  ComPtr<IPersistFile> opened;
  ASSERT_EQ(file->BindToObject(context.Get(), nullptr, IPersistFile::kIID, opened.PutVoid()), S_OK);
  std::string current;
  opened->GetCurFile(&current);
  EXPECT_EQ(current, path + "|" + std::to_string(STGM_READ)) << "loaded from the file with the context's mode";

  // Once an object runs under the path, binding answers it.
  ComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, table.Put()), S_OK);
  DWORD running_cookie = 0;
  ASSERT_EQ(table->Register(0, opened.Get(), file.Get(), &running_cookie), S_OK);
  ComPtr<IPersistFile> again;
  // A freshly parsed moniker without a bind context finds the entry, so the match is by equal
  // path. The pointer check below proves that no second document was loaded.
  ASSERT_EQ(Parse(path)->BindToObject(nullptr, nullptr, IPersistFile::kIID, again.PutVoid()), S_OK);
  EXPECT_EQ(again.Get(), opened.Get());
  EXPECT_EQ(table->Revoke(running_cookie), S_OK);

  ComPtr<IUnknown> none;
  EXPECT_EQ(Parse("/home/clerk/notes.unknownext")->BindToObject(nullptr, nullptr, IUnknown::kIID, none.PutVoid()),
            MK_E_INVALIDEXTENSION);
  EXPECT_EQ(GetClassFile("/home/clerk/README", &clsid), MK_E_INVALIDEXTENSION);
  EXPECT_EQ(GetClassFile("/home/clerk.d/README", &clsid), MK_E_INVALIDEXTENSION)
      << "a dot in a folder name is no extension";
  EXPECT_EQ(CoRevokeClassObject(class_cookie), S_OK);
}

}  // namespace
}  // namespace qv
