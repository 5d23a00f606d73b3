#pragma once
// TQvObject: the field editor of "object" columns, a dynamic lookup over the table Object, which
// holds objects of every kind. The key is object_key; the rows are those of the object kind of
// the worksheet or data-entry component the column's EditGridWorksheet names. Entries of the
// column's filter list that name an object type by its control text become conditions on
// object_type_key through the object-type lookup data set (component 1400001).

#include <memory>

#include "controls/qv_look_dy.h"

namespace qv {

// The component key of the object-type lookup data set ("ObjectTypeLUDS").
inline constexpr std::int32_t kObjectTypeDataSetKey = 1400001;

class TQvObject : public TQvLookDy {
public:
  TQvObject(TColumnComponent* column, TQvConfiguration* configuration);
  ~TQvObject() override;

  void InitializeLookup() override;
  void InitColumns() override;
  void ModifyEditDataSetFilter(std::vector<std::string>& filters) override;

  TDataSetComponent* ObjectTypeDataSet() const { return ObjectTypeDataSet_.get(); }
  // The object kind of the worksheet (-1 when none could be read).
  std::int32_t ObjectKind() const { return object_kind_; }

private:
  std::unique_ptr<TDataSetComponent> ObjectTypeDataSet_;
  std::int32_t object_kind_ = -1;
};

}  // namespace qv
