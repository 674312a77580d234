// Moving among the input fields of a screen and marking them, for the
// dialogs that let the operator pick fields of the record screen (the skip
// selection, the fields changed while labels print, the repeat field).
#pragma once

#include <cstdint>

#include "common/screen/definitions.h"

// A field of the current window drawn as a bar of its display width on
// `background`, or black on white with the cursor in it when `current`.
void DrawFieldBar(const DefinitionField& field, int background, bool current);
// The field MoveToField reaches with a movement key, passing over the fields
// `allowed` refuses; `field` itself when it reaches none.
[[nodiscard]] DefinitionField* NextFieldWhere(DefinitionHeader& screen, DefinitionField* field, std::uint8_t key,
                                              bool (*allowed)(const DefinitionField&));
