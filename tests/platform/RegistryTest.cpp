/*
 * Exercises a registry reader that answers RegOpenKeyA, RegQueryValueExA and RegCloseKey from the
 * user.reg and system.reg files of the Wine prefix. The fixture points WINEPREFIX at a scratch
 * folder before MakeWineRegistry runs and writes user.reg with its header. It queries the way the
 * catalogue does, into a 255-byte buffer of blanks, so each test can see which bytes a call wrote.
 * The tests fix name matching, how buffers are filled or refused, which handles are rejected, when
 * the file is read and which files are refused. Two more cover where the prefix comes from and how
 * ScopedRegistry swaps the service.
 */
#include "Registry.h"
#include "WinePaths.h"
#include "WineRegistryFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace platform;
using namespace std::string_literals;
using testfiles::ScopedEnv;
using testfiles::TempDir;
using testfiles::WriteFile;

namespace {

const char* const ShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class RegistryTest : public ::testing::Test {
protected:
    // Members are built in declaration order, prefix_ then env_ then registry_, so WINEPREFIX
    // already names the scratch folder when MakeWineRegistry is called.
    RegistryTest() : env_("WINEPREFIX", prefix_.str()) {}

    // The file needs this header line; without it an open fails with ERROR_BADDB, as
    // AMissingOrBrokenFileOpensNothing shows.
    void WriteUserReg(const std::string& body) { WriteFile(prefix_ / "user.reg", "WINE REGISTRY Version 2\n" + body); }

    HKEY Open(const char* subKey, HKEY root = HKEY_CURRENT_USER)
    {
        HKEY key = 0xdeadu;
        EXPECT_EQ(registry_->RegOpenKeyA(root, subKey, &key), ERROR_SUCCESS) << (subKey ? subKey : "(null)");
        EXPECT_NE(key, 0u);
        return key;
    }

    // Queries into a 255-byte buffer of blanks, as the catalogue does.
    struct Result {
        std::int32_t status;
        std::uint32_t type;
        std::uint32_t size;
        std::array<std::uint8_t, 255> buffer;
        // The first n bytes as written, NULs and untouched blanks included, so a check sees
        // exactly where the value ends.
        std::string Text(std::size_t n) const { return std::string(buffer.begin(), buffer.begin() + n); }
    };
    // Type starts as REG_SZ and size as the 255-byte capacity; afterwards they hold what the call
    // reported.
    Result Query(HKEY key, const char* name)
    {
        Result r{};
        r.type = REG_SZ;
        r.size = 255;
        r.buffer.fill(' ');
        r.status = registry_->RegQueryValueExA(key, name, nullptr, &r.type, r.buffer.data(), &r.size);
        return r;
    }

    TempDir prefix_;
    ScopedEnv env_;
    std::unique_ptr<RegistryApi> registry_ = MakeWineRegistry();
};

} // namespace

