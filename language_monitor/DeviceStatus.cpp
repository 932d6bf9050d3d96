/*
 * Turns the printer's device ID text into the port status the spooler shows. QueryDeviceId reads
 * the text through the port monitor and ReadDeviceId hands it out as a terminated string.
 * ApplyDeviceStatus takes such a text, cuts out the status field, decodes it by character position
 * and passes the result to SetPortStatusFromDevice. That picks the first matching row of a fixed
 * table, updates the port's flags and calls SetPortW only when the port status differs from the
 * last one remembered. For the two toner states it adds a text from the string table of a library
 * beside the printer driver.
 */
#include "language_monitor/DeviceStatus.h"

#include <algorithm>
#include <cstring>

#include "language_monitor/MonitorMemory.h"
#include "language_monitor/PortEntry.h"
#include "platform/debugout.h"
#include "platform/spooler.h"
#include "platform/wstrings.h"

namespace zemvimon {

namespace {

// Positions in a status value.
constexpr std::size_t kVersionAt = 0;
// The value is read by position: version at 0-1, twelve single digits at 2-13, status code at
// 16-17, pen count at 18 and the pen words at 19-26 and 27-34. Positions 14 and 15 are not read,
// and a full value has 35 characters.
constexpr std::size_t kDigitsAt = 2;
constexpr std::size_t kStatusCodeAt = 16;
constexpr std::size_t kPenCountAt = 18;
constexpr std::size_t kPenWordAt[2] = {19, 27};
constexpr std::size_t kPenWordChars = 8;
constexpr int kLevelsPerClass = 14;

constexpr std::size_t kDeviceIdBuffer = 1300;
constexpr std::size_t kMaxDriverInfo = 64 * 1024;
constexpr std::size_t kMaxPath = 260;
constexpr std::size_t kStringsPerBlock = 16;
constexpr win::LANGID kLanguageEnglishUs = 1033;

int DigitAt(std::string_view value, std::size_t at) { return at < value.size() ? HexDigitValue(value[at]) : 0; }

// Both digits are hex, so the text "15" gives 21, and the status codes in the rows below are the
// decimal form of such pairs.
int TwoDigitsAt(std::string_view value, std::size_t at) { return DigitAt(value, at) << 4 | DigitAt(value, at + 1); }

// The word "0100000A" gives kind 1, level 10 and class 7 - 10 / 14 = 7. Levels 14-27 give class 6
// and 28-41 class 5; levels from 112 up give a negative class, which counts as neither empty nor
// low.
PenStatus ParsePen(std::string_view value, std::size_t at) {
    // The range test must stay ahead of substr, which throws when the position lies past the end
    // of a short value.
    std::uint32_t word = at < value.size() ? ParseHex8(value.substr(at)) : 0;
    PenStatus pen;
    pen.kind = static_cast<int>(word >> 24 & 0x7);
    pen.level = static_cast<int>(word & 0xFF);
    pen.penClass = 7 - pen.level / kLevelsPerClass;
    return pen;
}

// A pen word that is absent decodes to kind 0, level 0 and so class 7. The test on kind keeps such
// a pen from being reported as empty.
bool PenEmpty(const PenStatus& pen) { return pen.kind != 0 && pen.penClass == 7; }
bool PenLow(const PenStatus& pen) { return pen.penClass == 6 || pen.penClass == 5; }
// The second pen counts for the toner rows only when the printer reports exactly two pens.
bool BothPens(const DeviceStatus& s) { return s.penCount == 2; }

// What a row does to the port's kErrorShown flag: leave it, set it or clear it.
enum class ErrorShown { kUnchanged, kSet, kCleared };

// One rule of the mapping: a predicate, then the status and severity given to the spooler and the
// effects on the port's flags. A portStatus of 0 stands for no status to show.
struct StatusRow {
    bool (*matches)(const DeviceStatus&);
    DWORD portStatus;
    DWORD severity;
    ErrorShown errorShown;
    bool printerCancelled;
};

bool CodeIn(const DeviceStatus& s, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), s.statusCode) != codes.end();
}

