#include "servers/qvidbutil/gui/database_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/program_errors.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "servers/qvidbutil/connection_string.h"

namespace qv::qvidbutil {

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// Lets go of an object reference once the event loop runs, not inside the window's own handler
// (the last reference takes the object and its windows along).
void ReleaseLater(ComPtr<IDispatch>& reference) {
  if (!reference) return;
  auto held = std::make_shared<ComPtr<IDispatch>>(std::move(reference));
  QTimer::singleShot(0, qApp, [held]() mutable { held->Reset(); });
}

bool HaveDisplay() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

// ---- Testing dialog

TTestDialog::TTestDialog(TDatabaseWindows& windows, TDatabase& owner, TTestDialogRequest request)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      windows_(&windows),
      owner_(&owner),
      owner_ref_(static_cast<IDispatch*>(&owner)),
      request_(std::move(request)) {
  setObjectName("TestDialog");
  setWindowTitle("Testing Dialog");
  setFixedSize(339, 234);
  move(863, 373);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo1");
  memo_->setGeometry(8, 8, 321, 185);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setTabChangesFocus(true);
  memo_->setPlainText(Q(request_.message));
  for (int i = 0; i < 4; ++i) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString("Button%1").arg(i + 1));
    button->setGeometry(8 + 80 * i, 200, 75, 25);
    button->setAutoDefault(false);
    button->setProperty("Tag", i + 1);
    button->hide();
    connect(button, &QPushButton::clicked, this, [this, i] { Clicked(i + 1); });
    buttons_[i] = button;
  }
  for (std::size_t i = 0; i < request_.choices.size() && i < 4; ++i) {
    buttons_[i]->setText(Q(request_.choices[i]));
    buttons_[i]->show();
  }
}

TTestDialog::~TTestDialog() {
  // Freed while it still holds its object (so the object and its windows live): detach first, so
  // the object's windows do not free it once more when this last reference goes.
  if (owner_ref_) windows_->Forget(this);
}

void TTestDialog::Release() {
  may_close_ = true;
  hide();
  deleteLater();
  ReleaseLater(owner_ref_);
}

void TTestDialog::closeEvent(QCloseEvent* event) {
  if (may_close_)
    event->accept();
  else
    event->ignore();
}

void TTestDialog::reject() {
  // Escape, like the close command, does nothing before a choice was made.
  if (may_close_) QDialog::reject();
}

void TTestDialog::Clicked(int tag) {
  windows_->Forget(this);
  try {
    CallDialogLoad(*owner_, request_, tag, S(buttons_[tag - 1]->text()));
  } catch (const std::exception& e) {
    ShowProgramError(e.what());
    return;
  } catch (...) {
    ShowProgramError("The testing dialog's script call failed.");
    return;
  }
  request_ = TTestDialogRequest{};
  Release();
}

// ---- Counters window

TCountersForm::TCountersForm(TDatabaseWindows& windows, TDatabase& owner, TCounterList& counters)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint),
      windows_(&windows),
      owner_ref_(static_cast<IDispatch*>(&owner)),
      counters_(&counters) {
  setObjectName("CountersForm");
  setWindowTitle("Counters");
  setGeometry(966, 167, 304, 384);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new QTreeWidget(this);
  list_->setObjectName("ListView1");
  list_->setColumnCount(2);
  list_->setHeaderLabels({"Name", "Count"});
  list_->setRootIsDecorated(false);
  layout->addWidget(list_);
  counters_->SetView(this);
  CountersChanged();
}

TCountersForm::~TCountersForm() {
  if (counters_ && counters_->View() == this) {
    counters_->UnlinkRows();
    counters_->SetView(nullptr);
  }
  // As the testing dialog does: detached before its reference to the object goes.
  if (owner_ref_) windows_->Detach(this);
}

void TCountersForm::CountersChanged() {
  list_->clear();
  for (int i = 0; i < counters_->Count(); ++i) {
    TCounterItem& item = counters_->Items(i);
    auto* row = new QTreeWidgetItem(list_, {Q(item.name), QString::number(item.count)});
    item.row = row;
  }
}

void TCountersForm::CountChanged(TCounterItem& item) {
  if (auto* row = static_cast<QTreeWidgetItem*>(item.row)) row->setText(1, QString::number(item.count));
}

void TCountersForm::closeEvent(QCloseEvent* event) {
  event->accept();
  counters_->UnlinkRows();
  counters_->SetView(nullptr);
  counters_ = nullptr;
  windows_->Detach(this);
  deleteLater();
  ReleaseLater(owner_ref_);
}

// ---- Connection dialog

