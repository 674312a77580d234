// orvenda.ini: the settings of the platform stand-ins (drive map, printer and
// port mapping, tape, EMS size, master password), created with defaults on
// first run. Environment variables override single entries for tests:
// ORVENDA_<SECTION>_<KEY> (upper case, e.g. ORVENDA_DRIVES_A, ORVENDA_EMS_KBYTES).
//
// Where things live: with ORVENDA_HOME set everything is under it; otherwise
// ~/.config/orvenda/orvenda.ini, drives under ~/.local/share/orvenda/, logs
// under ~/.local/state/orvenda/.
#pragma once

#include <string>
#include <string_view>

std::string OrvendaHomeDirectory();     // data home (drive folders)
std::string OrvendaSettingsPath();      // host path of orvenda.ini
std::string OrvendaLogDirectory();

// Loads the file (creating it with defaults when missing). Idempotent.
void LoadSettings();
// Forgets what was loaded (tests that change ORVENDA_HOME), then loads anew.
void ReloadSettings();
// Value of [section] key, after environment overrides; `fallback` if unset.
std::string GetSetting(std::string_view section, std::string_view key, std::string_view fallback = {});
long GetSettingNumber(std::string_view section, std::string_view key, long fallback);
// Changes a value and rewrites the file (new file, then rename).
[[nodiscard]] bool PutSetting(std::string_view section, std::string_view key, std::string_view value);
