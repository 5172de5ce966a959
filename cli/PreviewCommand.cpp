#include "Commands.h"

#include <cstdio>

namespace cli {

int RunPreview(const Args&)
{
    std::fputs("glintrove-cli: this command is not built yet\n", stderr);
    return 2;
}

} // namespace cli
