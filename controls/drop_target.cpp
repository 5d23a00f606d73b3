/*
 * Translates Qt drag events on a control into effect numbers and HRESULT answers, and runs drags
 * that start here. An incoming event passes from eventFilter through the target's operation to the
 * callbacks, where AcceptDrop chooses the effect and DropFeedback shows it; the effect travels
 * back by reference and is written into the event. A set shared by the targets keeps two of them
 * from serving one control, and the target's state decides whether its event filter is installed.
 * For an outgoing drag, DoDragDrop builds data from the format methods when it is given none and
 * blocks until the drag is over.
 */
#include "controls/drop_target.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <algorithm>
#include <exception>
#include <set>
#include <vector>

#include "config/gui/color_value.h"
#include "controls/base_control.h"

namespace qv {

namespace {

// The controls registered for drops, one target each.
std::set<const QWidget*>& RegisteredControls() {
  // Built on the first call, so registration does not depend on the order in which static objects
  // are set up. The pointers serve as keys and are not dereferenced through this set.
  static std::set<const QWidget*> controls;
  return controls;
}

// Gives a control of its own (not a field editor) a colour.
void SetControlColor(QWidget& control, std::int32_t color) {
  if (auto* editor = dynamic_cast<TQvBaseControl*>(&control)) {
    editor->SetColor(color);
    return;
  }
  // palette() gives a copy, so the new colours reach the control only through setPalette at the
  // end. A colour that ColorValue cannot turn into a valid one leaves the control as it is.
  QPalette pal = control.palette();
  const QColor shown = ColorValue(color, &pal);
  if (!shown.isValid()) return;
  pal.setColor(QPalette::Base, shown);
  pal.setColor(QPalette::Window, shown);
  control.setPalette(pal);
}

// toPoint rounds to whole pixels before the mapping: (10.6, 3.2) becomes (11, 3) in the control,
// then moves by the control's place on the screen.
QPoint ScreenPoint(const QWidget& control, QPointF position) { return control.mapToGlobal(position.toPoint()); }

}  // namespace

// The flags are separate bits, so they add up: the left button with Ctrl gives 1 + 8 = 9, and with
// Shift as well 13.
int KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  int state = 0;
  if (buttons & Qt::LeftButton) state |= MK_LBUTTON;
  if (buttons & Qt::RightButton) state |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) state |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) state |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) state |= MK_CONTROL;
  if (modifiers & Qt::AltModifier) state |= MK_ALT;
  return state;
}

// --- TPzDropTarget ------------------------------------------------------------------------------

TPzDropTarget::TPzDropTarget(QWidget* control, TPzDropAppInterface* callbacks)
    : control_(control), callbacks_(callbacks) {}

// Revoke leaves the state at locked, so the second test also runs for a registered target, which
// steps from 3 to 2 to 1.
TPzDropTarget::~TPzDropTarget() {
  callbacks_ = nullptr;
  if (state_ == kRegistered) Revoke();
  if (state_ == kLocked) state_ = kCreated;
}

HRESULT TPzDropTarget::Lock() {
  if (state_ == kCreated) {
    state_ = kLocked;
    return S_OK;
  }
  if (state_ == kRegistered) return Revoke();
  return S_OK;
}

HRESULT TPzDropTarget::Revoke() {
  if (!control_) {
    state_ = kLocked;
    return DRAGDROP_E_NOTREGISTERED;
  }
  control_->removeEventFilter(this);
  // Puts back what Register saved, so a control that took drops by itself goes on doing so. The
  // saved value means something only after a Register, which is why Revoke is called in state 3
  // alone.
  control_->setAcceptDrops(accepted_drops_before_);
  RegisteredControls().erase(control_.data());
  state_ = kLocked;
  return S_OK;
}

// A registered target returns S_OK at once and does not save the control's accept flag a second
// time. When registration fails, the state stays at locked and the call can be repeated.
HRESULT TPzDropTarget::Register() {
  if (state_ == kCreated) {
    const HRESULT hr = Lock();
    if (FAILED(hr)) return hr;
  }
  if (state_ != kLocked) return S_OK;
  if (!control_) return E_INVALIDARG;
  if (RegisteredControls().count(control_.data()) != 0) return DRAGDROP_E_ALREADYREGISTERED;
  RegisteredControls().insert(control_.data());
  // Must be read before the flag is set to true, or Revoke would leave the control accepting drops
  // for good.
  accepted_drops_before_ = control_->acceptDrops();
  control_->setAcceptDrops(true);
  control_->installEventFilter(this);
  state_ = kRegistered;
  return S_OK;
}

