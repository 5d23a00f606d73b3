/*
 * Builds a titled panel that stacks with others in a section set and can be resized, dragged and
 * closed with the mouse, and a paged variant that shows one of several named pages. The small bar
 * and label widgets pass mouse events to their section, which keeps the drag flags and reports the
 * phases through its callbacks. SetAlign, SetTop and SetHeight pass on to the set's Realign;
 * longer changes are bracketed by DisableAlign and EnableAlign. In the paged variant the title,
 * the page name and the tab caption are matched by text.
 */
#include "notebook/section.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "config/gui/color_value.h"
#include "foundation/program_errors.h"
#include "notebook/mx_button_ex.h"
#include "notebook/section_set.h"
#include "shell/window_message.h"

namespace qv {

namespace {

// The caption bar keeps the close button at its right edge.
class TCaptionBar : public QFrame {
public:
  explicit TCaptionBar(QWidget* parent) : QFrame(parent) {}
  TMxButtonEx* Button = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    // The bar is created before its button, and a resize may come in between.
    if (!Button) return;
    // Leaves two pixels free around the button: in a bar 300 wide and 16 high, side is 12 and the
    // button sits at x 286, y 2. The max keeps the side from going negative in a bar lower than 4
    // pixels.
    const int side = std::max(0, height() - 4);
    Button->setGeometry(width() - side - 2, 2, side, side);
  }
};

// The title label carries the reposition drag of its section.
class TTitleLabel : public QLabel {
public:
  TTitleLabel(TSection& section, QWidget* parent) : QLabel(parent), section_(section) {}

protected:
  // The event stays accepted and the base class is not called, so a press on the title does not
  // reach TSection::mousePressEvent. TitlePress and TitleRelease therefore activate the section
  // themselves.
  void mousePressEvent(QMouseEvent* event) override { section_.TitlePress(event->button()); }
  void mouseMoveEvent(QMouseEvent* event) override { section_.TitleMove(event->globalPosition().toPoint()); }
  void mouseReleaseEvent(QMouseEvent* event) override { section_.TitleRelease(event->button()); }

private:
  TSection& section_;
};

class TResizeBar : public QFrame {
public:
  TResizeBar(TSection& section, QWidget* parent) : QFrame(parent), section_(section) {}

protected:
  void mousePressEvent(QMouseEvent* event) override { section_.ResizePress(event->button()); }
  // Global coordinates are needed because the bar itself moves while the drag changes the
  // section's height.
  void mouseMoveEvent(QMouseEvent* event) override { section_.ResizeMove(event->globalPosition().toPoint()); }
  void mouseReleaseEvent(QMouseEvent* event) override { section_.ResizeRelease(event->button()); }

private:
  TSection& section_;
};

void SetBackground(QWidget* widget, std::int32_t color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ColorValue(color));
  widget->setPalette(palette);
  // Without auto fill a child widget leaves its background to the parent, and the palette colour
  // would not show.
  widget->setAutoFillBackground(true);
}

}  // namespace

// --- TSection -----------------------------------------------------------------------------------

