// Turns a job into the ZEMVI command stream: job, page and sweep packets,
// through an output spooler while one is open, else straight to the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zemvi_encap/COutputSpooler.h"
#include "zemvi_encap/CSwathBuilder.h"
#include "zemvi_encap/CZemviJobWriterBase.h"
#include "zemvi_encap/ModuleProfile.h"
#include "zemvi_encap/ZemviPackets.h"
#include "zemvi_encap/swath_mgr/CSwathManager.h"

class CZemviJobWriter : public CZemviJobWriterBase {
public:
    CZemviJobWriter(const ModuleProfile& profile, int model, int mode);
    ~CZemviJobWriter() override;

    int StartJob(COutputStream* stream, std::uint32_t jobId, CPenMap* penMap, std::uint32_t compressionLevel,
                 std::uint32_t reserved, const char* versionText, const JobDateTime* date, std::uint32_t flag,
                 const JobOptions* options) override;
    int StartPage(std::int32_t mediaCode, PageInfo* page, std::int32_t qualityCode, RasterFormat format) override;
    int AddRasters(CRasterBandList* list) override;
    int BlankLines(std::uint32_t count) override;
    int EndPage() override;
    int EndJob() override;
    bool OutputFailed() const override { return outputFailed_; }

    // Sends coded sweep data as command-4 packets of at most 2048 bytes.
    void SendSweepData(std::span<const std::uint8_t> data);

    const JobOptions& Options() const { return options_; }
    const CSwathManager& SwathManager() const { return swathManager_; }
    CSwathManager& SwathManager() { return swathManager_; }
    std::uint32_t BlankBandLimit() const { return blankBandLimit_; }

protected:
    // The packets that open a job, after the stream is set up.
    virtual void SendJobOpening();
    virtual zemvi::Bytes BuildLoadPage(std::uint16_t reference, const zemvi::LoadPageFields& fields);
    virtual void KeepCompressionLevel(std::uint32_t level);
    // The bytes one sweep-data chunk goes out as: the chunk itself, or a
    // coded form the module's writer makes of it.
    virtual std::span<const std::uint8_t> CodeSweepChunk(std::span<const std::uint8_t> chunk) { return chunk; }
    // The sweep path: where a page's sweeps are built and kept, and the
    // commands that load one sweep.
    virtual void PrepareSweeps();
    virtual void BuildSweepData(SweepRecord& record, const CRasterBandList& bands);
    virtual SweepData* TakeReadySweep();
    virtual void SendSweep(const SweepRecord& record, const CRasterBandList& bands);

    // The load-sweep values of a sweep, with a pen for each slot in `slots`.
    zemvi::LoadSweepFields SweepFields(const SweepRecord& record, std::uint32_t slots) const;
    void Send(const zemvi::Bytes& header, std::span<const std::uint8_t> data = {});
    // Sync, sync complete, twice.
    void SendSyncs();
    zemvi::ReferenceCounter& Reference() { return reference_; }
    std::uint32_t JobId() const { return jobId_; }
    int Mode() const { return mode_; }
    const ModuleProfile& Profile() const { return profile_; }

private:
    void Write(std::span<const std::uint8_t> bytes);
    void OpenSpooler();
    void CloseSpooler();
    void DrainSweeps(bool final);
    void SendOldestSweepData();
    void SendHeldSweepData();

    const ModuleProfile& profile_;
    CPenMap* penMap_ = nullptr;
    CSwathManager swathManager_;
    CSwathBuilder swathBuilder_;
    std::unique_ptr<COutputSpooler> spooler_;
    COutputStream* stream_ = nullptr;
    zemvi::ReferenceCounter reference_;
    std::uint32_t jobId_ = 0;
    std::uint16_t dataDelay_ = 1;
    const PageInfo* page_ = nullptr;  // the frame's record of the current page
    RasterFormat format_;
    std::uint32_t blankBandLimit_ = 0;
    bool rastersSeen_ = false;
    int mode_;
    JobOptions options_{};
    bool outputFailed_ = false;
};

// The job writer of the modules without their own variant.
std::unique_ptr<CZemviJobWriterBase> MakeZemviJobWriter(const ModuleProfile& profile, int model, int mode);
