// Writes the seeds of fuzz_firefox into a folder: small cache2 entry files
// of each metadata version from the fixture writer.
//
//   fuzz_firefox_seeds fuzz/seeds/firefox

#include "FirefoxCacheFixture.h"
#include "SeedFolder.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fx = firefoxfixture;

// A PNG signature followed by the length (13) and the type of an IHDR chunk: just enough for the
// body to look like a picture.
const std::vector<unsigned char> kPicture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// Only the metadata version, key, body and response head are set. Everything else keeps the
// fixture's defaults.
fx::Entry Make(std::uint32_t version, const std::string& key, const std::string& head)
{
    fx::Entry entry;
    entry.version = version;
    entry.key = key;
    entry.body = kPicture;
    entry.responseHead = head;
    return entry;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = seedfolder::FolderArgument(argc, argv);
    if (folder.empty())
        return 2;

    // Version 3 with alt data. The body gets 24 extra bytes past the picture.
    fx::Entry altData = Make(3, fx::Key("http://127.0.0.1:8765/app.js", "a,"), fx::ResponseHead("text/javascript"));
    altData.body.insert(altData.body.end(), 24, 0xC0);
    altData.altData = "1;16,javascript/moz-script";
    // Version 4 with its body cleared, so one seed covers a zero-length body.
    fx::Entry empty = Make(4, ":http://127.0.0.1:8802/gallery/", fx::ResponseHead("text/html"));
    empty.body.clear();

    // A key carrying a partition tag, with a response head that gives status 404 and a charset in
    // the content type.
    const fx::Entry missing =
        Make(4, fx::Key("http://127.0.0.1:8802/img/missing.png", "O^partitionKey=%28http%2C127.0.0.1%29,,x,"),
             fx::ResponseHead("text/html;charset=utf-8", "", "HTTP/1.1 404 Not Found"));

    // Covers metadata versions 1 to 4 in five seeds. WriteSeeds' result is the program's exit
    // status.
    return seedfolder::WriteSeeds(
        folder, {
                    {"v1-tagless", fx::Build(Make(1, "http://x.test/a.png", fx::ResponseHead("image/png")))},
                    {"v2-gzip", fx::Build(Make(2, fx::Key("http://x.test/b.png?v=1", "a,p,"),
                                               fx::ResponseHead("image/png", "gzip")))},
                    {"v3-alt-data", fx::Build(altData)},
                    {"v4-partition-404", fx::Build(missing)},
                    {"v4-empty-body", fx::Build(empty)},
                });
}
