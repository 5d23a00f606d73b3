#pragma once
// The members of the host object "Ovra" that hand a script the objects of its run and act on
// them:
//
//   ActiveWindow, Window      the topmost notebook window (IWorksheet)
//   ActiveNotebook, Notebook  the run's section set, else the topmost window's (INotebook)
//   ActiveGrid, Grid          the run's grid, else the active grid of the topmost window (IGrid)
//   ActiveColumn, Column      the run's column, else the current column of that grid (IColumn)
//   ActiveControl, Control    the editor of that column, made on first use (IControl)
//   Self                      the run's Sender (IAutoObject)
//   ActiveRecord              Self when it is a data set or a row, else the active grid
//   ParentRecord              the ParentRecord of Self when it is a data set or a row, else of
//                             the active grid
//   CloseActiveWindow         asks the topmost notebook window to close (it may refuse)
//   Restart                   puts the focus back into the run's column and ends the run with
//                             "Restart Editor"
//   StdTotalColumn(aColumn)   totals a column over the active grid's rows into its TotalValue
//
// A missing object is no error: the member answers nil.

#include <span>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

std::span<const TOvraBuiltin> ContextBuiltins();

// The object member `id` of the table above answers for `host`'s run, as IDispatch (null when
// there is none): what the engine's direct calls for the run context hand out.
ComPtr<IDispatch> ContextObject(IOvraBuiltinHost& host, DISPID id);

}  // namespace qv::ovra
