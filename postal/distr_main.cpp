// OV-DISTR: distribution reports of the active list.
#include "common/listdata/startup.h"
#include "postal/distribution.h"

int main() {
  RunCommonStartUp();
  postal::DistributionMain();
}
