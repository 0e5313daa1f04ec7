#include <cstdio>

int main()
{
    std::printf("orvane " HALVEX_VERSION "\n");
    return 0;
}
