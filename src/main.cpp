#include "start/ListAhead.h"

#include <cstdio>
#include <dlfcn.h>
#include <memory>

// The list of deliveries goes to the server first; Qt's user-interface libraries
// and the windows load from the windows' library beside the program while the
// server answers.
int main(int argc, char **argv)
{
    using namespace vorlina;
    std::unique_ptr<data::BackgroundFetch> listAhead = startListAhead();
    void *windows = dlopen(windowsLibrary, RTLD_NOW | RTLD_LOCAL);
    const auto run = windows ? reinterpret_cast<RunWindows>(dlsym(windows, windowsEntry)) : nullptr;
    if (!run) {
        std::fprintf(stderr, "vorlina: %s\n", dlerror());
        return 1;
    }
    return run(argc, argv, listAhead.release());
}
