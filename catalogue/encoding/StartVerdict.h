#pragma once
// What the first bytes of a compressed body show, without decompressing it,
// of how its decompressed form starts. Looking for a picture's signature among
// thousands of compressed scripts and pages, the decoders would set up their
// whole state and, for zstd, decode a block of up to 128 KiB before handing
// on a first byte; most such bodies show at once that they cannot begin so.
//
// Exact in one direction only: Differs means that decoding the body would not
// give the bytes asked about (or would fail before giving them); Undecided
// means nothing, and the caller decodes the body to know. Anything unusual or
// cut short is Undecided.

enum class StartVerdict { Differs, Undecided };
