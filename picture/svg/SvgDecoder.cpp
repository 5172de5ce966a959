#include "SvgDecoder.h"

#include "SvgHelper.h"

namespace {

// The helper of this process, looked for once.
struct Helper {
    std::optional<std::string> path;
    std::string problem;  // why it is not there
};

const Helper& InstalledHelper()
{
    static const Helper helper = [] {
        Helper found;
        found.path = FindSvgHelper(&found.problem);
        return found;
    }();
    return helper;
}

// Whether librsvg loads, asked of the helper once for the process, as a
// library of the program's own is loaded once (LoadOnce).
struct Loaded {
    bool loaded = false;
    std::string why;
};

const Loaded& LoadedOnce()
{
    static const Loaded loaded = [] {
        Loaded answer;
        const Helper& helper = InstalledHelper();
        if (!helper.path)
            answer.why = helper.problem;
        else
            answer.loaded = CheckSvgHelper({*helper.path}, &answer.why);
        return answer;
    }();
    return loaded;
}

} // namespace

bool SvgDecoderLoaded(std::string* why)
{
    const Loaded& loaded = LoadedOnce();
    if (!loaded.loaded && why)
        *why = loaded.why;
    return loaded.loaded;
}

bool DecodeSvg(std::span<const unsigned char> bytes, PictureCanvas& canvas)
{
    const Helper& helper = InstalledHelper();
    return helper.path && DecodeSvgIn({*helper.path}, bytes, canvas);
}

std::optional<PictureFacts> ReadSvgFacts(std::span<const unsigned char> bytes)
{
    const Helper& helper = InstalledHelper();
    if (!helper.path)
        return std::nullopt;
    return ReadSvgFactsIn({*helper.path}, bytes);
}
