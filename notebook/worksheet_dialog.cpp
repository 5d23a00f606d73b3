// The add dialog of a notebook window: the OK / Cancel / Help bar with "More >>", the modal
// show out of the main window, and the expansion to one binder.

#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/quiet_exceptions.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "notebook/fill_parent.h"
#include "notebook/worksheet.h"
#include "shell/main_window/embedding.h"
#include "shell/message_form.h"
#include "shell/modal_state.h"

namespace qv {

namespace {

constexpr int kBarHeight = 33;
constexpr int kMorePanelWidth = 69;

QPushButton* BarButton(QWidget* bar, const char* name, const char* text, int left) {
  auto* button = new QPushButton(QString::fromUtf8(text), bar);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(left, 4, 81, 25);
  // Enter on a focused button presses it.
  button->setAutoDefault(true);
  return button;
}

// Ends a modal loop when the window hides or goes.
class THideWatcher : public QObject {
public:
  THideWatcher(QWidget& window, QEventLoop& loop) : loop_(loop) { window.installEventFilter(this); }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) loop_.quit();
    return false;
  }

private:
  QEventLoop& loop_;
};

// Stops the widget filling its parent (its TFillParent has no meta object of its own, so it is
// found by its type).
void DropFillers(QWidget& widget) {
  const QObjectList children = widget.children();
  for (QObject* child : children)
    if (auto* fill = dynamic_cast<TFillParent*>(child)) delete fill;
}

}  // namespace

int AddDialogWidth(int largest_editor_edge) {
  const long long width = static_cast<long long>(largest_editor_edge) + 30;
  return width >= 330 && width <= 2147483617LL ? static_cast<int>(width) : 360;
}

int AddDialogClientHeight(int top_section_height, int bar_height) {
  return top_section_height < 1 ? bar_height + 226 : top_section_height + bar_height - 4;
}

TExpandedSize ExpandedDialogSize(QSize screen, int height, bool open_binder) {
  TExpandedSize size{false, height};
  if (open_binder && (screen.width() < 641 || screen.height() <= 480)) {
    size.maximised = true;
    return size;
  }
  if (height < 350) size.height = 480;
  return size;
}

void TWorksheet::BuildButtonBar() {
  if (button_bar_) return;
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("ButtonPanel"));
  bar->setFixedHeight(kBarHeight);
  button_bar_ = bar;
  QPushButton* ok = BarButton(bar, "OKButton", "OK", 8);
  connect(ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  QPushButton* cancel = BarButton(bar, "CancelButton", "Cancel", 104);
  connect(cancel, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { CancelButtonClick(); });
  if (help_button_value_ >= 0) {
    QPushButton* help = BarButton(bar, "HelpButton", "&Help", 200);
    SetHelpButton(help);
    connect(help, &QPushButton::clicked, this, [this] { RouteHelp(GetHelpButtonContext(), std::string()); });
  }
  auto* more_panel = new QFrame(bar);
  more_panel->setObjectName(QStringLiteral("MorePanel"));
  more_panel->setFrameShape(QFrame::NoFrame);
  more_panel->setFixedSize(kMorePanelWidth, kBarHeight);
  auto* more = new QPushButton(QStringLiteral("&More >>"), more_panel);
  more->setObjectName(QStringLiteral("MoreButton"));
  more->setGeometry(8, 6, 53, 19);
  more->setAutoDefault(true);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(9);
  more->setFont(font);
  connect(more, &QPushButton::clicked, this, [this] { MoreButtonClick(); });
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  row->addWidget(more_panel);
  more_panel->setVisible(section_set_ && section_set_->GetTabs().Count() > 1);

  // The section set fills what the bar leaves.
  if (section_set_) DropFillers(*section_set_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (section_set_) column->addWidget(section_set_, 1);
  column->addWidget(bar);
  const int top = worksheet_ ? worksheet_->TopSectionHeight() : 0;
  resize(width(), AddDialogClientHeight(top, kBarHeight));
}

void TWorksheet::CloseDialog() {
  // Inside the main window the frame closes; a dialog of its own closes itself.
  if (parentWidget())
    CloseForm();
  else
    close();
}

void TWorksheet::OKButtonClick() {
  dialog_mode_ = false;
  bool saved = false;
  try {
    saved = section_set_ && section_set_->Commit();
  } catch (const EMissingColException&) {
    saved = false;
  }
  ModalResult = saved ? mrOk : mrNone;
  if (saved) CloseDialog();
}

void TWorksheet::CancelButtonClick() {
  if (ModalResult == mrNone) ModalResult = mrCancel;
  CloseDialog();
  // A close that was refused keeps the dialog going.
  if (isVisible() && ModalResult == mrCancel) ModalResult = mrNone;
}

void TWorksheet::MoreButtonClick() {
  const bool visible = isVisible();
  hide();
  struct TShowAgain {
    TWorksheet& window;
    bool visible;
    ~TShowAgain() {
      if (visible) window.show();
    }
  } show_again{*this, visible};
  ExpandToBinder();
}

void TWorksheet::ExpandToBinder() {
  if (!section_set_) return;
  const bool open_binder = section_set_->GetNumberSections() == 1;
  QSize screen = MainWindow() ? MainWindow()->ScreenSize() : QSize();
  if (screen.isEmpty() && QGuiApplication::primaryScreen()) screen = QGuiApplication::primaryScreen()->size();
  const TExpandedSize size = ExpandedDialogSize(screen, height(), open_binder);
  if (size.maximised)
    setWindowState(windowState() | Qt::WindowMaximized);
  else if (size.height != height())
    resize(width(), size.height);
  if (open_binder) section_set_->OpenBinders(1, 1);
  if (button_bar_)
    if (QWidget* more = button_bar_->findChild<QWidget*>(QStringLiteral("MorePanel"))) more->hide();
  // The window is centred on the screen.
  if (!parentWidget() && !size.maximised && QGuiApplication::primaryScreen()) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    move(area.center() - rect().center());
  }
}

int TWorksheet::ShowModally() {
  ModalResult = mrNone;
  QPointer<TWorksheet> self(this);
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  THideWatcher watcher(*this, loop);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  if (isVisible()) loop.exec();
  if (!self) return mrCancel;
  removeEventFilter(&watcher);
  setWindowModality(Qt::NonModal);
  return ModalResult;
}

void TWorksheet::TakeOutOfMainWindow() {
  if (!parentWidget()) return;
  // A docked window leaves its panel, a sub-window its frame.
  DropFillers(*this);
  if (QMdiSubWindow* frame = Frame()) {
    frame->setWidget(nullptr);
    frame->hide();
  }
  const QSize size = this->size();
  setParent(nullptr, Qt::Dialog);
  resize(size);
}

bool TWorksheet::ShowAsDialog() {
  TModalStateGuard modal(MainWindow());
  dialog_mode_ = true;
  hide();
  BuildButtonBar();
  if (worksheet_ && worksheet_->AutoMoreOnAdd()) ExpandToBinder();
  TakeOutOfMainWindow();
  int largest = 0;
  if (TDataGrid* grid = GetActiveGrid())
    for (int col = 0; col < grid->DisplayColumnListCount(); ++col) {
      TColumnComponent* column = grid->DisplayColumnEntry(col).Column;
      auto* editor = column ? dynamic_cast<IGridEditor*>(column->Editor()) : nullptr;
      QWidget* widget = editor ? editor->EditorWidget() : nullptr;
      if (widget) largest = std::max(largest, widget->x() + widget->width());
    }
  resize(AddDialogWidth(largest), height());
  return ShowModally() == mrOk;
}

}  // namespace qv