TSection::TSection(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::ClickFocus);
  TSectionSet* set = ParentSet();
  if (set) set->DisableAlign();
  // EnableAlign runs when resume leaves scope at the end of the constructor, after the neighbours
  // are halved and the bars built, and also if something in between throws.
  struct TResume {
    TSectionSet* set;
    ~TResume() {
      if (set) set->EnableAlign();
    }
  } resume{set};

  align_ = TSectionAlign::alClient;
  int top = -1;
  if (set) {
    // Read before the next loop turns the filling sections into alTop ones; with several, the last
    // one counts. The new section is put 10 pixels below that top: 120 gives 130, and with no
    // filling section -1 gives 9.
    for (TSection* section : set->Sections())
      if (section->Align() == TSectionAlign::alClient) top = section->Top();
  }
  move(x(), top + 10);
  if (set) {
    for (TSection* section : set->Sections()) {
      if (section->Align() != TSectionAlign::alClient) continue;
      section->SetAlign(TSectionAlign::alTop);
      section->SetAllowResize(true);
      // Whole-pixel halving: a section 401 high keeps 200, and the new alClient section fills what
      // is left.
      section->SetHeight(section->height() / 2);
    }
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  resize_bar_ = new TResizeBar(*this, this);
  resize_bar_->setFixedHeight(4);
  resize_bar_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  resize_bar_->setCursor(Qt::SplitVCursor);
  resize_bar_->hide();
  auto* caption = new TCaptionBar(this);
  caption_bar_ = caption;
  caption_bar_->setFixedHeight(title_height_);
  caption_bar_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* caption_layout = new QHBoxLayout(caption_bar_);
  caption_layout->setContentsMargins(0, 0, 0, 0);
  title_label_ = new TTitleLabel(*this, caption_bar_);
  title_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  title_label_->setTextFormat(Qt::PlainText);
  QFont font = title_label_->font();
  // Three quarters of the bar height in whole pixels, so 16 gives 12. The max is there because Qt
  // wants a pixel size above zero.
  font.setPixelSize(std::max(1, title_height_ * 75 / 100));
  title_label_->setFont(font);
  QPalette label_palette = title_label_->palette();
  label_palette.setColor(QPalette::WindowText, ColorValue(clCaptionText));
  title_label_->setPalette(label_palette);
  caption_layout->addWidget(title_label_);
  close_button_ = new TMxButtonEx(caption_bar_);
  close_button_->SetButtonType(TButtonType::btCaption);
  close_button_->SetButtonState(0);
  close_button_->setToolTip(QStringLiteral("Close"));
  close_button_->OnClick = [this] { PostCloseRequest(); };
  caption->Button = close_button_;
  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(0);
  layout->addWidget(caption_bar_);
  layout->addLayout(content_, 1);
  layout->addWidget(resize_bar_);
  UpdateLabel();

  // The setters return early when the value does not change. Each field is first set to the
  // opposite value, so that the call really updates the bars, the cursor and the drag flag.
  allow_resize_ = true;
  SetAllowResize(false);
  allow_reposition_ = false;
  SetAllowReposition(true);
}

TSection::~TSection() { destroying_ = true; }

TSectionSet* TSection::ParentSet() const { return dynamic_cast<TSectionSet*>(parentWidget()); }

void TSection::Realign() {
  if (TSectionSet* set = ParentSet()) set->Realign();
}

void TSection::SetAlign(TSectionAlign align) {
  if (align_ == align) return;
  align_ = align;
  Realign();
}

void TSection::SetTop(int top) {
  move(x(), top);
  Realign();
}

void TSection::SetHeight(int height) {
  resize(width(), std::max(0, height));
  Realign();
}

void TSection::SetTitleHeight(int value) {
  if (title_height_ == value) return;
  title_height_ = value;
  caption_bar_->setFixedHeight(value);
}

void TSection::SetAllowResize(bool value) {
  if (allow_resize_ == value) return;
  allow_resize_ = value;
  resize_bar_->setVisible(value);
}

void TSection::SetAllowReposition(bool value) {
  if (allow_reposition_ == value) return;
  allow_reposition_ = value;
  // The whole caption bar goes with this permission: with false the section shows neither title
  // nor close button, and the title drag is off.
  SetTitleDragging(value);
  caption_bar_->setVisible(value);
}

