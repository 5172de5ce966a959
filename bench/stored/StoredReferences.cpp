/*
 * Reference readers that measure the bare I/O a stored-cache search performs, with no parsing.
 * ReadEveryFile reads each regular file of a folder once from start to end. ReadScattered makes a
 * fixed, seeded pattern of positioned reads into the blockfile data files. ReadSqliteRows scans
 * every shard with SQLite alone. Small RAII holders close directories, descriptors, databases and
 * statements on every return, so each reader can give back no value at its first failure.
 */
#include "StoredReferences.h"

#include <sqlite3.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace storedbench {
namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

class Fd {
public:
    // A negative descriptor, as from a failed open, is held but never closed.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // With copying deleted there is no implicit move either, which is why ReadScattered keeps each
    // Fd behind a unique_ptr.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// A file: URI that SQLite opens without writing or locking anything.
std::string ImmutableUri(const std::string& path)
{
    std::string uri = "file:";
    for (const char c : path) {
        // These three characters would otherwise start the URI's query, its fragment or an escape.
        // For example, "/a?b" becomes "file:/a%3Fb?mode=ro&immutable=1".
        if (c == '?' || c == '#' || c == '%') {
            static constexpr char hex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0xF];
        } else {
            uri += c;
        }
    }
    return uri + "?mode=ro&immutable=1";
}

} // namespace

std::optional<std::uint64_t> ReadEveryFile(const std::string& folder)
{
    const std::unique_ptr<DIR, FolderCloser> listing(::opendir(folder.c_str()));
    if (!listing)
        return std::nullopt;
    // One 256 KiB buffer is reused for every file; its contents are discarded and only the byte
    // count is kept.
    std::vector<unsigned char> buffer(256 * 1024);
    std::uint64_t total = 0;
    while (const dirent* item = ::readdir(listing.get())) {
        // Only entries the listing reports as regular files are read; directories and links are
        // skipped.
        if (item->d_type != DT_REG)
            continue;
        // Opens relative to the listing's own descriptor, so the name is resolved inside folder.
        const Fd file(::openat(::dirfd(listing.get()), item->d_name, O_RDONLY | O_CLOEXEC));
        if (file.Get() < 0)
            return std::nullopt;
        for (;;) {
            const ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            // Reads continue until read returns 0, so the count reflects what was actually read.
            total += static_cast<std::uint64_t>(got);
        }
    }
    return total;
}

std::optional<std::uint64_t> ReadScattered(const std::string& folder, int entries)
{
    struct Place {
        const char* file;
        std::size_t blockBytes;  // reads start at a block of this size
        std::size_t readBytes;
    };
    // The two data_1 places are opened and drawn separately, giving each entry two independent
    // reads in that file.
    constexpr Place places[] = {{"data_1", 256, 256}, {"data_1", 256, 256}, {"data_0", 36, 36}, {"data_3", 4096, 4096}};
    constexpr off_t kHeaderBytes = 8192;
    std::vector<std::unique_ptr<Fd>> files;
    std::vector<std::uint64_t> blocks;
    for (const Place& place : places) {
        files.push_back(std::make_unique<Fd>(::open((folder + "/" + place.file).c_str(), O_RDONLY | O_CLOEXEC)));
        // A failed open yields size −1, which fails the check below.
        const off_t size = files.back()->Get() < 0 ? -1 : ::lseek(files.back()->Get(), 0, SEEK_END);
        // Each file must hold at least one block past its header, so every modulo below has a
        // non-zero divisor.
        if (size < kHeaderBytes + static_cast<off_t>(place.blockBytes))
            return std::nullopt;
        blocks.push_back(static_cast<std::uint64_t>(size - kHeaderBytes) / place.blockBytes);
    }
    std::vector<unsigned char> buffer(4096);
    // The seed is non-zero, and xorshift never reaches zero from a non-zero state.
    std::uint64_t state = 0x5CA77E2EDu;  // xorshift64
    std::uint64_t reads = 0;
    for (int entry = 0; entry < entries; ++entry) {
        for (std::size_t p = 0; p < std::size(places); ++p) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // Offsets always fall on block boundaries. For data_3 at 8192 + 40960 bytes there are
            // 10 blocks; state % 10 = 3 reads at 8192 + 3 × 4096 = 20480.
            const auto at = kHeaderBytes + static_cast<off_t>((state % blocks[p]) * places[p].blockBytes);
            // A short read counts as failure as well as an error does.
            if (::pread(files[p]->Get(), buffer.data(), places[p].readBytes, at) != static_cast<ssize_t>(places[p].readBytes))
                return std::nullopt;
            ++reads;
        }
    }
    // On success the result is entries × 4.
    return reads;
}

std::optional<std::uint64_t> ReadSqliteRows(const std::string& folder)
{
    // The subquery takes the body's blob with the lowest start, so each row reads one blob however
    // many the body has.
    constexpr const char* rows =
        "SELECT cache_key, head, (SELECT blob FROM blobs WHERE blobs.res_id = resources.res_id ORDER BY start LIMIT 1)"
        " FROM resources";
    std::uint64_t count = 0;
    for (int shard = 0;; ++shard) {
        const std::string path = folder + "/sqldb" + std::to_string(shard);
        if (!std::filesystem::is_regular_file(path))
            return shard == 0 ? std::nullopt : std::optional(count);
        sqlite3* raw = nullptr;
        const int opened = sqlite3_open_v2(ImmutableUri(path).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        // The handle is wrapped before checking opened, so a handle returned alongside an error is
        // closed too.
        const std::unique_ptr<sqlite3, DbCloser> db(raw);
        sqlite3_stmt* statement = nullptr;
        if (opened != SQLITE_OK || sqlite3_prepare_v2(db.get(), rows, -1, &statement, nullptr) != SQLITE_OK)
            return std::nullopt;
        const std::unique_ptr<sqlite3_stmt, Finalizer> query(statement);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(query.get())) == SQLITE_ROW) {
            // Asking for the bytes is what makes SQLite load them.
            for (int column = 0; column < 3; ++column) {
                // A null pointer is accepted only for a NULL column; any other null result ends
                // the scan with no value.
                if (sqlite3_column_blob(query.get(), column) == nullptr && sqlite3_column_type(query.get(), column) != SQLITE_NULL)
                    return std::nullopt;
            }
            ++count;
        }
        // The step loop must end with SQLITE_DONE; any other code means an error.
        if (step != SQLITE_DONE)
            return std::nullopt;
    }
}

} // namespace storedbench
