#pragma once
// TAddingPrimaryRelationDlg: asks whether the primary address and the primary phone numbers of
// the entity a new relation names are to be copied to this entity. A part that was not found
// has its box unticked and disabled.

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QPushButton>

namespace qv {

class TAddingPrimaryRelationDlg : public QDialog {
public:
  TAddingPrimaryRelationDlg(QWidget* owner, bool address_found, bool phone_found);

  // Shows the dialog modally, every main window disabled meanwhile; true for OK.
  bool RunModal();
  // The box is enabled and ticked.
  bool AddAddressRequested() const;
  bool AddPhoneRequested() const;
  int HelpContext() const { return 9005; }
  const QString& Hint() const { return hint_; }

  QFrame* Bevel1 = nullptr;
  QCheckBox* cbAddAddress = nullptr;
  QCheckBox* cbAddPhone = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  QString hint_;
};

}  // namespace qv
