/*
 * Looks up the SDL2, Xlib and libXext functions at run time with dlopen and dlsym, and keeps their
 * addresses in static tables that callers share and do not own. Each of the two loaders does its
 * work on its first call and remembers the outcome. The SDL loader and the direct Xlib loader do
 * not depend on each other, so either may run first. No library is closed here, so the addresses
 * stay good once found.
 */
#include "platform/sdl/sdl_api.h"

#include <dlfcn.h>

#include <cstdio>

namespace pc {

const SdlApi* LoadSdl() {
    static SdlApi api;
    static int state = 0;  // 0 not tried, 1 loaded, -1 failed
    if (state != 0) return state > 0 ? &api : nullptr;
    // Set before the first attempt, so that every early return below leaves the failure
    // remembered: later calls give null at once and print nothing more.
    state = -1;
    // Bound lazily: of the functions SDL and its fifty libraries call among
    // themselves only those really called are looked up (0.5-1 ms less).
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "dorvek: cannot load SDL2 (%s)\n", dlerror());
        return nullptr;
    }
#define DORVEK_SDL_LOAD(name)                                                 \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, #name));       \
    if (!api.name) {                                                          \
        std::fprintf(stderr, "dorvek: the installed SDL2 lacks %s\n", #name); \
        return nullptr;                                                       \
    }
    DORVEK_SDL_FUNCTIONS(DORVEK_SDL_LOAD)
#undef DORVEK_SDL_LOAD
    api.SDL_SetPrimarySelectionText = reinterpret_cast<decltype(api.SDL_SetPrimarySelectionText)>(
        dlsym(lib, "SDL_SetPrimarySelectionText"));
    api.SDL_GetPrimarySelectionText = reinterpret_cast<decltype(api.SDL_GetPrimarySelectionText)>(
        dlsym(lib, "SDL_GetPrimarySelectionText"));
    // RTLD_NOLOAD gives a handle only if Xlib is in the process already, so this has to come after
    // SDL's dlopen.
    if (void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) {
        api.XLookupKeysym =
            reinterpret_cast<decltype(api.XLookupKeysym)>(dlsym(x11, "XLookupKeysym"));
        // Starts true and is cleared by the first function not found; SDL itself still counts as
        // loaded.
        api.x11_guest = true;
#define DORVEK_XLIB_LOAD(name)                                                  \
    api.x11.name = reinterpret_cast<decltype(api.x11.name)>(dlsym(x11, #name)); \
    if (!api.x11.name) api.x11_guest = false;
        DORVEK_XLIB_GUEST_FUNCTIONS(DORVEK_XLIB_LOAD)
#undef DORVEK_XLIB_LOAD
    }
    state = 1;
    return &api;
}

namespace {

// The functions of Xlib and libXext that the windows call themselves, loaded
// together.
struct XlibDirectApi {
    XlibPresentApi present;
    XlibFirstApi first;
};

// All or nothing: without libXext even the functions that need only Xlib are refused. It fails
// without a message, and callers see just the null.
const XlibDirectApi* LoadXlibDirect() {
    static XlibDirectApi api;
    static int state = 0;  // 0 not tried, 1 loaded, -1 failed
    if (state != 0) return state > 0 ? &api : nullptr;
    state = -1;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    void* xext = dlopen("libXext.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!x11 || !xext) return nullptr;
// `table` picks the member of XlibDirectApi to fill; the Xlib and the libXext functions for
// presenting share `present`.
#define DORVEK_DIRECT_LOAD(lib, table, name)                                        \
    api.table.name = reinterpret_cast<decltype(api.table.name)>(dlsym(lib, #name)); \
    if (!api.table.name) return nullptr;
#define DORVEK_XLIB_PRESENT_LOAD(name) DORVEK_DIRECT_LOAD(x11, present, name)
#define DORVEK_XSHM_LOAD(name) DORVEK_DIRECT_LOAD(xext, present, name)
#define DORVEK_XLIB_FIRST_LOAD(name) DORVEK_DIRECT_LOAD(x11, first, name)
    DORVEK_XLIB_PRESENT_FUNCTIONS(DORVEK_XLIB_PRESENT_LOAD)
    DORVEK_XSHM_FUNCTIONS(DORVEK_XSHM_LOAD)
    DORVEK_XLIB_FIRST_FUNCTIONS(DORVEK_XLIB_FIRST_LOAD)
#undef DORVEK_XLIB_FIRST_LOAD
#undef DORVEK_XSHM_LOAD
#undef DORVEK_XLIB_PRESENT_LOAD
#undef DORVEK_DIRECT_LOAD
    state = 1;
    return &api;
}

}  // namespace

const XlibPresentApi* LoadXlibPresent() {
    const XlibDirectApi* api = LoadXlibDirect();
    return api ? &api->present : nullptr;
}

const XlibFirstApi* LoadXlibFirst() {
    const XlibDirectApi* api = LoadXlibDirect();
    return api ? &api->first : nullptr;
}

}  // namespace pc
