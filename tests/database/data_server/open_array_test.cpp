#include "database/data_server/open_array.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/database/data_server/error_capture.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using testing_support::TErrorCapture;

TEST(OpenArray, ColumnLimitHoldsAt31999WhenRowsAreMade) {
  EXPECT_NO_THROW(TOpenArray(4, {31999, 1}));
  try {
    TOpenArray array(4, {32000, 1});
    FAIL() << "32,000 columns were accepted";
  } catch (const EOpenArrayException& e) {
    EXPECT_STREQ(e.what(), "This version of OpenArray cannot have that many columns!");
  }
  // Without rows there is no row table to refuse.
  TOpenArray empty(4, {32000, 0});
  EXPECT_FALSE(empty.HasRowTable());
}

TEST(OpenArray, BadIndexesAreShownAndGiveNeutralResults) {
  TErrorCapture errors;
  TOpenArray array(8, {3, 2});
  array.SetData(1, 1, 42);
  EXPECT_EQ(array.GetData(0, 2), 0u);
  array.SetData(3, 0, 7);
  EXPECT_EQ(array.GetData(-1, 5), 0u);  // the row is tested first
  EXPECT_THAT(errors.Take(), ElementsAre("TOpenArray.GetData: Invalid row.", "TOpenArray.SetData: Invalid column.",
                                         "TOpenArray.GetData: Invalid row."));
  EXPECT_EQ(array.GetData(1, 1), 42u);
}

TEST(OpenArray, RemoveMovesTheBlockToTheEndWithItsContents) {
  TOpenArray array(8, {2, 3});
  for (int row = 0; row < 3; ++row) array.SetData(0, row, 100 + static_cast<TCell>(row));
  unsigned char* removed = array.RowBlock(0);
  array.Remove(0);
  EXPECT_EQ(array.RowCount(), 3);
  EXPECT_EQ(array.GetData(0, 0), 101u);
  EXPECT_EQ(array.GetData(0, 1), 102u);
  EXPECT_EQ(array.RowBlock(2), removed);
  EXPECT_EQ(array.GetData(0, 2), 100u);

  TErrorCapture errors;
  TOpenArray no_record(0, {0, 2});
  no_record.Remove(0);
  EXPECT_THAT(errors.Take(), ElementsAre("TOpenArray.Remove: Trying to remove empty record!"));
}

TEST(OpenArray, GrowingKeepsValuesAndZeroesWhatIsNew) {
  TOpenArray array(8, {2, 1});
  array.SetData(0, 0, 5);
  array.SetData(1, 0, 6);
  unsigned char* block = array.RowBlock(0);
  array.AddRows(2);
  EXPECT_EQ(array.RowCount(), 3);
  EXPECT_EQ(array.RowBlock(0), block) << "rows keep their identity across growth";
  EXPECT_EQ(array.GetData(1, 2), 0u);
  array.SetColumnCount(4);
  EXPECT_EQ(array.RecordBytes(), 32);
  EXPECT_EQ(array.GetData(0, 0), 5u);
  EXPECT_EQ(array.GetData(1, 0), 6u);
  EXPECT_EQ(array.GetData(3, 0), 0u);
  array.AddRows(0);
  EXPECT_EQ(array.RowCount(), 3);
  array.Clear();
  EXPECT_EQ(array.RowCount(), 0);
  array.AddRows(1);
  EXPECT_EQ(array.GetData(3, 0), 0u);
}

