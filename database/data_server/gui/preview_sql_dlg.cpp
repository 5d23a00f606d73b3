/*
 * Shows a statement for approval before it runs and reports the choice through the dialog's result
 * code. It also holds the two conversions between a list of lines and memo text, which the error
 * dialog uses as well. SetSQL fills the memo and remembers the caller's list, Revert reads that
 * list again, and GetSQLLines copies the memo text out.
 */
#include "database/data_server/gui/preview_sql_dlg.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "foundation/modal_message.h"

namespace qv {

QString SqlMemoText(const TStrings& lines) {
  QStringList parts;
  // Newlines go between lines only, so "a", "b" becomes "a\nb" and splits back into two lines.
  for (int i = 0; i < lines.Count(); ++i) parts.append(QString::fromStdString(lines.Strings(i)));
  return parts.join(QLatin1Char('\n'));
}

void SqlMemoLines(const QString& text, TStrings& lines) {
  TStringsUpdate update(lines);
  lines.Clear();
  // Splitting an empty text would give one empty line; returning here leaves the list empty
  // instead. Empty lines inside a text are kept: "a\n\nb" gives three.
  if (text.isEmpty()) return;
  for (const QString& line : text.split(QLatin1Char('\n'))) lines.Add(line.toStdString());
}

namespace {

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* hint, int x, int y) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(name);
  button->setToolTip(QString::fromUtf8(hint));
  button->setGeometry(x, y, 89, 25);
  return button;
}

}  // namespace

TPreviewSqlDlg::TPreviewSqlDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Preview SQL");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(652, 349);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);

  SqlMemo = new QPlainTextEdit(this);
  SqlMemo->setObjectName("SqlMemo");
  SqlMemo->setReadOnly(true);
  SqlMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  SqlMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SqlMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont fixed("Courier New");
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setPixelSize(12);
  SqlMemo->setFont(fixed);
  SqlMemo->setGeometry(8, 8, 636, 296);

  OKBtn = Button(this, "OKBtn", "&OK", "Send this SQL to the database", 168, 316);
  CancelBtn = Button(this, "CancelBtn", "&Cancel", "Send the SQL without modifications to the database", 264, 316);
  AbortBtn = Button(this, "AbortBtn", "&Abort", "Abort this database operation", 360, 316);
  RevertBtn = Button(this, "RevertBtn", "&Revert", "Revert back to the original SQL", 456, 316);
  HelpBtn = Button(this, "HelpBtn", "&Help", "Get some help with this dialog", 552, 316);
  HelpBtn->setEnabled(false);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(AbortBtn, &QPushButton::clicked, this, [this] { done(mrAbort); });
  connect(RevertBtn, &QPushButton::clicked, this, [this] { RevertBtnClick(); });

  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  // Enter therefore answers Cancel unless another button has the focus.
  CancelBtn->setDefault(true);
  CancelBtn->setFocus();
}

void TPreviewSqlDlg::SetSQL(const TStrings& lines) {
  // Only the address is kept, so the list must outlive its use by Revert, which shows the list's
  // contents at that moment.
  original_ = &lines;
  SqlMemo->setPlainText(SqlMemoText(lines));
}

void TPreviewSqlDlg::GetSQLLines(TStrings& lines) const { SqlMemoLines(SqlMemo->toPlainText(), lines); }

void TPreviewSqlDlg::RevertBtnClick() {
  if (original_) SqlMemo->setPlainText(SqlMemoText(*original_));
  // Revert also ends the dialog, with its own code, so the caller can tell it from OK, Cancel and
  // Abort.
  done(mrRetry);
}

// Esc and the window's close button arrive here and give the same code as the Cancel button, not
// QDialog's own Rejected.
void TPreviewSqlDlg::reject() { done(mrCancel); }

}  // namespace qv
