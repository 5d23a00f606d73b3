// The SQL preview, the database error dialog and the too-many-records dialog with its record
// count, on the demo database (SQLite), shown offscreen and answered by the modal-answer routine.

#include "database/data_server/gui/retrieval_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "database/connection/query_support.h"
#include "database/connection/qv_db_query.h"
#include "database/data_server/gui/error_dialog.h"
#include "database/data_server/gui/preview_sql_dlg.h"
#include "database/data_server/gui/too_many_records_dlg.h"
#include "database/data_server/retrieval_services.h"
#include "foundation/modal_message.h"
#include "tests/database/connection/connection_fixture.h"
#include "tests/database/data_server/server_doubles.h"
#include "tests/support/gui_application.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

using testing_support::AnswerNextModal;
using testing_support::Raised;
using testing_support::TModalAnswer;
using testing_support::TTestOptions;
using testing_support::TTestServerSession;

// A query fed by a script: it knows its rows and has no database to ask.
class TScriptQuery : public TQvDBQuery, public IOvraDataset {
public:
  explicit TScriptQuery(int rows) : TQvDBQuery(nullptr), rows_(rows) {}
  // Only a request for IOvraDataset is answered here; every other id, and a null `object`, goes on
  // to the base. The cast matters because the IOvraDataset part of the object can lie at another
  // address than the TQvDBQuery part.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object && iid == IOvraDataset::kIID) {
      *object = static_cast<IOvraDataset*>(this);
      // The caller receives a counted reference that it has to release; without this AddRef that
      // release would take away a reference held by someone else.
      AddRef();
      return S_OK;
    }
    return TQvDBQuery::QueryInterface(iid, object);
  }
  // AddRef and Release both forward to TQvDBQuery, so references taken through either interface
  // share one count.
  ULONG AddRef() override { return TQvDBQuery::AddRef(); }
  ULONG Release() override { return TQvDBQuery::Release(); }
  int RowCount() override { return rows_; }

private:
  int rows_;
};

// Whether one of the messages names `text`.
bool Mentions(const std::vector<std::string>& messages, const std::string& text) {
  for (const std::string& message : messages)
    if (message.find(text) != std::string::npos) return true;
  return false;
}

// Gives each test a connected demo database that is the session's active one, and the real
// retrieval dialogs, so a query opened by a test runs into the same dialogs the program shows. The
// installed dialogs outlive a single test, which is why the earlier ones are saved and put back.
class RetrievalDialogsTest : public testing_support::ConnectionTest {
protected:
  bool OnDemoDatabase() const override { return true; }
  void SetUp() override {
    // Qt needs its application object before the first widget is made, so this comes ahead of
    // everything else.
    testing_support::GuiApplication();
    ConnectionTest::SetUp();
    // A skip or fatal failure in the base's SetUp only returns from that function, so it has to be
    // tested here before connecting.
    if (IsSkipped() || HasFatalFailure()) return;
    database_ = Connect("data", server_.connection);
    server_.connection.active = database_.get();
    options_.expert_mode = true;
    server_.connection.options = &options_;
    // Both are read before InstallRetrievalDialogs runs; afterwards the earlier dialogs could no
    // longer be asked for, and TearDown needs them.
    query_dialogs_ = QueryDialogs();
    retrieval_dialogs_ = RetrievalDialogs();
    InstallRetrievalDialogs();
  }
  void TearDown() override {
    SetQueryDialogs(query_dialogs_);
    SetRetrievalDialogs(retrieval_dialogs_);
    // `active` is a plain pointer to the object owned by `database_`, so it is cleared before that
    // object is destroyed.
    server_.connection.active = nullptr;
    database_.reset();
    ConnectionTest::TearDown();
  }

