#pragma once
// Chooses a file in a shown file dialog as a person does: the path typed into the file name box,
// then the dialog accepted. QFileDialog::selectFile on a shown dialog whose name box has the focus
// only selects the file in the list, which it cannot do before the folder's listing (gathered on a
// thread) has arrived; on a busy machine the box then keeps the name the dialog opened with.

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

namespace qv::testing_support {

inline void ChooseFile(QFileDialog& dialog, const QString& path) {
  auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name_box, nullptr) << "the dialog has no file name box";
  name_box->setText(path);
  static_cast<QDialog&>(dialog).accept();
}

}  // namespace qv::testing_support
