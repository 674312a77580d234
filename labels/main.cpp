// OV-LABRP: labels, the line item report and presorted labels of the active list.
#include "common/listdata/startup.h"
#include "labels/labrp.h"

int main() {
  RunCommonStartUp();
  labrp::LabelOutputMain();
}
