#pragma once
// The registry of field editor classes: the column's EditControl chooses a class name
// (TColumnComponent::ChooseEditor) and the registry makes the editor of that class. Every editor
// kind registers its class here; a class not registered (yet) gets the plain text editor.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/column_editor.h"

namespace qv {

class TQvBaseControl;

// Makes the editor of a column for the choice (its class name and settings).
using TFieldEditorMaker =
    std::function<std::unique_ptr<TQvBaseControl>(const TEditorChoice&, TColumnComponent&, TQvConfiguration*)>;

// Registers (or with an empty maker removes) the maker of a class; answers the one before.
TFieldEditorMaker RegisterFieldEditor(const std::string& class_name, TFieldEditorMaker maker);
// Whether a class has a maker of its own.
bool FieldEditorRegistered(const std::string& class_name);
// The registered class names, in order.
std::vector<std::string> RegisteredFieldEditors();
// The editor of a column: its class's maker, else a TQvEdit.
std::unique_ptr<TQvBaseControl> MakeFieldEditor(const TEditorChoice& choice, TColumnComponent& column,
                                                TQvConfiguration* configuration);

// Installs the registry as the columns' editor factory (at start-up); registers TQvEdit.
void InstallFieldEditors();

}  // namespace qv
