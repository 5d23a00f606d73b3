/*
 * Edits a column's text under an input mask. The mask comes from the column's Format, as it stands
 * while the editor validates and in its OptionalMask form otherwise. Text set from outside is
 * reformatted to the mask and laid out in a shadow edit before the control shows it; reading goes
 * back through the shadow edit to get the entered characters. Leaving a modified field checks the
 * required positions first, and a failed check keeps the user in the field.
 */
#include "controls/qv_mask.h"

#include "controls/beep.h"
#include "controls/mask_text.h"
#include "foundation/modal_message.h"
#include "grids/grid_manager.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/engine/ovra_eval.h"

namespace qv {

namespace {

const char kInvalidInput[] = "Invalid input value.  Use escape key to abandon changes";

}  // namespace

// --- TMaskShadowEdit ----------------------------------------------------------------------------

void TMaskShadowEdit::SetEditMask(const std::string& mask) {
  mask_ = mask;
  parsed_ = TEditMask(mask);
}

std::string TMaskShadowEdit::Text() const {
  return FromCodePoints(parsed_.Empty() ? edit_text_ : parsed_.SavedText(edit_text_));
}

// --- TQvMaskEditControl -------------------------------------------------------------------------

TQvMaskEditControl::TQvMaskEditControl(TQvBaseControl* owner) : TOurEdit(owner) {}

void TQvMaskEditControl::SetCurrentMask(const std::string& mask) {
  if (mask == current_mask_) return;
  current_mask_ = mask;
  masked_.SetEditMask(mask);
}

// Works because SetEditMask replaces only the mask and its parsed form: the text laid out by the
// current mask stays, and Text() then reads it through the UnsavedMask form. Trimming makes an
// entry of blanks count as empty.
std::string TQvMaskEditControl::EnteredCharacters() {
  shadow_.SetEditMask(current_mask_);
  shadow_.SetEditText(masked_.EditText());
  shadow_.SetEditMask(UnsavedMask(shadow_.EditMask()));
  return Trim(shadow_.Text());
}

void TQvMaskEditControl::ValidateEdit() {
  const int position = masked_.FirstEmptyRequired();
  // A field with nothing entered passes even if the mask has required positions; only a partly
  // filled one is refused.
  if (position < 0 || EnteredCharacters().empty()) return;
  setCursorPosition(position);
  throw Exception(kInvalidInput);
}

// --- TQvMaskEdit --------------------------------------------------------------------------------

TQvMaskEdit::TQvMaskEdit(TColumnComponent* column, TQvConfiguration* configuration) : TQvEdit(column, configuration) {
  formats_display_ = true;
}

TQvMaskEditControl* TQvMaskEdit::MaskControl() const { return dynamic_cast<TQvMaskEditControl*>(inner_.data()); }

bool TQvMaskEdit::CreateControl() {
  SetUpdating(true);
  try {
    const bool made = !inner_;
    TQvEdit::CreateControl();
    // The mask is set only when the control is first made, so a repeated call keeps a mask given
    // by SetFormat.
    if (made) {
      column_mask_ = ColumnComponent() ? ColumnComponent()->GetFormat() : std::string();
      if (TQvMaskEditControl* control = MaskControl()) {
        control->setReadOnly(ReadOnly());
        control->SetCurrentMask(Validate() ? column_mask_ : OptionalMask(column_mask_));
        control->setReadOnly(ReadOnly());
      }
    }
  } catch (...) {
    // The updating mark must also be cleared on failure, or later changes by the user would be
    // taken for the editor's own.
    SetUpdating(false);
    throw;
  }
  SetUpdating(false);
  return inner_ != nullptr;
}

std::string TQvMaskEdit::GetValueText() {
  TQvMaskEditControl* control = MaskControl();
  if (!control) return {};
  const std::string characters = control->EnteredCharacters();
  if (characters.empty()) return {};
  const std::string& mask = control->CurrentMask();
  if (MaskSavesLiterals(mask)) {
    // An incomplete entry is possible without validation, hence the partial formatting here.
    if (!Validate()) return FormatMaskTextPartial(mask, characters);
    if (control->Masked().Mask().SavesLiterals()) return FormatMaskTextFull(mask, characters);
  }
  return characters;
}

void TQvMaskEdit::SetValueText(const char* text) {
  if (!inner_) CreateControl();
  TQvMaskEditControl* control = MaskControl();
  if (!control) return;
  if (text && *text) {
    TMaskShadowEdit& shadow = control->ShadowEdit();
    shadow.SetEditMask(control->CurrentMask());
    shadow.SetEditText(ToCodePoints(ReformatMaskText(control->CurrentMask(), text)));
    control->Masked().SetEditText(shadow.EditText());
  } else {
    // Null and empty text both clear the field.
    control->Masked().SetEditText(std::u32string());
  }
  SetModified(false);
}

std::string TQvMaskEdit::FormatDisplayValue(const std::string& text) {
  // Creating the control also loads column_mask_, the fallback below.
  if (!inner_) CreateControl();
  TQvMaskEditControl* control = MaskControl();
  return ReformatMaskText(control ? control->CurrentMask() : column_mask_, text);
}

void TQvMaskEdit::SetValidate(bool validate) {
  // Compared before the base call, which may change what Validate() returns.
  const bool changed = validate != Validate();
  TQvEdit::SetValidate(validate);
  if (!changed) return;
  if (TQvMaskEditControl* control = MaskControl())
    control->SetCurrentMask(validate ? column_mask_ : OptionalMask(column_mask_));
}

void TQvMaskEdit::SetFormat(const std::string& format) {
  if (!inner_) CreateControl();
  // column_mask_ keeps the column's Format, so the next change of validation replaces this mask.
  if (TQvMaskEditControl* control = MaskControl()) control->SetCurrentMask(format);
}

void TQvMaskEdit::InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  // Control combinations go to the parent before the switch, so Ctrl+Escape does not restore the
  // entry text.
  if (shift & Qt::ControlModifier) {
    SendKeyDownToParent(sender, key, shift);
    return;
  }
  switch (key) {
    case Qt::Key_Escape:
      // The grid sees the key after the field holds its entry text again.
      RestoreBaselineText();
      SendKeyDownToParent(sender, key, shift);
      break;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down: SendKeyDownToParent(sender, key, shift); break;
    default: break;
  }
}

void TQvMaskEdit::ExitField(QWidget* sender) {
  TQvMaskEditControl* control = MaskControl();
  if (control && control->isModified()) {
    try {
      control->ValidateEdit();
    } catch (const Exception& e) {
      Beep();
      ModalMessageDlg(e.Message(), mtError, MsgDlgButton(mbOK));
      control->setFocus(Qt::OtherFocusReason);
      // Leaves before the base ExitField runs, so the exit is not completed with an invalid entry.
      throw CancelException("Restart Editor", "qvdesk");
    }
  }
  TQvEdit::ExitField(sender);
}

}  // namespace qv
