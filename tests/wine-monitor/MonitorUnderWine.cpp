// zemvimon.dll as the spooler loads it: this program plays the spooler over
// simulated printers (its own spoolss.dll answers the monitor's spooler
// calls) and checks a paced job, a status change, a cancel asked for through
// the named events, a bidirectional query, the status-string library, and
// the unload while a status thread runs.
// With --without-spooler it checks instead that the monitor refuses to load.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "language_monitor/DeviceStatus.h"
#include "monitor/MonitorJobs.h"
#include "monitor/SimPortMonitor.h"
#include "monitor/SimPrinter.h"
#include "platform/events.h"
#include "platform/modules.h"
#include "platform/portmonitor.h"
#include "platform/registry.h"
#include "wine-monitor/Checks.h"
#include "wine-monitor/PlayedSpooler.h"
#include "wine-monitor/ProgramDirectory.h"

#include "platform/win32/windows_api.h"

namespace {

using montest::Bytes;
using montest::kHostJobId;

using InitializeFn = win::MONITOR2* (*)(win::MONITORINIT* init, win::HANDLE* monitor);

// AskToCancel and the checks that open events spell this name out again in the registry path and
// in the CancelJob, CancelAck and Terminate event names, so a change here must be made in those
// literals too.
const win::WString kPrinterName = u"QV Printer";
// The status thread acts every 100 ms; a busy machine running Wine may be slow.
constexpr std::chrono::seconds kPatience{10};

// The spooler's calls of one port of the monitor.
class SpoolerPort {
public:
    // The printer is attached to the port name before the open. Attach gets its address, so the
    // checks declare the printer ahead of the port and it is destroyed after it. A failed open
    // leaves handle_ null: callers test handle() before any other call, and the destructor then
    // closes nothing.
    SpoolerPort(win::MONITOR2* monitor, sim::Printer& printer, const win::WString& port) : monitor_(monitor) {
        sim::PortMonitor::Attach(port, &printer);
        portTable_ = sim::PortMonitor::Table();
        win::WString portName = port, printerName = kPrinterName;
        if (!monitor_->pfnOpenPortEx(nullptr, nullptr, portName.data(), printerName.data(), &handle_, &portTable_))
            handle_ = nullptr;
    }
    ~SpoolerPort() {
        if (handle_) monitor_->pfnClosePort(handle_);
    }
    // A copy would close the same handle a second time, and the monitor was given the address of
    // portTable_ at the open, so the object has to stay where it was built.
    SpoolerPort(const SpoolerPort&) = delete;
    SpoolerPort& operator=(const SpoolerPort&) = delete;

