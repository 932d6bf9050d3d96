#include "dalmor/CDalmorJobWriter.h"

#include <algorithm>
#include <new>

#include "dalmor/DalmorPackets.h"
#include "zemvi_encap/CZeltException.h"

std::unique_ptr<CZemviJobWriterBase> MakeDalmorJobWriter(const ModuleProfile& profile, int model, int mode) {
    return std::make_unique<CDalmorJobWriter>(profile, model, mode);
}

void CDalmorJobWriter::SendJobOpening() {
    // The syncs bring the printer into step first: a packet before them may
    // be lost.  Bits 8 to 15 of the mode name a job kind with its own set-up.
    SendSyncs();
    Send(dalmor::JobStart(Reference().Next(), JobId()));
    if ((Mode() >> 8 & 0xFF) == 0) Send(dalmor::Command11(Reference().Next()));
}

zemvi::Bytes CDalmorJobWriter::BuildLoadPage(std::uint16_t reference, const zemvi::LoadPageFields& fields) {
    return dalmor::LoadPage(reference, fields);
}

void CDalmorJobWriter::KeepCompressionLevel(std::uint32_t level) {
    compression_ = (level & 0xFF) != 0;
    if (!compression_) return;
    if (!coder_) coder_.reset(new (std::nothrow) CWordRunLengthCoder);
    if (!coderState_) coderState_.reset(new (std::nothrow) WordRunLengthState);
    // Without its coder the job goes out uncoded.
    if (!coder_ || !coderState_) compression_ = false;
}

std::span<const std::uint8_t> CDalmorJobWriter::CodeSweepChunk(std::span<const std::uint8_t> chunk) {
    if (!compression_) return chunk;
    coderState_->Init(chunk.data(), static_cast<std::uint16_t>(chunk.size()));
    coder_->Encode(*coderState_);
    std::span<const std::uint8_t> sent;
    coder_->GetResult(*coderState_, sent);
    return sent;
}

void CDalmorJobWriter::PrepareSweeps() { sweeps_.Prepare(); }

void CDalmorJobWriter::BuildSweepData(SweepRecord& record, const CRasterBandList& bands) {
    sweeps_.BuildSweep(record, bands);
    if (sweeps_.Refused()) throw CZeltException(13);
}

SweepData* CDalmorJobWriter::TakeReadySweep() { return sweeps_.TakeReadySweep(); }

void CDalmorJobWriter::SendSweep(const SweepRecord& record, const CRasterBandList& bands) {
    dalmor::SweepExtent extent;
    // The 1/4800 layout needs a writer mode of 2 and a page variant of 2:
    // this module's writers all have mode 1, so sweeps take the 1/2400 one.
    extent.fine = false;
    extent.leftByte = bands.GetDataStart();
    extent.rightByte = static_cast<std::uint32_t>(std::max(bands.GetDataEnd(), 0));
    Send(dalmor::LoadSweep(Reference().Next(), SweepFields(record, dalmor::SlotsWithData(record, bands)), extent));
}
