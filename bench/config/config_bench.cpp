// The template load at login on a generated configuration of 10,000 components, 50,000
// relations and 200,000 property rows in one SQLite file:
// - BM_DatabaseLoadRatio: LoadFromDatabase against the engine's bare fetch of the same four
//   selects through NewQuery, every field read; also the time to resolve every template (its
//   properties and children) for one user;
// - BM_StreamLoadRatio: LoadFromStream of the configuration's "qvdesk.dat" against a plain read
//   of the same file, every tagged value decoded and nothing built.
// Each pair runs in turn in every iteration; the counters are the fastest run of each in this
// thread's processor time and their ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/component_template_list.h"
#include "config/config_stream.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "foundation/program_errors.h"
#include "platform/dbengine/sqlite_driver.h"
#include "platform/rtl/file_stream.h"

namespace qv {
namespace {

// Sets the cost of loading component templates, from the database and from a snapshot, against the
// least work that reads the same data. Bench() generates the SQLite file on first use and
// Session() opens a database on it; both are function statics shared by the two benchmarks, which
// touch them before their loops so that the setup is not timed. The stream benchmark first writes
// its snapshot from a database load. In both, a load that ends with the wrong number of templates
// marks the run as failed.
constexpr int kComponents = 10000;
// Spread evenly over the parents and owners, this makes 5 relations and 20 property rows for each
// component.
constexpr int kRelations = 50000;
constexpr int kProperties = 200000;
constexpr int kPropertyNames = 300;

// The folder with the configuration database, made once and removed at the end of the run.
class BenchConfiguration {
public:
  BenchConfiguration() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
    // afterwards holds the folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_config_bench_XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    sqlite3* db = nullptr;
    // The session is later given only the folder, through PATH=, so the file takes the name in
    // kSqliteDatabaseFileName.
    sqlite3_open((folder_ + "/" + kSqliteDatabaseFileName).c_str(), &db);
    // The script ends in "begin", so all 260,300 inserts fall into one transaction that lasts
    // until the commit below. Without it SQLite would commit every row by itself, which is far
    // slower.
    sqlite3_exec(db,
                 "create table Property (property_key integer primary key, property_name varchar(64));"
                 "create table Component (component_key integer primary key, component_name varchar(128), "
                 "inherited_component_key integer, component_type_key integer);"
                 "create table ComponentRelation (component_relation_key integer primary key, "
                 "parent_component_key integer, child_component_key integer, object_key integer, "
                 "object_kind integer, sort_order integer);"
                 "create table ComponentProperty (component_property_key integer primary key, "
                 "component_key integer, property_key integer, property_value text, object_key integer, "
                 "object_kind integer);"
                 "create index ComponentPropertyByComponent on ComponentProperty (component_key);"
                 "create table PropertyIcon (icon_name varchar(64), icon blob);"
                 "begin",
                 nullptr, nullptr, nullptr);
    // One buffer serves all rows: SQLITE_TRANSIENT makes SQLite copy the text at once, so the next
    // row may overwrite it. The longest text, such as "Value 109999 of component 10000", has 31
    // characters.
    char text[96];
    Insert(db, "insert into Property values (?1, ?2)", kPropertyNames, [&](sqlite3_stmt* s, int i) {
      std::snprintf(text, sizeof text, "PropertyName%03d", i);
      sqlite3_bind_int(s, 1, i);
      sqlite3_bind_text(s, 2, text, -1, SQLITE_TRANSIENT);
    });
    Insert(db, "insert into Component values (?1, ?2, ?3, ?4)", kComponents, [&](sqlite3_stmt* s, int i) {
      std::snprintf(text, sizeof text, "Component%05d", i);
      sqlite3_bind_int(s, 1, i);
      sqlite3_bind_text(s, 2, text, -1, SQLITE_TRANSIENT);
      // Component 3 inherits from 2 and 6 from 5; the one inherited from has no parent itself, as
      // its number is not a multiple of 3. Keys start at 1, so 0 names no component.
      sqlite3_bind_int(s, 3, i % 3 == 0 ? i - 1 : 0);  // chains of inheritance
      // The remainder gives 1 to 19, and 17 to 19 then move up by one, so type 17 never occurs:
      // component 16 gets 18, component 18 gets 20 and component 19 starts again at 1.
      int type = 1 + i % 19;
      sqlite3_bind_int(s, 4, type >= 17 ? type + 1 : type);
    });
    Insert(db, "insert into ComponentRelation values (?1, ?2, ?3, ?4, ?5, ?6)", kRelations,
           [&](sqlite3_stmt* s, int i) {
             sqlite3_bind_int(s, 1, i);
             // Adding 1 after the remainder keeps both keys within 1 to 10,000, so each relation
             // names components that exist: row 1 joins parent 2 to child 8.
             sqlite3_bind_int(s, 2, i % kComponents + 1);
             sqlite3_bind_int(s, 3, (i * 7) % kComponents + 1);
             Owner(s, 4, i);
             sqlite3_bind_int(s, 6, i % 20);
           });
    Insert(db, "insert into ComponentProperty values (?1, ?2, ?3, ?4, ?5, ?6)", kProperties,
           [&](sqlite3_stmt* s, int i) {
             std::snprintf(text, sizeof text, "Value %d of component %d", i, i % kComponents + 1);
             sqlite3_bind_int(s, 1, i);
             sqlite3_bind_int(s, 2, i % kComponents + 1);
             // Stays within the 300 keys of Property: row 1 uses key 14, and row 23 uses 1 + 299 =
             // 300.
             sqlite3_bind_int(s, 3, 1 + (i * 13) % kPropertyNames);
             sqlite3_bind_text(s, 4, text, -1, SQLITE_TRANSIENT);
             Owner(s, 5, i);
           });
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~BenchConfiguration() {
    // With an error code, a folder that cannot be removed is passed over instead of throwing out
    // of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Folder() const { return folder_; }

private:
  // Runs one prepared statement `rows` times, so the SQL is parsed once. `bind` gets the row
  // number from 1 up, which also serves as the key. A reset keeps the old bindings, so `bind` has
  // to set every parameter for each row.
  template <class Bind>
  static void Insert(sqlite3* db, const char* sql, int rows, Bind&& bind) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    for (int i = 1; i <= rows; ++i) {
      bind(s, i);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  }
  // One row in ten for user 7, one in ten for group 101, the rest for everybody.
  static void Owner(sqlite3_stmt* s, int column, int i) {
    // Row 11 gives the pair (7, 1), row 12 (101, 100) and row 13 (0, 0). The first two pairs also
    // stand in BenchSystem's identity_; change them together, or those rows no longer belong to
    // the logged-in user.
    int kind = i % 10 == 1 ? 1 : i % 10 == 2 ? 100 : 0;
    sqlite3_bind_int(s, column, kind == 1 ? 7 : kind == 100 ? 101 : 0);
    sqlite3_bind_int(s, column + 1, kind);
  }

  std::string folder_;
};

BenchConfiguration& Bench() {
  static BenchConfiguration bench;
  return bench;
}

// The logged-in user 7 in groups 101 and 102.
class BenchSystem : public ISessionSystem {
public:
  bool HasSystemComponent() const override { return true; }
  void LoadSystemComponent(TQvConfiguration&) override {}
  const std::vector<TAccessEntry>& LoginIdentity() const override { return identity_; }
  IConnectionOptions* Options() const override { return nullptr; }
  std::string DynamicVariable(const std::string&) override { return {}; }
  std::string StaticVariable(const std::string&) override { return {}; }

private:
  // Each entry holds the object key and then the kind, the order in which Owner writes them. No
  // generated row belongs to the last entry.
  std::vector<TAccessEntry> identity_{{7, 1}, {101, 100}, {102, 100}};
};

// A session whose configuration database is the bench file.
struct BenchSession {
  // `database` is built from `session`, so `session` has to stay declared before it; members are
  // built in the order of their declaration, whatever this list says.
  BenchSession() : database(nullptr, &session.BDESession(), &session) {
    database.SetDatabaseName("Config");
    database.SetDriverName("STANDARD");
    // The path has to be in the parameters before Open, which uses it to find the file.
    database.Params().Add("PATH=" + Bench().Folder());
    database.Open();
    session.SetConfigDatabase(&database);
    session.SetActiveDatabase(&database);
    session.SetSystem(&system);
  }
  // Lets the query go while the database still exists: the members are destroyed in reverse order,
  // so `database` goes before `session`.
  ~BenchSession() { session.ComponentsConfig().ReleaseQuery(); }
  BenchSystem system;
  TQvConfiguration session;
  TQvDatabase database;
};

BenchSession& Session() {
  // The constructor calls Bench(), so the folder object is complete first and, as statics are
  // destroyed in reverse order, goes last: the database is gone before its file is deleted.
  static BenchSession session;
  return session;
}

// The four selects of the load, every field read, nothing kept.
std::int64_t BareFetch() {
  // These have to match what LoadFromDatabase reads, or the ratio compares different work. Their
  // order is also the row order of text_field.
  static const char* const selects[] = {
      "select property_key, property_name from Property",
      "select component_key, component_name, inherited_component_key, component_type_key from Component",
      "select child_component_key, object_key, object_kind, parent_component_key, sort_order from ComponentRelation",
      "select c.property_key, c.property_value, c.object_key, c.object_kind, c.component_key, "
      "c.component_property_key from ComponentProperty c order by c.component_key",
  };
  // True marks a text column, read as a string and counted by its length; the others are read as
  // integers. Entries left out are false, so the last row has one text column, property_value. The
  // second dimension is the width of the widest select, six columns.
  static const bool text_field[4][6] = {
      {false, true}, {false, true, false, false}, {false, false, false, false, false}, {false, true}};
  // Every value goes into the sum, which the caller hands to DoNotOptimize, so the compiler cannot
  // drop the reads.
  std::int64_t sum = 0;
  ComPtr<IQvQuery> query = NewQuery(Session().session, "Config");
  for (int pass = 0; pass < 4; ++pass) {
    query->GetSQL().Clear();
    query->GetSQL().Add(selects[pass]);
    query->Open();
    const int fields = query->GetFieldCount();
    for (; !query->GetEOF(); query->Next())
      for (int f = 0; f < fields; ++f)
        sum += text_field[pass][f] ? static_cast<std::int64_t>(query->GetField(f).AsString().size())
                                   : query->GetField(f).AsInteger();
    query->Close();
  }
  return sum;
}

// Makes a new list for each call, so no run starts from a list that an earlier one filled.
std::unique_ptr<TQvComponentTemplateList> DatabaseLoad() {
  auto list = std::make_unique<TQvComponentTemplateList>(Session().session);
  list->LoadFromDatabase(Session().session);
  return list;
}

// Needs a loaded list. The session passed in carries BenchSystem, so the templates are resolved
// for that login.
void ResolveAll(TQvComponentTemplateList& list) {
  for (int i = 0; i < list.TemplateCount(); ++i) {
    list.TemplateByIndex(i).ResolveProperties(&Session().session);
    list.TemplateByIndex(i).ResolveChildren(&Session().session);
  }
}

// Counts only the processor time of the calling thread, so waiting for the disk or for other
// processes is left out. 2 s and 500,000 ns give 2000.5.
double ThreadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Missing components of inherited keys are none here, so nothing is shown; keep the window
// quiet anyway should a row fail.
struct QuietErrors : IProgramErrorSink {
  bool AcceptsReport(TQvConfiguration*) override { return true; }
  void Display(const std::string&) override {}
};

void BM_DatabaseLoadRatio(benchmark::State& state) {
  QuietErrors quiet;
  // `quiet` lives on this stack frame, so the previous sink has to be put back before the function
  // returns.
  IProgramErrorSink* previous = SetProgramErrorSink(&quiet);
  // Builds the file and the session now; otherwise the first bare fetch would be charged for them.
  Session();
  // Larger than any real time, so the first iteration replaces each of them.
  double fetch_best = 1e300, load_best = 1e300, resolve_best = 1e300;
  for (auto _ : state) {
    double t0 = ThreadMilliseconds();
    benchmark::DoNotOptimize(BareFetch());
    double t1 = ThreadMilliseconds();
    std::unique_ptr<TQvComponentTemplateList> list = DatabaseLoad();
    double t2 = ThreadMilliseconds();
    ResolveAll(*list);
    double t3 = ThreadMilliseconds();
    // Checked after the last clock reading, so it adds to none of the three times; the list is
    // freed later still.
    if (list->TemplateCount() != kComponents) state.SkipWithError("the load lost components");
    fetch_best = std::min(fetch_best, t1 - t0);
    load_best = std::min(load_best, t2 - t1);
    resolve_best = std::min(resolve_best, t3 - t2);
    // Only the load counts as the benchmark's own time, given in seconds; the fetch and the
    // resolving appear just in the counters.
    state.SetIterationTime((t2 - t1) / 1e3);
  }
  state.counters["fetch_ms"] = fetch_best;
  state.counters["load_ms"] = load_best;
  // Both figures are minima over all iterations, so they may come from different ones.
  state.counters["ratio"] = load_best / fetch_best;
  state.counters["resolve_ms"] = resolve_best;
  SetProgramErrorSink(previous);
}
BENCHMARK(BM_DatabaseLoadRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Every value of the snapshot decoded in order, nothing built: the least any reader of the
// file must do.
std::int64_t PlainRead(const std::string& path) {
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  TMemoryStream bytes;
  // The whole file is copied into memory first. The reader gets only a view of that memory, so
  // `bytes` has to outlive `r`.
  bytes.LoadFromStream(file);
  TConfigReader r(std::string_view(static_cast<const char*>(bytes.Memory()), static_cast<std::size_t>(bytes.Size())));
  std::int64_t sum = r.ReadInteger();
  // Each list in the file starts with its count, read once as the loop begins; an empty list costs
  // just that integer. The loops have to follow the order in which SaveToStream writes, as the
  // values are not searched for.
  for (int n = r.ReadInteger(); n > 0; --n) sum += r.ReadInteger() + static_cast<std::int64_t>(r.ReadString().size());
  for (int m = r.ReadInteger(); m > 0; --m) {
    sum += r.ReadInteger() + static_cast<std::int64_t>(r.ReadString().size()) + r.ReadInteger() + r.ReadInteger();
    // Two lists are nested in every entry, each with its own count, and both must be read to the
    // end before the next entry can begin.
    for (int rows = r.ReadInteger(); rows > 0; --rows)
      sum += r.ReadInteger() + r.ReadInteger() + r.ReadInteger() + r.ReadInteger() + r.ReadInteger();
    for (int rows = r.ReadInteger(); rows > 0; --rows)
      sum += r.ReadInteger() + static_cast<std::int64_t>(r.ReadString().size()) + r.ReadInteger() + r.ReadInteger() +
             r.ReadInteger();
  }
  for (int k = r.ReadInteger(); k > 0; --k) sum += r.ReadInteger() + static_cast<std::int64_t>(r.ReadString().size());
  for (int b = r.ReadInteger(); b > 0; --b) {
    // The size is read in a statement of its own because ReadBlock needs it to know how many bytes
    // to take.
    int size = r.ReadInteger();
    sum += static_cast<std::int64_t>(r.ReadBlock(size).size() + r.ReadString().size());
  }
  return sum;
}

std::unique_ptr<TQvComponentTemplateList> StreamLoad(const std::string& path) {
  // The file is opened inside the timed call, as PlainRead does too, so both sides of the ratio
  // pay for it.
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  auto list = std::make_unique<TQvComponentTemplateList>(Session().session);
  if (!list->LoadFromStream(file)) return nullptr;
  return list;
}

void BM_StreamLoadRatio(benchmark::State& state) {
  const std::string path = Bench().Folder() + "/qvdesk.dat";
  {
    // The braces end the life of the list and of the file stream, so the snapshot is closed before
    // its size is taken and before the loop opens it for reading.
    std::unique_ptr<TQvComponentTemplateList> list = DatabaseLoad();
    TFileStream file(path, fmCreate);
    list->SaveToStream(file);
  }
  state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
  double read_best = 1e300, load_best = 1e300;
  for (auto _ : state) {
    double t0 = ThreadMilliseconds();
    benchmark::DoNotOptimize(PlainRead(path));
    double t1 = ThreadMilliseconds();
    std::unique_ptr<TQvComponentTemplateList> list = StreamLoad(path);
    double t2 = ThreadMilliseconds();
    // StreamLoad returns null when the list refuses the file, so that is tested before the count.
    if (!list || list->TemplateCount() != kComponents) state.SkipWithError("the snapshot did not load");
    read_best = std::min(read_best, t1 - t0);
    load_best = std::min(load_best, t2 - t1);
    state.SetIterationTime((t2 - t1) / 1e3);
  }
  state.counters["read_ms"] = read_best;
  state.counters["load_ms"] = load_best;
  state.counters["ratio"] = load_best / read_best;
}
BENCHMARK(BM_StreamLoadRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace qv
