#include "postal/zonetable.h"
#include "common/listdata/chain.h"
void ZoneTableMain() { ChainToProgram("OV-LABRP.EXE"); }
