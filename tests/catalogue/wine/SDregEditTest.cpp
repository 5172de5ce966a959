/*
 * Tests SDregEdit::GetRegistryValue, which opens a key, queries one value into a 255-byte buffer
 * of blanks, closes the key and returns the whole buffer, or returns "" after an Error box.
 * CountingRegistry records each registry call by function name and argument, against a user.reg
 * that the Wine prefix fixture writes. ScriptedRegistry checks what the reader passes to the query
 * and answers with fixed bytes. A key path or value name longer than 255 characters is refused
 * before any registry call.
 */
#include "SDregEdit.h"

#include "CountingRegistry.h"
#include "MessageBox.h"
#include "WinePrefixFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using platform::RecordingMessageBox;
using testsupport::CountingRegistry;

// Written without a leading backslash; the error prompts add one.
const std::string ShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string Repeat(const std::string& unit, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// The result for a stored string: its bytes, a NUL, blanks up to 255.
std::string Buffer(const std::string& stored)
{
    // For example, "C:\Cache" is 8 bytes, plus a NUL makes 9, plus 246 blanks makes 255.
    std::string expected = stored;
    expected += '\0';
    expected.resize(SDregEdit::BufferSize, ' ');
    return expected;
}

// Each test reads HKEY_CURRENT_USER through the counting registry, with every box recorded.
class GetRegistryValueTest : public ::testing::Test {
protected:
    std::string Read(const std::string& keyPath, const std::string& valueName)
    {
        return SDregEdit::GetRegistryValue(platform::HKEY_CURRENT_USER, keyPath, valueName);
    }

    testsupport::WinePrefixFixture prefix;
    CountingRegistry registry;
    platform::ScopedRegistry installedRegistry{registry};
    RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installedBoxes{boxes};
};

// The limit counts characters, so 255 copies of a two-byte character (510 bytes) are still looked
// up. A name refused by length makes no call and shows no box. Every name that is looked up is
// missing from the prefix, so each read returns "" and shows one box.
TEST_F(GetRegistryValueTest, NamesLongerThan255CharactersAreNotLookedUp)
{
    prefix.SetCacheValue("C:\\cache");
    // Characters, not bytes: "é" takes two bytes in UTF-8.
    struct Case {
        std::string keyPath;
        std::string valueName;
        bool lookedUp;
    };
    const Case cases[] = {
        {Repeat("k", 255), "Cache", true},
        {Repeat("k", 256), "Cache", false},
        {Repeat("\xC3\xA9", 255), "Cache", true},
        {Repeat("\xC3\xA9", 256), "Cache", false},
        {ShellFolders, Repeat("v", 255), true},
        {ShellFolders, Repeat("v", 256), false},
        {ShellFolders, Repeat("\xC3\xA9", 256), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyPath.size()) + "-byte key path, " + std::to_string(c.valueName.size()) +
                     "-byte value name");
        registry.calls.clear();
        boxes.shown.clear();
        EXPECT_EQ(Read(c.keyPath, c.valueName), "");
        if (c.lookedUp) {
            ASSERT_FALSE(registry.calls.empty());
            // The first call opens the key by its full path.
            EXPECT_EQ(registry.calls[0].argument, c.keyPath);
            EXPECT_EQ(boxes.shown.size(), 1u);
        } else {
            EXPECT_TRUE(registry.calls.empty());
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
}

// The key never opened, so there is nothing to close. The box has style 48 and names the key with
// a leading backslash.
TEST_F(GetRegistryValueTest, MissingKeyIsReportedWithoutAClose)
{
    prefix.WriteUserReg("WINE REGISTRY Version 2\n\n[Software\\\\Other] 1700000000\n\"Cache\"=\"C:\\\\x\"\n");
    EXPECT_EQ(Read(ShellFolders, "Cache"), "");
    EXPECT_EQ(registry.Functions(), std::vector<std::string>{"RegOpenKeyA"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (RecordingMessageBox::Entry{"Could not open the key: \\" + ShellFolders, 48, "Error"}));
}

// The key is closed exactly once even though the value is missing; this box has style 0 and also
// names the value.
TEST_F(GetRegistryValueTest, MissingValueOpensAndClosesTheKeyOnce)
{
    prefix.WriteUserReg("WINE REGISTRY Version 2\n\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer"
                        "\\\\Shell Folders] 1700000000\n\"Desktop\"=\"C:\\\\d\"\n");
    EXPECT_EQ(Read(ShellFolders, "Cache"), "");
    EXPECT_EQ(registry.Functions(), (std::vector<std::string>{"RegOpenKeyA", "RegQueryValueExA", "RegCloseKey"}));
    EXPECT_EQ(registry.calls[1].argument, "Cache");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (RecordingMessageBox::Entry{"Could not read the value of: \\" + ShellFolders + "\\Cache", 0, "Error"}));
}

// A 254-byte value plus its NUL fills all 255 bytes and leaves no blank. A 255-byte value would
// need 256, so the read fails; the key is still closed and "" comes back with one box.
TEST_F(GetRegistryValueTest, ReturnsTheWholeBufferOrNothing)
{
    struct Case {
        std::string stored;
        std::optional<std::string> result;  // none: the read fails
    };
    const Case cases[] = {
        {"C:\\Cache", Buffer("C:\\Cache")},
        {"", Buffer("")},
        {"C:\\Cach\xC3\xA9", Buffer("C:\\Cach\xC3\xA9")},  // 9 bytes in UTF-8
        {Repeat("a", 254), Repeat("a", 254) + std::string(1, '\0')},
        {Repeat("a", 255), std::nullopt},  // 256 bytes with its NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.size()) + "-byte value");
        prefix.SetCacheValue(c.stored);
        registry.calls.clear();
        boxes.shown.clear();
        const std::string result = Read(ShellFolders, "Cache");
        EXPECT_EQ(registry.Functions(), (std::vector<std::string>{"RegOpenKeyA", "RegQueryValueExA", "RegCloseKey"}));
        if (c.result) {
            // Each successful read returns exactly 255 bytes, whatever the stored length.
            EXPECT_EQ(result.size(), 255u);
            EXPECT_EQ(result, *c.result);
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            EXPECT_EQ(result, "");
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].prompt, "Could not read the value of: \\" + ShellFolders + "\\Cache");
        }
    }
}

