#pragma once
// GlobalSearch: the edit of the "Search" toolbar. It shows "Search" while nothing is being
// typed; entering it clears the text and leaving it puts "Search" back, unless typing is under
// way. Enter hands the typed text on; Enter and Escape end typing and show "Search" again.

#include <QLineEdit>
#include <functional>
#include <string>

namespace qv {

class TGlobalSearchEdit : public QLineEdit {
public:
  explicit TGlobalSearchEdit(QWidget* parent = nullptr);
  // Called with the text on Enter (the text is "Search" again when it runs).
  std::function<void(const std::string& text)> OnSearch;
  bool Typing() const { return typing_; }

  void GlobalSearchKeyDown(QKeyEvent& event);
  void GlobalSearchEnter();
  void GlobalSearchExit();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  bool typing_ = false;
};

}  // namespace qv
