#pragma once
// The fixture of the grid, control and notebook suites: a data grid built over a grid
// component of the demo configuration (its data set on the demo database), editors that are
// test doubles carrying the grid's editor contract, and event hooks written as small Ovra
// scripts that log what ran through the built-in "Log".

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/components_config.h"
#include "config/ovra_proc.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_database.h"
#include "foundation/modal_message.h"
#include "grids/grid_editor.h"
#include "grids/grid_manager.h"
#include "grids/notebook_link.h"
#include "script/host/ovra_environment.h"
#include "tests/config/config_test_support.h"
#include "tests/config/editor_doubles.h"
#include "tests/script/engine/ovra_test_objects.h"
#include "tests/support/gui_application.h"

namespace qv::testing_support {

// The demo configuration's grids and data sets.
constexpr int kMattersGrid = 1110;
constexpr int kMattersDataSet = 1111;
constexpr int kPartiesGrid = 1121;
constexpr int kMatterCalendarGrid = 1131;
constexpr int kDocumentsGrid = 1141;
constexpr int kDocumentsDataSet = 1142;

// An editor double with a window, carrying the grid's editor contract. A press in a cell
// answers `click_answer` (0, 1 or 2).
class TTestGridEditor : public QWidget, public TTestEditorOf<IGridEditor> {
public:
  explicit TTestGridEditor(TEditorChoice choice) : TTestEditorOf<IGridEditor>(std::move(choice)) {}
  QWidget* EditorWidget() override { return this; }
  TGridManager* GetGridManager() const override { return grid; }
  void SetGridManager(TGridManager* value) override { grid = value; }
  void MakeActive() override {
    ++activations;
    moving_at_activation.push_back(moving);
  }
  void SetUpdating(bool on) override { updating += on ? 1 : -1; }
  bool GetResolvedReadOnly() override { return read_only; }
  void SetEntityReadOnly(bool on) override { entity_read_only = on; }
  bool LeaveField() override { return valid; }
  std::string GetDataValue() override {
    if (!store_failure.empty()) throw Exception(store_failure);
    return TTestEditorOf<IGridEditor>::GetDataValue();
  }
  void SetQueryValue(int code, const std::string& text) override {
    query_mode = code;
    value = Variant(text);
  }
  void BeginFieldEdit() override {}
  Variant RunInitializeField() override { return Variant(); }
  int WidgetClick(TGridManager&, const TRect&, bool double_click, const std::string& text, int, int) override {
    clicks.push_back((double_click ? "double " : "single ") + text);
    return click_answer;
  }
  void DrawGridCell(TGridManager& target, const TRect& rect, int kind, const std::string& text) override {
    drawn_kinds.push_back(kind);
    if (QPainter* canvas = target.Canvas()) target.DrawCellText(*canvas, rect, 2, 0, text.c_str(), 2);
  }
  void ShowInCell(QWidget* container, const TRect& rect, const std::string& text) override {
    setParent(container);
    setGeometry(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    setFocusPolicy(Qt::StrongFocus);
    value = Variant(text);
    modified = false;
    visible = true;
    show();
    setFocus();
  }
  void Hide() override {
    visible = false;
    hide();
  }
  bool ShowsReadOnly(bool verdict) override { return verdict; }
  bool HasFocus() const override { return hasFocus(); }
  bool AcceptsClicks() const override { return true; }
  bool GetAnythingVisible() const override { return visible; }
  void SetTabStop(bool) override {}
  void SetDesignMode(bool on) override { design_mode = on; }
  bool HasFocusInside() const override { return hasFocus(); }
  void FocusFirst() override { setFocus(); }
  void EnteredFrom(QWidget*) override {}
  std::int32_t Color() const override { return color; }
  void SetColor(std::int32_t value) override { color = value; }
  std::int32_t ComponentColor() const override { return component_color; }
  void SetComponentColor(std::int32_t value) override { component_color = value; }
  std::int32_t QueryComponentColor() const override { return query_component_color; }
  void SetQueryComponentColor(std::int32_t value) override { query_component_color = value; }
  void SetMovingToNextCell(bool on) override { moving = on; }
  void RunChangeEvent() override { events.push_back("change"); }
  bool RunAfterField() override {
    events.push_back("after field");
    return after_field_answer;
  }

  TGridManager* grid = nullptr;
  int click_answer = 0;
  int activations = 0;
  int updating = 0;
  bool entity_read_only = false;
  bool design_mode = false;
  std::int32_t color = clNone, component_color = clNone, query_component_color = clNone;
  // Whether the grid had flagged the editor as moving on when it was activated.
  bool moving = false;
  std::vector<bool> moving_at_activation;
  // The field events the grid ran, and the after-field event's answer.
  std::vector<std::string> events;
  bool after_field_answer = true;
  std::vector<std::string> clicks;
  std::vector<int> drawn_kinds;
  // Refused by its field events while false.
  bool valid = true;
  // When set, reading the value raises with this text.
  std::string store_failure;
  std::string typed;
  int presses = 0;

protected:
  // Printable characters are typed into the value; other keys go on to the grid.
  void keyPressEvent(QKeyEvent* event) override {
    const QString text = event->text();
    if (text.size() == 1 && text[0].isPrint()) {
      typed += text.toStdString();
      value = Variant(GetDataValue() + text.toStdString());
      modified = true;
      event->accept();
    } else {
      event->ignore();
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
  // A frame and the value, so that pictures of a grid show where its editors are.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(value.IsNull() || value.IsEmpty() ? std::string() : value.ToString()));
  }
};

// Installs a factory of TTestGridEditor while it lives.
class TGridEditorFactoryScope {
public:
  TGridEditorFactoryScope() {
    previous_ = SetColumnEditorFactory(
        [this](const TEditorChoice& choice, TColumnComponent&, TQvConfiguration*) -> std::unique_ptr<IColumnEditor> {
          ++created;
          return std::make_unique<TTestGridEditor>(choice);
        });
  }
  ~TGridEditorFactoryScope() { SetColumnEditorFactory(previous_); }
  TGridEditorFactoryScope(const TGridEditorFactoryScope&) = delete;
  TGridEditorFactoryScope& operator=(const TGridEditorFactoryScope&) = delete;
  int created = 0;

private:
  TColumnEditorFactory previous_;
};

// Collects the texts of the message boxes shown while it lives (plain messages apart).
struct TShownMessages {
  TShownMessages() {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
      texts.push_back(text);
      return 1;
    };
    handlers.ShowMessage = [this](const std::string& text) { plain.push_back(text); };
    previous = SetModalMessageHandlers(handlers);
  }
  ~TShownMessages() { SetModalMessageHandlers(previous); }
  TShownMessages(const TShownMessages&) = delete;
  TShownMessages& operator=(const TShownMessages&) = delete;
  std::vector<std::string> texts, plain;
  TModalMessageHandlers previous;
};

// A notebook double: the window, the header and active grids, the section set's answers, and
// the import wizard starts it was asked for.
class TTestNotebook : public INotebookLink {
public:
  QWidget window;
  TGridManager* header = nullptr;
  TGridManager* active = nullptr;
  bool guarantee = true;
  bool updating = false;
  std::string identifier = "NB1";
  std::string tab_name = "Parties";
  std::vector<TGridManager*> imports, progress;
  // The import wizard's automation object StartImport answers (none when null).
  ComPtr<test::TTestObject> wizard;
  QWidget* NotebookWindow() override { return &window; }
  std::string NotebookIdentifier() override { return identifier; }
  TGridManager* HeaderGrid() override { return header; }
  TGridManager* ActiveGrid() override { return active ? active : header; }
  std::string CurrentTabName() override { return tab_name; }
  bool Updating() override { return updating; }
  void SetUpdating(bool on) override { updating = on; }
  void BulkProgress(TGridManager& grid) override { progress.push_back(&grid); }
  IControlChangeManager* FocusChangeManager() override { return nullptr; }
  ComPtr<IDispatch> StartImport(TGridManager& grid) override {
    imports.push_back(&grid);
    return wizard ? ComPtr<IDispatch>(static_cast<IDispatch*>(wizard.Get())) : ComPtr<IDispatch>();
  }
  INotebookLink* FindNotebook(const std::string& id) override { return id == identifier ? this : nullptr; }
  bool GuaranteeAllFinds() override { return guarantee; }
  TQvDatabase* DefaultDB() override { return nullptr; }
  void SetDefaultDB(TQvDatabase*) override {}
  IScriptSectionSet* ScriptSectionSet() override { return nullptr; }
  bool SwitchingForDataEntry() override { return false; }
  TWorksheetComponent* Worksheet() override { return nullptr; }
  THeaderPermissions& HeaderPermissions() override { return header_permissions; }
  void ForEachGrid(bool, const std::function<bool(TGridManager&)>&) override {}
  void FlushBinderRefresh() override {}
  THeaderPermissions header_permissions;
};

// An active offscreen window holding `grid` focused, below another focusable widget; the grid
// leaves the window when it goes (the fixture owns the grid).
class TGridWindow {
public:
  explicit TGridWindow(TGridManager& grid, int height = 300) : grid_(grid) {
    auto* layout = new QVBoxLayout(&window_);
    other_ = new QWidget(&window_);
    other_->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(other_);
    grid.setParent(&window_);
    layout->addWidget(&grid);
    window_.resize(700, height);
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    grid.setFocus();
  }
  ~TGridWindow() { grid_.setParent(nullptr); }
  TGridWindow(const TGridWindow&) = delete;
  TGridWindow& operator=(const TGridWindow&) = delete;
  QWidget* Other() const { return other_; }

private:
  TGridManager& grid_;
  QWidget window_;
  QWidget* other_ = nullptr;
};

// The demo configuration on the test's database, a user with every right, the database "main"
// the demo data sets name, a script environment whose built-in "Log" appends its arguments to
// `log`, and the editor doubles.
class GridFixture : public DemoConfigurationTest {
protected:
  void SetUp() override {
    GuiApplication();
    DemoConfigurationTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Session().ComponentsConfig().LoadComponentTemplates(Session(), false);
    AdoptWorldUser(Session());
    main_ = std::make_unique<TQvDatabase>(nullptr, &Session().BDESession(), &Session());
    main_->SetDatabaseName("main");
    main_->SetDriverName(Backend().driver);
    TStringList params;
    params.SetText(backend_params_);
    for (int i = 0; i < params.Count(); ++i) main_->Params().Add(params.Strings(i));
    main_->Open();
    previous_ovra_ = SetOvraIntfFactory(
        [this](TOvraEnvironment&) { return ComPtr<IDispatch>(static_cast<IDispatch*>(ovra_.Get())); });
    ovra_->Functions->Member("Log", [this](std::vector<Variant>& args, bool) {
      std::string line;
      for (const Variant& a : args) line += (line.empty() ? "" : " ") + (a.IsMissing() ? std::string() : a.ToString());
      log.push_back(line);
      return Variant();
    });
    environment_ = new TOvraEnvironment(&Session());
  }
  void TearDown() override {
    grids_.clear();
    if (environment_) environment_->ReleaseEnvironment();
    environment_ = nullptr;
    SetOvraIntfFactory(previous_ovra_);
    if (main_) main_->Close();
    main_.reset();
    DemoConfigurationTest::TearDown();
  }

