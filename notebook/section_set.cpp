/*
 * Stacks the sections of a window above a tab strip and keeps the active section, the selected tab
 * and the keyboard focus in step. A focus change or a caller enters through SetActiveSection,
 * which selects the matching tab; a tab change enters through TabSetOnChange, which settles on a
 * section and ends in SelectSectionByTitle. The two paths call back into each other, and
 * SetActiveSection breaks the circle by returning when the section is already active. Adding,
 * closing and repositioning end in Realign, which a counter can suspend.
 */
#include "notebook/section_set.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QResizeEvent>
#include <algorithm>

#include "foundation/program_errors.h"
#include "grids/grid_editor.h"
#include "notebook/base_form.h"
#include "notebook/fill_parent.h"
#include "notebook/tab_config_form.h"
#include "shell/modal_state.h"
#include "shell/window_message.h"

namespace qv {

TSectionSet::TSectionSet(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  if (owner) {
    if (owner->layout())
      owner->layout()->addWidget(this);
    else
      new TFillParent(this, owner);
  }
  tab_set_ = new TSpecTabSet(this);
  tab_set_->hide();
  tab_set_->OnChange = [this](TSpecTabSet& sender, int index, bool& allow) { TabSetOnChange(sender, index, allow); };
  tab_set_->OnHint = [this](TSpecTabSet& sender, int index) { TabSetHint(sender, index); };
  tab_set_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tab_set_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowTabSetMenu(tab_set_->mapToGlobal(at)); });
  // A focus entering a section activates it.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // The walk goes up from the focused widget, so a deeply nested control still finds its
    // section. A closed section stays a child but has left the list, so it is not activated.
    for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
      auto* section = dynamic_cast<TSection*>(w);
      if (section && section->parentWidget() == this &&
          std::find(sections_.begin(), sections_.end(), section) != sections_.end()) {
        SetActiveSection(section);
        return;
      }
    }
  });
}

TSectionSet::~TSectionSet() { FreeSections(); }

void TSectionSet::FreeSections() {
  // The flag makes Realign and SetActiveSection return at once, so focus changes caused by the
  // deletions start no activation or layout.
  destroying_ = true;
  while (!sections_.empty()) {
    TSection* section = sections_.front();
    sections_.erase(sections_.begin());
    delete section;
  }
}

void TSectionSet::EnableAlign() {
  // Suspensions nest: after two DisableAlign calls the first EnableAlign only lowers the count
  // from 2 to 1, and the second one lays out.
  if (align_disabled_ > 0) --align_disabled_;
  if (align_disabled_ == 0) Realign();
}

void TSectionSet::Realign() {
  if (align_disabled_ > 0 || destroying_) return;
  QRect area = rect();
  if (tab_set_->isVisibleTo(this)) {
    // QRect::bottom() is top + height - 1, hence the corrections by 1. In an area 300 high with a
    // 24 high tab set, the tabs start at 299 - 24 + 1 = 276 and the rest ends at 275; a top
    // section of 100 then leaves the filling one 275 + 1 - 100 = 176.
    const int h = tab_set_->height();
    tab_set_->setGeometry(area.left(), area.bottom() - h + 1, area.width(), h);
    area.setBottom(area.bottom() - h);
  }
  // Top-aligned sections stack in the order of their tops (the earlier child first on a tie);
  // the first filling section takes what is left.
  std::vector<TSection*> top;
  TSection* client = nullptr;
  for (QObject* child : children()) {
    auto* section = dynamic_cast<TSection*>(child);
    if (!section || !section->isVisibleTo(this)) continue;
    if (section->Align() == TSectionAlign::alTop) top.push_back(section);
    if (section->Align() == TSectionAlign::alClient && !client) client = section;
  }
  std::stable_sort(top.begin(), top.end(), [](TSection* a, TSection* b) { return a->Top() < b->Top(); });
  int y = area.top();
  for (TSection* section : top) {
    const int h = section->height();
    section->setGeometry(area.left(), y, area.width(), h);
    y += h;
  }
  if (client) client->setGeometry(area.left(), y, area.width(), std::max(0, area.bottom() + 1 - y));
}

void TSectionSet::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Realign();
}

void TSectionSet::UpdateTitleDragging() {
  const bool on = sections_.size() > 2;
  for (std::size_t i = 1; i < sections_.size(); ++i) sections_[i]->SetTitleDragging(on);
}

void TSectionSet::AddSection(TSection* section) {
  // Reparenting hides a widget in Qt, so show() must follow. The section must not be in the list
  // yet, because FreeSections deletes every entry.
  if (section->parentWidget() != this) section->setParent(this);
  sections_.push_back(section);
  section->show();
  if (sections_.size() > 1) tab_set_->show();
  UpdateTitleDragging();
  Realign();
}

