// This module's job writer: command 11 and a shorter job-start packet open
// the job, its load-page packet has its own layout, and the printer data
// "CompressionLevel" switches the sweep-data coder.
#pragma once

#include <memory>

#include "zemvi_encap/CZemviJobWriter.h"

class CDalmorJobWriter : public CZemviJobWriter {
public:
    using CZemviJobWriter::CZemviJobWriter;

    bool CompressionOn() const { return compression_; }

protected:
    void SendJobOpening() override;
    zemvi::Bytes BuildLoadPage(std::uint16_t reference, const zemvi::LoadPageFields& fields) override;
    void KeepCompressionLevel(std::uint32_t level) override;

private:
    bool compression_ = false;
};

std::unique_ptr<CZemviJobWriterBase> MakeDalmorJobWriter(const ModuleProfile& profile, int model, int mode);
