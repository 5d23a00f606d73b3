// The field editor base and the plain text editor: values and states on an editor of its own,
// then field events, scripts, keys and cells in a shown grid driven by keys and clicks.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "controls/qv_calendar.h"
#include "controls/qv_check.h"
#include "controls/qv_perms.h"
#include "foundation/modal_message.h"
#include "platform/reflect/published.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "script/host/field_script_depth.h"
#include "tests/controls/field_editor_fixture.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

// Gives the tests two ways to reach an editor. NewEditor builds a column and a plain text editor
// with no grid around them, for values and states; EditableColumn and TypeInto open an editor
// inside a shown grid, for events and keys. AddBuiltIns lets scripts report into the fixture's
// log, which the tests compare as a whole. Each editor is built on the address of its column, so
// components_ is declared before editors_: members are destroyed in reverse order and the editors
// go first.
class FieldEditorTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  // A column of a grid component of the test's own, and a plain text editor for it.
  TQvEdit& NewEditor(const std::string& null_display = {}) {
    // Both vectors hold unique_ptr, so a later push_back moves pointers and not objects:
    // references handed out earlier stay valid when a test makes a second editor.
    components_.push_back(NewGridComponent());
    TColumnComponent& column = AddColumn(*components_.back(), "matter_name", 1);
    column.nullDisplayValue_ = null_display;
    editors_.push_back(std::make_unique<TQvEdit>(&column, &Session()));
    TQvEdit& editor = *editors_.back();
    editor.CreateControl();
    return editor;
  }
  // The first display column that takes input, from `from` on.
  static int EditableColumn(TGridManager& grid, int from = 0) {
    // The result counts display columns, without the indicator columns: add grid.IndicatorOffset
    // for SelectColumn or to compare it with Col(). -1 means that none was found.
    for (int c = from; c < grid.DisplayColumnListCount(); ++c) {
      TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
      // The DataIndex test has to stand before IsStringField, which passes that index on to the
      // dataset: a column with a negative index is skipped before its type is asked for.
      if (column && !column->ReadOnly() && column->IsVisible() && grid.DisplayColumnEntry(c).DataIndex >= 0 &&
          IsStringField(grid, c))
        return c;
    }
    return -1;
  }
  static bool IsStringField(TGridManager& grid, int c) {
    const int type = static_cast<int>(grid.Dataset()->ColumnDataType(grid.DisplayColumnEntry(c).DataIndex));
    return type == kFieldString || type == kFieldFixedChar || type == kFieldWideString;
  }
  // Types `text` into the grid on column `c` of the first record, so that its editor opens.
  void TypeInto(TGridManager& grid, int c, const char* text) {
    // Each character goes to the grid, also after the first has opened the editor. The test that
    // types "abc" relies on all three arriving in the editor's text.
    grid.SelectColumn(c + grid.IndicatorOffset);
    grid.SetCurrentRecord(0);
    QTest::keyClicks(&grid, text);
  }
  // Built-ins of the scripts: Stored(c) the stored text of column c in the first record;
  // Check() raises while `refuse` is set.
  void AddBuiltIns(TGridManager& grid) {
    // The lambda keeps a reference to the grid, so scripts may call Stored only while that grid
    // lives. It reads record 0, the one TypeInto edits, so its result tells whether an edit has
    // been stored yet.
    ovra_->Functions->Member("Stored", [&grid](std::vector<Variant>& args, bool) {
      return Variant(grid.GetAsString(args.at(0).ToInt(), 0));
    });
    ovra_->Functions->Member("Check", [this](std::vector<Variant>&, bool) {
      // The flag is read when a script calls Check, not when Check is added, so a test can refuse
      // one exit and allow the next without setting up its scripts again.
      if (refuse) throw Exception("refused");
      return Variant();
    });
  }

  std::vector<std::unique_ptr<TGridComponent>> components_;
  std::vector<std::unique_ptr<TQvEdit>> editors_;
  bool refuse = false;
};
INSTANTIATE_TEST_SUITE_P(Demo, FieldEditorTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// With the program's factory installed every column of the demo grids gets a real editor; a
// class no kind has registered yet is a plain text editor.
TEST_P(FieldEditorTest, EveryDemoColumnGetsAFieldEditorAndUnregisteredClassesThePlainTextEditor) {
  int checkmarks = 0, permissions = 0;
  for (const int key : {testing_support::kMattersGrid, testing_support::kPartiesGrid,
                        testing_support::kMatterCalendarGrid, testing_support::kDocumentsGrid}) {
    SCOPED_TRACE("grid " + std::to_string(key));
    TGridManager& grid = MakeGrid(BuildGridComponent(key));
    // Stops here on an empty grid, because the loop below would then pass without checking a
    // column.
    ASSERT_GT(grid.DisplayColumnListCount(), 0);
    for (int c = 0; c < grid.DisplayColumnListCount(); ++c) {
      TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
      IColumnEditor* editor = nullptr;
      // The assignment is inside the macro, so a throw leaves the pointer null. The cast of a null
      // pointer gives null too, and the assertion after it ends the test, naming the column.
      EXPECT_NO_THROW(editor = column->GetInternalControl()) << column->ComponentName();
      auto* field_editor = dynamic_cast<TQvBaseControl*>(editor);
      ASSERT_NE(field_editor, nullptr) << column->ComponentName();
      const std::string class_name = TColumnComponent::ChooseEditor(column->EditControl()).class_name;
      // Only class names without a registered kind are held to the fallback. Registered ones are
      // checked further down for three edit controls, and by name in the list at the end.
      if (!FieldEditorRegistered(class_name)) {
        EXPECT_NE(dynamic_cast<TQvEdit*>(field_editor), nullptr) << class_name;
      }
      if (SameText(column->EditControl(), "checkmark")) {
        EXPECT_NE(dynamic_cast<TQvCheck*>(field_editor), nullptr) << column->ComponentName();
        ++checkmarks;
      }
      if (SameText(column->EditControl(), "calendar")) {
        EXPECT_NE(dynamic_cast<TQvCalendar*>(field_editor), nullptr) << column->ComponentName();
      }
      if (SameText(column->EditControl(), "permissions")) {
        EXPECT_NE(dynamic_cast<TQvPerms*>(field_editor), nullptr) << column->ComponentName();
        ++permissions;
      }
    }
  }
  // Shows that at least one of the two counted branches ran: without such columns in the four
  // grids their type checks would be skipped unnoticed. The calendar branch is not counted.
  EXPECT_GT(checkmarks + permissions, 0);
  // The comparison includes the order, which ignores case: TqvCalculator stands before
  // TQvCalendar, where a plain byte order would put the names with a small q last. A newly
  // registered kind has to be added here at its place.
  EXPECT_EQ(RegisteredFieldEditors(),
            (std::vector<std::string>{"TqvCalculator", "TQvCalendar",  "TQvCheck",        "TQvCombo",  "TQvEdit",
                                      "TQvFullButton", "TQvHierarchy", "TQvImage",        "TqvImage3", "TQvLookDy",
                                      "TQvLookup",     "TQvMaskEdit",  "TQvNumber",       "TQvObject", "TQvOctal",
                                      "TqvOleCtrl",    "TQvOrder",     "TQvPCDocsButton", "TQvPerms",  "TQvPhone",
                                      "TQvPrimary",    "TQvRadio",     "TQvRichText",     "TQvRMemo",  "TQvSpin",
                                      "TQvWebButton"}));
}

TEST_P(FieldEditorTest, NullDisplayValueIsTheStoredFormOfEmptyBothWays) {
  TQvEdit& editor = NewEditor("N/A");
  editor.LoadText("n/a");
  EXPECT_EQ(EditOf(&editor)->text(), "") << "loaded in any case, it shows as empty";
  // The edit is empty at this point, so the text comes from the column, in the column's own
  // spelling and not in the lower case that was loaded.
  EXPECT_EQ(editor.GetDataValue(), "N/A");
  editor.LoadText("X");
  EXPECT_EQ(EditOf(&editor)->text(), "X");
  EXPECT_EQ(editor.GetDataValue(), "X");
  EXPECT_FALSE(editor.GetModified()) << "loading never marks the field modified";
}

TEST_P(FieldEditorTest, VariantValuesMarkTheFieldModifiedOnlyWhenTheyChangeIt) {
  TQvEdit& editor = NewEditor();
  editor.LoadText("abc");
  // Null empties the field, which counts as a change because "abc" was there. The LoadText after
  // it clears the modified flag, so the next step is judged by its own call alone.
  editor.SetVariantValue(Variant::Null());
  EXPECT_EQ(editor.GetDataValue(), "");
  EXPECT_TRUE(editor.GetModified());
  editor.LoadText("abc");
  ASSERT_FALSE(editor.GetModified());
  editor.SetVariantValue(Variant(std::string("abc")));
  EXPECT_FALSE(editor.GetModified()) << "the same text changes nothing";
  // With a comma as decimal separator, formatting by the user's settings would give 45000,5. The
  // stored form must not follow those settings; the fraction .5 is half a day.
  TFormatSettings comma = FormatSettings();
  comma.DecimalSeparator = ',';
  TFormatSettingsOverride settings(comma);
  editor.SetVariantValue(Variant::FromDate(45000.5));
  EXPECT_EQ(editor.GetDataValue(), "45000.5") << "a date loads as its day number with a point";
  EXPECT_TRUE(editor.GetModified());
}

TEST_P(FieldEditorTest, TheLengthLimitFollowsMaxLengthMaxSizeTheFieldTypeAndTheMode) {
  struct Case {
    int type, max_length, max_size;
    bool validate;
    int expected;  // 0: no limit
  };
  // With both limits set a string field takes the smaller, 5 out of 10 and 5; with one of them 0
  // it takes the other, so 0 and 20 give 20. Type 3 ignores the size: 10 and 5 give 10, and 0 and
  // 20 give no limit. In query mode, with validate off, even 10 and 5 limit nothing.
  const Case cases[] = {
      {kFieldString, 10, 5, true, 5},
      {kFieldString, 0, 20, true, 20},
      {kFieldString, 8, 0, true, 8},
      {kFieldString, 0, 0, true, 0},
      {kFieldMemo, 30, 12, true, 12},
      {3, 10, 5, true, 10},
      {3, 0, 20, true, 0},
      {kFieldString, 10, 5, false, 0},
  };
  // One editor goes through all the cases, so each row must also undo the one before: the row with
  // 0 and 0 follows a limit of 8 and has to lift it. For the same reason every case sets all four
  // values.
  TQvEdit& editor = NewEditor();
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " length " + std::to_string(c.max_length) + " size " +
                 std::to_string(c.max_size) + (c.validate ? "" : " query"));
    editor.SetDataType(c.type);
    editor.SetMaxSize(c.max_size);
    editor.SetValidate(c.validate);
    editor.SetMaxLength(c.max_length);
    // 32767 is the length a QLineEdit allows by default, so "no limit" means that the edit is back
    // at Qt's own value.
    EXPECT_EQ(EditOf(&editor)->maxLength(), c.expected ? c.expected : 32767);
  }
}

