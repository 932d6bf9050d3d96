// A scripted rendering host: a property bag, a raster source of two plane
// groups, and a job writer that records what the frame hands it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/zemvi-render/RenderHost.h"
#include "zemvi_encap/CHostProperties.h"
#include "zemvi_encap/CRasterSource.h"
#include "zemvi_encap/CZemviJobWriterBase.h"
#include "zemvi_encap/JobSettings.h"

class FakeProperties final : public HostProperties {
public:
    // Media 0, normal quality: what every page start requires.
    static FakeProperties Basic();
    // Everything an empty page start requires (device 300 dpi, raster 600 dpi).
    static FakeProperties EmptyPage();
    void Remove(std::uint32_t id);
};

// One plane group.  Line bytes are (0x10 * host plane + 1) in byte 0 and the
// page row in byte 1, unless the group has no data.
struct FakeGroup {
    bool present = false;
    bool hasData = true;
    int horizontalResolution = 600;
    int verticalResolution = 600;
    int planes = 1;
    int levels = 2;
    int linesPerRow = 1;
    int rowBytes = 8;
    int rows = 1;  // in the group's own rows
    int firstRow = 0;
};

class FakeRasterSource final : public CRasterSource {
public:
    std::array<FakeGroup, 2> groups;

    FakeRasterSource();
    ~FakeRasterSource();
    std::int32_t IsGroupPresent(std::int32_t group) override;
    std::int32_t GroupHasData(std::int32_t group) override;
    CRasterGroupBand* GetGroupBand(std::int32_t group) override;

private:
    class Band;
    std::array<std::unique_ptr<Band>, 2> bands_;
};

// What the job writer was given, as text and as stored lines.
class RecordingJobWriter : public CZemviJobWriterBase {
public:
    struct StoredLine {
        int planeId;
        int hostPlaneTag;  // byte 0 of the line: 0x10 * host plane + 1, 0 when empty
        int row;           // byte 1
        std::uint32_t length = 0;  // bytes the line holds
    };
    struct Log {
        std::vector<std::string> calls;
        std::vector<std::vector<StoredLine>> bands;  // per band received, its lines with data
        std::uint32_t compressionLevel = 0;
        std::optional<std::string> version;
        bool dated = false;
        JobOptions options{};
        RasterFormat format;
        PageInfo page{};
    };
    // The operation named here throws the given value (an HRESULT as unsigned,
    // or anything else as a std::bad_alloc).
    struct Fault {
        std::string operation;
        std::optional<unsigned int> hresult;
    };

    // Two constructors, not a defaulted fault: g++ 12 under TSan takes the
    // move of an empty optional for a read of an uninitialised string.
    explicit RecordingJobWriter(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    RecordingJobWriter(std::shared_ptr<Log> log, Fault fault) : log_(std::move(log)), fault_(std::move(fault)) {}

    int StartJob(COutputStream*, std::uint32_t jobId, CPenMap*, std::uint32_t level, std::uint32_t,
                 const char* version, const JobDateTime* date, std::uint32_t, const JobOptions* options) override;
    int StartPage(std::int32_t media, PageInfo* page, std::int32_t quality, RasterFormat format) override;
    int AddRasters(CRasterBandList* list) override;
    int BlankLines(std::uint32_t count) override;
    int EndPage() override;
    int EndJob() override;
    bool OutputFailed() const override { return false; }

private:
    void MaybeFail(const std::string& operation) const;

    std::shared_ptr<Log> log_;
    std::optional<Fault> fault_;
};