// A refusal is carried by the effect, not by the result: the call itself still succeeds with S_OK.
HRESULT TPzDropTarget::DragEnter(const QMimeData* data, int key_state, QPoint point, int& effect) {
  if (!Enabled || !callbacks_) {
    effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return callbacks_->DragEnter(data, key_state, point, effect);
}

HRESULT TPzDropTarget::DragOver(int key_state, QPoint point, int& effect) {
  if (!Enabled || !callbacks_) {
    effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return callbacks_->DragOver(key_state, point, effect);
}

// Enabled is not asked here, so a target disabled in the middle of a drag still lets its callbacks
// take the highlight away.
HRESULT TPzDropTarget::DragLeave() { return callbacks_ ? callbacks_->DragLeave() : S_OK; }

HRESULT TPzDropTarget::Drop(const QMimeData* data, int key_state, QPoint point, int& effect) {
  if (!Enabled || !callbacks_) {
    effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return callbacks_->Drop(data, key_state, point, effect);
}

// Returning true consumes the event, so the control's own drag handlers do not see it. Events of
// other types pass through untouched.
bool TPzDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != control_.data()) return false;
  // A failure in the callbacks refuses the drag; it never reaches Qt's event loop.
  auto answer = [](QDropEvent& drop, HRESULT hr, int effect) {
    const auto action = static_cast<Qt::DropAction>(effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK));
    if (SUCCEEDED(hr) && effect != DROPEFFECT_NONE) {
      drop.setDropAction(action);
      drop.accept();
    } else {
      drop.setDropAction(Qt::IgnoreAction);
      drop.ignore();
    }
  };
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto& drag = static_cast<QDragEnterEvent&>(*event);
      // The effect goes in as the set of actions the source allows, such as 3 for copy or move,
      // and comes back as the one chosen.
      int effect = static_cast<int>(drag.possibleActions());
      // Starts as a failure, so that a callback that throws before hr is assigned is answered as a
      // refusal.
      HRESULT hr = E_FAIL;
      try {
        hr = DragEnter(drag.mimeData(), KeyStateOf(drag.buttons(), drag.modifiers()),
                       ScreenPoint(*control_, drag.position()), effect);
      } catch (...) {
        effect = DROPEFFECT_NONE;
      }
      answer(drag, hr, effect);
      // The target keeps hearing the drag, as it may accept it further on.
      drag.accept();
      if (effect == DROPEFFECT_NONE) drag.setDropAction(Qt::IgnoreAction);
      return true;
    }
    case QEvent::DragMove: {
      auto& drag = static_cast<QDragMoveEvent&>(*event);
      int effect = static_cast<int>(drag.possibleActions());
      HRESULT hr = E_FAIL;
      try {
        hr = DragOver(KeyStateOf(drag.buttons(), drag.modifiers()), ScreenPoint(*control_, drag.position()), effect);
      } catch (...) {
        effect = DROPEFFECT_NONE;
      }
      answer(drag, hr, effect);
      return true;
    }
    case QEvent::DragLeave: try { DragLeave();
      } catch (...) {
        // A failing leave changes nothing for the drag, which is over for this control.
      }
      return true;
    case QEvent::Drop: {
      auto& drop = static_cast<QDropEvent&>(*event);
      int effect = static_cast<int>(drop.possibleActions());
      HRESULT hr = E_FAIL;
      try {
        hr = Drop(drop.mimeData(), KeyStateOf(drop.buttons(), drop.modifiers()),
                  ScreenPoint(*control_, drop.position()), effect);
      } catch (...) {
        effect = DROPEFFECT_NONE;
      }
      answer(drop, hr, effect);
      return true;
    }
    default: return false;
  }
}

// --- TPzDropAppInterface ------------------------------------------------------------------------

TPzDropAppInterface::~TPzDropAppInterface() { UnregisterTarget(); }

// The old target goes first, even when control is null. Otherwise registering the same control
// again would find its own earlier entry and answer DRAGDROP_E_ALREADYREGISTERED. If Register
// fails, the new target is kept, unregistered.
HRESULT TPzDropAppInterface::RegisterTarget(QWidget* control, bool do_register) {
  UnregisterTarget();
  if (!control) return E_UNEXPECTED;
  target_ = std::make_unique<TPzDropTarget>(control, this);
  if (!do_register) return S_OK;
  return target_->Register();
}

