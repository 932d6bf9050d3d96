#include "dalmor/DalmorElements.h"

#include <memory>
#include <vector>

#include "dalmor/CPrintCmyPhotoElement.h"
#include "dalmor/CPrintKCmyElement.h"
#include "dalmor/CPrintKCmyPhotoElement.h"
#include "dalmor/CPrintKModElement.h"
#include "dalmor/CPrintKPhotoElement.h"
#include "dalmor/CPrintSinglePenElement.h"
#include "zemvi_encap/swath_mgr/swathcut/advmodix.h"
#include "zemvi_encap/swath_mgr/swathcut/advuntil.h"
#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/setmodix.h"
#include "zemvi_encap/swath_mgr/swathcut/transitn.h"

namespace {

enum DalmorElementType : int {
    AdvanceUntil = 0, Advance = 1, AdvanceMod = 2, PrintK = 5, PrintKMod = 6, PrintColour = 7, PrintPhoto = 8,
    PrintKCmy = 9, PrintKPhoto = 10, PrintCmyPhoto = 11, PrintKCmyPhoto = 12, SetModIndex = 13,
    AdvanceModIndex = 14, Unrecognised = 15,
};

// The advance-until never takes this black nozzle past the page's last
// usable row, so the last rows still come under the windows.
constexpr std::int32_t kLastNozzleOnPage = 258;

// The trailer: shingle types of the black, colour and photo groups, then the
// carriage speed and direction.
enum TrailerWord : std::size_t { BlackSelector = 0, ColourSelector = 1, PhotoSelector = 2, Speed = 3, Direction = 4 };

using Trailer = std::array<std::int32_t, 6>;

bool Refused(ElementBuild& out) {
    out = ElementBuild{false, nullptr};
    return true;
}

template <typename T>
bool IfUsable(std::unique_ptr<T> element, ElementBuild& out) {
    if (!element->Usable()) return Refused(out);
    out = ElementBuild{true, std::move(element)};
    return true;
}

DalmorPrintSetup SetupOf(const ElementParams& p, const Trailer& e, int capWord) {
    return DalmorPrintSetup{.mode = p.P(1), .carriageSpeed = e[Speed], .direction = e[Direction],
                            .returnSpeedCap = p.P(capWord)};
}

bool BuildPrint(int type, const ElementParams& p, const Trailer& e, const CPrintModeConfig* config,
                ElementBuild& out) {
    // A lone pen group or the first of several reads from P2, the second
    // from P9, the third from P16.
    const PenGroupSpec black = ReadPenGroup(p, 2, e[BlackSelector]);
    switch (type) {
    case PrintK:
    case PrintColour:
    case PrintPhoto: {
        const DalmorPenGroup group = type == PrintK        ? DalmorPenGroup::Black
                                     : type == PrintColour ? DalmorPenGroup::Colour
                                                           : DalmorPenGroup::Photo;
        const std::size_t word = type == PrintK ? BlackSelector : type == PrintColour ? ColourSelector : PhotoSelector;
        const PenGroupSpec alone = ReadPenGroup(p, 2, e[word]);
        return IfUsable(std::make_unique<CPrintSinglePenElement>(group, SetupOf(p, e, 9), alone, config), out);
    }
    case PrintKCmy: {
        const PenGroupSpec colour = ReadPenGroup(p, 9, e[ColourSelector]);
        return IfUsable(std::make_unique<CPrintKCmyElement>(SetupOf(p, e, 16), black, colour, config), out);
    }
    case PrintKPhoto: {
        const PenGroupSpec photo = ReadPenGroup(p, 9, e[PhotoSelector]);
        return IfUsable(std::make_unique<CPrintKPhotoElement>(SetupOf(p, e, 16), black, photo, config), out);
    }
    case PrintCmyPhoto: {
        const PenGroupSpec colour = ReadPenGroup(p, 2, e[ColourSelector]);
        const PenGroupSpec photo = ReadPenGroup(p, 9, e[PhotoSelector]);
        return IfUsable(std::make_unique<CPrintCmyPhotoElement>(SetupOf(p, e, 16), colour, photo, config), out);
    }
    default: {
        const PenGroupSpec colour = ReadPenGroup(p, 9, e[ColourSelector]);
        const PenGroupSpec photo = ReadPenGroup(p, 16, e[PhotoSelector]);
        return IfUsable(std::make_unique<CPrintKCmyPhotoElement>(SetupOf(p, e, 23), black, colour, photo, config),
                        out);
    }
    }
}

// P1 first and P2 last nozzle, P3 mode, P4 firing resolution; P8 shift
// entries from P5 on, at least one and at most eight, in a table as long as
// the machine's other tables.
bool BuildKMod(const ElementParams& p, const Trailer& e, CModIndex& modIndex, const CPrintModeConfig* config,
               ElementBuild& out) {
    const std::int32_t count = p.P(8);
    if (count < 1 || count > static_cast<std::int32_t>(CPrintKModElement::kMaxShifts) || 4 + count >= p.wordsUsed) {
        ZASSERT(false, 0, "Too many shift entries");
        return Refused(out);
    }
    std::vector<std::int32_t> shifts;
    for (int i = 0; i < count; ++i) shifts.push_back(p.P(5 + i));
    const std::uint32_t modulus = modIndex.GetModulus();
    if (modulus != 0 && modulus != static_cast<std::uint32_t>(count)) return Refused(out);
    modIndex.Configure(static_cast<std::uint32_t>(count));
    return IfUsable(std::make_unique<CPrintKModElement>(&modIndex, shifts, p.P(3), p.P(1), p.P(2), p.P(4),
                                                        e[BlackSelector], e[Speed], e[Direction], config),
                    out);
}

// The advances count rows of the black pen where a record gives no rows per
// inch, and never change the modifier: the record is handed on with those
// words filled in.
bool BuildAdvance(int type, const ElementParams& p, const Trailer& e, const TransitionBuildParams& build,
                  const CPrintModeConfig& config, ElementBuild& out) {
    const int rateWord = type == Advance ? 2 : 3 + p.P(2);
    if (type == AdvanceMod && (p.P(2) < 0 || rateWord >= p.wordsUsed)) return false;
    const bool modifierFlag = type == Advance && p.P(3) != 0;
    if (p.P(rateWord) != 0 && !modifierFlag) return false;
    ElementParams own = p;
    if (p.P(rateWord) == 0) {
        if (config.GetBlackNpi() == 0) return Refused(out);
        own.words[static_cast<std::size_t>(rateWord)] = config.GetBlackNpi();
    }
    if (type == Advance) own.words[3] = 0;
    out = BuildElement(type, own, e, build);
    return true;
}

}  // namespace

