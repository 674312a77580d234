// The seam to the definition editor: a new or chosen definition is edited
// there (page set-up, then the editor). Until the editor is part of the
// program, the directory's "new" and "edit" save nothing.
#include "definitions/defprogram.h"

namespace definitions {

void StartDefinitionEditor(DefinitionBuild /*build*/) {}

EditOutcome RunDefinitionEditor(int /*record*/) { return {false, true}; }

}  // namespace definitions
