#pragma once
// The main window's two fonts of a session's system component, made on first use and kept by
// the component: the find-mode font (the configuration's named font FindModeFontID) and the
// notebook caption font (the named font NotebookCaptionFontID, else "MS Sans Serif" 9 bold in
// the colour of window text).

#include "config/gui/named_graphics.h"

namespace qv {

class TSystemComponent;
class TQvConfiguration;

const TQvFont& GetFindModeFont(TSystemComponent& system, TQvConfiguration& session);
const TQvFont& GetNotebookCaptionFont(TSystemComponent& system, TQvConfiguration& session);

}  // namespace qv