TEST_P(FieldEditorTest, ReadOnlyDisablesEntityReadOnlyOnlyLocksAndABadCharCaseChangesNothing) {
  TQvEdit& editor = NewEditor();
  QLineEdit* edit = EditOf(&editor);
  // The two flags act on different states of the widget. ReadOnly disables it; EntityReadOnly
  // leaves it enabled, so its text can still be selected, and only locks typing.
  // GetResolvedReadOnly is true for either one.
  editor.SetReadOnly(true);
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_TRUE(editor.GetResolvedReadOnly());
  editor.SetReadOnly(false);
  editor.SetEntityReadOnly(true);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_TRUE(editor.GetResolvedReadOnly());
  editor.SetEntityReadOnly(false);
  EXPECT_FALSE(edit->isReadOnly());

  // A valid value other than the normal 0 goes first. After the refused 3, finding 1 in both the
  // editor and its column shows that the setter threw before it changed either.
  editor.SetCharCase(1);
  try {
    editor.SetCharCase(3);
    ADD_FAILURE() << "CharCase 3 was taken";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "CharCase values can only be 0=normal 1=force upper 2=force lower.");
  }
  EXPECT_EQ(editor.GetCharCase(), 1);
  EXPECT_EQ(editor.ColumnComponent()->CharCase(), 1);
}

