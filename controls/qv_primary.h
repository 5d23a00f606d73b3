#pragma once
// TQvPrimary: the field editor of "primary" columns, the check mark of the one record of a grid
// that is the primary one. Marking a record unmarks every other record of the grid once the
// mark has been stored; the mark cannot be taken off the marked record itself (the user marks
// another one instead).

#include "controls/qv_check.h"

namespace qv {

class TQvPrimary : public TQvCheck {
public:
  TQvPrimary(TColumnComponent* column, TQvConfiguration* configuration) : TQvCheck(column, configuration) {}

  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;

protected:
  // Refuses to take the mark off the marked record; a field outside a grid does nothing.
  void ExitField(QWidget* sender) override;
  // Unmarks the other records once the marked one holds its mark.
  void FieldStored(QWidget* sender) override;

private:
  // The grid's display column of the field, or -1.
  int MarkColumn() const;
  // Whether a cell text is the checked value: a one-character value by the text's first
  // character, a longer one by the whole text, in any case.
  bool IsMarked(const std::string& cell) const;

  bool unmark_pending_ = false;
  int marked_record_ = -1;
};

}  // namespace qv