// A registry that checks what the reader hands to the query and answers with
// fixed bytes, whatever their type.
class ScriptedRegistry final : public platform::RegistryApi {
public:
    // A fixed handle, so the test can check that the same one reaches the query and the close.
    std::int32_t RegOpenKeyA(platform::HKEY, const char*, platform::HKEY* result) override
    {
        *result = 0x1234;
        return platform::ERROR_SUCCESS;
    }
    std::int32_t RegQueryValueExA(platform::HKEY key, const char*, std::uint32_t* reserved, std::uint32_t* type,
                                  std::uint8_t* data, std::uint32_t* size) override
    {
        queriedKey = key;
        // Either a null pointer or a zero value counts as a zero reserved field.
        reservedWasZero = reserved == nullptr || *reserved == 0;
        typeIn = *type;
        sizeIn = *size;
        // The incoming buffer is copied for its full stated size, to check that every byte of it
        // was blank.
        bufferIn.assign(reinterpret_cast<const char*>(data), *size);
        // Writes the answer whatever type was asked for, and reports REG_DWORD, to show what the
        // reader does with a value that is not a string.
        std::memcpy(data, answer.data(), answer.size());
        *type = platform::REG_DWORD;
        *size = static_cast<std::uint32_t>(answer.size());
        return platform::ERROR_SUCCESS;
    }
    std::int32_t RegCloseKey(platform::HKEY key) override
    {
        closedKey = key;
        return platform::ERROR_SUCCESS;
    }

    std::string answer;
    platform::HKEY queriedKey = 0, closedKey = 0;
    bool reservedWasZero = false;
    std::uint32_t typeIn = 0, sizeIn = 0;
    std::string bufferIn;
};

// The reader asks for REG_SZ into 255 blanks and then ignores the type it gets back. The result is
// the 4 answer bytes followed by the 251 blanks never overwritten: 255 bytes, with no NUL added.
TEST(GetRegistryValue, QueriesABlankBufferAndReturnsRawBytes)
{
    ScriptedRegistry registry;
    registry.answer = std::string("\x2A\0\0\0", 4);  // a DWORD, not a string
    platform::ScopedRegistry installed(registry);
    RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installedBoxes(boxes);

    const std::string result = SDregEdit::GetRegistryValue(platform::HKEY_CURRENT_USER, ShellFolders, "Cache");

    EXPECT_TRUE(registry.reservedWasZero);
    EXPECT_EQ(registry.typeIn, platform::REG_SZ);
    EXPECT_EQ(registry.sizeIn, 255u);
    EXPECT_EQ(registry.bufferIn, std::string(255, ' '));
    EXPECT_EQ(registry.queriedKey, 0x1234u);
    EXPECT_EQ(registry.closedKey, 0x1234u);
    EXPECT_EQ(result, std::string("\x2A\0\0\0", 4) + std::string(251, ' '));
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