// --- In a shown grid ------------------------------------------------------------------------

TEST_P(FieldEditorTest, TabbingRunsTheNextBeforeFieldOnlyAfterAfterFieldAndBothStores) {
  TGridManager& grid = ShownGrid();
  // If no column is found here the result is -1, the next search starts at 0 again and gives -1 as
  // well. Checking only the second index is therefore enough for both.
  const int first = EditableColumn(grid);
  const int second = EditableColumn(grid, first + 1);
  ASSERT_GE(second, 0) << "the demo Matters have two text columns";
  AddBuiltIns(grid);
  TColumnComponent* a = grid.DisplayColumnEntry(first).Column;
  TColumnComponent* b = grid.DisplayColumnEntry(second).Column;
  // Both scripts read the same cell, column `first` of record 0, at two different moments. The
  // index is written into the script text, so for column 2 the script reads Log('after',
  // Stored(2)) and the log gets "after" and the value.
  a->SetAfterField(Hook("AfterField", "Log('after', Stored(" + std::to_string(first) + "))", a));
  b->SetBeforeField(Hook("BeforeField", "Log('before', Stored(" + std::to_string(first) + "))", b));
  // Has to be read before typing, since the same cell holds "z" once the field is left.
  const std::string old_value = grid.GetAsString(first, 0);
  TypeInto(grid, first, "z");
  ASSERT_TRUE(grid.Editing());
  TQvBaseControl* editor = EditorAt(grid, first);
  ASSERT_TRUE(EditOf(editor)->hasFocus());
  EXPECT_EQ(EditOf(editor)->text(), "z") << "the text was selected on entry and typed over";
  // Sends one Tab for each display column between the two and none when they are neighbours. The
  // key goes to whichever widget has the focus, because the focus may move with each Tab.
  for (int c = first + 1; c < second; ++c) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(EditOf(editor), Qt::Key_Tab);
  EXPECT_EQ(grid.GetAsString(first, 0), "z");
  EXPECT_EQ(grid.Col(), second + grid.IndicatorOffset);
  // The log is compared only after typing in the second column and handling the queued events, so
  // it covers the whole entry into that field, at whichever of these moments BeforeField runs.
  QTest::keyClicks(&grid, "y");
  QApplication::processEvents();
  const std::vector<std::string> expected = {"after " + old_value, "before z"};
  EXPECT_EQ(log, expected) << "AfterField sees the record as it was; the next BeforeField the stored value";
}