void TSection::SetTitleDragging(bool on) {
  title_dragging_ = on;
  title_label_->setCursor(on ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

// Title and info are joined without a separator, so the info text has to bring its own: "Orders"
// and " (3)" show as "Orders (3)" after the six leading spaces.
void TSection::UpdateLabel() { title_label_->setText(QString::fromStdString("      " + title_ + title_info_)); }

void TSection::SetTitle(const std::string& text) {
  if (title_ == text) return;
  title_ = text;
  UpdateLabel();
}

void TSection::SetTitleInfo(const std::string& text) {
  if (title_info_ == text) return;
  title_info_ = text;
  UpdateLabel();
}

void TSection::ShowTitleTab() {
  TSectionSet* set = ParentSet();
  // While the set is deciding a tab change, selecting a tab here would start a second change
  // inside the first.
  if (!set || set->InTabChange()) return;
  const int index = set->GetTabs().IndexOf(title_);
  // A title without a tab is passed over, and a tab that is already current is not selected again.
  if (index >= 0 && set->TabSet()->GetTabIndex() != index) set->TabSet()->SetTabIndex(index);
}

void TSection::ShowActive() {
  // The caption bar is hidden while repositioning is not allowed, so its look is left alone then.
  if (allow_reposition_) {
    QFont font = title_label_->font();
    font.setBold(true);
    title_label_->setFont(font);
    SetBackground(caption_bar_, clActiveCaption);
  }
  // The destructor sets destroying_; from then on the section must not switch the set's tab.
  if (!destroying_) ShowTitleTab();
}

void TSection::ShowInactive() {
  QFont font = title_label_->font();
  font.setBold(true);
  title_label_->setFont(font);
  SetBackground(caption_bar_, clSilver);
}

void TSection::DoResize() {
  if (OnResize) OnResize(*this);
}
void TSection::DoResizing() {
  if (OnResizing) OnResizing(*this);
}
void TSection::DoResized() {
  if (OnResized) OnResized(*this);
}
void TSection::DoReposition() {
  if (OnReposition) OnReposition(*this);
}
void TSection::DoRepositioning() {
  if (OnRepositioning) OnRepositioning(*this);
}
void TSection::DoRepositioned() {
  if (OnRepositioned) OnRepositioned(*this);
}

void TSection::PostCloseRequest() { PostWindowMessage(this, new TWindowMessageEvent(PM_CLOSESECTION)); }

void TSection::CloseButtonOnClick() {
  TSectionSet* set = ParentSet();
  if (!set) {
    ShowProgramError("TSection.CloseButtonOnClick: OOPS! Not a parent of a section set!");
    return;
  }
  set->CloseSection(this);
}

// True means handled and keeps Dispatch from raising. An override treats its own messages first
// and passes the rest on here, as TPagedSection does, or the close message would be lost.
bool TSection::HandleMessage(TMessage& message) {
  if (message.msg == PM_CLOSESECTION) {
    CloseButtonOnClick();
    return true;
  }
  return false;
}

void TSection::Dispatch(TMessage& message) {
  if (HandleMessage(message)) return;
  // An unhandled message outside the forwarded range is dropped silently; inside it, the exception
  // reports that a command reached a section without a handler for it.
  if (IsForwardedMessage(message.msg))
    throw ESectionException("Message " + std::to_string(message.msg) + " not implemented.");
}

void TSection::Post(const TMessage& message) {
  PostWindowMessage(this, new TWindowMessageEvent(message.msg, message.wparam, message.lparam));
}

bool TSection::event(QEvent* event) {
  // Messages sent with Post come back here as Qt events. They are tried first, and what is no
  // posted message takes the usual QFrame way.
  if (DeliverPostedMessage(event, *this)) return true;
  return QFrame::event(event);
}

void TSection::mousePressEvent(QMouseEvent* event) {
  if (TSectionSet* set = ParentSet()) set->SetActiveSection(this);
  QFrame::mousePressEvent(event);
}

void TSection::resizeEvent(QResizeEvent* event) { QFrame::resizeEvent(event); }

void TSection::ResizePress(Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  resizing_ = true;
  resize_start_height_ = height();
  DoResize();
}

void TSection::ResizeMove(QPoint global) {
  // Moves also arrive while another button is held, so the flag set by the left press decides.
  if (!resizing_) return;
  // The pointer stays between 24 pixels below the section's top and the parent's bottom less
  // the room the bars need.
  const int top = mapToGlobal(QPoint(0, 0)).y();
  int y = std::max(global.y(), top + 24);
  if (QWidget* parent = parentWidget()) {
    const int bottom =
        parent->mapToGlobal(QPoint(0, parent->height())).y() - 45 - resize_bar_->height() - caption_bar_->height();
    // The inner max lets the 24 pixel minimum win when room is short. With the bars at 4 and 16,
    // the section's top at 700 and the parent's bottom at 760, the limit would be 695; it is
    // raised to 724 and the section becomes 24 high. With the parent's bottom at 900 the pointer
    // can go down to 835.
    y = std::min(y, std::max(bottom, top + 24));
  }
  // SetHeight asks the set to realign on each move, so the layout follows the drag and not just
  // its end.
  SetHeight(std::max(0, y - top));
  DoResizing();
}

void TSection::ResizeRelease(Qt::MouseButton button) {
  if (button != Qt::LeftButton || !resizing_) return;
  resizing_ = false;
  DoResized();
}

void TSection::TitlePress(Qt::MouseButton button) {
  if (!title_dragging_) return;
  TSectionSet* set = ParentSet();
  if (!set) return;
  set->SetActiveSection(this);
  // Dragging needs the left button and at least three sections; otherwise the press just activates
  // the section.
  if (button != Qt::LeftButton || set->GetNumberSections() <= 2) return;
  repositioning_ = true;
  // Stays in force until TitleRelease enables alignment again. A realign in between could pull the
  // section back into the stack under the pointer.
  set->DisableAlign();
  set->BeginReposition();
  raise();
  DoReposition();
}

void TSection::TitleMove(QPoint global) {
  if (!title_dragging_ || !repositioning_) return;
  QWidget* parent = parentWidget();
  if (!parent) return;
  const int y = parent->mapFromGlobal(global).y();
  // At or above the parent's top edge the section stays where it was, so its y remains positive
  // during the drag; DoRepositioning is still called.
  if (y > 0) move(x(), y);
  DoRepositioning();
}

void TSection::TitleRelease(Qt::MouseButton button) {
  TSectionSet* set = ParentSet();
  if (button == Qt::LeftButton && repositioning_) {
    repositioning_ = false;
    if (set) {
      // The guard calls EnableAlign after EndReposition, even if that throws, and before
      // DoRepositioned, so the callback runs with alignment enabled again.
      struct TResume {
        TSectionSet* set;
        ~TResume() { set->EnableAlign(); }
      } resume{set};
      set->EndReposition();
    }
    DoRepositioned();
    return;
  }
  // A release that ends no drag activates the section. This also covers title dragging being off,
  // when TitlePress returns without doing so.
  if (set) set->SetActiveSection(this);
}

// --- TOurNotebook -------------------------------------------------------------------------------

int TOurNotebook::AddPage(const std::string& name) {
  auto* page = new QWidget(this);
  // Named before it is added: the first widget of an empty stack becomes current inside addWidget,
  // and the page change callback reads the name at that moment.
  page->setObjectName(QString::fromStdString(name));
  return addWidget(page);
}

int TOurNotebook::IndexOfPage(const std::string& name) const {
  const QString wanted = QString::fromStdString(name);
  for (int i = 0; i < count(); ++i)
    if (widget(i)->objectName() == wanted) return i;
  return -1;
}

std::string TOurNotebook::PageName(int index) const {
  QWidget* page = widget(index);
  return page ? page->objectName().toStdString() : std::string();
}

void TOurNotebook::SetPageIndex(int index) {
  // An index out of range is ignored, as is the current page, so callers can pass the result of
  // IndexOfPage unchecked.
  if (index == currentIndex() || index < 0 || index >= count()) return;
  // A focus on the page going away is dropped, so that it is not moved into the new page.
  QWidget* old = currentWidget();
  QWidget* focused = QApplication::focusWidget();
  if (old && focused && old->isAncestorOf(focused)) focused->clearFocus();
  setCurrentIndex(index);
}

// --- TPagedSection ------------------------------------------------------------------------------

TPagedSection::TPagedSection(QWidget* owner) : TSection(owner) {
  notebook_ = new TOurNotebook(this);
  while (notebook_->count() > 0) notebook_->removeWidget(notebook_->widget(0));
  ContentLayout()->addWidget(notebook_, 1);
  // Driven by the stack's own signal, so a page change is reported whichever method caused it.
  // When the last page is removed, the index is -1 and the name empty.
  QObject::connect(notebook_, &QStackedWidget::currentChanged, notebook_, [this](int index) {
    if (OnSectionPageChanged) OnSectionPageChanged(notebook_, index, notebook_->PageName(index));
  });
}

int TPagedSection::PageCount() const { return notebook_->count(); }

int TPagedSection::PageNumber() const { return notebook_->currentIndex(); }

void TPagedSection::SetPageNumber(int number) {
  // Without an own tab row the page is not switched here; the set's tab set is asked, and it may
  // keep its tab. Callers who need to know read PageNumber afterwards, as NextPage does.
  if (!own_tab_) {
    TSectionSet* set = ParentSet();
    if (set && set->TabSet()->GetTabIndex() != number) set->TabSet()->SetTabIndex(number);
    return;
  }
  if (own_tab_->currentIndex() != number) own_tab_->setCurrentIndex(number);
}

void TPagedSection::SetOwnTab(bool on) {
  if (on == GetOwnTab()) return;
  if (!on) {
    // Only the row goes; the pages and the current page stay in the notebook.
    delete own_tab_;
    own_tab_ = nullptr;
    return;
  }
  own_tab_ = new QTabBar(this);
  own_tab_->setFixedHeight(17);
  own_tab_->hide();
  ContentLayout()->insertWidget(0, own_tab_);
  // tabBarClicked comes from the user's clicks only, so code that sets the row's current tab does
  // not switch the page through it. A click beside the tabs reports -1.
  QObject::connect(own_tab_, &QTabBar::tabBarClicked, notebook_, [this](int index) {
    if (index >= 0) notebook_->SetPageIndex(index);
  });
}

void TPagedSection::AddOwnTabPage(const std::string& name) {
  if (!own_tab_) SetOwnTab(true);
  const QString caption = QString::fromStdString(name);
  // A name that already has a page adds nothing and is just shown again. The row appears with its
  // second tab, as a single one offers no choice.
  if (notebook_->IndexOfPage(name) < 0) {
    notebook_->AddPage(name);
    own_tab_->addTab(caption);
    if (own_tab_->count() > 1) own_tab_->show();
  }
  notebook_->SetPageIndex(notebook_->IndexOfPage(name));
  for (int i = 0; i < own_tab_->count(); ++i)
    if (own_tab_->tabText(i) == caption && own_tab_->currentIndex() != i) own_tab_->setCurrentIndex(i);
}

QWidget* TPagedSection::FindPage(const std::string& name) const {
  const int index = notebook_->IndexOfPage(name);
  return index < 0 ? nullptr : notebook_->widget(index);
}

void TPagedSection::SetTitle(const std::string& text) {
  // A new title adds its page, a known one returns to it. The page is switched before the base
  // class stores the title, so the page change callback still sees the old Title().
  if (notebook_->IndexOfPage(text) < 0) notebook_->AddPage(text);
  notebook_->SetPageIndex(notebook_->IndexOfPage(text));
  TSection::SetTitle(text);
}

// Null while the notebook has no page.
QWidget* TPagedSection::GetWindow() { return notebook_->currentWidget(); }

void TPagedSection::ShowTitleTab() {
  TSection::ShowTitleTab();
  if (!own_tab_) return;
  const QString caption = QString::fromStdString(Title());
  for (int i = 0; i < own_tab_->count(); ++i)
    if (own_tab_->tabText(i) == caption && own_tab_->currentIndex() != i) own_tab_->setCurrentIndex(i);
}

void TPagedSection::NextPage() {
  const int count = PageCount();
  if (count == 0) return;
  int target = PageNumber() + 1;
  if (target >= count) target = 0;
  // Passes over pages whose change does not take effect and wraps only at the start. With 3 pages
  // and page 2 current, target is 0; if the set refuses 0 and 1, t reaches 2, which is current,
  // and the loop ends. From page 0 it tries 1 and 2 and then gives up.
  for (int t = target; t < count; ++t) {
    if (t != PageNumber()) SetPageNumber(t);
    if (PageNumber() == t) break;
  }
}

void TPagedSection::PreviousPage() {
  const int count = PageCount();
  if (count == 0) return;
  int target = PageNumber() - 1;
  if (target < 0) target = count - 1;
  // The mirror of NextPage: from page 0 of 3 it tries 2, then 1, and stops at 0, the page it came
  // from.
  for (int t = target; t >= 0; --t) {
    if (t != PageNumber()) SetPageNumber(t);
    if (PageNumber() == t) break;
  }
}

bool TPagedSection::HandleMessage(TMessage& message) {
  if (message.msg == PM_NEXTPAGE) {
    NextPage();
    return true;
  }
  if (message.msg == PM_PRIORPAGE) {
    PreviousPage();
    return true;
  }
  return TSection::HandleMessage(message);
}

}  // namespace qv
