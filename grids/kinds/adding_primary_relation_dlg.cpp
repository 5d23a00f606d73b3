/*
 * Builds a small fixed-size dialog in its constructor and keeps the two answers in its check
 * boxes. The caller says what was found, calls RunModal, and on true reads AddAddressRequested and
 * AddPhoneRequested while the dialog still exists.
 */
#include "grids/kinds/adding_primary_relation_dlg.h"

#include "shell/modal_state.h"

namespace qv {

TAddingPrimaryRelationDlg::TAddingPrimaryRelationDlg(QWidget* owner, bool address_found, bool phone_found)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle("Adding Primary Relation");
  setFixedSize(317, 128);
  hint_ = "Adds primary relation's address and phone numbers to this entity, if requested";
  setToolTip(hint_);
  Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(8, 8, 300, 73);
  cbAddAddress = new QCheckBox("Add Primary Address to this Entity", this);
  cbAddAddress->setGeometry(20, 20, 280, 20);
  cbAddAddress->setToolTip("Adds the primary relation's address to this entity as the primary address");
  cbAddPhone = new QCheckBox("Add Primary Phone Numbers to this Entity", this);
  cbAddPhone->setGeometry(20, 48, 280, 20);
  cbAddPhone->setToolTip("Adds the primary relation's phone number to this entity as the primary phone number");
  OKBtn = new QPushButton("OK", this);
  OKBtn->setGeometry(154, 92, 75, 25);
  OKBtn->setToolTip("Performs the requested action");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setGeometry(234, 92, 75, 25);
  CancelBtn->setToolTip("Cancels this action");
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // A part that was found starts ticked, so plain OK requests it; with address_found true and
  // phone_found false, only the address is requested.
  cbAddAddress->setChecked(address_found);
  cbAddAddress->setEnabled(address_found);
  cbAddPhone->setChecked(phone_found);
  cbAddPhone->setEnabled(phone_found);
  setTabOrder(cbAddAddress, cbAddPhone);
  setTabOrder(cbAddPhone, OKBtn);
  setTabOrder(OKBtn, CancelBtn);
  OKBtn->setFocus();
}

bool TAddingPrimaryRelationDlg::RunModal() {
  // The guard lives until exec has returned, so the modal state lasts as long as the dialog.
  // Closing the window without OK gives false.
  TModalStateGuard modal(nullptr);
  return exec() == QDialog::Accepted;
}

bool TAddingPrimaryRelationDlg::AddAddressRequested() const {
  // Cancel does not clear the boxes, so a ticked box still reads true afterwards; check RunModal's
  // result first.
  return cbAddAddress->isEnabled() && cbAddAddress->isChecked();
}

bool TAddingPrimaryRelationDlg::AddPhoneRequested() const { return cbAddPhone->isEnabled() && cbAddPhone->isChecked(); }

}  // namespace qv
