/*
 * Lists a folder's regular files whose names match a semicolon-separated wildcard pattern,
 * optionally narrowed further by a per-entry test or by a check of the first bytes. SetPath maps
 * the path, splits the pattern into alternatives, builds a keep predicate from them and hands it
 * with the entry test to ListEntries, whose result becomes readable_. SetPattern lists the stored
 * folder again, so the names always follow the latest pattern.
 */
#include "FileList.h"

#include "CaseFold.h"
#include "DirectoryListing.h"
#include "FileSniff.h"
#include "WinePaths.h"

namespace platform {
namespace {

// Steps past the character at i by skipping every following continuation byte (10xxxxxx), so "é"
// stored as C3 A9 at 0 gives 2.
std::size_t NextCharacter(std::string_view s, std::size_t i)
{
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u)
        ++i;
    return i;
}

// '*' matches any run of characters, '?' exactly one; both texts are folded.
bool Matches(std::string_view name, std::string_view pattern)
{
    // starP is the pattern position just after the last star, starN the name position where that
    // star's run currently ends; a literal compares single bytes, while '?' consumes a whole
    // character.
    std::size_t n = 0, p = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n = NextCharacter(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Let the last star take one more character and try again.
            p = starP;
            // E.g. name "ab.bmp" against "*.bmp": the '.' fails at 'a' and at 'b', so the star
            // grows to "ab" before the rest matches.
            starN = NextCharacter(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    // Leftover stars match the empty rest, so "abc" matches "abc*".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The pattern's alternatives ("*.bmp;*.ico"), folded. "*.*" stands for every
// name, with or without a dot, as it did for the original file list.
std::vector<std::string> Alternatives(std::string_view pattern)
{
    std::vector<std::string> alternatives;
    std::size_t start = 0;
    // The <= bound lets the last part, after the final ';', be read; " *.BMP ; *.ico" gives
    // "*.bmp" and "*.ico".
    while (start <= pattern.size()) {
        std::size_t stop = pattern.find(';', start);
        if (stop == std::string_view::npos)
            stop = pattern.size();
        std::string_view part = pattern.substr(start, stop - start);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        // Empty parts are dropped, so an empty pattern gives no alternatives and the keep test
        // then accepts every name.
        if (!part.empty())
            alternatives.push_back(part == "*.*" ? std::string("*") : FoldCase(part));
        start = stop + 1;
    }
    return alternatives;
}

} // namespace

void FileList::SetPattern(std::string pattern)
{
    pattern_ = std::move(pattern);
    // Like the original control, a new pattern lists the current folder again.
    if (!path_.empty())
        SetPath(std::string(path_));
}

void FileList::SetPath(std::string_view path)
{
    path_ = MapWindowsPath(UpToNul(path));
    const std::vector<std::string> alternatives = Alternatives(pattern_);
    const auto keep = [&](std::string_view folded) {
        if (alternatives.empty())
            return true;
        for (const auto& alternative : alternatives) {
            if (Matches(folded, alternative))
                return true;
        }
        return false;
    };
    // An entry test that was set wins over the leading bytes; the lambda reads leadingBytes_
    // through this when the list is made.
    EntryTest leading = entryTest_;
    if (!leading && !leadingBytes_.empty())
        leading = [this](int folderFd, const char* name) { return StartsWithBytesAt(folderFd, name, leadingBytes_); };
    readable_ = ListEntries(path_, EntryKind::File, keep, names_, leading);
}

const std::string& FileList::List(std::int32_t j) const
{
    // A static empty string, so an index outside the list still returns a reference that stays
    // valid.
    static const std::string none;
    if (j < 0 || static_cast<std::size_t>(j) >= names_.size())
        return none;
    return names_[static_cast<std::size_t>(j)];
}

} // namespace platform
