/*
 * Shows a tree of notebook managers, their notebooks, tabs and fields, lets the user flip include
 * marks by clicking icons, and writes the changes to the database on OK. The managers are read
 * when the dialog is built; deeper rows are queried when a node is first expanded. Each node
 * carries its key, pictures and loaded mark in item data, and its depth decides which table it
 * belongs to. An event filter turns mouse events into flips and collects the flipped nodes in
 * changed_, from which OK makes update statements run in one transaction.
 */
#include "config/gui/notebook_browser.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <exception>

#include "config/qv_configuration.h"
#include "database/connection/open_database.h"
#include "database/connection/qv_database.h"
#include "database/connection/qv_query.h"
#include "foundation/modal_message.h"
#include "foundation/modal_prompt.h"
#include "platform/com/variant.h"
#include "platform/dbengine/fields.h"

namespace qv {

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kSelectedRole = Qt::UserRole + 3;
// True when there is nothing left to query below the node: from the start for a node added without
// children, otherwise after Expanding has filled it.
constexpr int kLoadedRole = Qt::UserRole + 4;

// Data of the two folders below a notebook.
constexpr long long kFieldsFolder = 0;
// A folder number can equal a real table key, so a test for it has meaning only together with the
// node's level.
constexpr long long kTabsFolder = 1;

QIcon MakeImage(int image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  switch (image) {
    case ndExcluded:
      painter.setPen(QPen(Qt::darkGray, 1));
      painter.setBrush(Qt::white);
      painter.drawRect(2, 2, 11, 11);
      break;
    case ndIncluded:
      painter.setPen(QPen(Qt::darkGray, 1));
      painter.setBrush(Qt::white);
      painter.drawRect(2, 2, 11, 11);
      painter.setPen(QPen(QColor(0, 128, 0), 2));
      painter.drawLine(4, 8, 7, 11);
      painter.drawLine(7, 11, 12, 4);
      break;
    case ndFolder:
      painter.setPen(QPen(QColor(128, 96, 0), 1));
      painter.setBrush(QColor(240, 200, 80));
      painter.drawRect(1, 4, 13, 9);
      painter.drawRect(1, 2, 5, 2);
      break;
    default:
      painter.setPen(QPen(Qt::black, 1));
      painter.setBrush(Qt::lightGray);
      painter.drawRect(2, 2, 11, 11);
      break;
  }
  return QIcon(pixmap);
}

void ShowError(const std::exception& error) { ModalShowMessage(error.what()); }

// The quotes are part of the result, ready for SQL text. Reading accepts other spellings through
// IsIncludedValue, but a changed row is written back as 'Y' or 'N'.
std::string Flag(const QTreeWidgetItem* node) { return TNDBrowserForm::ImageIndex(node) == ndIncluded ? "'Y'" : "'N'"; }

std::string KeyText(const QTreeWidgetItem* node) { return std::to_string(TNDBrowserForm::Key(node)); }

}  // namespace

bool IsIncludedValue(const TField& value) {
  if (value.IsNull()) return false;
  const std::string text = value.AsString();
  if (text.empty()) return false;
  // Only the first character counts: "yes", "True" and "10" are included, "0", "N" and " Y" are
  // not. The cast to unsigned char keeps toupper defined for bytes above 127.
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return first == '1' || first == 'T' || first == 'Y';
}

TNDTreeView::TNDTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIndentation(19);
  setIconSize(QSize(16, 16));
  setMouseTracking(true);
}

