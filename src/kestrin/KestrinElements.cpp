#include "kestrin/KestrinElements.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "kestrin/CKestrinPrintKColorElement.h"
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/transitn.h"

namespace {

enum KestrinElementType : int {
    Advance = 1, PrintK = 5, PrintColor1 = 6, PrintColor3 = 8, PrintKColor1 = 9, PrintKColor3 = 11,
};

// The trailer: shingle types of the black group and colour groups 1 to 3,
// then the carriage speed and direction.
enum TrailerWord : std::size_t { BlackSelector = 0, FirstColourSelector = 1, Speed = 4, Direction = 5 };

using Trailer = std::array<std::int32_t, 6>;

// A group's seven words from Pk on, with its colour mask from `maskWord` (0:
// none).  Words past the 25 parameters read 0: the caps of types 8 and 11
// and the words of type 11's third colour group lie there, so that group can
// name only planes that are not installed (on an installed one its firing
// resolution 0 refuses the element).
PenGroupSpec Group(const ElementParams& p, std::int32_t selector, int maskWord, int k) {
    PenGroupSpec g = ReadPenGroup(p, k, selector);
    g.colourMask = maskWord > 0 ? p.P(maskWord) : 0;
    return g;
}

template <typename T>
bool IfUsable(std::unique_ptr<T> element, ElementBuild& out) {
    const bool usable = element->Usable();
    out = usable ? ElementBuild{true, std::move(element)} : ElementBuild{false, nullptr};
    return true;
}

// Type 5: P1 mode, P2..P8 black, P9 cap.  Types 6 to 8: P1, then per colour
// group its mask and seven words, then the cap.  Type 9: P1, P2 the colour
// mask, P3..P9 black, P10..P16 colour, P17 cap.  Types 10 and 11: P1, P2..P8
// black, then the colour groups, then the cap.
bool BuildPrint(int type, const ElementParams& p, const Trailer& e, const CPrintModeConfig* config,
                ElementBuild& out) {
    const bool black = type == PrintK || type >= PrintKColor1;
    const int colourGroups = type == PrintK ? 0 : type <= PrintColor3 ? type - PrintColor1 + 1 : type - PrintKColor1 + 1;
    const int colourStart = type <= PrintColor3 ? 2 : 9;
    std::vector<PenGroupSpec> colour;
    for (int g = 0; g < colourGroups; ++g) {
        // Type 9 keeps its one mask in P2, ahead of the black group.
        const int at = colourStart + 8 * g;
        colour.push_back(Group(p, e[FirstColourSelector + static_cast<std::size_t>(g)],
                               type == PrintKColor1 ? 2 : at, at + 1));
    }
    const int cap = type == PrintK ? 9 : colourStart + 8 * colourGroups;
    const KestrinPrintSetup setup{.mode = p.P(1), .carriageSpeed = e[Speed], .direction = e[Direction],
                                  .returnSpeedCap = p.P(cap)};
    const PenGroupSpec blackGroup = Group(p, e[BlackSelector], 0, type == PrintKColor1 ? 3 : 2);
    if (type == PrintK) return IfUsable(std::make_unique<CKestrinPrintKElement>(setup, blackGroup, config), out);
    if (!black) return IfUsable(std::make_unique<CKestrinPrintColorElement>(setup, colour, config), out);
    return IfUsable(std::make_unique<CKestrinPrintKColorElement>(setup, blackGroup, colour, config), out);
}

}  // namespace

bool BuildKestrinElement(int type, const ElementParams& params, const Trailer& trailer,
                         const TransitionBuildParams& build, ElementBuild& out) {
    const CPrintModeConfig* config = build.abstraction != nullptr ? build.abstraction->GetConfig() : nullptr;
    if (config == nullptr) {
        out = ElementBuild{false, nullptr};
        return true;
    }
    if (type >= PrintK && type <= PrintKColor3) return BuildPrint(type, params, trailer, config, out);
    if (type == Advance && params.P(3) != 0) {
        // Rows and rows per inch only: the word after them is no modifier flag.
        ElementParams own = params;
        own.words[3] = 0;
        out = BuildElement(type, own, trailer, build);
        return true;
    }
    return false;
}
