#pragma once
// Runs a program as a child process and collects what it did: exit status,
// standard output and error, time taken and peak memory.

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramOutcome {
    // The exit status; 128 + the signal when one ended the program; -1 when
    // it could not be started or ran over a minute (err then says which).
    int exitCode = -1;
    std::string out;  // empty when standard output went to a file
    std::string err;
    double seconds = 0;  // from start to end
    long peakKiB = 0;    // the program's peak resident memory
};

// Starts program with args in this process's environment, with the variables
// of extraEnvironment added or replaced, and waits for it. With stdoutFile,
// standard output goes to that file (truncated first) instead.
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& extraEnvironment = {},
                          const std::string& stdoutFile = {});

} // namespace testsupport
