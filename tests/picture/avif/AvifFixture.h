#pragma once
// AVIF containers for the AVIF decoder's tests: the items of a still AVIF read
// from its boxes, and a still AVIF written from items, so that the sample's
// AV1 data can be put in containers it does not come in (grids, premultiplied
// colour, sizes that lie). Both know only what the sample's files and the
// fixtures use: 32-bit box sizes, iloc version 0 with one extent an item.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace aviffixture {

using Bytes = std::vector<unsigned char>;

inline std::uint32_t Be32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
           b.at(at + 3);
}
inline std::uint32_t Be16(const Bytes& b, std::size_t at) { return std::uint32_t{b.at(at)} << 8 | b.at(at + 1); }

inline void Put16(Bytes& out, std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
inline void Put32(Bytes& out, std::uint32_t v)
{
    out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

inline Bytes Box(const char* type, const Bytes& body)
{
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(body.size() + 8));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
// A full box: version and flags, then the body.
inline Bytes FullBox(const char* type, std::uint8_t version, const Bytes& body)
{
    Bytes withHeader{version, 0, 0, 0};
    withHeader.insert(withHeader.end(), body.begin(), body.end());
    return Box(type, withHeader);
}
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Item {
    std::uint32_t id = 0;
    std::string type;           // "av01", "grid"
    Bytes data;
    std::vector<Bytes> properties;  // whole boxes (ispe, pixi, av1C, colr, auxC)
};
struct Link {
    std::string type;  // an iref's: "dimg", "auxl", "prem"
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

// The children of the box whose body is b[begin, end): type and [body, end).
inline std::multimap<std::string, std::pair<std::size_t, std::size_t>> Children(const Bytes& b, std::size_t begin,
                                                                         std::size_t end)
{
    std::multimap<std::string, std::pair<std::size_t, std::size_t>> boxes;
    while (begin + 8 <= end) {
        const std::size_t size = Be32(b, begin);
        if (size < 8 || size > end - begin)
            break;
        boxes.emplace(std::string(b.begin() + static_cast<long>(begin) + 4, b.begin() + static_cast<long>(begin) + 8),
                      std::pair{begin + 8, begin + size});
        begin += size;
    }
    return boxes;
}

// The items of a still AVIF of the sample, with their data and properties.
inline std::map<std::uint32_t, Item> ReadItems(const Bytes& file)
{
    std::map<std::uint32_t, Item> items;
    const auto top = Children(file, 0, file.size());
    const auto [metaBody, metaEnd] = top.find("meta")->second;
    const auto meta = Children(file, metaBody + 4, metaEnd);

    const std::size_t iloc = meta.find("iloc")->second.first;
    EXPECT_EQ(file[iloc + 4], 0x44) << "4-byte offsets and lengths";
    for (std::uint32_t i = 0, count = Be16(file, iloc + 6); i < count; ++i) {
        const std::size_t at = iloc + 8 + i * 14;
        Item& item = items[Be16(file, at)];
        item.id = Be16(file, at);
        item.type = "av01";
        const std::uint32_t offset = Be32(file, at + 6);
        item.data.assign(file.begin() + offset, file.begin() + offset + Be32(file, at + 10));
    }
    const auto [iprpBody, iprpEnd] = meta.find("iprp")->second;
    const auto iprp = Children(file, iprpBody, iprpEnd);
    std::vector<Bytes> properties;
    const auto [ipcoBody, ipcoEnd] = iprp.find("ipco")->second;
    for (std::size_t at = ipcoBody; at < ipcoEnd; at += Be32(file, at))
        properties.emplace_back(file.begin() + static_cast<long>(at),
                                file.begin() + static_cast<long>(at + Be32(file, at)));
    std::size_t at = iprp.find("ipma")->second.first + 4;  // past version and flags
    const std::uint32_t count = Be32(file, at);
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        Item& item = items[Be16(file, at)];
        const std::uint32_t associations = file[at + 2];
        for (std::uint32_t a = 0; a < associations; ++a)
            item.properties.push_back(properties.at((file[at + 3 + a] & 0x7F) - 1u));
        at += 3 + associations;
    }
    return items;
}

inline Bytes Ispe(std::uint32_t width, std::uint32_t height)
{
    Bytes body;
    Put32(body, width);
    Put32(body, height);
    return FullBox("ispe", 0, body);
}

// A still AVIF: ftyp, meta (the primary item, every item's place in mdat,
// their types, references and properties), then mdat.
inline Bytes WriteAvif(std::uint32_t primary, const std::vector<Item>& items, const std::vector<Link>& references)
{
    const Bytes ftyp =
        Box("ftyp", {'a', 'v', 'i', 'f', 0, 0, 0, 0, 'a', 'v', 'i', 'f', 'm', 'i', 'f', '1', 'm', 'i', 'a', 'f'});
    const auto meta = [&](std::uint32_t dataStart) {
        Bytes iloc{0x44, 0x00}, iinf, iref, ipco, ipma;
        Put16(iloc, static_cast<std::uint32_t>(items.size()));
        Put16(iinf, static_cast<std::uint32_t>(items.size()));
        Put32(ipma, static_cast<std::uint32_t>(items.size()));
        // Items with the same data share it, and the same property is listed once.
        std::map<Bytes, std::uint32_t> offsets, propertyIndex;
        std::uint32_t end = dataStart;
        for (const Item& item : items) {
            const auto [place, added] = offsets.try_emplace(item.data, end);
            end += added ? static_cast<std::uint32_t>(item.data.size()) : 0;
            Put16(iloc, item.id);
            Put16(iloc, 0);  // this file
            Put16(iloc, 1);  // one extent
            Put32(iloc, place->second);
            Put32(iloc, static_cast<std::uint32_t>(item.data.size()));
            Bytes infe;
            Put16(infe, item.id);
            Put16(infe, 0);
            infe.insert(infe.end(), item.type.begin(), item.type.end());
            infe.push_back(0);
            iinf = Cat({iinf, FullBox("infe", 2, infe)});
            Put16(ipma, item.id);
            ipma.push_back(static_cast<std::uint8_t>(item.properties.size()));
            for (const Bytes& property : item.properties) {
                const auto [index, added] =
                    propertyIndex.try_emplace(property, static_cast<std::uint32_t>(propertyIndex.size() + 1));
                if (added)
                    ipco = Cat({ipco, property});
                ipma.push_back(static_cast<std::uint8_t>(0x80 | index->second));
            }
        }
        for (const Link& r : references) {
            Bytes one;
            Put16(one, r.from);
            Put16(one, static_cast<std::uint32_t>(r.to.size()));
            for (std::uint32_t to : r.to)
                Put16(one, to);
            iref = Cat({iref, Box(r.type.c_str(), one)});
        }
        Bytes pitm;
        Put16(pitm, primary);
        const Bytes hdlr = FullBox("hdlr", 0, {0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return FullBox("meta", 0,
                       Cat({hdlr, FullBox("pitm", 0, pitm), FullBox("iloc", 0, iloc), FullBox("iinf", 0, iinf),
                            references.empty() ? Bytes{} : FullBox("iref", 0, iref),
                            Box("iprp", Cat({Box("ipco", ipco), FullBox("ipma", 0, ipma)}))}));
    };
    // The data's offsets depend only on the size of meta, which they do not change.
    const std::uint32_t dataStart = static_cast<std::uint32_t>(ftyp.size() + meta(0).size() + 8);
    Bytes mdat;
    std::map<Bytes, bool> written;
    for (const Item& item : items) {
        if (written.try_emplace(item.data, true).second)
            mdat.insert(mdat.end(), item.data.begin(), item.data.end());
    }
    return Cat({ftyp, meta(dataStart), Box("mdat", mdat)});
}

// A grid of columns x rows cells declaring width x height, each cell the
// given image: an item of its own (libavif wants as many items as cells), all
// on the same data.
inline Bytes Grid(const Item& tile, std::uint32_t columns, std::uint32_t rows, std::uint32_t width,
                  std::uint32_t height)
{
    Item grid{1, "grid", {0, 0, static_cast<std::uint8_t>(rows - 1), static_cast<std::uint8_t>(columns - 1)}, {}};
    Put16(grid.data, width);
    Put16(grid.data, height);
    grid.properties = {Ispe(width, height)};
    // The cells' properties but their size and coding.
    for (const Bytes& p : tile.properties) {
        const std::string type(p.begin() + 4, p.begin() + 8);
        if (type != "ispe" && type != "av1C")
            grid.properties.push_back(p);
    }
    std::vector<Item> items{grid};
    Link cells{"dimg", 1, {}};
    for (std::uint32_t i = 0; i < columns * rows; ++i) {
        Item cell = tile;
        cell.id = 2 + i;
        items.push_back(cell);
        cells.to.push_back(cell.id);
    }
    return WriteAvif(1, items, {cells});
}

// The sample's picture with its ispe (the size its container declares) replaced.
inline Bytes WithDeclaredSize(Bytes file, std::uint32_t width, std::uint32_t height)
{
    const auto at = std::search(file.begin(), file.end(), std::begin("ispe"), std::end("ispe") - 1) - file.begin();
    for (int i = 0; i < 4; ++i) {
        file.at(static_cast<std::size_t>(at) + 8 + static_cast<std::size_t>(i)) = std::uint8_t(width >> (24 - 8 * i));
        file.at(static_cast<std::size_t>(at) + 12 + static_cast<std::size_t>(i)) = std::uint8_t(height >> (24 - 8 * i));
    }
    return file;
}

} // namespace aviffixture
