#include "foundation/hash_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/rtl/text.h"

namespace qv {
namespace {

// Hashes the key's text form masked by the bucket count, as the program's tables do.
class TTextHashTable : public TCustomHashTable {
public:
  using TCustomHashTable::TCustomHashTable;

protected:
  std::int32_t Hash(const Variant& key) override {
    const std::string text = key.IsNull() ? std::string() : key.ToString();
    return static_cast<std::int32_t>(HashText(text) & static_cast<std::size_t>(BucketCount() - 1));
  }
};

// Puts every key in one bucket (or in the bucket it is told), so that keys meet in a chain.
class TFixedHashTable : public TCustomHashTable {
public:
  explicit TFixedHashTable(std::int32_t bucket_count, std::int32_t bucket = 0)
      : TCustomHashTable(bucket_count), bucket_(bucket) {}

protected:
  std::int32_t Hash(const Variant&) override { return bucket_; }

private:
  std::int32_t bucket_;
};

std::vector<std::string> Order(const TCustomHashTable& table) {
  std::vector<std::string> keys;
  for (const THashItem* item = table.First(); item; item = item->NextInTable()) keys.push_back(item->Key().ToString());
  return keys;
}

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EHashError& e) {
    return e.what();
  }
  return "no error";
}

TEST(HashTable, BitCountIsTheSmallestPowerAboveTheBucketCount) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0},   {1, 1},   {2, 2},     {3, 2},
                                                         {255, 8}, {256, 9}, {1000, 10}, {INT_MAX, 31}};
  for (const auto& [buckets, bits] : cases) EXPECT_EQ(TFixedHashTable(buckets).BitCount(), bits) << buckets;
  EXPECT_THROW(TFixedHashTable(-1), EInvalidArgument);
}

TEST(HashTable, StoresReplacesAndRemovesValues) {
  TTextHashTable table(256);
  EXPECT_FALSE(table.Exists("a"));
  EXPECT_EQ(ErrorOf([&] { table.GetValue("a"); }), "Hash key not found");
  EXPECT_EQ(ErrorOf([&] { table.Remove("a"); }), "Hash key not found");

  table.Add("a", 1);
  table.SetValue("b", "two");
  table.SetValue("b", 2.5);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table.GetValue("b").dblVal(), 2.5);

  EXPECT_EQ(ErrorOf([&] { table.Add("a", 99); }), "Hash key already exists");
  EXPECT_EQ(table.GetValue("a").lVal(), 1);
  EXPECT_EQ(table.Count(), 2);

  table.Remove("a");
  EXPECT_FALSE(table.Exists("a"));
  EXPECT_EQ(table.Count(), 1);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.First(), nullptr);
  table.Add("a", 3);  // the bucket array is made again
  EXPECT_EQ(table.GetValue("a").lVal(), 3);
}

TEST(HashTable, ItemListRunsFromNewestToOldest) {
  TTextHashTable table(4);
  for (const char* key : {"a", "b", "c"}) table.Add(key, 0);
  EXPECT_EQ(Order(table), (std::vector<std::string>{"c", "b", "a"}));
  table.Remove("b");
  EXPECT_EQ(Order(table), (std::vector<std::string>{"c", "a"}));
  table.Remove("c");
  EXPECT_EQ(Order(table), (std::vector<std::string>{"a"}));
  table.SetValue("a", 1);  // replacing keeps the place
  table.Add("d", 0);
  EXPECT_EQ(Order(table), (std::vector<std::string>{"d", "a"}));
}

TEST(HashTable, ChainsSurviveRemovalsAnywhere) {
  TTextHashTable table(16);
  for (int i = 0; i < 1000; ++i) table.Add(i, i * 2);
  for (int i = 0; i < 1000; i += 2) table.Remove(i);
  EXPECT_EQ(table.Count(), 500);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(table.Exists(i), i % 2 == 1) << i;
    if (i % 2 == 1) {
      ASSERT_EQ(table.GetValue(i).lVal(), i * 2);
    }
  }
  EXPECT_EQ(Order(table).size(), 500u);
  EXPECT_EQ(Order(table).front(), "999");
}

