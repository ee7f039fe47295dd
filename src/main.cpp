#include "start/ListAhead.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A file beside the executable. The loader's own search would go by the RUNPATH
// of the object that calls dlopen(), which a sanitizer's interceptor replaces.
std::string besideProgram(const char *file)
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size())
        return file;
    path.resize(size_t(length));
    return path.substr(0, path.rfind('/') + 1) + file;
}

} // namespace

// The list of deliveries goes to the server first; Qt's user-interface libraries
// and the windows load from the windows' library beside the program while the
// server answers.
int main(int argc, char **argv)
{
    using namespace vorlina;
    std::unique_ptr<data::BackgroundFetch> listAhead = startListAhead();
    void *windows = dlopen(besideProgram(windowsLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto run = windows ? reinterpret_cast<RunWindows>(dlsym(windows, windowsEntry)) : nullptr;
    if (!run) {
        std::fprintf(stderr, "vorlina: %s\n", dlerror());
        return 1;
    }
    return run(argc, argv, listAhead.release());
}
