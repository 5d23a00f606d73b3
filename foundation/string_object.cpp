#include "foundation/string_object.h"

namespace qv {

TQvStringList::TQvStringList() { SetOwnsObjects(true); }

TQvStringList::~TQvStringList() {
  // A list being destroyed tells nobody of its changes.
  OnChange = nullptr;
  OnChanging = nullptr;
  SetOwnsObjects(false);
  while (Count() > 0) {
    const int last = Count() - 1;
    TObject* object = Objects(last);
    SetObjects(last, nullptr);
    delete object;
    Delete(last);
  }
}

}  // namespace qv
