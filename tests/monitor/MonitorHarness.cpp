#include "monitor/MonitorHarness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "language_monitor/PortEntryPoints.h"
#include "platform/debugout.h"
#include "platform/events.h"
#include "platform/globalmem.h"
#include "platform/osversion.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/threads.h"

namespace montest {

PacketKey Key(const sim::Packet& packet) { return {packet.type, packet.command, packet.reference}; }

namespace {

void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

using namespace zemvimon::wire;

const PacketKey kSync{kTypeSync, kCommandChannel, kRefSync};
const PacketKey kSyncComplete{kTypeSyncComplete, kCommandChannel, kRefSyncComplete};
const PacketKey kReset{kTypeReset, kCommandChannel, kRefReset};
const PacketKey kPacingOn{kTypePacingOn, kCommandChannel, kRefPacingOn};
const PacketKey kPacingOff{kTypePacingOff, kCommandChannel, kRefPacingOff};
const PacketKey kStatusOn{kTypeCommand, kCommandQuery, kRefStatusReportsOn};
const PacketKey kStatusOff{kTypeCommand, kCommandQuery, kRefStatusReportsOff};
const PacketKey kQueryOpen{kTypeQueryOpen, kCommandChannel, kRefQueryFrame};
const PacketKey kQuery0E{kTypeCommand, kCommandQuery, kRefCartridgeQuery};
const PacketKey kQuery0F{kTypeCommand, kCommandQuery, kRefPrinterValueQuery};
const PacketKey kQueryClose{kTypeQueryClose, kCommandChannel, kRefQueryFrame};
const PacketKey kSetting01{kTypeCommand, kCommandSetting, kRefSetting01};
const PacketKey kSetting04On{kTypeCommand, kCommandSetting, kRefSetting04On};
const PacketKey kSetting04Off{kTypeCommand, kCommandSetting, kRefSetting04Off};
const PacketKey kCancel{kTypeCommand, kCommandSetting, kRefCancel};

}  // namespace

const PacketKey kCancelJob{kTypeCommand, kCommandJob, kRefCancelJob};
const PacketKey kContinue{kTypeCommand, kCommandSetting, kRefContinue};

const std::vector<PacketKey> kPacedStart = {kSync,     kSyncComplete, kReset,      kPacingOn, kStatusOn,
                                            kQueryOpen, kQuery0E,     kQueryClose, kQueryOpen, kQuery0F,
                                            kQueryClose, kSetting01,  kSetting04On};
const std::vector<PacketKey> kPacedEnd = {kStatusOff, kSetting01, kSetting04Off, kPacingOff, kReset};
const std::vector<PacketKey> kUnpacedStart = {kSync, kSyncComplete, kReset, kPacingOn};
const std::vector<PacketKey> kUnpacedEnd = {kSync, kSyncComplete, kReset};
const std::vector<PacketKey> kCancelSequence = {kSync, kSyncComplete, kCancel, kCancelJob};

Bytes RenderJob(std::uint32_t hostJobId, std::size_t sweepBytes) {
    Bytes job;
    std::uint16_t ref = 0;
    auto add = [&](std::uint8_t type, std::uint8_t command, const Bytes& commandBytes, const Bytes& data = {}) {
        Bytes packet = sim::MakePacket(type, command, ref++, commandBytes, data);
        job.insert(job.end(), packet.begin(), packet.end());
    };
    for (int i = 0; i < 2; ++i) {
        add(7, 0, Bytes(245, 0), Bytes(2048, 0));
        add(8, 0, {});
    }
    Bytes start{0};
    Put32(start, hostJobId);
    Put32(start, 1);
    Put32(start, 0x2800);
    add(0, 0, start);
    Bytes page(33, 0);
    page[0] = 4;
    add(0, 1, page);
    std::uint8_t fill = 1;
    for (std::size_t done = 0; done < sweepBytes;) {
        std::size_t n = std::min<std::size_t>(2048, sweepBytes - done);
        Bytes data(n);
        for (auto& b : data) b = fill++;
        Bytes command{static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), 0xFF, 0xFF, 0xFF};
        add(0, 4, command, data);
        done += n;
    }
    add(0, 2, {0, 0, 0, 1, 3});
    Bytes end{1};
    Put32(end, hostJobId);
    add(0, 0, end);
    return job;
}

