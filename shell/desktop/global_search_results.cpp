#include "shell/desktop/global_search_results.h"

#include <QCloseEvent>
#include <QFont>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/qv_configuration.h"
#include "foundation/gui/control_hash.h"
#include "foundation/modal_message.h"
#include "foundation/trace_service.h"
#include "shell/main_window/embedding.h"

namespace qv {

namespace {

constexpr char kBoldStart = '\xFF';
constexpr char kBoldEnd = '\xFE';
constexpr int kShownHits = 10;
// Item data: the info index of a notebook node, or the info and hit indexes of a hit node.
constexpr int kInfoRole = Qt::UserRole + 1;
constexpr int kHitRole = Qt::UserRole + 2;

// Draws hit nodes from their display text, bold where it is marked.
class THitDelegate : public QStyledItemDelegate {
public:
  THitDelegate(TGlobalSearchResults& window, QObject* parent) : QStyledItemDelegate(parent), window_(window) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!index.data(kHitRole).isValid()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const TGlobalSearchResult* hit = window_.HitOf(window_.HitsTree()->itemFromIndex(index));
    if (!hit) return;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text));
    QFont font = option.font;
    int x = option.rect.left() + 2;
    const int baseline = option.rect.top() + 2 + QFontMetrics(font).ascent();
    for (const auto& [text, bold] : MarkedStretches(hit->DisplayValue)) {
      font.setBold(bold);
      painter->setFont(font);
      painter->drawText(x, baseline, text);
      x += QFontMetrics(font).horizontalAdvance(text);
    }
    painter->restore();
  }

private:
  TGlobalSearchResults& window_;
};

}  // namespace

std::vector<std::pair<QString, bool>> MarkedStretches(const std::string& display) {
  std::vector<std::pair<QString, bool>> stretches;
  bool bold = false;
  std::string run;
  auto flush = [&] {
    if (!run.empty()) stretches.emplace_back(QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size())), bold);
    run.clear();
  };
  for (char c : display) {
    if (c == kBoldStart || c == kBoldEnd) {
      flush();
      bold = c == kBoldStart;
      continue;
    }
    run += c;
  }
  flush();
  return stretches;
}

TGlobalSearchResults::TGlobalSearchResults(TEmbedding& window) : window_(&window) {
  setObjectName("GlobalSearchResults");
  setWindowTitle("Global Search Results");
  setAttribute(Qt::WA_DeleteOnClose);
  hits_tree_ = new QTreeWidget(this);
  hits_tree_->setObjectName("HitsTree");
  hits_tree_->setHeaderHidden(true);
  hits_tree_->setIndentation(19);
  hits_tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  hits_tree_->setItemDelegate(new THitDelegate(*this, hits_tree_));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(hits_tree_);
  QObject::connect(hits_tree_, &QTreeWidget::itemDoubleClicked, this,
                   [this](QTreeWidgetItem* item, int) { HitsTreeDblClick(item); });
}

TGlobalSearchResults::~TGlobalSearchResults() { FormClose(); }

void TGlobalSearchResults::ShowResults(const std::string& text, TGlobalSearchInfos found) {
  found_ = std::move(found);
  setWindowTitle(QString::fromStdString("Global Search Results: " + text));
  hits_tree_->clear();
  for (std::size_t i = 0; i < found_.size(); ++i) {
    const TGlobalSearchInfo& info = *found_[i];
    std::string caption = info.Caption + ": found " + std::to_string(info.RecordCount) + " records matching";
    if (info.RecordCount > kShownHits) caption += " (displaying " + std::to_string(kShownHits) + ")";
    auto* node = new QTreeWidgetItem(hits_tree_, {QString::fromStdString(caption + ".")});
    node->setData(0, kInfoRole, static_cast<int>(i));
    for (std::size_t h = 0; h < info.Results.size() && h < static_cast<std::size_t>(kShownHits); ++h) {
      auto* child = new QTreeWidgetItem(node, {QString::fromStdString(info.Results[h]->RecordName)});
      child->setData(0, kInfoRole, static_cast<int>(i));
      child->setData(0, kHitRole, static_cast<int>(h));
    }
    node->setExpanded(true);
  }
  if (QTreeWidgetItem* first = hits_tree_->topLevelItem(0)) hits_tree_->setCurrentItem(first);
  if (TEmbedding* window = MainWindow(); window && !listed_) {
    listed_ = true;
    window->AddWindow(this);
    if (IAccessibilityObject* accessibility = window->Accessibility()) accessibility->AddForm(this);
  } else {
    // New hits: the window's accessibility object lists them instead of the old ones.
    RebuildAccessibleChildren(this);
  }
}

