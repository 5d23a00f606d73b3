/*
 * Checks how one alias list gathers database aliases from alias file text, downloaded files, links
 * and the registry. The parsing tests hand text straight to ParseAliasFile, whose last two
 * arguments become an entry's source and the prefix of its key. The download tests fill
 * PendingURLs, call StartAliasDownloads and then WaitForAliases before they look at the entries,
 * because the files arrive asynchronously. They run against a local HTTP server, whose log shows
 * what was fetched and whether credentials went along. Registry values have to be written before
 * the list reads them.
 */
#include "database/aliases/db_aliases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "database/aliases/alias_file.h"
#include "database/aliases/alias_registry.h"
#include "foundation/pw_crypt.h"
#include "platform/registry/registry.h"
#include "tests/support/http_test_server.h"

namespace qv {
namespace {

using testing_support::THttpTestServer;
using testing_support::TTestCertificate;

// Builds a local alias in two places: a value called name in the list key, and a subkey of that
// name with the details. The ASSERT macros need a void function, and a failure in one leaves only
// this helper, so the calling test still runs on.
void WriteLocalAlias(const std::string& name, int kind, const std::string& server, const std::string& database,
                     bool hidden, const std::string& user = "", const std::string& password = "") {
  TRegistry list;
  ASSERT_TRUE(list.OpenKey(LocalAliasListKey(), true));
  list.WriteInteger(name, 0);
  TRegistry alias;
  ASSERT_TRUE(alias.OpenKey(LocalAliasListKey() + "\\" + name, true));
  alias.WriteString("Server", server);
  alias.WriteString("Database", database);
  alias.WriteInteger("DBType", kind);
  // A visible alias gets no Hidden value at all, so the reader has to take a missing value as
  // false.
  if (hidden) alias.WriteBool("Hidden", true);
  const std::string kind_name = kind == 4 ? "MS SQL Server" : "ODBC Data Source";
  // The second argument ties the cipher text to the alias. For Mine it is "MS SQL
  // Serversql02Legal" for the user name and "annMS SQL Serversql02Legal" for the password, so the
  // user name must be decrypted before the password can be. Changing the order of the parts here
  // breaks the match with the reader.
  if (!user.empty()) alias.WriteString("DatabaseUsername", EncryptText(user, kind_name + server + database));
  if (!password.empty())
    alias.WriteString("DatabasePassword", EncryptText(password, user + kind_name + server + database));
}

// The text is deliberately not well-formed XML: auto has no quotes, the second database and its
// path are never closed, and loose text follows the root tag. A path belongs to the latest
// database tag before it, whether or not that tag was closed.
TEST(AliasFile, TagsAttributesAndEntries) {
  TDBAliases aliases(nullptr, "", "");
  aliases.ParseAliasFile(
      "<?xml version=\"1.0\"?>\r\n"
      "<qvi>ignored text\r\n"
      "  <database name=\"Main &amp; Co\" hidden=\"0\" auto=yes>\r\n"
      "    <path href=\"qvi://sql01?c=MSSQL&amp;db=Legal\"/>\r\n"
      "    <path href=\"https://mt:8443/qvsrv.dll?c=MHTTPS\"/>\r\n"
      "  </database>\r\n"
      "  <database name=Plain\\ Name hidden=\"\">\r\n"
      "    <path href=\"qvi://dsn?c=ODBC\">\r\n"
      "</qvi>\r\n",
      "https://cfg/aliases.qvi", "");
  ASSERT_EQ(aliases.Count(), 2);
  TAliasEntry& main = aliases.Entry(0);
  // The key equals the name here because the prefix argument is empty. The entity is resolved in
  // both.
  EXPECT_EQ(aliases.Key(0), "Main & Co");
  EXPECT_EQ(main.Name, "Main & Co");
  EXPECT_TRUE(main.Hidden);  // any non-empty value hides it, "0" included
  EXPECT_TRUE(main.Auto);
  EXPECT_EQ(main.Source, "https://cfg/aliases.qvi");
  EXPECT_EQ(main.Origin(), TAliasOrigin::File);
  ASSERT_EQ(main.ConnectionCount(), 2);
  EXPECT_EQ(main.Connection(0).Kind, dbtMsSqlServer);
  EXPECT_EQ(main.Connection(0).Server, "sql01");
  EXPECT_EQ(main.Connection(0).Database, "Legal");
  // The back pointer must name the entry inside the list, not a copy, hence the comparison of
  // addresses and the reference taken above.
  EXPECT_EQ(main.Connection(0).Owner, &main);
  EXPECT_EQ(main.Connection(1).Kind, dbtHTTP);
  // The port stays part of Server, and the path /qvsrv.dll is not.
  EXPECT_EQ(main.Connection(1).Server, "mt:8443");
  EXPECT_THROW(main.Connection(2), EListError);
  TAliasEntry& plain = aliases.Entry(1);
  EXPECT_EQ(plain.Name, "Plain Name");  // a backslash takes the blank into the token
  EXPECT_FALSE(plain.Hidden);           // an empty value is not recorded
  EXPECT_FALSE(plain.Auto);
  ASSERT_EQ(plain.ConnectionCount(), 1);
  EXPECT_EQ(plain.Connection(0).Kind, dbtODBC);
}

// All seven texts go into the same list, so entries add up from one call to the next and the
// indexes below follow the order of the texts.
TEST(AliasFile, PathsBeforeTheFirstDatabaseAndBrokenTextAreHarmless) {
  TDBAliases aliases(nullptr, "", "");
  for (std::string text : {"<path href=\"qvi://x?c=MSSQL\"/>", "<", "<database", "<database name=\"open", "</",
                           "<=<==>", "<database name=A><path href=\"ftp://x\"><path>"}) {
    aliases.ParseAliasFile(text, "http://cfg/a.qvi", "");
  }
  // Only the last text names an alias; its links that say nothing still add connections.
  ASSERT_EQ(aliases.Count(), 3);
  // A database tag cut off before any attribute still makes an entry, with an empty name. Entry 1
  // comes from the text whose quote is never closed: its value runs to the end of the text. The
  // lone path, the bare brackets and the stray equals signs add nothing.
  EXPECT_EQ(aliases.Entry(0).Name, "");
  EXPECT_EQ(aliases.Entry(1).Name, "open");
  EXPECT_EQ(aliases.Entry(2).Name, "A");
  EXPECT_EQ(aliases.Entry(2).ConnectionCount(), 2);
  // The ftp link is no known kind of connection, so it counts as one but keeps dbtNone.
  EXPECT_EQ(aliases.Entry(2).Connection(0).Kind, dbtNone);
}

// Five tags are expected because the closing tag of qvi and the text between tags are left out.
// The unclosed quote in the first database tag ends at the line break, which lets the path on the
// next line be read as a tag of its own.
TEST(AliasFile, TheTagReaderGivesOpeningTagsWithTheirAttributes) {
  const std::vector<TAliasFileTag> tags = ReadAliasFileTags(
      "<?xml version=\"1.0\"?><qvi>text</qvi><database = name=\"Open to the line's end\n"
      "<path HREF=a\\=b empty=\"\" x=&lt;y&gt;/><Database name=\"second\" name=\"ignored\">");
  ASSERT_EQ(tags.size(), 5u);
  EXPECT_EQ(tags[0].name, "?xml");
  EXPECT_EQ(tags[0].Attribute("version"), "1.0");
  EXPECT_EQ(tags[1].name, "qvi");
  EXPECT_TRUE(tags[1].attributes.empty());
  EXPECT_EQ(tags[2].name, "database");  // the stray "=" is passed over
  EXPECT_EQ(tags[2].Attribute("name"), "Open to the line's end");
  EXPECT_EQ(tags[3].name, "path");
  EXPECT_EQ(tags[3].Attribute("href"), "a=b");  // names without regard to case, "\\" takes the "="
  EXPECT_EQ(tags[3].Attribute("x"), "<y>");
  ASSERT_EQ(tags[3].attributes.size(), 2u);  // an empty value is not recorded
  // When an attribute is repeated the first value wins, so "ignored" never shows.
  EXPECT_EQ(tags[4].Attribute("NAME"), "second");
}

TEST(DBAliases, IndexOfAliasUsesThePartAfterTheFirstColon) {
  TDBAliases aliases(nullptr, "", "");
  // The prefix goes in front of each key but not into the entry's name, and the lookups below
  // compare names without regard to case.
  aliases.ParseAliasFile("<database name=\"Main\"/><database name=\"Other\"/>", "http://cfg/a.qvi", "Sub(0):");
  EXPECT_EQ(aliases.Key(0), "Sub(0):Main");
  EXPECT_EQ(aliases.IndexOfAlias("Sub(0):Main"), 0);
  // The part before the colon is not compared: "anything:other" is cut to "other" and finds entry
  // 1, though no key starts with "anything".
  EXPECT_EQ(aliases.IndexOfAlias("anything:other"), 1);
  EXPECT_EQ(aliases.IndexOfAlias("MAIN"), 0);
  // Without a colon the whole text is the name to look for, and no entry is called "Sub(0)".
  EXPECT_EQ(aliases.IndexOfAlias("Sub(0)"), -1);
  EXPECT_EQ(aliases.FindAlias("x:Other"), &aliases.Entry(1));
  EXPECT_EQ(aliases.FindAlias("Nobody"), nullptr);
}

// The two local aliases must be the only ones in the registry, or the counts of 2 below fail.
TEST(DBAliases, LocalAliasesLoseToFileAliasesOfTheSameName) {
  WriteLocalAlias("Shared", 4, "local-sql", "LocalDb", false);
  WriteLocalAlias("Mine", 4, "sql02", "Legal", true, "ann", "pw");
  TDBAliases aliases(nullptr, "", "");
  // The file alias is spelled "shared" and the local one "Shared", so this also checks that the
  // clash is found without regard to case. It has to be in the list before WaitForAliases reads
  // the local ones.
  aliases.ParseAliasFile("<database name=\"shared\"><path href=\"qvi://file-sql?c=MSSQL\"/>", "http://cfg/a.qvi", "");
  aliases.WaitForAliases();
  // The local "Shared" is dropped as a whole, not merged: one file alias and the local "Mine"
  // remain.
  ASSERT_EQ(aliases.Count(), 2);
  TAliasEntry* shared = aliases.FindAlias("Shared");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Origin(), TAliasOrigin::File);
  EXPECT_EQ(shared->Connection(0).Server, "file-sql");
  TAliasEntry* mine = aliases.FindAlias("Mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->Origin(), TAliasOrigin::Local);
  EXPECT_TRUE(mine->Hidden);
  const TAliasConnectionEntry& connection = mine->Connection(0);
  EXPECT_EQ(connection.Server, "sql02");
  EXPECT_EQ(connection.Kind, dbtMsSqlServer);
  EXPECT_EQ(connection.DatabaseUsername, "ann");
  EXPECT_EQ(connection.DatabasePassword, "pw");
  EXPECT_EQ(connection.AliasKey, LocalAliasListKey() + "\\Mine");
  EXPECT_EQ(connection.KindKey, LocalAliasListKey());
  EXPECT_EQ(connection.Authentication, authNetwork);

  aliases.WaitForAliases();  // read once
  EXPECT_EQ(aliases.Count(), 2);
  aliases.Clear();
  aliases.WaitForAliases();  // read again after Clear
  EXPECT_EQ(aliases.Count(), 2);
  // The file alias came from a direct ParseAliasFile call, so nothing brings it back after Clear.
  // With the name free again, the local alias takes its place and the count is still 2.
  EXPECT_EQ(aliases.FindAlias("Shared")->Origin(), TAliasOrigin::Local);
}

// A qvi link holds the connection itself, so it needs no download and turns straight into an entry
// with a fixed name. Unlike a file URL, it is not taken out of PendingURLs when the round starts.
TEST(DBAliases, LinksBecomeTheCommandLineAliasAndStayPending) {
  TDBAliases aliases(nullptr, "", "");
  aliases.PendingURLs().push_back("qvi://sql01?c=MSSQL&db=Legal");
  aliases.StartAliasDownloads();
  aliases.WaitForAliases();
  TAliasEntry* entry = aliases.FindAlias("<commandline>");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(aliases.Key(0), "<commandline>");
  EXPECT_EQ(entry->Origin(), TAliasOrigin::Link);
  EXPECT_EQ(entry->Connection(0).Server, "sql01");
  EXPECT_EQ(aliases.PendingURLs(), std::vector<std::string>{"qvi://sql01?c=MSSQL&db=Legal"});
}

class DownloadedAliases : public ::testing::Test {
protected:
  // Must stay declared before server, which keeps to declaration order: the server is given this
  // certificate's address when it is built, and is destroyed first.
  TTestCertificate certificate;
  THttpTestServer server{{"127.0.0.1", &certificate, "ann", "s3cret"}};

