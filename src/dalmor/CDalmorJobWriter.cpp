#include "dalmor/CDalmorJobWriter.h"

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

void CDalmorJobWriter::KeepCompressionLevel(std::uint32_t level) { compression_ = (level & 0xFF) != 0; }
