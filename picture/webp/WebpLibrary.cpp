/*
 * Binds the exports of libwebp and libwebpdemux into two function tables, each library loaded once
 * through LoadOnce. LoadWebp and LoadWebpDemux report whether loading and binding succeeded; Webp
 * and WebpDemux then hand out the tables directly.
 */
#include "WebpLibrary.h"

#include "SharedLibrary.h"

namespace {

bool BindWebp(const SharedLibrary& library, WebpFunctions& f, std::string* why)
{
    // The && chain stops at the first export that cannot be bound, so *why describes that one and
    // the later binds are not tried.
    return library.Bind(f.decode, "WebPDecode", why) &&
           library.Bind(f.get_features, "WebPGetFeaturesInternal", why) &&
           library.Bind(f.init_decoder_config, "WebPInitDecoderConfigInternal", why);
}

bool BindDemux(const SharedLibrary& library, WebpDemuxFunctions& f, std::string* why)
{
    return library.Bind(f.delete_demuxer, "WebPDemuxDelete", why) &&
           library.Bind(f.demux, "WebPDemuxInternal", why) &&
           library.Bind(f.get_frame, "WebPDemuxGetFrame", why) &&
           library.Bind(f.get_info, "WebPDemuxGetI", why) &&
           library.Bind(f.release_iterator, "WebPDemuxReleaseIterator", why);
}

const LoadedLibrary<WebpFunctions>& Library()
{
    return LoadOnce<WebpFunctions>("libwebp.so.7", "libwebp7", BindWebp);
}

const LoadedLibrary<WebpDemuxFunctions>& DemuxLibrary()
{
    return LoadOnce<WebpDemuxFunctions>("libwebpdemux.so.2", "libwebpdemux2", BindDemux);
}

} // namespace

const WebpFunctions* LoadWebp(std::string* why)
{
    return Library().Get(why);
}

const WebpDemuxFunctions* LoadWebpDemux(std::string* why)
{
    return DemuxLibrary().Get(why);
}

const WebpFunctions& Webp()
{
    // Reads the table without checking the load, which is why callers must first have had a
    // successful LoadWebp.
    return Library().functions;
}

const WebpDemuxFunctions& WebpDemux()
{
    return DemuxLibrary().functions;
}
