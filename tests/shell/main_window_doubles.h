#pragma once
// Bare main windows for the shell's tests: a QWidget with an editor that keeps the modal side
// of a main window (count, close pending, quitting mark, host calls) and records the messages
// sent and posted to it, and the list that holds them.

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/modal_state.h"
#include "shell/window_message.h"

namespace qv::testing_support {

// Stands for a session: the modal state only compares its address.
inline TQvConfiguration* FakeSession(int n) {
  return reinterpret_cast<TQvConfiguration*>(static_cast<std::intptr_t>(n));
}

class TTestMainWindow : public QWidget, public IModalMainWindow {
public:
  explicit TTestMainWindow(TQvConfiguration* session = nullptr) : session_(session) {
    Editor = new QLineEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Editor);
    resize(300, 200);
  }

  QLineEdit* Editor;
  std::vector<std::uint32_t> Sent;
  std::vector<std::uint32_t> Posted;
  std::vector<std::string> HostCalls;
  int Detached = 0;
  bool PendingClose = false;
  bool FailDetach = false;
  bool FailForeground = false;
  // Called from DetachSession (a window that ends itself there).
  std::function<void()> OnDetach;

  // A close request: refused and left pending while the window is modal.
  bool RequestClose() {
    if (count_ > 0) {
      PendingClose = true;
      return false;
    }
    return true;
  }

  void Dispatch(TMessage& message) override { Sent.push_back(message.msg); }
  void Post(const TMessage& message) override {
    PostWindowMessage(this, new TWindowMessageEvent(message.msg, message.wparam, message.lparam));
  }
  TQvConfiguration* ActiveSession() const override { return session_; }
  QWidget* Widget() override { return this; }
  int ModalCount() const override { return count_; }
  void SetModalCount(int count) override { count_ = count; }
  bool ClosePending() const override { return PendingClose; }
  void DetachSession() override {
    ++Detached;
    PendingClose = false;
    // The hook may end this window: nothing of it is read afterwards.
    const bool fail = FailDetach;
    if (OnDetach) OnDetach();
    if (fail) throw std::runtime_error("detach failed");
  }
  bool Quitting() const override { return quitting_; }
  void SetQuitting(bool quitting) override { quitting_ = quitting; }
  void HostAllowSetForeground(qint64) override {
    HostCalls.push_back("foreground");
    if (FailForeground) throw std::runtime_error("host refused");
  }
  void HostEnableModeless(bool enable) override { HostCalls.push_back(enable ? "modeless on" : "modeless off"); }

protected:
  bool event(QEvent* event) override {
    if (TWindowMessageEvent* message = TWindowMessageEvent::Of(event)) {
      Posted.push_back(message->Msg());
      HandleModalFocusMessage(this, event);
      return true;
    }
    return QWidget::event(event);
  }

private:
  TQvConfiguration* session_;
  int count_ = 0;
  bool quitting_ = false;
};

class TTestMainWindowList : public IMainWindowList {
public:
  TTestMainWindowList() { before_ = SetMainWindowList(this); }
  ~TTestMainWindowList() override { SetMainWindowList(before_); }
  TTestMainWindowList(const TTestMainWindowList&) = delete;
  TTestMainWindowList& operator=(const TTestMainWindowList&) = delete;

  std::vector<IModalMainWindow*> Windows;
  std::vector<IModalMainWindow*> MainWindows() const override { return Windows; }
  void Remove(IModalMainWindow* window) {
    Windows.erase(std::remove(Windows.begin(), Windows.end(), window), Windows.end());
  }

private:
  IMainWindowList* before_ = nullptr;
};

}  // namespace qv::testing_support
