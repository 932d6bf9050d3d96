/*
 * Sends a print job as packets stamped by one reference counter, into a spooler or, with none
 * open, straight to the host's stream. Calls run StartJob, StartPage, AddRasters and BlankLines,
 * EndPage, EndJob. Rows go into the swath manager; each sweep it yields is built by the swath
 * builder and announced at once, while its data is held until the next sweep is announced or the
 * page ends. Lost output is latched in outputFailed_ and silences later writes, whereas a page
 * that cannot be printed throws CZeltException.
 */
#include "zemvi_encap/CZemviJobWriter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/wintypes.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/HostCalls.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"

namespace {
constexpr int kSpoolerMode = 0;
constexpr std::size_t kSyncWrite = 16;
constexpr std::uint32_t kUnprintable = win::ERROR_INVALID_DATA;  // 13
}  // namespace

std::unique_ptr<CZemviJobWriterBase> MakeZemviJobWriter(const ModuleProfile& profile, int model, int mode) {
    return std::make_unique<CZemviJobWriter>(profile, model, mode);
}

CZemviJobWriter::CZemviJobWriter(const ModuleProfile& profile, int model, int mode)
    : profile_(profile),
      swathManager_(model, mode, profile.planeSlots,
                    profile.engineProfile != nullptr ? &profile.engineProfile() : nullptr),
      swathBuilder_(profile.planeSlots, profile.twoMaskPath),
      format_(profile.planeSlots, profile.countPlanesBySpan),
      mode_(mode) {}

// A spooler still open (the host skipped the page or job end) writes out what
// it holds before the writer goes.
CZemviJobWriter::~CZemviJobWriter() = default;

int CZemviJobWriter::StartJob(COutputStream* stream, std::uint32_t jobId, CPenMap* penMap,
                              std::uint32_t compressionLevel, std::uint32_t, const char* versionText,
                              const JobDateTime* date, std::uint32_t, const JobOptions* options) {
    // A spooler still open belongs to an earlier job the host never ended;
    // output it lost is reported (OutputFailed stays set) and this job is
    // not started.
    const bool earlierJobOpen = spooler_ != nullptr;
    // Has to run before outputFailed_ is cleared, because closing is what reveals the earlier
    // job's loss. A flag left from a job whose spooler was already closed does not stop this one.
    CloseSpooler();
    if (earlierJobOpen && outputFailed_) return 0;
    outputFailed_ = false;
    swathManager_.StartJob();
    jobId_ = jobId;
    penMap_ = penMap;
    if (profile_.jobOptionsDefaults && (options == nullptr || options->AllZero())) {
        options_ = kDefaultJobOptions;
    } else {
        options_ = options != nullptr ? *options : JobOptions{};
    }
    KeepCompressionLevel(compressionLevel);

    // Must be set before OpenSpooler, which hands stream_ to the new spooler.
    stream_ = stream;
    OpenSpooler();

    SendJobOpening();
    if (versionText != nullptr) {
        // The terminating zero is counted and sent, so "1.0" goes out as 4 bytes and an empty text
        // still as 1.
        std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(versionText),
                                           std::strlen(versionText) + 1);
        Send(zemvi::CommentHeader(reference_.Next(), static_cast<std::uint16_t>(text.size())), text);
    }
    if (date != nullptr) Send(zemvi::DateTime(reference_.Next(), *date));
    return 1;
}

void CZemviJobWriter::SendJobOpening() {
    SendSyncs();
    Send(zemvi::JobStart(reference_.Next(), jobId_));
}

void CZemviJobWriter::SendSyncs() {
    static const std::array<std::uint8_t, kSyncWrite> zeros{};
    for (int i = 0; i < 2; ++i) {
        Send(zemvi::SyncHeader(reference_.NextSync()));
        // Writes whole blocks only: kSyncDataLength has to stay a multiple of kSyncWrite, or fewer
        // zeros follow than that length.
        for (std::size_t k = 0; k < zemvi::kSyncDataLength / kSyncWrite; ++k) Write(zeros);
        Send(zemvi::SyncComplete(reference_.NextSync()));
    }
}

void CZemviJobWriter::KeepCompressionLevel(std::uint32_t) {}

