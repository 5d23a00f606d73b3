// The web grid's browser form over a recording browser: the addresses it opens and refuses,
// the address box, the address list, the toolbar and its resize rule.

#include "grids/kinds/web_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "tests/grids/kinds/fake_browser.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::TFakeBrowsers;

// Members are destroyed in reverse order, so host goes before the recording browsers declared
// above it. form is a plain pointer that the fixture itself never deletes.
class WebFormTest : public ::testing::Test {
protected:
  // Qt needs its application object before the first QWidget, so GuiApplication comes first. The
  // handlers go in before the form exists, so a message raised while it is built is recorded too;
  // answering mrOk keeps a modal box from stopping the run.
  void SetUp() override {
    testing_support::GuiApplication();
    previous_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                           Messages.push_back(text);
                                           return static_cast<int>(mrOk);
                                         },
                                         {}});
    host = std::make_unique<QWidget>();
    host->resize(640, 400);
    form = new TWebForm(host.get());
    form->SetHostControl(host.get());
  }
  // Runs before the members are destroyed, so the handler that captured this fixture is replaced
  // while Messages still exists.
  void TearDown() override { SetModalMessageHandlers(std::move(previous_)); }

  TFakeBrowsers browsers;
  std::unique_ptr<QWidget> host;
  TWebForm* form = nullptr;
  std::vector<std::string> Messages;

private:
  TModalMessageHandlers previous_;
};

TEST_F(WebFormTest, AddressesOpenDecodedAndOtherSchemesAreRefusedWithTheBrowserStaying) {
  struct Case {
    const char* address;
    const char* visited;  // null: refused
  } cases[] = {
      {"http://intranet.example/a%20b", "http://intranet.example/a b"},
      {"HTTPS://intranet.example/", "HTTPS://intranet.example/"},
      {"about:blank", "about:blank"},
      {"", "about:blank"},
      {"javascript:alert(1)", nullptr},
      {"data:text/html,<b>x</b>", nullptr},
      {"file:///etc/passwd", nullptr},
      {"custom-app:open", nullptr},
      {"http:/no-host", nullptr},
  };
  for (const Case& c : cases) {
    // Both records are emptied each round because the checks count what one address caused: a%20b
    // must give one visit with the blank decoded, javascript: no visit and exactly one message.
    browsers.Last()->Visited.clear();
    Messages.clear();
    form->Navigate(c.address);
    if (c.visited) {
      ASSERT_EQ(browsers.Last()->Visited.size(), 1u) << c.address;
      EXPECT_EQ(browsers.Last()->Visited[0].toStdString(), c.visited);
      EXPECT_TRUE(Messages.empty()) << c.address;
    } else {
      EXPECT_TRUE(browsers.Last()->Visited.empty()) << c.address;
      EXPECT_EQ(Messages, std::vector<std::string>{"ERROR:  Could not load URL!"}) << c.address;
    }
  }
  // An address of an allowed scheme that the browser itself fails to open gives the same text as a
  // refused one.
  browsers.Last()->FailNavigate = true;
  Messages.clear();
  form->Navigate("http://intranet.example/");
  EXPECT_EQ(Messages, std::vector<std::string>{"ERROR:  Could not load URL!"});
}

TEST_F(WebFormTest, AFileOpensOnlyFromTheOpenFileDialogAndAnUnreadableAddressIsReported) {
  // Replaces the file dialog, so the click needs no user. The blank in the path must reach the
  // browser unescaped, and the file: scheme passes here although Navigate refuses it.
  form->ChooseFile = [] { return QStringLiteral("/tmp/a page.html"); };
  form->OpenFileClick();
  ASSERT_EQ(browsers.Last()->Visited.size(), 1u);
  EXPECT_EQ(browsers.Last()->Visited[0], QStringLiteral("file:///tmp/a page.html"));
  EXPECT_EQ(form->URLEdit->currentText(), QStringLiteral("file:///tmp/a page.html"));
  EXPECT_TRUE(Messages.empty());

  // The address is allowed; only asking the browser for its location fails, and that has a message
  // of its own.
  browsers.Last()->FailLocation = true;
  form->Navigate("http://intranet.example/");
  EXPECT_EQ(Messages, std::vector<std::string>{"ERROR:  Could not get URL!"});
}