TEST_P(FieldEditorTest, ARefusedExitKeepsTheFocusAndTheEditAndReentryRunsNoBeforeField) {
  TGridManager& grid = ShownGrid();
  const int c = EditableColumn(grid);
  ASSERT_GE(c, 0);
  AddBuiltIns(grid);
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  column->SetBeforeField(Hook("BeforeField", "Log('before')", column));
  // The script logs before it calls Check, so a refused exit leaves its mark too and the log
  // counts the attempts to leave.
  column->SetAfterField(Hook("AfterField", "begin Log('after'); Check end", column));
  TypeInto(grid, c, "q");
  TQvBaseControl* editor = EditorAt(grid, c);
  ASSERT_TRUE(grid.Editing());
  refuse = true;
  // Has to exist before the key is pressed: the message comes up while the key is handled and is
  // read from this object afterwards.
  testing_support::TShownMessages shown;
  QTest::keyClick(EditOf(editor), Qt::Key_Down);
  ASSERT_EQ(shown.plain.size(), 1u) << "the person is told why";
  // rfind from position 0 can match only at the start, so this tests a prefix: the message may say
  // more after "refused".
  EXPECT_EQ(shown.plain[0].rfind("refused", 0), 0u) << shown.plain[0];
  EXPECT_TRUE(grid.Editing()) << "the refused field keeps its edit";
  EXPECT_EQ(grid.GetCurrentRecord(), 0);
  EXPECT_TRUE(EditOf(editor)->hasFocus());
  EXPECT_EQ(EditOf(editor)->selectedText(), "q");
  EXPECT_TRUE(editor->GetModified());
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
  // The same editor now tries the same exit again. Its success adds a second "after"; had the
  // return of the focus counted as a new entry, a second "before" would stand between the two.
  refuse = false;
  QTest::keyClick(EditOf(editor), Qt::Key_Down);
  EXPECT_EQ(grid.GetCurrentRecord(), 1);
  EXPECT_EQ(grid.GetAsString(c, 0), "q");
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after", "after"})) << "no second BeforeField";
}