    win::HANDLE handle() const { return handle_; }
    bool StartDoc(win::DWORD jobId) {
        win::WString name = kPrinterName, doc = u"page";
        win::DOC_INFO_1W info{doc.data(), nullptr, nullptr};
        return monitor_->pfnStartDocPort(handle_, name.data(), jobId, 1, reinterpret_cast<win::BYTE*>(&info));
    }
    bool EndDoc() { return monitor_->pfnEndDocPort(handle_); }
    // Offers the next bytes of the job, as the spooler does; what the monitor
    // did not take is offered again next time.
    void Write(const Bytes& job, std::size_t bytes) {
        // Once the job is used up no call is made, so the polling loops may go on calling Write;
        // they then only wait.
        if (offset_ >= job.size()) return;
        Bytes slice(job.begin() + static_cast<long>(offset_),
                    job.begin() + static_cast<long>(std::min(job.size(), offset_ + bytes)));
        win::DWORD written = 0;
        monitor_->pfnWritePort(handle_, slice.data(), static_cast<win::DWORD>(slice.size()), &written);
        // Progress is judged by the count alone, not by the call's result: written starts at 0, so
        // a call that fails without setting it moves nothing. The cap keeps offset_ within the
        // job. If 3096 bytes are offered and 1000 taken, the next slice starts 1000 bytes further
        // on and repeats the other 2096.
        offset_ += std::min<std::size_t>(written, slice.size());
    }
    // Writes the rest; false when the monitor stopped taking it.
    bool WriteRest(const Bytes& job, std::size_t slice) {
        // Only calls in a row without progress count: one accepted byte sets fruitless back to 0,
        // and the fourth empty call in succession gives up. This keeps a monitor that has stalled
        // from hanging the test.
        for (int fruitless = 0; offset_ < job.size();) {
            std::size_t before = offset_;
            Write(job, slice);
            fruitless = offset_ == before ? fruitless + 1 : 0;
            if (fruitless > 3) return false;
        }
        return true;
    }
    std::size_t written() const { return offset_; }
    win::BIDI_RESPONSE_CONTAINER* Ask(const win::WString& action, win::BIDI_REQUEST_CONTAINER* request,
                                      win::DWORD* result) {
        // Stays null when the monitor hands out no response. Otherwise the caller owns it and
        // gives it back through PlayedSpooler::FreeBidiResponse, which accepts null as well.
        win::BIDI_RESPONSE_CONTAINER* response = nullptr;
        *result = monitor_->pfnSendRecvBidiDataFromPort(handle_, 0, action.c_str(), request, &response);
        return response;
    }

private:
    win::MONITOR2* monitor_;
    win::MONITOR2 portTable_{};
    win::HANDLE handle_ = nullptr;
    std::size_t offset_ = 0;
};

// Makes one call that must fail and one that must succeed, and leaves the second call's table in
// *table. When that is null, main skips the checks that need a port and only unloads the library.
void CheckEntry(Checks& checks, InitializeFn initialize, win::MONITOR2** table) {
    // Starts as something other than null, so that the last check here shows the monitor cleared
    // it.
    win::HANDLE monitor = reinterpret_cast<win::HANDLE>(1);
    // Clears any error left by earlier calls, which could otherwise satisfy the comparison below.
    SetLastError(0);
    checks.Expect(initialize(nullptr, &monitor) == nullptr && GetLastError() == win::ERROR_INVALID_PARAMETER,
                  "no MONITORINIT: no table, and the system's last error is ERROR_INVALID_PARAMETER");
    win::MONITORINIT init{};
    init.cbSize = sizeof init;
    init.hckRegistryRoot = HKEY_LOCAL_MACHINE;
    *table = initialize(&init, &monitor);
    checks.Expect(*table != nullptr && (*table)->cbSize == 160 && (*table)->pfnSendRecvBidiDataFromPort != nullptr,
                  "the whole table, bidirectional member included");
    checks.Expect(monitor == nullptr, "the monitor handle is 0");
}

void CheckPacedJob(Checks& checks, win::MONITOR2* monitor) {
    sim::Options options;
    options.initialCredit = 2;
    options.updateEvery = 1;
    sim::Printer printer(options);
    Bytes job = montest::RenderJob(kHostJobId, 40000);
    {
        // The inner scope closes the port before the printer's record is judged, so anything sent
        // during the close is judged too.
        SpoolerPort port(monitor, printer, u"USB001");
        if (!checks.Expect(port.handle() != nullptr && port.StartDoc(11), "paced job: port opened, job started"))
            return;
        checks.Expect(port.WriteRest(job, 3096), "paced job: every byte taken");
        checks.Expect(port.EndDoc(), "paced job: ended");
    }
    // An empty string means no fault; otherwise the text is added to the check's message, so the
    // failure line says what was wrong.
    std::string fault = montest::FramingFault(printer, job, montest::kPacedStart, montest::kPacedEnd);
    checks.Expect(fault.empty(), "paced job reaches the printer framed, whole and within credits: " + fault);
}

// Keeps one long job running while the printer reports an open door and then a closed one. Each
// poll offers another 100 bytes, because the monitor reads the printer's answers as it writes. The
// recorded port states are compared as a whole only after the port has closed.
void CheckStatusChange(Checks& checks, win::MONITOR2* monitor) {
    sim::Options options;
    options.initialCredit = 1;  // every write reads the printer's answers
    sim::Printer printer(options);
    Bytes job = montest::RenderJob(kHostJobId, 400000);
    // Port states of this job only.
    std::size_t before = PlayedSpooler::PortStates().size();
    // The played spooler's record grows over the whole run and is not cleared between checks, so
    // states are counted from its size before this job.
    auto states = [before] { return PlayedSpooler::PortStates().size() - before; };
    {
        SpoolerPort port(monitor, printer, u"USB002");
        if (!checks.Expect(port.handle() != nullptr && port.StartDoc(12), "status: port opened, job started")) return;
        port.Write(job, 2000);
        montest::VStatusFields door;
        door.digits[0] = zemvimon::kDigitDoorOpen;
        printer.ReportStatus(montest::VStatus(door));
        // The count is tested for equality. Should two states be recorded between two polls, it
        // would pass 1 unseen and the wait would run out after kPatience.
        checks.Expect(montest::Eventually([&] {
                          port.Write(job, 100);
                          return states() == 1;
                      }, kPatience),
                      "status: the open door reaches the port status");
        // Reported only after the wait for the first change, so that the door opening and closing
        // are seen as two states and not merged into one.
        printer.ReportStatus(montest::VStatus({}));
        checks.Expect(montest::Eventually([&] {
                          port.Write(job, 100);
                          return states() == 2;
                      }, kPatience),
                      "status: the closed door reaches the port status");
        checks.Expect(port.WriteRest(job, 65536) && port.EndDoc(), "status: the job ends");
    }
    auto all = PlayedSpooler::PortStates();
    std::vector<PlayedSpooler::PortState> seen(all.begin() + static_cast<long>(before), all.end());
    // The size is tested first, which keeps the indexing within seen. The third state is expected
    // from the end of the job: the wait above had already seen two, and both carry status 0.
    checks.Expect(seen.size() == 3 && seen[0].status == win::PORT_STATUS_DOOR_OPEN &&
                      seen[0].severity == win::PORT_STATUS_TYPE_ERROR && seen[1].status == 0 && seen[2].status == 0,
                  "status: door open, clear, and clear at the job's end");
    std::string fault = montest::FramingFault(printer, job, montest::kPacedStart, montest::kPacedEnd);
    checks.Expect(fault.empty(), "status: the job reaches the printer whole: " + fault);
}

// What the status user interface does: the job number in the printer's
// driver data, then the printer's cancel event.
bool AskToCancel(win::DWORD jobId) {
    // The job number is stored before the event is set, so that whoever wakes on the event finds
    // it already there. RegCreateKeyExW opens the key or creates it when it is absent, so the test
    // needs no installed printer.
    win::HKEY key = nullptr;
    if (win::RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                             u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\QV Printer\\PrinterDriverData",
                             win::REG_OPTION_NON_VOLATILE, win::KEY_SET_VALUE, &key, nullptr) != win::ERROR_SUCCESS)
        return false;
    bool stored = win::RegSetValueExW(key, u"CnclJb", win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&jobId),
                                      sizeof jobId) == win::ERROR_SUCCESS;
    win::RegCloseKey(key);
    // Opens an existing event and never creates one: without a running job whose events exist
    // under this name the handle is null and the function returns false.
    HANDLE event = OpenEventW(win::EVENT_MODIFY_STATE, FALSE, L"CancelJobQV Printer");
    bool set = event != nullptr && SetEvent(event);
    if (event) CloseHandle(event);
    // The event is set even if storing the number failed, but the request counts as made only when
    // both steps worked.
    return stored && set;
}

