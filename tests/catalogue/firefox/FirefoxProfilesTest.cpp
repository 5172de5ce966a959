/*
 * Checks that profiles.ini text is turned into a list of profiles, each with a name, a path and
 * whether the path is relative. The tests also check how a folder with no entry is named. Results
 * are compared as one flattened string, so order and every field are checked at once.
 */
#include "FirefoxProfiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Flattens each profile to "name|path|rel;" or "…|abs;", so a missing profile or a wrong field
// changes the string.
std::string Describe(const std::vector<FirefoxProfile>& profiles)
{
    std::string text;
    for (const FirefoxProfile& profile : profiles)
        text += profile.name + "|" + profile.path + "|" + (profile.isRelative ? "rel" : "abs") + ";";
    return text;
}

// The expected order follows the file's sections, not their numbers: Profile1 comes before
// Profile0 in the first case.
TEST(FirefoxProfiles, ReadsTheProfileSectionsOfProfilesIni)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[Profile1]\nName=default\nIsRelative=1\nPath=29fw6691.default\nDefault=1\n\n"
         "[Profile0]\nName=default-esr\nIsRelative=1\nPath=5t0eo8vr.default-esr\n\n"
         "[General]\nStartWithLastProfile=1\nVersion=2\n\n[Install3B6073811A6ABF12]\nDefault=5t0eo8vr.default-esr\n",
         "default|29fw6691.default|rel;default-esr|5t0eo8vr.default-esr|rel;"},
        // CR LF, spaces around keys and values, comments, no final newline.
        {"; written by hand\r\n[Profile0]\r\n  Name = My Work \r\nIsRelative=0\r\nPath=/data/ff/work",
         "My Work|/data/ff/work|abs;"},
        // Only Profile sections; one without a Path is no profile.
        {"[Install1]\nPath=x\n[Profile0]\nName=nopath\n[Profile1]\nPath=y.p\n", "|y.p|abs;"},
        // The first of a repeated key counts; an unclosed header is not a section.
        {"[Profile0]\nName=first\nName=second\nPath=a\nPath=b\nIsRelative=1\n[Profile1\nName=broken\n",
         "first|a|rel;"},
        {"", ""},
        {"Name=outside\nPath=any\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(ParseProfilesIni(c.text)), c.expected) << c.text;
}

// Everything after the first dot is the name. A folder without a dot is its own name, a trailing
// dot is kept, and a leading dot leaves the rest.
TEST(FirefoxProfiles, NamesAFolderWithoutAnEntryAfterItsFirstDot)
{
    const struct {
        const char* folder;
        const char* expected;
    } cases[] = {
        {"5t0eo8vr.default-esr", "default-esr"},
        {"abc.dev-edition.default", "dev-edition.default"},
        {"nodot", "nodot"},
        {"trailing.", "trailing."},
        {".hidden", "hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileNameFromFolder(c.folder), c.expected) << c.folder;
}

} // namespace
