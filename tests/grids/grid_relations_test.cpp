// Relation setup from a relation-type table, and the detail image.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::OnEveryBackend;

// Fills a relation grid from a table of rules and checks which rows it gains, then checks when a
// grid writes its detail image. RelationGrid prepares the tables, data sets and hook and opens the
// grid, so a relation test calls it before anything else. RelationSetupByObjectType then adds
// rows, and the tests read the result through Types, the records' status bits and the fixture's
// log, where the setup hook leaves its mark. The image test needs none of this and uses the grid
// from OpenGrid.
class GridRelationsTest : public OnEveryBackend<GridFixture> {
protected:
  // The relation-type table with its rules, data set 1400007 over it, and a relation grid of
  // object kind 7 under header objects of kind 5 over one stored relation of type 11.
  TGridManager& RelationGrid(const std::string& rules_sql = "select * from relation_rule") {
    Exec(
        "CREATE TABLE relation_rule (rule_key INTEGER NOT NULL PRIMARY KEY, object1_kind INTEGER, "
        "object1_type_key INTEGER, object2_kind INTEGER, object2_type_key INTEGER, relation2_type_key INTEGER, "
        "required_flag VARCHAR(4))");
    // For kind 5, type 3 and grid kind 7, rules 2 and 3 should each add a row. Rule 3 has a NULL
    // type, which matches type 3 as well, and its lower-case 'y' counts like 'Y'.
    const char* rules[] = {
        "1, 5, 0, 7, NULL, 11, 'Y'",     // already held by the stored relation
        "2, 5, 3, 7, NULL, 12, 'O'",     // for type 3: important
        "3, 5, NULL, 7, NULL, 13, 'y'",  // for every type: required
        "4, 5, 9, 7, NULL, 14, 'Y'",     // another type
        "5, 6, 0, 7, NULL, 15, 'Y'",     // another parent kind
    };
    for (const char* rule : rules) Exec(std::string("INSERT INTO relation_rule VALUES (") + rule + ")");
    Exec("INSERT INTO RelationType (relation_type_key, relation_type_name, control) VALUES (11, 'Counsel', '')");
    Exec(
        "INSERT INTO Relation (relation_key, object1_key, object1_kind, object2_key, object2_kind, "
        "relation_type_key) VALUES (900, 1, 5, 2, 7, 11)");
    AddComponent(1400007, "Relation Types", 1111, 14);
    AddProperty(96001, 1400007, 235, rules_sql);
    AddComponent(9600, "Relations Data Set", 1111, 14);
    AddProperty(96002, 9600, 235, "select * from Relation where relation_key = 900");
    // Loaded after both data sets and their properties are added, so that the load can pick them
    // up before the grid asks for key 9600.
    Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
    auto component = NewGridComponent("Relations Grid");
    component->objectKind_ = 7;
    component->parentObjectKind_ = 5;
    AddColumn(*component, "relation_key", 1, true, "relation_key", "Relation");
    AddColumn(*component, "relation_type_key", 2, true, "relation_type_key", "Relation");
    // The hook takes the raw component pointer, so this has to come before the move below, which
    // leaves `component` empty.
    component->SetRelationSetupCode(Hook("RelationSetupCode", "Log('setup')", component.get()));
    TGridManager& grid = MakeGrid(std::move(component));
    grid.CanAdd = grid.CanUpdate = grid.CanFind = grid.CanDelete = true;
    grid.SetDatasetKey(9600);
    grid.ActivateDataset(gmBrowse);
    return grid;
  }
  static std::vector<std::string> Types(TGridManager& grid) {
    std::vector<std::string> types;
    const int col = grid.GetColumnIndex("relation_type_key");
    for (int record = 0; record < grid.GetRecordCount(); ++record) types.push_back(grid.GetAsString(col, record));
    return types;
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, GridRelationsTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridRelationsTest, RulesWhoseKeysNoRecordHoldsAddRequiredAndImportantRows) {
  TGridManager& grid = RelationGrid();
  ASSERT_EQ(grid.GetRecordCount(), 1);
  grid.RelationSetupByObjectType(3);
  std::vector<std::string> types = Types(grid);
  // Record 0 is the stored relation and keeps its place. The order of the added rows is left open,
  // so the part behind it is sorted before the comparison.
  std::sort(types.begin() + 1, types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"11", "12", "13"}));
  for (int record = 1; record < grid.GetRecordCount(); ++record) {
    // An added row carries exactly one of the two bits: type 12, flagged 'O', has 0x20 and type
    // 13, flagged 'y', has 0x10.
    const int status = grid.Dataset()->GetRecordStatus(record);
    const bool important = grid.GetAsString(grid.GetColumnIndex("relation_type_key"), record) == "12";
    EXPECT_EQ((status & 0x20) != 0, important) << record;
    EXPECT_EQ((status & 0x10) != 0, !important) << record;
  }
  // Two rows were added, yet the hook ran once: it belongs to the setup, not to the row.
  EXPECT_EQ(log, std::vector<std::string>{"setup"});
  // Run again, every rule's key is held: nothing is added.
  grid.RelationSetupByObjectType(3);
  EXPECT_EQ(grid.GetRecordCount(), 3);
}

TEST_P(GridRelationsTest, ATableWithoutItsColumnsEndsTheSetupSilently) {
  // The select leaves out object2_type_key, relation2_type_key and required_flag.
  TGridManager& grid = RelationGrid("select rule_key, object1_kind, object1_type_key, object2_kind from relation_rule");
  grid.RelationSetupByObjectType(3);
  EXPECT_EQ(grid.GetRecordCount(), 1);
  EXPECT_TRUE(log.empty()) << "no setup script either";
}

TEST_P(GridRelationsTest, TheDetailImageIsWrittenOnlyInDetailDisplay) {
  TGridManager& grid = OpenGrid();
  testing_support::TScratchFolder folder;
  const std::string png = folder.Path() + "/detail.png";
  try {
    grid.WriteDetailImage(png);
    ADD_FAILURE() << "tabular display must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Grid must be in detail mode");
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(png)));
  grid.resize(400, 300);
  grid.SetDisplayMode(dmDetail);
  // The picture is compared with the size of InternalScroll, not of the grid, so that widget gets
  // a size of its own.
  grid.InternalScroll()->resize(400, 300);
  grid.WriteDetailImage(png);
  const QImage written(QString::fromStdString(png), "PNG");
  EXPECT_EQ(written.size(), grid.InternalScroll()->size());
  const std::string other = folder.Path() + "/detail.unknown";
  grid.WriteDetailImage(other);
  EXPECT_FALSE(QImage(QString::fromStdString(other), "BMP").isNull()) << "an unknown suffix gives a bitmap";
}

}  // namespace
}  // namespace qv
