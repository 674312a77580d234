// OV-RPDEF and OV-FMDEF, the report and form definition programs (one
// program built twice): the program body around the directory of the
// definitions of the active list's layout.
#pragma once

#include <string_view>

#include "common/output/reportdef.h"

namespace definitions {

inline constexpr std::string_view kMainProgram = "OV-MAIN.EXE";

// The program bodies: the report build and the form build.
[[noreturn]] void ReportDefinitionMain();
[[noreturn]] void FormDefinitionMain();

}  // namespace definitions
