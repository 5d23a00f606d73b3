#pragma once
// TSection: a titled panel of a notebook window's section stack, with a caption bar (the title
// and a close button), a resize bar along its bottom and a drag of the whole section by its
// title to another place in the stack. TPagedSection shows a notebook of pages, one per tab;
// TOurNotebook is that notebook, whose page changes never move the keyboard focus.
//
// A section routes the forwarded command messages ($4400 to $4C34) it does not handle into an
// ESectionException. Its close button posts $4428 to the section, so the section closes after
// the click has been handled. GUI thread only.

#include <QFrame>
#include <QStackedWidget>
#include <functional>
#include <string>

#include "platform/messages/messages.h"
#include "platform/rtl/exceptions.h"
#include "shell/main_window/command_numbers.h"

class QLabel;
class QTabBar;
class QVBoxLayout;

namespace qv {

class TMxButtonEx;
class TSectionSet;

// Private messages of sections.
constexpr std::uint32_t PM_NEXTPAGE = 0x4402;
constexpr std::uint32_t PM_PRIORPAGE = 0x4403;
constexpr std::uint32_t PM_CLOSESECTION = 0x4428;
class ESectionException : public Exception {
public:
  using Exception::Exception;
};

// How a section is placed in its set: stacked from the top, or filling what is left.
enum class TSectionAlign { alNone, alTop, alClient };

class TSection : public QFrame, public IMessageTarget {
public:
  // A section of `owner` (a section set, or any widget); in a set the section takes the lower
  // half of the area of the set's last filling section and fills it itself.
  explicit TSection(QWidget* owner);
  ~TSection() override;

  int TitleHeight() const { return title_height_; }
  void SetTitleHeight(int value);
  bool AllowResize() const { return allow_resize_; }
  void SetAllowResize(bool value);
  bool AllowReposition() const { return allow_reposition_; }
  void SetAllowReposition(bool value);
  const std::string& Title() const { return title_; }
  const std::string& TitleInfo() const { return title_info_; }
  TSectionAlign Align() const { return align_; }
  void SetAlign(TSectionAlign align);
  int Top() const { return y(); }
  void SetTop(int top);
  void SetHeight(int height);
  bool Destroying() const { return destroying_; }
  // The section set the section is a child of; null for another parent.
  TSectionSet* ParentSet() const;

  // --- Virtual operations
  virtual void SetTitle(const std::string& text);
  virtual void SetTitleInfo(const std::string& text);
  // The control that holds the section's content.
  virtual QWidget* GetWindow() { return this; }
  // Selects the set's tab named as the title (not while the set decides a tab change).
  virtual void ShowTitleTab();
  virtual bool GetOwnTab() const { return false; }
  virtual void ShowActive();
  virtual void ShowInactive();
  virtual void DoResize();
  virtual void DoResizing();
  virtual void DoResized();
  virtual void DoReposition();
  virtual void DoRepositioning();
  virtual void DoRepositioned();
  // Whether the section is a binder of a notebook (a data section that is no header section):
  // choosing a tab then renames it rather than activating another section.
  virtual bool IsBinder() const { return false; }

  // Dragging the section by its title on or off.
  void SetTitleDragging(bool on);
  bool TitleDragging() const { return title_dragging_; }
  // The close button's click: posts PM_CLOSESECTION to the section.
  void PostCloseRequest();
  // PM_CLOSESECTION: the parent set closes the section.
  void CloseButtonOnClick();

  // --- IMessageTarget
  void Dispatch(TMessage& message) override;
  void Post(const TMessage& message) override;

  std::function<void(TSection&)> OnResize, OnResizing, OnResized;
  std::function<void(TSection&)> OnReposition, OnRepositioning, OnRepositioned;

  QFrame* CaptionBar() const { return caption_bar_; }
  QLabel* TitleLabel() const { return title_label_; }
  TMxButtonEx* CloseButton() const { return close_button_; }
  QFrame* ResizeBar() const { return resize_bar_; }
  bool Resizing() const { return resizing_; }
  bool Repositioning() const { return repositioning_; }

  // The drags, as the resize bar and the title label carry them (global pointer positions).
  void ResizePress(Qt::MouseButton button);
  void ResizeMove(QPoint global);
  void ResizeRelease(Qt::MouseButton button);
  void TitlePress(Qt::MouseButton button);
  void TitleMove(QPoint global);
  void TitleRelease(Qt::MouseButton button);

protected:
  // Handles the section's own messages; false for the others.
  virtual bool HandleMessage(TMessage& message);
  // Where the derived sections put their content, between caption and resize bar.
  QVBoxLayout* ContentLayout() const { return content_; }
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void UpdateLabel();
  void Realign();

  bool allow_resize_ = false;
  bool allow_reposition_ = true;
  int title_height_ = 16;
  std::string title_;
  std::string title_info_;
  QFrame* caption_bar_ = nullptr;
  QLabel* title_label_ = nullptr;
  TMxButtonEx* close_button_ = nullptr;
  QFrame* resize_bar_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  bool resizing_ = false;
  bool repositioning_ = false;
  int resize_start_height_ = 0;
  bool title_dragging_ = false;
  bool destroying_ = false;
  TSectionAlign align_ = TSectionAlign::alClient;
};

// The page notebook of a paged section: showing another page leaves the focus where it is
// (a focus on the page going away is dropped, never moved into the new page).
class TOurNotebook : public QStackedWidget {
public:
  explicit TOurNotebook(QWidget* parent) : QStackedWidget(parent) {}
  // Appends an empty page named `name`; answers its index.
  int AddPage(const std::string& name);
  // The index of the page of that name; -1 when none.
  int IndexOfPage(const std::string& name) const;
  std::string PageName(int index) const;
  void SetPageIndex(int index);
};

class TPagedSection : public TSection {
public:
  explicit TPagedSection(QWidget* owner);

  int PageCount() const;
  int PageNumber() const;
  // Through the set's tab set (asking its OnChange), or the own tab row when there is one.
  void SetPageNumber(int number);
  bool GetOwnTab() const override { return own_tab_ != nullptr; }
  // True makes a hidden own tab row; false frees it.
  void SetOwnTab(bool on);
  void AddOwnTabPage(const std::string& name);
  // The page of that name; null when none.
  QWidget* FindPage(const std::string& name) const;
  void NextPage();
  void PreviousPage();
  TOurNotebook* Notebook() const { return notebook_; }
  QTabBar* OwnTabRow() const { return own_tab_; }

  void SetTitle(const std::string& text) override;
  QWidget* GetWindow() override;
  void ShowTitleTab() override;

  std::function<void(QObject* sender, int new_page_index, const std::string& new_page_name)> OnSectionPageChanged;

protected:
  bool HandleMessage(TMessage& message) override;

private:
  QTabBar* own_tab_ = nullptr;
  TOurNotebook* notebook_ = nullptr;
};

}  // namespace qv
