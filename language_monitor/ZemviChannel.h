// One job's ZEMVI channel to the printer: the monitor's control packets around
// the job, the job's packets paced by the printer's flow-control credits, a
// packet that a spooler write cut held until it is whole, and the printer's
// answers read and acted on.
#pragma once

#include <cstdint>

#include "language_monitor/JobControl.h"
#include "language_monitor/ZemviPacket.h"

namespace zemvimon {

struct PortEntry;

class ZemviChannel {
public:
    static constexpr std::size_t kStatusTextSize = 512;

    // Null when the record cannot be allocated.
    static ZemviChannel* Create(JobControl* control, PortEntry* port);
    static void Destroy(ZemviChannel* channel);

    // The port's StartDocPort, then (when it succeeded) the start sequence.
    BOOL StartDoc(WCHAR* printerName, DWORD jobId, DWORD level, BYTE* docInfo);
    // The end sequence, then the port's EndDocPort; gives the latter's result.
    BOOL EndDoc();
    // Passes job bytes on; written is what the spooler may consider delivered.
    BOOL Write(const BYTE* bytes, DWORD length, DWORD* written);
    // One read from the port and the handling of every whole answer in it.
    BOOL ReadResponses(bool creditTableOnly);

    BOOL Send(MonitorPacket packet);
    BOOL SendCancelSequence();
    BOOL SendContinue();

    // The printer's last status text, terminated (out holds kStatusTextSize + 1).
    void CopyStatusText(char* out) const;
    DWORD SpoolerJobId() const { return spoolerJobId_; }
    DWORD HostJobId() const { return hostJobId_; }
    bool Pacing() const { return pacing_; }

private:
    enum PartialState : std::uint32_t {
        kNothingHeld = 0,
        kHeadHeld = 1,     // fewer than 10 bytes: the packet's length is not known yet
        kPacketHeld = 2,   // the head of a packet of known length
        kPacketReady = 3,  // a whole packet (or what the port has not yet taken of it)
    };
    enum class HeldResult { kNeedMore, kStalled, kReady, kMalformed };

    void RunStartSequence();
    void RunEndSequence();
    bool PacedRound(const BYTE* bytes, DWORD length, DWORD* position, DWORD* written, bool* stalled);
    HeldResult ContinueHeld(const BYTE* bytes, DWORD available, DWORD* used);
    bool FlushReadyPacket();
    void Hold(const BYTE* bytes, DWORD count, PartialState state, std::uint32_t packetLength);
    void DropHeld();
    void ReturnCreditsAfterCut(const BYTE* run, DWORD runLength, DWORD taken);
    bool TakeCredit(std::uint8_t type, std::uint8_t command);
    void ReturnCredit(std::uint8_t type, std::uint8_t command);
    void CaptureHostJobId(const BYTE* bytes, std::size_t available);
    void FollowUnpacedStream(const BYTE* bytes, DWORD count);
    DWORD WritePortAll(const BYTE* bytes, DWORD count);
    DWORD WriteOwnBytes(const BYTE* bytes, DWORD count);
    BOOL SendBuilt(std::size_t length);
    void PaceReads();
    bool JobBeingDeleted();
    bool PortClosing() const;
    // Without pacing: the printer has part of a packet, and this many bytes
    // of the job end it (0 at a packet boundary or when the stream is not
    // followed).
    DWORD UnpacedPacketRest() const;
    void Dispatch(const BYTE* packet, std::uint32_t length, bool creditTableOnly, BOOL* result);
    void ApplyCreditTable(const BYTE* packet, std::uint32_t length);
    void ApplyCreditUpdate(const BYTE* packet, std::uint32_t length);
    void HandleDataResponse(std::uint16_t reference, const BYTE* data, std::uint32_t length);
    void WriteRegistryValue(const WCHAR* name, const BYTE* data, DWORD size);

    JobControl* control_;
    PortEntry* portEntry_;
    std::int32_t credits_[256];
    std::uint8_t creditCount_;
    bool creditTable_;
    BYTE partial_[kPacketBufferSize];
    BYTE build_[kPacketBufferSize];
    BYTE read_[kPacketBufferSize];
    std::uint32_t readHeld_;
    std::uint32_t partialHeld_;
    std::uint32_t partialLength_;
    std::uint32_t partialState_;
    bool pacing_;
    bool statusReports_;
    std::uint32_t statusTextCount_;
    char statusText_[kStatusTextSize];
    DWORD spoolerJobId_;
    DWORD hostJobId_;
    bool awaitingHostId_;
    // Bytes of a packet whose head the port took before it stopped taking
    // more; they are the first the spooler offers again.
    std::uint32_t owed_;
    std::uint32_t readCounter_;
    // Without pacing the job is followed packet by packet: its job start
    // gives the host job id, and a cancel waits for the packet the printer is
    // in the middle of, so that the cancel sequence is not taken as its data.
    BYTE followHead_[kMinHeaderLength];
    // The header of a job start the port cut inside its first 16 bytes.
    BYTE cutJobStart_[kMinHeaderLength];
    bool cutJobStartHeld_;
    std::uint32_t followHeld_;
    std::uint32_t followSkip_;
    bool followLost_;
    bool portStarted_;
    // The port stopped taking the monitor's own bytes: nothing more is written.
    bool portLost_;
};

}  // namespace zemvimon