TEST(HashTable, KeysMeetByVariantEquality) {
  struct Case {
    const char* name;
    Variant stored;
    Variant searched;
    bool equal;
  } const cases[] = {
      {"integer 1 and float 1.0", Variant(1), Variant(1.0), true},
      {"float 1.0 and integer 1", Variant(1.0), Variant(1), true},
      {"byte and Int64", Variant(static_cast<unsigned char>(7)), Variant(7LL), true},
      {"text and the number it holds", Variant("12"), Variant(12), true},
      {"number and the text of it", Variant(12), Variant("12"), true},
      {"texts compare exactly", Variant("Key"), Variant("key"), false},
      {"equal texts", Variant("key"), Variant("key"), true},
      {"Null and Null", Variant::Null(), Variant::Null(), true},
      {"Null and 0", Variant::Null(), Variant(0), false},
      {"0 and Null", Variant(0), Variant::Null(), false},
      {"1.5 and 1", Variant(1.5), Variant(1), false},
      {"integer 2 and the text 1.5", Variant(2), Variant("1.5"), false},
      {"the text 2.4 and integer 2", Variant("2.4"), Variant(2), false},
      {"byte 2 and the text 1.6", Variant(static_cast<unsigned char>(2)), Variant("1.6"), false},
      {"float 1.5 and the text 1.5", Variant(1.5), Variant("1.5"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFixedHashTable table(1);
    table.Add(c.stored, "value");
    EXPECT_EQ(table.Exists(c.searched), c.equal);
    if (c.equal) {
      EXPECT_EQ(ErrorOf([&] { table.Add(c.searched, 0); }), "Hash key already exists");
    }
  }

  // Through the text hash too: 1 and 1.0 have the same text and so the same bucket.
  TTextHashTable table(256);
  table.Add(1.0, "float");
  EXPECT_EQ(ErrorOf([&] { table.Add(1, "integer"); }), "Hash key already exists");
  EXPECT_EQ(table.GetValue(1).ToString(), "float");
}

TEST(HashTable, KeysAndValuesPassedByReferenceAreStoredAsValues) {
  TTextHashTable table(16);
  {
    Variant key("key");
    Variant value(42);
    table.Add(Variant::ByRef(&key), Variant::ByRef(&value));
    key = "changed";
    value = 0;
  }
  ASSERT_NE(table.First(), nullptr);
  EXPECT_EQ(table.First()->Key().vt(), VT_BSTR);
  EXPECT_EQ(table.GetValue("key").lVal(), 42);
  {
    Variant replacement(7);
    table.SetValue("key", Variant::ByRef(&replacement));
  }
  EXPECT_EQ(table.GetValue("key").vt(), VT_I4);
  EXPECT_EQ(table.GetValue("key").lVal(), 7);
}

TEST(HashTable, IncomparableKeysRaiseTheConversionError) {
  TFixedHashTable table(1);
  table.Add(5, 0);
  EXPECT_THROW(table.Exists("abc"), EVariantError);
  EXPECT_EQ(table.Count(), 1);
}

TEST(HashTable, HashOutsideTheBucketsIsRefused) {
  for (const std::int32_t bucket : {-1, 8}) {
    TFixedHashTable table(8, bucket);
    for (const auto& action : std::vector<std::function<void()>>{
             [&] { table.Add("a", 1); }, [&] { table.Exists("a"); }, [&] { table.GetValue("a"); },
             [&] { table.SetValue("a", 1); }, [&] { table.Remove("a"); }})
      EXPECT_EQ(ErrorOf(action), "Bucket index out of bounds") << bucket;
    EXPECT_EQ(table.Count(), 0);
  }
  TFixedHashTable none(0);
  EXPECT_EQ(ErrorOf([&] { none.Add("a", 1); }), "Bucket index out of bounds");
}

}  // namespace
}  // namespace qv
