// The progress form and the record-move hook that feeds it.

#include "reports/gui/please_wait_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "automation/gui/application_object.h"
#include "config/component_classes.h"
#include "config/qv_component.h"
#include "grids/grid_hooks.h"
#include "grids/grid_manager.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"

namespace qv {

namespace {

// The pointer is created on first use and returned by reference, so the constructor and destructor
// can assign it. A QPointer turns null by itself once the widget it points to is destroyed.
QPointer<TPleaseWaitForm>& CurrentForm() {
  static QPointer<TPleaseWaitForm> form;
  return form;
}

constexpr int kFormWidth = 330;
constexpr int kDots = 8;

}  // namespace

// ---------------------------------------------------------------- TBusyIndicator

TBusyIndicator::TBusyIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedSize(32, 32);
  timer_->setInterval(100);
  QObject::connect(timer_, &QTimer::timeout, this, [this] {
    // The frame runs 0 to 7 and wraps, so one turn of the ring takes 8 ticks of 100 ms.
    frame_ = (frame_ + 1) % kDots;
    update();
  });
}

void TBusyIndicator::Start() { timer_->start(); }
void TBusyIndicator::Stop() { timer_->stop(); }
bool TBusyIndicator::Running() const { return timer_->isActive(); }

void TBusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  for (int i = 0; i < kDots; ++i) {
    // Age counts the steps since dot i was the leading one; adding kDots keeps the left operand of
    // % from going negative. With frame_ 2, dot 2 has age 0 and is opaque, while dot 5 has age (2
    // - 5 + 8) % 8 = 5 and alpha 1 - 5/8 = 0.375. The oldest dot, age 7, still shows at 0.125.
    const int age = (frame_ - i + kDots) % kDots;
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(1.0 - age / static_cast<double>(kDots));
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // Each dot is rotated from the same centred origin; without save and restore the angles would
    // add up from dot to dot.
    painter.save();
    painter.rotate(360.0 * i / kDots);
    painter.drawEllipse(QPointF(0, -11), 3, 3);
    painter.restore();
  }
}

// ---------------------------------------------------------------- TPleaseWaitForm

TPleaseWaitForm::TPleaseWaitForm(QWidget* owner, bool with_cancel)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      Label1(new QLabel("Quorvia is working...", this)),
      Status(new QLabel(this)),
      Animate1(new TBusyIndicator(this)),
      Progress(new QProgressBar(this)),
      Cancel(new QPushButton("Cancel", this)) {
  setObjectName("PleaseWaitForm");
  QFont font = Label1->font();
  font.setBold(true);
  font.setPointSize(13);
  Label1->setFont(font);
  Label1->setWordWrap(true);
  Progress->setRange(0, 100);
  Progress->setValue(0);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(Animate1);
  top->addWidget(Label1, 1);
  layout->addLayout(top);
  layout->addWidget(Status);
  layout->addWidget(Progress);
  layout->addWidget(Cancel, 0, Qt::AlignHCenter);
  Status->setVisible(with_cancel);
  Cancel->setVisible(with_cancel);
  QObject::connect(Cancel, &QPushButton::clicked, this, [this] {
    if (OnCancel) OnCancel();
  });
  setFixedSize(kFormWidth, with_cancel ? kHeightWithCancel : kHeightWithoutCancel);
  // Centring comes after setFixedSize because height() must already be the final one, which
  // differs with and without the Cancel button.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(kFormWidth / 2, height() / 2));
  // The newest form takes over as the current one. An older form does not become current again
  // when this one goes.
  CurrentForm() = this;
}

TPleaseWaitForm::~TPleaseWaitForm() {
  // An older form destroyed while a newer one is current must leave the newer one registered.
  if (CurrentForm() == this) CurrentForm() = nullptr;
}

TPleaseWaitForm* TPleaseWaitForm::Current() { return CurrentForm().data(); }

void TPleaseWaitForm::SetPosition(int position) { Progress->setValue(position); }

void TPleaseWaitForm::SetMessage(const std::string& text) { Label1->setText(QString::fromStdString(text)); }

void TPleaseWaitForm::ReportProgress(const std::string& notebook_key, const std::string& tab_name, int tab_record_count,
                                     int tab_current_record, int header_record_count, int header_current_record) {
  // The walk answers no position when there is nothing to measure; the bar then keeps its value,
  // but the message is still refreshed.
  const std::optional<int> position = walk_.Move(notebook_key, tab_name, tab_record_count, tab_current_record,
                                                 header_record_count, header_current_record);
  if (position) SetPosition(*position);
  SetMessage(walk_.Message());
}

void TPleaseWaitForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Animate1->Start();
  raise();
  activateWindow();
}

// An accepted close deletes the form once control is back in the event loop, so the form has to
// live on the heap and its pointer must not be kept past a close. Acceptance is tested after the
// base handler, which may still refuse.
void TPleaseWaitForm::closeEvent(QCloseEvent* event) {
  QDialog::closeEvent(event);
  if (event->isAccepted()) deleteLater();
}

// ---------------------------------------------------------------- the record moves

namespace {

// Null when the grid has no data section or one of another class; callers take that as a grid
// outside any notebook.
TDataSectionSet* SetOfGrid(TGridManager& grid) {
  auto* section = dynamic_cast<TDataSection*>(grid.GetDataSection());
  return section ? &section->DataSectionSet() : nullptr;
}

}  // namespace

void UpdateReportProgress(TGridManager& grid) {
  TPleaseWaitForm* form = TPleaseWaitForm::Current();
  TDataSectionSet* set = form ? SetOfGrid(grid) : nullptr;
  if (!set) return;
  TWorksheetComponent* worksheet = set->Worksheet();
  // A worksheet component named "Orders" and notebook number 7 give "Orders|7"; without a
  // worksheet the key is "|7", still told apart by the number.
  const std::string key =
      (worksheet ? worksheet->ComponentName() : std::string()) + "|" + std::to_string(set->UniqueID());
  std::string tab;
  if (!grid.IsHeaderGrid())
    if (auto* component = dynamic_cast<TQvComponent*>(grid.TabComponent())) tab = component->ComponentName();
  TGridManager* header = set->HeaderGrid();
  // Without a header grid the walk gets count 0 and current record -1.
  const int header_count = header ? header->GetRecordCount() : 0;
  const int header_current = header ? header->GetCurrentRecord() : -1;
  form->ReportProgress(key, tab, grid.GetRecordCount(), grid.GetCurrentRecord(), header_count, header_current);
}

void InstallReportProgressHook(bool on) {
  if (!on) {
    SetGridRecordMoveHook({});
    return;
  }
  // The session's application is looked up at each move and not captured, so the hook holds no
  // pointer that could outlive a session.
  SetGridRecordMoveHook([](TGridManager& grid) {
    TDataSectionSet* set = SetOfGrid(grid);
    TQvAppConfig* config = set ? AppConfigOf(set->Configuration()) : nullptr;
    TQvApplication* application = config ? config->ExistingApplication() : nullptr;
    // This test comes before processEvents, so moves in grids that are not being reported neither
    // run pending events nor touch the form.
    if (!application || !application->ReportsOn(*set)) return;
    // Running the pending events lets the form repaint and a Cancel click arrive during the run.
    // They may also close the form, which is why UpdateReportProgress looks up the current form
    // only afterwards.
    QApplication::processEvents();
    UpdateReportProgress(grid);
  });
}

}  // namespace qv
