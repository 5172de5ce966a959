#pragma once
// libwebp and its demuxer, loaded the first time a WebP is decoded: a list,
// an export or a start of the window decodes nothing and need not load them.
// The demuxer is loaded only for an animation, whose first frame it finds.
// Their headers give the types and constants; the functions are called
// through Webp() and WebpDemux().

#include <webp/decode.h>
#include <webp/demux.h>

#include <string>

// libwebp's inline helpers (WebPGetFeatures, WebPInitDecoderConfig,
// WebPDemux) call these *Internal functions with the header's ABI version.
struct WebpFunctions {
    decltype(&WebPDecode) decode = nullptr;
    decltype(&WebPGetFeaturesInternal) get_features = nullptr;
    decltype(&WebPInitDecoderConfigInternal) init_decoder_config = nullptr;
};

struct WebpDemuxFunctions {
    decltype(&WebPDemuxDelete) delete_demuxer = nullptr;
    decltype(&WebPDemuxInternal) demux = nullptr;
    decltype(&WebPDemuxGetFrame) get_frame = nullptr;
    decltype(&WebPDemuxGetI) get_info = nullptr;
    decltype(&WebPDemuxReleaseIterator) release_iterator = nullptr;
};

// Loads libwebp once for the process; null, with *why naming the Debian
// package to install, when it cannot be loaded.
const WebpFunctions* LoadWebp(std::string* why = nullptr);
// The same for libwebpdemux.
const WebpDemuxFunctions* LoadWebpDemux(std::string* why = nullptr);

// The loaded functions: only for code reached through a successful load.
const WebpFunctions& Webp();
const WebpDemuxFunctions& WebpDemux();
