// OV-LBDEF: the label format program of the active list.
#include "common/listdata/startup.h"
#include "labeldef/lbdef.h"

int main() {
  RunCommonStartUp();
  labeldef::LabelFormatMain();
}
