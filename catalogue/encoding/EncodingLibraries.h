#pragma once
// Brotli's and zstd's decoders, loaded the first time a body sent in their
// encoding is decoded: most searches meet none, and no run pays for loading
// them before. Their headers give the types; the functions are called
// through Brotli() and Zstd(); ContentDecoding::DecoderLoaded loads them.

#include "ContentDecoding.h"

#include <brotli/decode.h>
#include <zstd.h>

#include <string>

struct BrotliFunctions {
    decltype(&BrotliDecoderCreateInstance) CreateInstance = nullptr;
    decltype(&BrotliDecoderDecompressStream) DecompressStream = nullptr;
    decltype(&BrotliDecoderDestroyInstance) DestroyInstance = nullptr;
};

struct ZstdFunctions {
    decltype(&ZSTD_createDCtx) createDCtx = nullptr;
    decltype(&ZSTD_DCtx_setParameter) DCtx_setParameter = nullptr;
    decltype(&ZSTD_decompressStream) decompressStream = nullptr;
    decltype(&ZSTD_freeDCtx) freeDCtx = nullptr;
    decltype(&ZSTD_isError) isError = nullptr;
};

// The loaded functions: only for code reached through a successful DecoderLoaded().
const BrotliFunctions& Brotli();
const ZstdFunctions& Zstd();
