// The client libraries of the server drivers come into the process with their first login, not
// with the program: a fresh process has none of them loaded, the first login loads its driver's
// library and works through it, and the process ends cleanly with the connection still open.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dbengine/database.h"
#include "platform/dbengine/firebird_client.h"
#include "platform/dbengine/odbc_client.h"
#include "platform/dbengine/query.h"
#include "tests/platform/dbengine/engine_fixture.h"

namespace qv {
namespace {

// Exit statuses of the fresh process, each naming what failed.
enum : int { kLoadedBefore = 10, kNotLoadedAfter = 11, kWrongAnswer = 12, kLoginFailed = 13 };

TEST(ClientLibraries, TheFirstLoginOfADriverLoadsItsLibraryAndWorks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // each case in a process of its own
  struct Case {
    const char* backend;
    TLazyLibrary& library;
  };
  const Case cases[] = {{"Firebird", FirebirdClientLibrary()}, {"SqliteOdbc", OdbcManagerLibrary()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backend);
    const testing_support::TBackend* backend = nullptr;
    for (const testing_support::TBackend& b : testing_support::AllBackends())
      if (b.name == c.backend) backend = &b;
    ASSERT_NE(backend, nullptr);
    testing_support::TScratchFolder folder;
    std::string skip;
    const std::string params = backend->prepare(folder.Path(), skip);
    if (!skip.empty()) {
      std::printf("%s skipped: %s\n", c.backend, skip.c_str());
      continue;
    }
    EXPECT_EXIT(
        {
          if (c.library.InProcess()) std::_Exit(kLoadedBefore);
          try {
            // Still connected when the process ends: its static destruction closes the
            // connection after the library's own end has begun, which must not crash.
            static TDatabase database;
            database.SetDatabaseName("first_login");
            database.SetDriverName(backend->driver);
            database.SetLoginPrompt(false);
            database.Params().SetText(params);
            database.Open();
            database.Execute("create table probe (id integer primary key, name varchar(20))");
            database.Execute("insert into probe values (7, 'seven')");
            TQuery query;
            query.SetDatabaseName("first_login");
            query.SQL().SetText("select name from probe where id = 7");
            query.Open();
            const std::string name = query.IsEmpty() ? std::string() : query.Fields()[0].AsString();
            query.Close();
            if (!c.library.InProcess()) std::_Exit(kNotLoadedAfter);
            if (name != "seven") std::_Exit(kWrongAnswer);
            std::exit(0);
          } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            std::_Exit(kLoginFailed);
          }
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace qv
