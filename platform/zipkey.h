// The resident ZIP directory program (interrupt B3h, "ZIPKEY"): a ZIP table
// file named by orvenda.ini [zip] TABLE (absolute, ~/..., or under the
// data home) stands in for it. Without the
// setting, or when the file cannot be read, the program is not loaded.
//
// The table is a text file, one ZIP code a line, fields separated by tabs:
//   ZIP (5 digits) <tab> state abbreviation <tab> state name <tab> city
// Lines starting with # and blank lines are skipped; a line of another
// shape is skipped as well. States are numbered from 0 in the order they
// first appear.
#pragma once

#include <string>

// Reads the table once (later calls answer from memory); true when loaded.
[[nodiscard]] bool ZipTableLoaded();
// Forgets the table (tests that change the setting).
void ForgetZipTable();
// Function "u": the state number of a ZIP, 255 for a ZIP not in the table.
[[nodiscard]] int ZipTableStateNumber(long zip);
// Functions "r" and "s": false for a state number not in the table.
[[nodiscard]] bool ZipTableStateAbbrev(int state, std::string& abbrev);
[[nodiscard]] bool ZipTableStateName(int state, std::string& name);
// Function "v": false for a ZIP not in the table.
[[nodiscard]] bool ZipTableCityName(long zip, std::string& city);
// Function "|": the width of the screen's city field.
void ZipTableCityWidth(int width);
[[nodiscard]] int ZipTableCityFieldWidth();
