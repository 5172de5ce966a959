/*
 * Lists a folder's entries of one kind in a single readdir pass and sorts them by case-folded
 * name. IsWanted takes the kind from d_type, asking fstatat without following links only when the
 * file system leaves it unknown. ListEntries folds each name into one shared key buffer and
 * applies keep, then test. It then sorts a vector of indices so the names come out in folded
 * order, with ties broken by the exact name. UpToNul cuts text at its first NUL.
 */
#include "DirectoryListing.h"

#include "CaseFold.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

bool IsWanted(DIR* dir, const dirent& entry, EntryKind kind)
{
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN) {
        // Some file systems do not say; ask without following a link.
        struct stat st {};
        // A failed stat drops only this entry, not the whole listing.
        if (::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        // Anything that is neither a folder nor a regular file, a link included, stays DT_UNKNOWN
        // and so matches neither kind.
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    return kind == EntryKind::Folder ? type == DT_DIR : type == DT_REG;
}

} // namespace

bool ListEntries(const std::string& folder, EntryKind kind,
                 const std::function<bool(std::string_view folded)>& keep, std::vector<std::string>& names,
                 const EntryTest& test)
{
    names.clear();
    UniqueDir dir(::opendir(folder.c_str()));
    if (!dir)
        return false;

    // The folded keys live in one buffer and the sort moves indices only, so
    // that sorting allocates nothing per comparison.
    std::string keys;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::string> found;
    for (;;) {
        // readdir returns null both at the end and on an error, so errno is cleared first to tell
        // the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return false;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!IsWanted(dir.get(), *entry, kind))
            continue;
        const std::size_t start = keys.size();
        // A rejected name's folded bytes are cut off again below, so keys holds only the keys of
        // kept entries, in the same order as spans.
        AppendFolded(name, keys);
        const std::string_view folded(keys.data() + start, keys.size() - start);
        // test runs only after keep has passed, so its file access is spent only on names that
        // pass the cheaper name check.
        if ((keep && !keep(folded)) || (test && !test(::dirfd(dir.get()), entry->d_name))) {
            keys.resize(start);
            continue;
        }
        spans.emplace_back(start, keys.size() - start);
        found.emplace_back(name);
    }

    std::vector<std::uint32_t> order(found.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto keyOf = [&](std::uint32_t i) { return std::string_view(keys).substr(spans[i].first, spans[i].second); };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int byKey = keyOf(a).compare(keyOf(b));
        // Two names that fold to the same key, such as ones differing only in case, are ordered by
        // their exact bytes. This makes the result independent of readdir's order.
        return byKey != 0 ? byKey < 0 : found[a] < found[b];
    });
    names.reserve(found.size());
    for (const std::uint32_t i : order)
        names.push_back(std::move(found[i]));
    return true;
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

} // namespace platform