void CheckCancel(Checks& checks, win::MONITOR2* monitor) {
    // Two job numbers are in play. This one is the spooler's, used for StartDoc, the registry
    // value and the job commands; kHostJobId is the one rendered into the job's own data.
    const win::DWORD jobId = 13;
    sim::Options options;
    options.initialCredit = 1;
    sim::Printer printer(options);
    Bytes job = montest::RenderJob(kHostJobId, 400000);
    std::size_t packetsBefore = 0;
    {
        SpoolerPort port(monitor, printer, u"USB003");
        if (!checks.Expect(port.handle() != nullptr && port.StartDoc(jobId), "cancel: port opened, job started"))
            return;
        // Offers up to 10000 bytes first, so that the cancel arrives in the middle of a job. The
        // packet count taken next marks where the search for the cancel sequence starts.
        for (int i = 0; i < 5; ++i) port.Write(job, 2000);
        packetsBefore = printer.decoder.packets.size();
        // Opened before the cancel is asked for. The handle keeps the event in existence, so the
        // acknowledgement can still be seen if the monitor closes its own handle soon after
        // setting it.
        HANDLE ack = OpenEventW(win::SYNCHRONIZE, FALSE, L"CancelAckQV Printer");
        checks.Expect(ack != nullptr, "cancel: the job's events exist by name");
        checks.Expect(AskToCancel(jobId), "cancel: asked through the registry and the named event");
        checks.Expect(ack != nullptr && montest::Eventually([&] {
                          port.Write(job, 100);
                          // A timeout of 0 only looks at the event, so the loop goes straight on
                          // to offer more data rather than blocking the thread that has to write.
                          return WaitForSingleObject(ack, 0) == win::WAIT_OBJECT_0;
                      }, kPatience),
                      "cancel: acknowledged through the named event");
        if (ack) CloseHandle(ack);
        // Measured after the acknowledgement, since data offered while waiting for it may still
        // have been sent. From here WriteRest must reach the end on the counts the monitor
        // reports, while received keeps this size: the rest is accepted and dropped.
        std::size_t sent = printer.received.size();
        checks.Expect(port.WriteRest(job, 65536), "cancel: the rest of the job counts as written");
        checks.Expect(printer.received.size() == sent, "cancel: and none of it is sent");
        checks.Expect(port.EndDoc(), "cancel: the job ends");
    }
    const auto& packets = printer.decoder.packets;
    auto cancel = std::find_if(packets.begin() + static_cast<long>(packetsBefore), packets.end(),
                               [](const sim::Packet& p) { return montest::Key(p) == montest::kCancelSequence[0]; });
    // If no packet matched, cancel equals end() and the distance is 0, so sequence is false and
    // neither the loop nor cancel[3] is evaluated. If one matched, enough packets must follow it
    // to hold the whole sequence.
    bool sequence = packets.end() - cancel >= static_cast<long>(montest::kCancelSequence.size());
    for (std::size_t i = 0; sequence && i < montest::kCancelSequence.size(); ++i)
        sequence = montest::Key(cancel[static_cast<long>(i)]) == montest::kCancelSequence[i];
    checks.Expect(sequence && cancel[3].commandBytes == Bytes{0x02, 0x5E, 0xC0, 0xD1, 0xA5},
                  "cancel: the printer gets the cancel sequence naming the host job");
    checks.Expect(printer.violations.empty() && printer.decoder.violations.empty(), "cancel: whole packets only");
    bool ejected = false;
    // The record also holds the commands of the earlier jobs, 11 and 12, so the job number has to
    // match as well as the command.
    for (const auto& command : PlayedSpooler::JobCommands())
        ejected |= command.jobId == jobId && command.command == win::JOB_CONTROL_LAST_PAGE_EJECTED;
    checks.Expect(ejected, "cancel: the spooler is told the last page was ejected");
}

