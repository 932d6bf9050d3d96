/*
 * Keeps a table of installed printers by name and answers spooler-style queries from it. Opening a
 * printer copies its table entry into a heap object whose address is the handle; the queries read
 * that copy, and closing deletes it. The mutex therefore guards the table alone, and the handle
 * queries take no lock.
 */
#include "platform/printers.h"

#include <cstring>
#include <mutex>

namespace winspool {

namespace {

std::mutex tableMutex;
std::map<win::WString, InstalledPrinter>& Table() {
    static std::map<win::WString, InstalledPrinter> table;
    return table;
}

// An open handle holds its own copy, so removing a printer cannot pull the
// data from under it.
struct OpenPrinter {
    InstalledPrinter printer;
};

// The handle must come from OpenPrinterW and not have been closed yet, as nothing here can tell a
// stale one.
OpenPrinter* FromHandle(HANDLE handle) { return static_cast<OpenPrinter*>(handle); }

}  // namespace

void InstallPrinter(const InstalledPrinter& printer) {
    std::lock_guard<std::mutex> lock(tableMutex);
    // Installing under a name already present replaces the entry; handles opened earlier keep the
    // old data.
    Table()[printer.name] = printer;
}

void RemoveAllPrinters() {
    std::lock_guard<std::mutex> lock(tableMutex);
    Table().clear();
}

PrinterDataValue DwordValue(DWORD value) {
    PrinterDataValue v;
    v.type = REG_DWORD;
    v.bytes.resize(4);
    // The bytes are stored in the machine's own order, so a caller can copy them straight back
    // into a DWORD.
    std::memcpy(v.bytes.data(), &value, 4);
    return v;
}

BOOL OpenPrinterW(const WCHAR* printerName, HANDLE* printer, const PRINTER_DEFAULTSW*) {
    if (printerName == nullptr || printer == nullptr) {
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return win::FALSE_;
    }
    std::lock_guard<std::mutex> lock(tableMutex);
    // The name must match exactly, including case.
    auto found = Table().find(win::WString(printerName));
    if (found == Table().end()) {
        win::SetLastError(1801);  // ERROR_INVALID_PRINTER_NAME
        *printer = nullptr;
        return win::FALSE_;
    }
    *printer = new OpenPrinter{found->second};
    return win::TRUE_;
}

BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    if (printer == nullptr || needed == nullptr) {
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return win::FALSE_;
    }
    if (level != 2) {
        win::SetLastError(win::ERROR_INVALID_LEVEL);
        return win::FALSE_;
    }
    const InstalledPrinter& p = FromHandle(printer)->printer;
    // Sizes are in bytes and include the terminator: with two-byte characters, "LPT1" takes (4 +
    // 1) * 2 = 10.
    const std::size_t nameBytes = (p.name.size() + 1) * sizeof(WCHAR);
    const std::size_t portBytes = (p.port.size() + 1) * sizeof(WCHAR);
    *needed = static_cast<DWORD>(sizeof(PRINTER_INFO_2W) + nameBytes + portBytes);
    // The needed size is already stored at this point, so a first call with a null buffer learns
    // how much to allocate.
    if (buffer == nullptr || size < *needed) {
        win::SetLastError(win::ERROR_INSUFFICIENT_BUFFER);
        return win::FALSE_;
    }
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
    auto* strings = reinterpret_cast<WCHAR*>(buffer + sizeof(PRINTER_INFO_2W));
    std::memcpy(strings, p.name.c_str(), nameBytes);
    // The port name starts right after the terminator of the printer name, and the record's
    // pointers refer to both strings inside the caller's buffer.
    std::memcpy(strings + p.name.size() + 1, p.port.c_str(), portBytes);
    *info = PRINTER_INFO_2W{nullptr, strings, nullptr, strings + p.name.size() + 1, nullptr};
    return win::TRUE_;
}

DWORD GetPrinterDataW(HANDLE printer, const WCHAR* valueName, DWORD* type, BYTE* data, DWORD size,
                      DWORD* needed) {
    if (printer == nullptr || valueName == nullptr || needed == nullptr) return win::ERROR_INVALID_PARAMETER;
    const InstalledPrinter& p = FromHandle(printer)->printer;
    auto found = p.data.find(win::WString(valueName));
    if (found == p.data.end()) return win::ERROR_FILE_NOT_FOUND;
    const PrinterDataValue& value = found->second;
    *needed = static_cast<DWORD>(value.bytes.size());
    if (type != nullptr) *type = value.type;
    // Type and size are reported even when the data does not fit. A null buffer gives this result
    // too, also for an empty value.
    if (data == nullptr || size < value.bytes.size()) return win::ERROR_MORE_DATA;
    std::memcpy(data, value.bytes.data(), value.bytes.size());
    return win::ERROR_SUCCESS;
}

BOOL ClosePrinter(HANDLE printer) {
    if (printer == nullptr) {
        win::SetLastError(win::ERROR_INVALID_PARAMETER);
        return win::FALSE_;
    }
    delete FromHandle(printer);
    return win::TRUE_;
}

}  // namespace winspool
