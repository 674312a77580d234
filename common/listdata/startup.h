// The common start-up of every program that works on lists (all but the
// installer), run first thing in each program's main before its own units
// and body:
//   1. the configuration (ORVNDA.CFG) and the fixed file names
//   2. the video unit
//   3. keyboard and mouse: the console backend and the key unit
//   4. the internal error handler (first on the exit procedure chain, so its
//      report runs after every other exit procedure)
//   5. the screen unit: input masks, message file, key-bar file, windows
//   6. the DOS helpers and the progress window
//   7. the resident ZIP program check (there is none: lookups stay empty)
//   8. the list database, after the free memory check (53,900 bytes, else
//      "Insufficient memory available to run Orvenda" and the program ends)
//   9. the list directory: QV-DIR.3 in the current directory, the active
//      list made current (a missing directory ends the program with
//      message 56)
//  10. the units whose exit procedures every list program needs: the
//      sort's expanded memory (freed at the end), the output destination
//      (flushed and closed at the end) and the list status file (the
//      run's line in <list>.INF, written first of all exit procedures)
//  11. the label, report and form definition files (AssignDefinitionFiles),
//      in every program but OV-MAIN and OV-BDZNE
#pragma once

#include <cstdint>

// Free heap a program needs before the list database starts.
inline constexpr std::int64_t kStartUpMemoryBytes = 53900;

// Whether a program reads or writes label, report or form definitions.
enum class DefinitionFileUse { Bound, NotBound };
void RunCommonStartUp(DefinitionFileUse definitions = DefinitionFileUse::Bound);