// A request container of the schemas asked for, as the spooler makes one.
std::vector<std::max_align_t> BidiRequest(std::vector<win::WString>& schemas) {
    // The container type already includes one entry, so three schemas add the size of two more.
    std::size_t bytes = sizeof(win::BIDI_REQUEST_CONTAINER) + (schemas.size() - 1) * sizeof(win::BIDI_REQUEST_DATA);
    // Elements of max_align_t give the block the alignment the container needs, and they start
    // zeroed. The added one rounds up: with 16-byte elements, 100 bytes give 100 / 16 + 1 = 7
    // elements, or 112 bytes.
    std::vector<std::max_align_t> block(bytes / sizeof(std::max_align_t) + 1);
    auto* container = reinterpret_cast<win::BIDI_REQUEST_CONTAINER*>(block.data());
    container->Version = 1;
    container->Count = static_cast<win::DWORD>(schemas.size());
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        container->aData[i].dwReqNumber = static_cast<win::DWORD>(100 + i);
        // Points into the caller's strings without copying them, so schemas must stay alive and
        // unchanged for as long as the request is used.
        container->aData[i].pSchema = schemas[i].data();
    }
    return block;
}

// Starts no job: both questions are put to a port that is merely open. The simulated printer's
// device ID reply is filled in before the open, so it is ready whenever the monitor asks for it.
void CheckBidiQuery(Checks& checks, win::MONITOR2* monitor) {
    sim::Printer printer;
    montest::VStatusFields status;
    status.digits[2] = 0xA;  // a duplex unit
    printer.options.deviceId = montest::DeviceIdReply(montest::VStatus(status), true);
    SpoolerPort port(monitor, printer, u"USB004");
    if (!checks.Expect(port.handle() != nullptr, "bidi: port opened")) return;

    win::DWORD result = 77;
    win::BIDI_RESPONSE_CONTAINER* response = port.Ask(u"EnumSchema", nullptr, &result);
    checks.Expect(result == 0 && response != nullptr && response->Count == 3 &&
                      response->aData[1].data.dwBidiType == win::BIDI_TEXT &&
                      win::WString(response->aData[1].data.u.sData) == u"/Communication/Version",
                  "bidi: the schemas are listed");
    PlayedSpooler::FreeBidiResponse(response);

    std::vector<win::WString> schemas = {u"/Communication/Version", u"/Printer/Unknown",
                                         u"/Printer/Installableoption/Duplexunit"};
    auto request = BidiRequest(schemas);
    response = port.Ask(u"Get", reinterpret_cast<win::BIDI_REQUEST_CONTAINER*>(request.data()), &result);
    // Guards the indexing of three answers below. The response is freed in either case, or a
    // failed check would also upset the count of outstanding blocks.
    bool answered = result == 0 && response != nullptr && response->Count == 3;
    checks.Expect(answered, "bidi: one answer per schema");
    if (answered) {
        const win::BIDI_RESPONSE_DATA* a = response->aData;
        checks.Expect(a[0].dwResult == 0 && a[0].data.dwBidiType == win::BIDI_INT && a[0].data.u.iData == 1 &&
                          win::WString(a[0].pSchema) == schemas[0],
                      "bidi: the version is 1");
        // dwResult is unsigned while E_FAIL is a negative HRESULT, hence the cast before
        // comparing.
        checks.Expect(static_cast<win::HRESULT>(a[1].dwResult) == win::E_FAIL, "bidi: an unknown schema fails");
        checks.Expect(a[2].dwResult == 0 && a[2].data.u.iData == 1, "bidi: the duplex unit is read from the printer");
    }
    PlayedSpooler::FreeBidiResponse(response);
    // Covers both responses. A block the monitor allocated but did not attach to a response would
    // be missed by FreeBidiResponse and still be counted here.
    checks.Expect(PlayedSpooler::BidiBlocksOutstanding() == 0, "bidi: every block is the spooler's, and freed");
}

