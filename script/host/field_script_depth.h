#pragma once
// How deep the field scripts run: the field editors count their BeforeField and AfterField
// runs, the lookups their drop-down scripts. While any count is above 0 a message box that a
// script asks for is shown later, after the field's own work, instead of at once.

namespace qv {

// Process-wide; touched on the main thread only.
inline int BeforeFieldDepth = 0;
inline int AfterFieldDepth = 0;
inline int DropDownScriptCount = 0;

// Whether a script's message box is to be shown later.
inline bool ScriptMessagesDeferred() { return BeforeFieldDepth > 0 || AfterFieldDepth > 0 || DropDownScriptCount > 0; }

// Counts one run in `depth` for the duration of a scope.
class TScriptDepthScope {
public:
  explicit TScriptDepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~TScriptDepthScope() { --depth_; }
  TScriptDepthScope(const TScriptDepthScope&) = delete;
  TScriptDepthScope& operator=(const TScriptDepthScope&) = delete;

private:
  int& depth_;
};

}  // namespace qv
