#pragma once
// What a notebook grid's design mode needs of the layer that builds the design-mode component
// notebook; that layer installs it. GUI thread only.

#include <QObject>

namespace qv {

class TDataGrid;

class IDesignModeHost {
public:
  virtual ~IDesignModeHost() = default;
  // Opens the design-mode component notebook on `grid`, whose editors are in design mode, on
  // the path to the column of `column_key` (0: none), beside the grid's notebook window, and
  // brings that window to the front. Raises when it cannot start.
  virtual QObject* StartDesignNotebook(TDataGrid& grid, std::int32_t column_key) = 0;
  // Lets the notebook finish its commit, then closes and frees it.
  virtual void CloseDesignNotebook(QObject* notebook) = 0;
  // Whether the process's form editor is attached to a container.
  virtual bool FormEditorActive() const = 0;
};

// Installs `host` (null: none) and answers the one before.
IDesignModeHost* SetDesignModeHost(IDesignModeHost* host);
IDesignModeHost* DesignModeHost();

}  // namespace qv
