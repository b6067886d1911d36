// SDL2 as the window reaches it: the library is opened when a window is
// opened, not when a program starts, so a run without a window (headless,
// or a menu that shows its picture through the loader) never loads SDL and
// the few dozen libraries it brings along.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl/x11_first.h"
#include "platform/sdl/x11_guest.h"
#include "platform/sdl/x11_present.h"

namespace pc {

#define DORVEK_SDL_FUNCTIONS(X)       \
    X(SDL_CloseAudioDevice)           \
    X(SDL_CreateRGBSurfaceWithFormat) \
    X(SDL_CreateRenderer)             \
    X(SDL_CreateTexture)              \
    X(SDL_CreateWindow)               \
    X(SDL_CreateWindowFrom)           \
    X(SDL_DestroyRenderer)            \
    X(SDL_DestroyTexture)             \
    X(SDL_DestroyWindow)              \
    X(SDL_EventState)                 \
    X(SDL_free)                       \
    X(SDL_FreeSurface)                \
    X(SDL_GetDesktopDisplayMode)      \
    X(SDL_GetClipboardText)           \
    X(SDL_GetError)                   \
    X(SDL_GetModState)                \
    X(SDL_GetRendererOutputSize)      \
    X(SDL_GetWindowFlags)             \
    X(SDL_GetWindowSize)              \
    X(SDL_GetWindowSurface)           \
    X(SDL_GetWindowWMInfo)            \
    X(SDL_Init)                       \
    X(SDL_InitSubSystem)              \
    X(SDL_OpenAudioDevice)            \
    X(SDL_PauseAudioDevice)           \
    X(SDL_PeepEvents)                 \
    X(SDL_PollEvent)                  \
    X(SDL_PumpEvents)                 \
    X(SDL_Quit)                       \
    X(SDL_RenderClear)                \
    X(SDL_RenderCopy)                 \
    X(SDL_RenderPresent)              \
    X(SDL_SetClipboardText)           \
    X(SDL_SetHint)                    \
    X(SDL_SetRenderDrawColor)         \
    X(SDL_SetWindowFullscreen)        \
    X(SDL_SetWindowIcon)              \
    X(SDL_SetWindowResizable)         \
    X(SDL_SetWindowTitle)             \
    X(SDL_ShowCursor)                 \
    X(SDL_StartTextInput)             \
    X(SDL_TLSCleanup)                 \
    X(SDL_UpdateTexture)              \
    X(SDL_UpdateWindowSurface)        \
    X(SDL_UpdateWindowSurfaceRects)   \
    X(SDL_WaitEventTimeout)           \
    X(SDL_WarpMouseInWindow)

struct SdlApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is declared, not computed.
#define DORVEK_SDL_POINTER(name) decltype(&::name) name = nullptr;
    DORVEK_SDL_FUNCTIONS(DORVEK_SDL_POINTER)
#undef DORVEK_SDL_POINTER
    // The primary selection, from SDL 2.26 on; null in an older SDL.
    decltype(&::SDL_SetPrimarySelectionText) SDL_SetPrimarySelectionText = nullptr;
    decltype(&::SDL_GetPrimarySelectionText) SDL_GetPrimarySelectionText = nullptr;
    // From the Xlib that SDL brought along; null when SDL came without it.
    decltype(&::XLookupKeysym) XLookupKeysym = nullptr;
    // Also from that Xlib, for another program's window shown inside ours;
    // x11_guest is false unless every one of them was found.
    XlibGuestApi x11;
    bool x11_guest = false;
};

// The functions of the installed SDL2, loaded on the first call; null, with a
// message on standard error, when the library or one of them is missing.
const SdlApi* LoadSdl();

// What X11Presenter needs, from the Xlib and libXext a window on X11 runs
// with, loaded on the first call; null when one of them is missing.
const XlibPresentApi* LoadXlibPresent();
// What X11FirstWindow needs of Xlib, loaded with the above.
const XlibFirstApi* LoadXlibFirst();

}  // namespace pc