QRect TNDTreeView::IconRect(QTreeWidgetItem* item) const {
  const QModelIndex index = indexFromItem(item);
  const QRect item_rect = visualRect(index);
  if (!index.isValid() || item_rect.isEmpty()) return {};
  // The tree view has no call for the icon's rectangle, so the item is described to the style the
  // way a delegate would do it. HasDecoration makes the style reserve room for the icon. The
  // result is in viewport coordinates, like the mouse positions tested against it.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = item_rect;
  option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  option.icon = item->icon(0);
  option.decorationSize = iconSize();
  option.text = item->text(0);
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

QTreeWidgetItem* TNDTreeView::IconAt(const QPoint& pos) const {
  QTreeWidgetItem* item = itemAt(pos);
  if (item == nullptr) return nullptr;
  return IconRect(item).contains(pos) ? item : nullptr;
}

TNDBrowserForm::TNDBrowserForm(TQvConfiguration& session) : QDialog(nullptr), session_(session) {
  setWindowTitle("Notebook Designer Browser");
  for (int i = 0; i < 4; ++i) images_[i] = MakeImage(i);

  TreeView = new TNDTreeView(this);
  btOK = new QPushButton("OK", this);
  btOK->setDefault(true);
  btCancel = new QPushButton("Cancel", this);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TreeView);
  layout->addLayout(buttons);
  resize(400, 480);

  connect(btOK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
    // Errors from the query are shown here, because an exception must not pass through Qt's signal
    // delivery.
    try {
      Expanding(node);
    } catch (const std::exception& error) {
      ShowError(error);
    }
  });
  // Mouse events of a scroll area arrive at its viewport, focus changes at the tree itself, so
  // both are watched.
  TreeView->viewport()->installEventFilter(this);
  TreeView->installEventFilter(this);

  FillTopLevel();
}

int TNDBrowserForm::ShowModal() {
  TModalScope modal;
  return exec();
}

int TNDBrowserForm::ImageIndex(const QTreeWidgetItem* node) { return node->data(0, kImageRole).toInt(); }
int TNDBrowserForm::SelectedIndex(const QTreeWidgetItem* node) { return node->data(0, kSelectedRole).toInt(); }
long long TNDBrowserForm::Key(const QTreeWidgetItem* node) { return node->data(0, kKeyRole).toLongLong(); }
int TNDBrowserForm::Level(const QTreeWidgetItem* node) {
  int level = 0;
  // A manager is at 0, a notebook at 1, its two folders at 2, a tab or a notebook's own field at
  // 3, and a field of a tab at 4.
  for (const QTreeWidgetItem* p = node->parent(); p != nullptr; p = p->parent()) ++level;
  return level;
}

void TNDBrowserForm::SetImages(QTreeWidgetItem* node, int image, int selected) {
  node->setData(0, kImageRole, image);
  node->setData(0, kSelectedRole, selected);
  QIcon icon;
  // The view asks for the On state when a node is expanded and for Off otherwise, so both get the
  // same pictures. The Selected mode lets the pressed look appear on the selected row while the
  // image role keeps the real state.
  for (QIcon::State state : {QIcon::Off, QIcon::On}) {
    icon.addPixmap(images_[image].pixmap(16, 16), QIcon::Normal, state);
    icon.addPixmap(images_[selected].pixmap(16, 16), QIcon::Selected, state);
  }
  node->setIcon(0, icon);
}

