#pragma once
// The X server of a test as the test process itself sees it: whether a window manager runs on
// it and the whole screen as a picture. Kept apart because the X headers' macros clash with Qt's
// and GoogleTest's names.

#include <memory>
#include <string>

namespace qv::testing_support {

class TXScreen {
public:
  // Opens `display` (":N"); Open() tells whether that worked.
  explicit TXScreen(const std::string& display);
  ~TXScreen();
  TXScreen(const TXScreen&) = delete;
  TXScreen& operator=(const TXScreen&) = delete;

  bool Open() const;
  // Whether a window manager has announced itself on the root window.
  bool WindowManagerRunning() const;
  // Saves the whole screen as a PNG file; false when it could not.
  bool SaveScreenshot(const std::string& path) const;

private:
  struct TData;
  std::unique_ptr<TData> data_;
};

}  // namespace qv::testing_support