// First matching row wins.
const StatusRow kStatusRows[] = {
    {[](const DeviceStatus& s) { return CodeIn(s, {kStatusPrinterCancelled, kStatusPrinterCancelledToo}); }, 0,
     win::PORT_STATUS_TYPE_WARNING, ErrorShown::kUnchanged, true},
    {[](const DeviceStatus& s) { return s.digits[0] == kDigitDoorOpen || s.statusCode == 21; },
     win::PORT_STATUS_DOOR_OPEN, win::PORT_STATUS_TYPE_ERROR, ErrorShown::kSet, false},
    {[](const DeviceStatus& s) { return s.statusCode == 9; }, win::PORT_STATUS_PAPER_OUT, win::PORT_STATUS_TYPE_ERROR,
     ErrorShown::kSet, false},
    {[](const DeviceStatus& s) { return CodeIn(s, {14, 15, 16}); }, win::PORT_STATUS_PAPER_JAM,
     win::PORT_STATUS_TYPE_ERROR, ErrorShown::kSet, false},
    {[](const DeviceStatus& s) { return CodeIn(s, {3, 17, 18, 19}); }, win::PORT_STATUS_OFFLINE,
     win::PORT_STATUS_TYPE_ERROR, ErrorShown::kSet, false},
    {[](const DeviceStatus& s) { return CodeIn(s, {11, 12, 13}); }, win::PORT_STATUS_PAPER_PROBLEM,
     win::PORT_STATUS_TYPE_WARNING, ErrorShown::kSet, false},
    {[](const DeviceStatus& s) { return CodeIn(s, {6, 10}); }, win::PORT_STATUS_USER_INTERVENTION,
     win::PORT_STATUS_TYPE_WARNING, ErrorShown::kCleared, false},
    {[](const DeviceStatus& s) { return CodeIn(s, {4, 7, 8}); }, win::PORT_STATUS_OFFLINE, win::PORT_STATUS_TYPE_WARNING,
     ErrorShown::kCleared, false},
    {[](const DeviceStatus& s) { return PenEmpty(s.pens[0]) || (BothPens(s) && PenEmpty(s.pens[1])); },
     win::PORT_STATUS_NO_TONER, win::PORT_STATUS_TYPE_WARNING, ErrorShown::kCleared, false},
    {[](const DeviceStatus& s) { return PenLow(s.pens[0]) || (BothPens(s) && PenLow(s.pens[1])); },
     win::PORT_STATUS_TONER_LOW, win::PORT_STATUS_TYPE_WARNING, ErrorShown::kCleared, false},
    {[](const DeviceStatus&) { return true; }, 0, 0, ErrorShown::kCleared, false},
};

// Sets two of the conditions ApplyStatusRound checks before it deletes the spooler job: the flag
// on the port and DeviceCancelPending at 1.
void MarkPrinterCancelled(PortEntry* port) {
    port->flags |= kPrinterCancelled;
    {
        // The lock spans the null test and the write, so a thread that changes the job list under
        // the same lock cannot come between them.
        MonitorLock lock;
        if (port->jobs) port->jobs->flags |= kPrinterCancelled;
    }
    DeviceCancelPending = 1;
}

// Built byte by byte, so the source needs no alignment and the result does not depend on the
// machine's byte order.
std::uint16_t LoadLE16(const BYTE* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

// The directory of the printer's driver file, with its closing '\'; empty
// when the spooler does not say or the path is not absolute.
win::WString DriverDirectory(const WCHAR* printerName) {
    win::WString directory;
    HANDLE printer = nullptr;
    WCHAR* name = const_cast<WCHAR*>(printerName);
    if (printerName == nullptr || !win::linked::OpenPrinterW(name, &printer, nullptr)) return directory;
    DWORD needed = 0;
    // The first call passes no buffer and only asks for the size. The bounds below then ensure
    // that a whole DRIVER_INFO_3W can be copied out and that the allocation stays within 64 KiB.
    win::linked::GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed >= sizeof(win::DRIVER_INFO_3W) && needed <= kMaxDriverInfo) {
        auto* buffer = static_cast<BYTE*>(AllocZeroed(needed));
        win::DRIVER_INFO_3W info{};
        if (buffer && win::linked::GetPrinterDriverW(printer, nullptr, 3, buffer, needed, &needed)) {
            // The strings the structure points to lie in the same buffer, so the path is copied
            // into its own string before the buffer is freed.
            std::memcpy(&info, buffer, sizeof info);
            win::WString path = info.pDriverPath ? info.pDriverPath : u"";
            // Accepts a drive path such as C:\dir\x.dll, which gives C:\dir\, or one that starts
            // with two backslashes. A relative path yields no directory.
            bool absolute = (path.size() > 2 && path[1] == u':' && path[2] == u'\\') || path.rfind(u"\\\\", 0) == 0;
            std::size_t slash = path.rfind(u'\\');
            if (absolute && slash != win::WString::npos) directory = path.substr(0, slash + 1);
        }
        FreeZeroed(buffer);
    }
    win::linked::ClosePrinter(printer);
    return directory;
}

}  // namespace