TEST_P(FieldEditorTest, TextThatIsNoNumberKeepsANumberFieldWithoutAfterField) {
  TGridManager& grid = ShownGrid();
  const int c = EditableColumn(grid);
  ASSERT_GE(c, 0);
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  column->SetAfterField(Hook("AfterField", "Log('after')", column));
  const std::string before = grid.GetAsString(c, 0);
  TypeInto(grid, c, "abc");
  TQvBaseControl* editor = EditorAt(grid, c);
  // Only the open editor is told the type. The column beneath was picked as a string column and
  // stays one, so the store still takes any text and the check under test is the editor's own
  // conversion.
  editor->SetDataType(3);  // the field as an integer field
  testing_support::TShownMessages shown;
  QTest::keyClick(EditOf(editor), Qt::Key_Return);
  EXPECT_EQ(shown.plain, std::vector<std::string>{"'abc' is not a valid integer value"}) << "the person is told why";
  EXPECT_TRUE(grid.Editing());
  EXPECT_TRUE(EditOf(editor)->hasFocus());
  EXPECT_TRUE(log.empty()) << "no AfterField for a value that does not convert";
  EXPECT_EQ(grid.GetAsString(c, 0), before) << "the trial store was taken back";
  // The editor is still open with the rejected text, so the second Enter takes the same way out
  // with a value that converts. The single "after" in the log at the end belongs to this attempt.
  EditOf(editor)->setText("12");
  QTest::keyClick(EditOf(editor), Qt::Key_Return);
  EXPECT_FALSE(grid.Editing()) << "Enter reached the grid and ended the edit";
  EXPECT_EQ(grid.GetAsString(c, 0), "12");
  EXPECT_EQ(log, std::vector<std::string>{"after"});
}

// An AfterField that names a routine the configuration lacks is the configuration's fault: it is
// reported and the value goes through. A routine that runs and fails refuses the value and says
// why, even when what fails is a name it uses.
TEST_P(FieldEditorTest, AnAfterFieldRoutineTheConfigurationLacksIsReportedAndTheValueGoesThrough) {
  TGridManager& grid = ShownGrid();
  const int c = EditableColumn(grid);
  ASSERT_GE(c, 0);
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  // The blanks around the name are deliberate input: the report expected below names the routine
  // without them, and the lookup's own message gives it in lower case.
  column->SetAfterField(Hook("AfterField", " NoSuchRoutine ", column));
  TypeInto(grid, c, "w");
  TQvBaseControl* editor = EditorAt(grid, c);
  {
    // The inner block ends this collector before the second half makes its own, so the messages of
    // the two halves are not mixed.
    testing_support::TShownMessages shown;
    QTest::keyClick(EditOf(editor), Qt::Key_Return);
    // The streamed part is evaluated only when the expectation fails, that is when there is a
    // message; front() is not called on an empty list.
    EXPECT_TRUE(shown.plain.empty()) << shown.plain.front();
  }
  EXPECT_FALSE(grid.Editing()) << "the field was left";
  EXPECT_EQ(grid.GetAsString(c, 0), "w");
  EXPECT_EQ(errors_.Count("TQvBaseControl.RunAfterField: the AfterField routine NoSuchRoutine of column " +
                          column->ComponentName() +
                          " does not exist: No item (method, function, column, ...) with the name 'nosuchroutine' "
                          "was found."),
            1);

  // Here the text is a routine that exists and starts: "after" in the log proves that it was
  // running when the unknown name stopped it. Before, the whole text was one missing name. That
  // difference decides between letting the value through with a report and refusing it with a
  // message.
  column->SetAfterField(Hook("AfterField", "begin Log('after'); NoSuchItem end", column));
  TypeInto(grid, c, "v");
  testing_support::TShownMessages shown;
  QTest::keyClick(EditOf(editor), Qt::Key_Return);
  EXPECT_EQ(shown.plain,
            std::vector<std::string>{"No item (method, function, column, ...) with the name 'nosuchitem' was found."});
  EXPECT_TRUE(grid.Editing()) << "the refused field keeps its edit";
  EXPECT_EQ(grid.GetAsString(c, 0), "w");
  EXPECT_EQ(log, std::vector<std::string>{"after"});
  EXPECT_EQ(errors_.CountPrefix("TQvBaseControl.RunAfterField:"), 1) << "a failing routine is no configuration error";
}

