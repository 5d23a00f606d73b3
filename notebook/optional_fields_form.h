#pragma once
// TOptionalFieldsForm: the "Optional Fields" box listing what is missing or left empty in the
// current record of a notebook and in its tabs. The section set fills the list and shows it
// modally; OK closes it.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

class TOptionalFieldsForm : public QDialog {
public:
  explicit TOptionalFieldsForm(QWidget* parent = nullptr);

  QLabel* HeadingLb = nullptr;
  QListWidget* OptionalFieldList = nullptr;
  QPushButton* OKBtn = nullptr;
};

}  // namespace qv