zemvi::Bytes CZemviJobWriter::BuildLoadPage(std::uint16_t reference, const zemvi::LoadPageFields& fields) {
    return zemvi::LoadPage(reference, fields);
}

int CZemviJobWriter::StartPage(std::int32_t mediaCode, PageInfo* page, std::int32_t qualityCode,
                               RasterFormat format) {
    // EndPage closes the spooler, so later pages open their own, while the first goes on with the
    // one StartJob opened.
    if (!spooler_) OpenSpooler();
    rastersSeen_ = false;
    // The division drops its remainder before the multiplication: a resolution of 600 gives 2 *
    // 168 = 336 rows, 1200 gives 672, and anything below 300 gives 0.
    blankBandLimit_ = static_cast<std::uint32_t>(format.GetMinYResolution() / 300) * 168;
    format_ = format;
    page->bottomEdge = 0;
    // Only the pointer is kept, and SweepFields copies the record anew for each sweep, so it must
    // stay valid until the page's last sweep is announced, and changes made meanwhile show up
    // there.
    page_ = page;
    dataDelay_ = 1;

    PageSetup setup;
    setup.mediaCode = mediaCode;
    setup.qualityCode = qualityCode;
    setup.page = page;
    setup.penMap = penMap_;
    setup.format = &format_;
    setup.penMapChanged = penMap_ != nullptr && penMap_->Changed();
    setup.options = options_;
    swathManager_.SetupPage(setup);
    // Comes after SetupPage because it reads the page's sweep width and nozzle rows from the swath
    // manager.
    PrepareSweeps();

    const PageRecord& record = swathManager_.GetPageRecord();
    zemvi::LoadPageFields fields;
    fields.mediaCode = mediaCode;
    fields.qualityCode = qualityCode;
    fields.page = *page;
    fields.mediaSpeed53 = record.mediaSpeed53;
    fields.recordByte2 = record.byte2;
    fields.dryTime = record.dryTime;
    fields.mediaSpeed57 = record.mediaSpeed57;
    fields.mediaSpeed58 = record.mediaSpeed58;
    fields.mediaSpeed16 = record.mediaSpeed16;
    fields.mediaSpeed62 = record.mediaSpeed62;
    // One record per present plane, from the same walk as the plane mask, so
    // the packet's length always matches what it holds.
    for (int id = 0; id < std::min(format_.Slots(), 16); ++id) {
        if (!format_.ListsPlane(id)) continue;
        zemvi::LoadPagePlane plane;
        plane.planeId = id;
        for (std::size_t k = 0; k < 3; ++k) {
            plane.bytes[k] = record.planeBytes[k][static_cast<std::size_t>(id)];
            plane.words[k] = record.planeWords[k][static_cast<std::size_t>(id)];
        }
        fields.planes.push_back(plane);
    }
    Send(BuildLoadPage(reference_.Next(), fields));
    return 1;
}

int CZemviJobWriter::AddRasters(CRasterBandList* list) {
    rastersSeen_ = true;
    swathManager_.AddRasters(*list);
    DrainSweeps(false);
    return 1;
}

int CZemviJobWriter::BlankLines(std::uint32_t count) {
    if (!rastersSeen_) {
        swathManager_.AddBlankRows(count);
        return 1;
    }
    // Inside the page, blank rows become empty bands up to the limit so the
    // engine keeps its rows in step; the rest is a plain skip.
    const std::uint32_t asBands = std::min(count, blankBandLimit_);
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(format_.GetMinXResolution()) * 10 / 8;
    CRasterBandList list;
    for (std::uint32_t i = 0; i < asBands; ++i) list.Append(CRasterBand::MakeEmpty(format_, rowBytes));
    // Sweeps that these bands complete are not sent here; the next AddRasters or EndPage drains
    // them.
    swathManager_.AddRasters(list);
    if (count > asBands) swathManager_.AddBlankRows(count - asBands);
    return 1;
}