// The status texts come from the string table of Vostrel.DLL, mapped as data.
void CheckStatusStrings(Checks& checks, const std::wstring& directory) {
    std::wstring path = directory + L"Vostrel.DLL";
    // Mapping as data runs none of the library's code. The path is cast because the win:: strings
    // use a different character type from wchar_t; both are 16 bits wide on Windows.
    win::HMODULE library = win::LoadLibraryExW(reinterpret_cast<const win::WCHAR*>(path.c_str()),
                                               win::LOAD_LIBRARY_AS_DATAFILE | win::LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!checks.Expect(library != nullptr, "status strings: Vostrel.DLL mapped as data")) return;
    win::WCHAR text[64];
    checks.Expect(zemvimon::LoadStatusString(library, zemvimon::kStringTonerLow, text, 64) > 0 &&
                      win::WString(text) == u"Ink is low",
                  "status strings: the low-ink text");
    checks.Expect(zemvimon::LoadStatusString(library, zemvimon::kStringNoToner, text, 64) > 0 &&
                      win::WString(text) == u"Ink is out",
                  "status strings: the no-ink text");
    // The buffer still holds "Ink is out" from the call before, so this also shows that a failed
    // lookup empties it. It relies on the table having no entry right after kStringNoToner.
    checks.Expect(zemvimon::LoadStatusString(library, zemvimon::kStringNoToner + 1, text, 64) == 0 && text[0] == 0,
                  "status strings: an id the table lacks gives nothing");
    win::FreeLibrary(library);
}

