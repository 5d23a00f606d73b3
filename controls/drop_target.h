#pragma once
// Drag and drop between windows of the program and other programs, over Qt's drag events and
// QDrag.
//
// Receiving: TPzDropTarget serves one control. Registered, it takes the control's drag enter,
// move, leave and drop events and hands them to its callbacks (TPzDropAppInterface), whose
// virtual operations decide what is accepted and how the control shows it. The data object of
// a drag is the drag's QMimeData; points are in screen coordinates; key states are the mouse-key
// flags below; effects the drop effects below (the same numbers as Qt's drop actions).
// TCtrlPzDropAppInterface is the field editors' callbacks: it asks the editor and lets it light
// up while something is dragged over it.
//
// Sending: TPzDragAppInterface holds the callbacks and the default data of a drag started by a
// grid, TPzDropSource hands the drag loop's questions to them.

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/com/data_object.h"
#include "platform/com/hresult.h"

class QMimeData;

namespace qv {

class TPzDropAppInterface;
class TPzDragAppInterface;
class TQvBaseControl;

// Drop event kinds handed to AcceptDrop and DropFeedback.
enum : int { kDropEnter = 0, kDropOver = 1, kDropLeave = 2, kDropDrop = 3 };
// Drop effects.
enum : int { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4 };
// Mouse-key flags of a key state.
enum : int { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 16, MK_ALT = 32 };

constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = MakeHResult(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = MakeHResult(0x80040101);

// The key state of Qt's mouse buttons and modifiers.
int KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The drop target of one control.
class TPzDropTarget : public QObject {
public:
  // State: 1 created, 2 locked, 3 registered for drops.
  enum : int { kCreated = 1, kLocked = 2, kRegistered = 3 };

  TPzDropTarget(QWidget* control, TPzDropAppInterface* callbacks);
  // Revokes a registration; the control is left as it was before.
  ~TPzDropTarget() override;
  TPzDropTarget(const TPzDropTarget&) = delete;
  TPzDropTarget& operator=(const TPzDropTarget&) = delete;

  QWidget* Control() const { return control_; }
  TPzDropAppInterface* Callbacks() const { return callbacks_; }
  void ClearCallbacks() { callbacks_ = nullptr; }
  int State() const { return state_; }
  // When false every drag is refused.
  bool Enabled = true;

  // From state 1 to 2; from 3 (registered) the registration is revoked, back to 2.
  HRESULT Lock();
  // Locks when needed, then registers the control for drops (state 3). A control that another
  // target serves answers DRAGDROP_E_ALREADYREGISTERED; a control gone E_INVALIDARG.
  HRESULT Register();

  // The target's operations (the drag events arrive here).
  HRESULT DragEnter(const QMimeData* data, int key_state, QPoint point, int& effect);
  HRESULT DragOver(int key_state, QPoint point, int& effect);
  HRESULT DragLeave();
  HRESULT Drop(const QMimeData* data, int key_state, QPoint point, int& effect);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  HRESULT Revoke();

  QPointer<QWidget> control_;
  TPzDropAppInterface* callbacks_;
  int state_ = kCreated;
  bool accepted_drops_before_ = false;
};

// The callbacks of a drop target.
class TPzDropAppInterface {
public:
  TPzDropAppInterface() = default;
  virtual ~TPzDropAppInterface();
  TPzDropAppInterface(const TPzDropAppInterface&) = delete;
  TPzDropAppInterface& operator=(const TPzDropAppInterface&) = delete;

  TPzDropTarget* Target() const { return target_.get(); }
  // The colour of the target control before a highlight.
  std::int32_t SavedColor = 0;
  // Set while the target control is recoloured.
  bool Highlighted = false;

  // Replaces the target by a new one for `control`, registered when `do_register`: that
  // registration's result, S_OK when not registering, E_UNEXPECTED without a control. Never
  // raises.
  HRESULT RegisterTarget(QWidget* control, bool do_register);
  // Frees the target, which revokes its registration.
  void UnregisterTarget();

  virtual HRESULT DragEnter(const QMimeData* data, int key_state, QPoint point, int& effect);
  virtual HRESULT DragOver(int key_state, QPoint point, int& effect);
  virtual HRESULT DragLeave();
  // S_OK, or E_FAIL when AcceptDrop raised; the feedback of the drop runs in both cases.
  virtual HRESULT Drop(const QMimeData* data, int key_state, QPoint point, int& effect);
  // Link with Ctrl and Shift, copy with Ctrl only, else move.
  virtual int EffectFromKeyState(int key_state);
  // The effect a drag of `kind` gets: the base takes the drop as a copy and follows the keys
  // otherwise.
  virtual int AcceptDrop(int kind, const QMimeData* data, int key_state, QPoint point, int effect);
  // Shows the state of the drag: leaving or dropping gives a highlighted control its colour back.
  virtual void DropFeedback(int kind, QPoint point, int effect);

private:
  std::unique_ptr<TPzDropTarget> target_;
};

// The field editors' callbacks: the editor decides and lights up.
class TCtrlPzDropAppInterface : public TPzDropAppInterface {
public:
  explicit TCtrlPzDropAppInterface(TQvBaseControl* editor) : Editor(editor) {}
  TQvBaseControl* Editor;

  int AcceptDrop(int kind, const QMimeData* data, int key_state, QPoint point, int effect) override;
  void DropFeedback(int kind, QPoint point, int effect) override;
};

// The drop source of one drag: the drag loop's questions go to the callbacks.
class TPzDropSource {
public:
  explicit TPzDropSource(TPzDragAppInterface* callbacks) : Callbacks(callbacks) {}
  TPzDragAppInterface* Callbacks;
  HRESULT QueryContinueDrag(bool escape_pressed, int key_state);
  HRESULT GiveFeedback(int effect);
};

// The callbacks and default data of a drag started by a grid.
class TPzDragAppInterface {
public:
  // `source` is the widget the drag starts from (the grid); may be null.
  explicit TPzDragAppInterface(QObject* source = nullptr) : source_(source) {}
  virtual ~TPzDragAppInterface() = default;

  // Runs the drag of `data` (null: the default data below) with the effects `ok_effects`;
  // `effect` receives the effect of the drop. DRAGDROP_S_DROP or DRAGDROP_S_CANCEL.
  virtual HRESULT DoDragDrop(QMimeData* data, int ok_effects, int& effect);
  // Cancel on Escape, drop when the left button is no longer held, else go on.
  virtual HRESULT QueryContinueDrag(bool escape_pressed, int key_state);
  virtual HRESULT GiveFeedback(int effect);
  // The default data: only plain text (CF_TEXT, content, global memory).
  virtual HRESULT QueryGetData(const FORMATETC& format);
  // "Default demo string" with its terminating zero for the plain-text format.
  virtual HRESULT GetData(const FORMATETC& format, STGMEDIUM& medium);
  virtual int GetFormatCount();
  virtual HRESULT GetFormatEtc(int index, FORMATETC& format);
  // The drag data of the formats above.
  std::unique_ptr<QMimeData> MakeDragData();

private:
  QPointer<QObject> source_;
};

}  // namespace qv
