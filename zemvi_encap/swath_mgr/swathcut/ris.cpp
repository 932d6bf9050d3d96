/*
 * Keeps, for each input plane, which page rows hold data and which are blank, from their arrival
 * until passes have printed them. Configure and SetPlaneMap must both succeed before rows are
 * accepted. Each row time then follows the plane map into the line or blank tracker of its plane,
 * placed at the plane's offset plus a shared position. Two combined trackers follow the rows blank
 * in the colour planes and in all planes. Queries about a plane group are folded from its members,
 * and freeing lines also trims old blank runs.
 */
#include "zemvi_encap/swath_mgr/swathcut/ris.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"

namespace {

// Location arithmetic is done in 64 bits and saturates here instead of wrapping: 3000000000
// becomes 2147483647.
std::int32_t ClampToPgLoc(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The plane count is forced into 1 to kMaxPlanes, so loops over planes stay inside the fixed
// arrays and plane 0 always exists. Without a config the native resolution is 0, which makes
// SetPlaneMap refuse every map because its row step comes out as 0.
CRasterInputStore::CRasterInputStore(const CPrintModeConfig* config, const EngineProfile& profile)
    : config_(config), profile_(profile), planes_(std::clamp(profile.inputPlanes, 1, kMaxPlanes)) {
    nativeRes_ = config != nullptr ? config->GetNativeVerticalResolution() : 0;
    for (int p = 0; p < planes_; ++p) lines_[static_cast<std::size_t>(p)] = std::make_unique<CLineTracker>(p);
    // Colour plane p has its blanks under id p + 2. With four planes the colour ids are 3 to 5,
    // and id 6 is the extra tracker at the end.
    for (int id = 0; id < planes_ + 3; ++id) blanks_[static_cast<std::size_t>(id)] = std::make_unique<CBlankTracker>(id);

    std::vector<const CBlankTracker*> colour;
    for (int p = 1; p < planes_; ++p) colour.push_back(OwnBlanks(p));
    std::vector<const CBlankTracker*> all;
    // The all-planes tracker is derived either from black and the combined colour tracker or from
    // each plane directly. UpdateCombined tests the same profile flag and must keep matching this
    // choice. The combined trackers take pointers to the blank trackers, which therefore have to
    // be created first.
    if (profile.store.blankAllFromBlackAndColour) {
        all = {Blanks(BlankK), Blanks(BlankColor)};
    } else {
        for (int p = 0; p < planes_; ++p) all.push_back(OwnBlanks(p));
    }
    colourBlank_ = std::make_unique<CCombinedBlankTracker>(*Blanks(BlankColor), std::move(colour));
    allBlank_ = std::make_unique<CCombinedBlankTracker>(*Blanks(BlankAll), std::move(all));
}

CRasterInputStore::~CRasterInputStore() = default;

// ---------------------------------------------------------------- plane ids

int CRasterInputStore::BlankIdOfPlane(int plane) const {
    // Both group ids have a blank tracker of their own, so they are valid here, unlike in the
    // reverse lookup. An unknown plane asserts and is answered with black's id.
    if (plane == 0) return BlankK;
    if (IsColourPlane(plane)) return plane + 2;
    if (plane == profile_.planeAllColour) return BlankColor;
    if (plane == profile_.planeAll) return BlankAll;
    ZASSERT(false, 0, "Invalid input plane");
    return BlankK;
}

// Only black and single colour planes can be turned back: with four planes, id 5 gives plane 3.
// The combined ids and the extra last id assert and give 0.
int CRasterInputStore::PlaneOfBlankId(int blankId) const {
    if (blankId == BlankK) return 0;
    if (blankId >= BlankFirstColourPlane && blankId < planes_ + 2) return blankId - 2;
    ZASSERT(false, 0, "Invalid input plane");
    return 0;
}

const CBlankTracker* CRasterInputStore::GetBlankTracker(int blankId) const {
    return blankId >= 0 && blankId < planes_ + 3 ? Blanks(blankId) : nullptr;
}

// Calls fn for a single plane or for each member of a group, in ascending order. An unknown id
// calls nothing and raises no assertion, so a fold built on this needs a sensible result for the
// case of no calls.
template <class Fn>
void CRasterInputStore::ForPlanes(int plane, Fn fn) const {
    if (IsPlane(plane)) {
        fn(plane);
    } else if (plane == profile_.planeAll) {
        for (int p = 0; p < planes_; ++p) fn(p);
    } else if (plane == profile_.planeAllColour) {
        for (int p = 1; p < planes_; ++p) fn(p);
    }
}

// ------------------------------------------------------------------- set-up

void CRasterInputStore::SetPageGeometry(std::span<const std::int32_t, kGeometryValues> geometry) {
    std::copy(geometry.begin(), geometry.end(), geometry_.begin());
    const std::int64_t res = geometry_[1];
    const std::int64_t n = nativeRes_;
    if (res <= 0) {
        ZASSERT(false, 0, "vertical resolution must be positive");
        // With -1 here ContainsPageEnd is false for every range, since it wants a first location
        // that is at least 0 and not beyond this one.
        lastUsablePgLoc_ = -1;
        return;
    }
    // For 6600 rows less 100 and 100, 6400 remain; at 600 rows against a native 1200 each takes 2
    // page locations, so the last usable one is 12799. Where the native resolution is the coarser
    // one the quotient would be 0, so that case multiplies first.
    const std::int64_t rows = std::int64_t{geometry_[2]} - geometry_[6] - geometry_[7];
    // The integer quotient first where the native resolution is the finer one.
    lastUsablePgLoc_ = ClampToPgLoc(n >= res ? rows * (n / res) - 1 : rows * n / res - 1);
}

std::int32_t CRasterInputStore::SubtractTopMargin(std::int32_t pgLoc) const {
    // Entry 6 is a row count and is converted to page locations first: 50 rows at 600 against a
    // native 1200 are 100 locations, so 500 becomes 400. Without a positive resolution the
    // location comes back unchanged, which avoids a division by zero.
    if (geometry_[1] <= 0) return pgLoc;
    return ClampToPgLoc(pgLoc - std::int64_t{geometry_[6]} * nativeRes_ / geometry_[1]);
}

void CRasterInputStore::SetPosition(std::int32_t pgLoc) {
    ZASSERT(endOfPage_ == 0, 0, "Can't move after end of page");
    position_ = pgLoc;
}

// Planes without a given offset get 0 and surplus offsets are ignored. The lowest and highest
// offset are kept for the colour planes and for all planes, as the combined trackers and the page
// end work with that spread: 0, 40, 80, 120 give a colour band of 40 to 120 and a full band of 0
// to 120.
void CRasterInputStore::SetPlaneOffsets(std::span<const std::int32_t> offsets) {
    offsets_.fill(0);
    const std::size_t n = std::min(offsets.size(), static_cast<std::size_t>(planes_));
    std::copy_n(offsets.begin(), n, offsets_.begin());
    auto band = [this](int from) {
        // A store with black alone has no colour offsets, and the minimum of an empty range could
        // not be dereferenced.
        if (from >= planes_) return OffsetBand{};
        const auto [lo, hi] = std::minmax_element(offsets_.begin() + from, offsets_.begin() + planes_);
        return OffsetBand{*lo, *hi};
    };
    colourBand_ = band(1);
    allBand_ = band(0);
}

// The map is kept by pointer, not copied, so it must stay alive while rows are added. The old map
// is dropped before the new one is checked; after a refusal AcceptsRows therefore turns rows away
// until a usable map is set.
bool CRasterInputStore::SetPlaneMap(std::uint8_t count, const std::uint8_t* map, std::int32_t baseResolution,
                                    std::int32_t /*nativeResolution*/) {
    ZASSERT(count > 0, 0, "Number of input planes must be greater than zero");
    ZASSERT(map != nullptr, 0, "Must have a plane map");
    planeMap_ = nullptr;
    mapCount_ = 0;
    mapCursor_ = 0;
    rowStep_ = 0;
    if (count == 0 || map == nullptr) return false;
    // The walk reads up to each end marker: every row time must end in one,
    // name each plane at most once (black twice in a row at the start where
    // the module has half rows), and hold no other ids.
    std::array<bool, kMaxPlanes> seen{};
    bool walkable = map[count - 1] == profile_.planeAll;
    bool halfRows = false;
    // The place counts entries within a row time; an end marker sets it to -1 so that the loop's
    // increment makes it 0. With half rows allowed, 0, 0, 1, marker passes, while 0, 1, 0, marker
    // does not, because the second black stands at place 2.
    for (int i = 0, place = 0; i < count && walkable; ++i, ++place) {
        const int p = map[i];
        if (p == profile_.planeAll) {
            seen.fill(false);
            place = -1;
        } else if (p == 0 && place == 1 && seen[0] && profile_.store.halfRowBlack) {
            halfRows = true;
        } else if (!IsPlane(p) || seen[static_cast<std::size_t>(p)]) {
            walkable = false;
        } else {
            seen[static_cast<std::size_t>(p)] = true;
        }
    }
    // Page locations per row: native 1200 over a base of 600 gives 2. A base finer than the native
    // resolution, or one that is not positive, gives 0 and the map is refused.
    const std::int32_t step = baseResolution > 0 ? nativeRes_ / baseResolution : 0;
    // A half row needs a row step that halves.
    if (halfRows && step % 2 != 0) walkable = false;
    if (!walkable || step <= 0) {
        ZASSERT(false, 0, "Plane map can not be used");
        return false;
    }
    planeMap_ = map;
    mapCount_ = count;
    rowStep_ = step;
    return true;
}

// All entries are checked before anything is changed, so a refused store info leaves the previous
// configuration in force.
bool CRasterInputStore::Configure(const RasterStoreInfo* info) {
    if (info == nullptr) {
        ZASSERT(false, 0, "Must have non-SCNull store info");
        return false;
    }
    // Every entry's plane indexes the trackers and its rate divides rows.
    for (int i = 0; i < info->GetCount(); ++i) {
        if (!IsPlane(info->GetPlane(i)) || info->GetPgLocsPerIR(i) == 0) {
            ZASSERT(false, 0, "Store info can not be used");
            return false;
        }
    }
    std::array<std::int32_t, kMaxPlanes> rate{};
    present_.fill(0);
    // Holds the finest step among the listed planes. A store info without entries leaves 10000 as
    // the step of every plane.
    std::int32_t smallest = 10000;
    for (int i = 0; i < info->GetCount(); ++i) {
        const int p = info->GetPlane(i);
        present_[static_cast<std::size_t>(p)] = 1;
        rate[static_cast<std::size_t>(p)] = info->GetPgLocsPerIR(i);
        Lines(p)->SetDivisions(info->GetDivisions(i));
        smallest = std::min<std::int32_t>(smallest, info->GetPgLocsPerIR(i));
    }
    ZASSERT(rate[0] != 0, 0, "doh");
    // Black without store info still needs a step: give it the finest one.
    if (rate[0] == 0) rate[0] = smallest;
    // The ascending order matters where a missing plane copies its predecessor, which may itself
    // have just been filled in: steps 2, 0, 0, 4 become 2, 2, 2, 4. Otherwise each gap gets the
    // finest listed step.
    for (int p = 1; p < planes_; ++p) {
        auto& r = rate[static_cast<std::size_t>(p)];
        if (r == 0) r = profile_.store.missingPlaneTakesPrevious ? rate[static_cast<std::size_t>(p - 1)] : smallest;
    }
    for (int p = 0; p < planes_; ++p) {
        Lines(p)->SetPgLocsPerIR(rate[static_cast<std::size_t>(p)]);
        OwnBlanks(p)->Set(rate[static_cast<std::size_t>(p)]);
    }
    // Where the profile asks for it, black is kept out of the colour step: black at 1 and colours
    // at 2 give the colour tracker 2 and the all-planes tracker 1.
    std::int32_t colourSmallest = smallest;
    if (profile_.store.colourRateFromColourPlanes && planes_ > 1) {
        colourSmallest = *std::min_element(rate.begin() + 1, rate.begin() + planes_);
    }
    Blanks(BlankAll)->Set(smallest);
    Blanks(BlankColor)->Set(colourSmallest);
    Blanks(planes_ + 2)->Set(smallest);  // never fed; set so that queries of it stay quiet
    configured_ = 1;
    return true;
}

// -------------------------------------------------------------------- input

void CRasterInputStore::StartPageIfNeeded() {
    if (started_) return;
    // A flag of its own rather than "position 0": a page that comes back to
    // location 0 must not get its top blank rows a second time.
    started_ = true;
    const int top = profile_.storeTopBlankRows;
    if (top <= 0) return;
    // The top rows lie above location 0: three of them at a row step of 2 start at -6, and the
    // skip brings the position back to 0. A position set earlier is replaced.
    position_ = -top * rowStep_;
    SkipRows(top);
}

// The distance is the same for each plane, but the row count depends on the plane's own step: 10
// rows at a row step of 2 span 20 locations, which is 5 rows for a plane with a step of 4. The
// trackers are fed before the position moves because they place the rows by it.
void CRasterInputStore::SkipRows(std::int32_t rows) {
    const std::int32_t span = ClampToPgLoc(std::int64_t{rows} * rowStep_);
    for (int p = 0; p < planes_; ++p) {
        OwnBlanks(p)->AddBlank(offsets_[static_cast<std::size_t>(p)] + position_, span / Lines(p)->GetPgLocsPerIR());
    }
    UpdateCombined(false, false, span);
    ZASSERT(endOfPage_ == 0, 0, "Can't move after end of page");
    position_ += span;
    ZASSERT(position_ % rowStep_ == 0, 0, "Doh!");
}

// Shared gate of AddRaster and SkipBlankRasters. It also guarantees them a positive row step and
// non-zero plane steps to divide by. The second page-end flag keeps rows out even after the first
// has been cleared.
bool CRasterInputStore::AcceptsRows() const {
    if (configured_ == 0 || planeMap_ == nullptr) {
        ZASSERT(false, 0, "Must configure raster block before adding");
        return false;
    }
    // Rows behind the end-of-page blanks would unsort the trackers.
    if (endOfPage_ != 0 || pageEnded_) {
        ZASSERT(false, 0, "Can't add rasters after end of page");
        return false;
    }
    return true;
}

// Colour has to be updated before all planes, since the all-planes tracker may have the colour
// tracker as a member. Callers run this before moving the position on. The rows count as blank for
// a group only when none of its planes brought data.
void CRasterInputStore::UpdateCombined(bool colourData, bool blackData, std::int32_t span) {
    // `span` page locations came in every plane at its offset + position.
    colourBlank_->Update(position_, colourBand_.lo, colourBand_.hi - colourBand_.lo, span, !colourData);
    std::int32_t allHi = allBand_.hi;
    if (profile_.store.blankAllFromBlackAndColour) {
        // The colour tracker is a member: it holds this call's rows only from
        // its first whole row at or past the highest colour offset.
        const std::int32_t g = Blanks(BlankColor)->GetStep();
        // The colour spread is rounded up to whole colour rows. Offsets from 40 to 45 with a step
        // of 4 have a spread of 5, rounded to 8, so the all-planes tracker is given 48 as its
        // upper offset, or black's offset if that is higher.
        const std::int32_t colourSpan = colourBand_.hi - colourBand_.lo;
        const std::int32_t whole = g > 0 ? (colourSpan + g - 1) / g * g : colourSpan;
        allHi = std::max(offsets_[0], colourBand_.lo + whole);
    }
    allBlank_->Update(position_, allBand_.lo, allHi - allBand_.lo, span, !colourData && !blackData);
}

// One call uses up one row time of the plane map. The values run parallel to the map entries, not
// to plane numbers: with 0, 2, 1, marker, the second value belongs to plane 2. The cursor stays
// behind the marker, so a map with several row times is worked through over successive calls and
// then wraps round.
void CRasterInputStore::AddRaster(const void* raster, std::span<const std::uint16_t> values) {
    if (raster == nullptr) {
        ZASSERT(false, 0, "Raster to add can not be SCNull");
        return;
    }
    if (!AcceptsRows()) return;
    StartPageIfNeeded();

    std::array<bool, kMaxPlanes> fed{};
    bool blackData = false;
    bool colourData = false;
    for (std::size_t i = 0;; ++i) {
        const int p = planeMap_[mapCursor_];
        mapCursor_ = static_cast<std::uint8_t>((mapCursor_ + 1) % mapCount_);
        if (p == profile_.planeAll) break;
        // Only a map with half rows names black a second time.
        const std::int32_t halfRow = fed[static_cast<std::size_t>(p)] ? rowStep_ / 2 : 0;
        fed[static_cast<std::size_t>(p)] = true;
        ZASSERT(i < values.size(), 0, "Fewer row values than planes");
        const std::uint16_t value = i < values.size() ? values[i] : 0;
        // With offset 40, position 100 and a row step of 4, the first black row lands at 140 and a
        // second one at 142.
        const std::int32_t pgLoc = offsets_[static_cast<std::size_t>(p)] + position_ + halfRow;
        // A value absent from the span was replaced by 0 and is therefore blank as well. The
        // raster's own contents are not looked at; the value alone decides between data and blank.
        if (value == 0 || (value == 0xFFFF && profile_.store.allOnesIsBlank)) {
            OwnBlanks(p)->AddBlank(pgLoc, 1);
            continue;
        }
        (p == 0 ? blackData : colourData) = true;
        ZASSERT(position_ % rowStep_ == 0, 0, "Doh!");
        Lines(p)->AddLine(value, pgLoc);
    }
    // A plane this row time did not name still gets a blank row, so that its trackers do not have
    // a gap at this position.
    for (int p = 0; p < planes_; ++p) {
        if (!fed[static_cast<std::size_t>(p)]) OwnBlanks(p)->AddBlank(offsets_[static_cast<std::size_t>(p)] + position_, 1);
    }
    UpdateCombined(colourData, blackData, rowStep_);
    position_ += rowStep_;
    ZASSERT(position_ % rowStep_ == 0, 0, "Doh!");
}

void CRasterInputStore::SkipBlankRasters(std::int32_t rows) {
    if (!AcceptsRows()) return;
    StartPageIfNeeded();
    if (rows <= 0) {
        ZASSERT(false, 0, "Should be positive!");
        return;
    }
    SkipRows(rows);
}

// Before the first row there is nothing to fill, so just the flag changes. Later the outcome
// depends on the profile: either the page end is final and its blanks are added once, or it can be
// taken back by clearing the flag.
void CRasterInputStore::SetEndOfPage(int flag) {
    if (!started_) {
        endOfPage_ = flag != 0 ? 1 : 0;
        return;
    }
    const std::int32_t c = allBand_.hi;
    if (profile_.store.pageEndFinal) {
        // The blanks below the last row time stay; so does the refusal of
        // later rows.
        if (flag != 0 && !pageEnded_) {
            FillEndOfPageBlanks(true);
            if (c > 0) position_ += c;
            pageEnded_ = true;
        }
        endOfPage_ = flag != 0 ? 1 : 0;
        return;
    }
    // Setting and clearing mirror each other. With position 200 and a highest offset of 120,
    // blanks are filled down to 319 and the position becomes 320; clearing first moves it back to
    // 200, so that the removal works out the same rows that were added.
    if (flag != 0 && endOfPage_ == 0) {
        FillEndOfPageBlanks(true);
        if (c > 0) position_ += c;
        endOfPage_ = 1;
    } else if (flag == 0 && endOfPage_ != 0) {
        if (c > 0) position_ -= c;
        FillEndOfPageBlanks(false);
        endOfPage_ = 0;
    }
}

void CRasterInputStore::FillEndOfPageBlanks(bool add) {
    // Below the last row time every plane is blank down to the lowest plane's
    // last row; the combined trackers follow where all their members are.
    const std::int32_t b = std::max(allBand_.hi, 0);
    const std::int32_t colourLo = colourBand_.lo;
    const std::int32_t allLo = allBand_.lo;
    const std::int32_t end = position_ + b - 1;
    // Removal starts with the combined trackers and goes on to the planes, while adding goes the
    // other way round, because the combined runs rest on those of their members.
    if (!add) {
        allBlank_->RemoveRows(position_ + allLo, end);
        colourBlank_->RemoveRows(position_ + colourLo, end);
    }
    for (int p = 0; p < planes_; ++p) {
        const std::int32_t step = Lines(p)->GetPgLocsPerIR();
        const std::int32_t from = offsets_[static_cast<std::size_t>(p)] + position_;
        // Down to the lowest plane's last location, in whole rows of this
        // plane (its last row may reach past it).
        if (step <= 0 || end < from) continue;
        // For a plane starting at 240 with the end at 319, a step of 4 gives 20 rows that finish
        // exactly there; a step of 6 gives 14 rows and reaches 323. Adding and removing share this
        // count, so they always cover the same stretch.
        const std::int32_t rows = (end - from) / step + 1;
        if (add) {
            OwnBlanks(p)->AddBlank(from, rows);
        } else {
            OwnBlanks(p)->RemoveTail(from, rows);
        }
    }
    if (add) {
        colourBlank_->FillRows(position_ + colourLo, end);
        allBlank_->FillRows(position_ + allLo, end);
    }
}

// Notes that rows were given up without being printed before it frees them like printed ones.
void CRasterInputStore::DropPassedOver(int plane, const LineRange& range) {
    droppedUnprinted_ = true;
    FreeLines(plane, range);
}

void CRasterInputStore::FreeLines(int plane, const LineRange& range) {
    if (configured_ == 0) {
        ZASSERT(false, 0, "Must configure raster block before freeing lines");
        return;
    }
    if (!IsPlane(range.plane) || present_[range.plane] == 0) return;
    if (!IsPlane(plane)) {
        ZASSERT(false, 0, "Desired plane does not exist");
        return;
    }
    ZASSERT(present_[static_cast<std::size_t>(plane)] != 0, 0, "Desired plane does not exist");
    Lines(range.plane)->AlignRuns(range);
    Lines(plane)->FreeLines(range);

    // Blank runs above the first unswept row are no longer asked about.
    int blackFound = 0;
    int colourFound = 0;
    const std::int32_t k = Lines(0)->GetFirstUnsweptPgLoc(blackFound);
    const std::int32_t c = GetFirstUnsweptPgLoc(profile_.planeAllColour, colourFound);
    // The colour planes share one limit, the earliest unswept row among them, so no plane loses
    // blanks that another still needs. A side in which no unswept row is found keeps its blanks.
    if (colourFound != 0) {
        Blanks(BlankColor)->DropBefore(c);
        for (int p = 1; p < planes_; ++p) OwnBlanks(p)->DropBefore(c);
    }
    if (blackFound != 0) Blanks(BlankK)->DropBefore(k);
    if (blackFound != 0 || colourFound != 0) {
        // The all-planes tracker may only be trimmed up to the earlier of both limits: black
        // unswept from 300 and colour from 260 trims what lies before 260. If just one side has
        // unswept rows, its limit is used.
        Blanks(BlankAll)->DropBefore(blackFound != 0 && colourFound != 0 ? std::min(k, c) : blackFound != 0 ? k : c);
    }
}

// ------------------------------------------------------------------ queries

std::int32_t CRasterInputStore::GetPgLocsPerIR(int plane) const {
    if (IsPlane(plane)) return Lines(plane)->GetPgLocsPerIR();
    // The colour planes are expected to share a step. When they differ, the profile decides after
    // the assertion: steps 4, 2, 2 give 2 where the smallest is wanted and otherwise 4, the step
    // of plane 1.
    if (plane == profile_.planeAllColour && planes_ > 1) {
        const std::int32_t first = Lines(1)->GetPgLocsPerIR();
        std::int32_t smallest = first;
        bool equal = true;
        for (int p = 2; p < planes_; ++p) {
            smallest = std::min(smallest, Lines(p)->GetPgLocsPerIR());
            equal = equal && Lines(p)->GetPgLocsPerIR() == first;
        }
        ZASSERT(equal, 0, "resolutions must match");
        return profile_.store.colourRateIsSmallest ? smallest : first;
    }
    // All planes: the finest row, which is the all-planes blank tracker's.
    if (plane == profile_.planeAll) return Blanks(BlankAll)->GetStep();
    ZASSERT(false, 0, "what plane do you want??");
    return 0;
}

std::int32_t CRasterInputStore::GetFilledPgLoc() const {
    // After the page end the position already includes the highest offset when that is positive,
    // and the blanks reach down to it, so no offset is taken off.
    if (endOfPage_ != 0) return position_;
    if (profile_.store.filledBelowLargestOffset) {
        std::int32_t largest = 0;
        for (int p = 0; p < planes_; ++p) largest = std::max(largest, std::abs(offsets_[static_cast<std::size_t>(p)]));
        // The position is where the next row goes: the last row filled lies
        // a row step above it.
        return position_ - rowStep_ - largest;
    }
    // The plane with the lowest offset lags furthest behind and limits what is filled. At position
    // 200 with a row step of 4 and a lowest offset of -40, the result is 156.
    return position_ - rowStep_ + allBand_.lo;
}

// Smallest location that the callback finds among the planes. Planes that find nothing do not take
// part, and when none finds anything the result is 0, which is also a real location, so callers
// must test found before using it.
template <class Get>
std::int32_t CRasterInputStore::MinOver(int plane, int& found, Get get) const {
    found = 0;
    std::int32_t best = 0;
    ForPlanes(plane, [&](int p) {
        int f = 0;
        const std::int32_t v = get(*Lines(p), f);
        if (f != 0 && (found == 0 || v < best)) {
            best = v;
            found = 1;
        }
    });
    return best;
}

std::int32_t CRasterInputStore::GetFirstDataPgLoc(int plane, int& found) const {
    if (IsPlane(plane)) return Lines(plane)->GetFirstDataPgLoc(found);
    return MinOver(plane, found, [](const CLineTracker& t, int& f) { return t.GetFirstDataPgLoc(f); });
}

std::int32_t CRasterInputStore::GetFirstDataPgLocAny(int& found) const {
    return GetFirstDataPgLoc(profile_.planeAll, found);
}

std::int32_t CRasterInputStore::GetFirstUnsweptPgLoc(int plane, int& found) const {
    return MinOver(plane, found, [](const CLineTracker& t, int& f) { return t.GetFirstUnsweptPgLoc(f); });
}

std::int32_t CRasterInputStore::GetDataAtOrAfter(int plane, std::int32_t pgLoc, int& found) const {
    return MinOver(plane, found, [pgLoc](const CLineTracker& t, int& f) { return t.GetDataAtOrAfter(pgLoc, f); });
}

std::int32_t CRasterInputStore::GetRunEnd(int plane, std::int32_t pgLoc) const {
    if (IsPlane(plane)) {
        ZASSERT(Lines(plane)->GetRunCount() != 0, 0, "Doh!");
        int found = 0;
        return Lines(plane)->GetRunEnd(pgLoc, found);
    }
    // A group's run lasts as long as its longest member: ends at 130 and 150 give 150. If no plane
    // has a run there, the given location itself is returned after the assertion.
    bool any = false;
    std::int32_t best = pgLoc;
    ForPlanes(plane, [&](int p) {
        int f = 0;
        const std::int32_t v = Lines(p)->GetRunEnd(pgLoc, f);
        if (f != 0 && (!any || v > best)) {
            best = v;
            any = true;
        }
    });
    ZASSERT(any, 0, "There should be some valid color data somewhere!");
    return best;
}

// Only black and the two groups can be asked about; a single colour plane asserts and gives 0.
// FindBlankAfter hands its plane to this method, so the same limit applies to its callers.
int CRasterInputStore::HasLineAt(int plane, std::int32_t pgLoc) const {
    if (plane != 0 && plane != profile_.planeAll && plane != profile_.planeAllColour) {
        ZASSERT(false, 0, "what plane do you want??");
        return 0;
    }
    int has = 0;
    ForPlanes(plane, [&](int p) { has = has != 0 ? has : Lines(p)->HasRunStartingAt(pgLoc); });
    return has;
}

// One plane of a group covering the range is enough; the planes need not all cover it.
int CRasterInputStore::IsRangeCovered(const LineRange& range) const {
    int covered = 0;
    ForPlanes(range.plane, [&](int p) { covered = covered != 0 ? covered : Lines(p)->IsCovered(range); });
    return covered;
}

int CRasterInputStore::IsBlankCombined(int blankId, const LineRange& range) const {
    if (blankId == BlankAll) return allBlank_->IsBlankInMembers(range);
    if (blankId == BlankColor) return colourBlank_->IsBlankInMembers(range);
    ZASSERT(false, 0, "Invalid blank plane");
    return 1;
}

std::int32_t CRasterInputStore::GetDataEndBeforeBlank(int plane) const {
    int reached = 0;
    return Blanks(BlankIdOfPlane(plane))->GetDataEndBeforeBlank(lookAheadLimit_, reached);
}

std::int32_t CRasterInputStore::GetBlankRunStart(std::int32_t pgLoc) const {
    const CBlankElement* run = Blanks(BlankAll)->FindRunBefore(pgLoc);
    return run != nullptr ? run->firstPgLoc : kNoData;
}

std::int32_t CRasterInputStore::FindBlankAfter(int plane, int blankId, std::int32_t minLength, std::int32_t pgLoc,
                                               int& found, int nozzle) const {
    // At or above the top of the page the location itself is the answer, before the blank id is
    // even checked.
    if (pgLoc <= 0) {
        found = 1;
        return pgLoc;
    }
    const CBlankTracker* tracker = GetBlankTracker(blankId);
    if (tracker == nullptr) {
        ZASSERT(false, 0, "invalid BlankPlaneId");
        found = 0;
        return kNoData;
    }
    // Nozzle 0 means that no nozzle location is handed to the tracker. Any other number is turned
    // into the page location under that nozzle of plane 0.
    std::optional<std::int32_t> after;
    if (nozzle != 0) after = GetNozzlePgLoc(nozzle, 0);
    return tracker->FindBlankAfter(pgLoc, minLength, after, [&](std::int32_t x) { return HasLineAt(plane, x); },
                                   found);
}

int CRasterInputStore::FindBlankWindow(LineRange& window, std::int32_t minLength, std::int32_t minGap,
                                       std::int32_t rows, int blankId, int clipId) const {
    // Each early way out empties the caller's window, so a stale window cannot be mistaken for a
    // result.
    auto fail = [&window] {
        window.Clear();
        return 0;
    };
    const CBlankTracker* tracker = GetBlankTracker(blankId);
    if (tracker == nullptr) {
        ZASSERT(false, 0, "invalid BlankPlaneId");
        return fail();
    }
    if (clipId == BlankK || clipId == BlankColor) {
        // The other pens must be blank over the window too.
        const int clipPlane = clipId == BlankK ? 0 : profile_.planeAllColour;
        // The run starts out empty, with its last location before its first, so a clip that finds
        // nothing ends in the failure below.
        LineRange run{window.plane, 0, -1, window.step};
        Blanks(clipId)->ClipWindow(LineRange{static_cast<std::uint8_t>(clipPlane), window.first, window.first + rows, 1},
                                   run);
        if (run.IsEmpty()) return fail();
        // For all planes, a run that does not begin at location 0 must start more than the minimum
        // length above the window. With a minimum of 50 and a window at 400, a run from 360 fails
        // and one from 340 passes.
        if (blankId == BlankAll && run.first != 0 && window.first - run.first <= minLength) return fail();
        if (run.first > window.first || run.last < window.first) return fail();
        // The window may not outgrow the other pens' blank run: from 400 with the run ending at
        // 449 at most 50 rows remain. The cut is left out only after the page end, when the run
        // reaches close enough to the position.
        if (run.last + GetPgLocsPerIR(clipPlane) < position_ || endOfPage_ == 0) {
            rows = std::min(rows, run.last - window.first + 1);
        }
    } else {
        ZASSERT(clipId == 8 || clipId == planes_ + 2, 0, "invalid BlankPlaneId");
    }
    if (rows <= 0) return fail();
    return tracker->FindBlankWindow(window, minLength, minGap, rows, endOfPage_, rowStep_ + position_ - 1);
}

int CRasterInputStore::HasDataOutsideWindows(std::span<const LineRange> windows, std::int32_t margin) const {
    // The windows are joined into one span, widened by the margin at both ends, and each plane is
    // checked for data in the parts its own window leaves open. Windows 100 to 199 and 140 to 239
    // with a margin of 10 span 90 to 249, so at a step of 1 the first plane is checked over 90 to
    // 99 and 200 to 249. The sums are 64-bit so that the margin cannot overflow them.
    const int count = std::min<int>(planes_, static_cast<int>(windows.size()));
    std::int64_t lo = std::numeric_limits<std::int64_t>::max();
    std::int64_t hi = std::numeric_limits<std::int64_t>::min();
    for (int p = 0; p < count; ++p) {
        const LineRange& w = windows[static_cast<std::size_t>(p)];
        if (w.IsEmpty()) continue;
        lo = std::min<std::int64_t>(lo, std::int64_t{w.first} - margin);
        hi = std::max<std::int64_t>(hi, std::int64_t{w.last} + margin);
    }
    if (lo > hi) {
        ZASSERT(false, 0, "one plane must have data");
        return 0;
    }
    // An empty stretch holds no rows: it is not asked about.
    auto dataIn = [&](int p, std::int64_t first, std::int64_t last, std::int32_t step) {
        if (last < first) return false;
        return OwnBlanks(p)->IsBlank(LineRange{static_cast<std::uint8_t>(p), ClampToPgLoc(first), ClampToPgLoc(last),
                                               step}) == 0;
    };
    for (int p = 0; p < count; ++p) {
        const LineRange& w = windows[static_cast<std::size_t>(p)];
        // A plane without a window prints nothing in this pass, so any data of its own within the
        // whole span counts.
        if (w.IsEmpty()) {
            if (dataIn(p, lo, hi, w.step)) return 1;
            continue;
        }
        if (dataIn(p, lo, std::int64_t{w.first} - 1, w.step)) return 1;
        if (dataIn(p, std::int64_t{w.last} + w.step, hi, w.step)) return 1;
    }
    return 0;
}

std::int32_t CRasterInputStore::GetBufferedDistance() const {
    ZASSERT(rowStep_ > 0 && position_ % rowStep_ == 0, 0, "Doh!");
    // The distance runs back to whichever lies furthest up, the last printed location or the first
    // data of a plane, both ends included. At position 200, a last print at 100 gives 101, and
    // data from 80 raises it to 121. Before anything has printed it starts from the position
    // itself.
    std::int32_t distance = HasPrinted() != 0 ? position_ - lastPrintedPgLoc_ + 1 : position_;
    for (int p = 0; p < planes_; ++p) {
        int found = 0;
        const std::int32_t first = Lines(p)->GetFirstDataPgLoc(found);
        if (found != 0) distance = std::max(distance, position_ - first + 1);
    }
    return distance;
}

int CRasterInputStore::ContainsPageEnd(const LineRange& range) const {
    return range.first >= 0 && range.last >= 0 && range.first <= lastUsablePgLoc_ && lastUsablePgLoc_ <= range.last
               ? 1
               : 0;
}

// The mark only moves down the page; an earlier location reported later leaves it alone, so the
// buffered distance is not measured from an outdated place.
void CRasterInputStore::SetLastPrintedPgLoc(std::int32_t pgLoc) { lastPrintedPgLoc_ = std::max(lastPrintedPgLoc_, pgLoc); }

void CRasterInputStore::SetPlaneRange(int plane, std::int32_t first, std::int32_t last, std::int32_t step) {
    if (plane == profile_.planeAllColour) ZASSERT(false, 0, "doh!");
    if (!IsPlane(plane) && plane != profile_.planeAllColour) {
        ZASSERT(false, 0, "");
        return;
    }
    ForPlanes(plane, [&](int p) { Lines(p)->SetRange(static_cast<std::uint8_t>(p), first, last, step); });
}

LineRange CRasterInputStore::GetPlaneRange(int plane) const {
    if (IsPlane(plane)) return Lines(plane)->GetRange();
    if (plane == profile_.planeAllColour && planes_ > 1) {
        ZASSERT(false, 0, "doh!");
        return Lines(1)->GetRange();
    }
    ZASSERT(false, 0, "");
    return LineRange::Default(profile_);
}

void CRasterInputStore::AddPass(const LineRange& range, int division) {
    if (!IsPlane(range.plane)) {
        ZASSERT(false, 0, "what plane do you want??");
        return;
    }
    Lines(range.plane)->AddPass(range, static_cast<std::uint8_t>(division));
}

void CRasterInputStore::TakeBackPass(const LineRange& range) {
    if (!IsPlane(range.plane)) {
        ZASSERT(false, 0, "what plane do you want??");
        return;
    }
    Lines(range.plane)->TakeBackPass(range);
}

void CRasterInputStore::MarkSwept(const LineRange& in, LineRange& out, int passes) {
    // The result starts as an empty range, so a plane that is unknown or has no store info reports
    // nothing swept.
    out = LineRange{in.plane, 0, -1, in.step};
    if (IsPlane(in.plane) && present_[in.plane] != 0) Lines(in.plane)->MarkSwept(in, out, passes);
}

int CRasterInputStore::GetDivisionForRange(const LineRange& range, int passesPerRow) const {
    if (!IsPlane(range.plane)) {
        ZASSERT(false, 0, "what plane do you want??");
        return 0;
    }
    return Lines(range.plane)->GetMaskRow(range, passesPerRow, storeValue_);
}

// Brings the windows of one pass to a common division, that of the window printed most, and
// returns it. With passes 2 and 1 and divisions 1 and 3, the first window leads and the second is
// changed to 1. The count is cut to the shorter of the two spans.
int CRasterInputStore::SetDivision(int count, std::span<const LineRange> ranges, std::span<const int> divisions) {
    count = std::min({count, static_cast<int>(ranges.size()), static_cast<int>(divisions.size())});
    // Passes of the window's first run and whether it was moved; a window
    // without a run counts as unprinted.
    auto firstRun = [this](const LineRange& r) {
        const CLineTrackerElement* run = Lines(r.plane)->FindFirstInRange(r);
        return std::pair<int, bool>{run != nullptr ? run->passes : 0, run != nullptr && run->moved != 0};
    };
    // The leader is the window printed most (a moved run wins a tie); planes
    // with a single division have nothing to match.
    int leader = -1;
    int leaderPasses = 0;
    for (int i = 0; i < count; ++i) {
        const LineRange& r = ranges[static_cast<std::size_t>(i)];
        if (!IsPlane(r.plane) || Lines(r.plane)->GetDivisions() == 1) continue;
        const auto [passes, moved] = firstRun(r);
        // Among equals without a moved run the earliest window stays leader.
        if (leader < 0 || passes > leaderPasses || (passes == leaderPasses && moved)) {
            leader = i;
            leaderPasses = passes;
        }
    }
    // Nobody to follow: the windows keep what they have.
    if (leader < 0) return count > 0 ? divisions[0] : 0;
    const int division = divisions[static_cast<std::size_t>(leader)];
    // This check runs over all windows before any is changed, so when the divisions are kept no
    // window has been altered.
    if (profile_.store.equalDivisionsKept) {
        for (int i = 0; i < count; ++i) {
            const LineRange& r = ranges[static_cast<std::size_t>(i)];
            if (i == leader || divisions[static_cast<std::size_t>(i)] == division || !IsPlane(r.plane)) continue;
            if (Lines(r.plane)->GetDivisions() != 1 && firstRun(r).first == leaderPasses) {
                ZASSERT(false, 0, "If they're equal in count they should be equal in divisions");
                return kDivisionsKept;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        const LineRange& r = ranges[static_cast<std::size_t>(i)];
        if (i == leader || divisions[static_cast<std::size_t>(i)] == division || !IsPlane(r.plane)) continue;
        CLineTracker* tracker = Lines(r.plane);
        if (tracker->GetDivisions() == 1) continue;
        const auto [passes, moved] = firstRun(r);
        // Number of passes a run carries after a single sweep: a plane step of 4 with a range step
        // of 2 gives 2. It is at least 1, also when the range step is not positive.
        const int firstSweep = r.step > 0 ? std::max(1, tracker->GetPgLocsPerIR() / r.step) : 1;
        ZASSERT(passes == firstSweep || (passes == 0 && moved), 0,
                "Can't change division unless this is the first sweep");
        tracker->SetDivisionInRange(r, static_cast<std::uint8_t>(division));
    }
    return division;
}

void CRasterInputStore::ScalePasses(const LineRange& range, int multiplier, int divisor, int addend) {
    // Pass counts are rescaled per plane or over the colour planes only.
    if (range.plane == profile_.planeAll) {
        ZASSERT(false, 0, "what plane do you want??");
        return;
    }
    // The range is rebuilt for each member, because the caller's may carry the group id where a
    // tracker expects its own plane number.
    ForPlanes(range.plane, [&](int p) {
        Lines(p)->ScalePasses(LineRange{static_cast<std::uint8_t>(p), range.first, range.last, range.step}, multiplier,
                              divisor, addend);
    });
}

// Every plane moves by the same distance, so differences set through SetAdvanceCounters are
// preserved.
void CRasterInputStore::Advance(std::int32_t pgLocs) {
    for (int p = 0; p < planes_; ++p) advanceCounters_[static_cast<std::size_t>(p)] += pgLocs;
}

std::int32_t CRasterInputStore::GetAdvanceCounter(int plane) const {
    if (IsPlane(plane)) return advanceCounters_[static_cast<std::size_t>(plane)];
    ZASSERT(false, 0, "doh!");
    return plane == profile_.planeAllColour ? advanceCounters_[1] : 0;
}

void CRasterInputStore::SetAdvanceCounters(std::span<const std::int32_t> counters) {
    const std::size_t n = std::min(counters.size(), static_cast<std::size_t>(planes_));
    std::copy_n(counters.begin(), n, advanceCounters_.begin());
}

std::int32_t CRasterInputStore::GetNozzlePgLoc(int nozzle, int plane) const {
    // The colour group is answered by plane 1. Nozzles count from 1, so nozzle 1 sits at the
    // advance counter itself: a native 1200 over a nozzle pitch of 600 gives 2 locations per
    // nozzle, and with the counter at 100 nozzle 11 is at 120. Without a pitch every nozzle falls
    // on the counter.
    const int p = plane == profile_.planeAllColour ? 1 : plane;
    if (!IsPlane(p)) {
        ZASSERT(false, 0, "what plane do you want??");
        return 0;
    }
    const int npi = config_ != nullptr ? config_->GetPlaneNpi(p) : 0;
    ZASSERT(npi > 0, 0, "plane has no nozzle pitch");
    const std::int32_t pitch = npi > 0 ? nativeRes_ / npi : 0;
    return advanceCounters_[static_cast<std::size_t>(p)] + (nozzle - 1) * pitch;
}
