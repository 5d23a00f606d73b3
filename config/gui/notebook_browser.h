#pragma once
// TNDBrowserForm: the notebook designer browser. Shows the managers of the notebook designer
// tables as a tree (manager, its notebooks, each notebook's "Fields" and "Tabs" folders, their
// fields and tabs, and each tab's fields), loading a node's children when it is first expanded.
// Clicking a node's icon switches its include flag; OK writes the changed flags back in one
// transaction, all or nothing. A main window opens it modally (ShowNotebookBrowser).

#include <QDialog>
#include <QIcon>
#include <QTreeWidget>
#include <string>
#include <vector>

class QPushButton;

namespace qv {

class TField;
class TQvConfiguration;

// Whether an include value counts as included: not null, not empty, and its first character,
// upper-cased, is "1", "T" or "Y".
bool IsIncludedValue(const TField& value);

// The images of the tree's nodes.
enum TNDImage { ndExcluded = 0, ndIncluded = 1, ndFolder = 2, ndPressed = 3 };

// The tree of the form: the icon hit test and the images of its nodes.
class TNDTreeView : public QTreeWidget {
public:
  explicit TNDTreeView(QWidget* parent);
  // Where the icon of `item` is drawn, in viewport coordinates (empty when it is not shown).
  QRect IconRect(QTreeWidgetItem* item) const;
  // The node whose icon lies under `pos` (viewport coordinates), or null.
  QTreeWidgetItem* IconAt(const QPoint& pos) const;
};

class TNDBrowserForm : public QDialog {
public:
  // The session is used, not owned; the top level is filled at once.
  explicit TNDBrowserForm(TQvConfiguration& session);

  // Shows the form modally with every main window disabled; the modal result.
  int ShowModal();

  // A node's image and selected image (TNDImage), its level (0 to 4) and its key.
  static int ImageIndex(const QTreeWidgetItem* node);
  static int SelectedIndex(const QTreeWidgetItem* node);
  static int Level(const QTreeWidgetItem* node);
  static long long Key(const QTreeWidgetItem* node);

  // The changed nodes, each once, in the order of their first change.
  const std::vector<QTreeWidgetItem*>& Changed() const { return changed_; }
  // The statements OK runs for the changed nodes, in order.
  std::vector<std::string> UpdateStatements() const;

  // The tree's events (also what the mouse runs); positions are viewport coordinates.
  void Expanding(QTreeWidgetItem* node);
  void MouseDown(const QPoint& pos);
  void MouseMove(const QPoint& pos);
  void MouseUp(const QPoint& pos);
  void TreeExit();
  // Writes the changed flags and closes with OK; a failure is reported, nothing is written and
  // the form stays open.
  void OKClick();

  TNDTreeView* TreeView;
  QPushButton* btOK;
  QPushButton* btCancel;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FillTopLevel();
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& caption, long long key, int image,
                           bool has_children);
  void SetImages(QTreeWidgetItem* node, int image, int selected);
  void AddFields(QTreeWidgetItem* parent, const std::string& where, long long key);

  TQvConfiguration& session_;
  QTreeWidgetItem* pressed_ = nullptr;
  int pressed_state_ = 0;
  std::vector<QTreeWidgetItem*> changed_;
  QIcon images_[4];
};

// Opens the notebook browser on `session` modally; the modal result. The entry point for the
// main window.
int ShowNotebookBrowser(TQvConfiguration& session);

}  // namespace qv