// For kind 1 the port name decides, with a case-sensitive search: "USB001" gives the USB code,
// while "usb001" or a null name gives the other. Kinds 3 to 7 share the parallel code, and the
// rest get 0.
DWORD GetDeviceIdControlCode(int osKind, const WCHAR* portName) {
    if (osKind == 1) {
        std::u16string_view name = portName ? portName : u"";
        return name.find(u"USB") != std::u16string_view::npos ? kQueryDeviceIdUsb9x : kQueryDeviceId9x;
    }
    if (osKind >= 3 && osKind <= 7) return kQueryDeviceIdParallel;
    return 0;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// Eight digits of four bits fill the 32 bits exactly. A shorter text is not padded on the right:
// "1A" gives 0x1A, so in a pen word that is cut short the digits land in lower bits than they
// would in a full one.
std::uint32_t ParseHex8(std::string_view text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kPenWordChars && i < text.size(); ++i)
        value = value << 4 | static_cast<std::uint32_t>(HexDigitValue(text[i]));
    return value;
}

// Nothing is rejected here. An empty value decodes to zeros with both pens of kind 0, which
// matches only the last row of the table.
DeviceStatus ParseVStatus(std::string_view value) {
    DeviceStatus status{};
    status.version = TwoDigitsAt(value, kVersionAt);
    for (std::size_t i = 0; i < 12; ++i) status.digits[i] = DigitAt(value, kDigitsAt + i);
    status.statusCode = TwoDigitsAt(value, kStatusCodeAt);
    status.penCount = DigitAt(value, kPenCountAt);
    for (std::size_t i = 0; i < 2; ++i) status.pens[i] = ParsePen(value, kPenWordAt[i]);
    return status;
}

// Keys are compared whole, from the start of the field to the colon, so "CLS:" is not taken for
// "S:". With "MFG:X;S:05;S:20;" the result points at "20". The walk ends at a field without a
// colon, even an empty one, and keeps what it found before that.
char* FindP1284Key(char* text, std::size_t size) {
    win::OutputDebugStringA("_FindP1284Key\n");
    if (text == nullptr) return nullptr;
    std::size_t end = 0;
    while (end < size && text[end] != 0) ++end;
    char* found = nullptr;
    for (std::size_t field = 0; field < end;) {
        // The key runs to the ':' of its own field; a field without one ends the walk.
        std::size_t colon = field;
        while (colon < end && text[colon] != ':' && text[colon] != ';') ++colon;
        if (colon == end || text[colon] != ':') break;
        std::string_view key(text + field, colon + 1 - field);
        std::size_t valueEnd = colon + 1;
        while (valueEnd < end && text[valueEnd] != ';') ++valueEnd;
        if (key == "VSTATUS:" || key == "S:") {
            found = text + colon + 1;
            win::OutputDebugStringA("_VSTATUS Found!\n");
            // The value is not cut off yet, so this prints the rest of the text too. The copy
            // supplies a terminator when the text fills all of its size.
            win::OutputDebugStringA(std::string(found, text + end).c_str());
            win::OutputDebugStringA(">\n");
        }
        // Done after the key is read, and skipped when the value runs to the end, so nothing is
        // written past the text.
        if (valueEnd < end) text[valueEnd] = 0;
        field = valueEnd + 1;
    }
    return found;
}

