/*
 * Supplies test input and judges what the printer received. RenderJob builds a packet stream as
 * raw bytes, while VStatus and DeviceIdReply build status text for a simulated printer to answer
 * with. Key reduces a packet to a comparable triple, and the sequences of such triples describe
 * what surrounds a job. FramingFault splits the decoded packets into start, job and end and
 * returns the first mismatch as text, empty when there is none.
 */
#include "monitor/MonitorJobs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "language_monitor/ZemviPacket.h"

namespace montest {

// Payload is left out, so packets that differ in data alone compare equal.
PacketKey Key(const sim::Packet& packet) { return {packet.type, packet.command, packet.reference}; }

namespace {

// Most significant byte first: 0x2800 is appended as 00 00 28 00.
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

// These vectors copy the keys above during initialization, so they must stay below them in this
// file.
const std::vector<PacketKey> kPacedStart = {kSync,     kSyncComplete, kReset,      kPacingOn, kStatusOn,
                                            kQueryOpen, kQuery0E,     kQueryClose, kQueryOpen, kQuery0F,
                                            kQueryClose, kSetting01,  kSetting04On};
const std::vector<PacketKey> kPacedEnd = {kStatusOff, kSetting01, kSetting04Off, kPacingOff, kReset};
// kPacingOn is part of this start too; the difference is that no status, query or setting packets
// follow, and the end syncs again instead of sending kPacingOff.
const std::vector<PacketKey> kUnpacedStart = {kSync, kSyncComplete, kReset, kPacingOn};
const std::vector<PacketKey> kUnpacedEnd = {kSync, kSyncComplete, kReset};
const std::vector<PacketKey> kCancelSequence = {kSync, kSyncComplete, kCancel, kCancelJob};

// References start at 0 and rise by one per packet, so the first sweep carries 6. With sweepBytes
// at 5000 the sweeps hold 2048, 2048 and 904 bytes, making 11 packets in total; with 0 there are
// no sweeps and 8 packets.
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
        // fill runs on across sweeps and wraps at 256; as 2048 is a multiple of that, each sweep
        // begins with 1 again.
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
    // The mask keeps the index within the 16 characters, so 0x1A yields A.
    for (int digit : f.digits) out += "0123456789ABCDEF"[digit & 0xF];
    std::snprintf(text, sizeof text, "--%02X%X%08X%08X", f.code, f.penCount, f.pen1, f.pen2);
    return out + text;
}

Bytes DeviceIdReply(const std::string& vstatus, bool lengthPrefix) {
    std::string text = "MFG:QV;MDL:Test;CMD:ZEMVI;VSTATUS:" + vstatus + ";";
    if (lengthPrefix) {
        // The prefix counts its own two bytes, high byte first: 300 characters of text give 302,
        // sent as 01 2E.
        std::size_t length = text.size() + 2;
        text.insert(text.begin(), {static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)});
    }
    return Bytes(text.begin(), text.end());
}

// The condition is tested before the clock, so it runs at least once even with a zero limit, and
// once more after the last sleep.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string FramingFault(const sim::Printer& printer, const Bytes& job, const std::vector<PacketKey>& start,
                         const std::vector<PacketKey>& end) {
    if (!printer.violations.empty()) return "printer: " + printer.violations.front();
    if (!printer.decoder.violations.empty()) return "decoder: " + printer.decoder.violations.front();
    const auto& packets = printer.decoder.packets;
    // Keeps start and end from overlapping, and the subtraction for tail from wrapping.
    if (packets.size() < start.size() + end.size()) return "only " + std::to_string(packets.size()) + " packets";
    for (std::size_t i = 0; i < start.size(); ++i)
        if (Key(packets[i]) != start[i]) return "start packet " + std::to_string(i) + " differs";
    // With kUnpacedStart, kUnpacedEnd and 15 packets, tail is 12 and packets 4 to 11 are the job.
    std::size_t tail = packets.size() - end.size();
    for (std::size_t i = 0; i < end.size(); ++i)
        if (Key(packets[tail + i]) != end[i]) return "end packet " + std::to_string(i) + " differs";
    Bytes middle;
    for (std::size_t i = start.size(); i < tail; ++i)
        middle.insert(middle.end(), packets[i].raw.begin(), packets[i].raw.end());
    // Raw bytes are compared here, so payload counts, which the key checks above ignore.
    if (middle != job)
        return "job bytes differ: got " + std::to_string(middle.size()) + " of " + std::to_string(job.size());
    return {};
}

// kReset is local to this file, so callers get the longer sequence from here; the shared one is
// copied, not changed.
std::vector<PacketKey> CancelThenReset() {
    std::vector<PacketKey> keys = kCancelSequence;
    keys.push_back(kReset);
    return keys;
}

}  // namespace montest
