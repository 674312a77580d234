// The common start-up of the list programs, in the order the units depend
// on each other.
#include "common/listdata/startup.h"

#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/screen/config.h"
#include "common/screen/dosservices.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/progress.h"
#include "common/screen/video.h"
#include "platform/terminal.h"

namespace {

// The resident ZIP directory program is never loaded on this machine, so
// its presence test answers "not loaded" and every lookup gives an empty
// text; nothing is noted here.
void CheckResidentZipProgram() {}

void CheckFreeMemory() {
  if (MemAvail() >= kStartUpMemoryBytes) return;
  ShowInsufficientMemory();
  EndProgram(0);
}

}  // namespace

void RunCommonStartUp() {
  LoadConfiguration();
  InitVideoUnit();
  StartConsole();
  InitConsoleUnit();
  InstallErrorHandler();
  InitScreenUnit();
  InitDosUnit();
  InitProgressUnit();
  CheckResidentZipProgram();
  CheckFreeMemory();
  InitListDatabase();
  InitListDirectory();
}