void ApplyDeviceStatus(const WCHAR* printerName, PortEntry* port, char* text, std::size_t size) {
    char* value = FindP1284Key(text, size);
    // Without a status field there is nothing to map: the port keeps its status.
    if (value == nullptr || port == nullptr) return;
    // Bounded by the end of the buffer as well, because a last value without a ';' may have no
    // terminator inside it.
    std::size_t length = 0;
    while (value + length < text + size && value[length] != 0) ++length;
    SetPortStatusFromDevice(printerName, port, ParseVStatus(std::string_view(value, length)));
}

void SetPortStatusFromDevice(const WCHAR* printerName, PortEntry* port, const DeviceStatus& status) {
    // Takes the remembered status and leaves 0 in one atomic step; the new status is stored once
    // the row is known.
    DWORD remembered = port->lastPortStatus.exchange(0);
    // The search has no bounds check because the last row matches everything, so new rows belong
    // before it. Order matters: code 4 with an empty pen reports offline, not missing toner.
    const StatusRow* row = kStatusRows;
    while (!row->matches(status)) ++row;
    if (row->printerCancelled) MarkPrinterCancelled(port);
    if (row->errorShown == ErrorShown::kSet) port->flags |= kErrorShown;
    if (row->errorShown == ErrorShown::kCleared) port->flags &= ~kErrorShown;
    port->lastPortStatus = row->portStatus;
    // The status thread comes through here about every 100 ms. The flags above are refreshed each
    // time, but the spooler is called only on a change.
    if (row->portStatus == remembered) return;

    // The row for code 5 has port status 0, so this is reached for it only when a nonzero status
    // was remembered. ApplyStatusRound deletes the job once the countdown is at 0.
    if (status.statusCode == kStatusPrinterCancelled && DeviceCancelPending) --CancelCountdown;
    auto setPort = GetSpoolerFunction<win::SetPortWFn>("SetPortW");
    if (setPort == nullptr) return;
    WCHAR text[kStatusStringChars] = {};
    bool hasText = false;
    if (row->portStatus == win::PORT_STATUS_TONER_LOW)
        hasText = LoadVostrelString(printerName, text, kStatusStringChars, kStringTonerLow);
    if (row->portStatus == win::PORT_STATUS_NO_TONER)
        hasText = LoadVostrelString(printerName, text, kStatusStringChars, kStringNoToner);
    // The structure points into the local text buffer, which must outlive the call below. Without
    // a text the spooler gets the status value alone.
    win::PORT_INFO_3W info{row->portStatus, hasText ? text : nullptr, row->severity};
    setPort(nullptr, port->portName, 3, reinterpret_cast<BYTE*>(&info));
}

