// OV-MAIN, the main menu and list manager: the common start-up, then the
// body. The first command-line argument may name a batch script, or be
// --set-master-password (no start-up then: nothing is drawn).
#include "common/listdata/startup.h"
#include "main/mainmenu.h"

int main(int argc, char** argv) {
  using namespace ovmain;
  if (argc > 1 && argv[1] == kSetMasterPasswordOption) return SetMasterPasswordFromInput();
  // The main menu reads no label, report or form definitions itself.
  RunCommonStartUp(DefinitionFileUse::NotBound);
  RunMainProgram(argc > 1 ? argv[1] : "");
}
