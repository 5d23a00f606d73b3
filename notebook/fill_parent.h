#pragma once
// Keeps a widget over the client area of its parent as the parent resizes (the client
// alignment of a panel's child), below an optional widget at the parent's top while that one
// is shown. Made as a child of the filling widget, so it goes with it.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qv {

class TFillParent : public QObject {
public:
  TFillParent(QWidget* child, QWidget* parent, QWidget* above = nullptr);
  ~TFillParent() override;
  TFillParent(const TFillParent&) = delete;
  TFillParent& operator=(const TFillParent&) = delete;
  void Fill();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QWidget> child_;
  QPointer<QWidget> parent_;
  QPointer<QWidget> above_;
};

}  // namespace qv
