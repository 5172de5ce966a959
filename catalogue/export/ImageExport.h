#pragma once
// Copies the ticked entries of the image list out of the cache, each named
// after the cached file with its last three characters replaced by "png"
// (a file found by its content: its name and ".png"); a picture of another
// kind takes its kind's extension in place of "png". An entry of a
// browser's cache is saved as its body, its Content-Encoding undone, named
// from its address (ExportNameOfAddress). The window's folder dialog and the
// command-line tool share this.

#include "PictureKind.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ImageExport {

struct ExportFailure {
    std::int32_t position = 0;  // list position, counted from 0
    std::string fileName;       // the cached file's name (empty when the slot was out of range)
    std::string destination;    // empty when no destination could be formed
    std::string reason;
};

struct ExportResult {
    std::string folder;               // the folder the copies went to
    std::vector<std::string> copied;  // destinations written, in the order of copying
    // Entries not copied because a file of the same name and the same bytes
    // was already written by this export (list positions, from 0).
    std::vector<std::int32_t> skipped;
    std::vector<ExportFailure> failures;
    bool Succeeded() const { return failures.empty(); }
};

// folder, the separator, fileName less its last three characters, "png" (or
// the extension of the picture's kind, without its dot). The separator is
// added even when the folder already ends in one. No value when fileName has
// fewer than three characters.
std::optional<std::string> ExportDestination(std::string_view folder, std::string_view fileName,
                                             PictureKind kind = PictureKind::Png);

// The destination of a record: ExportDestination for a file found by its
// name; folder, the separator, fileName and ".png" (or the kind's extension)
// for one found by its content (Wine's cache names carry no extension to
// replace).
std::optional<std::string> ExportDestination(std::string_view folder, std::string_view fileName, bool foundByContent,
                                             PictureKind kind = PictureKind::Png);

// The destination with " (number)" put before its ".png" or other picture
// extension (or before the final "png" of a name without the dot).
std::string NumberedDestination(const std::string& destination, int number);

// ticked[i] is the check mark of list position i, which stands for slot i + 1
// of the image table. Copies every ticked entry in rising position into
// folder, replacing files of the same name that were there before. Within one
// export no picture is lost to a name clash: an entry whose destination this
// export already wrote is skipped when its bytes equal that file, and
// otherwise saved as "<name> (2).png", "<name> (3).png", ... (the first of
// them this export has not written, skipped likewise when one on the way
// holds the same bytes), numbering the distinct pictures of that name in list
// order. Names that differ only in case clash too, so that a folder that folds
// case loses nothing either. A failed copy does not stop the others. Shows
// the hourglass while it runs. Shows no message.
ExportResult ExportImages(const std::vector<bool>& ticked, const std::string& folder);

// Tells the user how the export went: "Images copied successfully!" when
// every copy was made, otherwise one error box naming each entry that failed
// and why (at most maxNamed of them, then how many more). True on success.
bool ReportExport(const ExportResult& result,
                  std::size_t maxNamed = std::numeric_limits<std::size_t>::max());

// The text of the error box for a failed export.
std::string FailureText(const ExportResult& result,
                        std::size_t maxNamed = std::numeric_limits<std::size_t>::max());

} // namespace ImageExport
