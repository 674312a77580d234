// Text to the tape or to the destination file.
#include "common/output/textdestination.h"

#include "common/listdata/destination.h"
#include "common/screen/runstate.h"

bool WriteTapeOrFileText(std::string_view text, bool line_end) {
  if (RunCancelled) return false;
  // The destination unit sends "TAPE:" output to the tape writer itself.
  return WriteDestinationLine(text, line_end);
}
