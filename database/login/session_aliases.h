#pragma once
// The login's view of a session's alias list (TDBAliases): the first connection of each
// alias, and whether the alias came from outside (a link or a downloaded file).

#include "database/login/login_aliases.h"

namespace qv {

class TDBAliases;

class TSessionAliases : public ILoginAliases {
public:
  // `aliases` is not owned and must outlive this view.
  explicit TSessionAliases(TDBAliases& aliases) : aliases_(aliases) {}

  // Starts the pending downloads and waits for them; reads the local aliases once.
  void Refresh() override;
  bool Find(const std::string& name, TLoginAlias& alias) override;
  bool FirstAutoStart(TLoginAlias& alias) override;
  void Rename(const std::string& name, const std::string& new_name) override;
  std::vector<std::string> VisibleNames() override;
  void AddLocalAlias(const std::string& name) override;

private:
  TDBAliases& aliases_;
};

}  // namespace qv
