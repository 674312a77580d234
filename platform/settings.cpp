// orvenda.ini: the settings of the platform stand-ins.
//
// The file is plain "[section]" / "key = value" text; ";" and "#" start a
// comment line. Section and key names are matched without regard to case.
// Lookup order: environment override ORVENDA_<SECTION>_<KEY>, then the file,
// then the built-in default, then the caller's fallback.
#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/dos.h"

namespace {

// Finds the settings file, keeps it in memory line by line and answers lookups from it. The first
// load, lookup or store reads the file through LoadLocked, which writes one from the table of
// defaults when none can be opened. Lines keep their text beside the parsed names, so PutSetting
// can change one entry and write the rest back, comments included. The loaded state is shared
// under settings_mutex, and the helpers that touch it expect the lock to be held already. Names
// are compared in upper case, so callers' names and parsed names pass through UpperName first.
struct SettingDefault {
  const char* section;
  const char* key;
  const char* value;
  const char* comment;  // shown above the entry in a new orvenda.ini
  bool secret = false;  // a file holding a value of it is readable by its owner only
};

// The entries a new orvenda.ini starts with. Entries whose value is empty are
// written as comments, so the file documents them without setting them.
constexpr SettingDefault kSettingDefaults[] = {
    {"drives", "A", "a", "Drive letters map to host folders; a relative folder lies under the data home."},
    {"drives", "B", "b", nullptr},
    {"drives", "C", "c", "More drives: D = /srv/lists (any letter D to Z)."},
    {"drives", "REMOVABLE", "AB", "Drives that behave as floppies (disk prompts, capacity below)."},
    {"drives", "A_CAPACITY_KBYTES", "1440", "Capacity of a removable drive in KB; 0 = the host's free space."},
    {"drives", "B_CAPACITY_KBYTES", "1440", nullptr},
    {"drives", "CDROM", "", "Drives that count as CD-ROM drives (letters)."},
    {"ems", "KBYTES", "8192", "Expanded memory offered to the sorts, in KB (16 KB pages); 0 = no EMS."},
    {"memory", "HEAP_KBYTES", "16384", "Heap the programs may take for their large blocks, in KB."},
    {"printers", "LPT1", "",
     "Printer ports: a file (appended), a device (/dev/usb/lp0) or a spooler command after a bar (|lp -o raw)."},
    {"printers", "LPT2", "", nullptr},
    {"printers", "LPT3", "", nullptr},
    {"printers", "PRN", "", nullptr},
    {"printers", "COM1", "", "Serial ports: a device such as /dev/ttyS0 (unset: /dev/ttyS0 to /dev/ttyS3)."},
    {"printers", "COM2", "", nullptr},
    {"printers", "COM3", "", nullptr},
    {"printers", "COM4", "", nullptr},
    {"printers", "TIMEOUT_MS", "2000",
     "How long a printer device or spooler may refuse bytes before it is not ready, in ms."},
    {"printers", "SERIAL_TIMEOUT_MS", "1000",
     "How long one serial send or receive waits, in ms; ten in a row ask the operator."},
    {"tape", "IMAGE", "", "Tape: an AWS image file, or a tape drive (/dev/nst0)."},
    {"tape", "DEVICE", "", nullptr},
    {"security", "MASTER_PASSWORD", "", "Digest of the master password (set by the suite, never plain text).", true},
    {"clock", "OFFSET_SECONDS", "0",
     "Seconds the suite's clock runs ahead of the host's (set by the suite's date and time settings)."},
    {"zip", "TABLE", "", "ZIP-to-city table file standing in for the resident ZIP program."},
};

// Each line of the file yields one IniLine, entry or not, and JoinLines rebuilds the file from
// text alone; a changed value must therefore go into text as well as value.
struct IniLine {
  std::string text;     // the line as read (comments, blanks, headers)
  std::string section;  // upper-case section the line lies in
  std::string key;      // upper-case key; empty when the line is no entry
  std::string value;
};

struct SettingsState {
  bool loaded = false;
  std::string path;
  std::vector<IniLine> lines;
};

// This mutex is not recursive: code holding it must not call GetSetting, PutSetting, LoadSettings
// or ReloadSettings, which lock it themselves.
std::mutex settings_mutex;
SettingsState settings;

std::string UpperName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// A variable set to nothing counts as unset here, unlike in GetSetting, where an empty override
// still hides the file.
std::string EnvOr(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  if (value && *value) return value;
  return std::string(fallback);
}

std::string UserHome() { return EnvOr("HOME", "/tmp"); }

std::string XdgPlace(const char* variable, const char* under_home) {
  const char* value = std::getenv(variable);
  // A relative value is passed over in favour of the place under the home folder.
  if (value && *value == '/') return std::string(value) + "/orvenda";
  return UserHome() + "/" + under_home + "/orvenda";
}

std::optional<std::string> PortableHome() {
  const char* home = std::getenv("ORVENDA_HOME");
  if (!home || !*home) return std::nullopt;
  // Drive folders are absolute, so a relative home means where it was set.
  std::error_code ec;
  // lexically_normal keeps a trailing slash, which the loop below removes because callers append
  // names such as "/log": "/srv/data/" becomes "/srv/data", while "/" alone stays.
  auto absolute = std::filesystem::absolute(home, ec).lexically_normal().string();
  if (ec) return std::string(home);
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

std::vector<IniLine> ParseIni(std::istream& in) {
  std::vector<IniLine> lines;
  std::string section;
  std::string text;
  while (std::getline(in, text)) {
    // CRLF files are accepted, but JoinLines ends lines with a bare LF, so PutSetting rewrites
    // them that way.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    IniLine line{text, section, {}, {}};
    const std::string body = Trim(text);
    if (body.empty() || body[0] == ';' || body[0] == '#') {
      // comment or blank
    } else if (body[0] == '[') {
      const auto close = body.find(']');
      // In "[ems]" the closing bracket is at 4, so the name is the 3 characters from position 1.
      // Without a closing bracket the rest of the line is the name.
      section = UpperName(Trim(body.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      line.section = section;
    } else if (const auto eq = body.find('='); eq != std::string::npos) {
      // The first = splits the line, so a value may hold more of them: "a=b=c" gives key A and
      // value "b=c". A line without one keeps an empty key, which lookups skip.
      line.key = UpperName(Trim(body.substr(0, eq)));
      line.value = Trim(body.substr(eq + 1));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string DefaultIniText() {
  std::string out =
      "; Orvenda settings: the drives, printers, ports, tape and expanded memory the\n"
      "; suite's programs believe they have. Lines starting with ; are comments.\n"
      "; Any entry can be overridden by the environment variable\n"
      "; ORVENDA_<SECTION>_<KEY>, for example ORVENDA_EMS_KBYTES=1024.\n";
  std::string section;
  for (const SettingDefault& entry : kSettingDefaults) {
    // A header is written whenever the section differs from the previous entry's, so a section's
    // entries must stand together in the table or its header appears twice.
    if (section != entry.section) {
      section = entry.section;
      out += "\n[" + section + "]\n";
    }
    if (entry.comment) out += std::string("; ") + entry.comment + "\n";
    if (*entry.value) {
      out += std::string(entry.key) + " = " + entry.value + "\n";
    } else {
      // Parsed again, such a line is a comment with an empty key, so lookups still reach the
      // caller's fallback.
      out += std::string(";") + entry.key + " =\n";
    }
  }
  return out;
}

std::string JoinLines(const std::vector<IniLine>& lines) {
  std::string out;
  for (const IniLine& line : lines) out += line.text + "\n";
  return out;
}

// An entry counts only when it has a value; a commented or empty one does not. The table spells
// sections in lower case and keys in upper case, so only the section is converted.
bool HoldsSecret(const std::vector<IniLine>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const IniLine& line) {
    if (line.key.empty() || line.value.empty()) return false;
    return std::any_of(std::begin(kSettingDefaults), std::end(kSettingDefaults), [&line](const SettingDefault& entry) {
      return entry.secret && UpperName(entry.section) == line.section && entry.key == line.key;
    });
  });
}

// The mode a rewrite gives the file: owner only while it holds a secret,
// else the mode it has.
constexpr int kSecretFileMode = 0600;
int ModeFor(const std::vector<IniLine>& lines) { return HoldsSecret(lines) ? kSecretFileMode : -1; }

// A file that holds a secret but that others may read (written before the
// suite tightened it) is tightened when it is read.
void TightenIfSecret(const std::string& path, const std::vector<IniLine>& lines) {
  if (!HoldsSecret(lines)) return;
  std::error_code ec;
  const auto perms = std::filesystem::status(path, ec).permissions();
  using std::filesystem::perms;
  // Mode 0640 leaves 0040 under the group and others mask, so it is reduced to 0600; a file
  // already limited to its owner keeps its mode.
  if (ec || (perms & (perms::group_all | perms::others_all)) == perms::none) return;
  std::filesystem::permissions(path, perms::owner_read | perms::owner_write, ec);
}

// Loads the file into `settings`; the caller holds the mutex.
void LoadLocked() {
  if (settings.loaded) return;
  // Set before the work, so a file that cannot be written is not tried again on each lookup;
  // ReloadSettings starts over by resetting the state.
  settings.loaded = true;
  settings.path = OrvendaSettingsPath();
  settings.lines.clear();
  std::ifstream in(settings.path, std::ios::binary);
  if (in) {
    settings.lines = ParseIni(in);
    TightenIfSecret(settings.path, settings.lines);
    return;
  }
  // First run: write the documented defaults. A home that cannot be written
  // still runs on the built-in defaults.
  const std::string text = DefaultIniText();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(settings.path).parent_path(), ec);
  (void)WriteWholeHostFile(settings.path, text);
  // The text is parsed from memory, not read back, so the result is the same whether or not the
  // write succeeded.
  std::istringstream parsed(text);
  settings.lines = ParseIni(parsed);
}

// The first match wins when an entry is repeated, and PutSetting changes that same one. The
// pointer leads into settings.lines, so it holds only while the mutex is held and the lines are
// not replaced.
const IniLine* FindLine(std::string_view section, std::string_view key) {
  for (const IniLine& line : settings.lines) {
    if (!line.key.empty() && line.section == section && line.key == key) return &line;
  }
  return nullptr;
}

// The table's key is compared as it stands, so a new entry's key must be written in upper case to
// be found.
const SettingDefault* FindDefault(std::string_view section, std::string_view key) {
  for (const SettingDefault& entry : kSettingDefaults) {
    if (UpperName(entry.section) == section && entry.key == key) return &entry;
  }
  return nullptr;
}

std::string EnvironmentName(std::string_view section, std::string_view key) {
  std::string name = "ORVENDA_" + UpperName(section) + "_" + UpperName(key);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace

std::string OrvendaHomeDirectory() {
  if (auto home = PortableHome()) return *home;
  return XdgPlace("XDG_DATA_HOME", ".local/share");
}

std::string OrvendaSettingsPath() {
  if (auto home = PortableHome()) return *home + "/orvenda.ini";
  return XdgPlace("XDG_CONFIG_HOME", ".config") + "/orvenda.ini";
}

std::string OrvendaLogDirectory() {
  if (auto home = PortableHome()) return *home + "/log";
  return XdgPlace("XDG_STATE_HOME", ".local/state");
}

void LoadSettings() {
  std::lock_guard lock(settings_mutex);
  LoadLocked();
}

void ReloadSettings() {
  {
    std::lock_guard lock(settings_mutex);
    // Clearing the whole state makes LoadLocked work out the path afresh, so a changed
    // ORVENDA_HOME takes effect.
    settings = SettingsState{};
    LoadLocked();
  }
  // The drive map is read from the settings; keep it in step.
  ResetDosDrives();
}

std::string GetSetting(std::string_view section, std::string_view key, std::string_view fallback) {
  const std::string upper_section = UpperName(section);
  const std::string upper_key = UpperName(key);
  if (const char* env = std::getenv(EnvironmentName(upper_section, upper_key).c_str())) return env;
  std::lock_guard lock(settings_mutex);
  LoadLocked();
  // An entry present in the file with an empty value is returned as empty, without trying default
  // or fallback; an empty built-in default does fall through to the fallback.
  if (const IniLine* line = FindLine(upper_section, upper_key)) return line->value;
  if (const SettingDefault* entry = FindDefault(upper_section, upper_key); entry && *entry->value) {
    return entry->value;
  }
  return std::string(fallback);
}

long GetSettingNumber(std::string_view section, std::string_view key, long fallback) {
  const std::string text = GetSetting(section, key);
  if (text.empty()) return fallback;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Overflow, missing digits or trailing text give the fallback: "8192" is taken, "8192 KB" is
  // not.
  if (errno != 0 || end == text.c_str() || !Trim(end).empty()) return fallback;
  return value;
}

// An environment override still wins when the value is read back, even after a successful store.
bool PutSetting(std::string_view section, std::string_view key, std::string_view value) {
  const std::string upper_section = UpperName(section);
  const std::string upper_key = UpperName(key);
  const std::string clean_value = Trim(value);
  // A line break would split the entry in two, and = or a bracket in the key could make the line
  // parse differently on the next load.
  if (upper_key.empty() || upper_key.find_first_of("=[]\n\r") != std::string::npos ||
      clean_value.find_first_of("\n\r") != std::string::npos) {
    return false;
  }
  std::lock_guard lock(settings_mutex);
  LoadLocked();
  // The change is made on a copy that replaces the lines in memory only after the file was
  // written, so a failed write leaves lookups as they were.
  std::vector<IniLine> lines = settings.lines;
  const std::string text = std::string(key) + " = " + clean_value;
  auto found = std::find_if(lines.begin(), lines.end(), [&](const IniLine& line) {
    return !line.key.empty() && line.section == upper_section && line.key == upper_key;
  });
  if (found != lines.end()) {
    found->text = text;
    found->value = clean_value;
  } else {
    // Append to the end of the section, or start the section.
    auto last = lines.end();
    for (auto it = lines.begin(); it != lines.end(); ++it) {
      // Blank lines are passed over, so the new entry lands right after the section's last text
      // and before the gap in front of the next header.
      if (it->section == upper_section && !Trim(it->text).empty()) last = it + 1;
    }
    IniLine entry{text, upper_section, upper_key, clean_value};
    // last equals the end both when the section is absent and when its last line closes the file,
    // so the second test decides whether a header is needed.
    if (last == lines.end() && std::none_of(lines.begin(), lines.end(), [&](const IniLine& line) {
          return line.section == upper_section;
        })) {
      lines.push_back({"", "", {}, {}});
      lines.push_back({"[" + std::string(section) + "]", upper_section, {}, {}});
      lines.push_back(std::move(entry));
    } else {
      lines.insert(last, std::move(entry));
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(settings.path).parent_path(), ec);
  if (WriteWholeHostFile(settings.path, JoinLines(lines), ModeFor(lines)) != kDosOk) return false;
  settings.lines = std::move(lines);
  return true;
}