TPagedSection* TSectionSet::AddPagedSection(const std::string& title) {
  auto* section = new TPagedSection(this);
  section->SetTitle(title);
  AddSection(section);
  return section;
}

std::string TSectionSet::UniqueCaption(const std::string& caption) const {
  std::string unique = caption;
  // The number goes on the original caption, not on the last try: with "Query" and "Query (2)"
  // taken, the answer is "Query (3)". Hidden tabs count as taken.
  for (int n = 2; tab_set_->Tabs().IndexOf(unique) >= 0; ++n) unique = caption + " (" + std::to_string(n) + ")";
  return unique;
}

std::string TSectionSet::AddTab(const std::string& caption) {
  const std::string unique = UniqueCaption(caption);
  tab_set_->Tabs().Add(unique);
  return unique;
}

std::string TSectionSet::AddTabWithObject(const std::string& caption, ITabObject* object) {
  const std::string unique = UniqueCaption(caption);
  tab_set_->Tabs().AddObject(unique, object);
  return unique;
}

TSection* TSectionSet::GetSection(int index) const {
  if (index < 0 || index >= GetNumberSections()) throw ESectionException("Section index out of range");
  return sections_[static_cast<std::size_t>(index)];
}

void TSectionSet::SetNumberSections(int count) {
  // Sections added or closed by other calls do not enter this difference: after a request for 2, a
  // request for 3 adds one section, however many are present. Closing starts at the end of the
  // list.
  int d = count - requested_count_;
  requested_count_ = count;
  for (; d < 0 && !sections_.empty(); ++d) CloseSection(sections_.back());
  for (; d > 0; --d) AddSection(new TSection(this));
}

void TSectionSet::SetActiveSection(TSection* section) {
  if (destroying_) return;
  if ((active_ && active_->Destroying()) || (previous_ && previous_->Destroying()) ||
      (section && section->Destroying()) || section == active_.data())
    return;
  if (active_) active_->ShowInactive();
  previous_ = active_;
  // active_ must be set before the tab and the focus move: SetTabIndex asks TabSetOnChange, which
  // reads it, and the focus handler calls back here and must find the section already active.
  active_ = section;
  if (section && !dynamic_cast<TPagedSection*>(section)) {
    const int index = tab_set_->Tabs().IndexOf(section->Title());
    if (tab_set_->GetTabIndex() != index) tab_set_->SetTabIndex(index);
  }
  if (!active_) return;
  active_->ShowActive();
  FocusIntoActiveSection();
}