QTreeWidgetItem* TNDBrowserForm::AddNode(QTreeWidgetItem* parent, const QString& caption, long long key, int image,
                                         bool has_children) {
  auto* node = parent == nullptr ? new QTreeWidgetItem(TreeView) : new QTreeWidgetItem(parent);
  node->setText(0, caption);
  node->setData(0, kKeyRole, key);
  node->setData(0, kLoadedRole, !has_children);
  // The indicator is shown before any child exists, so that the user can expand the node and
  // thereby trigger the query.
  node->setChildIndicatorPolicy(has_children ? QTreeWidgetItem::ShowIndicator
                                             : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  SetImages(node, image, image);
  return node;
}

void TNDBrowserForm::FillTopLevel() {
  ComPtr<IQvQuery> query = NewQuery(session_, "");
  query->GetSQL().Add("select manager_key, include, caption from NDManager");
  query->Open();
  TreeView->setUpdatesEnabled(false);
  for (; !query->GetEOF(); query->Next())
    AddNode(nullptr, QString::fromStdString(query->GetField(2).AsString()), query->GetField(0).AsLargeInt(),
            IsIncludedValue(query->GetField(1)) ? ndIncluded : ndExcluded, true);
  TreeView->setUpdatesEnabled(true);
  query->Close();
}

void TNDBrowserForm::AddFields(QTreeWidgetItem* parent, const std::string& where, long long key) {
  ComPtr<IQvQuery> query = NewQuery(session_, "");
  // The where text must end with the comparison, as the key is appended to it: "f.tab_key =" and 7
  // give "f.tab_key =7". The inner join leaves out fields whose template_key has no row in
  // NDTemplate.
  query->GetSQL().Add(
      "select f.include, f.caption, t.name, f.field_key from NDField f, NDTemplate t where "
      "f.template_key=t.template_key and " +
      where + std::to_string(key));
  query->Open();
  for (; !query->GetEOF(); query->Next())
    AddNode(parent, QString::fromStdString(query->GetField(1).AsString() + " (" + query->GetField(2).AsString() + ")"),
            query->GetField(3).AsLargeInt(), IsIncludedValue(query->GetField(0)) ? ndIncluded : ndExcluded, false);
  query->Close();
}

void TNDBrowserForm::Expanding(QTreeWidgetItem* node) {
  // For a node with rows to fetch, the loaded mark is set at the very end, so a query that fails
  // to open leaves the node to be asked again at its next expansion.
  if (node == nullptr || node->data(0, kLoadedRole).toBool() || node->childCount() > 0) return;
  const int level = Level(node);
  TreeView->setUpdatesEnabled(false);
  try {
    if (level == 0) {
      ComPtr<IQvQuery> query = NewQuery(session_, "");
      query->GetSQL().Add(
          "select n.notebook_key, mn.include, n.caption from NDNotebook n, NDManagerNotebook mn where "
          "n.notebook_key=mn.notebook_key and mn.manager_key=" +
          KeyText(node));
      query->Open();
      for (; !query->GetEOF(); query->Next()) {
        QTreeWidgetItem* notebook =
            AddNode(node, QString::fromStdString(query->GetField(2).AsString()), query->GetField(0).AsLargeInt(),
                    IsIncludedValue(query->GetField(1)) ? ndIncluded : ndExcluded, false);
        notebook->setData(0, kLoadedRole, true);
        AddNode(notebook, "Fields", kFieldsFolder, ndFolder, true);
        AddNode(notebook, "Tabs", kTabsFolder, ndFolder, true);
      }
      query->Close();
    } else if (level == 2 && Key(node) == kTabsFolder) {
      ComPtr<IQvQuery> query = NewQuery(session_, "");
      query->GetSQL().Add(
          "select nt.tab_key, nt.include, t.caption from NDNotebookTab nt, NDTab t where nt.tab_key=t.tab_key and "
          "nt.notebook_key =" +
          KeyText(node->parent()));
      query->Open();
      for (; !query->GetEOF(); query->Next())
        AddNode(node, QString::fromStdString(query->GetField(2).AsString()), query->GetField(0).AsLargeInt(),
                IsIncludedValue(query->GetField(1)) ? ndIncluded : ndExcluded, true);
      query->Close();
    } else if (level == 2) {
      AddFields(node, "f.notebook_key =", Key(node->parent()));
    } else if (level == 3 && Key(node->parent()) == kTabsFolder) {
      // Fields are found by tab key alone, so a tab linked to two notebooks shows the same NDField
      // rows under each.
      AddFields(node, "f.tab_key =", Key(node));
    }
  } catch (...) {
    // Without this the tree would stay frozen after an error; the itemExpanded handler then shows
    // the message.
    TreeView->setUpdatesEnabled(true);
    throw;
  }
  node->setData(0, kLoadedRole, true);
  if (node->childCount() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  TreeView->setUpdatesEnabled(true);
}

void TNDBrowserForm::MouseDown(const QPoint& pos) {
  QTreeWidgetItem* node = TreeView->IconAt(pos);
  // Folders are not rows with an include value, so they cannot be pressed; this keeps level 2
  // nodes out of changed_.
  if (node == nullptr || SelectedIndex(node) == ndFolder) return;
  pressed_ = node;
  pressed_state_ = ImageIndex(node) == ndIncluded ? ndIncluded : ndExcluded;
  // The selected picture alone changes; the image role keeps the old state so that the press can
  // still be given up.
  SetImages(node, ImageIndex(node), ndPressed);
}

void TNDBrowserForm::MouseMove(const QPoint& pos) {
  if (pressed_ == nullptr) return;
  SetImages(pressed_, ImageIndex(pressed_), TreeView->IconAt(pos) != nullptr ? ndPressed : pressed_state_);
}

void TNDBrowserForm::MouseUp(const QPoint& pos) {
  if (pressed_ == nullptr) return;
  QTreeWidgetItem* node = pressed_;
  pressed_ = nullptr;
  if (TreeView->IconAt(pos) != nullptr) {
    const int state = pressed_state_ == ndIncluded ? ndExcluded : ndIncluded;
    SetImages(node, state, state);
    // A node is listed once however often it is flipped; after two clicks its statement just
    // writes the starting state again.
    if (std::find(changed_.begin(), changed_.end(), node) == changed_.end()) changed_.push_back(node);
  } else {
    SetImages(node, ImageIndex(node), pressed_state_);
  }
}

void TNDBrowserForm::TreeExit() { pressed_ = nullptr; }

bool TNDBrowserForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TreeView->viewport()) {
    // The second press of a double-click arrives as MouseButtonDblClick, which is not handled, so
    // a double-click flips the mark once.
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
          MouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
      case QEvent::MouseMove: MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint()); break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
          MouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
      default: break;
    }
  } else if (watched == TreeView && event->type() == QEvent::FocusOut) {
    TreeExit();
  }
  return QDialog::eventFilter(watched, event);
}

