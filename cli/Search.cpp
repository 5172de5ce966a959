/*
 * Holds the option parsing and search shared by list, export and preview. TakeSearchOptions pulls
 * the search options out of the arguments. RunSearch turns them into a cache choice and calls
 * SearchCache, which fills MAinModule's image table. The count in the result is read from
 * MAinModule::ImageCount after that call returns.
 */
#include "Search.h"

#include "ChosenCacheSearch.h"
#include "FileList.h"
#include "FolderList.h"
#include "MessageBox.h"

#include <charconv>

namespace cli {

// A slot number in plain decimal digits, or 0 when the text is not one.
long ParseSlot(const std::string& text)
{
    long slot = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, slot);
    // from_chars accepts a leading minus for a signed type, so that case is ruled out by hand.
    // Overflow, text after the digits or empty text also give 0: "12a" and "99999999999999999999"
    // both give 0.
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end)
        return 0;
    return slot;
}

std::optional<std::vector<std::string>> TakeSearchOptions(const std::vector<std::string>& args, SearchOptions& options,
                                                          std::string* problem)
{
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Each option is matched only while it is still unset; a second occurrence falls through
        // to the branch that reports it as given twice.
        if (args[i] == "--by-content" && !options.byContent) {
            options.byContent = true;
        } else if (args[i] == "--cache" && !options.cacheFolder) {
            if (i + 1 >= args.size()) {
                *problem = "--cache needs a folder";
                return std::nullopt;
            }
            // The next argument is taken even when it looks like an option, so "--cache --kinds"
            // names a folder called --kinds.
            options.cacheFolder = args[++i];
        } else if (args[i] == "--kinds" && !options.kinds) {
            if (i + 1 >= args.size()) {
                *problem = "--kinds needs a list of kinds (" + KnownKindOptions() + ", or all)";
                return std::nullopt;
            }
            options.kinds = ParsePictureKinds(args[++i]);
            if (!options.kinds) {
                *problem = "unknown kind in --kinds '" + args[i] + "': the kinds are " + KnownKindOptions() +
                           ", separated by commas, or all";
                return std::nullopt;
            }
        } else if (args[i] == "--by-content" || args[i] == "--cache" || args[i] == "--kinds") {
            *problem = args[i] + " is given twice";
            return std::nullopt;
        } else {
            rest.push_back(args[i]);
        }
    }
    return rest;
}

SearchResult RunSearch(const SearchOptions& options, platform::FolderList& Dir1, platform::FileList& File1)
{
    SearchResult result;
    // Without --cache, result.cache keeps its default value, and that is what gets searched.
    if (options.cacheFolder) {
        std::string why;
        const auto cache = IdentifyCacheFolder(*options.cacheFolder, &why);
        if (!cache) {
            platform::MsgBox(why, platform::vbCritical, "Error");
            result.refused = true;
            return result;
        }
        result.cache = *cache;
    }
    File1.SetPattern("*.bin");
    const auto mode = options.byContent ? MAinModule::SearchMode::ByContent : MAinModule::SearchMode::Automatic;
    result.outcome = SearchCache(result.cache, Dir1, File1, mode, options.kinds.value_or(DefaultPictureKinds));
    result.count = MAinModule::ImageCount;
    return result;
}

} // namespace cli
