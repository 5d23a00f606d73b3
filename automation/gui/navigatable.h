#pragma once
// TQvNavigatable: the record-navigation and find commands that the Notebook, NotebookSection
// and Grid objects share. Whatever the object wraps, a command first finds the object it acts
// on (a grid, a section or a section set) through the related-object lookup, then runs that
// object's command; the lookup's rows for grids, sections, section sets and notebook windows
// are entered by InstallNavigationRows.

#include <memory>

#include "automation/component_object.h"

namespace qv {

class TDataSection;
class TDataSectionSet;
class TGridManager;

class TQvNavigatable : public TQvIComponent {
public:
  explicit TQvNavigatable(TAutoObjectFactory* factory);
  ~TQvNavigatable() override;

  // The objects the commands act on; each raises the cast failure naming its class.
  TGridManager& TargetGrid() const;
  TDataSection& TargetSection() const;
  TDataSectionSet& TargetSet() const;

  // The commands, raising the program's exceptions.
  void First();
  void Previous();
  void Next();
  void Last();
  void New();
  void Delete(int record);
  void RefreshHeaderRecordAndBinders();
  void Refresh();
  void RefreshBinders();
  void RefreshRecord(const Variant& record);
  void ClearFindCriteria(const Variant& clear_default_search);
  void ClearAllFindCriteria(const Variant& clear_default_search);
  void DataEntry();
  bool Commit();
  void Append();
  bool Find();
  void UnDelete(int record);

  const char* MemberSource() const override { return "Navigatable"; }

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

// The members of INavigatable for any interface I derived from it, on the owner's commands.
template <class I>
class TNavigatableView : public TComponentView<I> {
public:
  explicit TNavigatableView(TQvNavigatable& owner) : TComponentView<I>(owner), n_(owner) {}

  HRESULT First() override {
    return this->Safe([&] { n_.First(); });
  }
  HRESULT Previous() override {
    return this->Safe([&] { n_.Previous(); });
  }
  HRESULT Next() override {
    return this->Safe([&] { n_.Next(); });
  }
  HRESULT Last() override {
    return this->Safe([&] { n_.Last(); });
  }
  HRESULT New() override {
    return this->Safe([&] { n_.New(); });
  }
  HRESULT Delete(std::int32_t record) override {
    return this->Safe([&] { n_.Delete(record); });
  }
  HRESULT RefreshHeaderRecordAndBinders() override {
    return this->Safe([&] { n_.RefreshHeaderRecordAndBinders(); });
  }
  HRESULT Refresh() override {
    return this->Safe([&] { n_.Refresh(); });
  }
  HRESULT RefreshBinders() override {
    return this->Safe([&] { n_.RefreshBinders(); });
  }
  HRESULT RefreshRecord(const Variant& record) override {
    return this->Safe([&] { n_.RefreshRecord(record); });
  }
  HRESULT ClearFindCriteria(const Variant& flag) override {
    return this->Safe([&] { n_.ClearFindCriteria(flag); });
  }
  HRESULT ClearAllFindCriteria(const Variant& flag) override {
    return this->Safe([&] { n_.ClearAllFindCriteria(flag); });
  }
  HRESULT DataEntry() override {
    return this->Safe([&] { n_.DataEntry(); });
  }
  HRESULT Commit(VARIANT_BOOL* value) override {
    return this->Safe([&] { *value = n_.Commit() ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT Append() override {
    return this->Safe([&] { n_.Append(); });
  }
  HRESULT find(VARIANT_BOOL* value) override {
    return this->Safe([&] { *value = n_.Find() ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT RefreshBinder() override {
    return this->Safe([&] { n_.RefreshBinders(); });
  }
  HRESULT UnDelete(std::int32_t record) override {
    return this->Safe([&] { n_.UnDelete(record); });
  }

protected:
  ~TNavigatableView() = default;

private:
  TQvNavigatable& n_;
};

// The maker of the object model's Navigatable row, and the related-object lookup's rows of
// grid components, grids, sections, section sets and notebook windows.
void InstallNavigationRows();

}  // namespace qv