std::vector<std::string> TNDBrowserForm::UpdateStatements() const {
  std::vector<std::string> result;
  for (const QTreeWidgetItem* node : changed_) {
    // The state is read from the node now, not recorded at the click. Manager 12 switched off
    // gives: update NDManager set include = 'N' where manager_key = 12.
    const std::string include = Flag(node);
    switch (Level(node)) {
      case 0:
        result.push_back("update NDManager set include = " + include + " where manager_key = " + KeyText(node));
        break;
      case 1:
        result.push_back("update NDManagerNotebook set include = " + include + " where (notebook_key = " +
                         KeyText(node) + ") and (manager_key = " + KeyText(node->parent()) + ")");
        break;
      // Level 3 holds two kinds of rows, told apart by the folder above them; two levels up is the
      // notebook whose key both updates need.
      case 3:
        if (Key(node->parent()) == kTabsFolder)
          result.push_back("update NDNotebookTab set include = " + include + " where (notebook_key = " +
                           KeyText(node->parent()->parent()) + ") and (tab_key = " + KeyText(node) + ")");
        else
          result.push_back("update NDField set include = " + include + " where (notebook_key = " +
                           KeyText(node->parent()->parent()) + ") and (field_key = " + KeyText(node) + ")");
        break;
      case 4:
        result.push_back("update NDField set include = " + include + " where (field_key = " + KeyText(node) +
                         ") and (tab_key = " + KeyText(node->parent()) + ")");
        break;
      default: break;
    }
  }
  return result;
}

void TNDBrowserForm::OKClick() {
  try {
    // With nothing flipped, no database is opened and no transaction begun; the dialog just closes
    // as accepted.
    const std::vector<std::string> statements = UpdateStatements();
    if (!statements.empty()) {
      TQvDatabase* database = OpenDatabase(session_, "");
      if (database == nullptr) throw EDatabaseError(kDatabaseNotOpen);
      // Drivers run one statement per text: the batch goes one by one, in one transaction.
      database->BeginTransaction(Variant(true));
      try {
        for (const std::string& statement : statements) {
          ComPtr<IQvQuery> query = NewQuery(session_, "");
          query->GetSQL().Add(statement);
          query->ExecSQL();
        }
        database->CommitTransaction(Variant(true));
      } catch (...) {
        database->RollbackTransaction(Variant(false));
        throw;
      }
    }
  } catch (const std::exception& error) {
    ShowError(error);
    // The dialog stays open with changed_ intact, so OK can be pressed again.
    return;
  }
  accept();
}

int ShowNotebookBrowser(TQvConfiguration& session) {
  // The managers are queried in the constructor, so a database error there leaves through this
  // function before a dialog is shown.
  TNDBrowserForm form(session);
  return form.ShowModal();
}

}  // namespace qv
