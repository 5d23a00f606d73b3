/*
 * Shows a PDF file with a tool bar whose buttons and shortcuts call the same public methods. Load
 * opens the document, the view's page navigator holds the current page, and the label is refreshed
 * from both. Printing and saving a copy work from the file by its path and not from the loaded
 * document, so the file must stay in place while the view is in use.
 */
#include "platform/reportengine/gui/report_page_view.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPrinter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/reportengine/gui/pdf_pages.h"

namespace qv {

namespace {

// Must stay in ascending order: ZoomIn takes the first larger step, ZoomOut the first smaller one
// from the end.
constexpr int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};

QToolButton* Button(QWidget* parent, const QString& text, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  // A click on a button leaves the keyboard focus in the pages, so scrolling by key goes on
  // working.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TReportPageView::TReportPageView(QWidget* parent)
    : QWidget(parent), document_(new QPdfDocument(this)), view_(new QPdfView(this)), page_label_(new QLabel(this)) {
  view_->setDocument(document_);
  view_->setPageMode(QPdfView::PageMode::SinglePage);
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(4, 2, 4, 2);
  QToolButton* previous = Button(this, "<", "Previous page (PgUp)");
  QToolButton* next = Button(this, ">", "Next page (PgDn)");
  QToolButton* zoom_out = Button(this, "-", "Zoom out (Ctrl+-)");
  QToolButton* zoom_in = Button(this, "+", "Zoom in (Ctrl++)");
  QToolButton* print = Button(this, "&Print", "Print (Ctrl+P)");
  QToolButton* save = Button(this, "&Save a copy", "Save a copy of the report");
  bar->addWidget(previous);
  bar->addWidget(page_label_);
  bar->addWidget(next);
  bar->addSpacing(12);
  bar->addWidget(zoom_out);
  bar->addWidget(zoom_in);
  bar->addStretch(1);
  bar->addWidget(print);
  bar->addWidget(save);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(bar);
  layout->addWidget(view_, 1);
  // Focus given to this widget goes to the pages.
  setFocusProxy(view_);

  connect(previous, &QToolButton::clicked, this, [this] { SetPage(Page() - 1); });
  connect(next, &QToolButton::clicked, this, [this] { SetPage(Page() + 1); });
  connect(zoom_in, &QToolButton::clicked, this, [this] { ZoomIn(); });
  connect(zoom_out, &QToolButton::clicked, this, [this] { ZoomOut(); });
  connect(print, &QToolButton::clicked, this, [this] { Print(); });
  connect(save, &QToolButton::clicked, this, [this] { SaveCopy(); });
  auto shortcut = [this](const QKeySequence& keys, auto action) {
    auto* s = new QShortcut(keys, this);
    // The keys work only while the focus is in this widget or its children, so they do not act for
    // the rest of the window.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, action);
  };
  shortcut(QKeySequence(Qt::Key_PageUp), [this] { SetPage(Page() - 1); });
  shortcut(QKeySequence(Qt::Key_PageDown), [this] { SetPage(Page() + 1); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomIn(); });
  // On many keyboards "+" is Shift and "=", so this makes Ctrl with that key zoom in without
  // Shift.
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomIn(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomOut(); });
  shortcut(QKeySequence::Print, [this] { Print(); });
  // Scrolling or other navigation inside the view can change the page without SetPage; the label
  // follows through this signal.
  connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { UpdatePageLabel(); });
  UpdatePageLabel();
}

TReportPageView::~TReportPageView() = default;

bool TReportPageView::Load(const QString& pdf_path) {
  file_name_ = pdf_path;
  const bool loaded = document_->load(pdf_path) == QPdfDocument::Error::None;
  // The navigator counts from 0, so this shows the first page of the new file and keeps the zoom
  // factor.
  if (loaded) view_->pageNavigator()->jump(0, {}, view_->zoomFactor());
  UpdatePageLabel();
  return loaded;
}

int TReportPageView::PageCount() const { return document_->pageCount(); }

// Turns the navigator's 0-based page into one counted from 1; 0 means there are no pages.
int TReportPageView::Page() const { return PageCount() > 0 ? view_->pageNavigator()->currentPage() + 1 : 0; }

void TReportPageView::SetPage(int page) {
  // The buttons and keys rely on this check: "previous" on page 1 asks for page 0 and "next" on
  // the last page asks for one too many, and both do nothing.
  if (page < 1 || page > PageCount()) return;
  view_->pageNavigator()->jump(page - 1, {}, view_->zoomFactor());
  UpdatePageLabel();
}

int TReportPageView::Zoom() const {
  if (view_->zoomMode() != QPdfView::ZoomMode::Custom) return 0;
  // The added half rounds to the nearest percent, since a factor such as 0.29 times 100 can come
  // out just below 29 and would be cut to 28.
  return static_cast<int>(view_->zoomFactor() * 100 + 0.5);
}

void TReportPageView::SetZoom(int percent) {
  if (percent <= 0) {
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    return;
  }
  view_->setZoomMode(QPdfView::ZoomMode::Custom);
  // Custom percentages are held to 10 to 800, so 5 becomes 10 and 1000 becomes 800.
  view_->setZoomFactor(std::clamp(percent, 10, 800) / 100.0);
}

void TReportPageView::ZoomIn() {
  const int now = Zoom() > 0 ? Zoom() : static_cast<int>(view_->zoomFactor() * 100 + 0.5);
  // From 110 this goes to 125; at 400 or more no step is larger and the zoom stays.
  for (int step : kZoomSteps)
    if (step > now) return SetZoom(step);
}

void TReportPageView::ZoomOut() {
  const int now = Zoom() > 0 ? Zoom() : static_cast<int>(view_->zoomFactor() * 100 + 0.5);
  // From 110 this goes to 100; at 25 or less nothing changes.
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
    if (*it < now) return SetZoom(*it);
}

int TReportPageView::Print() {
  if (PageCount() == 0) return 0;
  return PrintPdfPagesWithDialog(file_name_, this);
}

int TReportPageView::PrintToFile(const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  // A new printer has no page range chosen, so all pages are printed.
  return PrintPdfPages(file_name_, printer);
}

bool TReportPageView::SaveCopy() {
  if (file_name_.isEmpty()) return false;
  const QString target = QFileDialog::getSaveFileName(this, "Save a copy", "report.pdf", "PDF files (*.pdf)");
  if (target.isEmpty()) return false;
  QFile::remove(target);
  return QFile::copy(file_name_, target);
}

// Without a loaded document this reads "Page 0 of 0".
void TReportPageView::UpdatePageLabel() { page_label_->setText(QString("Page %1 of %2").arg(Page()).arg(PageCount())); }

}  // namespace qv
