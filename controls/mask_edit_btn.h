#pragma once
// TMaskEditWithBtn: the button edit (TEditWithBtn) over a masked edit. It has the plain button
// edit's button, sizing, painting and clicks, and differs in two points: Delete empties the
// whole text before the edit handles the key, and the button is never hidden.

#include "controls/edit_with_btn.h"
#include "controls/masked_edit.h"

namespace qv {

class TMaskEditWithBtn : public TEditWithBtn {
public:
  TMaskEditWithBtn(TQvBaseControl* owner, TQvConfiguration* configuration);

  TMaskedEdit& Masked() { return masked_; }
  const TMaskedEdit& Masked() const { return masked_; }
  // The edit's text as its mask gives it: without a mask the text; with one the characters of
  // the data positions (empty ones as spaces), or the whole edit text when the mask saves its
  // literals.
  std::string MaskedText() const;

protected:
  const char* EditClassName() const override { return "TMaskEditWithBtn"; }
  void keyPressEvent(QKeyEvent* event) override;

private:
  // The button stays shown.
  using TEditWithBtn::SetShowButton;

  TMaskedEdit masked_{*this};
};

}  // namespace qv