  // The query is returned unopened: the preview and the error dialog come up in the caller's own
  // Open.
  ComPtr<IQvQuery> NewSelect(const std::string& sql) {
    ComPtr<IQvQuery> query = NewQuery(server_.connection, "data");
    query->GetSQL().SetText(sql);
    return query;
  }
  // The rows the statement returns, walked one by one.
  int RowsOf(const std::string& sql) {
    // Walking the rows gives an expected number that does not depend on the counting code under
    // test, nor on a fixed size of the demo data.
    int rows = 0;
    auto query = Query(sql);
    for (query->Open(); !query->Eof(); query->Next()) ++rows;
    return rows;
  }
  // What Count Records shows for `sql`, run with the parameters of `original`.
  std::string CountShown(const std::string& sql, IQvQuery* original = nullptr, IDataServerSession* session = nullptr) {
    TStringList lines;
    lines.SetText(sql);
    // The dialog is never shown; its click handler is called directly and leaves the outcome in
    // the label. Without a `session` the fixture's connected one is used.
    TTooManyRecordsDlg dialog(nullptr, session ? session : &server_);
    dialog.SetRetrieval(lines, "data", original);
    dialog.CountRecordsBtnClick();
    return dialog.TotalRecordsLabel->text().toStdString();
  }

  TTestServerSession server_;
  TTestOptions options_;
  std::unique_ptr<TQvDatabase> database_;
  // Neither pointer is owned; they only remember what was installed before the test.
  IQueryDialogs* query_dialogs_ = nullptr;
  IRetrievalDialogs* retrieval_dialogs_ = nullptr;
};

