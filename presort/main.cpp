// OV-BULKA: the presort of the active list.
#include "common/listdata/startup.h"
#include "presort/presort.h"

int main() {
  RunCommonStartUp();
  presort::PresortMain();
}
