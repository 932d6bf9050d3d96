// The render module object a host creates through LMTRVModule_Create and
// drives through its render interface: page geometry from the host's
// properties, band intake into raster bands, and the job writer behind them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zemvi_encap/CPenMap.h"
#include "zemvi_encap/CRasterBand.h"
#include "zemvi_encap/CRasterBandList.h"
#include "zemvi_encap/CRenderModuleBase.h"
#include "zemvi_encap/CZemviJobWriterBase.h"
#include "zemvi_encap/JobDateTime.h"
#include "zemvi_encap/JobOptions.h"
#include "zemvi_encap/ModuleProfile.h"
#include "zemvi_encap/PageInfo.h"
#include "zemvi_encap/RasterFormat.h"

// One plane group of the host's raster source, as the page uses it.
struct PlaneGroupInfo {
    std::int32_t present = 0;
    std::int32_t verticalResolution = 0;
    std::int32_t horizontalResolution = 0;
    std::int32_t rowsPerPageRow = 0;
    std::int32_t rowBytes = 0;
    std::int32_t linesPerRow = 0;
    std::int32_t levels = 0;
    std::int32_t planeCount = 0;
};

class CRenderModule final : public CRenderModuleBase, public CRenderApi {
public:
    using JobWriterFactory = std::function<std::unique_ptr<CZemviJobWriterBase>()>;

    // A factory given here replaces the profile's job writer (tests).
    explicit CRenderModule(const ModuleProfile& profile, JobWriterFactory jobWriterFactory = {});
    ~CRenderModule();
    CRenderModule(const CRenderModule&) = delete;
    CRenderModule& operator=(const CRenderModule&) = delete;

    // Slot 0 of both bases: destroys the object, and frees it when the flags
    // carry CRenderApiCore::kDeleteFlag; through the render interface it
    // adjusts to the whole object first.
    void* DeletingDestructor(std::uint32_t flags) override;

    win::HRESULT ForwardToPeer(std::uint32_t a, std::uint32_t b) override;

    win::HRESULT Attach(JobSettings* settings, CRasterSource* source) override;
    void Detach() override;
    win::HRESULT Release() override;
    win::HRESULT RenderBand(bool last) override;
    win::HRESULT ProcessBand() override;
    win::HRESULT FlushBand() override;
    win::HRESULT StartJob() override;
    win::HRESULT StartPage() override;
    win::HRESULT EndPage() override;
    win::HRESULT EndJob() override;
    win::HRESULT SetHost(CHostProperties* properties, COutputStream* stream) override;
    void SetEngineOption(std::uint32_t value) override;

    // What page start and band intake worked out, for inspection.
    const PageInfo* GetPageInfo() const { return pageInfo_.get(); }
    const RasterFormat& GetRasterFormat() const { return rasterFormat_; }
    const PlaneTable& GetListedPlanes() const { return listedPlanes_; }
    const PlaneGroupInfo& GetPlaneGroup(int group) const { return groups_[static_cast<std::size_t>(group)]; }
    const CPenMap& GetPenMap() const { return penMap_; }
    const JobOptions& GetJobOptions() const { return jobOptions_; }
    std::int32_t GetQualityCode() const { return qualityCode_; }
    std::int32_t GetMediaCode() const { return mediaCode_; }
    std::int32_t GetRowBytes() const { return rowBytes_; }
    std::int32_t GetPendingBlankRows() const { return pendingBlankRows_; }
    std::int32_t GetTopRowsToSkip() const { return topRowsToSkip_; }
    bool GetSixPlanePage() const { return sixPlanePage_; }
    bool HasJobWriter() const { return jobWriter_ != nullptr; }
    const CZemviJobWriterBase* GetJobWriter() const { return jobWriter_.get(); }
    bool HasHost() const { return properties_ != nullptr && stream_ != nullptr; }
    bool HasRasterSource() const { return rasterSource_ != nullptr; }
    const CHostProperties* GetPropertyBag() const { return properties_; }
    const COutputStream* GetOutputStream() const { return stream_; }
    const CRasterSource* GetRasterSource() const { return rasterSource_; }
    const JobSettings* GetJobSettings() const { return jobSettings_; }

private:
    // The operations behind the six whose exceptions reach the host.
    win::HRESULT StoreHost(CHostProperties* properties, COutputStream* stream);
    win::HRESULT StoreJob(JobSettings* settings, CRasterSource* source);
    win::HRESULT OpenPage();
    win::HRESULT RenderNextBand(bool last);
    win::HRESULT TakeBand();
    win::HRESULT ClosePage();