TEST_P(FieldEditorTest, MakeActiveInsideAfterFieldActsOnceTheExitIsOver) {
  TGridManager& grid = ShownGrid();
  const int first = EditableColumn(grid);
  const int other = EditableColumn(grid, first + 1);
  ASSERT_GE(other, 0);
  AddBuiltIns(grid);
  TColumnComponent* a = grid.DisplayColumnEntry(first).Column;
  TColumnComponent* b = grid.DisplayColumnEntry(other).Column;
  TQvBaseControl* other_editor = EditorAt(grid, other);
  // The counter is a global that earlier tests may have raised, so only the difference made by
  // this one exit is compared.
  const int activations = AfterFieldActivations;
  ovra_->Functions->Member("ActivateOther", [&](std::vector<Variant>&, bool) {
    // Runs while the first field's AfterField is still going on. That the other editor is still
    // idle right after the call shows that MakeActive only noted the request.
    other_editor->MakeActive();
    log.push_back(other_editor->FieldIdle() ? "asked" : "entered during the script");
    return Variant();
  });
  a->SetAfterField(Hook("AfterField", "begin Log('after'); ActivateOther end", a));
  b->SetBeforeField(Hook("BeforeField", "Log('before other', Stored(" + std::to_string(first) + "))", b));
  TypeInto(grid, first, "m");
  QTest::keyClick(EditOf(EditorAt(grid, first)), Qt::Key_Return);
  EXPECT_EQ(AfterFieldActivations, activations + 1);
  EXPECT_EQ(AfterFieldDepth, 0);
  // The depth is back at 0 here, so the script is over, and the queue can carry out the noted
  // request. The other field's BeforeField then reads "m", which means that the first value was
  // stored before the second field was entered.
  notebook.manager.ProcessQueue();
  EXPECT_EQ(log, (std::vector<std::string>{"after", "asked", "before other m"}));
  EXPECT_FALSE(other_editor->FieldIdle());
}

TEST_P(FieldEditorTest, VariablesResolveTheSiblingBySourceAndAMisspeltNameIsReportedOncePerEntry) {
  TGridManager& grid = ShownGrid();
  const int first = EditableColumn(grid);
  const int second = EditableColumn(grid, first + 1);
  ASSERT_GE(second, 0);
  TColumnComponent* a = grid.DisplayColumnEntry(first).Column;
  TColumnComponent* b = grid.DisplayColumnEntry(second).Column;
  // The name after @ is the sibling's source column. On entry it is replaced by that column's
  // value and the rest of the text stays: a sibling holding "Open" gives the caption "Open here".
  ASSERT_TRUE(a->AddExternalProperty(9901, "Caption", "@" + b->SourceColumnName() + " here"));
  ASSERT_TRUE(a->AddExternalProperty(9902, "FindColumnName", "@no_such_column"));
  const std::string sibling_value = grid.GetAsString(second, 0);
  // Drops what was reported while the grid was set up, so that the count of 1 belongs to the
  // single entry made by TypeInto.
  errors_.shown.clear();
  TypeInto(grid, first, "w");
  EXPECT_EQ(errors_.Count("TQvBaseControl.DoOnEnter: Was not able to resolve @no_such_column"), 1);
  EXPECT_EQ(a->GetCaption(), sibling_value + " here");
}