int CZemviJobWriter::EndPage() {
    const std::uint8_t eject = swathManager_.GetPageRecord().ejectValue;
    swathManager_.EndOfPage();
    DrainSweeps(true);
    // A machine that stops with data left on the page must not report it
    // printed: the page fails without its eject.
    if (swathManager_.PageLeftData()) {
        CloseSpooler();
        swathManager_.ReleasePage();
        throw CZeltException(kUnprintable);
    }
    Send(zemvi::EjectPage(reference_.Next(), eject));
    // Closing here makes a loss in the spooler visible through OutputFailed by the time EndPage
    // returns; the return value stays 1 all the same.
    CloseSpooler();
    swathManager_.ReleasePage();
    return 1;
}

int CZemviJobWriter::EndJob() {
    // After a page the spooler is closed, so these two packets go straight to the stream; in a job
    // without pages they still pass through StartJob's spooler.
    Send(zemvi::EndJob(reference_.Next(), jobId_));
    Send(zemvi::EndJobMode(reference_.Next()));
    CloseSpooler();
    return 1;
}

// For sweeps A, B and C the printer gets load A, load B, data A, load C, data B, and data C only
// from the final drain. dataDelay_ carries over between calls, so a sweep announced during one
// AddRasters may get its data during the next.
void CZemviJobWriter::DrainSweeps(bool final) {
    try {
        while (swathManager_.NextSweep()) {
            SweepRecord& record = swathManager_.GetSweepRecord();
            const CRasterBandList& bands = swathManager_.CollectBands();
            BuildSweepData(record, bands);
            SendSweep(record, bands);
            // Each sweep's data follows the next sweep's load packet.
            if (dataDelay_ != 0) {
                --dataDelay_;
            } else {
                SendOldestSweepData();
            }
        }
    } catch (...) {
        // A page that cannot go on still owes the printer the data of the
        // sweep it announced last: without it the printer would wait for
        // bytes that never come.
        SendHeldSweepData();
        throw;
    }
    if (final) SendHeldSweepData();
}

// dataDelay_ is 0 while one sweep's data is owed and 1 when none is, so the loop sends at most one
// sweep and ends in the state StartPage sets; a second call does nothing.
void CZemviJobWriter::SendHeldSweepData() {
    while (dataDelay_ != 1) {
        SendOldestSweepData();
        ++dataDelay_;
    }
}

void CZemviJobWriter::PrepareSweeps() {
    swathBuilder_.Prepare(swathManager_.GetSweepWidth(), swathManager_.GetNozzleRows());
}

void CZemviJobWriter::BuildSweepData(SweepRecord& record, const CRasterBandList& bands) {
    swathBuilder_.BuildSweep(record, bands);
}

SweepData* CZemviJobWriter::TakeReadySweep() { return swathBuilder_.TakeReadySweep(); }

zemvi::LoadSweepFields CZemviJobWriter::SweepFields(const SweepRecord& record, std::uint32_t slots) const {
    zemvi::LoadSweepFields fields;
    if (page_ != nullptr) fields.page = *page_;
    fields.rawBytes = static_cast<std::uint32_t>(record.rawBytes);
    fields.verticalPosition = record.verticalPosition;
    fields.coded = record.coded != 0;
    fields.direction = record.direction;
    fields.dataHeaderSize = static_cast<std::uint32_t>(record.headerSize);
    fields.carriageSpeed = record.carriageSpeed;
    fields.returnSpeed = record.returnSpeed;
    fields.mediaByte52 = record.mediaByte52;
    fields.mediaByte56 = record.mediaByte56;
    fields.nearbyData = static_cast<std::uint8_t>(record.nearbyData);
    fields.dryTime = record.dryTime;
    fields.firstPlane = record.firstPlane != 0;
    fields.codedBytes = static_cast<std::uint32_t>(record.codedBytes);
    for (int slot = 0; slot < kSweepSlots; ++slot) {
        // The shift binds tighter than the mask: slots of binary 101 give pens for slots 0 and 2,
        // in rising order.
        if ((slots >> slot & 1) == 0) continue;
        const auto s = static_cast<std::size_t>(slot);
        zemvi::SweepPen pen;
        pen.slot = slot;
        pen.dataStartColumn = static_cast<std::uint32_t>(record.dataStartColumn[s]);
        pen.dataEndColumn = static_cast<std::uint32_t>(record.dataEndColumn[s]);
        pen.divisionOffset = record.divisionOffset[s];
        pen.dataVerticalResolution = record.dataVerticalResolution[s];
        pen.effectiveNozzlePitch = record.effectiveNozzlePitch[s];
        pen.dataHorizontalResolution = record.dataHorizontalResolution[s];
        pen.penHorizontalResolution = record.penHorizontalResolution[s];
        pen.firstNozzle = record.firstNozzle[s];
        pen.lastNozzle = record.lastNozzle[s];
        pen.penMapValue = penMap_ != nullptr ? penMap_->GetEntry(slot).second : 0;
        pen.maskBlockPresent = record.maskBlockPresent[s] != 0;
        pen.subSweepCount = record.subSweeps[s];
        pen.maskColumns = record.maskColumns[s];
        pen.subSweepRows = record.subSweepRows[s];
        pen.maskBlockOffset = record.maskBlockOffset[s];
        pen.maskWordC = record.maskWordC[s];
        pen.maskWordD = record.maskWordD[s];
        pen.streamOffset = static_cast<std::uint32_t>(record.streamOffset[s]);
        fields.pens.push_back(pen);
    }
    return fields;
}