// Rows come from slabs: many rows of each record size (small slabs first, then slabs of the
// process's cache; a record too large for those has slabs of its own) keep their values when
// the table grows a row at a time, when rows are removed and when the column count changes; a
// store made after a store with values was freed starts with nothing but zeros.
TEST(OpenArray, RowsSpanningManySlabsKeepTheirValuesAndNewStoresStartEmpty) {
  struct TCase {
    int columns;
    int rows;
  };
  const TCase cases[] = {{1, 40000}, {3, 30000}, {2100, 300}};
  const auto value_of = [](int column, int row) {
    return static_cast<TCell>(row) * 4096 + static_cast<TCell>(column) + 1;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.columns);
    {
      TOpenArray array(8, {c.columns, 0});
      for (int row = 0; row < c.rows; ++row) {
        array.AddRows(1);
        for (int column = 0; column < c.columns; column += 7) array.SetData(column, row, value_of(column, row));
      }
      array.Remove(0);
      array.Remove(c.rows / 2);
      std::vector<int> order;
      for (int row = 1; row < c.rows; ++row)
        if (row != c.rows / 2 + 1) order.push_back(row);
      order.push_back(0);
      order.push_back(c.rows / 2 + 1);
      array.SetColumnCount(c.columns + 2);
      array.AddRows(c.rows / 3);
      ASSERT_EQ(array.RowCount(), c.rows + c.rows / 3);
      int wrong = 0;
      for (int row = 0; row < c.rows; ++row) {
        const int was = order[static_cast<std::size_t>(row)];
        for (int column = 0; column < c.columns; column += 7)
          wrong += array.GetData(column, row) != value_of(column, was);
        wrong += array.GetData(c.columns + 1, row) != 0;
      }
      for (int row = c.rows; row < array.RowCount(); ++row)
        for (int column = 0; column < c.columns + 2; ++column) wrong += array.GetData(column, row) != 0;
      array.SetColumnCount(1);
      for (int row = 0; row < c.rows; ++row)
        wrong += array.GetData(0, row) != value_of(0, order[static_cast<std::size_t>(row)]);
      EXPECT_EQ(wrong, 0);
      for (int row = 0; row < array.RowCount(); ++row) std::memset(array.RowBlock(row), 0xFF, 8);
    }
    TOpenArray fresh(8, {1, 0});
    fresh.AddRows(c.rows);
    TCellInfoArray flags(c.columns, c.rows);
    int set = 0;
    for (int row = 0; row < c.rows; ++row) {
      set += fresh.GetData(0, row) != 0;
      set += !flags.GetIsNull(c.columns - 1, row);
    }
    EXPECT_EQ(set, 0) << "a reused slab holds old values";
  }
}

TEST(BitArray, FlagsFillEachByteFromTheTop) {
  TBitArray bits(4, {3, 1});
  EXPECT_EQ(bits.RecordBytes(), 2);
  bits.SetFlagNumber(2, 0, true, 1);  // bit 9: byte 1, mask 64
  EXPECT_EQ(bits.RowBlock(0)[0], 0);
  EXPECT_EQ(bits.RowBlock(0)[1], 64);
  EXPECT_TRUE(bits.GetFlagNumber(2, 0, 1));
  bits.SetFlagNumber(2, 0, false, 1);
  EXPECT_EQ(bits.RowBlock(0)[1], 0);
}

TEST(BitArray, ChecksComeInOrderWithTheirTexts) {
  TErrorCapture errors;
  TBitArray no_rows(4, {5, 0});
  EXPECT_FALSE(no_rows.GetFlagNumber(0, 0, 0));
  TBitArray bits(4, {3, 2});
  EXPECT_FALSE(bits.GetFlagNumber(9, 9, 4));
  EXPECT_FALSE(bits.GetFlagNumber(0, 2, 0));
  EXPECT_FALSE(bits.GetFlagNumber(3, 0, 0));
  bits.SetFlagNumber(3, 0, true, 0);
  bits.SetFlagNumber(0, -1, true, 0);
  EXPECT_THAT(errors.Take(), ElementsAre("TBitArray.GetFlagNumber: Whoa! FRowList is nil!",
                                         "TBitArray.GetFlagNumber: 4 is too big (>= 4).",
                                         "TBitArray.GetFlagNumber: Whoa! Row is too large!",
                                         "TBitArray.GetFlagnumber: Whoa! Column is too large!",
                                         "TBitArray.SetFlagNumber: Whoa! Column is too large!",
                                         "TBitArray.SetFlagNumber: Whoa! Row is too large!"));
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 2; ++row) EXPECT_FALSE(bits.GetFlagNumber(column, row, 0));
}