TEST_F(RetrievalDialogsTest, ErrorDialogWalksItsMessagesWithTheArrows) {
  struct Case {
    std::vector<std::string> messages;
    bool arrows_shown;
  };
  const Case cases[] = {
      {{"General SQL error.", "General SQL error.", "Smith & Jones is locked"}, true},  // the repeat is dropped
      {{"Only one"}, false},
      {{"First", "Second", "Third"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages.back());
    TErrorDialog dialog(3);
    for (const std::string& message : c.messages) dialog.AddMessage(message);
    // Qt calls a child widget visible only once its window is shown, so show() has to come before
    // the isVisible checks.
    dialog.show();
    EXPECT_EQ(dialog.Left->isVisible(), c.arrows_shown);
    EXPECT_EQ(dialog.Right->isVisible(), c.arrows_shown);
    EXPECT_FALSE(dialog.Left->isEnabled());
    // Right is enabled even for the single message, where both arrows are hidden, so at the start
    // its state does not tell whether a second message exists.
    EXPECT_TRUE(dialog.Right->isEnabled());
    EXPECT_EQ(dialog.MessageBox->text().toStdString(), c.messages.front());
    // OK waits for a successful retry; Cancel ends the dialog at once.
    EXPECT_FALSE(dialog.OK->isEnabled());
    EXPECT_TRUE(dialog.Cancel->isEnabled());
    // Taken from the dialog and not from the case, since a repeated message is dropped: the first
    // case adds three texts, keeps two, and so walks from index 0 to 1.
    const int last = static_cast<int>(dialog.Messages().size()) - 1;
    for (int i = 1; i <= last; ++i) {
      dialog.Right->click();
      EXPECT_EQ(dialog.MessageIndex(), i);
      EXPECT_EQ(dialog.MessageBox->text().toStdString(), dialog.Messages()[static_cast<std::size_t>(i)]);
      EXPECT_TRUE(dialog.Left->isEnabled());
      // Right goes dark on the last message only: with three messages it is still enabled at index
      // 1 and disabled at index 2.
      EXPECT_EQ(dialog.Right->isEnabled(), i < last);
    }
    if (last > 0) {
      dialog.Left->click();
      EXPECT_EQ(dialog.MessageIndex(), last - 1);
      EXPECT_TRUE(dialog.Right->isEnabled());
    }
    dialog.hide();
  }
  // The ampersand of a message is text, not an accelerator mark.
  TErrorDialog dialog(3);
  dialog.AddMessage("Smith & Jones is locked");
  dialog.show();
  EXPECT_EQ(dialog.MessageBox->text(), QString("Smith & Jones is locked"));
  // A QLabel turns an ampersand into a shortcut mark only when it has a buddy, and it may read a
  // text as markup unless its format is plain text. Both settings are needed to show a message
  // letter by letter.
  EXPECT_EQ(dialog.MessageBox->buddy(), nullptr);
  EXPECT_EQ(dialog.MessageBox->textFormat(), Qt::PlainText);
}

TEST_F(RetrievalDialogsTest, ErrorDialogOpensCollapsedAndMoreShowsTheStatement) {
  ComPtr<IQvQuery> query = NewSelect("select matter_key from matter");
  TErrorDialog dialog(3);
  // The query is never opened in this test; the dialog takes the statement for SQLMemo from the
  // query's SQL.
  dialog.AttachQuery(query.Get());
  dialog.AddMessage("General SQL error.");
  dialog.show();
  // The collapsed window ends 6 pixels above the divider. The height is worked out from the
  // divider's position, so the check follows a change of layout.
  const int collapsed = dialog.Divider->geometry().top() - 6;
  EXPECT_EQ(dialog.height(), collapsed);
  EXPECT_FALSE(dialog.RetryBtn->isEnabled());
  EXPECT_EQ(dialog.SQLMemo->toPlainText(), QString("select matter_key from matter"));

  dialog.MoreButton->click();
  EXPECT_EQ(dialog.MoreButton->text(), QString("<< &More"));
  EXPECT_TRUE(dialog.RetryBtn->isEnabled());
  // The opened window has to reach below Retry, or the button would be enabled but out of sight.
  EXPECT_GT(dialog.height(), dialog.RetryBtn->geometry().bottom());
  dialog.MoreButton->click();
  EXPECT_EQ(dialog.MoreButton->text(), QString("&More >>"));
  EXPECT_FALSE(dialog.RetryBtn->isEnabled());
  EXPECT_EQ(dialog.height(), collapsed);
  dialog.hide();

  // Without a query there is no statement to show.
  TErrorDialog bare(1);
  bare.show();
  EXPECT_FALSE(bare.MoreButton->isVisible());
  EXPECT_TRUE(bare.OK->isVisible());
  EXPECT_FALSE(bare.Cancel->isVisible());
}

TEST_F(RetrievalDialogsTest, RetryRunsTheEditedStatementAndKeepsIt) {
  const std::string edited = "select matter_key from matter where status = 'Open'";
  ComPtr<IQvQuery> query = NewSelect("select matter_key from no_such_table");
  ASSERT_TRUE(query->GetHandleErrors());
  // The answer is registered before Open, because Open does not return while the modal dialog
  // waits. The routine works on the open dialog first, and the named button is pressed after it.
  AnswerNextModal(TModalAnswer{"OK", [&](QWidget* widget) {
                                 auto* dialog = static_cast<TErrorDialog*>(widget);
                                 EXPECT_TRUE(Mentions(dialog->Messages(), "no_such_table"));
                                 // Retry is disabled while the dialog is collapsed, and click() on
                                 // a disabled button does nothing, so More has to be pressed
                                 // first.
                                 dialog->MoreButton->click();
                                 dialog->SQLMemo->setPlainText(QString::fromStdString(edited));
                                 dialog->RetryBtn->click();
                                 // A successful retry turns the buttons round: the error messages
                                 // are gone, Cancel and Retry are disabled, and OK is the way out.
                                 EXPECT_TRUE(dialog->OK->isEnabled());
                                 EXPECT_FALSE(dialog->Cancel->isEnabled());
                                 EXPECT_FALSE(dialog->RetryBtn->isEnabled());
                                 EXPECT_TRUE(dialog->Messages().empty());
                               }});
  // Open ends without an exception although its first attempt failed, and it leaves the query open
  // on the edited statement, so the rows can be walked below.
  EXPECT_FALSE(Raised([&] { query->Open(); }));
  EXPECT_EQ(Trim(query->GetSQL().Text()), edited);
  EXPECT_TRUE(query->GetHandleErrors());
  int rows = 0;
  for (; !query->GetEOF(); query->Next()) ++rows;
  EXPECT_EQ(rows, RowsOf(edited));

  // A retry that fails again shows the new messages, collapsed; Cancel raises the first error.
  ComPtr<IQvQuery> failing = NewSelect("select matter_key from no_such_table");
  AnswerNextModal(TModalAnswer{"Cancel", [&](QWidget* widget) {
                                 auto* dialog = static_cast<TErrorDialog*>(widget);
                                 dialog->MoreButton->click();
                                 dialog->SQLMemo->setPlainText("select matter_key from still_missing");
                                 dialog->RetryBtn->click();
                                 EXPECT_TRUE(Mentions(dialog->Messages(), "still_missing"));
                                 EXPECT_FALSE(Mentions(dialog->Messages(), "no_such_table"));
                                 EXPECT_EQ(dialog->MoreButton->text(), QString("&More >>"));
                                 EXPECT_TRUE(dialog->Cancel->isEnabled());
                                 EXPECT_FALSE(dialog->OK->isEnabled());
                               }});
  const auto raised = Raised([&] { failing->Open(); });
  ASSERT_TRUE(raised);
  // The exception carries the error of the first Open; the one about still_missing appears only in
  // the dialog.
  EXPECT_NE(raised->find("no_such_table"), std::string::npos) << *raised;
  EXPECT_TRUE(failing->GetHandleErrors());
}

TEST_F(RetrievalDialogsTest, PreviewButtonsDecideWhetherTheStatementRuns) {
  options_.preview_sql = true;
  struct Case {
    const char* button;
    bool runs;
  };
  // Cancel still lets the statement run. Of these four buttons only Abort stops it, leaving the
  // query inactive and raising the abort message.
  for (const Case& c : {Case{"OK", true}, Case{"Cancel", true}, Case{"Revert", true}, Case{"Abort", false}}) {
    SCOPED_TRACE(c.button);
    ComPtr<IQvQuery> query = NewSelect("select matter_key from matter");
    // Starts false and is set only inside the answer routine, so the test also fails if Open never
    // shows the preview.
    bool shown = false;
    AnswerNextModal(TModalAnswer{c.button, [&](QWidget* widget) {
                                   auto* dialog = static_cast<TPreviewSqlDlg*>(widget);
                                   shown = dialog->SqlMemo->toPlainText() == "select matter_key from matter";
                                 }});
    const auto raised = Raised([&] { query->Open(); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(query->GetActive(), c.runs);
    // An empty optional means that nothing was raised; value_or turns it into the empty text, so
    // one comparison covers both outcomes.
    EXPECT_EQ(raised.value_or(""), c.runs ? "" : "User aborted the operation");
  }

  // Revert puts the original lines back before it closes.
  TStringList original;
  original.SetText("select matter_key\r\nfrom matter");
  TPreviewSqlDlg dialog;
  dialog.SetSQL(original);
  dialog.SqlMemo->setPlainText("select 1");
  dialog.RevertBtn->click();
  // Revert closes with a result of its own, and the result is set even though this dialog was
  // never shown.
  EXPECT_EQ(dialog.result(), mrRetry);
  TStringList shown;
  dialog.GetSQLLines(shown);
  EXPECT_EQ(shown.Text(), original.Text());
}

TEST_F(RetrievalDialogsTest, CountRecordsCountsTheRowsTheStatementReturns) {
  // Each statement has something that could upset a count made from its text: a union, distinct,
  // grouping, an order, a semicolon or a trailing comment. A closing bracket put right behind a
  // line comment, for example, would become part of the comment.
  const char* statements[] = {
      // A union drops the rows both parts find: the parts' counts added up would be 80.
      "select status from matter union select status from matter",
      "select matter_key from matter where status = 'Open' union select matter_key from matter where status = "
      "'Closed'",
      "select distinct status from matter",
      "select status, count(*) from matter group by status",
      "select matter_key from matter order by matter_key desc",
      "select status from matter union select status from matter order by 1;",
      "select matter_key from matter -- the last line is a comment",
      "select matter_key from matter; -- a comment after the end",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(CountShown(sql), "Total Records: " + std::to_string(RowsOf(sql)));
  }

  // The parameters come from the retrieval's query.
  const std::string with_parameter = "select matter_key from matter where status = :status";
  ComPtr<IQvQuery> original = NewSelect(with_parameter);
  // The value is set on `original` alone, which is never opened. The count has to take it over
  // from there, as the text handed to the dialog holds just the placeholder.
  original->ParamByName("status").SetValue(Variant("Pending"));
  EXPECT_EQ(CountShown(with_parameter, original.Get()),
            "Total Records: " + std::to_string(RowsOf("select matter_key from matter where status = 'Pending'")));

  // A failing count keeps the label as it was.
  EXPECT_EQ(CountShown("select x from no_such_table"), "Total Records: ???");
}

TEST_F(RetrievalDialogsTest, AScriptDataSetIsCountedWithoutTheDatabase) {
  ComPtr<IQvQuery> script(static_cast<IQvQuery*>(new TScriptQuery(17)));
  TTestServerSession nowhere;  // no connection at all: a database query would fail
  // Neither the text nor the session could give a number, so 17 can come only from RowCount,
  // reached through the IOvraDataset interface of the script query.
  EXPECT_EQ(CountShown("this is no statement", script.Get(), &nowhere), "Total Records: 17");
}

TEST_F(RetrievalDialogsTest, TooManyRecordsAnswersTheChosenItem) {
  TStringList sql;
  sql.SetText("select matter_key from matter");
  struct Case {
    int found;
    std::string visible;
    int third;
    const char* item;  // clicked before OK; null keeps the first
    TRecordLimitChoice expected;
    std::string third_text;  // empty: the third item is removed
  };
  // The third limit has three kinds of value here: a positive one is added to the item's text, 0
  // offers the item without a number, and -1 takes the item away.
  const Case cases[] = {
      {100, "", 500, "StopItem", TRecordLimitChoice::StopFinding, "Continue &Finding Records (up to 500)"},
      {100, "(80 visible)", 0, "ContinueItem", TRecordLimitChoice::ContinueFinding, "Continue &Finding Records"},
      {500, "", -1, nullptr, TRecordLimitChoice::AbortFind, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    TRecordLimitRequest request;
    request.found = c.found;
    request.visible = c.visible;
    request.third_choice_limit = c.third;
    // The request keeps the address of `sql`, so the list has to live until Ask returns.
    request.sql = &sql;
    request.database_name = "data";
    request.session = &server_;
    // Filled inside the answer routine and compared after Ask, because the dialog's widgets can be
    // read only while it is open.
    std::string label, third, total;
    bool third_shown = false;
    AnswerNextModal(TModalAnswer{"OKBtn", [&](QWidget* widget) {
                                   auto* dialog = static_cast<TTooManyRecordsDlg*>(widget);
                                   label = dialog->RecordCountLabel->text().toStdString();
                                   third_shown = dialog->ContinueItem->isVisible();
                                   third = dialog->ContinueItem->text().toStdString();
                                   // Abort is chosen from the start, which is why the last case,
                                   // with no item to click, ends in AbortFind on OK alone.
                                   EXPECT_TRUE(dialog->AbortItem->isChecked());
                                   dialog->CountRecordsBtn->click();
                                   total = dialog->TotalRecordsLabel->text().toStdString();
                                   // findChild goes by the object name, so the strings in the
                                   // cases have to match the names the dialog gives its radio
                                   // buttons.
                                   if (c.item) dialog->findChild<QRadioButton*>(c.item)->click();
                                 }});
    EXPECT_EQ(RetrievalDialogs()->Ask(request), c.expected);
    // Without a visible part the label still ends in the blank after "records."; the second case
    // reads "more than 100 records. (80 visible)".
    EXPECT_EQ(label,
              "The criteria you entered retrieved more than " + std::to_string(c.found) + " records. " + c.visible);
    EXPECT_EQ(third_shown, !c.third_text.empty());
    if (third_shown) {
      EXPECT_EQ(third, c.third_text);
    }
    // The total is the real count of the request's statement, 40 in each case, and does not depend
    // on `found`, which is 100 or 500.
    EXPECT_EQ(total, "Total Records: 40");
  }
}

}  // namespace
}  // namespace qv
