// Times the search by content against a plain loop over the same folders, in
// the same run.
//
// A fixture prefix whose Content.IE5 holds 100 sub-folders of 500 files each,
// named as Wine names them (no extension), half of them PNG files and half
// web pages. Each round times one FindCachedImages by content (registry read,
// path mapping, sorted lists, a look at every file's first eight bytes, the
// table and the count past slot 500) and one plain loop that lists the same
// folders with readdir and reads the first eight bytes of every file. The
// medians are compared. Target: at most 1.3 times the plain loop.

#include "BenchSupport.h"
#include "FileList.h"
#include "FolderList.h"
#include "MAinModule.h"
#include "PictureSniff.h"
#include "MessageBox.h"
#include "UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

constexpr int Folders = 100;
constexpr int FilesEach = 500;

// The reference: list each sub-folder, read every file's first eight bytes.
int PlainLoop(const std::string& ie5)
{
    int pngs = 0;
    const platform::UniqueDir top(::opendir(ie5.c_str()));
    if (!top)
        return -1;
    while (const dirent* folder = ::readdir(top.get())) {
        if (folder->d_type != DT_DIR || folder->d_name[0] == '.')
            continue;
        const std::string path = ie5 + "/" + folder->d_name;
        const platform::UniqueDir dir(::opendir(path.c_str()));
        if (!dir)
            return -1;
        while (const dirent* file = ::readdir(dir.get())) {
            if (file->d_type != DT_REG)
                continue;
            const platform::UniqueFd fd(::open((path + "/" + file->d_name).c_str(), O_RDONLY | O_CLOEXEC));
            char head[8];
            if (fd && ::read(fd.get(), head, sizeof head) == 8 && std::memcmp(head, PngSignature.data(), 8) == 0)
                ++pngs;
        }
    }
    return pngs;
}

} // namespace

int main()
{
    bench::TempFolder temp;
    const std::string prefix = temp.Path() + "/prefix";
    const std::string png = std::string(PngSignature) + std::string(200, 'p');
    const std::string page = "<!DOCTYPE html><html>" + std::string(200, 'h');
    const auto wineFile = [&](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "picture%05d[%d]", i / 2, i % 2);
        return bench::FixtureFile{name, i % 2 ? page : png};
    };
    const std::string ie5 =
        temp.Path().empty() ? std::string() : bench::MakeCachePrefix(prefix, Folders, FilesEach, wineFile);
    if (ie5.empty()) {
        std::fprintf(stderr, "bench_content: cannot build the fixture: %s\n", std::strerror(errno));
        return 1;
    }
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed(boxes);

    std::vector<double> searchTimes, loopTimes;
    int pngs = 0;
    // Round 0 warms the caches and is not counted.
    for (int round = 0; round <= 9; ++round) {
        platform::FolderList Dir1;
        platform::FileList File1("*.bin");
        auto start = bench::Clock::now();
        MAinModule::FindCachedImages(Dir1, File1, MAinModule::SearchMode::ByContent);
        const double search = bench::Seconds(bench::Clock::now() - start);
        start = bench::Clock::now();
        pngs = PlainLoop(ie5);
        const double loop = bench::Seconds(bench::Clock::now() - start);
        if (round > 0) {
            searchTimes.push_back(search);
            loopTimes.push_back(loop);
        }
    }
    if (pngs != Folders * FilesEach / 2 || MAinModule::ImageCount != MAinModule::MaxImages ||
        boxes.CountTitled("Information") != static_cast<int>(boxes.shown.size())) {
        std::fprintf(stderr, "bench_content: unexpected result (%d PNG files, %d slots, %zu boxes)\n", pngs,
                     MAinModule::ImageCount, boxes.shown.size());
        return 1;
    }
    const double search = bench::Median(searchTimes), loop = bench::Median(loopTimes);
    const double ratio = search / loop;
    std::printf("50000 files in 100 folders, half PNG: search by content %8.2f ms  plain loop %8.2f ms  "
                "ratio %.2f (target <= 1.30)\n",
                search * 1e3, loop * 1e3, ratio);
    std::printf("%s\n", ratio <= 1.3 ? "within target" : "OVER TARGET");
    return 0;
}
