#pragma once
// TQvImportWizard: the ImportWizard object over a TImportWizard, the wrapper cache's object of
// the class (InstallImportWizardAutomation enters its row). Besides the wizard's published
// members it has Files: all selected file names at once, as an array object of texts (Null for
// none), replaced from an array.

#include <memory>

#include "automation/auto_object.h"

namespace qv {

class TImportWizard;

class TQvImportWizard : public TQvAutoObject {
public:
  explicit TQvImportWizard(TAutoObjectFactory* factory);
  ~TQvImportWizard() override;

  // The wrapped wizard; raises when it has gone.
  TImportWizard& Wizard() const;
  // The selected names as an array object of texts, or Null when there is none.
  Variant Files() const;
  // Replaces the selected names by the elements of a one-dimensional array (as texts); Empty
  // or Null selects none. Anything else raises and selects what was selected.
  void SetFiles(const Variant& files);

protected:
  HRESULT ObjQueryInterface(REFIID iid, void** object) override;

private:
  class TFace;
  std::unique_ptr<TFace> face_;
};

// Registers the class with the object model and enters its wrapper-cache row (15); once.
void InstallImportWizardAutomation();

}  // namespace qv
