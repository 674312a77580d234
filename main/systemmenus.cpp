// The system and utility menus of the main program (main-menu choices 6
// and 8). Their functions are not built yet: the choice says so on the
// status line and the main menu comes back.
#include "common/screen/messages.h"
#include "main/mainmenu.h"

void RunSystemMenu() { ShowStatusLine("System Settings Are Not Available In This Release"); }

void RunUtilityMenu() { ShowStatusLine("Utilities Are Not Available In This Release"); }