BOOL LoadVostrelString(const WCHAR* printerName, WCHAR* text, std::size_t size, DWORD id) {
    if (text == nullptr || size == 0) return win::FALSE_;
    text[0] = 0;
    win::WString directory = DriverDirectory(printerName);
    if (directory.empty()) return win::FALSE_;
    // A path cut to fit would name another file: none is loaded then.
    win::WString path = directory + u"Vostrel.DLL";
    // The limit leaves room for the terminator: 259 characters is the longest path taken.
    if (path.size() >= kMaxPath) return win::FALSE_;
    // Mapped for its resources only: no code of it runs.
    win::HMODULE library =
        win::LoadLibraryExW(path.c_str(), win::LOAD_LIBRARY_AS_DATAFILE | win::LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (library == nullptr) return win::FALSE_;
    std::size_t length = LoadStatusString(library, id, text, size);
    // The string has been copied into the caller's buffer by now, so the mapping can go.
    win::FreeLibrary(library);
    return length > 0 ? win::TRUE_ : win::FALSE_;
}

std::size_t LoadStatusString(win::HMODULE module, DWORD id, WCHAR* text, std::size_t size) {
    if (module == nullptr || text == nullptr || size == 0) return 0;
    text[0] = 0;
    // String resources are stored in blocks of 16, numbered from 1. Id 3772 is in block 3772 / 16
    // + 1 = 236 at entry 12, and 3774 in the same block at entry 14.
    auto block = static_cast<win::WORD>(id / kStringsPerBlock + 1);
    win::HRSRC resource = nullptr;
    // The first language that has the block wins. An empty entry in that block returns 0 and is
    // not looked up in the next language.
    for (win::LANGID language : {win::GetUserDefaultUILanguage(), win::LANG_NEUTRAL, kLanguageEnglishUs})
        if ((resource = win::FindResourceExW(module, win::RT_STRING, block, language)) != nullptr) break;
    if (resource == nullptr) return 0;
    const auto* bytes = static_cast<const BYTE*>(win::LockResource(win::LoadResource(module, resource)));
    std::size_t total = win::SizeofResource(module, resource);
    if (bytes == nullptr) return 0;
    // Sixteen counted strings; the walk never leaves the resource.
    std::size_t at = 0;
    for (std::size_t entry = 0; entry < kStringsPerBlock; ++entry) {
        if (at + 2 > total) return 0;
        std::size_t length = LoadLE16(bytes + at);
        at += 2;
        // Lengths count 16-bit characters, hence the doubling. A length that leads past the
        // resource is caught by the check at the start of the next entry.
        if (entry != id % kStringsPerBlock) {
            at += 2 * length;
            continue;
        }
        // Takes the least of the stated length, the characters left in the resource and the room
        // before the terminator. A length of 300 with a size of 260 copies 259 if the resource
        // holds them.
        length = std::min({length, (total - at) / 2, size - 1});
        for (std::size_t i = 0; i < length; ++i) text[i] = LoadLE16(bytes + at + 2 * i);
        text[length] = 0;
        return length;
    }
    return 0;
}

bool QueryDeviceId(PortEntry* port, DWORD controlCode, WCHAR* inBuffer, DWORD inSize, BYTE* buffer, DWORD capacity,
                   DWORD* returned, std::string_view* text) {
    *returned = 0;
    *text = {};
    auto query = port->portMonitor.pfnGetPrinterDataFromPort;
    if (query == nullptr || port->port == nullptr) {
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return false;
    }
    // If the port monitor reports more bytes than it wrote, the rest reads as zeros and the text
    // ends there.
    std::memset(buffer, 0, capacity);
    DWORD got = 0;
    if (!query(port->port, controlCode, nullptr, inBuffer, inSize, reinterpret_cast<WCHAR*>(buffer), capacity, &got))
        return false;
    // A port monitor that reports more than the buffer holds is not believed.
    DWORD n = std::min(got, capacity);
    DWORD from = 0;
    if (n >= 2 && !win::IsCharAlphaNumericW(buffer[0])) from = 2;  // the 1284 length prefix
    // Also keeps the subtraction for *returned from wrapping, since got is at least n and n is
    // above from here.
    if (n <= from) return false;
    const char* start = reinterpret_cast<const char*>(buffer + from);
    const void* zero = std::memchr(start, 0, n - from);
    *text = std::string_view(start, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : n - from);
    *returned = got - from;
    return !text->empty();
}

BOOL ReadDeviceId(PortEntry* port, WCHAR* inBuffer, DWORD inSize, char* outText, DWORD outSize, DWORD* returned) {
    if (outText == nullptr || outSize == 0 || returned == nullptr) {
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return win::FALSE_;
    }
    *returned = 0;
    // Aligned for WCHAR because the port monitor receives it as a WCHAR pointer. The text is a
    // view into this local array, so it has to be copied out before the return.
    alignas(WCHAR) BYTE buffer[kDeviceIdBuffer];
    std::string_view text;
    DWORD reported = 0;
    if (!QueryDeviceId(port, port->deviceIdControlCode, inBuffer, inSize, buffer, sizeof buffer, &reported, &text))
        return win::FALSE_;
    // Measured on the text found, not on the reported count: 100 characters need an outSize of at
    // least 101.
    if (text.size() + 1 > outSize) {
        *returned = static_cast<DWORD>(text.size() + 1);
        win::SetLastError(win::ERROR_INSUFFICIENT_BUFFER);
        return win::FALSE_;
    }
    std::memcpy(outText, text.data(), text.size());
    outText[text.size()] = 0;
    // The caller reads back what we say we wrote: never more than its buffer.
    *returned = std::min(reported, outSize);
    return win::TRUE_;
}

}  // namespace zemvimon
