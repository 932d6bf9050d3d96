// The printer's state from its IEEE 1284 device-ID style text: the device ID
// read through the port monitor, the "VSTATUS:" (or "S:") field found and
// parsed, and the spooler's port status kept in step with it.
#pragma once

#include <cstdint>
#include <string_view>

#include "language_monitor/MonitorEntry.h"

namespace zemvimon {

struct PortEntry;

inline constexpr DWORD kQueryDeviceIdParallel = 0x16000C;
inline constexpr DWORD kQueryDeviceIdUsb9x = 0x182000;
inline constexpr DWORD kQueryDeviceId9x = 17;

// Status codes the printer reports.
inline constexpr int kStatusPrinterCancelled = 5;
inline constexpr int kStatusPrinterCancelledToo = 20;
inline constexpr int kStatusPenProblem = 17;
// Digit 1 says a door is open with this value.
inline constexpr int kDigitDoorOpen = 9;

// Texts of the status library's string table for the two pen states.
inline constexpr DWORD kStringNoToner = 3772;
inline constexpr DWORD kStringTonerLow = 3774;
inline constexpr std::size_t kStatusStringChars = 260;

struct PenStatus {
    int kind;   // bits 26-24 of the pen word
    int level;  // bits 7-0
    int penClass;  // 7 - level / 14: 7 empty, 6 and 5 low
};

struct DeviceStatus {
    int version;
    int digits[12];  // digits[0] is digit 1
    int statusCode;
    int penCount;
    PenStatus pens[2];
};

DWORD GetDeviceIdControlCode(int osKind, const WCHAR* portName);

// 0-15, or 0 for anything that is no hex digit.
int HexDigitValue(char c);
// At most 8 characters of the text.
std::uint32_t ParseHex8(std::string_view text);
// Every position past the value's end counts as 0.
DeviceStatus ParseVStatus(std::string_view value);

// The value of the last "VSTATUS:" or "S:" field of a terminated text of at
// most `size` bytes, or null.  The ';' ending each value becomes a terminator.
char* FindP1284Key(char* text, std::size_t size);

// The status field of the text, when it has one, mapped to the port.
void ApplyDeviceStatus(const WCHAR* printerName, PortEntry* port, char* text, std::size_t size);
void SetPortStatusFromDevice(const WCHAR* printerName, PortEntry* port, const DeviceStatus& status);

// A text of the status library next to the printer's driver; FALSE when none.
BOOL LoadVostrelString(const WCHAR* printerName, WCHAR* text, std::size_t size, DWORD id);
// Characters copied (at most size - 1, terminated), 0 when there is no such string.
std::size_t LoadStatusString(win::HMODULE module, DWORD id, WCHAR* text, std::size_t size);

// The device ID through the port monitor, as narrow text: the 1284 length
// prefix dropped.  FALSE when the read failed or gave nothing; an out buffer
// too small for the text gives ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL ReadDeviceId(PortEntry* port, WCHAR* inBuffer, DWORD inSize, char* outText, DWORD outSize, DWORD* returned);

// One device-ID read: the reply's text, prefix dropped, up to its terminator,
// as a view into buffer; false when the read failed or gave nothing.
// *returned is what the port monitor reported, less the prefix.
bool QueryDeviceId(PortEntry* port, DWORD controlCode, WCHAR* inBuffer, DWORD inSize, BYTE* buffer, DWORD capacity,
                   DWORD* returned, std::string_view* text);

}  // namespace zemvimon
