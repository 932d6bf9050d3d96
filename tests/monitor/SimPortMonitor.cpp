/*
 * Stands in for the port layer: a table of plain functions carries opens, writes, reads and
 * device-ID requests to simulated printers. OpenPort succeeds only for a name attached beforehand
 * and gives the printer's own address as the handle, which the data calls cast back. The failure
 * switches, the call log and the lock counter sit in one shared state, because the functions in
 * the table have no object to keep them in. Reset puts all of it back to the defaults.
 */
#include "monitor/SimPortMonitor.h"

#include "language_monitor/MonitorEntry.h"

#include <atomic>
#include <map>
#include <mutex>

namespace sim {

namespace {

// The mutex guards everything here except underLock, which is atomic because CheckLockFree counts
// without the mutex. The printers are borrowed, never deleted.
struct State {
    std::mutex mutex;
    std::map<win::WString, Printer*> printers;
    std::vector<std::string> calls;
    bool failOpen = false;
    bool failStartDoc = false;
    bool noHandleOnce = false;
    std::vector<win::DWORD> dataRequests;
    win::DWORD overReport = 0;
    std::atomic<int> underLock{0};
};

State& S() {
    static State state;
    return state;
}

// A port monitor may block for long; the monitor lock must never be held then.
void CheckLockFree() {
    // Counts and carries on, so a breach shows in CallsUnderMonitorLock and not in the result of
    // the port call.
    if (zemvimon::MonitorLockHeldHere()) ++S().underLock;
}

void Record(const std::string& call) {
    CheckLockFree();
    std::lock_guard<std::mutex> lock(S().mutex);
    S().calls.push_back(call);
}

Printer* P(win::HANDLE port) {
    CheckLockFree();
    return static_cast<Printer*>(port);
}

win::BOOL OpenPort(win::HANDLE, win::WCHAR* name, win::HANDLE* port) {
    // Record takes and releases the mutex itself, so it must come before the lock below: a
    // std::mutex cannot be taken twice by one thread. Failed opens are logged too.
    Record("OpenPort " + win::Narrow(name));
    std::lock_guard<std::mutex> lock(S().mutex);
    auto found = S().printers.find(name);
    if (S().failOpen || found == S().printers.end()) return win::FALSE_;
    *port = S().noHandleOnce ? nullptr : found->second;
    // Reached only when an open succeeds, so a failed open does not use up the request.
    S().noHandleOnce = false;
    return win::TRUE_;
}

win::BOOL StartDocPort(win::HANDLE, win::WCHAR*, win::DWORD, win::DWORD, win::BYTE*) {
    Record("StartDocPort");
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().failStartDoc ? win::FALSE_ : win::TRUE_;
}

win::BOOL WritePort(win::HANDLE port, win::BYTE* bytes, win::DWORD size, win::DWORD* written) {
    return P(port)->Write(bytes, size, written);
}

win::BOOL ReadPort(win::HANDLE port, win::BYTE* buffer, win::DWORD size, win::DWORD* read) {
    return P(port)->Read(buffer, size, read);
}

win::BOOL EndDocPort(win::HANDLE) {
    Record("EndDocPort");
    return win::TRUE_;
}

// Control codes ask for the device ID; the printer answers any of them.
win::BOOL GetPrinterDataFromPort(win::HANDLE port, win::DWORD controlId, win::WCHAR*, win::WCHAR*, win::DWORD,
                                 win::WCHAR* out, win::DWORD outSize, win::DWORD* returned) {
    Printer* printer = P(port);
    win::DWORD extra = 0;
    {
        // The code is noted before any check, so refused requests are listed too. The lock ends
        // with this block and is not held while the printer answers.
        std::lock_guard<std::mutex> lock(S().mutex);
        S().dataRequests.push_back(controlId);
        extra = S().overReport;
    }
    if (controlId == 0 || out == nullptr) return win::FALSE_;
    // A reply longer than outSize is cut, not refused. With 40 bytes copied and an extra of 8,
    // *returned ends as 48.
    if (!printer->ReadDeviceId(reinterpret_cast<std::uint8_t*>(out), outSize, returned)) return win::FALSE_;
    *returned += extra;
    return win::TRUE_;
}

win::BOOL ClosePort(win::HANDLE) {
    Record("ClosePort");
    return win::TRUE_;
}

}  // namespace

void PortMonitor::Reset() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().printers.clear();
    S().calls.clear();
    S().failOpen = false;
    S().failStartDoc = false;
    S().noHandleOnce = false;
    S().dataRequests.clear();
    S().overReport = 0;
    S().underLock = 0;
}

void PortMonitor::Attach(const win::WString& portName, Printer* printer) {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Attaching a name again replaces its printer for later opens; handles already given out still
    // point to the old one.
    S().printers[portName] = printer;
}

win::MONITOR2 PortMonitor::Table() {
    win::MONITOR2 table{};
    table.cbSize = sizeof table;
    table.pfnOpenPort = &OpenPort;
    table.pfnStartDocPort = &StartDocPort;
    table.pfnWritePort = &WritePort;
    table.pfnReadPort = &ReadPort;
    table.pfnEndDocPort = &EndDocPort;
    table.pfnClosePort = &ClosePort;
    table.pfnGetPrinterDataFromPort = &GetPrinterDataFromPort;
    return table;
}

std::vector<std::string> PortMonitor::Calls() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().calls;
}

int PortMonitor::CallsUnderMonitorLock() { return S().underLock.load(); }

void PortMonitor::FailOpenPort(bool fail) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().failOpen = fail;
}

void PortMonitor::NoHandleOnNextOpen() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().noHandleOnce = true;
}

std::vector<win::DWORD> PortMonitor::DataRequests() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().dataRequests;
}

void PortMonitor::OverReportData(win::DWORD extra) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().overReport = extra;
}

void PortMonitor::FailStartDoc(bool fail) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().failStartDoc = fail;
}

}  // namespace sim
