#pragma once
// The kinds of picture a search looks for, their names and the set a user
// asks for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class PictureKind : std::uint8_t { Png, Jpeg, Gif, Webp, Avif, Svg, Ico, Bmp };

inline constexpr int PictureKindCount = 8;

// Every kind, in the order menus and help list them.
inline constexpr PictureKind AllPictureKinds[PictureKindCount] = {
    PictureKind::Png, PictureKind::Jpeg, PictureKind::Gif, PictureKind::Webp,
    PictureKind::Avif, PictureKind::Svg, PictureKind::Ico, PictureKind::Bmp};

// "PNG", "JPEG", "GIF", "WebP", "AVIF", "SVG", "ICO", "BMP": as the user reads it.
std::string_view KindName(PictureKind kind);
// "png", "jpeg", "gif", "webp", "avif", "svg", "ico", "bmp": as --kinds takes it.
std::string_view KindOption(PictureKind kind);
// ".png", ".jpg", ".gif", ".webp", ".avif", ".svg", ".ico", ".bmp": an exported file's.
std::string_view KindExtension(PictureKind kind);

// A set of kinds.
class PictureKinds {
public:
    constexpr PictureKinds() = default;
    static constexpr PictureKinds Of(PictureKind kind) { return PictureKinds(Bit(kind)); }
    static constexpr PictureKinds All() { return PictureKinds((1u << PictureKindCount) - 1); }
    // The set whose bits are mask; bits of no kind are dropped.
    static constexpr PictureKinds FromMask(std::uint32_t mask) { return PictureKinds(mask & All().mask_); }

    constexpr bool Has(PictureKind kind) const { return (mask_ & Bit(kind)) != 0; }
    constexpr bool Empty() const { return mask_ == 0; }
    constexpr bool OnlyPng() const { return mask_ == Bit(PictureKind::Png); }
    constexpr std::uint32_t Mask() const { return mask_; }
    constexpr PictureKinds With(PictureKind kind) const { return PictureKinds(mask_ | Bit(kind)); }
    constexpr PictureKinds Without(PictureKind kind) const { return PictureKinds(mask_ & ~Bit(kind)); }
    constexpr bool operator==(const PictureKinds&) const = default;

private:
    constexpr explicit PictureKinds(std::uint32_t mask) : mask_(mask) {}
    static constexpr std::uint32_t Bit(PictureKind kind) { return 1u << static_cast<unsigned>(kind); }

    std::uint32_t mask_ = 0;
};

// What the search looks for when nobody asks for more: PNG alone.
inline constexpr PictureKinds DefaultPictureKinds = PictureKinds::Of(PictureKind::Png);

// The set a --kinds argument names: kind options separated by commas
// ("png,jpeg"), or "all". No value for an empty list, an empty or unknown
// name.
std::optional<PictureKinds> ParsePictureKinds(std::string_view text);

// "png,jpeg,gif,webp,avif,svg,ico,bmp": the names ParsePictureKinds knows.
std::string KnownKindOptions();

// The options of the set, comma-separated, as ParsePictureKinds reads them back.
std::string PictureKindsText(PictureKinds kinds);
