#include "database/aliases/alias_link.h"

#include <vector>

#include "foundation/pw_crypt.h"
#include "foundation/url_utils.h"
#include "platform/net/url_request.h"
#include "platform/rtl/text.h"

namespace qv {

const char* const kDatabaseTypesRegistryKey = "\\Software\\Quorvia, Inc.\\Quorvia 2000\\Database Types";

std::string ConnectionKindName(TDBType kind) { return DatabaseTypeName(kind); }

TDBType ConnectionKindOf(const std::string& text) {
  // Any kind's name as it stands, then an offered kind's name in any case.
  for (const TConnectionKindFacts& facts : ConnectionKinds())
    if (*facts.Name && text == facts.Name) return facts.Kind;
  for (const TConnectionKindFacts& facts : ConnectionKinds())
    if (facts.Offered && SameText(facts.Name, text)) return facts.Kind;
  return dbtNone;
}

namespace {

bool StartsWithText(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

bool ParseAliasLink(const std::string& alias_name, const std::string& link, TAliasLink& result) {
  result = TAliasLink{};
  bool ok = true;
  std::string extra;  // the query with its "?"
  TUrlParts parts;
  const bool cracked = CrackUrl(link, parts);
  if (cracked && (parts.scheme == "http" || parts.scheme == "https")) {
    result.server = parts.host + ":" + std::to_string(parts.port) + parts.path;
    if (UpperCase(link).find("/QVSRV.DLL") != std::string::npos) {
      result.kind = dbtHTTP;
    } else {
      result.kind = parts.scheme == "http" ? dbtMIDASHTTP : dbtMIDASHTTPS;
    }
    if (UpperCase(result.server).find(".DLL") != std::string::npos) {
      result.server = result.server.substr(0, result.server.find('/'));
    }
    if (!parts.query.empty()) extra = "?" + parts.query;
  } else {
    if (!StartsWithText(link, "qvi://")) return false;
    // Host and path are everything after the scheme up to the query; no URL cracker is
    // needed for them, and names that a strict parser rejects (blanks, "\") stay readable.
    std::string rest = link.substr(6);
    if (const std::size_t query = rest.find('?'); query != std::string::npos) {
      extra = rest.substr(query);
      rest.resize(query);
    }
    result.server = UrlDecode(rest);
  }
  if (extra.empty()) {
    if (const std::size_t query = result.server.find('?'); query != std::string::npos) {
      extra = result.server.substr(query);
      result.server.resize(query);
    }
  }

  std::string user_text, password_text;
  const std::string query = UrlDecode(extra);
  const std::size_t mark = query.find('?');
  if (mark != std::string::npos) {
    std::string_view pairs = std::string_view(query).substr(mark + 1);
    while (!pairs.empty()) {
      const std::size_t end = pairs.find('&');
      const std::string_view pair = pairs.substr(0, end);
      pairs = end == std::string_view::npos ? std::string_view() : pairs.substr(end + 1);
      const std::size_t equals = pair.find('=');
      const std::string name(pair.substr(0, equals));
      const std::string value(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
      if (SameText(name, "c")) {
        const TDBType kind = DatabaseTypeOfShortName(value);
        if (kind == dbtNone) {
          ok = false;
          continue;
        }
        if (result.kind == dbtNone) result.kind = kind;
        if (MIDASTypeOfKind(kind) != midasNone) result.authentication = authQuorviaDES;
      } else if (SameText(name, "a")) {
        int mode = 0;
        if (TryStrToInt(value, mode) && mode >= authNetwork && mode <= authUnknown)
          result.authentication = static_cast<TAuthentication>(mode);
      } else if (SameText(name, "db")) {
        result.database = value;
      } else if (SameText(name, "u1")) {
        user_text = value;
      } else if (SameText(name, "u2")) {
        password_text = value;
      }
    }
  }
  // The credentials are enciphered under the kind, server and database, whatever order the
  // query gave them in.
  const std::string kind_name = ConnectionKindName(result.kind);
  if (!user_text.empty()) result.user_name = DecryptText(user_text, kind_name + result.server + result.database);
  if (!password_text.empty())
    result.password = DecryptText(password_text, result.user_name + kind_name + result.server + result.database);
  if (result.kind == dbtOracle) result.database = result.user_name;

  result.alias_key = result.kind_key = alias_name;
  if (!kind_name.empty()) {
    result.kind_key = "QVI Aliases\\" + kind_name + "\\" + result.server;
    result.alias_key = result.kind_key;
    if (!result.database.empty()) result.alias_key += "\\Databases\\" + result.database;
  }
  result.kind_key = std::string(kDatabaseTypesRegistryKey) + "\\" + result.kind_key;
  result.alias_key = std::string(kDatabaseTypesRegistryKey) + "\\" + result.alias_key;
  return ok;
}

}  // namespace qv