TEST(CellInfoArray, FourIndependentFlagsPerCell) {
  TCellInfoArray flags(3, 1);
  EXPECT_TRUE(flags.GetIsNull(1, 0)) << "a new cell is null";
  flags.SetIsNull(1, 0, false);
  flags.SetPseudo(1, 0, true);
  flags.SetExtraMark(2, 0, true);
  EXPECT_FALSE(flags.GetIsNull(1, 0));
  EXPECT_FALSE(flags.GetModified(1, 0));
  EXPECT_TRUE(flags.GetPseudo(1, 0));
  EXPECT_TRUE(flags.GetIsNull(2, 0));
  EXPECT_TRUE(flags.GetExtraMark(2, 0));
  EXPECT_FALSE(flags.GetExtraMark(0, 0));
}

// A row's null flags written in one pass leave the row exactly as SetIsNull cell by cell does: the
// other three flags of every cell, the cells outside the range and those to keep stay as they
// were, whether the range starts on a byte's first or second cell and wherever it ends.
TEST(CellInfoArray, RowNullsWrittenInOnePassEqualSetIsNullCellByCell) {
  using S = TCellInfoArray::TNullState;
  const S n = TCellInfoArray::kSetNull, v = TCellInfoArray::kSetHasValue, k = TCellInfoArray::kKeepNull;
  struct TCase {
    const char* name;
    int first;
    std::vector<S> states;
  };
  const TCase cases[] = {
      {"one cell, the byte's second", 1, {v}},
      {"one cell, the byte's first", 2, {n}},
      {"from the second cell across bytes", 1, {v, n, k, v, n, v, k}},
      {"from the first cell, odd count", 0, {n, v, v, k, n}},
      {"every cell of the row", 0, {v, v, n, n, k, v, n, v, v}},
      {"nothing but cells to keep", 3, {k, k, k}},
  };
  constexpr int kColumns = 9;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every flag of every cell starts set, or every flag clear, or in a mixed pattern.
    for (const unsigned char start : {0xFFu, 0x00u, 0xA5u}) {
      TCellInfoArray one_pass(kColumns, 2), by_cell(kColumns, 2);
      for (TCellInfoArray* flags : {&one_pass, &by_cell})
        for (int row = 0; row < 2; ++row) std::memset(flags->RowBlock(row), start, flags->RecordBytes());
      one_pass.SetRowNulls(1, c.first, c.states.data(), static_cast<int>(c.states.size()));
      for (std::size_t i = 0; i < c.states.size(); ++i)
        if (c.states[i] != k) by_cell.SetIsNull(c.first + static_cast<int>(i), 1, c.states[i] == n);
      for (int row = 0; row < 2; ++row)
        EXPECT_EQ(std::memcmp(one_pass.RowBlock(row), by_cell.RowBlock(row), one_pass.RecordBytes()), 0)
            << "row " << row << ", start " << int{start};
      for (std::size_t i = 0; i < c.states.size(); ++i)
        if (c.states[i] != k) {
          EXPECT_EQ(one_pass.GetIsNull(c.first + static_cast<int>(i), 1), c.states[i] == n);
        }
    }
  }
  // A range past the row, or a bad row, is reported as SetIsNull reports it, cell by cell.
  TErrorCapture errors;
  TCellInfoArray flags(3, 1);
  const S states[] = {v, k, v};
  flags.SetRowNulls(0, 1, states, 3);
  flags.SetRowNulls(1, 0, states, 1);
  EXPECT_THAT(errors.Take(), ElementsAre("TBitArray.SetFlagNumber: Whoa! Column is too large!",
                                         "TBitArray.SetFlagNumber: Whoa! Row is too large!"));
  EXPECT_FALSE(flags.GetIsNull(1, 0)) << "the cells inside the row are written";
}

}  // namespace
}  // namespace qv
