// What the render module frame asks of a job writer.
#pragma once

#include <cstdint>

#include "zemvi_encap/COutputStream.h"
#include "zemvi_encap/CPenMap.h"
#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/JobDateTime.h"
#include "zemvi_encap/JobOptions.h"
#include "zemvi_encap/PageInfo.h"
#include "zemvi_encap/RasterFormat.h"

// Lost output: the Win32 write-fault code a page end throws, and the HRESULT
// a job end returns.
inline constexpr std::uint32_t kOutputLostCode = 29;
inline constexpr std::int32_t kOutputLostResult = static_cast<std::int32_t>(0x8007001Du);

class CZemviJobWriterBase {
public:
    virtual ~CZemviJobWriterBase() = default;
    virtual int StartJob(COutputStream* stream, std::uint32_t jobId, CPenMap* penMap,
                         std::uint32_t compressionLevel, std::uint32_t reserved, const char* versionText,
                         const JobDateTime* date, std::uint32_t flag, const JobOptions* options) = 0;
    virtual int StartPage(std::int32_t mediaCode, PageInfo* page, std::int32_t qualityCode,
                          RasterFormat format) = 0;
    virtual int AddRasters(CRasterBandList* list) = 0;
    virtual int BlankLines(std::uint32_t count) = 0;
    virtual int EndPage() = 0;
    virtual int EndJob() = 0;
    // True once output of the current job was lost; cleared by StartJob,
    // which leaves it set (and starts nothing) when the spooler an unfinished
    // earlier job left open lost output.
    virtual bool OutputFailed() const = 0;
};