bool BuildDalmorElement(int type, const ElementParams& params, const Trailer& trailer,
                        const TransitionBuildParams& build, ElementBuild& out) {
    const CPrintModeConfig* config = build.abstraction != nullptr ? build.abstraction->GetConfig() : nullptr;
    if (config == nullptr || build.modIndex == nullptr) return Refused(out);
    switch (type) {
    case AdvanceUntil: {
        // The window search steps by the granularity.
        const bool granularity = params.P(7) >= 1 && params.P(7) <= 4;
        ZASSERT(granularity, 0, "Unseen vaules!");
        if (!granularity) return Refused(out);
        std::array<std::int32_t, 7> p{};
        for (int k = 1; k <= 7; ++k) p[static_cast<std::size_t>(k - 1)] = params.P(k);
        out = ElementBuild{true, std::make_unique<CAdvanceUntilElement>(p, kLastNozzleOnPage)};
        return true;
    }
    case Advance:
    case AdvanceMod: return BuildAdvance(type, params, trailer, build, *config, out);
    case PrintKMod: return BuildKMod(params, trailer, *build.modIndex, config, out);
    case SetModIndex:
        out = ElementBuild{true, std::make_unique<CSetModIndexElement>(build.modIndex, params.P(1))};
        return true;
    case AdvanceModIndex:
        out = ElementBuild{true, std::make_unique<CAdvanceModIndexElement>(build.modIndex, params.P(1))};
        return true;
    case Unrecognised:
        // A defined type with no element: its record still carries a status.
        ZASSERT(false, 0, "Unknown Transition Sequence Element Type");
        out = ElementBuild{true, nullptr};
        return true;
    default:
        if (type >= PrintK && type <= PrintKCmyPhoto) return BuildPrint(type, params, trailer, config, out);
        if (type > Unrecognised) {
            ZASSERT(false, 0, "Unknown Transition Sequence Element Type");
            return Refused(out);
        }
        return false;
    }
}
