// The program body of the report and form definition programs.
#include "common/listdata/chain.h"
#include "common/screen/config.h"
#include "definitions/defprogram.h"

namespace definitions {

namespace {

[[noreturn]] void DefinitionProgramMain(DefinitionBuild /*build*/) {
  AssignDefinitionFiles();
  ChainToProgram(kMainProgram);
}

}  // namespace

void ReportDefinitionMain() { DefinitionProgramMain(DefinitionBuild::Report); }
void FormDefinitionMain() { DefinitionProgramMain(DefinitionBuild::Form); }

}  // namespace definitions
