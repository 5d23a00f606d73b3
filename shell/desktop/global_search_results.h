#pragma once
// The window of a global search's hits: one node per notebook with hits ("<caption>: found n
// records matching."), at most ten hit nodes under each, drawn with the matching stretches in
// bold. A double click opens the notebook on a hit, or on every hit of a notebook node. The
// window is in its main window's window list while it exists. GUI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "config/global_search.h"
#include "shell/main_window/main_window_services.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TEmbedding;

// The stretches of a hit's display text: the bytes 255 and 254 start and end a bold stretch.
// The text is split on them before it is decoded, so that no character is cut.
std::vector<std::pair<QString, bool>> MarkedStretches(const std::string& display);

class TGlobalSearchResults : public QWidget {
public:
  // A results window of `window`'s session, not shown yet.
  explicit TGlobalSearchResults(TEmbedding& window);
  ~TGlobalSearchResults() override;

  // Fills the tree from `found` (kept by the window), selects the first node and joins the
  // window list and the accessibility object.
  void ShowResults(const std::string& text, TGlobalSearchInfos found);
  QTreeWidget* HitsTree() const { return hits_tree_; }
  // Opens the notebook on the node's hit, or on all hits of a notebook node (then expanded).
  void HitsTreeDblClick(QTreeWidgetItem* item);
  // The hit a node stands for; null for a notebook node.
  const TGlobalSearchResult* HitOf(const QTreeWidgetItem* item) const;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void FormClose();
  // The main window, or null once it has gone or while it is being destroyed (its windows, this
  // one among them, go after its own part): a half-destroyed window is never called.
  TEmbedding* MainWindow() const;

  QPointer<QWidget> window_;
  QTreeWidget* hits_tree_ = nullptr;
  TGlobalSearchInfos found_;
  bool listed_ = false;
};

// Installs the main windows' Search box search: the session's search, then a results window
// (an MDI child of a desktop window, else filling the notebooks panel), or "There were no
// records found matching your criteria.".
void InstallGlobalSearch();

}  // namespace qv
