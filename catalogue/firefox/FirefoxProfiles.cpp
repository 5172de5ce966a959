/*
 * Splits profiles.ini into lines, gathering the keys of the current section into a Section that
 * Keep turns into a profile when the next header starts and once more at the end of the text. The
 * order matters: a section counts only after its last key has been read.
 */
#include "FirefoxProfiles.h"

#include "AsciiText.h"

#include <optional>

namespace {

std::string_view Trim(std::string_view text) { return platform::TrimAscii(text, " \t\r"); }

struct Section {
    bool isProfile = false;
    std::optional<std::string> name;
    std::optional<std::string> path;
    std::optional<bool> isRelative;
};

void Keep(const Section& section, std::vector<FirefoxProfile>& profiles)
{
    // A section without a Profile header or with an empty Path is dropped; a missing Name becomes
    // empty and a missing IsRelative false.
    if (section.isProfile && section.path && !section.path->empty())
        profiles.push_back({section.name.value_or(""), *section.path, section.isRelative.value_or(false)});
}

} // namespace

std::vector<FirefoxProfile> ParseProfilesIni(std::string_view text)
{
    std::vector<FirefoxProfile> profiles;
    Section section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // With no '\n' left, the whole rest is taken, which ends the loop; Trim has already
        // removed a CR LF line's '\r'.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            Keep(section, profiles);
            section = Section();
            // "[Profile0]" counts, "[General]" does not, nor does "[Profile0" with no closing ']'.
            section.isProfile = line.size() > 1 && line.back() == ']' && line.substr(1).starts_with("Profile");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string value(Trim(line.substr(equals + 1)));
        if (key == "Name" && !section.name)
            section.name = value;
        else if (key == "Path" && !section.path)
            section.path = value;
        else if (key == "IsRelative" && !section.isRelative)
            section.isRelative = value == "1";
    }
    // The last section has no following header, so it is kept here.
    Keep(section, profiles);
    return profiles;
}

std::string ProfileNameFromFolder(std::string_view folderName)
{
    const std::size_t dot = folderName.find('.');
    // "abc." and "abc" are both returned whole.
    if (dot == std::string_view::npos || dot + 1 == folderName.size())
        return std::string(folderName);
    return std::string(folderName.substr(dot + 1));
}
