#pragma once
// The script procedure of an event hook or of a component: its name and source text, and the
// component it belongs to. The script host compiles and runs it; until one is installed a
// procedure keeps its text and raises EOvraNotAvailable when run.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/reflect/published.h"
#include "platform/rtl/exceptions.h"

namespace qv {

class TQvComponent;

QV_DECLARE_EXCEPTION(EOvraNotAvailable, Exception);

// A compiled script snippet of the script host; the procedures made over it share it.
class IOvraSnippet {
public:
  virtual ~IOvraSnippet() = default;
  // The key value of the row the snippet's source came from.
  virtual std::string KeyValue() const = 0;
};

// What a snippet is compiled from, and the row the script editor saves its source back to.
struct TOvraSnippetSource {
  std::string name;
  std::string code;
  std::string key_value;
  std::string key_column = "component_property_key";
  std::string text_column = "property_value";
  std::string table = "ComponentProperty";
};

// The script host's compiler of snippets (installed by the script host; none: procedures keep
// their text only).
using TOvraSnippetCompiler = std::function<std::shared_ptr<IOvraSnippet>(const TOvraSnippetSource&)>;
TOvraSnippetCompiler SetOvraSnippetCompiler(TOvraSnippetCompiler compiler);
TOvraSnippetCompiler OvraSnippetCompiler();

// The compiled snippets of one script-valued property row, one per session ("<session>_<key>").
class TQvOvraSnippet {
public:
  std::shared_ptr<IOvraSnippet> Find(std::int64_t session_id, std::int32_t component_property_key) const;
  void Add(std::int64_t session_id, std::shared_ptr<IOvraSnippet> snippet);
  // Drops every snippet of the session.
  void ReleaseSession(std::int64_t session_id);
  int Count() const { return static_cast<int>(snippets_.size()); }

private:
  std::map<std::string, std::shared_ptr<IOvraSnippet>> snippets_;
};

class TOvraProc : public TReflected {
  QV_PUBLISHED(TOvraProc, TReflected)

public:
  TOvraProc(std::string name, std::string source, TQvComponent* component,
            std::shared_ptr<IOvraSnippet> snippet = nullptr)
      : name_(std::move(name)), source_(std::move(source)), component_(component), snippet_(std::move(snippet)) {}

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& Source() const { return source_; }
  void SetSource(const std::string& source) { source_ = source; }
  TQvComponent* Component() const { return component_; }
  // The compiled snippet (null while no script host compiles).
  IOvraSnippet* Snippet() const { return snippet_.get(); }
  // The script host attaches the snippet it runs the procedure through.
  void SetSnippet(std::shared_ptr<IOvraSnippet> snippet) { snippet_ = std::move(snippet); }

  // The procedure this one inherits from: the one the script host asks for what this one does
  // not define itself (null: none). Not owned; the holder of the chain keeps the parent alive
  // for as long as this procedure is used.
  TOvraProc* InheritedProc() const { return inherited_; }
  void SetInheritedProc(TOvraProc* procedure) { inherited_ = procedure; }
  // The names of the chain from the top-most parent down to this procedure, "." between.
  std::string InheritedPath() const;

  // Runs the procedure through the installed script host; raises EOvraNotAvailable
  // "The script procedure <name> is not available." while there is none.
  void Execute();

private:
  std::string name_;
  std::string source_;
  TQvComponent* component_;
  std::shared_ptr<IOvraSnippet> snippet_;
  TOvraProc* inherited_ = nullptr;
};

// The script host's runner of procedures (installed by the script host; none: not available).
using TOvraProcRunner = std::function<void(TOvraProc&)>;
TOvraProcRunner SetOvraProcRunner(TOvraProcRunner runner);

// The script host's run of a procedure whose result is wanted: `context` is the script's
// subject, `description` names the run in the trace and `property_name` the property the
// procedure came from. Installed by the script host.
using TOvraProcEvaluator = std::function<Variant(TOvraProc& proc, TQvComponent* context, const std::string& description,
                                                 const std::string& property_name)>;
TOvraProcEvaluator SetOvraProcEvaluator(TOvraProcEvaluator evaluator);
// Runs `proc` through the installed evaluator; raises EOvraNotAvailable while there is none.
Variant EvaluateOvraProc(TOvraProc& proc, TQvComponent* context, const std::string& description,
                         const std::string& property_name);

// A run of an event hook whose caller gives the script its Sender and its arguments.
struct TOvraHookRun {
  TQvComponent* self = nullptr;
  // The run's Sender: what the script's Self answers (an automation object is given as its
  // TReflected).
  const TReflected* sender = nullptr;
  std::vector<Variant> args;
  std::string event_name;   // the hook property's name
  std::string description;  // names the run in the trace and in error texts
};
// The script host's unprotected run of a hook (what the script raises reaches the caller).
using TOvraHookRunner = std::function<Variant(TOvraProc& proc, const TOvraHookRun& run)>;
TOvraHookRunner SetOvraHookRunner(TOvraHookRunner runner);
// Runs `proc` through the installed runner; raises EOvraNotAvailable while there is none.
Variant RunOvraHook(TOvraProc& proc, const TOvraHookRun& run);

}  // namespace qv
