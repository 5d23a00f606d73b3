// The document-management search against a retrieve form registered under its ProgID in the
// test registry: a form that records every call by dispatch id.

#include "reports/office/docs_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_registry_access.h"
#include "platform/com/com_object.h"
#include "platform/com/com_server.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"

namespace qv {
namespace {

constexpr CLSID kFormClass = MakeGuid("{7A3D2C1B-5E4F-4A6B-8C9D-0E1F2A3B4C5D}");

// One search hit. Its four values fill the four rows of a column in the result array, in the order
// of these members.
struct TFoundDocument {
  std::int32_t number;
  std::string name, second, third;
};

// What the forms of a test share: the documents a search finds and what was asked.
struct TDocsSystem {
  std::vector<TFoundDocument> found;
  std::vector<std::string> searches;  // "8:text" or "9:text"
  int forms_made = 0;
  int list_reads = 0;
  int item_reads = 0;
};

// Late-bound base for the list and item objects: names are not resolved, so a caller has to use
// fixed dispatch ids.
class TDispatchDouble : public TComObject<IDispatch> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
};

class TItem final : public TDispatchDouble {
public:
  TItem(std::shared_ptr<TDocsSystem> system, std::size_t index) : system_(std::move(system)), index_(index) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant* result, EXCEPINFO*, UINT*) override {
    const TFoundDocument& document = system_->found.at(index_);
    // Ids 3, 0, 4 and 7 supply rows 0 to 3 of the result array. Any other id is refused, so a
    // search that asks for the wrong member fails visibly.
    switch (id) {
      case 3: *result = Variant(document.number); return S_OK;
      case 0: *result = Variant(document.name); return S_OK;
      case 4: *result = Variant(document.second); return S_OK;
      case 7: *result = Variant(document.third); return S_OK;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

private:
  std::shared_ptr<TDocsSystem> system_;
  std::size_t index_;
};

class TList final : public TDispatchDouble {
public:
  explicit TList(std::shared_ptr<TDocsSystem> system) : system_(std::move(system)) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    if (id != 0 || !params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    const std::int32_t index = params->rgvarg[0].ToInt();
    // The list counts from 1 as automation collections commonly do, while the vector counts from
    // 0, hence the index - 1 passed to the item.
    if (index < 1 || static_cast<std::size_t>(index) > system_->found.size()) return DISP_E_BADINDEX;
    ++system_->item_reads;
    *result = Variant(static_cast<IDispatch*>(MakeComObject<TItem>(system_, index - 1).Get()));
    return S_OK;
  }

private:
  std::shared_ptr<TDocsSystem> system_;
};

// Stands in for the retrieve form. Ids 8 and 9 run the two kinds of search, 3 gives the number of
// hits and 4 the list; the counts and search texts go to the shared TDocsSystem, so they survive
// the form itself.
class TForm final : public TComObject<IDocsQuickRetrieveForm> {
public:
  explicit TForm(std::shared_ptr<TDocsSystem> system) : system_(std::move(system)) { ++system_->forms_made; }
  bool dead = false;
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant* result, EXCEPINFO*, UINT*) override {
    // Answers as a lost server would, before anything is recorded, so a search sent to a dead form
    // leaves no trace in searches.
    if (dead) return RPC_E_DISCONNECTED;
    switch (id) {
      case 6: *result = Variant("LEGAL"); return S_OK;
      case 8:
      case 9:
        if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        // The id in front of the text shows which kind of search was made: PCDocsQBE arrives as 8
        // and PCDocsQuick as 9.
        system_->searches.push_back(std::to_string(id) + ":" + params->rgvarg[0].ToString());
        *result = Variant(true);
        return S_OK;
      case 3: *result = Variant(static_cast<std::int32_t>(system_->found.size())); return S_OK;
      case 4:
        ++system_->list_reads;
        *result = Variant(static_cast<IDispatch*>(MakeComObject<TList>(system_).Get()));
        return S_OK;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

private:
  std::shared_ptr<TDocsSystem> system_;
};

// Makes the retrieve form creatable through COM for the length of one test: the ProgID leads to
// kFormClass, and the registered factory builds a TForm for each request. The forms are also kept
// in forms_, so a test can reach into one that the search code is using.
class DocsSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The search code keeps its form between calls. One left from earlier would be reused here and
    // would report to another TDocsSystem.
    PCDocsReleaseForm();
    class_registry::WriteValue(std::string(kDocsRetrieveFormProgId) + "\\CLSID", "", GuidToString(kFormClass));
    // Local copies let the factory's lambda capture just these two values and not the fixture.
    std::shared_ptr<TDocsSystem> system = system_;
    std::vector<ComPtr<TForm>>* forms = &forms_;
    factory_ = MakeComObject<TComObjectFactory>(kFormClass, kDocsRetrieveFormProgId, "retrieve form", [system, forms] {
      ComPtr<TForm> form = MakeComObject<TForm>(system);
      forms->push_back(form);
      ComPtr<IUnknown> unknown;
      form->QueryInterface(IUnknown::kIID, unknown.PutVoid());
      return unknown;
    });
    // The cookie is needed to revoke the class again in TearDown.
    ASSERT_EQ(CoRegisterClassObject(kFormClass, static_cast<IClassFactory*>(factory_.Get()), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
  }
  void TearDown() override {
    // Drops the kept form before the class goes away, so the next test begins with neither.
    PCDocsReleaseForm();
    CoRevokeClassObject(cookie_);
  }

  std::shared_ptr<TDocsSystem> system_ = std::make_shared<TDocsSystem>();
  std::vector<ComPtr<TForm>> forms_;
  ComPtr<TComObjectFactory> factory_;
  DWORD cookie_ = 0;
};

TEST_F(DocsSearchTest, TwoSearchesShareOneFormAndNoResultIsEmpty) {
  // found is empty here, so both searches run and are recorded but have nothing to return.
  EXPECT_TRUE(PCDocsQBE("client = Acme").IsEmpty()) << "no result gives an empty value, not an empty array";
  EXPECT_TRUE(PCDocsQuick("Acme").IsEmpty());
  EXPECT_EQ(system_->forms_made, 1);
  EXPECT_EQ(system_->searches, (std::vector<std::string>{"8:client = Acme", "9:Acme"}));
}

TEST_F(DocsSearchTest, ADeadFormIsReplacedOnce) {
  // Creates the form ahead of any search, so that the test can mark it dead before its first use.
  PCDocsEnsureForm();
  ASSERT_EQ(forms_.size(), 1u);
  forms_[0]->dead = true;
  PCDocsQuick("Ray");
  EXPECT_EQ(system_->forms_made, 2);
  // A single entry also shows that the search was not recorded twice when it was repeated on the
  // new form.
  EXPECT_EQ(system_->searches, std::vector<std::string>{"9:Ray"}) << "the search went to the new form";
  PCDocsQuick("Ray");
  EXPECT_EQ(system_->forms_made, 2) << "the new form answers and is kept";
}

TEST_F(DocsSearchTest, TwoResultsGiveTheFourRowArrayReadAfreshPerValue) {
  system_->found = {{1001, "Engagement letter", "LEGAL", "Bo"}, {1002, "Petition", "ARCHIVE", "Ann"}};
  const Variant result = PCDocsQBE("x");
  ASSERT_TRUE(result.IsArray());
  const SafeArray& array = *result.parray();
  ASSERT_EQ(array.Dims(), 2u);
  // Starting at -1, a value no bound should have, shows that the calls really wrote their results.
  LONG low = -1, high = -1;
  array.GetLBound(1, low);
  array.GetUBound(1, high);
  // The first dimension is the four values of a document and the second is the documents, so the
  // array is indexed [value, document].
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 3));
  array.GetLBound(2, low);
  array.GetUBound(2, high);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 1));
  const auto at = [&array](LONG row, LONG column) {
    Variant value;
    const LONG indices[2] = {row, column};
    EXPECT_EQ(array.GetElement(indices, value), S_OK);
    return value;
  };
  EXPECT_EQ(at(0, 0).vt(), VT_I4);
  EXPECT_EQ(at(0, 0).ToInt(), 1001);
  EXPECT_EQ(at(1, 0).ToString(), "Engagement letter");
  EXPECT_EQ(at(2, 0).ToString(), "LEGAL");
  EXPECT_EQ(at(3, 0).ToString(), "Bo");
  EXPECT_EQ(at(0, 1).ToInt(), 1002);
  EXPECT_EQ(at(1, 1).ToString(), "Petition");
  EXPECT_EQ(at(2, 1).ToString(), "ARCHIVE");
  EXPECT_EQ(at(3, 1).ToString(), "Ann");
  // Two documents with four values each make eight reads of the list, and each of those asks for
  // one item.
  EXPECT_EQ(system_->list_reads, 8) << "the list is fetched for every value";
  EXPECT_EQ(system_->item_reads, 8);
}

// Uses no fixture, so no factory is registered.
TEST(DocsSearchWithoutSystemTest, ASearchFailsWithTheClassLookupsError) {
  PCDocsReleaseForm();
  // The fixture's TearDown revokes the class but leaves the ProgID key in the registry, so the key
  // has to be removed here for the lookup to fail.
  class_registry::DeleteKey(kDocsRetrieveFormProgId);
  try {
    PCDocsQBE("x");
    FAIL() << "no class is registered";
  } catch (const EOleSysError& error) {
    // The error must carry the code of the failed ProgID lookup, which a mere check for the
    // exception type would not show.
    EXPECT_EQ(error.ErrorCode(), CO_E_CLASSSTRING);
  }
}

}  // namespace
}  // namespace qv
