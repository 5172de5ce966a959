/*
 * Binds the Brotli and zstd decoder functions from shared libraries through LoadOnce, each library
 * named with a second identifying string. DecoderLoaded is the call that triggers loading and
 * reports any failure through why. Brotli() and Zstd() then hand out the bound function tables.
 */
#include "EncodingLibraries.h"

#include "SharedLibrary.h"

namespace {

// The && chain stops at the first symbol that fails to bind, so why describes that symbol and the
// later members stay unbound.
bool BindBrotli(const SharedLibrary& library, BrotliFunctions& f, std::string* why)
{
    return library.Bind(f.CreateInstance, "BrotliDecoderCreateInstance", why) &&
           library.Bind(f.DecompressStream, "BrotliDecoderDecompressStream", why) &&
           library.Bind(f.DestroyInstance, "BrotliDecoderDestroyInstance", why);
}

bool BindZstd(const SharedLibrary& library, ZstdFunctions& f, std::string* why)
{
    return library.Bind(f.createDCtx, "ZSTD_createDCtx", why) &&
           library.Bind(f.DCtx_setParameter, "ZSTD_DCtx_setParameter", why) &&
           library.Bind(f.decompressStream, "ZSTD_decompressStream", why) &&
           library.Bind(f.freeDCtx, "ZSTD_freeDCtx", why) && library.Bind(f.isError, "ZSTD_isError", why);
}

const LoadedLibrary<BrotliFunctions>& BrotliLibrary()
{
    return LoadOnce<BrotliFunctions>("libbrotlidec.so.1", "libbrotli1", BindBrotli);
}

const LoadedLibrary<ZstdFunctions>& ZstdLibrary()
{
    return LoadOnce<ZstdFunctions>("libzstd.so.1", "libzstd1", BindZstd);
}

} // namespace

namespace ContentDecoding {

// Only Brotli and zstd depend on loaded libraries, so every other encoding, Unsupported included,
// returns true here and leaves its handling to MakeDecoder.
bool DecoderLoaded(Encoding encoding, std::string* why)
{
    switch (encoding) {
    case Encoding::Brotli:
        return BrotliLibrary().Get(why) != nullptr;
    case Encoding::Zstd:
        return ZstdLibrary().Get(why) != nullptr;
    case Encoding::Identity:
    case Encoding::Gzip:
    case Encoding::Deflate:
    case Encoding::Unsupported:
        break;
    }
    return true;
}

} // namespace ContentDecoding

const BrotliFunctions& Brotli()
{
    return BrotliLibrary().functions;
}

const ZstdFunctions& Zstd()
{
    return ZstdLibrary().functions;
}
