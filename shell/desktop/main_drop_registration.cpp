// The main window's drop target: the window registered for drops, every step of a drag handed
// to its TMainDrops.

#include "controls/drop_target.h"
#include "shell/desktop/main_drop_target.h"
#include "shell/main_window/embedding.h"

namespace qv {

namespace {

class TMainDropTarget final : public IMainDropTarget, public TCtrlPzDropAppInterface {
public:
  explicit TMainDropTarget(TEmbedding& window) : TCtrlPzDropAppInterface(nullptr), drops_(window) {
    RegisterTarget(&window, true);
  }
  int AcceptDrop(int kind, const QMimeData* data, int, QPoint point, int) override {
    return drops_.DropEvent(kind, data, point);
  }
  void DropFeedback(int, QPoint, int) override {}
  TMainDrops& Drops() { return drops_; }

private:
  TMainDrops drops_;
};

}  // namespace

std::unique_ptr<IMainDropTarget> MakeMainDropTarget(TEmbedding& window) {
  return std::make_unique<TMainDropTarget>(window);
}

TMainDrops* MainDropsOf(IMainDropTarget* target) {
  auto* main = dynamic_cast<TMainDropTarget*>(target);
  return main ? &main->Drops() : nullptr;
}

}  // namespace qv
