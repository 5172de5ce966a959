#pragma once
// The search of the Search button as the command-line tool runs it, and the
// options that choose what it searches.

#include "CacheKind.h"
#include "MAinModule.h"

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
    MAinModule::SearchOutcome outcome = MAinModule::SearchOutcome::Searched;
    std::int16_t count = 0;  // MAinModule::ImageCount after the search
    bool Succeeded() const { return outcome == MAinModule::SearchOutcome::Searched; }
};

// A slot number in plain decimal digits, or 0 when the text is not one.
long ParseSlot(const std::string& text);

// What list and export search: the Wine prefix's cache unless --cache names
// another; --by-content for Wine caches.
struct SearchOptions {
    bool byContent = false;
    std::optional<std::string> cacheFolder;
};

// Takes "--by-content" and "--cache <folder>" (each at most once, anywhere)
// out of args and returns the rest in order; no value, with *problem, for a
// usage error (a repeated option, --cache without a folder).
std::optional<std::vector<std::string>> TakeSearchOptions(const std::vector<std::string>& args, SearchOptions& options,
                                                          std::string* problem);

// The cache the options name, or no value after telling the user that the
// folder holds none (exit status 1).
std::optional<CacheChoice> ChosenCache(const SearchOptions& options);

// Gives File1 the pattern "*.bin" and searches the cache, which fills
// MAinModule's table and tells the user of any trouble.
SearchResult RunSearch(const CacheChoice& cache, const SearchOptions& options, platform::FolderList& Dir1,
                       platform::FileList& File1);

} // namespace cli