    // Page start (geometry, plane groups, plane table, job writer's page).
    void StartPageFromBands();
    void StartEmptyPage();
    void EnsurePageInfo();
    void FillPageInfo();
    void ReadEdgeExtents();
    void BuildPlaneTable(bool colourPlanesRequired);
    // Whether the planes listed by earlier pages go on into this page's load
    // page: pages of this job since the media or quality last changed.
    bool ListedPlanesApply() const;
    int RasterFormatCode(std::int32_t layout) const;
    void StartWriterPage();
    void RequireHost() const;
    // Call-order guards: what would break the stream is refused.
    bool PageOpen() const { return pageStarted_ && !pageEnded_; }
    void RequirePageAllowed() const;

    // Host properties; a required one that is absent throws with its code.
    std::int32_t RequiredInt(std::uint32_t id, std::uint32_t code) const;
    std::int32_t RequiredEnum(std::uint32_t id, std::uint32_t code) const;
    std::optional<std::int32_t> OptionalInt(std::uint32_t id) const;
    std::optional<std::int32_t> OptionalEnum(std::uint32_t id) const;
    std::optional<float> OptionalFloat(std::uint32_t id) const;
    bool BoolProperty(std::uint32_t id) const;

    // Job start.
    bool PrintsToFile() const;
    std::uint32_t ReadCompressionLevel() const;
    std::optional<std::string> GetDriverVersion() const;
    std::unique_ptr<CZemviJobWriterBase> CreateJobWriter() const;

    // Band intake.
    int PlaneIdFor(int group, int plane) const;
    void SendPendingBlankRows();
    // Held blank rows go out after the bands collected before them.
    void SendHeldRows(std::unique_ptr<CRasterBandList>& list);
    bool StoreGroupRow(int group, CRasterGroupBand& band, std::int32_t row, std::unique_ptr<CRasterBandList>& list);

    const ModuleProfile& profile_;
    JobWriterFactory jobWriterFactory_;

    std::int32_t qualityCode_ = 0;
    std::int32_t mediaCode_ = 0;
    bool twoGroupLayout_ = false;
    bool pageStarted_ = false;
    // The job writer's job is open (StartJob to EndJob), and the page was
    // ended (EndPage to the next StartPage or StartJob).
    bool jobOpen_ = false;
    bool pageEnded_ = false;
    std::unique_ptr<CRasterBand> currentBand_;
    CPenMap penMap_;
    std::int32_t rowBytes_ = 0;
    // The page's own planes, and those the load pages of the job have listed
    // since the media or quality last changed (cleared at job start).
    PlaneTable pagePlanes_{};
    PlaneTable listedPlanes_{};
    bool listedPlanesKept_ = false;
    std::int32_t listedMediaCode_ = 0;
    std::int32_t listedQualityCode_ = 0;
    RasterFormat rasterFormat_;
    double paperHeight_ = 0;
    std::unique_ptr<CZemviJobWriterBase> jobWriter_;
    std::array<PlaneGroupInfo, 2> groups_{};
    bool lastBand_ = false;
    std::int32_t pendingBlankRows_ = 0;
    std::int32_t topRowsToSkip_ = 0;
    // Page rows the page holds, and those its bands have brought so far.
    std::int64_t pageRows_ = 0;
    std::int64_t pageRowsTaken_ = 0;
    std::int32_t pageVerticalResolution_ = 0;
    std::int32_t pageHorizontalResolution_ = 0;
    std::array<bool, 2> groupPresent_{};
    double bottomEdge_ = 0;
    double rightEdge_ = 0;
    double topEdge_ = 0;
    double leftEdge_ = 0;
    CRasterSource* rasterSource_ = nullptr;
    JobSettings* jobSettings_ = nullptr;
    double paperWidth_ = 0;
    std::unique_ptr<PageInfo> pageInfo_;
    bool sixPlanePage_ = false;
    JobOptions jobOptions_{};
    CHostProperties* properties_ = nullptr;
    COutputStream* stream_ = nullptr;
};

// The factory behind each module's LMTRVModule_Create: null when the object
// cannot be made.
CRenderModuleBase* CreateRenderModule(const ModuleProfile& profile) noexcept;
