/*
 * Opens a connection of its own to an X display and asks the server about the root window: one
 * property, and the pixels. The connection sits in a struct defined only here, which keeps X types
 * out of the header, and lasts as long as the object. If it could not be opened, both questions
 * answer false.
 */
#include "tests/shell/app/x_screen.h"

// Qt first: the X headers define names (Status, Bool, None) that Qt's headers refuse to follow.
// clang-format off
#include <QImage>
#include <QString>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace qv::testing_support {

struct TXScreen::TData {
  Display* display = nullptr;
};

TXScreen::TXScreen(const std::string& display) : data_(std::make_unique<TData>()) {
  data_->display = XOpenDisplay(display.c_str());
}

TXScreen::~TXScreen() {
  if (data_->display) XCloseDisplay(data_->display);
}

bool TXScreen::Open() const { return data_->display != nullptr; }

bool TXScreen::WindowManagerRunning() const {
  Display* x = data_->display;
  if (!x) return false;
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  // Xlib returns Success for a missing property too, with a count of 0, so the count decides.
  const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                        &after, &value) == Success &&
                     count == 1;
  if (value) XFree(value);
  return found;
}

bool TXScreen::SaveScreenshot(const std::string& path) const {
  Display* x = data_->display;
  if (!x) return false;
  const Window root = DefaultRootWindow(x);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x, root, &attributes)) return false;
  XImage* image = XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  QImage shot(attributes.width, attributes.height, QImage::Format_RGB32);
  // The pixel carries no usable alpha, so the top byte is set to opaque: 0x00123456 becomes
  // 0xff123456.
  for (int row = 0; row < attributes.height; ++row)
    for (int column = 0; column < attributes.width; ++column)
      shot.setPixel(column, row, static_cast<QRgb>(XGetPixel(image, column, row)) | 0xff000000u);
  XDestroyImage(image);
  return shot.save(QString::fromStdString(path));
}

}  // namespace qv::testing_support
