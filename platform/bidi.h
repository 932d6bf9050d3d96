// The containers of the spooler's bidirectional requests and responses: a
// request container holds the schemas asked for; the monitor answers in a
// response container that the spooler allocates and later frees.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

namespace win {

inline constexpr DWORD BIDI_NULL = 0;
inline constexpr DWORD BIDI_INT = 1;
inline constexpr DWORD BIDI_FLOAT = 2;
inline constexpr DWORD BIDI_BOOL = 3;
inline constexpr DWORD BIDI_STRING = 4;
inline constexpr DWORD BIDI_TEXT = 5;
inline constexpr DWORD BIDI_ENUM = 6;
inline constexpr DWORD BIDI_BLOB = 7;

struct BINARY_CONTAINER {
    DWORD cbBuf;
    BYTE* pData;
};

struct BIDI_DATA {
    DWORD dwBidiType;
    union {
        BOOL bData;
        std::int32_t iData;
        WCHAR* sData;
        float fData;
        BINARY_CONTAINER biData;
    } u;
};

struct BIDI_REQUEST_DATA {
    DWORD dwReqNumber;
    WCHAR* pSchema;
    BIDI_DATA data;
};

// Count entries follow in one block; aData is the first.
struct BIDI_REQUEST_CONTAINER {
    DWORD Version;
    DWORD Flags;
    DWORD Count;
    BIDI_REQUEST_DATA aData[1];
};

struct BIDI_RESPONSE_DATA {
    DWORD dwResult;
    DWORD dwReqNumber;
    WCHAR* pSchema;
    BIDI_DATA data;
};

struct BIDI_RESPONSE_CONTAINER {
    DWORD Version;
    DWORD Flags;
    DWORD Count;
    BIDI_RESPONSE_DATA aData[1];
};

using RouterAllocBidiResponseContainerFn = BIDI_RESPONSE_CONTAINER* (*)(DWORD count);
using RouterAllocBidiMemFn = void* (*)(std::size_t bytes);

}  // namespace win
