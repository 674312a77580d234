// OV-REPT: user-defined reports of the active list.
#include "common/listdata/startup.h"
#include "reports/rept.h"

int main() {
  RunCommonStartUp();
  rept::ReportOutputMain();
}
