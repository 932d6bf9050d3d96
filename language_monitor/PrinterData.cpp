/*
 * Answers spooler queries about a port in two ways: by value name and by bidirectional schema. A
 * name query either reads the device ID, opening the port for that read if it is closed, or goes
 * on to the port monitor. A schema query looks its name up in one table and calls the getter found
 * there, and the pen and duplex getters each make a fresh device-ID read and parse its status
 * field. Strings and containers handed back come from the spooler's own allocators, so those are
 * resolved before a bidirectional action is looked at.
 */
#include "language_monitor/PrinterData.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "language_monitor/DeviceStatus.h"
#include "language_monitor/MonitorMemory.h"
#include "language_monitor/PortEntry.h"
#include "platform/wstrings.h"

namespace zemvimon {

namespace {

constexpr std::u16string_view kValueStatusText = u"QVSTSSTR";
constexpr std::u16string_view kValueStatus = u"QVSTATUS";

constexpr DWORD kBidiVersion = 1;
constexpr std::size_t kMaxSchemaChars = 256;
constexpr std::size_t kBidiDeviceIdBuffer = 1024;
constexpr int kCommunicationVersion = 1;
// The duplex unit is there when digit 3 is this or more.
constexpr int kDuplexDigitFrom = 8;

// A schema name paired with the getter that answers it. The getter returns a plain int, so a
// getter's failure shows only as a value such as -1, never as an error result.
struct Schema {
    const WCHAR* name;
    int (*value)(PortEntry* port);
};

// Both actions work from this table: EnumSchema lists the rows in this order, and Get searches
// them, so a new row is served by both without other changes.
const Schema kSchemas[] = {
    {u"/Printer/Installableoption/Duplexunit", &GetDuplexUnitValue},
    {u"/Communication/Version", [](PortEntry*) { return kCommunicationVersion; }},
    {u"/Printer/PenStatus", &GetPenStatusCode},
};

// One row maps an ordered pair of pen kinds to a code. Order matters: kinds 1 and 2 give 3, while
// 2 and 1 match no row and end as 0.
struct PenRow {
    int pen1Kind, pen2Kind, code;
};

// With two pens and no pen problem, by the kinds of the two pens.
constexpr PenRow kPenRows[] = {{1, 2, 3}, {1, 0, 2}, {0, 2, 1}, {3, 0, 4}, {3, 2, 5}};
constexpr int kPenCodeTwoPensProblem = 8;
constexpr int kPenCodePenProblem = 6;
constexpr int kPenCodeNone = 0;
constexpr int kPenCodeNoStatus = 7;

// Keeps a failed read apart from a reply without the field, because the pen code answers the two
// cases differently.
enum class StatusRead { kFailed, kNoField, kFound };

// The status field of a fresh device-ID read (control 0x16000C whatever the
// system), read with the same prefix rule as every other device-ID read.
StatusRead ReadStatusField(PortEntry* port, DeviceStatus* status) {
    alignas(WCHAR) BYTE buffer[kBidiDeviceIdBuffer];
    std::string_view text;
    DWORD returned = 0;
    if (!QueryDeviceId(port, kQueryDeviceIdParallel, nullptr, 0, buffer, sizeof buffer, &returned, &text))
        return StatusRead::kFailed;
    char copy[kBidiDeviceIdBuffer];
    // The view need not end in a zero, so the text is copied with one byte kept for the
    // terminator; at most 1023 characters survive.
    std::size_t length = std::min(text.size(), sizeof copy - 1);
    std::memcpy(copy, text.data(), length);
    copy[length] = 0;
    const char* value = FindP1284Key(copy, length + 1);
    if (value == nullptr) return StatusRead::kNoField;
    *status = ParseVStatus(value);
    return StatusRead::kFound;
}

// Copies a name into spooler memory, cut at 256 characters and always terminated.
// "/Printer/PenStatus" has 18 characters, so it takes 19 * 2 = 38 bytes. Returns null when the
// allocation fails.
WCHAR* CopySchema(win::RouterAllocBidiMemFn alloc, const WCHAR* text) {
    std::size_t length = std::min(WideLength(text), kMaxSchemaChars);
    auto* copy = static_cast<WCHAR*>(alloc((length + 1) * sizeof(WCHAR)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length * sizeof(WCHAR));
    copy[length] = 0;
    return copy;
}

// The invariant locale keeps the match the same whatever language the user has set. A null action
// matches nothing.
bool SameAction(const WCHAR* action, const WCHAR* name) {
    return action && win::CompareStringW(win::LOCALE_INVARIANT, win::NORM_IGNORECASE, action, -1, name, -1) ==
                         win::CSTR_EQUAL;
}

const Schema* FindSchema(const WCHAR* name) {
    if (name == nullptr) return nullptr;
    for (const Schema& schema : kSchemas)
        if (win::lstrcmpiW(schema.name, name) == 0) return &schema;
    return nullptr;
}

// Gives the caller the same error both as the return value and as the last error.
DWORD Refuse(DWORD error) {
    win::SetLastError(error);
    return error;
}

// Turns any C++ exception into FALSE, so that none unwinds into the spooler that called the entry
// point.
template <typename Body>
BOOL Guarded(Body body) {
    try {
        return body();
    } catch (...) {
        return win::FALSE_;
    }
}

}  // namespace

int GetPenStatusCode(PortEntry* port) {
    DeviceStatus s{};
    switch (ReadStatusField(port, &s)) {
    case StatusRead::kFailed:
        return kPenCodeNone;
    case StatusRead::kNoField:
        return kPenCodeNoStatus;
    case StatusRead::kFound:
        break;
    }
    // Must come before the general pen-problem test, which would otherwise answer 6 for a two-pen
    // printer as well.
    if (s.penCount == 2 && s.statusCode == kStatusPenProblem) return kPenCodeTwoPensProblem;
    if (s.statusCode == kStatusPenProblem) return kPenCodePenProblem;
    if (s.penCount != 2) return kPenCodeNone;
    // Only two-pen printers without a pen problem get here; a pair of kinds outside the table
    // gives the same 0 as a printer without two pens.
    for (const PenRow& row : kPenRows)
        if (s.pens[0].kind == row.pen1Kind && s.pens[1].kind == row.pen2Kind) return row.code;
    return kPenCodeNone;
}

int GetDuplexUnitValue(PortEntry* port) {
    DeviceStatus s{};
    if (ReadStatusField(port, &s) != StatusRead::kFound) return -1;
    // digits[2] is the third digit: 8 gives 1, 7 gives 0.
    return s.digits[2] >= kDuplexDigitFrom ? 1 : 0;
}

BOOL MonGetPrinterDataFromPort(HANDLE handle, DWORD controlId, WCHAR* valueName, WCHAR* inBuffer, DWORD inSize,
                               WCHAR* outBuffer, DWORD outSize, DWORD* returned) {
    PortEntry* port = LookUpPort(handle);
    if (port == nullptr) {
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return win::FALSE_;
    }
    // A string view cannot be built from a null pointer, so a missing name is replaced first.
    std::u16string_view name = valueName ? valueName : u"";
    // While JobActiveMark is nonzero, these two names are not read here but fall through to the
    // port monitor, and then need a nonzero controlId and an open port like any other name.
    if (JobActiveMark == 0 && (name == kValueStatusText || name == kValueStatus)) {
        return Guarded([&]() -> BOOL {
            bool openedHere = false;
            if (port->port == nullptr) {
                // The port monitor's own monitor handle: it finds its port state through it.
                if (!port->portMonitor.pfnOpenPort(port->monitorPort, port->portName, &port->port)) {
                    win::SetLastError(win::ERROR_INVALID_PARAMETER);
                    return win::FALSE_;
                }
                openedHere = true;
            }
            BOOL read = ReadDeviceId(port, inBuffer, inSize, reinterpret_cast<char*>(outBuffer), outSize, returned);
            // Only a port opened for this query is closed again, whether or not the read worked.
            // The handle is cleared so that the next query opens afresh, and the read's last error
            // is saved because the close may overwrite it.
            if (openedHere) {
                DWORD error = win::GetLastError();
                port->portMonitor.pfnClosePort(port->port);
                port->port = nullptr;
                win::SetLastError(error);
            }
            return read;
        });
    }
    BOOL result = win::FALSE_;
    auto forward = port->portMonitor.pfnGetPrinterDataFromPort;
    if (controlId != 0 && forward && port->port)
        result = forward(port->port, controlId, valueName, inBuffer, inSize, outBuffer, outSize, returned);
    // Every failure on this path reports the same error, replacing whatever the port monitor had
    // set.
    if (!result) win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return result;
}

DWORD MonSendRecvBidiDataFromPort(HANDLE handle, DWORD, const WCHAR* action, win::BIDI_REQUEST_CONTAINER* request,
                                  win::BIDI_RESPONSE_CONTAINER** response) {
    if (response == nullptr) return Refuse(win::ERROR_INVALID_PARAMETER);
    *response = nullptr;
    auto allocContainer =
        GetSpoolerFunction<win::RouterAllocBidiResponseContainerFn>("RouterAllocBidiResponseContainer");
    auto allocMem = GetSpoolerFunction<win::RouterAllocBidiMemFn>("RouterAllocBidiMem");
    // Said in so many words: the last error need not say anything here.
    if (allocContainer == nullptr || allocMem == nullptr) return Refuse(win::ERROR_PROC_NOT_FOUND);
    PortEntry* port = LookUpPort(handle);
    if (port == nullptr) return Refuse(win::ERROR_INVALID_PARAMETER);

    if (SameAction(action, u"EnumSchema")) {
        constexpr DWORD count = std::size(kSchemas);
        win::BIDI_RESPONSE_CONTAINER* container = allocContainer(count);
        if (container == nullptr) return Refuse(win::ERROR_NOT_ENOUGH_MEMORY);
        container->Version = kBidiVersion;
        container->Count = count;
        win::BIDI_RESPONSE_DATA* entries = container->aData;
        // A name that cannot be copied marks only its own entry; the container is still returned
        // and the call succeeds.
        for (DWORD i = 0; i < count; ++i) {
            entries[i] = win::BIDI_RESPONSE_DATA{};
            entries[i].data.dwBidiType = win::BIDI_TEXT;
            entries[i].data.u.sData = CopySchema(allocMem, kSchemas[i].name);
            if (entries[i].data.u.sData == nullptr) entries[i].dwResult = static_cast<DWORD>(win::E_OUTOFMEMORY);
        }
        *response = container;
        return win::ERROR_SUCCESS;
    }
    if (SameAction(action, u"Get")) {
        if (request == nullptr) return Refuse(win::ERROR_INVALID_PARAMETER);
        // The answer has one entry per request, in the same order, and dwReqNumber carries the
        // index. Failures stay in the entry's dwResult: of three requests with the second unknown,
        // entries 0 and 2 still hold values.
        DWORD count = request->Count;
        win::BIDI_RESPONSE_CONTAINER* container = allocContainer(count);
        if (container == nullptr) return Refuse(win::ERROR_NOT_ENOUGH_MEMORY);
        container->Version = kBidiVersion;
        container->Count = count;
        const win::BIDI_REQUEST_DATA* asked = request->aData;
        win::BIDI_RESPONSE_DATA* entries = container->aData;
        for (DWORD i = 0; i < count; ++i) {
            entries[i] = win::BIDI_RESPONSE_DATA{};
            entries[i].dwReqNumber = i;
            const Schema* schema = FindSchema(asked[i].pSchema);
            if (schema == nullptr) {
                entries[i].dwResult = static_cast<DWORD>(win::E_FAIL);
                continue;
            }
            entries[i].pSchema = CopySchema(allocMem, schema->name);
            if (entries[i].pSchema == nullptr) {
                entries[i].dwResult = static_cast<DWORD>(win::E_OUTOFMEMORY);
                continue;
            }
            entries[i].data.dwBidiType = win::BIDI_INT;
            // Each pen or duplex request queries the device again, so two in one call mean two
            // reads, which may see different states. A -1 from the duplex getter goes out as an
            // ordinary integer, with dwResult still zero.
            entries[i].data.u.iData = schema->value(port);
        }
        *response = container;
        return win::ERROR_SUCCESS;
    }
    return win::ERROR_SUCCESS;  // any other action: no container
}

}  // namespace zemvimon
