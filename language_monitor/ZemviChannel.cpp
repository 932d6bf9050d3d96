#include "language_monitor/ZemviChannel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "language_monitor/MonitorMemory.h"
#include "language_monitor/PortEntry.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/threads.h"

namespace zemvimon {

namespace {

constexpr int kMaxPortWriteCalls = 61;
constexpr int kPacingProbeRounds = 31;
constexpr std::uint32_t kPacingProbeSleepMs = 100;
constexpr int kStatusAnswerReads = 1000;
constexpr std::uint32_t kReadsBeforeRest = 60;
constexpr std::uint32_t kReadRestMs = 50;
// A control packet of our own waits this many reads for its credit at most,
// so that a printer that never grants one cannot hold a job's start or end.
constexpr int kControlPacketCreditReads = 600;
// The monitor's own bytes are offered again after a port call that took
// nothing, with this rest between calls, at most kMaxPortWriteCalls times in a
// row: about six seconds for a port that fails at once.
constexpr std::uint32_t kOwnBytesRetryMs = 100;
// Command byte 0 of the render module's job-start packet.
constexpr std::uint8_t kJobStartOperation = 0;
// Cartridge values of this byte and above count as negative.
constexpr std::uint8_t kCartridgeNegativeFrom = 64;

using namespace wire;

std::int32_t AddSaturated(std::int32_t a, std::int32_t b) {
    std::int64_t sum = std::int64_t{a} + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Header checks that hold for every packet we pass on or read: a header
// shorter than 16 bytes cannot be framed (and a length of 0 never advances).
bool HeaderUsable(const BYTE* bytes) { return LoadBE16(bytes + 1) >= kMinHeaderLength; }

bool IsJobStart(const BYTE* bytes) { return bytes[4] == kTypeCommand && bytes[5] == kCommandJob; }

// Whether the bytes at a '$' (at least kLengthPeek of them) can begin a
// printer answer: a usable header of unit 0 that fits the read buffer and, once
// all of it is there, is closed by '$'.  Anything else is a stray byte or the
// head of an answer cut short, and the reader must not wait behind it.
bool AnswerCanStartHere(const BYTE* bytes, std::size_t available) {
    std::uint32_t headerLength = LoadBE16(bytes + 1);
    if (headerLength < kMinHeaderLength || bytes[3] != 0) return false;
    if (GetPacketLength(bytes, available) > kPacketBufferSize) return false;
    return available < headerLength || bytes[headerLength - 1] == kPacketMarker;
}

}  // namespace

ZemviChannel* ZemviChannel::Create(JobControl* control, PortEntry* port) {
    auto* channel = NewRecord<ZemviChannel>();
    if (channel == nullptr) return nullptr;
    channel->control_ = control;
    channel->portEntry_ = port;
    return channel;
}

void ZemviChannel::Destroy(ZemviChannel* channel) { DeleteRecord(channel); }

// ---------------------------------------------------------------- job start and end

BOOL ZemviChannel::StartDoc(WCHAR* printerName, DWORD jobId, DWORD level, BYTE* docInfo) {
    spoolerJobId_ = jobId;
    hostJobId_ = 0;
    awaitingHostId_ = true;
    if (control_->portStartDoc == nullptr) return win::FALSE_;
    // A port that did not start gets no control packets.
    if (!control_->portStartDoc(control_->port, printerName, jobId, level, docInfo)) return win::FALSE_;
    portStarted_ = true;
    RunStartSequence();
    return win::TRUE_;
}

void ZemviChannel::RunStartSequence() {
    StartStatusThread(control_);
    Send(MonitorPacket::Sync);
    Send(MonitorPacket::SyncComplete);
    Send(MonitorPacket::Reset);

    pacing_ = false;
    if (Send(MonitorPacket::PacingOn)) {
        for (int round = 0; round < kPacingProbeRounds; ++round) {
            BOOL read = ReadResponses(true);
            if (read && creditTable_) {
                pacing_ = true;
                break;
            }
            if (!read) break;
            win::Sleep(kPacingProbeSleepMs);
        }
    }
    if (!pacing_) return;

    std::uint32_t texts = statusTextCount_;
    if (Send(MonitorPacket::StatusReportsOn)) {
        for (int i = 0; i < kStatusAnswerReads && statusTextCount_ == texts; ++i) {
            if (!ReadResponses(false)) break;
            PaceReads();  // a port whose reads return at once must not make this a spin
        }
        if (statusTextCount_ != texts) statusReports_ = true;
    }

    Send(MonitorPacket::QueryOpen);
    Send(MonitorPacket::Query0E);
    Send(MonitorPacket::QueryClose);
    ReadResponses(false);
    Send(MonitorPacket::QueryOpen);
    Send(MonitorPacket::Query0F);
    Send(MonitorPacket::QueryClose);
    ReadResponses(false);
    Send(MonitorPacket::Setting01On);
    Send(MonitorPacket::Setting04On);
}

BOOL ZemviChannel::EndDoc() {
    if (portStarted_) RunEndSequence();
    creditTable_ = false;
    creditCount_ = 0;
    BOOL result = win::FALSE_;
    if (portStarted_ && control_->portEndDoc) result = control_->portEndDoc(control_->port);
    portStarted_ = false;
    pacing_ = false;
    statusReports_ = false;
    awaitingHostId_ = true;
    return result;
}

void ZemviChannel::RunEndSequence() {
    // A whole packet still held goes out first; a packet the port began (or,
    // without pacing, the printer is in) whose rest the spooler never offered
    // is padded out with zeros, so that the cancel sequence starts on a
    // packet boundary.
    if (partialState_ == kPacketReady) FlushReadyPacket();
    // Without pacing the printer may be inside a packet whose rest never came.
    if (owed_ == 0) owed_ = UnpacedPacketRest();
    followHeld_ = 0;
    followSkip_ = 0;
    bool cut = owed_ > 0;
    while (owed_ > 0 && !portLost_) {
        DWORD n = std::min<DWORD>(owed_, kPacketBufferSize);
        std::memset(build_, 0, n);
        owed_ -= WriteOwnBytes(build_, n);
    }
    owed_ = 0;
    if (portLost_) return;  // nothing more can reach the printer whole

    if (cut || partialState_ != kNothingHeld) {
        DropHeld();
        SendCancelSequence();
    } else if (pacing_) {
        if (statusReports_) Send(MonitorPacket::StatusReportsOff);
        Send(MonitorPacket::Setting01Off);
        Send(MonitorPacket::Setting04Off);
        if (Send(MonitorPacket::PacingOff)) pacing_ = false;
    } else {
        Send(MonitorPacket::Sync);
        Send(MonitorPacket::SyncComplete);
    }
    Send(MonitorPacket::Reset);
}

// ---------------------------------------------------------------- job data

BOOL ZemviChannel::Write(const BYTE* bytes, DWORD length, DWORD* written) {
    *written = 0;
    if (portLost_) {
        win::SetLastError(win::ERROR_WRITE_FAULT);
        return win::FALSE_;
    }
    DWORD position = 0;
    bool ok = true;
    while (ok && *written < length) {
        DWORD before = *written;
        bool stalled = false;

        if (owed_ > 0) {
            DWORD n = std::min(owed_, length - position);
            DWORD taken = WritePortAll(bytes + position, n);
            owed_ -= taken;
            position += taken;
            *written += taken;
            if (taken < n) {
                ok = false;
                break;
            }
            if (owed_ == 0 && cutJobStartHeld_) CaptureHostJobId(cutJobStart_, kMinHeaderLength);
        }
        if (owed_ == 0 && position < length) {
            if (pacing_) {
                ok = PacedRound(bytes, length, &position, written, &stalled);
            } else {
                DWORD n = length - position;
                // A cancel or continue goes at the end of the packet the printer is in.
                if ((control_->jobState == kJobCancelRequested || control_->continueRequested) &&
                    UnpacedPacketRest() > 0)
                    n = std::min(n, UnpacedPacketRest());
                DWORD taken = WritePortAll(bytes + position, n);
                FollowUnpacedStream(bytes + position, taken);
                position += taken;
                *written += taken;
                ok = taken == n;
            }
            if (!ok) break;
        }

        // A cancel request takes effect between packets, or while a packet waits for its credit.
        std::uint32_t state = control_->jobState;
        if (state == kJobCancelRequested && (partialState_ == kNothingHeld || stalled) && owed_ == 0 &&
            UnpacedPacketRest() == 0) {
            DropHeld();
            SetJobState(control_, kJobCancelled);
            SendCancelSequence();
            *written = length;
            break;
        }
        if (state == kJobCancelled) {
            *written = length;
            break;
        }
        // Kept until the packet goes: the port may still owe the rest of a cut one.
        if (control_->continueRequested && SendContinue()) control_->continueRequested = 0;
        if (*written == length) break;

        if (pacing_) {
            ok = ReadResponses(false) != 0;
            if (ok) PaceReads();
        }
        if (!ok) break;
        if (partialState_ == kNothingHeld && owed_ == 0 && UnpacedPacketRest() == 0 && bytes[position] != kPacketMarker) {
            win::SetLastError(win::ERROR_INVALID_DATA);
            ok = false;
            break;
        }
        if ((pacing_ && *written == before) || (portEntry_->flags & kPrinterCancelled)) {
            if (JobBeingDeleted()) {
                CancelCountdown = 1;
                break;
            }
        }
        if (PortClosing() || portEntry_->ending) {
            win::SetLastError(win::ERROR_OPERATION_ABORTED);
            ok = false;
        }
    }
    return ok ? win::TRUE_ : win::FALSE_;
}

// One pass over the bytes not yet handled: first the held packet, then every
// whole packet that has its credit, then a cut packet's head is held.  Every
// port write carries whole packets only.
bool ZemviChannel::PacedRound(const BYTE* bytes, DWORD length, DWORD* position, DWORD* written, bool* stalled) {
    if (partialState_ == kHeadHeld || partialState_ == kPacketHeld) {
        DWORD used = 0;
        HeldResult held = ContinueHeld(bytes + *position, length - *position, &used);
        *position += used;
        *written += used;
        if (held == HeldResult::kMalformed) {
            win::SetLastError(win::ERROR_INVALID_DATA);
            return false;
        }
        if (held == HeldResult::kStalled) *stalled = true;
        if (held != HeldResult::kReady) return true;
    }
    if (partialState_ == kPacketReady && !FlushReadyPacket()) return false;

    const BYTE* run = bytes + *position;
    DWORD left = length - *position;
    DWORD runLength = 0;
    std::optional<DWORD> jobStart;  // where the run's job-start packet begins
    enum class Tail { kNone, kHoldHead, kHoldPacket, kMalformed } tail = Tail::kNone;
    std::uint32_t tailPacketLength = 0;
    while (runLength < left) {
        const BYTE* packet = run + runLength;
        DWORD available = left - runLength;
        if (control_->jobState != kJobPrinting) break;
        if (packet[0] != kPacketMarker) break;
        if (available < kLengthPeek) {
            tail = Tail::kHoldHead;
            break;
        }
        if (!HeaderUsable(packet)) {
            tail = Tail::kMalformed;
            break;
        }
        std::uint32_t packetLength = GetPacketLength(packet, available);
        if (packetLength > available && packetLength > kPacketBufferSize) {
            // Too long to carry across writes.
            tail = Tail::kMalformed;
            break;
        }
        if (!TakeCredit(packet[4], packet[5])) {
            *stalled = true;
            break;
        }
        if (packetLength > available) {
            tail = Tail::kHoldPacket;
            tailPacketLength = packetLength;
            break;
        }
        if (awaitingHostId_ && IsJobStart(packet) && !jobStart) jobStart = runLength;
        runLength += packetLength;
    }

    if (runLength > 0) {
        DWORD taken = WritePortAll(run, runLength);
        *position += taken;
        *written += taken;
        // The host job id counts once the printer has read the header that carries it;
        // a header the port cut counts once its rest has gone after it.
        if (jobStart && taken >= *jobStart + kMinHeaderLength) CaptureHostJobId(run + *jobStart, runLength - *jobStart);
        if (jobStart && taken > *jobStart && taken < *jobStart + kMinHeaderLength) {
            std::memcpy(cutJobStart_, run + *jobStart, kMinHeaderLength);
            cutJobStartHeld_ = true;
        }
        if (taken < runLength) {
            ReturnCreditsAfterCut(run, runLength, taken);
            if (tail == Tail::kHoldPacket) ReturnCredit(run[runLength + 4], run[runLength + 5]);
            return false;
        }
    }
    DWORD rest = length - *position;
    switch (tail) {
    case Tail::kNone:
        break;
    case Tail::kHoldHead:
    case Tail::kHoldPacket:
        Hold(bytes + *position, rest, tail == Tail::kHoldHead ? kHeadHeld : kPacketHeld, tailPacketLength);
        *position += rest;
        *written += rest;
        break;
    case Tail::kMalformed:
        win::SetLastError(win::ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

ZemviChannel::HeldResult ZemviChannel::ContinueHeld(const BYTE* bytes, DWORD available, DWORD* used) {
    *used = 0;
    if (partialState_ == kHeadHeld) {
        if (partialHeld_ + available < kLengthPeek) {
            Hold(bytes, available, kHeadHeld, 0);
            *used = available;
            return HeldResult::kNeedMore;
        }
        BYTE header[kLengthPeek];
        std::memcpy(header, partial_, partialHeld_);
        std::memcpy(header + partialHeld_, bytes, kLengthPeek - partialHeld_);
        std::uint32_t packetLength = GetPacketLength(header, kLengthPeek);
        if (!HeaderUsable(header) || packetLength > kPacketBufferSize) return HeldResult::kMalformed;
        if (!TakeCredit(header[4], header[5])) return HeldResult::kStalled;
        partialState_ = kPacketHeld;
        partialLength_ = packetLength;
    }
    DWORD n = std::min<DWORD>(partialLength_ - partialHeld_, available);
    Hold(bytes, n, kPacketHeld, partialLength_);
    *used = n;
    if (partialHeld_ < partialLength_) return HeldResult::kNeedMore;
    partialState_ = kPacketReady;
    return HeldResult::kReady;
}

void ZemviChannel::Hold(const BYTE* bytes, DWORD count, PartialState state, std::uint32_t packetLength) {
    // Callers never hold more than one packet of at most the buffer's size.
    count = std::min<DWORD>(count, kPacketBufferSize - partialHeld_);
    std::memcpy(partial_ + partialHeld_, bytes, count);
    partialHeld_ += count;
    partialState_ = state;
    partialLength_ = packetLength;
}

void ZemviChannel::DropHeld() {
    partialState_ = kNothingHeld;
    partialHeld_ = 0;
    partialLength_ = 0;
}

// False when the port is lost; the packet then never becomes whole at the printer.
bool ZemviChannel::FlushReadyPacket() {
    if (WriteOwnBytes(partial_, partialHeld_) < partialHeld_) return false;
    CaptureHostJobId(partial_, partialHeld_);
    DropHeld();
    return true;
}

// The port took only `taken` bytes of a run of whole packets: packets it never
// began give their credit back, and the rest of the one it began is owed.
void ZemviChannel::ReturnCreditsAfterCut(const BYTE* run, DWORD runLength, DWORD taken) {
    DWORD offset = 0;
    while (offset < runLength) {
        std::uint32_t packetLength = GetPacketLength(run + offset, runLength - offset);
        if (offset >= taken)
            ReturnCredit(run[offset + 4], run[offset + 5]);
        else if (offset + packetLength > taken)
            owed_ = offset + packetLength - taken;
        offset += packetLength;
    }
}

bool ZemviChannel::TakeCredit(std::uint8_t type, std::uint8_t command) {
    if (type != kTypeCommand) return true;
    if (command < creditCount_ && credits_[command] > 0) {
        --credits_[command];
        return true;
    }
    return false;
}

void ZemviChannel::ReturnCredit(std::uint8_t type, std::uint8_t command) {
    if (type == kTypeCommand && command < creditCount_) credits_[command] = AddSaturated(credits_[command], 1);
}

// The id lies in command bytes 1-4, inside any usable header's first 16 bytes.
void ZemviChannel::CaptureHostJobId(const BYTE* bytes, std::size_t available) {
    if (!awaitingHostId_ || available < kMinHeaderLength || bytes[0] != kPacketMarker || !HeaderUsable(bytes) ||
        !IsJobStart(bytes) || bytes[kLengthPeek] != kJobStartOperation)
        return;
    hostJobId_ = LoadBE32(bytes + kLengthPeek + 1);
    awaitingHostId_ = false;
}

void ZemviChannel::FollowUnpacedStream(const BYTE* bytes, DWORD count) {
    while (count > 0 && !followLost_) {
        if (followSkip_ > 0) {
            DWORD n = std::min(followSkip_, count);
            followSkip_ -= n;
            bytes += n;
            count -= n;
            continue;
        }
        if (followHeld_ == 0 && bytes[0] != kPacketMarker) {
            followLost_ = true;  // not a packet stream: nothing to follow
            return;
        }
        // Every packet is at least a 16-byte header, which holds the job id.
        DWORD n = std::min<DWORD>(static_cast<DWORD>(kMinHeaderLength) - followHeld_, count);
        std::memcpy(followHead_ + followHeld_, bytes, n);
        followHeld_ += n;
        bytes += n;
        count -= n;
        if (followHeld_ < kMinHeaderLength) return;
        if (!HeaderUsable(followHead_)) {
            followLost_ = true;
            return;
        }
        if (awaitingHostId_) CaptureHostJobId(followHead_, kMinHeaderLength);
        followSkip_ = GetPacketLength(followHead_, kMinHeaderLength) - static_cast<std::uint32_t>(kMinHeaderLength);
        followHeld_ = 0;
    }
}

DWORD ZemviChannel::WritePortAll(const BYTE* bytes, DWORD count) {
    DWORD total = 0;
    for (int call = 0; call < kMaxPortWriteCalls && total < count; ++call) {
        DWORD written = 0;
        BOOL ok = control_->portWrite(control_->port, const_cast<BYTE*>(bytes + total), count - total, &written);
        total += std::min(written, count - total);
        // A failing port is not hammered: its error stands.
        if (!ok) return total;
    }
    if (total < count) win::SetLastError(win::ERROR_WRITE_FAULT);
    return total;
}

// No spooler offers these bytes again, and a packet left half-sent would take
// the next ones as its own: they are given to the port until it has taken them
// all, across failed calls, as long as it takes something within
// kMaxPortWriteCalls calls in a row.  A port that stops for longer is lost,
// and nothing more is written for the job.
DWORD ZemviChannel::WriteOwnBytes(const BYTE* bytes, DWORD count) {
    DWORD sent = 0;
    int fruitless = 0;
    while (sent < count && !portLost_) {
        DWORD taken = 0;
        control_->portWrite(control_->port, const_cast<BYTE*>(bytes + sent), count - sent, &taken);
        taken = std::min(taken, count - sent);
        sent += taken;
        if (taken > 0) {
            fruitless = 0;
        } else if (++fruitless >= kMaxPortWriteCalls || PortClosing()) {
            portLost_ = true;
            win::SetLastError(win::ERROR_WRITE_FAULT);
        } else {
            win::Sleep(kOwnBytesRetryMs);
        }
    }
    return sent;
}

void ZemviChannel::PaceReads() {
    if (readCounter_ > kReadsBeforeRest) {
        win::Sleep(kReadRestMs);
        readCounter_ = 0;
    }
    ++readCounter_;
}

bool ZemviChannel::JobBeingDeleted() {
    NewestJobView job;
    return NewestJob(portEntry_, &job) && SpoolerDeletingJob(job.printer, job.jobId);
}

DWORD ZemviChannel::UnpacedPacketRest() const {
    if (pacing_ || followLost_) return 0;
    return followHeld_ > 0 ? static_cast<DWORD>(kMinHeaderLength) - followHeld_ : followSkip_;
}

bool ZemviChannel::PortClosing() const { return portEntry_->closing.load(); }

// ---------------------------------------------------------------- control packets

BOOL ZemviChannel::Send(MonitorPacket packet) { return SendBuilt(BuildMonitorPacket(build_, packet, hostJobId_)); }

BOOL ZemviChannel::SendBuilt(std::size_t length) {
    // The printer is mid-packet.
    if (portLost_ || owed_ > 0 || partialState_ == kPacketReady || UnpacedPacketRest() > 0) return win::FALSE_;
    if (pacing_) {
        int reads = 0;
        while (!TakeCredit(build_[4], build_[5])) {
            if (reads++ >= kControlPacketCreditReads || PortClosing() || JobBeingDeleted()) {
                win::SetLastError(win::ERROR_TIMEOUT);
                return win::FALSE_;
            }
            if (!ReadResponses(false)) return win::FALSE_;
            PaceReads();
        }
    }
    DWORD n = static_cast<DWORD>(length);
    return WriteOwnBytes(build_, n) == n ? win::TRUE_ : win::FALSE_;
}

BOOL ZemviChannel::SendCancelSequence() {
    BOOL ok = Send(MonitorPacket::Sync);
    ok = Send(MonitorPacket::SyncComplete) && ok;
    ok = Send(MonitorPacket::Cancel) && ok;
    return Send(MonitorPacket::CancelJob) && ok;
}

BOOL ZemviChannel::SendContinue() { return Send(MonitorPacket::Continue); }

// ---------------------------------------------------------------- printer answers

BOOL ZemviChannel::ReadResponses(bool creditTableOnly) {
    BYTE work[kPacketBufferSize] = {};
    std::memcpy(work, read_, readHeld_);
    DWORD room = static_cast<DWORD>(kPacketBufferSize - readHeld_);
    DWORD got = 0;
    BOOL result = control_->portRead(control_->port, work + readHeld_, room, &got);
    if (!result) got = 0;
    got = std::min(got, room);  // a port that claims more than it was given room for
    DWORD total = readHeld_ + got;

    DWORD position = 0;
    while (position < total) {
        const BYTE* packet = work + position;
        if (packet[0] != kPacketMarker) {
            // Not a packet: skip to the next marker so later answers are still heard.
            const void* next = std::memchr(packet, kPacketMarker, total - position);
            position = next ? static_cast<DWORD>(static_cast<const BYTE*>(next) - work) : total;
            continue;
        }
        if (total - position < kLengthPeek) break;
        if (!AnswerCanStartHere(packet, total - position)) {
            ++position;  // this marker starts no answer
            continue;
        }
        std::uint32_t packetLength = GetPacketLength(packet, total - position);
        if (packetLength > total - position) break;
        Dispatch(packet, packetLength, creditTableOnly, &result);
        position += packetLength;
    }
    readHeld_ = total - position;
    std::memmove(read_, work + position, readHeld_);
    return result;
}

void ZemviChannel::Dispatch(const BYTE* packet, std::uint32_t length, bool creditTableOnly, BOOL* result) {
    std::uint8_t type = packet[4];
    if (creditTableOnly) {
        if (type == kTypeCreditTable) {
            ApplyCreditTable(packet, length);
            *result = win::TRUE_;
        }
        return;
    }
    switch (type) {
    case kTypeDataAnswer:
    case kTypeDataAnswerAlt: {
        std::uint32_t headerLength = LoadBE16(packet + 1);
        HandleDataResponse(LoadBE16(packet + 6), packet + headerLength, length - headerLength);
        *result = win::TRUE_;
        break;
    }
    case kTypeCreditTable:
        ApplyCreditTable(packet, length);
        break;
    case kTypeCreditUpdate:
        ApplyCreditUpdate(packet, length);
        *result = win::TRUE_;
        break;
    default:
        *result = win::TRUE_;
        break;
    }
}

void ZemviChannel::ApplyCreditTable(const BYTE* packet, std::uint32_t length) {
    std::uint8_t count = packet[kLengthPeek];
    std::memset(credits_, 0, sizeof credits_);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t offset = kLengthPeek + 1 + 2 * i;
        if (offset + 2 > length) break;
        credits_[i] = LoadCreditDelta(packet + offset);
    }
    creditCount_ = count;
    creditTable_ = true;
}

void ZemviChannel::ApplyCreditUpdate(const BYTE* packet, std::uint32_t length) {
    std::uint8_t count = packet[kLengthPeek];
    if (count != creditCount_) creditCount_ = std::min(count, creditCount_);
    for (std::uint32_t i = 0; i < creditCount_; ++i) {
        std::uint32_t offset = kLengthPeek + 1 + 2 * i;
        if (offset + 2 > length) break;
        credits_[i] = AddSaturated(credits_[i], LoadCreditDelta(packet + offset));
    }
}

void ZemviChannel::HandleDataResponse(std::uint16_t reference, const BYTE* data, std::uint32_t length) {
    switch (reference) {
    case kRefStatusText:
    case kRefStatusTextReport:
    case kRefStatusTextAlt: {
        MonitorLock lock;
        std::uint32_t n = std::min<std::uint32_t>(length, kStatusTextSize);
        std::memset(statusText_, 0, sizeof statusText_);
        std::memcpy(statusText_, data, n);
        ++statusTextCount_;
        const void* end = std::memchr(statusText_, 0, kStatusTextSize);
        DWORD textLength = end ? static_cast<DWORD>(static_cast<const char*>(end) - statusText_)
                               : static_cast<DWORD>(kStatusTextSize);
        WriteRegistryValue(u"QVSTSSTR", reinterpret_cast<const BYTE*>(statusText_), textLength);
        break;
    }
    case kRefPrinterValueQuery:
        if (length > 0) WriteRegistryValue(u"QVPAVAL", data, length);
        break;
    case kRefCartridgeQuery: {
        if (length == 0) break;
        std::uint32_t pairs = data[0];
        for (std::uint32_t i = 0; i < pairs && 2 + 2 * i < length; ++i) {
            std::uint8_t kind = data[1 + 2 * i];
            std::uint8_t raw = data[2 + 2 * i];
            std::int32_t value = raw >= kCartridgeNegativeFrom ? raw - 256 : raw;
            BYTE bytes[4];
            std::memcpy(bytes, &value, sizeof bytes);
            WriteRegistryValue(kind != 0 ? u"QVKCMHCA" : u"QVCMYHCA", bytes, sizeof bytes);
        }
        break;
    }
    default:
        break;
    }
}

void ZemviChannel::WriteRegistryValue(const WCHAR* name, const BYTE* data, DWORD size) {
    const DriverDataKey* driverData = control_->driverData;
    if (driverData == nullptr || driverData->key == nullptr) return;
    win::RegSetValueExW(driverData->key, name, win::REG_BINARY, data, size);
}

void ZemviChannel::CopyStatusText(char* out) const {
    MonitorLock lock;
    std::memcpy(out, statusText_, kStatusTextSize);
    out[kStatusTextSize] = 0;
}

}  // namespace zemvimon