const TGlobalSearchResult* TGlobalSearchResults::HitOf(const QTreeWidgetItem* item) const {
  if (!item || !item->data(0, kHitRole).isValid()) return nullptr;
  const auto info = static_cast<std::size_t>(item->data(0, kInfoRole).toInt());
  const auto hit = static_cast<std::size_t>(item->data(0, kHitRole).toInt());
  if (info >= found_.size() || hit >= found_[info]->Results.size()) return nullptr;
  return found_[info]->Results[hit].get();
}

void TGlobalSearchResults::HitsTreeDblClick(QTreeWidgetItem* item) {
  TEmbedding* window = MainWindow();
  TQvConfiguration* session = window ? window->Configuration() : nullptr;
  ISearchApplication* application = session ? session->SearchApplication() : nullptr;
  if (!item || !application) return;
  const auto info = static_cast<std::size_t>(item->data(0, kInfoRole).toInt());
  if (info >= found_.size()) return;
  try {
    if (const TGlobalSearchResult* hit = HitOf(item)) {
      application->OpenNotebookWithQuery(hit->NotebookKey, hit->RecordKey);
    } else {
      application->OpenNotebookWithQuery(found_[info]->NotebookKey, found_[info]->Query);
      item->setExpanded(true);
    }
  } catch (const std::exception& error) {
    ModalMessageDlg(error.what(), mtError, MsgDlgButton(mbOK));
  }
}

void TGlobalSearchResults::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

TEmbedding* TGlobalSearchResults::MainWindow() const {
  // Within the main window's destruction its dynamic type is no longer TEmbedding: the cast
  // answers null there.
  return dynamic_cast<TEmbedding*>(window_.data());
}

void TGlobalSearchResults::FormClose() {
  if (!listed_) return;
  listed_ = false;
  if (TEmbedding* window = MainWindow()) window->RemoveWindow(this);
}

void InstallGlobalSearch() {
  static class TSearch final : public IGlobalSearch {
  public:
    void Search(TEmbedding& window, const std::string& text) override {
      TQvConfiguration* session = window.Configuration();
      if (!session) return;
      TGlobalSearchInfos found;
      try {
        found = session->ExecuteSearch(text);
      } catch (const std::exception& error) {
        ModalMessageDlg(error.what(), mtError, MsgDlgButton(mbOK));
        return;
      }
      if (found.empty()) {
        ModalMessageDlg("There were no records found matching your criteria.", mtInformation, MsgDlgButton(mbOK));
        return;
      }
      auto* results = new TGlobalSearchResults(window);
      results->ShowResults(text, std::move(found));
      if (window.Desktop() && window.MdiArea) {
        QMdiSubWindow* frame = window.MdiArea->addSubWindow(results);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
      } else if (window.NotebooksPanel) {
        results->setParent(window.NotebooksPanel);
        if (QLayout* layout = window.NotebooksPanel->layout()) layout->addWidget(results);
        results->setGeometry(window.NotebooksPanel->rect());
        results->show();
      } else {
        results->show();
      }
      results->HitsTree()->setFocus();
    }
  } search;
  MainWindowServices().GlobalSearch = &search;
}

}  // namespace qv
