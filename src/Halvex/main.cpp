// The entry point of `orvane`.
//
// Coding agents run `orvane --agent-hook <kind>` for every hook event, so that
// mode has to start in a few milliseconds. This executable therefore links
// only the C++ library and the hook client; the application itself, with Qt,
// lives in the module liborvane-app.so beside it and is loaded only when the
// app runs.
#include "HalvexCore/Agents/AgentHookClient.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

std::string executableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    const std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Loads the application module (beside the executable in the build tree,
// under lib/orvane in an installation) and runs the app.
int runApplication(int argc, char** argv)
{
    const std::string folder = executableFolder();
    std::string failure = "not found next to " + folder;
    for (const std::string& path : { folder + "/" HALVEX_APP_MODULE, folder + "/" HALVEX_APP_MODULE_INSTALLED }) {
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failure = ::dlerror();
            continue;
        }
        using Entry = int (*)(int, char**);
        if (const auto run = reinterpret_cast<Entry>(::dlsym(module, "orvane_run_application")))
            return run(argc, argv);
        failure = path + " has no application entry";
    }
    std::fprintf(stderr, "orvane: cannot load the application module %s: %s\n", HALVEX_APP_MODULE, failure.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto kind = halvex::AgentHookClient::hookKind(argc, argv))
        halvex::AgentHookClient::run(*kind);
    return runApplication(argc, argv);
}
