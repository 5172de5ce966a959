/*
 * Binds seven giflib decoding functions into the GifFunctions table of one shared LoadedLibrary;
 * LoadGif hands that table out only when loading succeeded, and Gif hands it out without any
 * check.
 */
#include "GifLibrary.h"

#include "SharedLibrary.h"

namespace {

bool Bind(const SharedLibrary& library, GifFunctions& f, std::string* why)
{
    // The && chain stops at the first function that does not bind, so the later fields are not
    // tried.
    return library.Bind(f.close_file, "DGifCloseFile", why) &&
           library.Bind(f.get_extension, "DGifGetExtension", why) &&
           library.Bind(f.get_extension_next, "DGifGetExtensionNext", why) &&
           library.Bind(f.get_image_desc, "DGifGetImageDesc", why) &&
           library.Bind(f.get_line, "DGifGetLine", why) &&
           library.Bind(f.get_record_type, "DGifGetRecordType", why) &&
           library.Bind(f.open, "DGifOpen", why);
}

const LoadedLibrary<GifFunctions>& Library()
{
    return LoadOnce<GifFunctions>("libgif.so.7", "libgif7", Bind);
}

} // namespace

const GifFunctions* LoadGif(std::string* why)
{
    return Library().Get(why);
}

const GifFunctions& Gif()
{
    return Library().functions;
}
