// Merge and sub-list: the records of the active list copied into the
// target list of the same layout.
#include "common/screen/messages.h"
#include "transfer/merge.h"

namespace merge {

void MergeOrSublist() {
  ShowMessage(kMessage108, "Merge");
  LeaveToMain();
}

}  // namespace merge
