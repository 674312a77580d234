// The common start-up of the list programs, in the order the units depend
// on each other.
#include "common/listdata/startup.h"

#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/extsort.h"
#include "common/listdata/statusfile.h"
#include "common/screen/zipkey.h"
#include "common/screen/config.h"
#include "common/screen/dosservices.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/progress.h"
#include "common/screen/video.h"
#include "platform/terminal.h"

namespace {

void CheckFreeMemory() {
  if (MemAvail() >= kStartUpMemoryBytes) return;
  ShowInsufficientMemory();
  EndProgram(0);
}

}  // namespace

void RunCommonStartUp(DefinitionFileUse definitions) {
  LoadConfiguration();
  InitVideoUnit();
  StartConsole();
  InitConsoleUnit();
  InstallErrorHandler();
  InitScreenUnit();
  InitDosUnit();
  // The resident ZIP program: loaded when orvenda.ini names a ZIP table.
  InitZipLookup();
  InitProgressUnit();
  CheckFreeMemory();
  InitListDatabase();
  InitListDirectory();
  // Exit procedures run in reverse order of registration: the list's status
  // line first, then the output files are flushed and closed, then the
  // sort's expanded memory is freed, then the screen files close and last
  // comes the internal error report.
  InitSortEngine();
  InitOutputDestination();
  InstallStatusLogger();
  if (definitions == DefinitionFileUse::Bound) AssignDefinitionFiles();
}