std::string VStatus(const VStatusFields& f) {
    char text[40];
    std::snprintf(text, sizeof text, "%02X", f.version);
    std::string out = text;
    for (int digit : f.digits) out += "0123456789ABCDEF"[digit & 0xF];
    std::snprintf(text, sizeof text, "--%02X%X%08X%08X", f.code, f.penCount, f.pen1, f.pen2);
    return out + text;
}

Bytes DeviceIdReply(const std::string& vstatus, bool lengthPrefix) {
    std::string text = "MFG:QV;MDL:Test;CMD:ZEMVI;VSTATUS:" + vstatus + ";";
    if (lengthPrefix) {
        std::size_t length = text.size() + 2;
        text.insert(text.begin(), {static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)});
    }
    return Bytes(text.begin(), text.end());
}

bool Eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<sim::Packet> Decode(const Bytes& stream) {
    sim::StreamDecoder decoder;
    decoder.Feed(stream.data(), stream.size());
    EXPECT_TRUE(decoder.violations.empty());
    return decoder.packets;
}

void MonitorTest::SetUp() {
    win::FakeSpooler::Reset();
    win::FakeRegistry::Reset();
    win::FakeOsVersion::Reset();
    win::FakeGlobalMemory::FailAllocation(0);
    win::DebugOutput::Take();
    sim::PortMonitor::Reset();
    win::SetSleepHook([this](std::uint32_t ms) { sleptMs_ += ms; });
    spoolerCallsUnderLock_ = 0;
    win::FakeSpooler::OnEveryCall([this] {
        if (zemvimon::MonitorLockHeldHere()) ++spoolerCallsUnderLock_;
    });
    ASSERT_TRUE(zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_ATTACH));
    win::MONITORINIT init{};
    init.cbSize = sizeof init;
    init.hckRegistryRoot = HKEY_LOCAL_MACHINE;
    win::HANDLE monitor = reinterpret_cast<win::HANDLE>(1);
    table_ = zemvimon::InitializePrintMonitor2(&init, &monitor);
    ASSERT_NE(table_, nullptr);
    portTable_ = sim::PortMonitor::Table();
}

void MonitorTest::TearDown() {
    for (win::HANDLE port : open_) zemvimon::MonClosePort(port);
    open_.clear();
    zemvimon::MonitorDllMain(zemvimon::DLL_PROCESS_DETACH);
    win::SetSleepHook({});
    win::FakeGlobalMemory::FailAllocation(0);
    EXPECT_EQ(win::FakeGlobalMemory::Outstanding(), 0) << "monitor memory left behind";
    EXPECT_EQ(win::FakeSpooler::OpenPrinterCount(), 0) << "printer handles left open";
    EXPECT_EQ(win::FakeRegistry::OpenKeyCount(), 0) << "registry keys left open";
    EXPECT_EQ(win::FakeEvents::OpenHandleCount(), 0) << "event handles left open";
    EXPECT_EQ(sim::PortMonitor::CallsUnderMonitorLock(), 0) << "a port call was made under the monitor lock";
    win::FakeSpooler::OnEveryCall({});
    EXPECT_EQ(spoolerCallsUnderLock_.load(), 0) << "a spooler call was made under the monitor lock";
}

win::HANDLE MonitorTest::OpenPort(sim::Printer& printer, const win::WString& port, const win::WString& printerName) {
    sim::PortMonitor::Attach(port, &printer);
    win::WString portCopy = port, printerCopy = printerName;
    win::HANDLE handle = nullptr;
    if (!table_->pfnOpenPortEx(nullptr, nullptr, portCopy.data(), printerCopy.data(), &handle, &portTable_))
        return nullptr;
    open_.push_back(handle);
    return handle;
}

