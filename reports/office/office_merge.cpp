/*
 * Sends a batch of merges as JSON to a script run by the system's Python and turns its JSON reply
 * into one answer per merge, in the same order. OfficeMerge is the throwing front: an installed
 * runner takes the whole batch, otherwise it checks the installation, works out a time limit and
 * calls RunOfficeMerges. That starts the child process, feeds it, waits, kills its process group
 * and hands the output to ParseOfficeMergeAnswer. The script path and the runner are process-wide
 * state, and replacing either returns the previous one so a caller can restore it.
 */
#include "reports/office/office_merge.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/installed_hook.h"
#include "reports/report_library.h"

namespace qv {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kOffice = "/usr/bin/soffice";
constexpr const char* kScriptName = "qvofficemerge.py";

// Built on first use, so it can be set from any static initializer. An empty path means no
// override.
std::string& ScriptOverride() {
  static std::string path;
  return path;
}

TInstalledHook<TOfficeMergeRunner>& InstalledRunner() {
  static TInstalledHook<TOfficeMergeRunner> runner;
  return runner;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A failed answer always carries a non-empty error, because OfficeMerge throws that text. Types
// are tested before get, which would throw on a mismatch.
TOfficeMergeAnswer AnswerOf(const nlohmann::json& value) {
  if (!value.is_object()) return {false, "The merge script answered something else than a merge's result."};
  const auto ok = value.find("ok");
  if (ok == value.end() || !ok->is_boolean())
    return {false, "The merge script answered something else than a merge's result."};
  if (ok->get<bool>()) return {true, {}};
  const auto error = value.find("error");
  if (error == value.end() || !error->is_string() || error->get<std::string>().empty())
    return {false, "The merge script failed without saying why."};
  return {false, error->get<std::string>()};
}

std::vector<TOfficeMergeAnswer> All(std::size_t count, const std::string& error) {
  return std::vector<TOfficeMergeAnswer>(count, TOfficeMergeAnswer{false, error});
}

// dump escapes quotes and backslashes, so RunOfficeMerges can join these objects as plain text and
// still have valid JSON.
std::string Json(const TOfficeMerge& merge) {
  return nlohmann::json{{"main", merge.main}, {"data", merge.data}, {"output", merge.output}}.dump();
}

}  // namespace

std::vector<TOfficeMergeAnswer> ParseOfficeMergeAnswer(const std::string& text, std::size_t count) {
  // With exceptions off, malformed text comes back as a discarded value instead of a throw.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded())
    return All(count, text.empty() ? "The merge script answered nothing." : "The merge script's answer is not JSON.");
  // A single merge is answered by the bare object, matching the unwrapped request sent for one
  // merge.
  if (count == 1) return {AnswerOf(value)};
  const auto results = value.is_object() ? value.find("results") : value.end();
  // Answers are matched to merges by position only, so two results for three merges fail all
  // three.
  if (results == value.end() || !results->is_array() || results->size() != count)
    return All(count, "The merge script did not answer every merge.");
  std::vector<TOfficeMergeAnswer> answers;
  for (const nlohmann::json& result : *results) answers.push_back(AnswerOf(result));
  return answers;
}

std::string OfficeMergeScript() { return ScriptOverride().empty() ? ProgramFolder() + kScriptName : ScriptOverride(); }

std::string SetOfficeMergeScript(std::string path) {
  std::string before = ScriptOverride();
  ScriptOverride() = std::move(path);
  return before;
}

bool OfficeAvailable() {
  if (!Exists(kPython) || !Exists(kOffice)) return false;
  // The bridge of the system's Python.
  return Exists("/usr/lib/python3/dist-packages/uno.py");
}

std::vector<TOfficeMergeAnswer> RunOfficeMerges(const std::vector<TOfficeMerge>& merges, int timeout_seconds) {
  if (merges.empty()) return {};
  const std::string script = OfficeMergeScript();
  if (!Exists(script)) return All(merges.size(), "The merge script " + script + " is missing.");
  std::string request;
  if (merges.size() == 1) {
    request = Json(merges.front());
  } else {
    request = "{\"merges\": [";
    // Two merges give {"merges": [{...}, {...}]}.
    for (std::size_t i = 0; i < merges.size(); ++i) request += (i ? ", " : "") + Json(merges[i]);
    request += "]}";
  }
  QProcess process;
  // The script and the office it starts form a process group of their own, ended as a whole
  // when the time is up.
  process.setChildProcessModifier([] { ::setpgid(0, 0); });
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // Error output is dropped so that standard output holds nothing but the JSON answer.
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QString::fromUtf8(kPython), {QString::fromStdString(script)});
  if (!process.waitForStarted(10000))
    return All(merges.size(), std::string("The merge script cannot start: ") + kPython + " is missing.");
  process.write(request.data(), static_cast<qint64>(request.size()));
  // Closing the channel gives the script end of input once the request is written.
  process.closeWriteChannel();
  // Kept now because processId gives 0 once the process has ended. It is also the group's id,
  // since the child made itself the group leader.
  const qint64 pid = process.processId();
  if (!process.waitForFinished(timeout_seconds * 1000)) {
    // A negative id signals the whole group. The guard matters: an id of 0 would address this
    // program's own group.
    if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
    // Collects the killed child before the QProcess is destroyed.
    process.waitForFinished(5000);
    return All(merges.size(),
               "The office did not finish the merge within " + std::to_string(timeout_seconds) + " seconds.");
  }
  // What the office left running in the group ends with the script.
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
  const QByteArray output = process.readAllStandardOutput();
  return ParseOfficeMergeAnswer(output.toStdString(), merges.size());
}

void OfficeMerge(const std::vector<TOfficeMerge>& merges) {
  if (merges.empty()) return;
  if (const TOfficeMergeRunner runner = InstalledRunner().Get()) {
    runner(merges);
    return;
  }
  if (!OfficeAvailable())
    throw Exception("The office's word processor is not installed (" + std::string(kOffice) + ").");
  // Three merges get 60 + 60 * 3 = 240 seconds for the whole run, not a limit for each merge.
  const int seconds = kOfficeStartSeconds + kOfficeMergeSeconds * static_cast<int>(merges.size());
  // The whole batch has run before the first failure is thrown, so other merges may have written
  // their output.
  for (const TOfficeMergeAnswer& answer : RunOfficeMerges(merges, seconds))
    if (!answer.ok) throw Exception(answer.error);
}

TOfficeMergeRunner SetOfficeMergeRunner(TOfficeMergeRunner runner) { return InstalledRunner().Set(std::move(runner)); }

}  // namespace qv
