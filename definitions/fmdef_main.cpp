// OV-FMDEF: the form definitions of the active list's layout.
#include "common/listdata/startup.h"
#include "definitions/defprogram.h"

int main() {
  RunCommonStartUp();
  definitions::FormDefinitionMain();
}
