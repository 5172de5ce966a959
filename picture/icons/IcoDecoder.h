#pragma once
// ICO pictures for the preview (icons), read by a reader of our own: the largest image, a PNG through the PNG preview.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <optional>
#include <span>
#include <string>

// Decodes the largest image of the ICO in bytes into canvas (Begin with its
// size): the largest by area, then by bit count, then the first in the
// directory, each image's size and bit count as its own header says (a
// PNG's IHDR, a bitmap's info header). A PNG image goes through the PNG
// preview; a bitmap is drawn with its AND mask (masked pixels stay black),
// but a 32-bit bitmap with any alpha that is not 0 shows every pixel's own
// colour, as alpha is dropped. False when it is damaged (any image's data
// outside the file or its header unreadable), not an ICO, or past the
// preview's budget (refused before anything is allocated for its pixels).
bool DecodeIco(std::span<const unsigned char> bytes, PictureCanvas& canvas);
// The same, with the reason for a refusal in *why.
bool DecodeIco(std::span<const unsigned char> bytes, PictureCanvas& canvas, std::string* why);

// Its kind, the largest image's size (as DecodeIco chooses it) and the
// number of images; no value when DecodeIco would refuse the directory or an
// image's header.
std::optional<PictureFacts> ReadIcoFacts(std::span<const unsigned char> bytes);
