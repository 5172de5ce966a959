#pragma once
// The search of the Search button as the command-line tool runs it.

#include "MAinModule.h"

#include <cstdint>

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

// Gives File1 the pattern "*.bin" and runs the crawl, which fills
// MAinModule's table and tells the user of any trouble.
SearchResult RunSearch(platform::FolderList& Dir1, platform::FileList& File1,
                       MAinModule::SearchMode mode = MAinModule::SearchMode::Automatic);

} // namespace cli
