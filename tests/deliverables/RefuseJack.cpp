// Preloaded into the standalone program to stand for a machine without JACK: loading the
// JACK library fails, as it does where it is not installed. Each refused name is appended to
// the file named by TARNWICK_REFUSED_LIBRARIES, so a test can tell the program tried.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" void* dlopen (const char* file, int mode)
{
    using Open = void* (*) (const char*, int);
    static const auto next = reinterpret_cast<Open> (dlsym (RTLD_NEXT, "dlopen"));

    if (file != nullptr && std::strstr (file, "libjack") != nullptr)
    {
        if (const char* log = std::getenv ("TARNWICK_REFUSED_LIBRARIES"))
            if (auto* out = std::fopen (log, "a"))
            {
                std::fprintf (out, "%s\n", file);
                std::fclose (out);
            }

        return nullptr;
    }

    return next (file, mode);
}
