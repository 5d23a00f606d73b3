#include "platform/net/url_request.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace qv {
namespace {

TEST(CrackUrl, SplitsAbsoluteUrls) {
  struct {
    std::string url;
    std::string scheme, host;
    int port;
    std::string path, query;
  } cases[] = {
      {"https://h:8080/x/qvsrv.dll?c=MHTTPS&db=d", "https", "h", 8080, "/x/qvsrv.dll", "c=MHTTPS&db=d"},
      {"HTTP://Host", "http", "Host", 80, "/", ""},
      {"https://mt/a%20b", "https", "mt", 443, "/a%20b", ""},
      {"qvi://srv/db?c=MSSQL", "qvi", "srv", 0, "/db", "c=MSSQL"},
      {"http://[::1]:81/p", "http", "[::1]", 81, "/p", ""},
  };
  for (const auto& c : cases) {
    TUrlParts parts;
    ASSERT_TRUE(CrackUrl(c.url, parts)) << c.url;
    EXPECT_EQ(parts.scheme, c.scheme) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
    EXPECT_EQ(parts.query, c.query) << c.url;
  }
  for (std::string bad : {"", "srv/db", "http://h:99999/", "http://h:port/", "http://a b/"}) {
    TUrlParts parts;
    EXPECT_FALSE(CrackUrl(bad, parts)) << bad;
  }
}

TEST(NormalizeHttpUrl, OnlyHttpAndHttpsInTheirNormalForm) {
  struct {
    std::string url, normal;
  } cases[] = {
      {"HTTP://127.0.0.1:8080/files/a.qvi", "http://127.0.0.1:8080/files/a.qvi"},
      {"https://cfg.example", "https://cfg.example/"},
      {"http://cfg.example:80/a?b=c", "http://cfg.example/a?b=c"},
      // The parser's first answer is not yet its own normal form.
      {"http://3/", "http://0.0.0.3/"},
  };
  for (const auto& c : cases) {
    std::string normal;
    ASSERT_TRUE(NormalizeHttpUrl(c.url, normal)) << c.url;
    EXPECT_EQ(normal, c.normal) << c.url;
  }
  for (std::string other : {"ftp://h/a", "file:///etc/passwd", "qvi://srv/db", "javascript:alert(1)", "http://"}) {
    std::string normal = "kept";
    EXPECT_FALSE(NormalizeHttpUrl(other, normal)) << other;
    EXPECT_EQ(normal, "kept") << other;
  }
}

// Whatever the normaliser accepts, its answer is its own normal form.
TEST(NormalizeHttpUrl, TheNormalFormOfANormalFormIsItself) {
  for (std::string url : {"http:/%33", "http://3/", "http://0x7f.1/", "http://%5B::1%5D/", "https://a%2eb/x/../y",
                          "http://h/%2e%2e/a", "HTTP://[::FFFF:1.2.3.4]:0080/"}) {
    std::string normal;
    if (!NormalizeHttpUrl(url, normal)) continue;
    std::string twice;
    ASSERT_TRUE(NormalizeHttpUrl(normal, twice)) << url << " -> " << normal;
    EXPECT_EQ(twice, normal) << url;
  }
}

TEST(TUrlRequest, RefusesWhatIsNoHttpUrl) { EXPECT_THROW(TUrlRequest("ftp://h/a", {}), EInvalidArgument); }

}  // namespace
}  // namespace qv
