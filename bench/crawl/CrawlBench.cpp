// Times the crawl against find(1) walking the same folders, in the same run.
//
// Two fixture prefixes in a temporary folder: 50,000 empty *.bin files in 100
// sub-folders of Content.IE5, and 500 in 4. Each round times one
// FindCachedImages (registry read, path mapping, both lists, and counting the
// files past slot 500) and one
//   find <Content.IE5> -mindepth 2 -maxdepth 2 -iname '*.bin' >/dev/null
// and the medians are compared. Target: the crawl takes at most twice as long.

#include "FileList.h"
#include "FolderList.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "SamplePrefix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/glintrove-bench-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A prefix whose cache root C:\cache holds Content.IE5 with `folders`
// sub-folders of `filesEach` empty files. Returns the Content.IE5 folder, or
// "" on failure.
std::string MakePrefix(const std::string& prefix, int folders, int filesEach)
{
    std::error_code ec;
    const fs::path root(prefix);
    const fs::path ie5 = root / "drive_c" / "cache" / "Content.IE5";
    fs::create_directories(ie5, ec);
    fs::create_directories(root / "dosdevices", ec);
    fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:", ec);
    if (ec)
        return {};
    std::ofstream(root / "user.reg") << sampleprefix::UserRegText("C:\\cache");
    char name[64];
    for (int f = 0; f < folders; ++f) {
        std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(f) * 2654435761u);
        const fs::path folder = ie5 / name;
        fs::create_directory(folder, ec);
        if (ec)
            return {};
        for (int i = 0; i < filesEach; ++i) {
            std::snprintf(name, sizeof name, "/picture%05d[1].bin", i);
            const std::string path = folder.string() + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                return {};
            ::close(fd);
        }
    }
    return ie5.string();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    double crawl = 0;
    double find = 0;
    int count = 0;
};

bool Measure(const std::string& prefix, const std::string& ie5, int rounds, Figures& figures)
{
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed(boxes);
    const std::string find = "find '" + ie5 + "' -mindepth 2 -maxdepth 2 -iname '*.bin' >/dev/null";

    std::vector<double> crawlTimes, findTimes;
    // Round 0 warms the caches and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        platform::FolderList Dir1;
        platform::FileList File1("*.bin");
        auto start = Clock::now();
        MAinModule::FindCachedImages(Dir1, File1);
        const double crawl = Seconds(Clock::now() - start);

        start = Clock::now();
        const int status = std::system(find.c_str());
        const double found = Seconds(Clock::now() - start);
        if (status != 0) {
            std::fprintf(stderr, "bench_crawl: find failed (%d)\n", status);
            return false;
        }
        if (round > 0) {
            crawlTimes.push_back(crawl);
            findTimes.push_back(found);
        }
    }
    if (boxes.CountTitled("Error") != 0) {
        std::fprintf(stderr, "bench_crawl: the crawl reported: %s\n", boxes.shown.front().prompt.c_str());
        return false;
    }
    figures.crawl = Median(crawlTimes);
    figures.find = Median(findTimes);
    figures.count = MAinModule::ImageCount;
    return true;
}

} // namespace

int main()
{
    TempFolder temp;
    if (temp.Path().empty()) {
        std::fprintf(stderr, "bench_crawl: cannot create a temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    struct Setup {
        const char* name;
        int folders;
        int filesEach;
        int rounds;
    };
    const Setup setups[] = {
        {"50000 files in 100 folders", 100, 500, 9},
        {"500 files in 4 folders", 4, 125, 21},
    };
    bool withinTarget = true;
    for (const Setup& setup : setups) {
        const std::string prefix = temp.Path() + "/" + std::to_string(setup.folders);
        const std::string ie5 = MakePrefix(prefix, setup.folders, setup.filesEach);
        if (ie5.empty()) {
            std::fprintf(stderr, "bench_crawl: cannot build the fixture in %s\n", prefix.c_str());
            return 1;
        }
        Figures figures;
        if (!Measure(prefix, ie5, setup.rounds, figures))
            return 1;
        const double ratio = figures.crawl / figures.find;
        withinTarget = withinTarget && ratio <= 2.0;
        std::printf("%-28s crawl %8.3f ms  find %8.3f ms  ratio %.2f (target <= 2.00; %d slots filled)\n",
                    setup.name, figures.crawl * 1e3, figures.find * 1e3, ratio, figures.count);
    }
    std::printf("%s\n", withinTarget ? "within target" : "OVER TARGET");
    return 0;
}
