// The program's browser on the real engine: about:blank, a page of a loopback server, and a
// page's own navigation to a refused scheme staying where it is. The engine runs without its
// sandbox (CI runs as root); the test skips when the engine cannot start or render here.

#include "platform/browser/web_engine_browser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWebEngineView>
#include <cstdlib>
#include <memory>

#include "tests/support/gui_application.h"
#include "tests/support/http_test_server.h"

namespace qv {
namespace {

class WebEngineBrowserTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    testing_support::GuiApplication();
  }
  // Navigates and waits for the navigation to complete; false when it never does.
  bool Load(IBrowserView& browser, const QString& address) {
    bool done = false;
    browser.OnNavigateComplete = [&] { done = true; };
    browser.Navigate(address);
    const bool finished = QTest::qWaitFor([&] { return done; }, 30000);
    browser.OnNavigateComplete = nullptr;
    return finished;
  }
};

TEST_F(WebEngineBrowserTest, BlankAndALoopbackPageLoadAndARefusedSchemeKeepsThePage) {
  QWidget window;
  window.resize(400, 300);
  InstallWebEngineBrowser();
  std::unique_ptr<IBrowserView> browser = MakeBrowserView(&window);
  ASSERT_NE(browser, nullptr);
  browser->Widget()->resize(400, 300);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window) || !Load(*browser, QStringLiteral("about:blank")))
    GTEST_SKIP() << "the web engine does not start here";
  EXPECT_EQ(browser->LocationUrl(), QStringLiteral("about:blank"));

  testing_support::THttpTestServer server;
  server.AddFile("page.xhtml",
                 "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Loopback page</title></head>"
                 "<body>hello</body></html>");
  const QString page = QString::fromStdString(server.Url("/files/page.xhtml"));
  ASSERT_TRUE(Load(*browser, page));
  auto* view = qobject_cast<QWebEngineView*>(browser->Widget());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->title() == QStringLiteral("Loopback page"); }, 10000));
  EXPECT_NE(server.Log().find("/files/page.xhtml"), std::string::npos);

  // The page sends itself to a data: address and opens a window: neither happens.
  view->page()->runJavaScript(QStringLiteral("window.open('about:blank'); location.href = 'data:text/html,x';"));
  QTest::qWait(1000);
  EXPECT_EQ(browser->LocationUrl(), page);
  SetBrowserMaker({});
}

}  // namespace
}  // namespace qv
