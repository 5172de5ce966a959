#include "Commands.h"

#include <cstdio>

namespace cli {

int RunList(const Args&)
{
    std::fputs("glintrove-cli: this command is not built yet\n", stderr);
    return 2;
}

} // namespace cli
