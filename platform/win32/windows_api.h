// The system's headers for the Windows forms of the platform services.  Include
// this, never <windows.h> directly: afterwards win::S_OK and its kind name the
// platform layer's constants again, whichever header came first.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <winspool.h>
#include <winsplp.h>
#include <winver.h>

#include "platform/windows_macros.h"