void TPzDropAppInterface::UnregisterTarget() {
  // The way back is cut before the target is destroyed. This also runs from the destructor, when
  // the overrides of derived classes are already out of reach.
  if (target_) target_->ClearCallbacks();
  target_.reset();
}

HRESULT TPzDropAppInterface::DragEnter(const QMimeData* data, int key_state, QPoint point, int& effect) {
  effect = AcceptDrop(kDropEnter, data, key_state, point, effect);
  // A refused enter gives no feedback, while DragOver reports each move, refused ones included, so
  // that feedback can follow a changing answer.
  if (effect != DROPEFFECT_NONE) DropFeedback(kDropEnter, point, effect);
  return S_OK;
}

HRESULT TPzDropAppInterface::DragOver(int key_state, QPoint point, int& effect) {
  effect = AcceptDrop(kDropOver, nullptr, key_state, point, effect);
  DropFeedback(kDropOver, point, effect);
  return S_OK;
}

HRESULT TPzDropAppInterface::DragLeave() {
  // Feedback comes before AcceptDrop here, the reverse of the other operations. Leaving needs no
  // decision, so the effect AcceptDrop returns is dropped.
  DropFeedback(kDropLeave, QPoint(), DROPEFFECT_NONE);
  AcceptDrop(kDropLeave, nullptr, 0, QPoint(), DROPEFFECT_NONE);
  return S_OK;
}

HRESULT TPzDropAppInterface::Drop(const QMimeData* data, int key_state, QPoint point, int& effect) {
  HRESULT hr = S_OK;
  // Caught here and not left to eventFilter, because DropFeedback below must still run to end the
  // highlight after a failed drop.
  try {
    effect = AcceptDrop(kDropDrop, data, key_state, point, effect);
  } catch (...) {
    hr = E_FAIL;
    effect = DROPEFFECT_NONE;
  }
  DropFeedback(kDropDrop, point, effect);
  return hr;
}

// State 9 (left button and Ctrl) gives copy, 13 (with Shift too) gives link. Shift alone gives
// move, the same as no key.
int TPzDropAppInterface::EffectFromKeyState(int key_state) {
  const bool control = (key_state & MK_CONTROL) != 0;
  const bool shift = (key_state & MK_SHIFT) != 0;
  if (control && shift) return DROPEFFECT_LINK;
  if (control) return DROPEFFECT_COPY;
  return DROPEFFECT_MOVE;
}

int TPzDropAppInterface::AcceptDrop(int kind, const QMimeData*, int key_state, QPoint, int) {
  return kind == kDropDrop ? DROPEFFECT_COPY : EffectFromKeyState(key_state);
}

// The base only undoes a highlight. Code that recolours the control has to store SavedColor and
// set Highlighted first, or nothing is restored on leave or drop.
void TPzDropAppInterface::DropFeedback(int kind, QPoint, int effect) {
  if (kind == kDropEnter && effect != DROPEFFECT_NONE) Highlighted = false;
  if ((kind == kDropLeave || kind == kDropDrop) && Highlighted) {
    if (target_ && target_->Control()) SetControlColor(*target_->Control(), SavedColor);
    Highlighted = false;
  }
}

// --- TCtrlPzDropAppInterface --------------------------------------------------------------------

int TCtrlPzDropAppInterface::AcceptDrop(int kind, const QMimeData* data, int key_state, QPoint point, int effect) {
  if (!Editor) return DROPEFFECT_NONE;
  // The editor only says yes or no: any effect but none is replaced below by the one the keys ask
  // for. If it answers copy to a move without Ctrl, the drag still gets move.
  int answer = Editor->AcceptDrop(kind, data, key_state, point, effect);
  // Entering counts as the first move over the editor.
  if (kind == kDropEnter) answer = Editor->AcceptDrop(kDropOver, data, key_state, point, effect);
  if (answer == DROPEFFECT_NONE) return DROPEFFECT_NONE;
  return kind == kDropDrop ? DROPEFFECT_COPY : EffectFromKeyState(key_state);
}

