/*
 * Builds a fixed-size modal box from a sunken frame, a heading, an initially empty list and an OK
 * button that accepts the dialog; the child widgets are public, so the caller fills the list
 * directly, and they are freed with the form as their parent.
 */
#include "notebook/optional_fields_form.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace qv {

TOptionalFieldsForm::TOptionalFieldsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OptionalFieldsForm"));
  setWindowTitle(QStringLiteral("Optional Fields"));
  setFixedSize(274, 371);
  auto* bevel = new QFrame(this);
  bevel->setObjectName(QStringLiteral("Bevel1"));
  bevel->setFrameShape(QFrame::Panel);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(8, 8, 249, 289);
  HeadingLb = new QLabel(QStringLiteral("Optional Fields..."), this);
  HeadingLb->setObjectName(QStringLiteral("HeadingLb"));
  QFont heading(QStringLiteral("Arial"));
  heading.setPixelSize(13);
  heading.setBold(true);
  HeadingLb->setFont(heading);
  HeadingLb->setStyleSheet(QStringLiteral("color: black"));
  HeadingLb->move(16, 16);
  // The label takes its size from its text and font, so this has to follow setFont.
  HeadingLb->adjustSize();
  OptionalFieldList = new QListWidget(this);
  OptionalFieldList->setObjectName(QStringLiteral("OptionalFieldList"));
  OptionalFieldList->setGeometry(16, 48, 233, 241);
  // Lets the list lay out its rows without measuring each one, which requires rows of equal
  // height.
  OptionalFieldList->setUniformItemSizes(true);
  OKBtn = new QPushButton(QStringLiteral("&OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setGeometry(96, 304, 77, 27);
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qv
