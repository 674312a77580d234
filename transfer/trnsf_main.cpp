// OV-TRNSF: names from another program's file into the active list.
#include "common/listdata/startup.h"
#include "transfer/transfer.h"

int main() {
  RunCommonStartUp();
  transfer::ListTransferMain();
}
