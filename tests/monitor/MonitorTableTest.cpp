// The monitor table the spooler gets, per operating-system kind.
#include "language_monitor/MonitorEntry.h"
#include "language_monitor/PortEntryPoints.h"
#include "language_monitor/PrinterData.h"
#include "monitor/MonitorHarness.h"
#include "platform/osversion.h"
#include "platform/spooler.h"

namespace montest {
namespace {

// Checks the table that InitializePrintMonitor2 hands to the spooler, and how spoolss.dll is
// loaded and searched. Each row below sets a fake system version and names the kind GetOsKind must
// derive from it; the kind then decides the table's size and whether its bidirectional member is
// filled. The other tests cover a failed version query, missing init data, and loading and lookup.
// The load test relies on the fixture having attached the monitor before its body starts.
struct KindCase {
    win::DWORD platform, major, minor;
    int kind;
};

// The edges matter here: on NT, 5.3, 2.0 and 10.0 all give 8, while 6.0 and 6.3 share 7. Platform
// 3 gives 8 although its major version is 6, so the platform has to be checked as well as the
// numbers.
const KindCase kKinds[] = {
    {win::VER_PLATFORM_WIN32s, 3, 1, 0},  {win::VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1},
    {win::VER_PLATFORM_WIN32_NT, 3, 51, 2}, {win::VER_PLATFORM_WIN32_NT, 4, 0, 3},
    {win::VER_PLATFORM_WIN32_NT, 5, 0, 4}, {win::VER_PLATFORM_WIN32_NT, 5, 1, 5},
    {win::VER_PLATFORM_WIN32_NT, 5, 2, 6}, {win::VER_PLATFORM_WIN32_NT, 5, 3, 8},
    {win::VER_PLATFORM_WIN32_NT, 6, 0, 7}, {win::VER_PLATFORM_WIN32_NT, 6, 3, 7},
    {win::VER_PLATFORM_WIN32_NT, 10, 0, 8}, {win::VER_PLATFORM_WIN32_NT, 2, 0, 8},
    {3, 6, 1, 8},
};

TEST_F(MonitorTest, TableShapeFollowsTheOperatingSystemKind) {
    for (const KindCase& c : kKinds) {
        win::FakeOsVersion::Set(c.platform, c.major, c.minor);
        EXPECT_EQ(zemvimon::GetOsKind(), c.kind) << c.platform << " " << c.major << "." << c.minor;
        win::MONITORINIT init{};
        init.hckRegistryRoot = HKEY_LOCAL_MACHINE;
        // Starts as a non-null value, so the check for null below proves that the call itself
        // writes to the handle.
        win::HANDLE monitor = reinterpret_cast<win::HANDLE>(0x55);
        win::MONITOR2* table = zemvimon::InitializePrintMonitor2(&init, &monitor);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(monitor, nullptr);
        // An equality test and not a "below" test: kinds 0 to 3 get the full 160 bytes too, and
        // kind 4 alone gets the short table without the bidirectional member.
        bool nt50 = c.kind == 4;
        EXPECT_EQ(table->cbSize, nt50 ? 148u : 160u);
        EXPECT_EQ(table->pfnSendRecvBidiDataFromPort == nullptr, nt50);
        EXPECT_EQ(table->pfnOpenPortEx, &zemvimon::MonOpenPortEx);
        EXPECT_EQ(table->pfnStartDocPort, &zemvimon::MonStartDocPort);
        EXPECT_EQ(table->pfnWritePort, &zemvimon::MonWritePort);
        EXPECT_EQ(table->pfnReadPort, &zemvimon::MonReadPort);
        EXPECT_EQ(table->pfnEndDocPort, &zemvimon::MonEndDocPort);
        EXPECT_EQ(table->pfnClosePort, &zemvimon::MonClosePort);
        EXPECT_EQ(table->pfnGetPrinterDataFromPort, &zemvimon::MonGetPrinterDataFromPort);
        EXPECT_EQ(table->pfnShutdown, &zemvimon::MonShutdown);
        // A language monitor opens its port through OpenPortEx, so plain OpenPort stays null, as
        // do the port management and Xcv members.
        EXPECT_EQ(table->pfnEnumPorts, nullptr);
        EXPECT_EQ(table->pfnOpenPort, nullptr);
        EXPECT_EQ(table->pfnAddPort, nullptr);
        EXPECT_EQ(table->pfnAddPortEx, nullptr);
        EXPECT_EQ(table->pfnConfigurePort, nullptr);
        EXPECT_EQ(table->pfnDeletePort, nullptr);
        EXPECT_EQ(table->pfnSetPortTimeOuts, nullptr);
        EXPECT_EQ(table->pfnXcvOpenPort, nullptr);
        EXPECT_EQ(table->pfnXcvDataPort, nullptr);
        EXPECT_EQ(table->pfnXcvClosePort, nullptr);
    }
}

TEST_F(MonitorTest, VersionFailureCountsAsAFullTable) {
    // A failed query ends in the same kind as an unknown system, so the monitor still returns a
    // table.
    win::FakeOsVersion::Fail();
    EXPECT_EQ(zemvimon::GetOsKind(), 8);
    win::MONITORINIT init{};
    init.hckRegistryRoot = HKEY_LOCAL_MACHINE;
    win::HANDLE monitor = nullptr;
    win::MONITOR2* table = zemvimon::InitializePrintMonitor2(&init, &monitor);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cbSize, 160u);
    EXPECT_NE(table->pfnSendRecvBidiDataFromPort, nullptr);
}

TEST_F(MonitorTest, MissingInitOrRegistryRootIsRefused) {
    win::HANDLE monitor = nullptr;
    // Cleared first, so that the error read afterwards can only come from the call.
    win::SetLastError(0);
    EXPECT_EQ(zemvimon::InitializePrintMonitor2(nullptr, &monitor), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    // A zeroed init has a null registry root, which must be refused in the same way as no init at
    // all.
    win::MONITORINIT init{};
    win::SetLastError(0);
    EXPECT_EQ(zemvimon::InitializePrintMonitor2(&init, &monitor), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST_F(MonitorTest, LoadFailsWithoutTheSpoolerLibraryAndLoadsOnlyTheSystemCopy) {
    // By its full path in the system folder, never searched for, and with no
    // loader flag that older systems refuse.
    win::WCHAR folder[260];
    // The returned length leaves out the terminating null, so it can bound the folder string when
    // the expected path is put together.
    const win::DWORD length = win::GetSystemDirectoryW(folder, 260);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(win::ModuleTable::LastLoadName(u"spoolss.dll"), win::WString(folder, length) + u"\\spoolss.dll");
    EXPECT_EQ(win::ModuleTable::LastLoadFlags(u"spoolss.dll"), 0u);
    // The count of 0 after the detach shows that the load was balanced. With the library then
    // undefined, the next attach has nothing to load and must return false.
    zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_DETACH);
    EXPECT_EQ(win::ModuleTable::LoadedCount(u"spoolss.dll"), 0);
    win::ModuleTable::Undefine(u"spoolss.dll");
    EXPECT_FALSE(zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_ATTACH));
    // No library: every lookup is missing and the entry points that need one refuse.
    EXPECT_EQ(zemvimon::GetSpoolerFunctionProc("OpenPrinterW"), nullptr);
    // Reset defines the fake library again, so the attach can succeed and the test ends attached,
    // as it began.
    win::FakeSpooler::Reset();
    EXPECT_TRUE(zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_ATTACH));
}

TEST_F(MonitorTest, SpoolerLookupIsMadeAtEachUseAndSetsNoErrorOfItsOwn) {
    // Found, removed and looked up again: a pointer kept from the first lookup would still come
    // back non-null at the second. The 1234 is a marker that must survive the failed lookup.
    EXPECT_NE(zemvimon::GetSpoolerFunctionProc("SetJobW"), nullptr);
    win::ModuleTable::RemoveExport(u"spoolss.dll", "SetJobW");
    win::SetLastError(1234);
    EXPECT_EQ(zemvimon::GetSpoolerFunctionProc("SetJobW"), nullptr);
    EXPECT_EQ(win::GetLastError(), 1234u);
    // The lock is re-entrant: a lookup made while holding it does not block.
    zemvimon::MonitorLock lock;
    EXPECT_NE(zemvimon::GetSpoolerFunctionProc("GetJobW"), nullptr);
}

}  // namespace
}  // namespace montest
