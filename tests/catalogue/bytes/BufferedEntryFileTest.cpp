#include "BufferedEntryFile.h"

#include "RegularFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::uint64_t kBuffer = BufferedEntryFile::BufferBytes;

// Every range a reader may ask for gives what the same bytes in memory give:
// ranges in the part read up front, in the part left in the file, across the
// two, at the very end and past it, for files read whole and in two parts.
TEST(BufferedEntryFile, ReadsWhatTheFileHoldsWhereverTheRangeLies)
{
    const testsupport::TempDir temp;
    for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{7}, kBuffer, kBuffer + 1, 5 * kBuffer}) {
        SCOPED_TRACE(size);
        Bytes bytes(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 131 + i / 256);
        const std::string path = temp.File("entry" + std::to_string(size));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        const BufferedEntryFile file(platform::OpenRegularFileNonBlocking(path, platform::LinkPolicy::NoFollow));
        const MemoryByteSource memory(bytes);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(file.Size(), size);

        const std::uint64_t half = kBuffer / 2;
        const std::pair<std::uint64_t, std::uint64_t> ranges[] = {
            {0, 0},         {0, 8},           {3, 4},           {0, half},       {half - 2, 4},
            {half, 100},    {size / 2, 64},   {size - 4, 4},    {size - 24, 24}, {size - half, half},
            {size - half - 1, 2}, {0, size},  {size, 0},        {size, 1},       {size - 1, 2},
            {1, size},      {~std::uint64_t{0}, 2},
        };
        for (const auto& [offset, n] : ranges) {
            SCOPED_TRACE(testing::Message() << offset << " +" << n);
            Bytes fromFile(static_cast<std::size_t>(n), 0xEE), fromMemory(static_cast<std::size_t>(n), 0xEE);
            const bool read = file.ReadAt(offset, fromFile.data(), fromFile.size());
            EXPECT_EQ(read, memory.ReadAt(offset, fromMemory.data(), fromMemory.size()));
            if (read) {
                EXPECT_EQ(fromFile, fromMemory);
            }
        }
    }
}

TEST(BufferedEntryFile, AnEmptyDescriptorGivesAnEmptySource)
{
    const BufferedEntryFile file{platform::UniqueFd()};
    unsigned char byte = 0;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.ReadAt(0, &byte, 0));
}

} // namespace
