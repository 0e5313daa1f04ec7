#include "Halvex/App/Application.h"

#include <cstdio>

namespace halvex {

int runApplication(int, char**)
{
    std::printf("orvane " HALVEX_VERSION "\n");
    return 0;
}

} // namespace halvex