TEST_P(FieldEditorTest, CellsShowTheirFirstLineCutLongTextsAndAlignAsTheColumnSays) {
  TQvEdit& editor = NewEditor();
  struct Case {
    std::string text;
    int flags;
    std::string shown;
  };
  const std::string long_text(300, 'x');
  // A text of 300 characters is cut to 240 and " ...", while one of 255 is drawn whole, so the cut
  // starts somewhere above 255. Either form of line break ends the shown text.
  const Case cases[] = {
      {long_text, 0, std::string(240, 'x') + " ..."},
      {std::string(255, 'x'), 0, std::string(255, 'x')},
      {"first\r\nsecond", 0, "first"},
      {"one\ntwo", 0, "one"},
      {"right", 2, "right"},
      {"middle", 0x0851, "middle"},
  };
  // As wide as the image and with room for the longest case, so the measured width is that of the
  // text and not of a clipped part.
  const TRect rect{0, 0, 3000, 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.substr(0, 20));
    QImage image(3000, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::black);
    QFont font("DejaVu Sans", 9);
    painter.setFont(font);
    editor.DrawCellText(painter, rect, 2, 2, c.text, c.flags);
    // A text cannot be read back from an image, so its width stands for it. The advance includes
    // the small margins beside the outer glyphs, which the ink does not fill; the tolerance of 4
    // allows for them.
    const int width = QFontMetrics(font).horizontalAdvance(QString::fromStdString(c.shown));
    painter.end();
    int left = -1, right = -1;
    // Goes through the image column by column: the first column with a pixel that is not white
    // sets left, the last one sets right. Ink from 2 to 50 gives a width of 49.
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) != Qt::white) {
          if (left < 0) left = x;
          right = x;
          break;
        }
    ASSERT_GE(left, 0) << "something was drawn";
    const int ink = right - left + 1;
    EXPECT_NEAR(ink, width, 4) << "the shown text";
    // With the rect ending at 3000, text without flags starts near 2, the offset passed to
    // DrawCellText; right-aligned text ends near 2997, and centred text has its middle near 1500.
    if (c.flags == 0) {
      EXPECT_NEAR(left, 2, 2);
    } else if (c.flags == 2) {
      EXPECT_NEAR(right, rect.Right - 3, 2);
    } else {
      EXPECT_NEAR((left + right) / 2, rect.Right / 2, 3);
    }
  }
}

TEST_P(FieldEditorTest, TheExtraButtonRunsItsScriptInThePlacedEditorAndInEveryCell) {
  TGridManager& grid = ShownGrid();
  const int c = EditableColumn(grid);
  ASSERT_GE(c, 0);
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  column->SetEditExtraButtonCode(Hook("EditExtraButtonCode", "Log('button')", column));
  column->extraButtonInTabular_ = true;
  grid.SelectColumn(c + grid.IndicatorOffset);
  grid.SetCurrentRecord(1);
  grid.viewport()->repaint();
  const TRect cell = grid.CellRect(grid.Col(), grid.Row());
  // Clicks 8 pixels in from the cell's right edge at half its height, where the button is drawn: a
  // cell that ends at 200 and runs from 20 to 40 is clicked at 192, 30.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(cell.Right - 8, (cell.Top + cell.Bottom) / 2));
  EXPECT_EQ(log, std::vector<std::string>{"button"}) << "a click on the button drawn in the cell";
  EXPECT_FALSE(grid.Editing()) << "the button took the press";

  log.clear();
  TypeInto(grid, c, "b");
  TQvBaseControl* editor = EditorAt(grid, c);
  ASSERT_TRUE(grid.Editing());
  ASSERT_NE(editor->ExtraButton(), nullptr);
  EXPECT_TRUE(editor->ExtraButton()->isVisible());
  // In an editor 120 pixels wide the edit may reach to 106 at most, which leaves 14 for the
  // button.
  EXPECT_LE(EditOf(editor)->geometry().right(), editor->width() - 14) << "the value area leaves room for it";
  QTest::mouseClick(editor->ExtraButton(), Qt::LeftButton);
  EXPECT_EQ(log, std::vector<std::string>{"button"});
  // A screenshot of the grid with the placed editor.
  const QPixmap shot = grid.grab();
  EXPECT_FALSE(shot.isNull());
  // Saving is an expectation of its own, so the test needs a home directory it can write to.
  EXPECT_TRUE(shot.save(QDir::home().filePath("field_editor_in_cell.png")));
}