// Checks the pens before either packet takes a reference number, so a refused sweep sends nothing;
// DrainSweeps then still sends the data owed to the sweep before it.
void CZemviJobWriter::SendSweep(const SweepRecord& record, const CRasterBandList&) {
    const zemvi::LoadSweepFields fields = SweepFields(record, record.penDataMask);
    // The printer would lay out a pen unlike both group records by the
    // second's nozzles and resolutions: such a mode cannot print the page.
    if (!zemvi::PensFitTheGroups(fields.pens)) throw CZeltException(kUnprintable);
    Send(zemvi::LoadSweep(reference_.Next(), fields));
    Send(zemvi::SweepPens(reference_.Next(), fields));
}

void CZemviJobWriter::SendOldestSweepData() {
    SweepData* entry = TakeReadySweep();
    if (entry == nullptr) return;
    SendSweepData(entry->ReadChunk(entry->Used()));
}

// Cuts the data into packets: with chunks of 2048, 5000 bytes go out as 2048, 2048 and 904, the
// short one ending the loop. An exact multiple such as 4096 ends on an empty chunk instead, and
// empty data sends no packet.
void CZemviJobWriter::SendSweepData(std::span<const std::uint8_t> data) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t chunk = std::min(zemvi::kSweepDataChunk, data.size() - at);
        if (chunk == 0) return;
        // An override's view must stay valid until Send returns, and its size must fit the
        // header's 16 bits.
        const std::span<const std::uint8_t> sent = CodeSweepChunk(data.subspan(at, chunk));
        Send(zemvi::SweepDataHeader(reference_.Next(), static_cast<std::uint16_t>(sent.size()),
                                    static_cast<std::uint16_t>(chunk)),
             sent);
        at += chunk;
        if (chunk != zemvi::kSweepDataChunk) return;
    }
}

void CZemviJobWriter::Send(const zemvi::Bytes& header, std::span<const std::uint8_t> data) {
    Write(header);
    if (!data.empty()) Write(data);
}

// Once output was lost nothing more is written: a stream with a hole in it
// is worse than a short one.
void CZemviJobWriter::Write(std::span<const std::uint8_t> bytes) {
    if (outputFailed_) return;
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
    // Losses inside the spooler are not noticed here; they reach outputFailed_ when CloseSpooler
    // gets false from Close.
    if (spooler_) {
        spooler_->Write(length, bytes.data());
        return;
    }
    try {
        host::Write(*stream_, length, bytes.data());
    } catch (...) {
        outputFailed_ = true;
    }
}

// Replaces spooler_ without looking at it, so callers make sure none is open: StartJob closes
// first and StartPage tests.
void CZemviJobWriter::OpenSpooler() { spooler_ = std::make_unique<COutputSpooler>(stream_, kSpoolerMode); }

void CZemviJobWriter::CloseSpooler() {
    if (!spooler_) return;
    if (!spooler_->Close()) outputFailed_ = true;
    spooler_.reset();
}
