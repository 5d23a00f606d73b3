/*
 * Runs script procedures through functions that a script host installs, and caches compiled
 * snippets per session. Four hooks hold the runner, the evaluator, the hook runner and the
 * compiler. The three run calls fetch their hook first and raise EOvraNotAvailable when it is
 * empty, whereas OvraSnippetCompiler hands back an empty function for its caller to test.
 */
#include "config/ovra_proc.h"

#include "platform/rtl/installed_hook.h"

namespace qv {

namespace {
TInstalledHook<TOvraProcRunner>& Runner() {
  static TInstalledHook<TOvraProcRunner> hook;
  return hook;
}
TInstalledHook<TOvraProcEvaluator>& Evaluator() {
  static TInstalledHook<TOvraProcEvaluator> hook;
  return hook;
}
TInstalledHook<TOvraHookRunner>& HookRunner() {
  static TInstalledHook<TOvraHookRunner> hook;
  return hook;
}
TInstalledHook<TOvraSnippetCompiler>& Compiler() {
  static TInstalledHook<TOvraSnippetCompiler> hook;
  return hook;
}
std::string SnippetKey(std::int64_t session_id, const std::string& key_value) {
  return std::to_string(session_id) + "_" + key_value;
}
}  // namespace

QV_PUBLISH(TOvraProc) {
  p.ReadOnly("Name", &TOvraProc::Name);
  p.ReadOnly("Source", &TOvraProc::Source);
}

std::string TOvraProc::InheritedPath() const {
  std::string path = name_;
  // A chain that loops back on itself stops where it would repeat.
  int guard = 0;
  // The test against this ends a loop that leads back here. The limit of 64 ends one further up
  // that never meets this procedure, such as A to B to C to B.
  for (const TOvraProc* parent = inherited_; parent && parent != this && guard < 64;
       parent = parent->inherited_, ++guard)
    path = parent->name_ + "." + path;
  return path;
}

void TOvraProc::Execute() {
  TOvraProcRunner runner = Runner().Get();
  if (!runner) throw EOvraNotAvailable("The script procedure " + name_ + " is not available.");
  runner(*this);
}

TOvraProcRunner SetOvraProcRunner(TOvraProcRunner runner) { return Runner().Set(std::move(runner)); }

TOvraProcEvaluator SetOvraProcEvaluator(TOvraProcEvaluator evaluator) { return Evaluator().Set(std::move(evaluator)); }

Variant EvaluateOvraProc(TOvraProc& proc, TQvComponent* context, const std::string& description,
                         const std::string& property_name) {
  TOvraProcEvaluator evaluator = Evaluator().Get();
  if (!evaluator) throw EOvraNotAvailable("The script procedure " + proc.Name() + " is not available.");
  return evaluator(proc, context, description, property_name);
}

TOvraHookRunner SetOvraHookRunner(TOvraHookRunner runner) { return HookRunner().Set(std::move(runner)); }

Variant RunOvraHook(TOvraProc& proc, const TOvraHookRun& run) {
  TOvraHookRunner runner = HookRunner().Get();
  if (!runner) throw EOvraNotAvailable("The script procedure " + proc.Name() + " is not available.");
  return runner(proc, run);
}

TOvraSnippetCompiler SetOvraSnippetCompiler(TOvraSnippetCompiler compiler) {
  return Compiler().Set(std::move(compiler));
}
TOvraSnippetCompiler OvraSnippetCompiler() { return Compiler().Get(); }

std::shared_ptr<IOvraSnippet> TQvOvraSnippet::Find(std::int64_t session_id, std::int32_t component_property_key) const {
  // A key such as 7_42 is found only if the snippet's KeyValue is the decimal text of the property
  // key, because Add files the snippet under KeyValue.
  auto at = snippets_.find(SnippetKey(session_id, std::to_string(component_property_key)));
  return at == snippets_.end() ? nullptr : at->second;
}

void TQvOvraSnippet::Add(std::int64_t session_id, std::shared_ptr<IOvraSnippet> snippet) {
  // The snippet must not be null. std::move is only a cast, so KeyValue can still be read while
  // the key is built.
  snippets_[SnippetKey(session_id, snippet->KeyValue())] = std::move(snippet);
}

void TQvOvraSnippet::ReleaseSession(std::int64_t session_id) {
  // The underscore is part of the prefix: 1_ matches 1_42 but not 12_42, so session 12 keeps its
  // snippets. A procedure that shares an erased snippet still keeps it alive.
  const std::string prefix = std::to_string(session_id) + "_";
  for (auto at = snippets_.begin(); at != snippets_.end();)
    at = at->first.rfind(prefix, 0) == 0 ? snippets_.erase(at) : std::next(at);
}

}  // namespace qv
