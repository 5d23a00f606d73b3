/*
 * Builds a browser toolbar, a page area and a status line inside one footer panel, and moves that
 * panel as a whole onto a host widget. Addresses typed, picked from the list, chosen as a file or
 * passed in by the owner all meet in Navigate, which decodes and checks them before the browser
 * view gets them. The view is made on first need by GetBrowser and may be null, so the code asks
 * for it again at each use instead of keeping a pointer. Results come back through the view's
 * callbacks, which drive the progress bar, the status text and the address box.
 */
#include "grids/kinds/web_form.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "foundation/modal_message.h"
#include "foundation/url_utils.h"

namespace qv {

namespace {

// Buttons are placed by hand at a fixed height and size, so `left` alone decides the order along
// the toolbar. With the hint "Save URL|Store URL in Database" the tooltip is "Save URL", the
// status text "Store URL in Database" and the caption "S".
QToolButton* Button(QWidget* parent, const char* name, int left, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(left, 3, 25, 25);
  const QString text = QString::fromLatin1(hint);
  // "short|long": the short part is the tooltip, the long one the status text.
  button->setToolTip(text.section(QLatin1Char('|'), 0, 0));
  button->setStatusTip(text.section(QLatin1Char('|'), 1));
  button->setText(text.section(QLatin1Char('|'), 0, 0).left(1));
  return button;
}

void ShowError(const char* text) { ModalMessageDlg(text, mtError, MsgDlgButton(mbOK)); }

}  // namespace

const char* TWebForm::OpenFileFilter() {
  return "HTML Files (*.HTM *.HTML);;Text Files (*.TXT);;GIF Files (*.GIF);;JPEG Files (*.JPG *.JPEG);;"
         "AU Files (*.AU);;AIFF Files (*.AIF *.AIFF);;XBM Files (*.XBM);;"
         "All Files (*.HTM *.HTML *.TXT *.GIF *.JPG *.JPEG *.AU *.AIF *.AIFF *.XBM)";
}

TWebForm::TWebForm(QWidget* owner) : QWidget(owner) {
  // The form itself stays hidden. Everything the user sees is a descendant of WebFooterPanel, so
  // changing that one parent moves the whole page area.
  hide();
  resize(570, 466);
  WebFooterPanel = new QFrame(this);
  WebFooterPanel->setObjectName(QStringLiteral("WebFooterPanel"));
  footer_ = WebFooterPanel;
  auto* column = new QVBoxLayout(WebFooterPanel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  ToolbarPanel = new QFrame(WebFooterPanel);
  ToolbarPanel->setObjectName(QStringLiteral("ToolbarPanel"));
  ToolbarPanel->setFixedHeight(32);
  OpenFile = Button(ToolbarPanel, "OpenFile", 6, "Open File|Open File");
  GoHome = Button(ToolbarPanel, "GoHome", 32, "Home|Go Home");
  GoSearch = Button(ToolbarPanel, "GoSearch", 56, "Search|Go Search");
  RefreshPage = Button(ToolbarPanel, "RefreshPage", 83, "Refresh|Refresh");
  Stop = Button(ToolbarPanel, "Stop", 109, "Stop|Stop");
  Print = Button(ToolbarPanel, "Print", 135, "Print|Print");
  GoBackward = Button(ToolbarPanel, "GoBackward", 168, "Backward|Go Backward");
  GoForward = Button(ToolbarPanel, "GoForward", 193, "Forward|Go Forward");
  Toggle = Button(ToolbarPanel, "Toggle", 222, "Tabular View|Tabular View");
  Bookmark = Button(ToolbarPanel, "Bookmark", 251, "Save URL|Store URL in Database");
  URLEdit = new QComboBox(ToolbarPanel);
  URLEdit->setObjectName(QStringLiteral("URLEdit"));
  URLEdit->setEditable(true);
  // Without NoInsert the box could add typed text to its list, and the list would no longer match
  // the addresses given through AddUrl or the link count.
  URLEdit->setInsertPolicy(QComboBox::NoInsert);
  URLEdit->setGeometry(280, 5, 249, 22);
  URLEdit->setToolTip(QStringLiteral("Type a URL and Hit Return!"));
  LinkCount = new QLabel(QStringLiteral("0"), ToolbarPanel);
  LinkCount->setObjectName(QStringLiteral("LinkCount"));
  LinkCount->setGeometry(532, 8, 21, 15);
  column->addWidget(ToolbarPanel);

  ExplorerPanel = new QFrame(WebFooterPanel);
  ExplorerPanel->setObjectName(QStringLiteral("ExplorerPanel"));
  auto* explorer = new QVBoxLayout(ExplorerPanel);
  explorer->setContentsMargins(0, 0, 0, 0);
  // The stretch gives the page area all the height the fixed rows leave: on a host 466 pixels
  // high, 466 - 32 - 21 = 413.
  column->addWidget(ExplorerPanel, 1);

  StatusBar = new QLabel(WebFooterPanel);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFixedHeight(21);
  StatusBar->setFrameShape(QFrame::Panel);
  StatusBar->setFrameShadow(QFrame::Sunken);
  auto* status = new QHBoxLayout(StatusBar);
  status->setContentsMargins(0, 0, 0, 0);
  status->addStretch(1);
  ProgressBar1 = new QProgressBar(StatusBar);
  ProgressBar1->setFixedWidth(152);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();
  status->addWidget(ProgressBar1);
  column->addWidget(StatusBar);

  // The toolbar has no layout, so its resize is watched to stretch the address box. Keys are
  // watched on the box and on its inner line edit, since either may receive them; setEditable
  // above must come first, as it creates the line edit.
  ToolbarPanel->installEventFilter(this);
  URLEdit->installEventFilter(this);
  URLEdit->lineEdit()->installEventFilter(this);

  connect(OpenFile, &QToolButton::clicked, this, [this] { OpenFileClick(); });
  // Home and Search load a page, so their failure is shown (true). The other browser buttons pass
  // false and fail silently.
  connect(GoHome, &QToolButton::clicked, this, [this] { BrowserCall([](IBrowserView& b) { b.GoHome(); }, true); });
  connect(GoSearch, &QToolButton::clicked, this, [this] { BrowserCall([](IBrowserView& b) { b.GoSearch(); }, true); });
  connect(RefreshPage, &QToolButton::clicked, this,
          [this] { BrowserCall([](IBrowserView& b) { b.Refresh(); }, false); });
  connect(Stop, &QToolButton::clicked, this, [this] { BrowserCall([](IBrowserView& b) { b.Stop(); }, false); });
  connect(Print, &QToolButton::clicked, this, [this] { BrowserCall([](IBrowserView& b) { b.Print(); }, false); });
  connect(GoBackward, &QToolButton::clicked, this, [this] { BrowserCall([](IBrowserView& b) { b.GoBack(); }, false); });
  connect(GoForward, &QToolButton::clicked, this,
          [this] { BrowserCall([](IBrowserView& b) { b.GoForward(); }, false); });
  // The handler is looked up at the click, not here, so SetToggleHandler may be called at any time
  // after construction.
  connect(Toggle, &QToolButton::clicked, this, [this] {
    if (toggle_) toggle_();
  });
  connect(Bookmark, &QToolButton::clicked, this, [this] {
    if (OnSaveURL) OnSaveURL(URLEdit->currentText().toStdString());
  });
  // The activated signal comes from a user's choice only, so refilling the list or setting the
  // text from code does not navigate.
  connect(URLEdit, &QComboBox::activated, this,
          [this](int index) { Navigate(URLEdit->itemText(index).toStdString()); });
}

TWebForm::~TWebForm() {
  FreeBrowser();
  // While the panel is still a child of the form, QWidget's destructor deletes it. On a host it
  // must be deleted here, and if the host went first the QPointer is already null.
  if (footer_ && footer_->parent() != this) delete footer_.data();
}

void TWebForm::SetHostControl(QWidget* host) {
  host_ = host;
  EmbedPanels();
}

void TWebForm::EmbedPanels() {
  // May be called again for the same host: the layout is made only when missing, and the panel is
  // added only when the layout does not hold it yet.
  if (!host_) return;
  WebFooterPanel->setParent(host_);
  WebFooterPanel->setGeometry(host_->rect());
  if (!host_->layout()) {
    auto* fill = new QVBoxLayout(host_);
    fill->setContentsMargins(0, 0, 0, 0);
  }
  if (host_->layout()->indexOf(WebFooterPanel) < 0) host_->layout()->addWidget(WebFooterPanel);
  GetBrowser();
  // The box is empty until an address is set, so a first embedding loads nothing; a later one
  // loads the box's text again.
  if (!URLEdit->currentText().isEmpty()) Navigate(URLEdit->currentText().toStdString());
}

IBrowserView* TWebForm::GetBrowser() {
  // A failed creation leaves browser_ null, so the next call tries once more. The callbacks below
  // capture the form and are set only once for each view.
  if (browser_) return browser_.get();
  browser_ = MakeBrowserView(ExplorerPanel);
  if (!browser_) return nullptr;
  if (QWidget* widget = browser_->Widget()) ExplorerPanel->layout()->addWidget(widget);
  browser_->OnDownloadBegin = [this] {
    ProgressBar1->setValue(0);
    ProgressBar1->show();
  };
  browser_->OnDownloadComplete = [this] {
    ProgressBar1->setValue(ProgressBar1->maximum());
    ProgressBar1->hide();
  };
  browser_->OnProgressChange = [this](int progress, int maximum) {
    // A maximum of zero or less gives no usable range, so the bar is hidden.
    if (maximum <= 0) {
      ProgressBar1->hide();
      return;
    }
    // The maximum goes first because QProgressBar ignores a value outside its range: with the
    // default 0 to 100, a progress of 150 out of 200 would be lost. A progress of 250 out of 200
    // is clamped to 200.
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setValue(std::clamp(progress, 0, maximum));
    ProgressBar1->show();
  };
  browser_->OnStatusTextChange = [this](const QString& text) { StatusBar->setText(QStringLiteral("   ") + text); };
  browser_->OnNavigateComplete = [this] { NavigateComplete(); };
  return browser_.get();
}

void TWebForm::FreeBrowser() {
  if (!browser_) return;
  // The member is emptied before the view is torn down, so a callback arriving meanwhile finds no
  // browser. The widget goes through deleteLater, since its own events may still be running.
  std::unique_ptr<IBrowserView> browser = std::move(browser_);
  if (QWidget* widget = browser->Widget()) widget->deleteLater();
}

void TWebForm::NavigateComplete() {
  try {
    // Shows where the browser actually is, which may differ from the address asked for. Only the
    // text changes, not the list.
    URLEdit->setEditText(browser_ ? browser_->LocationUrl() : QString());
  } catch (const std::exception&) {
    ShowError(kCouldNotGetUrl);
  }
}

void TWebForm::Navigate(const std::string& address, bool chosen_file) {
  const QString decoded = QString::fromStdString(UrlDecode(address));
  IBrowserView* browser = GetBrowser();
  if (!browser) return;
  // An empty address (a record in query state) shows the blank page.
  const QString target = decoded.trimmed().isEmpty() ? QStringLiteral("about:blank") : decoded;
  // The check sees the decoded text, the same one the browser receives, and the blank page has to
  // pass it too. On refusal nothing has been sent to the browser, so the current page stays.
  if (!IsBrowsableAddress(target, chosen_file)) {
    ShowError(kCouldNotLoadUrl);
    return;
  }
  try {
    browser->Navigate(target);
  } catch (const std::exception&) {
    ShowError(kCouldNotLoadUrl);
  }
}

void TWebForm::BrowserCall(const std::function<void(IBrowserView&)>& call, bool report) {
  IBrowserView* browser = GetBrowser();
  if (!browser) return;
  // The exception stops here, since this runs from a button's click handler and must not escape
  // into Qt's event loop.
  try {
    call(*browser);
  } catch (const std::exception&) {
    if (report) ShowError(kCouldNotLoadUrl);
  }
}

void TWebForm::SetToggleHandler(std::function<void()> handler) { toggle_ = std::move(handler); }

void TWebForm::SetPanelVisible(bool on) { WebFooterPanel->setVisible(on); }

void TWebForm::ClearUrlList() {
  URLEdit->clear();
  URLEdit->setEditText(QString());
  LinkCount->setText(QStringLiteral("0"));
}

void TWebForm::AddUrl(const std::string& address, bool select) {
  if (address.empty()) return;
  URLEdit->addItem(QString::fromStdString(address));
  // Counted from the list itself, so skipped empty addresses are not included.
  LinkCount->setText(QString::number(URLEdit->count()));
  if (select) URLEdit->setEditText(QString::fromStdString(address));
}

void TWebForm::OpenFileClick() {
  const QString file =
      ChooseFile ? ChooseFile()
                 : QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromLatin1(OpenFileFilter()));
  if (file.isEmpty()) return;
  // The path is fully encoded because Navigate decodes it again: a file named 100%.htm travels as
  // 100%25.htm and arrives with its own name. The true marks it as a file the user chose.
  Navigate(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toStdString(), true);
}

void TWebForm::ToolbarPanelResize() {
  // A toolbar 570 wide with the box at 280 and a label of 21 gives 570 - 280 - 21 - 8 = 261, and
  // the label moves to 280 + 261 + 4 = 545. Below a width of 349 the box stays at 40 and the label
  // runs past the edge.
  const int width = std::max(40, ToolbarPanel->width() - URLEdit->x() - LinkCount->width() - 8);
  URLEdit->resize(width, URLEdit->height());
  LinkCount->move(URLEdit->x() + URLEdit->width() + 4, LinkCount->y());
}

bool TWebForm::eventFilter(QObject* watched, QEvent* event) {
  // The kind of event first: the panels also report while they are being destroyed, when the
  // address box may be half gone and must not be asked for anything.
  if (event->type() == QEvent::Resize && watched == ToolbarPanel) {
    ToolbarPanelResize();
  } else if (event->type() == QEvent::KeyPress && (watched == URLEdit || watched == URLEdit->lineEdit())) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Navigate(URLEdit->currentText().toStdString());
      // The key is consumed, so the box's own handling of Return does not run as well and load the
      // address a second time.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv
