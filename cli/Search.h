#pragma once
// The search of the Search button as the command-line tool runs it, and the
// options that choose what it searches.

#include "CacheKind.h"
#include "MAinModule.h"
#include "PictureKind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class FolderList;
class FileList;
} // namespace platform

namespace cli {

struct SearchResult {
    CacheChoice cache;  // what was searched
    bool refused = false;  // the folder named by --cache holds no cache: nothing was searched
    MAinModule::SearchOutcome outcome = MAinModule::SearchOutcome::Searched;
    std::int16_t count = 0;  // MAinModule::ImageCount after the search
    bool Succeeded() const { return !refused && outcome == MAinModule::SearchOutcome::Searched; }
};

// A slot number in plain decimal digits, or 0 when the text is not one.
long ParseSlot(const std::string& text);

// What list and export search: the Wine prefix's cache unless --cache names
// another; --by-content for Wine caches; the kinds of picture of --kinds.
struct SearchOptions {
    bool byContent = false;
    std::optional<std::string> cacheFolder;
    std::optional<PictureKinds> kinds;  // PNG alone when not given
};

// Takes "--by-content", "--cache <folder>" and "--kinds <list>" (each at most
// once, anywhere) out of args and returns the rest in order; no value, with
// *problem, for a usage error (a repeated option, --cache or --kinds without
// its value, a kind not known).
std::optional<std::vector<std::string>> TakeSearchOptions(const std::vector<std::string>& args, SearchOptions& options,
                                                          std::string* problem);

// Searches the cache the options name (File1 gets the pattern "*.bin"),
// which fills MAinModule's table and tells the user of any trouble; a
// folder that holds no cache is refused, with a word to the user, before
// anything is searched.
SearchResult RunSearch(const SearchOptions& options, platform::FolderList& Dir1, platform::FileList& File1);

} // namespace cli