  // Has to run before StartAliasDownloads. It leaves bad certificates refused and names the test
  // certificate as a trusted one.
  void Trust(TDBAliases& aliases) { aliases.Downloader().SetRequestOptions({false, certificate.CertFile()}); }
};

// A qvifile with a name prefixes the aliases of its file with that name, as in "Branch:Leaf". One
// without a name gets a numbered prefix, here "Sub(0):".
TEST_F(DownloadedAliases, NestedFilesArriveWithTheirPrefixes) {
  server.AddFile("top.qvi",
                 "<qvi><database name=\"Top\"><path href=\"qvi://sql01?c=MSSQL\"/></database>"
                 "<qvifile href=\"" +
                     server.Url("/files/unnamed.qvi") +
                     "\"/>"
                     "<qvifile name=\"Branch\" href=\"" +
                     server.Url("/files/branch.qvi") + "\"/></qvi>");
  server.AddFile("unnamed.qvi", "<qvi><database name=\"Unnamed\"/></qvi>");
  server.AddFile("branch.qvi", "<qvi><database name=\"Leaf\"/><qvifile href=\"" + server.Url("/files/top.qvi") +
                                   "\"/></qvi>");  // names the top file again: fetched once only
  int finished = 0;
  TDBAliases aliases(nullptr, "", "", [&finished](TDBSink& sink) {
    ++finished;
    EXPECT_TRUE(sink.Done);
  });
  Trust(aliases);
  aliases.PendingURLs().push_back(server.Url("/files/top.qvi"));
  aliases.StartAliasDownloads();
  // Starting a download takes its URL out of the pending list, so the list is empty before any
  // answer has come.
  EXPECT_TRUE(aliases.PendingURLs().empty());
  aliases.WaitForAliases();
  EXPECT_FALSE(aliases.DownloadsPending());
  // One report each for top, unnamed and branch. A fourth would mean that the top file, named
  // again by branch.qvi, was fetched twice.
  EXPECT_EQ(finished, 3);
  // The nested files arrive in whatever order the server answers.
  std::vector<std::string> keys;
  for (int i = 0; i < aliases.Count(); ++i) keys.push_back(aliases.Key(i));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"Branch:Leaf", "Sub(0):Unnamed", "Top"}));
  TAliasEntry* unnamed = aliases.FindAlias("Sub(0):Unnamed");
  ASSERT_NE(unnamed, nullptr);
  // The prefix is in the key only; the entry keeps the name its own file gives it.
  EXPECT_EQ(unnamed->Name, "Unnamed");
  EXPECT_EQ(unnamed->Source, server.Url("/files/unnamed.qvi"));
  // The files named inside others join the pending URLs.
  std::vector<std::string> pending = aliases.PendingURLs();
  std::sort(pending.begin(), pending.end());
  // The top file is missing here even though branch.qvi names it, as a URL already fetched is not
  // added again.
  EXPECT_EQ(pending, (std::vector<std::string>{server.Url("/files/branch.qvi"), server.Url("/files/unnamed.qvi")}));
}

