#pragma once
// The windows of the database test utility object: the connection dialog "Connection
// Properties", the testing dialog "Testing Dialog" and the counters window "Counters".

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "servers/qvidbutil/database_impl.h"

class QLabel;
class QLineEdit;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace qv::qvidbutil {

class TDatabaseWindows;

// The testing dialog: a message and up to four choice buttons; a click calls Load on the script's
// Ovra object. It keeps its Database object alive while it waits and cannot be closed before a
// click went through.
class TTestDialog : public QDialog {
  Q_OBJECT

public:
  TTestDialog(TDatabaseWindows& windows, TDatabase& owner, TTestDialogRequest request);
  ~TTestDialog() override;

  // Closes the dialog, frees it once the event loop runs and lets go of its object.
  void Release();
  bool MayClose() const { return may_close_; }
  QPushButton* Button(int index) const { return buttons_[index]; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void Clicked(int tag);

  TDatabaseWindows* windows_;
  TDatabase* owner_;
  ComPtr<IDispatch> owner_ref_;
  TTestDialogRequest request_;
  bool may_close_ = false;
  QPlainTextEdit* memo_ = nullptr;
  QPushButton* buttons_[4] = {};
};

// The counters window: one row per counter (name, count) in list order.
class TCountersForm : public QWidget, public ICounterView {
  Q_OBJECT

public:
  TCountersForm(TDatabaseWindows& windows, TDatabase& owner, TCounterList& counters);
  ~TCountersForm() override;

  void CountersChanged() override;
  void CountChanged(TCounterItem& item) override;
  QTreeWidget* List() const { return list_; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  TDatabaseWindows* windows_;
  ComPtr<IDispatch> owner_ref_;
  TCounterList* counters_;
  QTreeWidget* list_ = nullptr;
};

// The connection dialog of Connect: provider, data source, database, user name, password and
// further entries; Test Connection tries them.
class TConnectionDialog : public QDialog {
  Q_OBJECT

public:
  TConnectionDialog(QWidget* parent, const std::string& text, const std::string& error,
                    std::function<std::string(const std::string&)> test);
  // The connection string of the fields, credentials included.
  std::string Text() const;

private:
  QComboBox* provider_ = nullptr;
  QLineEdit* source_ = nullptr;
  QLineEdit* database_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* further_ = nullptr;
  QLabel* status_ = nullptr;
};

class TDatabaseWindows final : public IDatabaseUi {
public:
  ~TDatabaseWindows() override;

  bool EditConnection(std::string& text, const std::string& error,
                      const std::function<std::string(const std::string&)>& test) override;
  void ShowTestDialog(TDatabase& owner, TTestDialogRequest request) override;
  void ForgetTestDialog() override { dialog_ = nullptr; }
  void ShowCounters(TDatabase& owner, TCounterList& counters) override;
  bool CountersShown() const override { return !counters_.isNull(); }
  bool CanShowWindows() const override;

  TTestDialog* TestDialog() const { return dialog_.data(); }
  TCountersForm* CountersForm() const { return counters_.data(); }
  // A dialog forgets itself when it is the attached one.
  void Forget(TTestDialog* dialog) {
    if (dialog_.data() == dialog) dialog_ = nullptr;
  }
  void Detach(TCountersForm* form) {
    if (counters_.data() == form) counters_ = nullptr;
  }

private:
  QPointer<TTestDialog> dialog_;
  QPointer<TCountersForm> counters_;
};

// Makes every Database object of the process get these windows.
void InstallDatabaseWindows();

}  // namespace qv::qvidbutil