TConnectionDialog::TConnectionDialog(QWidget* parent, const std::string& text, const std::string& error,
                                     std::function<std::string(const std::string&)> test)
    : QDialog(parent) {
  setObjectName("ConnectionDialog");
  setWindowTitle("Connection Properties");
  auto* form = new QFormLayout;
  provider_ = new QComboBox(this);
  provider_->setObjectName("Provider");
  provider_->setEditable(true);
  provider_->addItems({"SQLite", "Firebird", "MSDASQL", "SQLOLEDB"});
  source_ = new QLineEdit(this);
  source_->setObjectName("DataSource");
  database_ = new QLineEdit(this);
  database_->setObjectName("Database");
  user_ = new QLineEdit(this);
  user_->setObjectName("UserName");
  password_ = new QLineEdit(this);
  password_->setObjectName("Password");
  password_->setEchoMode(QLineEdit::Password);
  further_ = new QLineEdit(this);
  further_->setObjectName("FurtherEntries");
  form->addRow("&Provider:", provider_);
  form->addRow("&Data source:", source_);
  form->addRow("Data&base:", database_);
  form->addRow("&User name:", user_);
  form->addRow("Pass&word:", password_);
  form->addRow("&Further entries:", further_);
  status_ = new QLabel(Q(error), this);
  status_->setObjectName("Status");
  status_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* test_button = buttons->addButton("&Test Connection", QDialogButtonBox::ActionRole);
  test_button->setObjectName("TestConnection");
  test_button->setAutoDefault(false);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("Cancel");
  buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(test_button, &QPushButton::clicked, this, [this, test] {
    const std::string failure = test ? test(Text()) : std::string();
    status_->setText(failure.empty() ? QString("The connection works.") : Q(failure));
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(status_);
  layout->addWidget(buttons);

  // The fields take the entries they show; the others stay as further entries.
  std::vector<TConnectionEntry> entries = ParseConnectionString(text);
  std::vector<TConnectionEntry> further;
  for (const TConnectionEntry& entry : entries) {
    if (SameText(entry.name, "Provider"))
      provider_->setCurrentText(Q(entry.value));
    else if (SameText(entry.name, "Data Source"))
      source_->setText(Q(entry.value));
    else if (SameText(entry.name, "Initial Catalog") || SameText(entry.name, "Database"))
      database_->setText(Q(entry.value));
    else if (SameText(entry.name, "User Id"))
      user_->setText(Q(entry.value));
    else if (SameText(entry.name, "Password"))
      password_->setText(Q(entry.value));
    else
      further.push_back(entry);
  }
  further_->setText(Q(JoinConnectionString(further)));
  source_->setFocus();
}

std::string TConnectionDialog::Text() const {
  std::vector<TConnectionEntry> entries = {{"Provider", S(provider_->currentText().trimmed())},
                                           {"Data Source", S(source_->text().trimmed())},
                                           {"Initial Catalog", S(database_->text().trimmed())},
                                           {"User Id", S(user_->text())},
                                           {"Password", S(password_->text())}};
  for (TConnectionEntry& entry : ParseConnectionString(S(further_->text()))) entries.push_back(std::move(entry));
  return JoinConnectionString(entries);
}

// ---- The windows of one object

TDatabaseWindows::~TDatabaseWindows() {
  delete dialog_.data();
  delete counters_.data();
}

bool TDatabaseWindows::EditConnection(std::string& text, const std::string& error,
                                      const std::function<std::string(const std::string&)>& test) {
  if (!HaveDisplay()) throw Exception("The connection dialog cannot be shown: there is no display.");
  TConnectionDialog dialog(QApplication::activeWindow(), text, error, test);
  if (dialog.exec() != QDialog::Accepted) return false;
  text = dialog.Text();
  return true;
}

void TDatabaseWindows::ShowTestDialog(TDatabase& owner, TTestDialogRequest request) {
  if (!HaveDisplay()) throw Exception("The testing dialog cannot be shown: there is no display.");
  if (TTestDialog* old = dialog_.data()) {
    dialog_ = nullptr;
    old->Release();
  }
  auto* dialog = new TTestDialog(*this, owner, std::move(request));
  dialog_ = dialog;
  dialog->show();
}

bool TDatabaseWindows::CanShowWindows() const { return HaveDisplay(); }

void TDatabaseWindows::ShowCounters(TDatabase& owner, TCounterList& counters) {
  if (counters_) return;
  if (!HaveDisplay()) throw Exception("The counters window cannot be shown: there is no display.");
  auto* form = new TCountersForm(*this, owner, counters);
  counters_ = form;
  form->show();
}

void InstallDatabaseWindows() {
  SetDatabaseUiFactory([] { return std::make_unique<TDatabaseWindows>(); });
}

}  // namespace qv::qvidbutil