win::BOOL MonitorTest::StartDoc(win::HANDLE port, win::DWORD jobId, const win::WString& printerName) {
    win::WString name = printerName;
    win::WString doc = u"page";
    win::DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    return table_->pfnStartDocPort(port, name.data(), jobId, 1, reinterpret_cast<win::BYTE*>(&info));
}

win::BOOL MonitorTest::EndDoc(win::HANDLE port) { return table_->pfnEndDocPort(port); }

win::BOOL MonitorTest::ClosePort(win::HANDLE port) {
    open_.erase(std::remove(open_.begin(), open_.end(), port), open_.end());
    return table_->pfnClosePort(port);
}

MonitorTest::Outcome MonitorTest::WriteJob(win::HANDLE port, const Bytes& job, std::size_t slice, int retries) {
    Outcome outcome;
    std::size_t offset = 0;
    while (offset < job.size()) {
        std::size_t end = std::min(job.size(), offset + slice);
        int fruitless = 0;
        while (offset < end) {
            win::DWORD size = static_cast<win::DWORD>(end - offset);
            win::DWORD written = 0;
            Bytes copy(job.begin() + static_cast<long>(offset), job.begin() + static_cast<long>(end));
            win::BOOL ok = table_->pfnWritePort(port, copy.data(), size, &written);
            if (written > size) {
                outcome.overReported = true;
                written = size;
            }
            outcome.reported += written;
            offset += written;
            if (ok && written > 0) {
                fruitless = 0;
                continue;
            }
            if (++fruitless > retries) {
                outcome.failed = true;
                return outcome;
            }
        }
    }
    return outcome;
}

void ExpectFramedJob(const sim::Printer& printer, const Bytes& job, const std::vector<PacketKey>& start,
                     const std::vector<PacketKey>& end) {
    EXPECT_TRUE(printer.violations.empty()) << printer.violations.front();
    EXPECT_TRUE(printer.decoder.violations.empty()) << printer.decoder.violations.front();
    const auto& packets = printer.decoder.packets;
    ASSERT_GE(packets.size(), start.size() + end.size());
    for (std::size_t i = 0; i < start.size(); ++i) EXPECT_EQ(Key(packets[i]), start[i]) << "start packet " << i;
    std::size_t tail = packets.size() - end.size();
    for (std::size_t i = 0; i < end.size(); ++i) EXPECT_EQ(Key(packets[tail + i]), end[i]) << "end packet " << i;
    Bytes middle;
    for (std::size_t i = start.size(); i < tail; ++i)
        middle.insert(middle.end(), packets[i].raw.begin(), packets[i].raw.end());
    EXPECT_TRUE(middle == job) << "job bytes differ: got " << middle.size() << " of " << job.size();
}

void DeleteJobAfterReads(sim::Printer& printer, int reads, bool* reached) {
    *reached = false;
    printer.onRead = [reads, reached](int read) {
        if (read > reads && !*reached) {
            *reached = true;
            win::FakeSpooler::SetJobStatus(kJobId, win::JOB_STATUS_DELETING);
        }
    };
}

void ExpectEndsWith(const sim::Printer& printer, const std::vector<PacketKey>& keys) {
    const auto& packets = printer.decoder.packets;
    ASSERT_GE(packets.size(), keys.size());
    std::vector<PacketKey> tail;
    for (std::size_t i = packets.size() - keys.size(); i < packets.size(); ++i) tail.push_back(Key(packets[i]));
    EXPECT_EQ(tail, keys);
}

std::vector<PacketKey> CancelThenReset() {
    std::vector<PacketKey> keys = kCancelSequence;
    keys.push_back(kReset);
    return keys;
}

}  // namespace montest