TEST_F(RegistryTest, ReadsTheCacheValueIntoTheFrontOfTheBuffer)
{
    WriteUserReg("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
                 "\"Cache\"=\"C:\\\\Cache\"\n");
    const HKEY key = Open(ShellFolders);
    const Result r = Query(key, "Cache");
    ASSERT_EQ(r.status, ERROR_SUCCESS);
    EXPECT_EQ(r.type, REG_SZ);
    // Nine is the eight characters of C:\Cache plus the NUL; the other 246 of the 255 bytes stay
    // blank.
    EXPECT_EQ(r.size, 9u);
    EXPECT_EQ(r.Text(9), "C:\\Cache\0"s);
    EXPECT_EQ(r.Text(255).substr(9), std::string(246, ' '));
    EXPECT_EQ(registry_->RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, NamesCompareRegardlessOfCase)
{
    WriteUserReg("[Software\\\\Grüße\\\\Key] 1\n\"VaLue\"=\"x\"\n\"Äpfel\"=\"y\"\n@=\"d\"\n"
                 "[software\\\\grüße\\\\KEY] 2\n\"value\"=\"later\"\n");
    // The sub key differs in case from both section headers, non-ASCII letters included, and still
    // opens the merged key.
    const HKEY key = Open("SOFTWARE\\GRÜßE\\key");
    // Sections of the same key merge; the later definition of a name counts.
    EXPECT_EQ(Query(key, "VALUE").Text(6), "later\0"s);
    EXPECT_EQ(Query(key, "äPFEL").Text(2), "y\0"s);
    // A NULL or empty name is the default value (@).
    EXPECT_EQ(Query(key, "").Text(2), "d\0"s);
    EXPECT_EQ(Query(key, nullptr).Text(2), "d\0"s);
    // A key that Wine did not write because it only has sub-keys still opens,
    // and so does the root for an empty or NULL sub key.
    registry_->RegCloseKey(Open("software"));
    // The doubled and trailing backslashes here make empty components, which are passed over.
    registry_->RegCloseKey(Open("Software\\\\Grüße\\"));
    registry_->RegCloseKey(Open(""));
    registry_->RegCloseKey(Open(nullptr));
    HKEY missing = 77;
    // A prefix of a key's name is no match, and the failed open sets the handle back to 0 over the
    // preset 77.
    EXPECT_EQ(registry_->RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Grü", &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(Query(key, "nothing").status, ERROR_FILE_NOT_FOUND);
    registry_->RegCloseKey(key);
}

TEST_F(RegistryTest, BufferContract)
{
    WriteUserReg("[K] 1\n\"empty\"=\"\"\n\"s254\"=\"" + std::string(254, 'a') + "\"\n\"s255\"=\"" + std::string(255, 'b')
                 + "\"\n\"utf8\"=\"\\x00e9\"\n\"dw\"=dword:01020304\n\"bin\"=hex:00,ff\n"
                 + "\"wide\"=hex(2):43,00,3a,00,00,00\n");
    const HKEY key = Open("K");

    Result r = Query(key, "empty");
    EXPECT_EQ(r.status, ERROR_SUCCESS);
    // An empty string still takes one byte, its NUL, and leaves the other 254 blanks.
    EXPECT_EQ(r.size, 1u);
    EXPECT_EQ(r.Text(255), "\0"s + std::string(254, ' '));

    r = Query(key, "s254");
    EXPECT_EQ(r.status, ERROR_SUCCESS);
    // 254 characters plus the NUL fill the 255 bytes exactly, the largest string that fits.
    EXPECT_EQ(r.size, 255u);
    EXPECT_EQ(r.Text(255), std::string(254, 'a') + '\0');

    // 255 characters and a NUL do not fit: a failure, the buffer untouched.
    r = Query(key, "s255");
    EXPECT_EQ(r.status, ERROR_MORE_DATA);
    // The failure still reports the 256 bytes that would be needed.
    EXPECT_EQ(r.size, 256u);
    EXPECT_EQ(r.Text(255), std::string(255, ' '));

    // Strings come as UTF-8; other types as their raw bytes.
    r = Query(key, "utf8");
    EXPECT_EQ(r.Text(4), "\xc3\xa9\0 "s);
    r = Query(key, "dw");
    EXPECT_EQ(r.type, REG_DWORD);
    EXPECT_EQ(r.size, 4u);
    // dword:01020304 comes back as its four bytes, lowest first, with the type and size of a
    // DWORD.
    EXPECT_EQ(r.Text(5), "\x04\x03\x02\x01 "s);
    r = Query(key, "bin");
    EXPECT_EQ(r.type, REG_BINARY);
    EXPECT_EQ(r.Text(3), "\x00\xff "s);
    r = Query(key, "wide");
    EXPECT_EQ(r.type, REG_EXPAND_SZ);
    // The hex(2) bytes are returned as stored, two per character, with no conversion to UTF-8.
    EXPECT_EQ(r.Text(7), "C\0:\0\0\0 "s);

    // Asking for the size alone, and a bad reserved argument.
    std::uint32_t size = 0, type = 0;
    // With a null data pointer only the size is reported: 255 for the 254-character string.
    EXPECT_EQ(registry_->RegQueryValueExA(key, "s254", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 255u);
    std::uint32_t reserved = 1;
    EXPECT_EQ(registry_->RegQueryValueExA(key, "s254", &reserved, &type, nullptr, &size), ERROR_INVALID_PARAMETER);
    std::uint8_t byte = 0;
    EXPECT_EQ(registry_->RegQueryValueExA(key, "s254", nullptr, &type, &byte, nullptr), ERROR_INVALID_PARAMETER);
    registry_->RegCloseKey(key);
}

TEST_F(RegistryTest, HandleMisuse)
{
    WriteUserReg("[K] 1\n\"a\"=\"1\"\n");
    const HKEY first = Open("K");
    const HKEY second = Open("K");
    // Each open hands out a distinct handle even for the same key, so closing one leaves the other
    // usable.
    EXPECT_NE(first, second);
    EXPECT_EQ(registry_->RegCloseKey(first), ERROR_SUCCESS);
    EXPECT_EQ(registry_->RegCloseKey(first), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Query(first, "a").status, ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry_->RegCloseKey(0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry_->RegCloseKey(12345), ERROR_INVALID_HANDLE);
    HKEY sub = 0;
    EXPECT_EQ(registry_->RegOpenKeyA(first, "x", &sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry_->RegOpenKeyA(HKEY_CURRENT_USER, "K", nullptr), ERROR_INVALID_PARAMETER);
    // A handle opens keys below it.
    WriteUserReg("[K\\\\Sub] 1\n\"b\"=\"2\"\n");
    const HKEY below = Open("Sub", second);
    EXPECT_EQ(Query(below, "b").Text(2), "2\0"s);
    EXPECT_EQ(registry_->RegCloseKey(below), ERROR_SUCCESS);
    EXPECT_EQ(registry_->RegCloseKey(second), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ReadsTheFileAfreshAtEachOpen)
{
    WriteUserReg("[K] 1\n\"a\"=\"old\"\n");
    const HKEY before = Open("K");
    WriteUserReg("[K] 2\n\"a\"=\"new\"\n");
    const HKEY after = Open("K");
    EXPECT_EQ(Query(before, "a").Text(4), "old\0"s);  // an open key keeps what it read
    EXPECT_EQ(Query(after, "a").Text(4), "new\0"s);
    registry_->RegCloseKey(before);
    registry_->RegCloseKey(after);
}

TEST_F(RegistryTest, AMissingOrBrokenFileOpensNothing)
{
    HKEY key = 5;
    // With no user.reg at all, even the root fails to open and the handle is set to 0.
    EXPECT_EQ(registry_->RegOpenKeyA(HKEY_CURRENT_USER, "", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, 0u);
    WriteFile(prefix_ / "user.reg", "[K] 1\n\"a\"=\"1\"\n");  // no header
    EXPECT_EQ(registry_->RegOpenKeyA(HKEY_CURRENT_USER, "K", &key), ERROR_BADDB);
    WriteUserReg("[K] 1\n\"a\"=\"1\n");  // a string without its end
    EXPECT_EQ(registry_->RegOpenKeyA(HKEY_CURRENT_USER, "K", &key), ERROR_BADDB);
    testfiles::fs::remove(prefix_ / "user.reg");
    testfiles::fs::create_directory(prefix_ / "user.reg");
    // A folder in place of the file is refused as well; only the failure and the zeroed handle are
    // checked, not which code.
    EXPECT_NE(registry_->RegOpenKeyA(HKEY_CURRENT_USER, "K", &key), ERROR_SUCCESS);
    EXPECT_EQ(key, 0u);
}

TEST_F(RegistryTest, FindsTheValueAfterManySections)
{
    // A few hundred kilobytes: many times the reader's buffer, so lines and
    // escapes fall across its refills.
    std::string body = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
                       "\"Cache\"=\"C:\\\\old\"\n\"Keep\"=\"first\"\n";
    for (int n = 0; n < 4000; ++n) {
        // Each section carries a time comment, a string with an escaped byte and escaped quotes,
        // and a hex list continued onto the next line by a trailing backslash.
        body += "\n[Software\\\\Vendor\\\\App" + std::to_string(n) + "] 1700000000\n#time=1d9\n\"Name\"=\"caf\\xe9 \\\"" +
                std::to_string(n) + "\\\"\"\n\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n  10,11\n";
    }
    body += "[software\\\\microsoft\\\\windows\\\\currentversion\\\\explorer\\\\shell folders\\\\Sub] 2\n\"s\"=\"sub\"\n"
            "[SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 3\n"
            "\"CACHE\"=\"C:\\\\Cache\"\n";
    WriteUserReg(body);
    // 256u << 10 is 262144 bytes, which the 4000 sections exceed.
    ASSERT_GT(testfiles::fs::file_size(prefix_ / "user.reg"), 256u << 10);

    const HKEY key = Open(ShellFolders);
    const Result r = Query(key, "Cache");
    ASSERT_EQ(r.status, ERROR_SUCCESS);
    EXPECT_EQ(r.Text(10), "C:\\Cache\0 "s);  // the last definition, in the last section
    EXPECT_EQ(Query(key, "keep").Text(6), "first\0"s);
    EXPECT_EQ(Query(key, "s").status, ERROR_FILE_NOT_FOUND);  // a sub-key's value is not the key's
    registry_->RegCloseKey(key);
    const HKEY middle = Open("Software\\Vendor\\App2000");
    // 13 bytes: caf, two bytes from the escape, a blank, 2000 between its two quotes, and the NUL.
    EXPECT_EQ(Query(middle, "Name").Text(13), "caf\xc3\xa9 \"2000\"\0"s);
    registry_->RegCloseKey(middle);

    // The whole file is checked: a broken line after the key refuses it.
    WriteUserReg(body + "\n[Later] 4\n\"x\"=dword:123456789\n");
    HKEY refused = 9;
    // Nine hex digits are more than a dword holds, and the failure reaches the open although the
    // wanted section came earlier.
    EXPECT_EQ(registry_->RegOpenKeyA(HKEY_CURRENT_USER, ShellFolders, &refused), ERROR_BADDB);
    EXPECT_EQ(refused, 0u);
}

TEST_F(RegistryTest, OnlyARegularFileIsRead)
{
    const std::string userReg = prefix_ / "user.reg";
    // Closes the key on success; on failure it checks the handle was reset to 0; either way it
    // returns the status.
    const auto openStatus = [&] {
        HKEY key = 0;
        const std::int32_t status = registry_->RegOpenKeyA(HKEY_CURRENT_USER, "K", &key);
        if (status == ERROR_SUCCESS)
            registry_->RegCloseKey(key);
        else
            EXPECT_EQ(key, 0u);
        return status;
    };

    // A link to a regular file is followed: $WINEPREFIX is the user's choice.
    WriteFile(prefix_ / "elsewhere.reg", "WINE REGISTRY Version 2\n[K] 1\n\"a\"=\"linked\"\n");
    testfiles::fs::create_symlink("elsewhere.reg", userReg);
    EXPECT_EQ(openStatus(), ERROR_SUCCESS);
    testfiles::fs::remove(userReg);

    // Anything else is refused at once: a FIFO without a writer would
    // otherwise block the open or the first read for ever.
    ASSERT_EQ(::mkfifo(userReg.c_str(), 0600), 0);
    EXPECT_EQ(openStatus(), ERROR_BADDB);
    testfiles::fs::remove(userReg);
    testfiles::fs::create_symlink("/dev/null", userReg);
    EXPECT_EQ(openStatus(), ERROR_BADDB);
    testfiles::fs::remove(userReg);
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(userReg.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);  // a /dev/null of our own
        EXPECT_EQ(openStatus(), ERROR_BADDB);
        testfiles::fs::remove(userReg);
    }
    testfiles::fs::create_symlink("missing.reg", userReg);
    // A dangling link counts as a missing file, not as a file of the wrong kind.
    EXPECT_EQ(openStatus(), ERROR_FILE_NOT_FOUND);
    testfiles::fs::remove(userReg);

    // Root ignores permission bits, so the access check only means something for other users.
    if (::geteuid() != 0) {
        WriteUserReg("[K] 1\n");
        testfiles::fs::permissions(userReg, testfiles::fs::perms::none);
        EXPECT_EQ(openStatus(), ERROR_ACCESS_DENIED);
    }
}

TEST_F(RegistryTest, FilesOverTheSizeCapAreRefusedUnread)
{
    // Sparse files: a header, then zero bytes up to the size. A zero byte
    // starts no valid line, so a file the cap lets through fails on line 2.
    const std::string userReg = prefix_ / "user.reg";
    const auto sparse = [&](std::uintmax_t size) {
        WriteUserReg("");
        testfiles::fs::resize_file(userReg, size);
    };
    int systemError = -1;
    std::string error;
    // One byte over the cap fails with EFBIG rather than a parse error, and the registry API turns
    // that into ERROR_BADDB.
    sparse(MaxRegistryFileSize + 1);
    EXPECT_FALSE(ReadWineRegistryKey(userReg, "k", &systemError, &error));
    EXPECT_EQ(systemError, EFBIG) << error;
    HKEY key = 3;
    EXPECT_EQ(registry_->RegOpenKeyA(HKEY_CURRENT_USER, "K", &key), ERROR_BADDB);

    sparse(MaxRegistryFileSize);
    EXPECT_FALSE(ReadWineRegistryKey(userReg, "k", &systemError, &error));
    EXPECT_EQ(systemError, 0);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST_F(RegistryTest, OtherRoots)
{
    WriteUserReg("[K] 1\n\"a\"=\"user\"\n");
    WriteFile(prefix_ / "system.reg", "WINE REGISTRY Version 2\n[K] 1\n\"a\"=\"machine\"\n");
    const HKEY machine = Open("K", HKEY_LOCAL_MACHINE);
    EXPECT_EQ(Query(machine, "a").Text(8), "machine\0"s);
    registry_->RegCloseKey(machine);
    HKEY key = 0;
    // HKEY_CLASSES_ROOT does not open K here, and a root value the reader does not know is an
    // invalid handle.
    EXPECT_NE(registry_->RegOpenKeyA(HKEY_CLASSES_ROOT, "K", &key), ERROR_SUCCESS);
    EXPECT_EQ(registry_->RegOpenKeyA(0x80000010u, "K", &key), ERROR_INVALID_HANDLE);
}

TEST(WinePrefix, ComesFromTheEnvironment)
{
    {
        ScopedEnv prefix("WINEPREFIX", "/srv/wine//");
        // Trailing slashes are stripped, and a relative prefix is made absolute from the current
        // folder.
        EXPECT_EQ(WinePrefix(), "/srv/wine");
    }
    {
        ScopedEnv prefix("WINEPREFIX", "rel/pfx");
        const std::string cwd = testfiles::fs::current_path().string();
        EXPECT_EQ(WinePrefix(), cwd + "/rel/pfx");
    }
    ScopedEnv home("HOME", "/home/bob");
    {
        ScopedEnv prefix("WINEPREFIX", std::nullopt);
        EXPECT_EQ(WinePrefix(), "/home/bob/.wine");
    }
    ScopedEnv prefix("WINEPREFIX", "");
    EXPECT_EQ(WinePrefix(), "/home/bob/.wine");
}

namespace {
class CountingRegistry final : public RegistryApi {
public:
    // The comma operator counts the call and then reports not found.
    std::int32_t RegOpenKeyA(HKEY, const char*, HKEY*) override { return ++opens, ERROR_FILE_NOT_FOUND; }
    std::int32_t RegQueryValueExA(HKEY, const char*, std::uint32_t*, std::uint32_t*, std::uint8_t*,
                                  std::uint32_t*) override
    {
        return ERROR_FILE_NOT_FOUND;
    }
    std::int32_t RegCloseKey(HKEY) override { return ERROR_INVALID_HANDLE; }
    int opens = 0;
};
} // namespace

TEST(RegistryService, ScopedRegistryInstallsAndRestores)
{
    RegistryApi* const wine = &Registry();
    CountingRegistry counting;
    {
        // While scope lives, Registry() returns the counting stub; once it ends, the earlier
        // service is back.
        ScopedRegistry scope(counting);
        EXPECT_EQ(&Registry(), &counting);
        HKEY key = 0;
        Registry().RegOpenKeyA(HKEY_CURRENT_USER, "x", &key);
        EXPECT_EQ(counting.opens, 1);
    }
    EXPECT_EQ(&Registry(), wine);
}
