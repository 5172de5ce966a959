#include "CacheSkips.h"

#include <algorithm>

namespace {

// The most files the warning names one by one, as for a Wine cache's folders.
constexpr std::size_t kMaxNamedFiles = 5;

std::string Entries(std::int64_t count)
{
    return count == 1 ? "1 entry" : std::to_string(count) + " entries";
}

} // namespace

void CacheSkips::AddFile(const std::string& name, const std::string& reason)
{
    if (named_.insert(name).second)
        files.push_back(name + ": " + reason);
}

void CacheSkips::Count(ResponseRecordFault fault)
{
    if (fault == ResponseRecordFault::Damaged)
        ++damagedEntries;
    else if (fault == ResponseRecordFault::UnknownVersion)
        ++unknownVersionEntries;
}

void CacheSkips::CountUndecoded(const std::string& problem)
{
    ++undecodedEntries;
    if (std::find(missingDecoders.begin(), missingDecoders.end(), problem) == missingDecoders.end())
        missingDecoders.push_back(problem);
}

std::string CacheSkipsText(const CacheSkips& skips)
{
    if (skips.Empty())
        return {};
    std::string text = "Part of the cache could not be read; the images in it are not listed:\r";
    for (std::size_t i = 0; i < skips.files.size() && i < kMaxNamedFiles; ++i)
        text += skips.files[i] + "\r";
    if (skips.files.size() > kMaxNamedFiles)
        text += "and " + std::to_string(skips.files.size() - kMaxNamedFiles) + " more files.\r";
    if (skips.damagedEntries != 0)
        text += Entries(skips.damagedEntries) + " skipped as damaged.\r";
    if (skips.unknownVersionEntries == 1)
        text += "1 entry skipped: its response record is of a version Glintrove does not know.\r";
    else if (skips.unknownVersionEntries != 0)
        text += std::to_string(skips.unknownVersionEntries) +
                " entries skipped: their response records are of a version Glintrove does not know.\r";
    if (skips.undecodedEntries != 0) {
        text += Entries(skips.undecodedEntries) + " not looked at: their Content-Encoding cannot be undone here.\r";
        for (const std::string& problem : skips.missingDecoders)
            text += problem + "\r";
    }
    return text;
}
