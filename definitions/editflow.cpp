// The seam to the definition editor (editor.h): a new or chosen definition
// is edited there, page set-up first, then the editor.
#include "definitions/defprogram.h"
#include "definitions/editor.h"
#include "definitions/stylesheet.h"

namespace definitions {

void StartDefinitionEditor(DefinitionBuild build) {
  Editor.Build = build;
  InitDefinitionEditor();
  InitStyleSheets();
  // A report starts without a total area.
  Editor.TotalsLine = kReportLines;
}

EditOutcome RunDefinitionEditor(int record) {
  Editor.Record = record < 0 ? kNewDefinition : record;
  Editor.Sequence.clear();
  EditDefinition();
  return {Editor.Quit, Editor.End != EditorEnd::Saved};
}

}  // namespace definitions
