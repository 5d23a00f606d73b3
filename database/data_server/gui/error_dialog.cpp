/*
 * Shows a list of error messages one at a time and lets the user edit and rerun the attached
 * query. Messages and query are supplied before the dialog is shown, because showing it runs
 * FormShow, which resets the buttons and starts at the first message. A retry writes the memo text
 * into the query itself and runs it: success leaves OK as the way out, while an engine error
 * refills the list and starts the cycle again. The query's error-handling flag is switched off for
 * the retry and put back on each path out of it.
 */
#include "database/data_server/gui/error_dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "database/data_server/gui/preview_sql_dlg.h"
#include "foundation/modal_message.h"

namespace qv {
namespace {

constexpr int kWidth = 447;
constexpr int kDividerTop = 168;

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* hint, QRect geometry) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(name);
  button->setToolTip(QString::fromUtf8(hint));
  button->setGeometry(geometry);
  return button;
}

}  // namespace

TErrorDialog::TErrorDialog(int buttons, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Error");
  setToolTip("An error has occurred");
  // CustomizeWindowHint with only a title leaves no close button, so the dialog is ended through
  // OK, Cancel or Esc.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

  Bevel = new QFrame(this);
  Bevel->setFrameShape(QFrame::Box);
  Bevel->setFrameShadow(QFrame::Sunken);
  Bevel->setGeometry(8, 8, 345, 113);
  MessageBox = new QLabel(this);
  MessageBox->setObjectName("MessageBox");
  MessageBox->setToolTip("The text of the error message");
  MessageBox->setWordWrap(true);
  MessageBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Engine texts are shown as they are, never as markup.
  MessageBox->setTextFormat(Qt::PlainText);
  MessageBox->setGeometry(16, 16, 329, 97);

  OK = Button(this, "OK", "&OK", "Close this error dialog window", QRect(364, 8, 75, 25));
  // The two bits are independent: 3 shows both buttons, 2 shows Cancel alone.
  OK->setVisible((buttons & 1) != 0);
  Cancel = Button(this, "Cancel", "&Cancel", "Close this error dialog window", QRect(364, 40, 75, 25));
  Cancel->setVisible((buttons & 2) != 0);
  QFont bold = font();
  bold.setBold(true);
  Left = Button(this, "Left", "&<<", "View the previous error message", QRect(364, 72, 36, 25));
  Left->setFont(bold);
  Left->setVisible(false);
  Left->setEnabled(false);
  Right = Button(this, "Right", ">&>", "View the next error message", QRect(403, 72, 36, 25));
  Right->setFont(bold);
  Right->setVisible(false);
  MoreButton = Button(this, "MoreButton", "&More >>", "", QRect(364, 130, 75, 25));

  Divider = new QFrame(this);
  Divider->setObjectName("Divider");
  Divider->setFrameShape(QFrame::HLine);
  Divider->setFrameShadow(QFrame::Sunken);
  Divider->setGeometry(0, kDividerTop, kWidth, 2);
  SQLMemo = new QPlainTextEdit(this);
  SQLMemo->setObjectName("SQLMemo");
  SQLMemo->setToolTip("You may modify the SQL but be very, very careful...");
  SQLMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  SQLMemo->setTabChangesFocus(false);
  SQLMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SQLMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SQLMemo->setGeometry(8, kDividerTop + 8, kWidth - 16, 186);
  RetryBtn = Button(this, "RetryBtn", "&Retry", "Re-execute the offending sql", QRect(8, 378, 75, 25));
  RetryBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));

  connect(OK, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(Left, &QPushButton::clicked, this, [this] { LeftClick(); });
  connect(Right, &QPushButton::clicked, this, [this] { RightClick(); });
  connect(MoreButton, &QPushButton::clicked, this, [this] { MoreButtonClick(); });
  connect(RetryBtn, &QPushButton::clicked, this, [this] { RetryBtnClick(); });

  // Collapsing comes before centring because rect() must already have the collapsed size;
  // expanding later only grows the window downwards.
  Collapse();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

// The lower controls are not hidden but cut off by the fixed height: 168 - 6 = 162 lies below the
// More button, which ends at 155, and above the divider. Retry is disabled so that it cannot be
// triggered while out of sight.
void TErrorDialog::Collapse() {
  MoreButton->setText("&More >>");
  RetryBtn->setEnabled(false);
  setFixedSize(kWidth, kDividerTop - 6);
}

void TErrorDialog::AttachQuery(IQvQuery* query) {
  // Attaching the same query again returns here, which keeps any edits the user has made in the
  // memo.
  if (query == query_.Get()) return;
  query_ = ComPtr<IQvQuery>(query);
  SQLMemo->setPlainText(query ? SqlMemoText(query->GetSQL()) : QString());
}

void TErrorDialog::AddMessage(const std::string& text) {
  // The first occurrence keeps its place: adding A, B, A gives A, B.
  if (std::find(messages_.begin(), messages_.end(), text) != messages_.end()) return;
  messages_.push_back(text);
}

void TErrorDialog::ClearMessages() {
  messages_.clear();
  MessageBox->clear();
  Left->setVisible(false);
  Right->setVisible(false);
  index_ = 0;
}

void TErrorDialog::ShowMessageAt(int index) {
  index_ = index;
  // Index 0 of an empty list is allowed and shows a blank label, which FormShow relies on.
  const bool any = index >= 0 && index < static_cast<int>(messages_.size());
  // A label without a buddy shows "&" as it is: the text needs no doubled marks in Qt.
  MessageBox->setText(any ? QString::fromStdString(messages_[static_cast<std::size_t>(index)]) : QString());
}

void TErrorDialog::FormShow() {
  const int count = static_cast<int>(messages_.size());
  Left->setEnabled(false);
  Right->setEnabled(count > 0);
  Left->setVisible(count > 1);
  Right->setVisible(count > 1);
  ShowMessageAt(0);
  // OK stays disabled until a retry has succeeded, so the caller cannot be told the work is done
  // before it is.
  OK->setEnabled(false);
  Cancel->setEnabled(true);
  if (query_) {
    MoreButton->setVisible(true);
    Collapse();
  } else {
    MoreButton->setVisible(false);
  }
}

void TErrorDialog::LeftClick() {
  if (index_ <= 0) return;
  ShowMessageAt(index_ - 1);
  Right->setEnabled(true);
  Left->setEnabled(index_ > 0);
}

void TErrorDialog::RightClick() {
  const int last = static_cast<int>(messages_.size()) - 1;
  if (index_ >= last) return;
  ShowMessageAt(index_ + 1);
  Left->setEnabled(true);
  // With three messages, a click at index 1 moves to 2, which equals last, and disables the arrow.
  Right->setEnabled(index_ < last);
}

void TErrorDialog::MoreButtonClick() {
  // The caption is the only record of the expanded state, so this text must match the one set
  // below exactly, mnemonic mark included.
  if (MoreButton->text() == "<< &More") {
    Collapse();
    return;
  }
  MoreButton->setText("<< &More");
  RetryBtn->setEnabled(true);
  // bottom() is the last row inside the button (402), hence the + 1; the 8 is the margin, giving a
  // height of 411.
  setFixedSize(kWidth, RetryBtn->geometry().bottom() + 1 + 8);
}

void TErrorDialog::RetryBtnClick() {
  if (!query_) return;
  IQvQuery& query = *query_;
  const bool handle_errors = query.GetHandleErrors();
  // A retry that fails again must not open a second dialog over this one.
  query.SetHandleErrors(false);
  try {
    // The query is closed before its SQL is replaced. The edited lines stay in the query even when
    // the run then fails.
    query.Close();
    SqlMemoLines(SQLMemo->toPlainText(), query.GetSQL());
    if (execute_mode_)
      query.ExecSQL();
    else
      query.Open();
  } catch (const EDBEngineError& error) {
    query.SetHandleErrors(handle_errors);
    // The new failure replaces the old messages. FormShow then collapses the form, so the user
    // must press More before retrying again; the memo keeps the edited text.
    ClearMessages();
    for (int i = 0; i < error.ErrorCount(); ++i) AddMessage(error.Errors(i).Message);
    FormShow();
    Cancel->setFocus();
    return;
  } catch (const std::exception& error) {
    // The message list and the expanded form are left alone here, so Retry can be pressed again at
    // once.
    query.SetHandleErrors(handle_errors);
    // Not an engine error: told to the user as any failure of a button is.
    ModalMessageDlg(error.what(), mtError, MsgDlgButton(mbOK));
    return;
  }
  query.SetHandleErrors(handle_errors);
  OK->setEnabled(true);
  // Once the statement has run, cancelling would report a failure that no longer holds; disabling
  // Cancel also blocks Esc through reject().
  Cancel->setEnabled(false);
  RetryBtn->setEnabled(false);
  ClearMessages();
  OK->setFocus();
}

void TErrorDialog::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TErrorDialog::reject() {
  // Esc works as Cancel does, and only while Cancel may be used.
  if (Cancel->isEnabled()) done(mrCancel);
}

}  // namespace qv
