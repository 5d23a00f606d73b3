#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/safearray.h"
#include "platform/dbengine/dataset.h"
#include "platform/dbengine/field_values.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

struct TypeCase {
  const char* decl;
  TFieldType type;
  int size;
  Variant value;
  VARTYPE kind;
};

std::vector<TypeCase> Cases() {
  return {
      {"VARCHAR(20)", ftString, 20, Variant("Grüße, 東京 'x'"), VT_BSTR},
      {"CHAR(3)", ftFixedChar, 3, Variant("abc"), VT_BSTR},
      {"WIDESTRING(10)", ftWideString, 10, Variant("ü€"), VT_BSTR},
      {"TEXT", ftMemo, 0, Variant("line 1\r\nline 2\n\xE2\x9C\x93"), VT_BSTR},
      {"FMTMEMO", ftFmtMemo, 0, Variant("{\\rtf1 x}"), VT_BSTR},
      {"GUID", ftGuid, 38, Variant("{52EE47E2-BF0D-11D3-A513-00A0CC3DDCD3}"), VT_BSTR},
      {"SMALLINT", ftSmallint, 0, Variant(static_cast<short>(-1234)), VT_I2},
      {"INTEGER", ftInteger, 0, Variant(2147483647), VT_I4},
      {"WORD", ftWord, 0, Variant(65535), VT_I4},
      {"AUTOINC", ftAutoInc, 0, Variant(5), VT_I4},
      {"BIGINT", ftLargeint, 0, Variant(9007199254740993LL), VT_I8},
      {"BOOLEAN", ftBoolean, 0, Variant(true), VT_BOOL},
      {"DOUBLE", ftFloat, 0, Variant(3.141592653589793), VT_R8},
      {"MONEY", ftCurrency, 0, Variant(1234.56), VT_R8},
      {"NUMERIC(12,2)", ftBCD, 2, Variant(Currency::FromScaled(12345600)), VT_CY},
      {"DATE", ftDate, 0, Variant::FromDate(EncodeDate(2024, 2, 29)), VT_DATE},
      {"TIME", ftTime, 0, Variant::FromDate(EncodeTime(13, 45, 30, 250)), VT_DATE},
      {"DATETIME", ftDateTime, 0, Variant::FromDate(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 7))),
       VT_DATE},
      {"BINARY(8)", ftBytes, 8, BytesToVariant(Bytes({0, 1, 2, 3, 250, 251, 0, 255})), VT_ARRAY | VT_UI1},
      {"VARBINARY(16)", ftVarBytes, 16, BytesToVariant(Bytes({0, 0, 7})), VT_ARRAY | VT_UI1},
      {"BLOB", ftBlob, 0, BytesToVariant(Bytes({0, 'a', 0, 200})), VT_ARRAY | VT_UI1},
      {"GRAPHIC", ftGraphic, 0, BytesToVariant(Bytes({137, 'P', 'N', 'G'})), VT_ARRAY | VT_UI1},
      {"TYPEDBINARY", ftTypedBinary, 0, BytesToVariant(Bytes({1})), VT_ARRAY | VT_UI1},
  };
}

class FieldTypesTest : public testing_support::EngineTest {};

TEST_F(FieldTypesTest, EveryTypeRoundTripsWithItsValuesAndNulls) {
  for (const TypeCase& c : Cases()) {
    SCOPED_TRACE(c.decl);
    Exec("drop table if exists t");
    Exec(std::string("create table t (id integer primary key, v ") + c.decl + ")");
    auto insert = Query("insert into t (id, v) values (:id, :v)");
    insert->Prepare();
    insert->ParamByName("id").SetAsInteger(1);
    insert->ParamByName("v").SetDataType(c.type);
    insert->ParamByName("v").SetValue(c.value);
    insert->ExecSQL();
    insert->ParamByName("id").SetAsInteger(2);
    insert->ParamByName("v").Clear();
    insert->ExecSQL();

    auto q = Query("select v from t order by id");
    q->Open();
    const TField& field = q->Fields()[0];
    EXPECT_EQ(field.DataType(), c.type) << FieldTypeName(field.DataType());
    EXPECT_EQ(field.Size(), c.size);
    EXPECT_EQ(field.Value().vt(), c.kind);
    EXPECT_TRUE(SameFieldValue(field.Value(), c.value)) << field.AsString();
    q->Next();
    EXPECT_TRUE(field.IsNull());
    EXPECT_EQ(field.AsString(), "");
  }
}