void TSectionSet::FocusIntoActiveSection() {
  TSection* section = active_.data();
  auto* form = dynamic_cast<TBaseForm*>(parentWidget());
  if (!section || !form) return;
  QWidget* control = form->focusWidget();
  if (!control || control == section || section->isAncestorOf(control)) return;
  // The first control of the section in tab order that can take the focus gets it.
  QWidget* start = section;
  int guard = 0;
  // The focus chain is a ring, so the walk normally ends back at the section; the guard bounds it
  // in any case.
  for (QWidget* w = start->nextInFocusChain(); w && w != start && guard < 10000; w = w->nextInFocusChain(), ++guard) {
    if (!section->isAncestorOf(w)) continue;
    if (w->isHidden() || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
    try {
      IGridEditor* editor = FindParentQvControl(w);
      // A grid editor is activated as a whole only when its widget lies inside the section;
      // otherwise the control itself gets the focus.
      if (editor && editor->EditorWidget() && section->isAncestorOf(editor->EditorWidget()))
        editor->MakeActive();
      else
        FocusThroughModalState(w);
    } catch (...) {
      section->setFocus(Qt::OtherFocusReason);
    }
    return;
  }
}

void TSectionSet::SelectNextSection() {
  if (sections_.empty()) return;
  const auto it = std::find(sections_.begin(), sections_.end(), active_.data());
  if (it == sections_.end() || it + 1 == sections_.end())
    SetActiveSection(sections_.front());
  else
    SetActiveSection(*(it + 1));
}

void TSectionSet::SelectSectionByTitle(const std::string& caption) {
  // An active binder is not left for another section here; it takes the caption as its own title.
  // Otherwise an unknown title changes nothing.
  if (active_ && active_->IsBinder()) {
    if (active_->Title() != caption) active_->SetTitle(caption);
    return;
  }
  for (TSection* section : sections_)
    if (section->Title() == caption) {
      SetActiveSection(section);
      return;
    }
}

void TSectionSet::TabSetHint(TSpecTabSet&, int) {}

void TSectionSet::TabSetOnChange(TSpecTabSet&, int new_index, bool& allow) {
  if (!active_) {
    ShowProgramError("TSectionSet.TabSetOnChange: Oh no! ActiveSection is nil!");
    allow = false;
    return;
  }
  if (new_index == -1) {
    allow = false;
    return;
  }
  {
    in_tab_change_ = true;
    struct TReset {
      bool& flag;
      ~TReset() { flag = false; }
    } reset{in_tab_change_};
    auto* paged = dynamic_cast<TPagedSection*>(active_.data());
    const int tabs = tab_set_->Tabs().Count();
    // The tab counts as another section's when the active one has its own tab, or is paged with a
    // single page or a page count that differs from the tab count. With 4 tabs, a section of 4
    // pages stays active, while one of 3 pages gives way.
    const bool other = active_->GetOwnTab() || (paged && (paged->PageCount() == 1 || paged->PageCount() != tabs));
    if (other) {
      if (previous_)
        SetActiveSection(previous_.data());
      else
        SelectNextSection();
    }
  }
  SelectSectionByTitle(tab_set_->Tabs().Strings(new_index));
}

void TSectionSet::CloseSection(TSection* section) {
  const auto it = std::find(sections_.begin(), sections_.end(), section);
  if (it == sections_.end()) return;
  sections_.erase(it);
  section->hide();
  EndReposition();
  // This moves the section that was active into previous_, which may be the one just closed, so
  // previous_ is looked up in the list before it is used.
  SetActiveSection(nullptr);
  if (previous_ && std::find(sections_.begin(), sections_.end(), previous_.data()) != sections_.end())
    SetActiveSection(previous_.data());
  else if (!sections_.empty())
    SetActiveSection(sections_.back());
  if (!sections_.empty()) SetActiveSection(sections_.front());
  if (sections_.size() == 1) tab_set_->hide();
  UpdateTitleDragging();
  Realign();
}

void TSectionSet::BeginReposition() {
  for (TSection* section : sections_) {
    if (section->Align() != TSectionAlign::alTop) section->SetAlign(TSectionAlign::alTop);
    section->ResizeBar()->setVisible(section->AllowResize());
  }
}

void TSectionSet::EndReposition() {
  // Layout is held back while the alignments are half changed, since it would move the tops still
  // being compared.
  DisableAlign();
  struct TResume {
    TSectionSet& set;
    ~TResume() { set.EnableAlign(); }
  } resume{*this};
  TSection* lowest = nullptr;
  for (TSection* section : sections_) {
    // Strictly greater, so the earlier entry wins a tie. With tops 0, 120 and 80 the second
    // section fills the rest and the third is stacked above it.
    if (!lowest || section->Top() > lowest->Top()) lowest = section;
    section->SetAlign(TSectionAlign::alTop);
    section->SetAllowResize(true);
  }
  if (lowest) {
    lowest->SetAlign(TSectionAlign::alClient);
    lowest->SetAllowResize(false);
  }
}

void TSectionSet::ActivateSectionLook() {
  if (active_) active_->ShowActive();
}

void TSectionSet::DeactivateSectionLook() {}

void TSectionSet::ShowTabSetMenu(const QPoint& at) {
  QMenu menu(tab_set_);
  QAction* configure = menu.addAction("&Configure Tabs...");
  if (menu.exec(at) == configure) ConfigureTabs();
}

void TSectionSet::ConfigureTabs() {
  // Declared before the form, so the guard is released only after the dialog is destroyed.
  TModalStateGuard modal(nullptr);
  TTabConfigForm form(tab_set_);
  form.exec();
}

bool TSectionSet::HandleMessage(TMessage&) { return false; }

void TSectionSet::Dispatch(TMessage& message) {
  if (HandleMessage(message)) return;
  if (!IsForwardedMessage(message.msg)) return;
  if (!active_) throw ESectionSetException("Message " + std::to_string(message.msg) + " passed to nil Active Section.");
  active_->Dispatch(message);
}

void TSectionSet::Post(const TMessage& message) {
  PostWindowMessage(this, new TWindowMessageEvent(message.msg, message.wparam, message.lparam));
}

bool TSectionSet::event(QEvent* event) {
  if (DeliverPostedMessage(event, *this)) return true;
  if (event->type() == QEvent::WindowActivate) ActivateSectionLook();
  if (event->type() == QEvent::WindowDeactivate) DeactivateSectionLook();
  // No QLayout manages the sections, so the set answers Qt's layout requests itself.
  if (event->type() == QEvent::LayoutRequest) Realign();
  return QFrame::event(event);
}

}  // namespace qv
