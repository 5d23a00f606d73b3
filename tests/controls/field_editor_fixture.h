#pragma once
// The fixture of the field editor suites: the grid fixture with the real field editors
// installed, a notebook double whose focus-change manager works through its queue at once,
// and a window to show grids in (activated, offscreen).

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/base_control.h"
#include "controls/field_editors.h"
#include "controls/qv_edit.h"
#include "grids/control_change_manager.h"
#include "grids/grid_manager.h"
#include "grids/notebook_link.h"
#include "tests/grids/grid_fixture.h"

namespace qv::testing_support {

// A focus-change manager: a queued focus waits for the timer (the next turn of the event loop)
// or for a direct ProcessQueue, as the grid runs it before it hands a key to an editor.
class TTestChangeManager : public IControlChangeManager {
public:
  TTestChangeManager() {
    timer.setSingleShot(true);
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [this] { ProcessQueue(); });
  }
  void QueueFocus(QWidget* control) override {
    if (!control) return;
    queue.push_front(control);
    timer.start();
  }
  void HoldFocusTarget(QWidget* control) override {
    if (!held) held = control;
  }
  void QueueRefusedField(QWidget* control, TGridManager* grid) override {
    if (!control) return;
    refused = true;
    refusing_grid = grid;
    queue.push_front(control);
    if (!held) timer.start();
  }
  void ClearQueue() override {
    held = nullptr;
    queue.clear();
  }
  void ProcessQueue() override {
    if (!idle) return;
    idle = false;
    for (QWidget* entry : queue) {
      IGridEditor* editor = FindParentQvControl(entry);
      if (!editor) continue;
      ClearQueue();
      QWidget* widget = editor->EditorWidget();
      if (widget->isVisible() && !editor->HasFocusInside()) editor->FocusFirst();
      editor->EnteredFrom(entry);
      break;
    }
    idle = true;
  }
  bool FieldRefused() const override { return refused; }
  TGridManager* RefusingGrid() const override { return refusing_grid; }
  void ClearFieldRefused() override { refused = false; }

  QTimer timer;
  std::deque<QWidget*> queue;
  QWidget* held = nullptr;
  bool refused = false;
  bool idle = true;
  TGridManager* refusing_grid = nullptr;
};

// A notebook with the manager above; `switching` stands for its records-data-entry command.
class TTestNotebookLink : public INotebookLink {
public:
  QWidget* NotebookWindow() override { return nullptr; }
  std::string NotebookIdentifier() override { return "NB"; }
  TGridManager* HeaderGrid() override { return header; }
  TGridManager* ActiveGrid() override { return nullptr; }
  std::string CurrentTabName() override { return {}; }
  bool Updating() override { return false; }
  void SetUpdating(bool) override {}
  void BulkProgress(TGridManager&) override {}
  IControlChangeManager* FocusChangeManager() override { return &manager; }
  ComPtr<IDispatch> StartImport(TGridManager&) override { return {}; }
  INotebookLink* FindNotebook(const std::string&) override { return nullptr; }
  bool GuaranteeAllFinds() override { return true; }
  TQvDatabase* DefaultDB() override { return nullptr; }
  void SetDefaultDB(TQvDatabase*) override {}
  IScriptSectionSet* ScriptSectionSet() override { return nullptr; }
  bool SwitchingForDataEntry() override { return switching; }
  TWorksheetComponent* Worksheet() override { return nullptr; }
  THeaderPermissions& HeaderPermissions() override { return header_permissions; }
  void ForEachGrid(bool, const std::function<bool(TGridManager&)>&) override {}
  void FlushBinderRefresh() override {}
  THeaderPermissions header_permissions;

  TTestChangeManager manager;
  TGridManager* header = nullptr;
  bool switching = false;
};

class FieldEditorFixture : public GridFixture {
protected:
  void SetUp() override {
    GridFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallFieldEditors();
  }
  void TearDown() override {
    for (TGridManager* grid : shown_) {
      grid->setParent(nullptr);
      grid->InternalScroll()->setParent(nullptr);
    }
    window_.reset();
    GridFixture::TearDown();
  }
  // The Matters grid in an active window, linked to the notebook double, focused; `adjust`
  // is applied to its component before the grid is made.
  TGridManager& ShownGrid(bool linked = true, const std::function<void(TGridComponent&)>& adjust = {}) {
    return Show(OpenGrid(kMattersGrid, kMattersDataSet, gmBrowse, false, adjust), linked);
  }
  // `grid` in an active window `width` wide, linked to the notebook double, focused.
  TGridManager& Show(TGridManager& grid, bool linked = true, int width = 900) {
    if (linked) grid.SetNotebookLink(&notebook);
    // A grid shown before leaves its window first: the fixture owns it, not the window.
    for (TGridManager* before : shown_) {
      before->setParent(nullptr);
      before->InternalScroll()->setParent(nullptr);
    }
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    other_ = new QWidget(window_.get());
    other_->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(other_);
    grid.setParent(window_.get());
    grid.InternalScroll()->setParent(window_.get());
    layout->addWidget(&grid);
    layout->addWidget(grid.InternalScroll());
    window_->resize(width, 400);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    grid.setFocus();
    shown_.push_back(&grid);
    return grid;
  }
  // The field editor of a display column (made on first use).
  static TQvBaseControl* EditorAt(TGridManager& grid, int col) {
    return dynamic_cast<TQvBaseControl*>(grid.DisplayColumnEntry(col).Column->GetInternalControl());
  }
  // The inner edit of an editor.
  static QLineEdit* EditOf(TQvBaseControl* editor) { return editor ? editor->InnerEdit() : nullptr; }

  TTestNotebookLink notebook;
  std::unique_ptr<QWidget> window_;
  QWidget* other_ = nullptr;
  std::vector<TGridManager*> shown_;
};

// Editors of the test's own columns, each on a shown, active window of the fixture.
class EditorHostFixture : public FieldEditorFixture {
protected:
  // A column of a grid component of the test's own.
  TColumnComponent& NewColumn(const std::string& source = "matter_name") {
    components_.push_back(NewGridComponent());
    return AddColumn(*components_.back(), source, static_cast<int>(components_.size()));
  }
  // An editor of kind E for `column` on a parent window of its own (shown, active).
  template <class E>
  E& NewEditor(TColumnComponent& column) {
    auto editor = std::make_unique<E>(&column, &Session());
    E& result = *editor;
    editors_.push_back(std::move(editor));
    if (!host_) {
      host_ = std::make_unique<QWidget>();
      host_->resize(400, 300);
      host_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
      host_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(host_.get()));
    }
    result.setParent(host_.get());
    result.setGeometry(10, 10 + 30 * static_cast<int>(editors_.size() - 1), 200, 24);
    result.EnsureInnerControl();
    result.show();
    return result;
  }
  void TearDown() override {
    editors_.clear();
    host_.reset();
    FieldEditorFixture::TearDown();
  }

  std::vector<std::unique_ptr<TGridComponent>> components_;
  std::vector<std::unique_ptr<TQvBaseControl>> editors_;
  std::unique_ptr<QWidget> host_;
};

}  // namespace qv::testing_support
