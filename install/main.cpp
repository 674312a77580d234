// INST-QV, the installer: it runs on its own, with none of the common
// start-up but the configuration.
#include "install/installer.h"

int main() { return inst::RunInstallation(); }
