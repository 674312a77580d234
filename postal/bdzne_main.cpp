// OV-BDZNE: the zone table builder.
#include "common/listdata/startup.h"
#include "postal/zonetable.h"

int main() {
  RunCommonStartUp();
  postal::ZoneTableMain();
}
