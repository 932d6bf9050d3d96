#include "dalmor/CDalmorJobWriter.h"

#include <new>

#include "dalmor/DalmorPackets.h"

std::unique_ptr<CZemviJobWriterBase> MakeDalmorJobWriter(const ModuleProfile& profile, int model, int mode) {
    return std::make_unique<CDalmorJobWriter>(profile, model, mode);
}

void CDalmorJobWriter::SendJobOpening() {
    // Bits 8 to 15 of the mode name a job kind that has its own set-up.
    if ((Mode() >> 8 & 0xFF) == 0) Send(dalmor::Command11(Reference().Next()));
    SendSyncs();
    Send(dalmor::JobStart(Reference().Next(), JobId()));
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