// A tabular grid that is no header grid lays its columns out at each record move itself and
// leaves an editor that nothing touched as it is: what a script set on an editor between two
// moves (the properties the layout gives again) is still put back by the move, as a whole
// layout does.
TEST_P(FieldEditorTest, ARecordMoveGivesBackWhatAScriptSetOnAnEditorAsAWholeLayoutDoes) {
  TGridManager& grid = Show(OpenGrid(testing_support::kMattersGrid, testing_support::kMattersDataSet, gmBrowse, true,
                                     [](TGridComponent& component) { component.SetHeaderOrFooter(' '); }));
  ASSERT_FALSE(grid.IsHeaderGrid());
  ASSERT_GE(grid.GetRecordCount(), 3);
  const int c = EditableColumn(grid);
  ASSERT_GE(c, 0);
  TQvBaseControl* editor = EditorAt(grid, c);
  ASSERT_NE(editor, nullptr);
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  // The column's own limit is what a layout hands to the editor. The layout on the next line
  // applies it, so 20 is the value that each move has to bring back.
  column->maxLength_ = 20;
  grid.UpdateColumnStates(nullptr);
  struct TState {
    bool read_only, enabled, validate, visible;
    int max_length, char_case;
    bool operator==(const TState&) const = default;
  };
  const auto state = [&] {
    return TState{editor->ReadOnly(), editor->Enabled(),   editor->Validate(),
                  editor->Visible(),  editor->MaxLength(), editor->GetCharCase()};
  };
  struct TStep {
    const char* property;
    Variant value;
  };
  // The last step sets the limit that is already in force. CharCase is the exception in the table:
  // it is kept on the column, so the layout gives the 2 back instead of undoing it.
  const TStep steps[] = {
      {"MaxLength", Variant(3)},    {"ReadOnly", Variant(true)}, {"Enabled", Variant(false)},
      {"Validate", Variant(false)}, {"CharCase", Variant(2)},    {"MaxLength", Variant(20)},
  };
  int record = 0;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.property);
    // The record runs through 0, 1 and 2 in turn and moves twice in a step: 1 and 2 in the first,
    // 0 and 1 in the second. Each property is thus set between two real moves, for which the grid
    // needs three records.
    record = (record + 1) % 3;
    grid.SetCurrentRecord(record);
    const TState before = state();
    SetPropValue(*editor, step.property, step.value);
    record = (record + 1) % 3;
    grid.SetCurrentRecord(record);
    ASSERT_EQ(grid.GetCurrentRecord(), record);
    // Has to be taken before UpdateColumnStates, which lays out everything and would hide whatever
    // the move had left undone. The comparison after it sets the two ways side by side.
    const TState moved = state();
    grid.UpdateColumnStates(nullptr);
    EXPECT_TRUE(moved == state()) << "the move left the editor otherwise than a whole layout";
    EXPECT_EQ(moved.max_length, 20);
    EXPECT_TRUE(moved.enabled);
    EXPECT_TRUE(moved.validate);
    // Compared with the state before the script and not with a fixed value, since this test does
    // not itself settle whether the field is read-only.
    EXPECT_EQ(moved.read_only, before.read_only);
  }
  EXPECT_EQ(column->CharCase(), 2) << "the editor's CharCase is its column's";
}

}  // namespace
}  // namespace qv