// The spooler may unload the monitor while a job's status thread still runs.
// The unload runs under the loader's lock, which a thread needs to end, so it
// must not wait for the thread: it returns at once, the thread keeps the
// library until it has ended, and the library goes with it.  The port stays
// open (an unloaded monitor takes no more calls), so what it uses lives on.
void CheckUnloadWhileAStatusThreadRuns(Checks& checks, win::MONITOR2* monitor, HMODULE library) {
    static sim::Printer printer;
    static win::MONITOR2 portTable{};
    sim::PortMonitor::Attach(u"USB005", &printer);
    portTable = sim::PortMonitor::Table();
    win::WString portName = u"USB005", printerName = kPrinterName, doc = u"page";
    // A bare handle rather than a SpoolerPort, whose destructor would call pfnClosePort in a
    // library that is gone by then.
    win::HANDLE port = nullptr;
    win::DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    if (!checks.Expect(monitor->pfnOpenPortEx(nullptr, nullptr, portName.data(), printerName.data(), &port,
                                              &portTable) &&
                           monitor->pfnStartDocPort(port, printerName.data(), 14, 1, reinterpret_cast<win::BYTE*>(&info)),
                       "unload: a job runs, and with it its status thread"))
        return;
    const auto before = std::chrono::steady_clock::now();
    const bool freed = FreeLibrary(library) != 0;
    checks.Expect(freed && std::chrono::steady_clock::now() - before < std::chrono::seconds(1),
                  "unload: FreeLibrary returns within a second");
    // GetModuleHandleW adds no reference, so neither this check nor the polling below keeps the
    // library loaded.
    checks.Expect(GetModuleHandleW(L"zemvimon.dll") != nullptr, "unload: the status thread still holds the library");
    // What the job's end would have done.
    HANDLE terminate = OpenEventW(win::EVENT_MODIFY_STATE, FALSE, L"TerminateQV Printer");
    checks.Expect(terminate != nullptr && SetEvent(terminate), "unload: the job's terminate event is set by name");
    if (terminate) CloseHandle(terminate);
    checks.Expect(montest::Eventually([] { return GetModuleHandleW(L"zemvimon.dll") == nullptr; }, kPatience),
                  "unload: the status thread ends, and the library goes with it");
}

// The monitor loads spoolss.dll by its full path in the system folder, so the
// played one is put there while the test and the monitor load it (the test
// tells Wine to load that file rather than its own: spoolss=n), and the
// system's is put back as soon as both hold it: other programs of the prefix
// must not find the played one.  A run that ended early left the system's
// aside: it is kept, not replaced.
class PlayedSpoolerInSystemFolder {
public:
    explicit PlayedSpoolerInSystemFolder(const std::wstring& played) {
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        // On success the length leaves out the closing null; when the buffer is too small it is
        // the size needed, hence the upper test. Returning here leaves saved_ empty, so PutBack
        // has nothing to undo.
        if (length == 0 || length >= MAX_PATH) return;
        path_ = std::wstring(folder, length) + L"\\spoolss.dll";
        const std::wstring aside = path_ + L".zemvi-saved";
        // A file already set aside ends the condition before the move, so the system's library
        // from the earlier run is not overwritten by the played one that run left in its place.
        if (GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES && !MoveFileExW(path_.c_str(), aside.c_str(), 0))
            return;
        // Set before the copy is tried, so that PutBack restores the system's library even when
        // the copy fails.
        saved_ = aside;
        placed_ = CopyFileW(played.c_str(), path_.c_str(), FALSE) != 0;
    }
    ~PlayedSpoolerInSystemFolder() { PutBack(); }
    void PutBack() {
        if (saved_.empty()) return;
        // A library still mapped can be renamed, not overwritten.
        const std::wstring played = path_ + L".zemvi-played";
        // Clears what an earlier run left under this name. The mapped library is then renamed out
        // of the way, which frees path_ for the saved file; that move has no replace flag and
        // needs the name vacant. The last delete can fail while the library is still mapped, and
        // then this first one removes the file in a later run.
        DeleteFileW(played.c_str());
        MoveFileExW(path_.c_str(), played.c_str(), MOVEFILE_REPLACE_EXISTING);
        MoveFileExW(saved_.c_str(), path_.c_str(), 0);
        DeleteFileW(played.c_str());
        // Makes a second call do nothing: main puts the file back itself, and the destructor calls
        // again to cover the early returns.
        saved_.clear();
    }
    PlayedSpoolerInSystemFolder(const PlayedSpoolerInSystemFolder&) = delete;
    PlayedSpoolerInSystemFolder& operator=(const PlayedSpoolerInSystemFolder&) = delete;

