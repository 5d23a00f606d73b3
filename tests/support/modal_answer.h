#pragma once
// Answers the next modal dialog from a timer, so a test can call code that shows one and runs
// its own event loop. Every 10 ms the routine looks at the active modal widget; once a new one
// shows a button whose object name or text (without accelerator marks) is the one asked for, it
// runs the optional preparation on the dialog (type an answer, look at a label) and clicks the
// button. A dialog that never offers the button fails the test after the time-out and is
// closed, so no test waits for a user.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace qv::testing_support {

struct TModalAnswer {
  // The button's object name or its text without '&'.
  QString Button;
  // Runs on the dialog just before the click.
  std::function<void(QWidget* dialog)> Prepare;
  int TimeoutMs = 5000;
  // Skip the modal widget active when the answer is scheduled (off: answer that one too).
  bool SkipCurrent = true;
};

inline QAbstractButton* FindDialogButton(QWidget* dialog, const QString& name_or_text) {
  const QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
  for (QAbstractButton* button : buttons)
    if (button->objectName() == name_or_text && button->isVisible()) return button;
  for (QAbstractButton* button : buttons) {
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    if (text == name_or_text && button->isVisible()) return button;
  }
  return nullptr;
}

// Schedules the answer. Unless told otherwise the modal widget active now (the dialog a handler
// schedules from) is not the "next" one and is skipped.
inline void AnswerNextModal(TModalAnswer answer) {
  QPointer<QWidget> skipped = answer.SkipCurrent ? QApplication::activeModalWidget() : nullptr;
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, skipped, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != skipped.data()) {
      if (QAbstractButton* button = FindDialogButton(modal, answer.Button)) {
        timer->stop();
        timer->deleteLater();
        if (answer.Prepare) answer.Prepare(modal);
        button->click();
        return;
      }
    }
    *waited += timer->interval();
    if (*waited < answer.TimeoutMs) return;
    timer->stop();
    timer->deleteLater();
    ADD_FAILURE() << "no modal dialog offered the button " << answer.Button.toStdString();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
  });
  timer->start();
}

inline void AnswerNextModal(const QString& button) { AnswerNextModal(TModalAnswer{button, {}}); }

}  // namespace qv::testing_support