// Every alias lookup of the login brings the list up to date, which processes the pending URLs
// again: the files named inside others and the links stay there, and must not come back as
// further copies of their aliases (nor be fetched again) before the list is cleared.
TEST_F(DownloadedAliases, AnotherRoundBeforeClearAddsNoCopiesAndFetchesNothingAgain) {
  server.AddFile("top.qvi",
                 "<database name=\"Top\"/><qvifile name=\"N\" href=\"" + server.Url("/files/nested.qvi") + "\"/>");
  server.AddFile("nested.qvi", "<database name=\"Nested\"/>");
  TDBAliases aliases(nullptr, "", "");
  Trust(aliases);
  aliases.PendingURLs() = {server.Url("/files/top.qvi"), "qvi://sql01?c=MSSQL"};
  // One round is what a single alias lookup does. Keys are sorted because the order of arrival
  // must not matter.
  auto round = [&aliases] {
    aliases.StartAliasDownloads();
    aliases.WaitForAliases();
    std::vector<std::string> keys;
    for (int i = 0; i < aliases.Count(); ++i) keys.push_back(aliases.Key(i));
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  const std::vector<std::string> expected{"<commandline>", "N:Nested", "Top"};
  EXPECT_EQ(round(), expected);
  // The log is compared as a whole, so a single further request of any kind would show.
  const std::string fetched = server.Log();
  EXPECT_EQ(round(), expected);
  EXPECT_EQ(round(), expected);
  EXPECT_EQ(server.Log(), fetched) << "fetched again";

  aliases.Clear();  // a new round: the link that stays pending gives its alias again
  // Top is gone because its URL left the pending list when the first download started, and
  // N:Nested must not return either.
  EXPECT_EQ(round(), std::vector<std::string>{"<commandline>"});
}

// Only the /basic/ paths ask for credentials. Both files lie on one server, so one answer has to
// do for both.
TEST_F(DownloadedAliases, TypedCredentialsServeTheFilesTheTopFileNames) {
  server.AddFile("top.qvi",
                 "<database name=\"Top\"/><qvifile name=\"N\" href=\"" + server.Url("/basic/nested.qvi") + "\"/>");
  server.AddFile("nested.qvi", "<database name=\"Nested\"/>");
  TDBAliases aliases(nullptr, "", "");
  Trust(aliases);
  int prompts = 0;
  aliases.Downloader().SetPrompt([&prompts](QWidget*, TCredentialAnswer& answer) {
    ++prompts;
    answer = {"ann", "s3cret", true};
    return true;
  });
  aliases.PendingURLs().push_back(server.Url("/basic/top.qvi"));
  aliases.StartAliasDownloads();
  aliases.WaitForAliases();
  EXPECT_EQ(prompts, 1);  // the nested file got the typed credentials without asking again
  EXPECT_EQ(aliases.DownloadUserName(), "ann");
  EXPECT_EQ(aliases.DownloadPassword(), "s3cret");
  ASSERT_EQ(aliases.Count(), 2);
  // The order is certain here: the nested file becomes known only once the top file has been
  // parsed.
  EXPECT_EQ(aliases.Key(1), "N:Nested");
}

// What the user typed for the server of the top file is not offered to another server that a
// file names: that server gets nothing unless the user answers it in a prompt of its own.
TEST_F(DownloadedAliases, TypedCredentialsGoOnlyToTheServerTheyWereTypedFor) {
  // The second server accepts the same name and password, so they would work if they were sent.
  // That is why the test looks for "auth=Basic" in its log and does not rely on a refusal.
  THttpTestServer other{{"127.0.0.2", &certificate, "ann", "s3cret"}};
  other.AddFile("nested.qvi", "<database name=\"Nested\"/>");
  server.AddFile("top.qvi",
                 "<database name=\"Top\"/><qvifile name=\"N\" href=\"" + other.Url("/basic/nested.qvi") + "\"/>");
  TDBAliases aliases(nullptr, "", "");
  Trust(aliases);
  int prompts = 0;
  aliases.Downloader().SetPrompt([&prompts](QWidget*, TCredentialAnswer& answer) {
    answer = {"ann", "s3cret", true};
    // The answer is filled in on both calls, and only the return value tells typed from cancelled.
    // A cancelled answer must therefore be ignored.
    return ++prompts == 1;  // typed for the top file's server; the other server's prompt is cancelled
  });
  aliases.PendingURLs().push_back(server.Url("/basic/top.qvi"));
  aliases.StartAliasDownloads();
  aliases.WaitForAliases();
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(other.Log().find("auth=Basic"), std::string::npos) << other.Log();
  ASSERT_EQ(aliases.Count(), 1);
  EXPECT_EQ(aliases.Key(0), "Top");
  EXPECT_EQ(aliases.DownloadUserName(), "ann") << "still the downloader's for their own server";
}

// Both URLs leave the pending list, but for different reasons: the first starts and then fails
// with a missing file, the second cannot start at all. Neither keeps WaitForAliases from
// returning.
TEST_F(DownloadedAliases, AFailedDownloadAddsNothingAndAnUnstartableOneIsDropped) {
  TDBAliases aliases(nullptr, "", "");
  Trust(aliases);
  aliases.PendingURLs() = {server.Url("/files/missing.qvi"), "not a url"};
  aliases.StartAliasDownloads();
  EXPECT_TRUE(aliases.PendingURLs().empty());
  aliases.WaitForAliases();
  EXPECT_EQ(aliases.Count(), 0);
}

// The option is the administrator's: a value in the user's own hive, which any program of the
// user can write, leaves the certificate checked.
TEST_F(DownloadedAliases, ABadCertificateIsAcceptedOnlyWithTheMachinesOption) {
  server.AddFile("a.qvi", "<database name=\"A\"/>");
  const struct {
    HKEY root;
    int allow;
    int accepted;
  } cases[] = {{HKEY_LOCAL_MACHINE, 0, 0}, {HKEY_CURRENT_USER, 1, 0}, {HKEY_LOCAL_MACHINE, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root == HKEY_CURRENT_USER ? "user" : "machine");
    TRegistry options;
    options.SetRootKey(c.root);
    ASSERT_TRUE(options.OpenKey("\\Software\\Quorvia, Inc.\\Quorvia 2000\\Options", true));
    options.WriteInteger("AllowBadCert", c.allow);
    TDBAliases aliases(nullptr, "", "");  // no trusted test certificate: it is a bad one
    aliases.PendingURLs().push_back(server.Url("/files/a.qvi"));
    aliases.StartAliasDownloads();
    aliases.WaitForAliases();
    EXPECT_EQ(aliases.Count(), c.accepted) << "AllowBadCert " << c.allow;
  }
}

// The wait is called from inside a download's own report. It has to throw there, and the exception
// is caught within the callback so that it does not pass through the downloader.
TEST_F(DownloadedAliases, WaitingFromADownloadsOwnReportIsRefused) {
  server.AddFile("a.qvi", "<database name=\"A\"/>");
  bool refused = false;
  // The callback is made before the list exists, so it reaches the list through this pointer,
  // which is set before any download starts.
  TDBAliases* list = nullptr;
  TDBAliases aliases(nullptr, "", "", [&](TDBSink&) {
    try {
      list->WaitForAliases();
    } catch (const EInvalidOperation&) {
      refused = true;
    }
  });
  list = &aliases;
  Trust(aliases);
  // The second URL sends its answer in pieces, so the two downloads end apart. Its text holds no
  // tags, which leaves one alias in the count.
  aliases.PendingURLs() = {server.Url("/files/a.qvi"), server.Url("/chunks?n=20")};
  aliases.StartAliasDownloads();
  aliases.WaitForAliases();
  EXPECT_TRUE(refused);
  EXPECT_EQ(aliases.Count(), 1);
}

TEST_F(DownloadedAliases, DestroyingAbortsRunningDownloads) {
  int finished = 0;
  {
    // The counter lives outside the block because the report is expected while the list is being
    // destroyed.
    TDBAliases aliases(nullptr, "", "", [&finished](TDBSink&) { ++finished; });
    Trust(aliases);
    aliases.PendingURLs().push_back(server.Url("/chunks?n=200"));
    aliases.StartAliasDownloads();
    aliases.Downloader().ProcessMessages(50);
  }
  // The aborted download still reports its end, exactly once.
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace qv
