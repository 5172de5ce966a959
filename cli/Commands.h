#pragma once
// The sub-commands of glintrove-cli. Each takes the arguments after its name
// and returns the exit status: 0 success, 1 failure, 2 usage error.

#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

int RunList(const Args& args);
int RunPreview(const Args& args);
int RunExport(const Args& args);
int RunCaches(const Args& args);

} // namespace cli
