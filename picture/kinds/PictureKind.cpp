/*
 * Maps each kind to its display name, option name and exported extension through one table indexed
 * by the enum's value. Also converts between a comma-separated option list and a kind set.
 */
#include "PictureKind.h"

#include <array>

namespace {

struct KindNames {
    std::string_view name;
    std::string_view option;
    std::string_view extension;
};

// Rows must follow the enum's order, because NamesOf indexes this array by the kind's underlying
// value.
constexpr std::array<KindNames, PictureKindCount> kNames = {{
    {"PNG", "png", ".png"},
    {"JPEG", "jpeg", ".jpg"},
    {"GIF", "gif", ".gif"},
    {"WebP", "webp", ".webp"},
    {"AVIF", "avif", ".avif"},
    {"SVG", "svg", ".svg"},
    {"ICO", "ico", ".ico"},
    {"BMP", "bmp", ".bmp"},
}};

const KindNames& NamesOf(PictureKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

} // namespace

std::string_view KindName(PictureKind kind) { return NamesOf(kind).name; }
std::string_view KindOption(PictureKind kind) { return NamesOf(kind).option; }
std::string_view KindExtension(PictureKind kind) { return NamesOf(kind).extension; }

// Each pass reads the text up to the next comma; substr(0, npos) takes the rest, so the last name
// is read the same way. For example "png,gif" adds PNG, then GIF, then returns. Both "png," (empty
// last name) and "" fail. "all" counts only as the whole text.
std::optional<PictureKinds> ParsePictureKinds(std::string_view text)
{
    if (text == "all")
        return PictureKinds::All();
    PictureKinds kinds;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        bool known = false;
        for (const PictureKind kind : AllPictureKinds) {
            if (name == KindOption(kind)) {
                kinds = kinds.With(kind);
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
        if (comma == std::string_view::npos)
            return kinds;
        text.remove_prefix(comma + 1);
    }
}

std::string KnownKindOptions() { return PictureKindsText(PictureKinds::All()); }

// Kinds come out in AllPictureKinds order, not the order they were asked for: the set parsed from
// "gif,png" prints as "png,gif". An empty set gives an empty string.
std::string PictureKindsText(PictureKinds kinds)
{
    std::string text;
    for (const PictureKind kind : AllPictureKinds) {
        if (!kinds.Has(kind))
            continue;
        if (!text.empty())
            text += ',';
        text += KindOption(kind);
    }
    return text;
}
