// The engine object of one page: it owns the raster store, the factory with
// the print mode's state machine, the Quo and MediaSpeed descriptors and the
// raster formats the print mode accepts; it takes the page's rows and steps
// the machine for the page's sweeps, each with its shingle masks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/jobparms.h"
#include "zemvi_encap/swath_mgr/swathcut/mchcuttr.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"
#include "zemvi_encap/swath_mgr/swathcut/quo.h"
#include "zemvi_encap/swath_mgr/swathcut/storinfo.h"

class CMachineNode;
class CPrintModeConfig;
class CPrintModeFactory;
class CRasterInputStore;
struct EngineProfile;
struct ShinglerServices;

// Six planes of {horizontal resolution, vertical resolution, present}.
using RasterFormatKey = std::array<std::uint16_t, 18>;

struct SwathRasterFormat {
    std::int32_t baseRes = 0;  // row resolution of the input rows
    std::vector<std::uint8_t> planeMap;
    std::vector<StoreInfoEntry> storeInfo;
    RasterFormatKey key{};
    CMachineNode* startNode = nullptr;
    std::int32_t value3 = 0;
    std::int32_t value4 = 0;
};

// What a cutter is made from: the print-mode inputs and the page geometry.
struct SwathCutterInputs {
    int variant = 0;
    int media = 0;
    int quality = 0;
    int jobKind = 0;
    std::int32_t jobValue = 0;  // non-zero for a duplex job
    // Horizontal and vertical resolution, page height, page width, left,
    // right, top and bottom edge.
    std::array<std::int32_t, 8> geometry{};
    std::array<std::int32_t, 6> planeOffsets{};  // page locations
    PrintJobParams jobParams{};
    const ShinglerServices* services = nullptr;  // masker services; none: stored masks only
};

class CSwathCutter : public CMachineCutter {
public:
    static constexpr int kMaxFormats = 12;
    static constexpr int kMaxStepsPerRequest = 101;

    CSwathCutter(const SwathCutterInputs& inputs, CPrintModeConfig* config, const EngineProfile& profile);
    ~CSwathCutter() override;
    CSwathCutter(const CSwathCutter&) = delete;
    CSwathCutter& operator=(const CSwathCutter&) = delete;

    // False when the print mode was not found or its machine not built: the
    // page cannot be printed with it.
    bool HasMachine() const { return machineBuilt_; }

    void AddRasterFormat(const RasterFormatKey& key, std::int32_t baseRes, std::int32_t value4,
                         std::span<const std::uint8_t> planeMap, std::span<const StoreInfoEntry> storeInfo,
                         CMachineNode* startNode, std::int32_t value3);
    int FormatCount() const { return static_cast<int>(formats_.size()); }
    const SwathRasterFormat& Format(int i) const { return formats_[static_cast<std::size_t>(i)]; }
    // The first format whose key equals `key`, else format 0; null (nothing
    // selected) when there is no format or the store refuses it.
    const SwathRasterFormat* SelectRasterFormat(const RasterFormatKey& key, const RasterStoreInfo*& info);
    bool KeyMatched() const { return keyMatched_; }
    void Restart();

    void AddRaster(const void* raster, std::span<const std::uint16_t> values);
    void SkipBlankRasters(std::int32_t rows);
    void FreeLines(int plane, const LineRange& range);
    void SetEndOfPage();
    // The next sweep with its shingle masks, or null when none is ready or
    // the page has no more.
    std::unique_ptr<CSweep> GetNextSweep();
    bool Finished() const { return current_ == nullptr; }
    // Data on the printable page that no sweep took: after the page's last
    // sweep, the machine could not print it.
    bool HasUnprintedData() const;
    void ReportUnprintable() override { unprintable_ = true; }
    // A sweep could not be made, or a window passed over rows unprinted.
    bool IsUnprintable() const;

    std::int32_t GetPlaneOffset(int plane) const;
    void SetPlaneAdvanceCounters(std::span<const std::int32_t, 6> counters);

    void GetQuoBlock(QuoBlock& out) const;
    void GetMediaSpeedRecord(MediaSpeedRecord& out) const;
    void GetMediaDryTimeRecord(MediaDryTimeRecord& out) const;
    CMediaSpeedDescriptor::SpeedTable GetMediaSpeedTable() const;

    void SetDivisionOrderTable(int rows, int columns, std::span<const std::uint8_t> table);
    void GetDivisionOrderTable(int& rows, int& columns, std::span<const std::uint8_t>& table) const;

    // The state machine's view of the cutter.
    CRasterInputStore* GetStore() override { return store_.get(); }
    int GetPlaneShingleField(std::uint32_t selector) override;
    std::int32_t GetSweepValue() const override { return sweepValue_; }
    void GetSweepPair(std::int32_t& first, std::int32_t& second) const override;
    void SetPass(std::uint32_t selector, std::uint32_t pass) override;
    void SetSweepValue(std::int32_t value) override { sweepValue_ = value; }
    void SetSweepPair(std::int32_t first, std::int32_t second) override { sweepPair_ = {first, second}; }

    CPrintModeConfig* GetConfig() const { return config_; }
    const EngineProfile& GetProfile() const { return profile_; }
    CPrintModeFactory& GetFactory() { return *factory_; }
    const CPrintModeFactory& GetFactory() const { return *factory_; }
    void SetMachineBuilt(bool built) { machineBuilt_ = built; }

private:
    void RoundPlaneOffsets(const RasterFormatKey& key);

    CPrintModeConfig* config_;
    const EngineProfile& profile_;
    std::unique_ptr<CRasterInputStore> store_;
    std::unique_ptr<CPrintModeFactory> factory_;
    std::unique_ptr<CQuoDescriptor> quo_;
    std::unique_ptr<CMediaSpeedDescriptor> mediaSpeed_;
    std::vector<SwathRasterFormat> formats_;
    const SwathRasterFormat* selected_ = nullptr;
    std::unique_ptr<RasterStoreInfo> storeInfo_;
    CMachineNode* current_ = nullptr;
    std::array<std::int32_t, 8> geometry_{};
    std::array<std::int32_t, 6> planeOffsets_{};
    std::int32_t sweepValue_ = 0;
    std::array<std::int32_t, 2> sweepPair_{};
    std::vector<std::uint8_t> divisionOrder_;
    int divisionRows_ = 0;
    int divisionColumns_ = 0;
    bool machineBuilt_ = false;
    bool keyMatched_ = false;
    bool unprintable_ = false;
};
