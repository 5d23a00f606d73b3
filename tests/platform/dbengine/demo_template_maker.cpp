// Makes the demo template database of one backend at build time: runs the demo scripts on a
// fresh database, closes it and keeps the file, which the demo-database tests copy instead of
// running the scripts themselves.
//
//   qv_demo_template_maker sqlite   <template> <script>...
//   qv_demo_template_maker firebird <template> <facts file> <script>...
//
// Where no template can be made (no Firebird server, a script that fails) the maker says why and
// leaves none, so that the next build tries again, and the tests run the scripts themselves
// meanwhile: a failing script fails them as it always did. Only wrong arguments fail the build.

#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_error.h"
#include "platform/dbengine/query.h"
#include "platform/dbengine/sqlite_driver.h"
#include "tests/platform/dbengine/demo_template.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::testing_support;

// A folder of the maker's own, open to the Firebird server's user; removed on the way out.
class TWorkFolder {
public:
  TWorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_demo_template_XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
    std::error_code ignored;
    if (!path_.empty()) fs::permissions(path_, fs::perms::all, ignored);
  }
  ~TWorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// Runs `scripts` in order on a fresh database of `driver` with `params`.
void RunScripts(const std::string& driver, const std::string& params, const std::vector<std::string>& scripts) {
  TDatabase database;
  database.SetDatabaseName("demo_template");
  database.SetDriverName(driver);
  database.SetLoginPrompt(false);
  TStringList lines;
  lines.SetText(params);
  for (int i = 0; i < lines.Count(); ++i) database.Params().Add(lines.Strings(i));
  database.Open();
  for (const std::string& script : scripts) {
    std::ifstream file(script);
    if (!file) throw std::runtime_error("cannot read " + script);
    ForEachScriptStatement(file, [&](const std::string& text) {
      TQuery query;
      query.SetDatabaseName("demo_template");
      query.SQL().SetText(text);
      query.SetParamCheck(false);
      try {
        query.ExecSQL();
      } catch (const EDBEngineError& e) {
        throw std::runtime_error(script + ": " + e.Message() + "\nin: " + text.substr(0, 200));
      }
    });
  }
  database.Close();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool firebird = !args.empty() && args[0] == "firebird";
  std::size_t first_script = firebird ? 3 : 2;
  if (args.size() <= first_script || (!firebird && args[0] != "sqlite")) {
    std::cerr << "usage: qv_demo_template_maker sqlite <template> <script>...\n"
                 "       qv_demo_template_maker firebird <template> <facts file> <script>...\n";
    return 2;
  }
  const std::string target = args[1];
  const std::vector<std::string> scripts(args.begin() + static_cast<std::ptrdiff_t>(first_script), args.end());
  std::error_code ignored;
  fs::remove(target, ignored);
  fs::create_directories(fs::path(target).parent_path(), ignored);

  std::string reason;
  try {
    TWorkFolder work;
    if (work.Path().empty()) throw std::runtime_error("cannot make a work folder");
    std::string file, params, driver;
    if (firebird) {
      std::string facts = FirebirdFactsAt(args[2], reason);
      if (!reason.empty()) throw std::runtime_error(reason);
      file = work.Path() + "/demo_template.fdb";
      params = FirebirdParams(facts, file);
      driver = "INTRBASE";
    } else {
      file = work.Path() + "/" + kSqliteDatabaseFileName;
      params = "PATH=" + work.Path() + "\nCREATE DATABASE=TRUE";
      driver = "STANDARD";
    }
    RunScripts(driver, params, scripts);
    // A copy under a temporary name, renamed: a test starting meanwhile sees the old template or
    // the new one, never half of one.
    const std::string part = target + ".part";
    fs::copy_file(file, part, fs::copy_options::overwrite_existing);
    fs::rename(part, target);
  } catch (const EDBEngineError& e) {
    reason = e.Message();
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (!reason.empty()) {
    fs::remove(target, ignored);
    std::cerr << "qv_demo_template_maker: no " << args[0] << " demo template (the tests run the demo scripts "
              << "themselves): " << reason << "\n";
    return 0;
  }
  return 0;
}
