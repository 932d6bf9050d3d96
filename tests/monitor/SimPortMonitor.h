// A port monitor whose ports lead to simulated printers, by port name.
#pragma once

#include <string>
#include <vector>

#include "monitor/SimPrinter.h"
#include "platform/portmonitor.h"

namespace sim {

class PortMonitor {
public:
    static void Reset();
    static void Attach(const win::WString& portName, Printer* printer);
    // The table with every member set; tests clear members to make it incomplete.
    static win::MONITOR2 Table();
    // "OpenPort <name>", "StartDocPort", "EndDocPort", "ClosePort", in order.
    static std::vector<std::string> Calls();
    // Port calls made while the caller held the monitor lock.
    static int CallsUnderMonitorLock();
    static void FailOpenPort(bool fail);
    static void FailStartDoc(bool fail);
    // The next OpenPort succeeds without giving a handle.
    static void NoHandleOnNextOpen();
    // Control codes of every GetPrinterDataFromPort, in order.
    static std::vector<win::DWORD> DataRequests();
    // GetPrinterDataFromPort says it gave this many bytes more than it did.
    static void OverReportData(win::DWORD extra);
};

}  // namespace sim
