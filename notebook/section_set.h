#pragma once
// TSectionSet: the panel holding the sections of one notebook window, stacked from the top
// with the lowest one filling the rest, and one tab set along its bottom edge (shown once the
// set holds more than one section). It remembers the active and the previous section, moves
// the focus into a newly active section, decides whether a chosen tab belongs to the active
// section or another one, and routes the forwarded command messages ($4400 to $4C34) to the
// active section. The set owns the sections in its list; a closed section leaves the list,
// hidden, and goes with the set. GUI thread only.

#include <QFrame>
#include <QPointer>
#include <string>
#include <vector>

#include "notebook/section.h"
#include "notebook/section_tab_set.h"

namespace qv {

class ITabObject;

class ESectionSetException : public Exception {
public:
  using Exception::Exception;
};

class TSectionSet : public QFrame, public IMessageTarget {
public:
  // A set filling `owner`; empty, with a hidden tab set.
  explicit TSectionSet(QWidget* owner);
  ~TSectionSet() override;

  TSection* ActiveSection() const { return active_.data(); }
  TSection* PreviousSection() const { return previous_.data(); }
  bool InTabChange() const { return in_tab_change_; }
  TSpecTabSet* TabSet() const { return tab_set_; }
  TSpecTabList& GetTabs() { return tab_set_->Tabs(); }
  bool GetTabVisible(int index) { return tab_set_->GetTabVisible(index); }
  const std::vector<TSection*>& Sections() const { return sections_; }

  int GetNumberSections() const { return static_cast<int>(sections_.size()); }
  // Closes or adds plain sections by the difference to the count requested last.
  void SetNumberSections(int count);
  void SetActiveSection(TSection* section);
  // Adopts and appends a section; shows the tab set from two sections on.
  void AddSection(TSection* section);
  // Appends a tab, its caption made unique with " (2)", " (3)", ...; answers its caption.
  std::string AddTab(const std::string& caption);
  std::string AddTabWithObject(const std::string& caption, ITabObject* object);
  // The section at `index`; raises "Section index out of range".
  TSection* GetSection(int index) const;
  void SelectNextSection();
  void SelectSectionByTitle(const std::string& caption);
  void BeginReposition();
  // Stacks the sections by their tops, the lowest filling the rest; the alignment is resumed
  // on every path.
  void EndReposition();

  // --- Virtual operations
  virtual void TabSetHint(TSpecTabSet& sender, int index);
  virtual void TabSetOnChange(TSpecTabSet& sender, int new_index, bool& allow);
  // The "Tab Configuration" dialog on the set's tab set, modal.
  virtual void ConfigureTabs();
  // The tab set's own menu (right button, the Menu key, Shift+F10) at the global point `at`:
  // "Configure Tabs..." opens the Tab Configuration dialog.
  void ShowTabSetMenu(const QPoint& at);
  virtual TPagedSection* AddPagedSection(const std::string& title);
  virtual void ActivateSectionLook();
  virtual void DeactivateSectionLook();
  virtual void CloseSection(TSection* section);

  // --- IMessageTarget
  void Dispatch(TMessage& message) override;
  void Post(const TMessage& message) override;

  // The stack layout: suspended while the count is above 0.
  void DisableAlign() { ++align_disabled_; }
  void EnableAlign();
  void Realign();

protected:
  // Frees every section in the list (the set is going); a derived set calls it while its own
  // part still lives.
  void FreeSections();
  // Handles the set's own messages; false for the others.
  virtual bool HandleMessage(TMessage& message);
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void UpdateTitleDragging();
  void FocusIntoActiveSection();
  std::string UniqueCaption(const std::string& caption) const;

  int requested_count_ = 0;
  QPointer<TSection> active_;
  QPointer<TSection> previous_;
  TSpecTabSet* tab_set_ = nullptr;
  std::vector<TSection*> sections_;
  bool in_tab_change_ = false;
  int align_disabled_ = 0;
  bool destroying_ = false;
};

}  // namespace qv
