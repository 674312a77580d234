// OV-MERGE: merge, sub-list and export of the active list.
#include "common/listdata/startup.h"
#include "transfer/merge.h"

int main() {
  RunCommonStartUp();
  merge::MergeExportMain();
}