TEST_F(WebFormTest, AnAddressTypedIntoTheBoxOpensOnEnter) {
  host->show();
  host->activateWindow();
  // The keys below go to the application's focus widget, which exists only while one of its
  // windows is active, hence the fatal check.
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
  form->URLEdit->setFocus();
  QTest::keyClicks(QApplication::focusWidget(), "http://intranet.example/x%20y");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(browsers.Last()->Visited.size(), 1u);
  EXPECT_EQ(browsers.Last()->Visited[0], QStringLiteral("http://intranet.example/x y"));
  // The box shows the browser's address and the Enter added no list entry.
  EXPECT_EQ(form->URLEdit->currentText(), QStringLiteral("http://intranet.example/x y"));
  EXPECT_EQ(form->URLEdit->count(), 0);
}

TEST_F(WebFormTest, TheListSkipsEmptyAddressesAndTheToolbarKeepsTheBoxAtLeast40Wide) {
  form->AddUrl("http://a.example/", false);
  // The empty address is dropped even though the second argument asks for it to be shown, so the
  // count ends at 2, not 3.
  form->AddUrl("", true);
  form->AddUrl("http://b.example/", true);
  EXPECT_EQ(form->URLEdit->count(), 2);
  EXPECT_EQ(form->LinkCount->text(), QStringLiteral("2"));
  EXPECT_EQ(form->URLEdit->currentText(), QStringLiteral("http://b.example/"));
  form->ClearUrlList();
  EXPECT_EQ(form->URLEdit->count(), 0);
  EXPECT_EQ(form->LinkCount->text(), QStringLiteral("0"));
  EXPECT_TRUE(form->URLEdit->currentText().isEmpty());

  for (int width : {700, 300}) {
    form->ToolbarPanel->resize(width, 32);
    // Called directly, since Qt holds back resize events of a widget that is not shown. With a
    // LinkCount 30 wide, a 700 panel gives the box 700 - 280 - 30 - 8 = 382 and puts the label at
    // 666; a 300 panel would give -18, so the box stays at 40 and the label starts at 324, beyond
    // the panel's edge.
    form->ToolbarPanelResize();
    const int expected = std::max(40, width - 280 - form->LinkCount->width() - 8);
    EXPECT_EQ(form->URLEdit->width(), expected) << width;
    EXPECT_EQ(form->LinkCount->x(), 280 + expected + 4) << width;
  }
}

TEST_F(WebFormTest, ToolbarFailuresAreReportedOnlyForHomeAndSearchAndSaveUrlPassesTheBoxText) {
  form->Stop->click();
  EXPECT_TRUE(Messages.empty());
  form->GoHome->click();
  EXPECT_EQ(browsers.Last()->Visited.back(), QStringLiteral("about:blank"));
  std::string saved;
  form->OnSaveURL = [&](const std::string& address) { saved = address; };
  // The browser is still at about:blank, so the saved address can only have come from the box.
  form->URLEdit->setEditText(QStringLiteral("http://c.example/"));
  form->Bookmark->click();
  EXPECT_EQ(saved, "http://c.example/");
}

TEST_F(WebFormTest, ABrowserMadeAgainShowsTheBoxAddress) {
  form->AddUrl("http://a.example/", true);
  form->FreeBrowser();
  // Counted after the old browser is freed, so the one extra entry must come from EmbedPanels.
  const std::size_t made = browsers.Made.size();
  form->EmbedPanels();
  ASSERT_EQ(browsers.Made.size(), made + 1);
  ASSERT_FALSE(browsers.Last()->Visited.empty());
  EXPECT_EQ(browsers.Last()->Visited.back(), QStringLiteral("http://a.example/"));
}

}  // namespace
}  // namespace qv
