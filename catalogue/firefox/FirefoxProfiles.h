#pragma once
// The profiles a Firefox profiles.ini lists, for naming the caches found on
// disk after the profiles the user knows.

#include <string>
#include <string_view>
#include <vector>

struct FirefoxProfile {
    std::string name;         // Name=; may be empty
    std::string path;         // Path=, as written
    bool isRelative = false;  // IsRelative=1: path is relative to the folder of profiles.ini
};

// Every [Profile...] section that has a Path=, in file order. Lines end at LF
// or CR LF; spaces around keys and values are ignored, keys match exactly;
// the first of a repeated key counts. Never fails: what it cannot read it
// leaves out.
std::vector<FirefoxProfile> ParseProfilesIni(std::string_view text);

// The name Firefox shows for a profile folder without a profiles.ini entry:
// the folder name after its first '.' ("5t0eo8vr.default-esr" -> "default-esr"),
// the whole name when there is nothing after one.
std::string ProfileNameFromFolder(std::string_view folderName);
