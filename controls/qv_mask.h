#pragma once
// TQvMaskEdit: the field editor of "editmask" columns. Its inner control TQvMaskEditControl is a
// masked edit driven by the edit mask in the column's Format; stored values hold the entered
// characters, with the mask's literals when the mask saves them.

#include <string>

#include "controls/masked_edit.h"
#include "controls/qv_edit.h"

namespace qv {

// A masked edit without a window: the mask text functions' view of an edit text.
class TMaskShadowEdit {
public:
  const std::string& EditMask() const { return mask_; }
  void SetEditMask(const std::string& mask);
  const std::u32string& EditText() const { return edit_text_; }
  void SetEditText(const std::u32string& text) { edit_text_ = text; }
  // The text as the mask saves it: with its literals (empty positions as spaces) or the data
  // characters alone.
  std::string Text() const;

private:
  std::string mask_;
  TEditMask parsed_{""};
  std::u32string edit_text_;
};

class TQvMaskEditControl : public TOurEdit {
public:
  explicit TQvMaskEditControl(TQvBaseControl* owner);

  // The mask last put into the edit.
  const std::string& CurrentMask() const { return current_mask_; }
  // Takes `mask` as the current one and as the edit's mask when it differs from CurrentMask.
  void SetCurrentMask(const std::string& mask);
  TMaskedEdit& Masked() { return masked_; }
  TMaskShadowEdit& ShadowEdit() { return shadow_; }
  // The entered characters without literals, trimmed (through the shadow edit).
  std::string EnteredCharacters();
  // The check of an edited entry: a required position left empty in an entry that is not
  // empty raises "Invalid input value.  Use escape key to abandon changes" with the cursor
  // at that position.
  void ValidateEdit();

private:
  std::string current_mask_;
  TMaskedEdit masked_{*this};
  TMaskShadowEdit shadow_;
};

class TQvMaskEdit : public TQvEdit {
public:
  TQvMaskEdit(TColumnComponent* column, TQvConfiguration* configuration);

  bool CreateControl() override;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  // Query mode makes every position optional; the mask is rebuilt from ColumnMask.
  void SetValidate(bool validate) override;
  // The column's new Format becomes the edit's mask; ColumnMask stays.
  void SetFormat(const std::string& format) override;
  std::string FormatDisplayValue(const std::string& text) override;
  // The column's Format when the inner control was made.
  const std::string& ColumnMask() const { return column_mask_; }
  TQvMaskEditControl* MaskControl() const;

protected:
  std::string GetValueText() override;
  void SetValueText(const char* text) override;
  void ExitField(QWidget* sender) override;
  TOurEdit* MakeEdit() override { return new TQvMaskEditControl(this); }

private:
  std::string column_mask_;
};

}  // namespace qv
