// This module's job writer: a shorter job-start packet and command 11 open
// the job, its load-page packet has its own layout, and the printer data
// "CompressionLevel" switches the sweep-data coder.
#pragma once

#include <memory>

#include "dalmor/CDalmorSwathBuilder.h"
#include "zemvi_encap/CWordRunLengthCoder.h"
#include "zemvi_encap/CZemviJobWriter.h"
#include "zemvi_encap/WordRunLengthState.h"

class CDalmorJobWriter : public CZemviJobWriter {
public:
    using CZemviJobWriter::CZemviJobWriter;

    bool CompressionOn() const { return compression_; }

protected:
    void SendJobOpening() override;
    zemvi::Bytes BuildLoadPage(std::uint16_t reference, const zemvi::LoadPageFields& fields) override;
    void KeepCompressionLevel(std::uint32_t level) override;
    std::span<const std::uint8_t> CodeSweepChunk(std::span<const std::uint8_t> chunk) override;
    void PrepareSweeps() override;
    // A sweep the buffers cannot hold fails the page (CZeltException 13).
    void BuildSweepData(SweepRecord& record, const CRasterBandList& bands) override;
    SweepData* TakeReadySweep() override;
    void SendSweep(const SweepRecord& record, const CRasterBandList& bands) override;

private:
    bool compression_ = false;
    CDalmorSwathBuilder sweeps_;
    // Made by the first job that codes, kept until the writer goes.
    std::unique_ptr<CWordRunLengthCoder> coder_;
    std::unique_ptr<WordRunLengthState> coderState_;
};

std::unique_ptr<CZemviJobWriterBase> MakeDalmorJobWriter(const ModuleProfile& profile, int model, int mode);
