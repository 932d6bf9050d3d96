/*
 * Turns the host's job, page and band calls into calls on a job writer. StartJob opens the
 * writer's job; StartPage only resets page state, and the writer's page begins with the first
 * band, or in EndPage when no band came. Each band is cut into page rows, the rows with data
 * travel as a CRasterBandList, and blank rows are counted and sent as a number before the next
 * data. The flags for job open, page started and page ended decide which calls are accepted, and
 * groups_ holds the layout that later bands of the page are read by.
 */
#include "zemvi_encap/CRenderModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/guid.h"
#include "platform/local_time.h"
#include "platform/printers.h"
#include "platform/version_info.h"
#include "zemvi_encap/BlankLine.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/HostCalls.h"
#include "zemvi_encap/JobStartSettings.h"
#include "zemvi_encap/PageDots.h"
#include "zemvi_encap/ZemviPackets.h"

using win::E_FAIL;
using win::HRESULT;
using win::S_OK;

namespace {

constexpr std::uint32_t kInvalidParameter = win::ERROR_INVALID_PARAMETER;  // 87
constexpr std::uint32_t kInvalidData = win::ERROR_INVALID_DATA;            // 13
constexpr std::uint32_t kNoMemory = win::ERROR_NOT_ENOUGH_MEMORY;          // 8
constexpr int kMaxResolution = 2400;
constexpr std::size_t kTextSize = 260;
constexpr win::DWORD kModuleNameSize = 520;

// Does not return, so callers may go on as if their test had passed: RequiredInt and RequiredEnum
// dereference their optional right after it.
[[noreturn]] void Fail(std::uint32_t code) { throw CZeltException(code); }

// Several values share an answer: 3 and 4 both give 2, and 1 gives 0 just as an unlisted value
// does. Code that has to tell the host's values apart must test the property itself, as
// StartPageFromBands does.
std::int32_t QualityCode(std::int32_t quality) {
    switch (quality) {
        case 0: return 1;
        case 1: return 0;
        case 2: return -2;
        case 3:
        case 4: return 2;
        case 5: return -1;
        default: return 0;
    }
}

// The page arithmetic divides by resolutions and keeps them in 16 bits.
std::int32_t CheckedResolution(std::int32_t value) {
    if (value < 1 || value > kMaxResolution) Fail(kInvalidData);
    return value;
}

// Inches times dots per inch, cut toward zero, into a field of the given
// range; anything that does not fit fails the page.
std::int64_t Dots(double inches, std::int32_t resolution, std::int64_t limit) {
    // A negative answer marks a size that does not fit. 8.5 inches at 600 dots per inch give 5100;
    // a 16-bit field at 2400 dots per inch holds at most about 27.3 inches.
    const std::int64_t dots = zemvi::PageDots(inches, resolution, limit);
    if (dots < 0) Fail(kInvalidData);
    return dots;
}
std::int32_t Dots32(double inches, std::int32_t resolution) {
    return static_cast<std::int32_t>(Dots(inches, resolution, std::numeric_limits<std::int32_t>::max()));
}
std::uint16_t Dots16(double inches, std::int32_t resolution) {
    return static_cast<std::uint16_t>(Dots(inches, resolution, 0xFFFF));
}

// Device dots over device resolution; a zero resolution leaves the dots.
double Inches(std::int32_t dots, std::int32_t resolution) {
    return resolution == 0 ? dots : static_cast<double>(dots) / resolution;
}

// For the entry points that answer with a result rather than throw: a value
// the host threw passes through as the result, anything else is E_FAIL.
template <class Body>
HRESULT Reported(Body body) {
    try {
        return body();
    } catch (unsigned int result) {
        return static_cast<HRESULT>(result);
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

// An exception leaving a noexcept function would end the process, so a failed allocation or
// constructor is turned into null here. The caller has to test for it.
CRenderModuleBase* CreateRenderModule(const ModuleProfile& profile) noexcept {
    try {
        return new CRenderModule(profile);
    } catch (...) {
        return nullptr;
    }
}

CRenderModule::CRenderModule(const ModuleProfile& profile, JobWriterFactory jobWriterFactory)
    : profile_(profile),
      jobWriterFactory_(std::move(jobWriterFactory)),
      penMap_(profile.planeSlots),
      rasterFormat_(profile.planeSlots, profile.countPlanesBySpan) {}

CRenderModule::~CRenderModule() {
    pageInfo_.reset();
    jobWriter_.reset();
    Detach();
}

// Runs the destructor by hand and, with the flag set, gives the memory back to the global operator
// delete, which matches the plain new in CreateRenderModule. An object placed in other memory must
// be ended with the flag clear. Either way the returned pointer is just an address and no longer a
// module.
void* CRenderModule::DeletingDestructor(std::uint32_t flags) {
    this->~CRenderModule();
    if ((flags & kDeleteFlag) != 0) ::operator delete(this);
    return this;
}

// No peer is ever set, so there is nothing to forward to.
HRESULT CRenderModule::ForwardToPeer(std::uint32_t, std::uint32_t) { return E_FAIL; }

// The six operations whose exceptions reach the host, each through the
// boundary with the host's exception model.
HRESULT CRenderModule::SetHost(CHostProperties* properties, COutputStream* stream) {
    return win::PassToForeign([&] { return StoreHost(properties, stream); });
}
HRESULT CRenderModule::Attach(JobSettings* settings, CRasterSource* source) {
    return win::PassToForeign([&] { return StoreJob(settings, source); });
}
HRESULT CRenderModule::StartPage() {
    return win::PassToForeign([&] { return OpenPage(); });
}
HRESULT CRenderModule::RenderBand(bool last) {
    return win::PassToForeign([&] { return RenderNextBand(last); });
}
HRESULT CRenderModule::ProcessBand() {
    return win::PassToForeign([&] { return TakeBand(); });
}
HRESULT CRenderModule::EndPage() {
    return win::PassToForeign([&] { return ClosePage(); });
}

HRESULT CRenderModule::StoreHost(CHostProperties* properties, COutputStream* stream) {
    if (properties == nullptr || stream == nullptr) Fail(kInvalidParameter);
    properties_ = properties;
    stream_ = stream;
    return S_OK;
}

HRESULT CRenderModule::StoreJob(JobSettings* settings, CRasterSource* source) {
    if (settings == nullptr || source == nullptr) {
        // A refused call also drops what an earlier one set: with both pointers cleared,
        // RequireHost turns bands away until SetHost and Attach have each succeeded again.
        Detach();
        Fail(kInvalidParameter);
    }
    jobSettings_ = settings;
    rasterSource_ = source;
    return S_OK;
}

// Clears the host's properties as well as the source, so StartJob, StartPage and EndPage fail too
// until SetHost is called again; a new Attach alone is not enough.
void CRenderModule::Detach() {
    rasterSource_ = nullptr;
    properties_ = nullptr;
}

HRESULT CRenderModule::Release() {
    try {
        // The object is gone after this call, so what follows may only return constants and must
        // not touch a member.
        static_cast<CRenderModuleBase*>(this)->DeletingDestructor(kDeleteFlag);
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

// StartJob hands the writer the address of jobOptions_, so a value meant for a job has to be set
// before that job starts.
void CRenderModule::SetEngineOption(std::uint32_t value) { jobOptions_.words[0] = value; }

// ---------------------------------------------------------------- job start

HRESULT CRenderModule::StartJob() {
    return Reported([&] {
        if (properties_ == nullptr || stream_ == nullptr) Fail(kInvalidParameter);
        // A job started inside a page would leave that page without its eject.
        if (PageOpen()) Fail(kInvalidParameter);
        // Stays empty for a job printed to a file and when the local time cannot be read; the
        // writer then gets a null date.
        std::optional<JobDateTime> date;
        if (PrintsToFile()) {
            // A job printed to a file carries no date and uses pens 1 to 3 unshifted.
            for (int pen = 1; pen <= 3; ++pen) penMap_.SetEntry(pen, 0, 0);
        } else {
            std::tm now{};
            if (win::CurrentLocalTime(&now)) {
                // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
                date = JobDateTime{static_cast<std::uint16_t>(now.tm_year + 1900),
                                   static_cast<std::uint8_t>(now.tm_mon + 1),
                                   static_cast<std::uint8_t>(now.tm_mday),
                                   static_cast<std::uint8_t>(now.tm_hour),
                                   static_cast<std::uint8_t>(now.tm_min),
                                   static_cast<std::uint8_t>(now.tm_sec)};
            }
        }
        win::GUID guid{};
        win::CoCreateGuid(&guid);
        const std::uint32_t level = ReadCompressionLevel();
        const std::optional<std::string> version = GetDriverVersion();
        // One writer serves all jobs of the object, so its OutputFailed below can still speak of
        // the job before this one.
        if (!jobWriter_) jobWriter_ = CreateJobWriter();
        // Cleared before the writer is called: if its StartJob throws or reports lost output, no
        // job counts as open, and OpenPage and RequirePageAllowed refuse pages.
        jobOpen_ = false;
        jobWriter_->StartJob(stream_, guid.Data1, &penMap_, level, 0, version ? version->c_str() : nullptr,
                             date ? &*date : nullptr, 0, &jobOptions_);
        // Output an unfinished earlier job lost: reported here, and this job
        // is not started.
        if (jobWriter_->OutputFailed()) return kOutputLostResult;
        jobOpen_ = true;
        pageStarted_ = false;
        pageEnded_ = false;
        // No plane of an earlier job is listed in this job's pages.
        listedPlanesKept_ = false;
        listedPlanes_ = PlaneTable{};
        return S_OK;
    });
}

// A factory given to the constructor takes precedence over the profile's own maker.
std::unique_ptr<CZemviJobWriterBase> CRenderModule::CreateJobWriter() const {
    if (jobWriterFactory_) return jobWriterFactory_();
    return profile_.makeJobWriter(profile_, profile_.jobWriterModel, profile_.jobWriterMode);
}

// A printer that cannot be opened or asked counts as not printing to a file, so its job is dated.
bool CRenderModule::PrintsToFile() const {
    const win::WString name = JobStartPrinterName();
    winspool::HANDLE printer = nullptr;
    if (!winspool::OpenPrinterW(name.c_str(), &printer, nullptr)) return false;
    bool toFile = false;
    win::DWORD needed = 0;
    // Asked without a buffer, the call fails but leaves in `needed` the size of the structure and
    // its strings; that is why its result is not tested. The strings lie in the same buffer, so
    // the port name has to be compared while the buffer lives.
    winspool::GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed != 0) {
        std::vector<std::uint8_t> buffer(needed);
        if (winspool::GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const winspool::PRINTER_INFO_2W*>(buffer.data());
            toFile = info->pPortName != nullptr && win::WString(info->pPortName) == u"FILE:";
        }
    }
    winspool::ClosePrinter(printer);
    return toFile;
}

std::uint32_t CRenderModule::ReadCompressionLevel() const {
    std::uint32_t level = 1;
    const win::WString name = JobStartPrinterName();
    winspool::PRINTER_DEFAULTSW defaults{nullptr, nullptr, winspool::READ_CONTROL};
    winspool::HANDLE printer = nullptr;
    if (winspool::OpenPrinterW(name.c_str(), &printer, &defaults)) {
        std::uint32_t value = 0;
        win::DWORD needed = 0;
        // Only a successful read replaces the default level of 1. A value larger than the four
        // bytes offered is refused with another code and leaves the default too.
        if (winspool::GetPrinterDataW(printer, u"CompressionLevel", nullptr, reinterpret_cast<win::BYTE*>(&value),
                                      sizeof value, &needed) == win::ERROR_SUCCESS) {
            // Keeps the low 16 bits: 0x00010003 gives level 3.
            level = value & 0xFFFF;
        }
    }
    if (printer != nullptr) winspool::ClosePrinter(printer);
    return level;
}

// The file version of the host's executable, as "Driver Version=a.b.c.d".
std::optional<std::string> CRenderModule::GetDriverVersion() const {
    win::WCHAR fileName[kModuleNameSize] = {};
    if (win::GetModuleFileNameW(nullptr, fileName, kModuleNameSize) == 0 || fileName[0] == 0) return std::nullopt;
    win::DWORD handle = 0;
    const win::DWORD size = win::GetFileVersionInfoSizeW(fileName, &handle);
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size) * 2);
    if (!win::GetFileVersionInfoW(fileName, handle, size, block.data())) return std::nullopt;
    void* fixed = nullptr;
    win::UINT length = 0;
    // `fixed` points into `block` and not to a copy, so the structure is copied out below before
    // it is read. A block too short for the whole structure counts as having no version.
    if (!win::VerQueryValueW(block.data(), u"\\", &fixed, &length) || fixed == nullptr ||
        length < sizeof(win::VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    win::VS_FIXEDFILEINFO info;
    std::memcpy(&info, fixed, sizeof info);
    char version[kTextSize];
    // Each 32-bit half holds two 16-bit parts: 0x00030002 prints as 3.2. Four parts of at most
    // five digits and three dots make 23 characters, well within the buffer.
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", info.dwFileVersionMS >> 16, info.dwFileVersionMS & 0xFFFF,
                  info.dwFileVersionLS >> 16, info.dwFileVersionLS & 0xFFFF);
    std::string text = "Driver Version=";
    text += version;
    if (text.size() > kTextSize - 1) text.resize(kTextSize - 1);
    return text;
}

// --------------------------------------------------------------- properties

std::int32_t CRenderModule::RequiredInt(std::uint32_t id, std::uint32_t code) const {
    // The caller picks the code, since a missing property is reported as bad data in some places
    // and as a bad parameter in others.
    std::optional<std::int32_t> value = OptionalInt(id);
    if (!value) Fail(code);
    return *value;
}

std::int32_t CRenderModule::RequiredEnum(std::uint32_t id, std::uint32_t code) const {
    std::optional<std::int32_t> value = OptionalEnum(id);
    if (!value) Fail(code);
    return *value;
}

// The Optional readers and BoolProperty use properties_ untested. Whoever calls them must have
// checked it first, as RequireHost and ClosePage do for the two ways a page starts.
std::optional<std::int32_t> CRenderModule::OptionalInt(std::uint32_t id) const {
    std::int32_t value = 0;
    if (!host::GetInt(*properties_, id, &value)) return std::nullopt;
    return value;
}

std::optional<std::int32_t> CRenderModule::OptionalEnum(std::uint32_t id) const {
    std::int32_t value = 0;
    if (!host::GetEnum(*properties_, id, &value)) return std::nullopt;
    return value;
}

std::optional<float> CRenderModule::OptionalFloat(std::uint32_t id) const {
    float value = 0;
    if (!host::GetFloat(*properties_, id, &value)) return std::nullopt;
    return value;
}

bool CRenderModule::BoolProperty(std::uint32_t id) const {
    std::uint8_t value = 0;
    // A property the host does not have reads as false, and a non-zero byte of whatever value as
    // true.
    return host::GetBool(*properties_, id, &value) && value != 0;
}

// --------------------------------------------------------------- page start

HRESULT CRenderModule::OpenPage() {
    if (properties_ == nullptr) Fail(kInvalidParameter);
    // Without settings the answer is 1, which is not a failure code, and the page state stays as
    // it was.
    if (jobSettings_ == nullptr) return 1;
    if (PageOpen() || (jobWriter_ && !jobOpen_)) Fail(kInvalidParameter);
    // Nothing goes to the writer yet. pageStarted_ stays false until the first band runs
    // StartPageFromBands or EndPage runs StartEmptyPage, because only then is the page's layout
    // known.
    pageStarted_ = false;
    pageEnded_ = false;
    sixPlanePage_ = false;
    // Rows never carry from one page into the next.
    pendingBlankRows_ = 0;
    pageRowsTaken_ = 0;
    // A band can be left over when TakeBand ended in an exception. It is laid out for the earlier
    // page's format and must not take rows of this one.
    currentBand_.reset();
    const std::int32_t second = jobSettings_->secondSelector;
    // Set from the selectors alone; StartPageFromBands may still take it back once it sees the
    // planes of group 0.
    if (jobSettings_->firstSelector == 31 && (second == 3 || second == 5 || second == 8)) sixPlanePage_ = true;
    return S_OK;
}

// One record serves every page of the object.
void CRenderModule::EnsurePageInfo() {
    if (pageInfo_) return;
    // The non-throwing new lets a failed allocation leave through Fail with its own code instead
    // of as std::bad_alloc.
    pageInfo_.reset(new (std::nothrow) PageInfo{});
    if (!pageInfo_) Fail(kNoMemory);
}

void CRenderModule::RequireHost() const {
    if (properties_ == nullptr || rasterSource_ == nullptr || jobSettings_ == nullptr) Fail(kInvalidParameter);
}

// Once the job writer exists its stream has jobs: a page outside a job would
// follow the end-job packets, and an ended page takes no more bands or ends
// until the next page starts.
void CRenderModule::RequirePageAllowed() const {
    if (jobWriter_ && !jobOpen_) Fail(kInvalidParameter);
    if (pageEnded_) Fail(kInvalidParameter);
}

// The steps build on each other: the groups give the page's resolutions, these and the paper size
// give the page record, its width cuts the groups' row bytes, and BuildPlaneTable takes the cut
// row bytes and sets the format that the last check needs. The writer hears of the page only after
// all checks, so a refused page leaves pageStarted_ false and the next band begins from the top.
void CRenderModule::StartPageFromBands() {
    mediaCode_ = RequiredInt(HostProperty::Media, kInvalidData);
    const std::int32_t quality = RequiredEnum(HostProperty::PrintQuality, kInvalidData);
    qualityCode_ = QualityCode(quality);

    if (jobSettings_->firstSelector == 31 && jobSettings_->secondSelector == 5 && quality == 2 &&
        host::IsGroupPresent(*rasterSource_, 0)) {
        // Three planes in group 0 overrule the selectors. This has to be settled before
        // BuildPlaneTable, since the raster format code and the plane ids depend on sixPlanePage_.
        CRasterGroupBand* band = host::GetGroupBand(*rasterSource_, 0);
        if (band != nullptr && host::PlaneCount(*band) == 3) sixPlanePage_ = false;
    }

    for (int g = 0; g < 2; ++g) {
        PlaneGroupInfo& info = groups_[static_cast<std::size_t>(g)];
        info = PlaneGroupInfo{};
        if (!host::IsGroupPresent(*rasterSource_, g)) continue;
        CRasterGroupBand* band = host::GetGroupBand(*rasterSource_, g);
        // At page start a missing band object fails the page, as the layout is read from it. In
        // TakeBand, with the layout known, it only counts as a group without data.
        if (band == nullptr) Fail(kInvalidData);
        info.present = 1;
        info.verticalResolution = CheckedResolution(host::VerticalResolution(*band));
        info.horizontalResolution = CheckedResolution(host::HorizontalResolution(*band));
        info.planeCount = host::PlaneCount(*band);
        info.levels = host::Levels(*band);
        info.linesPerRow = host::LinesPerRow(*band);
        info.rowBytes = host::BytesPerRow(*band);
        // Group 1 is the single black plane; group 0 holds up to six colour
        // planes.  A group without lines would have its data dropped.
        const int maxPlanes = g == 1 ? 1 : 6;
        if (info.planeCount < 1 || info.planeCount > maxPlanes || info.rowBytes < 0 || info.linesPerRow < 1 ||
            info.linesPerRow > 0xFFFF) {
            Fail(kInvalidData);
        }
    }
    const PlaneGroupInfo& g0 = groups_[0];
    const PlaneGroupInfo& g1 = groups_[1];
    if (g0.present && g1.present) {
        // The coarser group sets the page's rows and columns. With groups at 600 and 1200 the page
        // runs at 600, and the finer group supplies two of its own rows for each page row.
        pageHorizontalResolution_ = std::min(g0.horizontalResolution, g1.horizontalResolution);
        pageVerticalResolution_ = std::min(g0.verticalResolution, g1.verticalResolution);
    } else if (g0.present || g1.present) {
        const PlaneGroupInfo& only = g0.present ? g0 : g1;
        pageHorizontalResolution_ = only.horizontalResolution;
        pageVerticalResolution_ = only.verticalResolution;
    } else {
        pageHorizontalResolution_ = 600;
        pageVerticalResolution_ = 600;
    }

    EnsurePageInfo();
    paperWidth_ = static_cast<double>(OptionalFloat(HostProperty::PaperWidth).value_or(8.5f));
    paperHeight_ = static_cast<double>(OptionalFloat(HostProperty::PaperHeight).value_or(11.0f));
    leftEdge_ = rightEdge_ = topEdge_ = bottomEdge_ = 0.0;
    FillPageInfo();

    const PageInfo& page = *pageInfo_;
    // Counted in 64 bits, as the height alone may reach the int32 limit. TakeBand cuts bands at
    // this number: 11 inches at 600 without extents give 6600 rows.
    pageRows_ = std::int64_t{page.pageHeight} + page.verticalExtent22 + page.verticalExtent23;
    const std::int64_t pageColumns = std::int64_t{page.pageWidth} + page.horizontalExtent20 + page.horizontalExtent21;
    for (PlaneGroupInfo& info : groups_) {
        if (!info.present) continue;
        // At least 1, because the page's resolution is the smallest of the present groups';
        // TakeBand divides by it.
        info.rowsPerPageRow = info.verticalResolution / pageVerticalResolution_;
        // Bytes past the page's width at the group's resolution (a bit a
        // dot, whole words) hold nothing the printer can place: they are cut.
        const std::int64_t dots = pageColumns * info.horizontalResolution / pageHorizontalResolution_;
        // A page 5100 dots wide at 600 allows a 600 group 160 words, or 640 bytes, a row; a 1200
        // group has 10200 dots there and may keep 1276 bytes.
        const std::int64_t widest = (dots + 31) / 32 * 4;
        info.rowBytes = static_cast<std::int32_t>(std::min<std::int64_t>(info.rowBytes, widest));
    }
    // A page from bands has no edges, so no rows to skip at its top.
    topRowsToSkip_ = 0;
    // groupPresent_ follows the current band and is set anew for later ones, while groups_ keeps
    // the layout found at page start.
    for (int g = 0; g < 2; ++g) groupPresent_[static_cast<std::size_t>(g)] = groups_[static_cast<std::size_t>(g)].present != 0;

    BuildPlaneTable(false);
    // The page's row bytes are the narrower group's: a wider group's lines
    // would not fit its band lines, and cutting them would lose print.
    for (const PlaneGroupInfo& info : groups_) {
        // Needs rowBytes_ and the format, so it must come after BuildPlaneTable. With 640 page row
        // bytes a plane of twice the smallest resolution has room for (640 + 4) * 2 = 1288 bytes,
        // so a group row of 1276 fits.
        if (info.present && static_cast<std::size_t>(info.rowBytes) >
                                CRasterBand::LineCapacity(static_cast<std::uint32_t>(rowBytes_),
                                                          info.horizontalResolution,
                                                          rasterFormat_.GetMinXResolution())) {
            Fail(kInvalidData);
        }
    }
    StartWriterPage();
}

// The page record from the page's resolutions, paper size and edges, then
// the edge flag and extents.
void CRenderModule::FillPageInfo() {
    const std::int32_t x = pageHorizontalResolution_;
    const std::int32_t y = pageVerticalResolution_;
    // Filled apart from the member: a size that does not fit fails before the old record is
    // overwritten, and a good one replaces the whole record, so no field of the page before
    // remains.
    PageInfo page{};
    page.kind = kPageInfoKind;
    page.horizontalResolution = static_cast<std::uint16_t>(x);
    page.verticalResolution = static_cast<std::uint16_t>(y);
    page.pageWidth = Dots32(paperWidth_, x);
    page.pageHeight = Dots32(paperHeight_, y);
    // The load page gives the page size in 1/2400 inch in 32 bits.
    if (zemvi::In2400(page.horizontalResolution, page.pageWidth) > zemvi::kMaxIn2400 ||
        zemvi::In2400(page.verticalResolution, page.pageHeight) > zemvi::kMaxIn2400) {
        Fail(kInvalidData);
    }
    page.leftEdge = Dots16(leftEdge_, x);
    page.rightEdge = Dots16(rightEdge_, x);
    page.topEdge = Dots16(topEdge_, y);
    page.bottomEdge = Dots16(bottomEdge_, y);
    *pageInfo_ = page;
    ReadEdgeExtents();
}

// Edge flag (property 100) and, when it is set, the four extents.
void CRenderModule::ReadEdgeExtents() {
    PageInfo& page = *pageInfo_;
    const bool edge = BoolProperty(HostProperty::EdgeFlag);
    page.edgeFlag = edge ? 1 : 0;
    auto extent = [&](std::uint32_t id, std::int32_t resolution) {
        // With the flag clear the extents become 0 even if the host has values for them. The
        // page's row and column sums add them without asking the flag, so they must not hold
        // anything else.
        return Dots16(edge ? static_cast<double>(OptionalFloat(id).value_or(0.0f)) : 0.0, resolution);
    };
    page.horizontalExtent20 = extent(HostProperty::HorizontalExtent20, page.horizontalResolution);
    page.horizontalExtent21 = extent(HostProperty::HorizontalExtent21, page.horizontalResolution);
    page.verticalExtent22 = extent(HostProperty::VerticalExtent22, page.verticalResolution);
    page.verticalExtent23 = extent(HostProperty::VerticalExtent23, page.verticalResolution);
}

// ClosePage comes here without asking for a raster source, so everything is read from the
// properties. The page is laid out as if group 1 had offered one plane, which lets FillPageInfo,
// BuildPlaneTable and StartWriterPage work as they do for a page from bands.
void CRenderModule::StartEmptyPage() {
    mediaCode_ = RequiredInt(HostProperty::Media, kInvalidData);
    qualityCode_ = QualityCode(RequiredEnum(HostProperty::PrintQuality, kInvalidData));

    const std::int32_t top = RequiredInt(HostProperty::DeviceTopEdge, kInvalidParameter);
    const std::int32_t bottom = RequiredInt(HostProperty::DeviceBottomEdge, kInvalidParameter);
    const std::int32_t left = RequiredInt(HostProperty::DeviceLeftEdge, kInvalidParameter);
    const std::int32_t right = RequiredInt(HostProperty::DeviceRightEdge, kInvalidParameter);
    const std::int32_t deviceX = RequiredInt(HostProperty::DeviceHorizontalResolution, kInvalidParameter);
    const std::int32_t deviceY = RequiredInt(HostProperty::DeviceVerticalResolution, kInvalidParameter);
    // Goes through inches because the device's resolution may differ from the raster's: 150 dots
    // at a device's 600 are 0.25 inch, which FillPageInfo turns into 300 dots at a raster of 1200.
    topEdge_ = Inches(top, deviceY);
    leftEdge_ = Inches(left, deviceX);
    bottomEdge_ = Inches(bottom, deviceY);
    rightEdge_ = Inches(right, deviceX);

    const std::int32_t levels = RequiredInt(HostProperty::EmptyPageLevels, kInvalidData);
    const std::int32_t rasterX = CheckedResolution(RequiredInt(HostProperty::EmptyPageHorizontalResolution, kInvalidData));
    const std::int32_t rasterY = CheckedResolution(RequiredInt(HostProperty::EmptyPageVerticalResolution, kInvalidData));
    groups_[0] = PlaneGroupInfo{};
    PlaneGroupInfo& g1 = groups_[1];
    g1 = PlaneGroupInfo{};
    g1.present = 1;
    g1.levels = levels;
    // Half the levels, rounded up: 2 levels need one line, 3 or 4 need two.
    g1.linesPerRow = (levels + 1) / 2;
    g1.verticalResolution = rasterY;
    g1.horizontalResolution = rasterX;
    g1.planeCount = 1;
    pageHorizontalResolution_ = rasterX;
    pageVerticalResolution_ = rasterY;

    EnsurePageInfo();
    const std::int32_t width = RequiredInt(HostProperty::DevicePageWidth, kInvalidParameter);
    const std::int32_t height = RequiredInt(HostProperty::DevicePageHeight, kInvalidParameter);
    paperWidth_ = Inches(width, deviceX);
    paperHeight_ = Inches(height, deviceY);
    FillPageInfo();

    const std::int64_t rowDots = std::int64_t{pageInfo_->horizontalExtent21} + pageInfo_->horizontalExtent20 +
                                 pageInfo_->pageWidth + 7;
    if (rowDots > std::numeric_limits<std::int32_t>::max()) Fail(kInvalidData);
    // The 7 added above rounds up to whole bytes: 5100 dots give 5107 / 8 = 638. The sum is tested
    // in 64 bits first, so the cast cannot cut it.
    g1.rowBytes = static_cast<std::int32_t>(rowDots / 8);
    g1.rowsPerPageRow = rasterY / pageVerticalResolution_;
    topRowsToSkip_ = pageInfo_->edgeFlag != 0 ? static_cast<std::int32_t>(std::ceil(rasterY * topEdge_)) : 0;
    groupPresent_ = {false, true};

    BuildPlaneTable(true);
    StartWriterPage();
}

int CRenderModule::RasterFormatCode(std::int32_t layout) const {
    const bool g0 = groups_[0].present != 0;
    int code;
    switch (layout) {
        case 1: code = 3; break;
        case 2: code = g0 ? 4 : profile_.formatCodeLayout2WithoutGroup0; break;
        case 3:
        case 5:
        case 6: code = 7; break;
        case 4: code = profile_.formatCodeLayout4; break;
        default: code = 4; break;
    }
    // Tested last, so it overrides the code the layout gave, but only when group 0 is present with
    // exactly six planes.
    if (profile_.sixPlaneFormatCode && sixPlanePage_ && g0 && groups_[0].planeCount == 6) code = 10;
    return code;
}

// The page's format holds its own planes only: a plane of an earlier page
// would change its smallest resolutions, its bands and its print mode's
// raster-format key.  The planes earlier pages of the job had at the same
// media and quality are still listed in its load page.
void CRenderModule::BuildPlaneTable(bool colourPlanesRequired) {
    const std::int32_t layout = OptionalEnum(HostProperty::PlaneLayout).value_or(2);
    twoGroupLayout_ = layout == 3 || layout == 5 || layout == 6;
    const int code = RasterFormatCode(layout);

    PlaneTable table{};
    auto put = [&](int id, std::int32_t linesPerRow, std::int32_t x, std::int32_t y) {
        // The id is also the index in the table, so this test keeps the write inside the slots the
        // profile's format has.
        if (id < 0 || id >= profile_.planeSlots) Fail(kInvalidData);
        table[static_cast<std::size_t>(id)] = {static_cast<std::uint16_t>(linesPerRow),
                                               static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0, id};
    };
    auto colourInt = [&](std::uint32_t id, std::int32_t fallback) {
        // An empty page has no colour group to ask, so it insists on the properties. A page from
        // bands falls back to 3 planes, 4 levels and 600 dots per inch.
        return colourPlanesRequired ? RequiredInt(id, kInvalidData) : OptionalInt(id).value_or(fallback);
    };
    // Must give the same set of ids as PlaneIdFor, whatever the order: six planes on a six-plane
    // page are 1, 2, 3, 12, 13 and 14 in both, five planes are 1 to 5. An id missing here has no
    // line in the band, and StoreLine would drop its rows.
    auto colourPlaneId = [&](int i, int planes) { return sixPlanePage_ && planes == 6 && i > 2 ? i + 9 : i + 1; };

    const PlaneGroupInfo& g0 = groups_[0];
    const PlaneGroupInfo& g1 = groups_[1];
    int count = 0;
    if (g1.present) {
        if (!twoGroupLayout_) {
            count = 1;
            put(0, g1.linesPerRow, g1.horizontalResolution, g1.verticalResolution);
        } else {
            count = g0.present ? 2 : 7;
            // Planes 6 and 0 get the same layout because StoreGroupRow writes both with the same
            // line and sub-row numbers, data into 6 and an empty line into 0.
            put(6, g1.linesPerRow, g1.horizontalResolution, g1.verticalResolution);
            put(0, g1.linesPerRow, g1.horizontalResolution, g1.verticalResolution);
            if (!g0.present) {
                const std::int32_t n = colourInt(HostProperty::ColourPlaneCount, 3);
                const std::int32_t levels = colourInt(HostProperty::ColourLevels, 4);
                const std::int32_t x = CheckedResolution(colourInt(HostProperty::ColourHorizontalResolution, 600));
                const std::int32_t y = CheckedResolution(colourInt(HostProperty::ColourVerticalResolution, 600));
                if (n < 0 || n > 6) Fail(kInvalidData);
                for (int i = 0; i < n; ++i) put(colourPlaneId(i, n), levels / 2, x, y);
            }
        }
        rowBytes_ = g1.rowBytes;
    } else {
        rowBytes_ = g0.rowBytes;
    }
    if (g0.present) {
        for (int i = 0; i < g0.planeCount; ++i) {
            ++count;
            put(colourPlaneId(i, g0.planeCount), g0.linesPerRow, g0.horizontalResolution, g0.verticalResolution);
        }
        rowBytes_ = g1.present ? std::min(g0.rowBytes, g1.rowBytes) : g0.rowBytes;
    }
    // A page without groups still gets plane 0, and plane 6 in the two-group layout, of one line
    // each, so its format is not without planes.
    if (!g0.present && !g1.present) {
        count = twoGroupLayout_ ? 2 : 1;
        if (twoGroupLayout_) put(6, 1, pageHorizontalResolution_, pageVerticalResolution_);
        put(0, 1, pageHorizontalResolution_, pageVerticalResolution_);
    }
    if (count > profile_.planeSlots) Fail(kInvalidData);
    RasterFormat format(profile_.planeSlots, profile_.countPlanesBySpan);
    format.Set(count, table, code);
    if (ListedPlanesApply()) {
        for (int id = 0; id < profile_.planeSlots; ++id) {
            if (listedPlanes_[static_cast<std::size_t>(id)].Present() && !format.HasPlane(id)) format.ListAlso(id);
        }
    }
    // Both members change only here, after the last test that can fail, so the table and the
    // format stay a matching pair.
    pagePlanes_ = table;
    rasterFormat_ = format;
}

bool CRenderModule::ListedPlanesApply() const {
    return listedPlanesKept_ && listedMediaCode_ == mediaCode_ && listedQualityCode_ == qualityCode_;
}

// Only a page the job writer took adds its planes to the listed ones.
void CRenderModule::StartWriterPage() {
    // BuildPlaneTable has to run before this method: it asks ListedPlanesApply about the codes of
    // the page before, which are overwritten below.
    if (jobWriter_) jobWriter_->StartPage(mediaCode_, pageInfo_.get(), qualityCode_, rasterFormat_);
    pageStarted_ = true;
    // A page with another media or quality starts the list afresh. Otherwise it grows: after a
    // page with planes 0 to 3, a page with plane 0 alone keeps all four listed.
    if (!ListedPlanesApply()) listedPlanes_ = PlaneTable{};
    for (std::size_t id = 0; id < pagePlanes_.size(); ++id) {
        if (pagePlanes_[id].Present()) listedPlanes_[id] = pagePlanes_[id];
    }
    listedPlanesKept_ = true;
    listedMediaCode_ = mediaCode_;
    listedQualityCode_ = qualityCode_;
}

// -------------------------------------------------------------- band intake

HRESULT CRenderModule::RenderNextBand(bool last) {
    RequireHost();
    RequirePageAllowed();
    // FlushBand alone sets this, for the band that ends the page; without the reset an ordinary
    // band after it would throw its trailing blank rows away.
    lastBand_ = false;
    if (!pageStarted_) {
        StartPageFromBands();
    } else {
        // A group that was not there at page start has no layout on this page.
        for (int g = 0; g < 2; ++g) {
            groupPresent_[static_cast<std::size_t>(g)] =
                groups_[static_cast<std::size_t>(g)].present != 0 && host::IsGroupPresent(*rasterSource_, g);
        }
    }
    const HRESULT result = last ? FlushBand() : TakeBand();
    // An exception from TakeBand passes this line with its own code. FlushBand has already turned
    // one into a result, so for the last band the host sees kInvalidData instead.
    if (result != S_OK) Fail(kInvalidData);
    return S_OK;
}

HRESULT CRenderModule::FlushBand() {
    return Reported([&] {
        if (!groupPresent_[0] && !groupPresent_[1]) return S_OK;
        lastBand_ = true;
        const HRESULT result = TakeBand();
        return result < 0 ? result : S_OK;
    });
}

// Maps the host's plane order to plane ids. The second of five planes goes to 4 and the second of
// six to 12, while with any other count plane p goes to p + 1. `plane` must be below the group's
// plane count, as the tables are read without a test.
int CRenderModule::PlaneIdFor(int group, int plane) const {
    static constexpr int kFivePlanes[] = {1, 4, 2, 5, 3};
    static constexpr int kSixPlanes[] = {1, 12, 2, 13, 3, 14};
    if (group == 1) return plane;
    const int planes = groups_[0].planeCount;
    if (planes == 5) return kFivePlanes[plane];
    if (planes == 6 && sixPlanePage_) return kSixPlanes[plane];
    return plane + 1;
}

// Blank rows are held as a count because only later data shows that they do not end the page. The
// count is cleared even without a writer, so the same rows are not counted twice.
void CRenderModule::SendPendingBlankRows() {
    if (pendingBlankRows_ <= 0) return;
    if (jobWriter_) jobWriter_->BlankLines(static_cast<std::uint32_t>(pendingBlankRows_));
    pendingBlankRows_ = 0;
}

// Keeps the rows in page order. For a row with data, two blank rows and a second row with data,
// the list with the first row goes out, then the count of 2, and the second row opens a new list.
// With nothing held the list is left to grow. Runs while currentBand_ is being filled, so it must
// leave that band alone.
void CRenderModule::SendHeldRows(std::unique_ptr<CRasterBandList>& list) {
    if (pendingBlankRows_ <= 0) return;
    if (list && jobWriter_) jobWriter_->AddRasters(list.get());
    list.reset();
    SendPendingBlankRows();
}

// In the two-group layout the black group's lines go to plane 6, with plane 0
// kept empty beside them.  Answers whether a line with data was stored; with
// blank rows by content, all-zero lines are stored empty and the first line
// with data sends the rows held before it.
bool CRenderModule::StoreGroupRow(int group, CRasterGroupBand& band, std::int32_t row,
                                  std::unique_ptr<CRasterBandList>& list) {
    const PlaneGroupInfo& info = groups_[static_cast<std::size_t>(group)];
    const auto length = static_cast<std::uint32_t>(std::max(0, info.rowBytes));
    const bool blackAsSix = group == 1 && twoGroupLayout_;
    bool stored = false;
    for (int p = 0; p < info.planeCount; ++p) {
        const int id = blackAsSix ? 6 : PlaneIdFor(group, p);
        for (int s = 0; s < info.rowsPerPageRow; ++s) {
            for (int l = 0; l < info.linesPerRow; ++l) {
                // The host counts in the group's own rows: at two rows per page row, page row 5
                // reads rows 10 and 11.
                const std::uint8_t* line = host::LineAddress(band, info.rowsPerPageRow * row + s, p, l);
                // In empty mode no byte is copied, but the length still sets the stored length of
                // the line in plane 0.
                if (blackAsSix) currentBand_->StoreLine(0, l, s, line, length, CRasterLine::kEmpty);
                bool data = line != nullptr;
                if (data && profile_.blankRowsByContent) {
                    data = IsBlankLine(line, info.rowBytes) == 0;
                    // Reached for each line with data, but the first call clears the held count,
                    // so the later ones in the row do nothing.
                    if (data) SendHeldRows(list);
                }
                currentBand_->StoreLine(id, l, s, line, length, data ? CRasterLine::kCopy : CRasterLine::kEmpty);
                // Without the test by content a line that exists counts as data, even if all its
                // bytes are zero.
                stored = stored || data;
            }
        }
    }
    return stored;
}

HRESULT CRenderModule::TakeBand() {
    RequireHost();
    RequirePageAllowed();
    // Bands before the page started have no page to go to.
    if (!pageStarted_) return S_OK;
    if (!groupPresent_[0] && !groupPresent_[1]) return S_OK;

    struct GroupBand {
        bool present = false;
        bool hasData = false;
        CRasterGroupBand* band = nullptr;
    };
    std::array<GroupBand, 2> input{};
    // -1 stands for no count yet, because 0 is a valid count that the other group must not raise
    // again.
    std::int32_t rows = -1;
    for (int g = 0; g < 2; ++g) {
        GroupBand& in = input[static_cast<std::size_t>(g)];
        if (!groupPresent_[static_cast<std::size_t>(g)]) continue;
        in.present = true;
        in.hasData = host::GroupHasData(*rasterSource_, g);
        in.band = host::GetGroupBand(*rasterSource_, g);
        if (in.band == nullptr) {
            in.hasData = false;
            continue;
        }
        // Only whole page rows count: 101 group rows at two per page row give 50. With two groups
        // the shorter one decides, so that neither is read past its end.
        const std::int32_t groupRows =
            std::max(0, host::RowCount(*in.band) / groups_[static_cast<std::size_t>(g)].rowsPerPageRow);
        rows = rows < 0 ? groupRows : std::min(rows, groupRows);
    }
    rows = std::max(rows, 0);
    // Rows below the page's end are cut, however tall the band.
    rows = static_cast<std::int32_t>(std::min<std::int64_t>(rows, pageRows_ - pageRowsTaken_));
    // Skipped rows count as taken as well. The cut above keeps the total from passing pageRows_,
    // so the difference there does not become negative.
    pageRowsTaken_ += rows;
    const std::int32_t skipped = std::min(rows, topRowsToSkip_);
    topRowsToSkip_ -= skipped;

    if (!input[0].hasData && !input[1].hasData) {
        // The rows are only counted here. Three such bands of 128 rows hold 384, which go to the
        // writer as one number before the next data.
        pendingBlankRows_ += rows - skipped;
        // Blank rows that end the page are not sent.
        if (lastBand_) pendingBlankRows_ = 0;
        return S_OK;
    }

    // Every row of the band has the same line slots: a row without any is
    // held as blank, and one with lines of data first sends the held rows.
    auto hasLines = [&](int g) {
        const PlaneGroupInfo& info = groups_[static_cast<std::size_t>(g)];
        return info.planeCount > 0 && info.rowsPerPageRow > 0 && info.linesPerRow > 0;
    };
    const bool rowHasSlots = (input[0].present && hasLines(0)) || (input[1].present && hasLines(1));
    const bool rowHasData = (input[0].hasData && hasLines(0)) || (input[1].hasData && hasLines(1));

    std::unique_ptr<CRasterBandList> list;
    for (std::int32_t r = skipped; r < rows; ++r) {
        // Append takes the band away, so a new one is made after each row that was kept; a row
        // found blank leaves it for the next.
        if (!currentBand_) currentBand_ = std::make_unique<CRasterBand>(rasterFormat_, static_cast<std::uint32_t>(rowBytes_));
        if (!rowHasSlots) {
            ++pendingBlankRows_;
            continue;
        }
        // In this mode rows held here come from earlier bands, and the list is still empty when
        // the first row sends them, so no row is overtaken.
        if (rowHasData && !profile_.blankRowsByContent) SendPendingBlankRows();
        bool stored = false;
        for (int g : {1, 0}) {
            const GroupBand& in = input[static_cast<std::size_t>(g)];
            // The call stands before `stored` on purpose: the other way round, data in group 1
            // would short-circuit the expression and group 0 would not be stored.
            if (in.hasData) stored = StoreGroupRow(g, *in.band, r, list) || stored;
        }
        if (profile_.blankRowsByContent && !stored) {
            // A row of zero bytes is a blank row; its band serves the next row.
            ++pendingBlankRows_;
            continue;
        }
        if (!list) {
            list = std::make_unique<CRasterBandList>();
            list->SetPlaneDataByExtents(profile_.planeDataByExtents);
        }
        list->Append(std::move(currentBand_));
    }
    currentBand_.reset();
    // Blank rows that end the page are not sent.
    if (lastBand_) pendingBlankRows_ = 0;
    // Blank rows after the last data row stay counted and follow this list when a later band
    // brings data. The list ends with this method, so a writer that needs the bands longer has to
    // take them with TakeBands.
    if (list && jobWriter_) jobWriter_->AddRasters(list.get());
    return S_OK;
}

// ------------------------------------------------------------ page/job end

HRESULT CRenderModule::ClosePage() {
    if (properties_ == nullptr) Fail(kInvalidParameter);
    RequirePageAllowed();
    // No band began the page, so it is begun here as an empty one; the writer gets a StartPage
    // before its EndPage either way.
    if (!pageStarted_) StartEmptyPage();
    // Set before the writer is called: if its EndPage throws, the page still counts as ended and a
    // second EndPage is refused.
    pageEnded_ = true;
    if (jobWriter_) {
        jobWriter_->EndPage();
        if (jobWriter_->OutputFailed()) Fail(kOutputLostCode);
    }
    return S_OK;
}

HRESULT CRenderModule::EndJob() {
    return Reported([&] {
        // No job open: nothing to end, and nothing may follow an end job.
        if (!jobWriter_ || !jobOpen_) return S_OK;
        // Ending the job inside a page would leave that page without its eject.
        if (PageOpen()) Fail(kInvalidParameter);
        // Cleared first, so a failing end is not tried again: a repeated EndJob finds no open job
        // and answers S_OK.
        jobOpen_ = false;
        jobWriter_->EndJob();
        return jobWriter_->OutputFailed() ? kOutputLostResult : S_OK;
    });
}
