#pragma once
// Doubles of what the program's start-up reaches outside itself: the main windows, a loader of
// an outside login, the message boxes and the program runner.

#include <string>
#include <utility>
#include <vector>

#include "foundation/modal_message.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/shell/program_runner.h"
#include "shell/shell_main_windows.h"

namespace qv::testing_support {

// Main windows that record what they are asked; window `failing` raises on OpenExistingFiles.
class TRecordingWindows final : public IShellMainWindows {
public:
  explicit TRecordingWindows(std::size_t count = 0) : count_(count) { previous_ = SetShellMainWindows(this); }
  ~TRecordingWindows() override { SetShellMainWindows(previous_); }
  TRecordingWindows(const TRecordingWindows&) = delete;
  TRecordingWindows& operator=(const TRecordingWindows&) = delete;

  void CreateEmbeddingWindow(TQvConfiguration* session, const std::string& alias) override {
    created.emplace_back(session, alias);
  }
  std::size_t WindowCount() override { return count_; }
  void OpenExistingFiles(std::size_t index, const std::vector<std::string>& values) override {
    opened.emplace_back(index, values);
    if (index == failing) throw std::runtime_error("the window is busy");
  }
  void ExecuteShellCommand(const std::string& name, const std::vector<std::string>& arguments) override {
    commands.emplace_back(name, arguments);
  }

  std::size_t failing = static_cast<std::size_t>(-1);
  std::vector<std::pair<TQvConfiguration*, std::string>> created;
  std::vector<std::pair<std::size_t, std::vector<std::string>>> opened;
  std::vector<std::pair<std::string, std::vector<std::string>>> commands;

private:
  std::size_t count_;
  IShellMainWindows* previous_ = nullptr;
};

// A loader whose "_LoginComplete" records its two arguments.
class TLoaderDouble final : public TComObject<IDispatch> {
public:
  static constexpr DISPID kLoginComplete = 7;
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const std::string* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || names[0] != "_LoginComplete") return DISP_E_UNKNOWNNAME;
    ids[0] = kLoginComplete;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, Variant*, EXCEPINFO*, UINT*) override {
    if (id != kLoginComplete || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
    // Arguments arrive last first.
    calls.emplace_back(params->rgvarg[1].lVal(), std::string(params->rgvarg[0].bstrVal().view()));
    return S_OK;
  }
  std::vector<std::pair<std::int32_t, std::string>> calls;
};

// Records the texts of the boxes shown while it lives; each box answers its first button.
class TBoxRecorder {
public:
  TBoxRecorder() {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons, int) {
      texts.push_back(text);
      button_sets.push_back(buttons);
      return mrAbort;
    };
    handlers.ShowMessage = [this](const std::string& text) {
      texts.push_back(text);
      button_sets.push_back(MsgDlgButton(mbOK));
    };
    previous_ = SetModalMessageHandlers(handlers);
  }
  ~TBoxRecorder() { SetModalMessageHandlers(previous_); }
  TBoxRecorder(const TBoxRecorder&) = delete;
  TBoxRecorder& operator=(const TBoxRecorder&) = delete;

  std::vector<std::string> texts;
  std::vector<TMsgDlgButtons> button_sets;

private:
  TModalMessageHandlers previous_;
};

// A runner that records the runs it is asked for and answers `answer`.
class TFakeRunner final : public desktop::IProgramRunner {
public:
  desktop::TRunResult Run(const std::vector<std::string>& arguments, int timeout_seconds) override {
    runs.push_back(arguments);
    timeouts.push_back(timeout_seconds);
    return answer;
  }
  desktop::TRunResult answer{desktop::TRunOutcome::kExited, 0};
  std::vector<std::vector<std::string>> runs;
  std::vector<int> timeouts;
};

}  // namespace qv::testing_support