// The base version is not called, so SavedColor and Highlighted play no part here; the editor
// looks after its own look.
void TCtrlPzDropAppInterface::DropFeedback(int kind, QPoint point, int effect) {
  if (Editor) Editor->DragFeedback(kind, point, effect);
}

// --- The drag source ----------------------------------------------------------------------------

HRESULT TPzDropSource::QueryContinueDrag(bool escape_pressed, int key_state) {
  return Callbacks ? Callbacks->QueryContinueDrag(escape_pressed, key_state) : S_OK;
}

HRESULT TPzDropSource::GiveFeedback(int effect) { return Callbacks ? Callbacks->GiveFeedback(effect) : S_OK; }

// The lambda below holds source by reference. That works because exec returns only when the drag
// has ended, so source outlives the signals it serves.
HRESULT TPzDragAppInterface::DoDragDrop(QMimeData* data, int ok_effects, int& effect) {
  TPzDropSource source(this);
  // Without a source widget, or when it is already gone, the application object is the parent. Qt
  // deletes the QDrag after the drag.
  auto* drag = new QDrag(source_ ? source_.data() : qApp);
  // setMimeData takes ownership, so a caller that passes data must not delete it afterwards.
  drag->setMimeData(data ? data : MakeDragData().release());
  // Qt's drag loop ends the drag on Escape and drops on the release itself; the feedback of
  // each change of the action goes to the callbacks.
  QObject::connect(drag, &QDrag::actionChanged, drag,
                   [&source](Qt::DropAction action) { source.GiveFeedback(static_cast<int>(action)); });
  const Qt::DropAction action = drag->exec(static_cast<Qt::DropActions>(ok_effects));
  // The numbers match, so a move gives 2 with DRAGDROP_S_DROP, and an ignored drag gives 0 with
  // DRAGDROP_S_CANCEL.
  effect = static_cast<int>(action);
  return action == Qt::IgnoreAction ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
}

HRESULT TPzDragAppInterface::QueryContinueDrag(bool escape_pressed, int key_state) {
  // Tested before the button, so Escape pressed while the button is being let go cancels and does
  // not drop.
  if (escape_pressed) return DRAGDROP_S_CANCEL;
  if ((key_state & MK_LBUTTON) == 0) return DRAGDROP_S_DROP;
  return S_OK;
}

HRESULT TPzDragAppInterface::GiveFeedback(int) { return DRAGDROP_S_USEDEFAULTCURSORS; }

HRESULT TPzDragAppInterface::QueryGetData(const FORMATETC& format) {
  // The medium is compared for equality, not as a bit, so a request that offers further media
  // beside global memory is refused.
  if (format.cfFormat == CF_TEXT && format.dwAspect == DVASPECT_CONTENT && format.tymed == TYMED_HGLOBAL) return S_OK;
  return DV_E_FORMATETC;
}

HRESULT TPzDragAppInterface::GetData(const FORMATETC& format, STGMEDIUM& medium) {
  if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
  static constexpr char kText[] = "Default demo string";
  medium.tymed = TYMED_HGLOBAL;
  // sizeof counts the terminating zero: 19 characters make 20 bytes.
  medium.hGlobal = GlobalAllocCopy(kText, sizeof kText);
  return S_OK;
}

int TPzDragAppInterface::GetFormatCount() { return 1; }

// The index is ignored because there is one format. A class that raises GetFormatCount must
// override this too, or the same text format is reported again for each further index.
HRESULT TPzDragAppInterface::GetFormatEtc(int, FORMATETC& format) {
  format = FORMATETC{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return S_OK;
}

// Works through the virtual format methods, so overrides shape the result. A format that fails is
// skipped, and one other than CF_TEXT adds nothing, so the data can end up empty.
std::unique_ptr<QMimeData> TPzDragAppInterface::MakeDragData() {
  auto data = std::make_unique<QMimeData>();
  for (int i = 0; i < GetFormatCount(); ++i) {
    FORMATETC format;
    STGMEDIUM medium;
    if (GetFormatEtc(i, format) != S_OK || GetData(format, medium) != S_OK || !medium.hGlobal) continue;
    // Plain text travels without its terminating zero.
    const std::vector<std::uint8_t>& bytes = *medium.hGlobal;
    // The text stops at the first zero, so the 20 default bytes give 19 characters; without a zero
    // the whole block is taken.
    if (format.cfFormat == CF_TEXT)
      data->setText(
          QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin())));
  }
  return data;
}

}  // namespace qv