TEST_F(FieldTypesTest, DatesAreStoredAsIsoTextAndReadFromNumbersToo) {
  Exec("create table d (a date, b datetime, c time)");
  auto insert = Query("insert into d values (:a, :b, :c)");
  insert->ParamByName("a").SetAsDate(EncodeDate(2001, 9, 11));
  insert->ParamByName("b").SetAsDateTime(EncodeDate(2001, 9, 11) + EncodeTime(8, 46, 0, 0));
  insert->ParamByName("c").SetAsTime(EncodeTime(23, 59, 59, 999));
  insert->ExecSQL();
  EXPECT_EQ(Scalar("select a || '|' || b || '|' || c from d").ToString(),
            "2001-09-11|2001-09-11 08:46:00|23:59:59.999");
  Exec("update d set b = 36000.5");
  EXPECT_EQ(Scalar("select b from d").date(), 36000.5);
}

TEST_F(FieldTypesTest, ValuesThatDoNotFitTheirTypeArriveAsStored) {
  Exec("create table loose (n integer, s smallint, d date)");
  Exec("insert into loose values ('not a number', 100000, 'someday')");
  Exec("insert into loose values (1099511627776, 7, '2020-01-02')");
  auto q = Query("select n, s, d from loose");
  q->Open();
  EXPECT_EQ(q->Fields()[0].Value().vt(), VT_BSTR);
  EXPECT_EQ(q->Fields()[0].AsString(), "not a number");
  EXPECT_EQ(q->Fields()[1].Value().vt(), VT_I8);
  EXPECT_EQ(q->Fields()[1].AsInteger(), 100000);
  EXPECT_EQ(q->Fields()[2].AsString(), "someday");
  q->Next();
  EXPECT_EQ(q->Fields()[0].Value().vt(), VT_I8);
  EXPECT_EQ(q->Fields()[0].AsLargeInt(), 1099511627776LL);
  EXPECT_EQ(q->Fields()[2].Value().vt(), VT_DATE);
}

TEST_F(FieldTypesTest, ExpressionsTakeTheKindOfTheirFirstValue) {
  auto q = Query("select 1 as i, 2.5 as f, 'x' as s, x'00ff' as b, null as n");
  q->Open();
  EXPECT_EQ(q->FieldDefs()[0].DataType, ftInteger);
  EXPECT_EQ(q->FieldDefs()[1].DataType, ftFloat);
  EXPECT_EQ(q->FieldDefs()[2].DataType, ftString);
  EXPECT_EQ(q->FieldDefs()[3].DataType, ftBlob);
  EXPECT_EQ(q->FieldDefs()[4].DataType, ftString);
  EXPECT_EQ(q->FieldByName("b").BlobSize(), 2);
}

// SQLite keeps declared types, dates and loose values its own way; blobs behave alike everywhere.
using FieldTypesOnBackends = testing_support::OnEveryBackend<FieldTypesTest>;

TEST_P(FieldTypesOnBackends, BlobsOfNothingAndOfTenMegabytesRoundTripThroughStreams) {
  Exec("create table files (id integer primary key, body blob, note " + Backend().memo_type + ")");
  std::string big(10 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  struct Sample {
    int id;
    std::string bytes;
  };
  for (const Sample& sample : {Sample{1, ""}, Sample{2, big}}) {
    TMemoryStream in;
    if (!sample.bytes.empty()) in.WriteBuffer(sample.bytes.data(), static_cast<std::int64_t>(sample.bytes.size()));
    auto insert = Query("insert into files (id, body, note) values (:id, :body, :note)");
    insert->ParamByName("id").SetAsInteger(sample.id);
    insert->ParamByName("body").LoadFromStream(in, ftBlob);
    // SQLite keeps any bytes in a text; servers want text there (no NUL bytes, valid UTF-8).
    TMemoryStream text;
    std::string letters = sample.bytes;
    for (char& c : letters) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
    if (!letters.empty()) text.WriteBuffer(letters.data(), static_cast<std::int64_t>(letters.size()));
    insert->ParamByName("note").LoadFromStream(OnSqlite() ? in : text, ftMemo);
    insert->ExecSQL();
  }
  auto q = Query("select id, body, note from files order by id");
  q->Open();
  for (const std::string& want : {std::string(), big}) {
    TMemoryStream out;
    q->FieldByName("body").SaveToStream(out);
    ASSERT_EQ(out.Size(), static_cast<std::int64_t>(want.size()));
    EXPECT_TRUE(want.empty() || std::memcmp(out.Memory(), want.data(), want.size()) == 0);
    EXPECT_FALSE(q->FieldByName("body").IsNull());  // an empty blob is not Null
    EXPECT_EQ(q->FieldByName("note").BlobSize(), static_cast<std::int64_t>(want.size()));
    q->Next();
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, FieldTypesOnBackends, ::testing::ValuesIn(testing_support::AllBackends()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv
