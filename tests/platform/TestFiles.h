#pragma once
// Temporary folders, files and environment for the platform tests.

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace testfiles {

namespace fs = std::filesystem;

// The shared scratch folder, with the std::filesystem view these tests use.
class TempDir : public testsupport::TempDir {
public:
    fs::path path() const { return Path(); }
    std::string str() const { return Path(); }
    std::string operator/(const std::string& name) const { return File(name); }
};

inline void WriteFile(const fs::path& file, const std::string& content)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << file;
}

inline std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using ScopedEnv = testsupport::ScopedEnv;

} // namespace testfiles