  // The grid component of `key` with its direct children, built for use.
  std::unique_ptr<TGridComponent> BuildGridComponent(int key = kMattersGrid) {
    TQvComponent* built = Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, key, 1);
    auto* grid = dynamic_cast<TGridComponent*>(built);
    if (!grid) delete built;
    return std::unique_ptr<TGridComponent>(grid);
  }
  // A grid component of the test's own, without template, and a column for it.
  std::unique_ptr<TGridComponent> NewGridComponent(const std::string& name = "Test Grid") {
    auto grid = std::make_unique<TGridComponent>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.session = &Session();
    build.name = name;
    build.key = 9000;
    build.key_list = &keys;
    grid->CreateFromTemplate(build);
    return grid;
  }
  static TColumnComponent& AddColumn(TGridComponent& grid, const std::string& source, int sort_order,
                                     bool visible = true, const std::string& target = {},
                                     const std::string& table = "matter") {
    auto column = std::make_unique<TColumnComponent>();
    std::vector<std::int32_t> keys;
    TComponentBuild build;
    build.session = grid.Session();
    build.name = "Column " + source + " " + std::to_string(sort_order);
    build.key = 9100 + sort_order;
    build.key_list = &keys;
    column->CreateFromTemplate(build);
    column->sourceColumnName_ = source;
    column->targetColumnName_ = target;
    column->sourceTableName_ = table;
    column->sortOrder_ = sort_order;
    column->SetCaption(source);
    column->SetVisible(visible);
    TColumnComponent& result = *column;
    grid.AddChild(std::move(column));
    return result;
  }
  // A grid over `component`, owned by the fixture.
  TGridManager& MakeGrid(std::unique_ptr<TGridComponent> component) {
    grids_.push_back(std::make_unique<TGridManager>(std::move(component)));
    TGridManager& grid = *grids_.back();
    grid.InstanceID = static_cast<int>(grids_.size());
    return grid;
  }
  // The grid of `key` with its data set `data_set_key` active in `state`; `adjust` is applied
  // to the grid's component before the grid is made.
  TGridManager& OpenGrid(int key = kMattersGrid, int data_set_key = kMattersDataSet, TGMState state = gmBrowse,
                         bool activate_events = false, const std::function<void(TGridComponent&)>& adjust = {}) {
    auto component = BuildGridComponent(key);
    if (adjust) adjust(*component);
    TGridManager& grid = MakeGrid(std::move(component));
    grid.CanAdd = grid.CanUpdate = grid.CanFind = grid.CanDelete = true;
    grid.SetDatasetKey(data_set_key);
    grid.ActivateDataset(state);
    if (activate_events) grid.ActivateGrid();
    return grid;
  }
  // The column of `component` whose SourceColumnName is `source`.
  static TColumnComponent* ColumnOf(TGridComponent& component, const std::string& source) {
    for (int i = 0; i < component.GetRelatedCount(); ++i)
      if (auto* column = dynamic_cast<TColumnComponent*>(component.GetSortedRelated(i)))
        if (column->SourceColumnName() == source) return column;
    return nullptr;
  }
  // A hook procedure with Ovra source `code` for a hook property of `owner`.
  static TOvraProc* Hook(const std::string& name, const std::string& code, TQvComponent* owner) {
    return new TOvraProc(name, code, owner);
  }
  // The editor double of a column (made on first use).
  static TTestGridEditor* EditorOf(TColumnComponent* column) {
    return column ? dynamic_cast<TTestGridEditor*>(column->Editor()) : nullptr;
  }

  std::vector<std::string> log;
  TGridEditorFactoryScope editors_;
  std::unique_ptr<TQvDatabase> main_;
  TOvraEnvironment* environment_ = nullptr;
  std::vector<std::unique_ptr<TGridManager>> grids_;
  // The built-in functions the hooks' scripts reach by name ("Log" among them).
  ComPtr<test::TTestGlobals> ovra_ = MakeComObject<test::TTestGlobals>();

private:
  TOvraIntfFactory previous_ovra_;
};

}  // namespace qv::testing_support
