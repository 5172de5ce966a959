#pragma once
// What bench_browser runs as a child of itself, and the running of children.

#include <map>
#include <string>
#include <vector>

namespace browserbench {

// The reference of the search, as a whole process: every regular file of the
// folder opened, its first 64 bytes and its last 4 KiB read, closed. Returns
// the exit status.
int RunReference(const std::string& folder);

// Runs args[0] (searched in PATH) with the rest as its arguments, its output
// to /dev/null, and writes its peak resident size in KiB (ru_maxrss from
// wait4) to reportPath. Run as a fresh child of the bench, so that what the
// program is charged with before its exec is this small process, not the
// bench with its fixtures in memory. Returns the exit status.
int RunMeasuringPeak(const std::string& reportPath, const std::vector<std::string>& args);

// This environment with some variables set (or replaced), as execve takes it.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& set = {});
    char** Get() { return pointers_.data(); }

private:
    std::vector<std::string> variables_;
    std::vector<char*> pointers_;
};

// The peak resident size in KiB of the program run as RunMeasuringPeak runs
// it, through `self --peak`; 0 when it failed.
long PeakKiB(const std::string& self, const std::string& reportPath, const std::vector<std::string>& args);

} // namespace browserbench
