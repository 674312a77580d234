// OV-MAIN, the main menu and list manager: the common start-up, then the
// body. The first command-line argument may name a batch script.
#include "common/listdata/startup.h"
#include "main/mainmenu.h"

int main(int argc, char** argv) {
  RunCommonStartUp();
  RunMainProgram(argc > 1 ? argv[1] : "");
}
