// Program-wide run state that several units read and the higher layers set.
#pragma once

// The unit's state between calls.
struct RunFlagsState {
  // The one program-wide cancel flag: set when the operator cancels a
  // selection, a sequence, a sort, a destination prompt or a printout; every
  // long run tests it.
  bool RunCancelled = false;

  // True while a batch script drives the program (the batch unit sets it);
  // menus and prompts then take their answers from the batch key queue and
  // error screens do not wait for the operator.
  bool BatchRunActive = false;
};
inline RunFlagsState RunFlags;