    bool Placed() const { return placed_; }
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
    std::wstring saved_;
    bool placed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::wstring directory = ProgramDirectory();
    std::wstring monitorPath = directory + L"zemvimon.dll";
    // This case ends before anything is placed in the system folder, so the monitor meets the
    // folder as it is.
    if (argc > 1 && std::string(argv[1]) == "--without-spooler") {
        Checks checks("zemvimon without spoolss.dll");
        HMODULE monitor = LoadLibraryW(monitorPath.c_str());
        checks.Expect(monitor == nullptr, "the monitor refuses to load");
        if (monitor) FreeLibrary(monitor);
        return checks.Finish();
    }

    Checks checks("zemvimon under a played spooler");
    PlayedSpoolerInSystemFolder system(directory + L"spoolss.dll");
    if (!checks.Expect(system.Placed(), "the played spooler's library is put in the system folder"))
        return checks.Finish();
    // The same library as the monitor's, loaded by the same path.
    HMODULE spooler = LoadLibraryW(system.Path().c_str());
    // Null when the library did not load or lacks the export, so the one check below covers both
    // failures.
    auto install = spooler ? reinterpret_cast<InstallPlayedSpoolerFn>(
                                 reinterpret_cast<void*>(GetProcAddress(spooler, "InstallPlayedSpooler")))
                           : nullptr;
    if (!checks.Expect(install != nullptr, "the played spooler's library loads")) return checks.Finish();
    // Installed before the monitor is loaded, so that the played library can already forward when
    // the monitor first uses it. The table is a constant with static lifetime, so the pointer
    // stays valid.
    install(&PlayedSpooler::Table());

    HMODULE library = LoadLibraryW(monitorPath.c_str());
    // Done whether or not the monitor loaded, and before any check runs, to keep the time the
    // played file is in the folder short.
    system.PutBack();
    auto initialize = library ? reinterpret_cast<InitializeFn>(
                                    reinterpret_cast<void*>(GetProcAddress(library, "InitializePrintMonitor2")))
                              : nullptr;
    if (!checks.Expect(initialize != nullptr, "zemvimon.dll loads and exports InitializePrintMonitor2"))
        return checks.Finish();

    win::MONITOR2* monitor = nullptr;
    CheckEntry(checks, initialize, &monitor);
    if (monitor != nullptr) {
        CheckPacedJob(checks, monitor);
        CheckStatusChange(checks, monitor);
        CheckCancel(checks, monitor);
        CheckBidiQuery(checks, monitor);
        // Has to come before the unload check, which leaves its port open for good.
        checks.Expect(PlayedSpooler::OpenPrinters() == 0, "every printer the monitor opened is closed");
    }
    CheckStatusStrings(checks, directory);
    // Comes last of the checks because it uses up the library: afterwards monitor and its function
    // pointers lead to unmapped code. Without a table there is no job to run, and a plain
    // FreeLibrary is checked.
    if (monitor != nullptr)
        CheckUnloadWhileAStatusThreadRuns(checks, monitor, library);
    else
        checks.Expect(FreeLibrary(library) != 0, "the monitor unloads");
    // Released after the monitor, which makes its spooler calls through this library.
    FreeLibrary(spooler);
    return checks.Finish();
}
