#pragma once
// The demo Matters notebook window with design mode installed: the design-mode tests switch its
// header grid into design mode; it is switched off again at the end.

#include <gtest/gtest.h>

#include "controls/field_editors.h"
#include "grids/data_grid.h"
#include "notebook/design/design_mode_notebook.h"
#include "notebook/design/form_editor.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv::testing_support {

class DesignFixture : public NotebookWindowsFixture {
protected:
  void SetUp() override {
    NotebookWindowsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallFieldEditors();
    InstallDesignMode();
    window_ = TWorksheet::CreateNormal(Session(), kMattersWorksheet, 0);
    ASSERT_NE(window_, nullptr);
    window_->resize(900, 700);
    window_->activateWindow();
    header_ = window_->SectionSet()->GetHeaderGrid();
    ASSERT_NE(header_, nullptr);
  }
  void TearDown() override {
    if (header_) header_->SetNotebookDesignMode(false);
    DesignGrid() = TDesignGridSettings();
    UninstallDesignMode();
    NotebookWindowsFixture::TearDown();
  }

  TWorksheet* window_ = nullptr;
  TDataGrid* header_ = nullptr;
};

}  // namespace qv::testing_support
