/*
 * Describes a 52-byte settings block field by field and loads the print mode's copy of it. The
 * table supplies the defaults of each new block, and the descriptor keeps a view of the stored
 * record that is later copied over such a block. Code elsewhere reads the bytes by fixed offsets,
 * so a field moved in the table must be moved there too.
 */
#include "zemvi_encap/swath_mgr/swathcut/quo.h"

#include <cstdio>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

namespace {

// The low 28 bits: upper limit of the three colour masks and default of the first, so a mask using
// one of the top four bits is out of range.
constexpr std::int32_t kColourMask = 0x0FFFFFFF;

// name, kind, element size, display format, offset, default, minimum, maximum, count
constexpr FieldDescription kQuoFields[] = {
    {"MediaBlackCapable", 0, 2, 0, 0, 1, 0, 1, 1},
    {"MergeKIntoRGB", 0, 2, 0, 2, 0, 0, 1, 1},
    {"MergeKIntoRGBDuplexSide1", 0, 2, 0, 4, 0, 0, 1, 1},
    {"MergeKIntoRGBDuplexSide2", 0, 2, 0, 6, 0, 0, 1, 1},
    {"FortifyBlack", 0, 2, 0, 8, 0, 0, 1, 1},
    {"FortifyBlackDuplexSide1", 0, 2, 0, 10, 0, 0, 1, 1},
    {"FortifyBlackDuplexSide2", 0, 2, 0, 12, 0, 0, 1, 1},
    {"FortPercentage", 0, 1, 0, 14, 100, 0, 200, 1},
    {"KDepletionSlope", 0, 1, 0, 15, 100, 0, 200, 1},
    {"SimplexColorMapPercentage", 0, 1, 0, 16, 100, 0, 200, 1},
    {"DuplexSide1ColorMapPercentage", 0, 1, 0, 17, 100, 0, 200, 1},
    {"DuplexSide2ColorMapPercentage", 0, 1, 0, 18, 100, 0, 200, 1},
    {"KMergeExpandValue", 0, 1, 0, 19, 1, 0, 15, 1},
    {"KMergeExpandValueDuplex", 0, 1, 0, 20, 1, 0, 15, 1},
    {"KFortVerticalEdge", 0, 1, 0, 21, 1, 0, 2, 1},
    {"KFortHorizontalEdge", 0, 1, 0, 22, 1, 0, 2, 1},
    {"KFortCFortifyLevel", 0, 1, 0, 23, 1, 0, 15, 1},
    {"KFortMFortifyLevel", 0, 1, 0, 24, 1, 0, 15, 1},
    {"KFortYFortifyLevel", 0, 1, 0, 25, 1, 0, 15, 1},
    {"KDepletionPercent", 0, 1, 0, 26, 0, 0, 200, 1},
    {"KDepletionPercentDuplexSide1", 0, 1, 0, 27, 0, 0, 200, 1},
    {"KDepletionPercentDuplexSide2", 0, 1, 0, 28, 0, 0, 200, 1},
    {"DropVolumeSlope", 0, 1, 0, 29, 55, 0, 200, 1},
    {"DropVolumeSlope2", 0, 1, 0, 30, 55, 0, 200, 1},
    {"DropVolumeSlope3", 0, 1, 0, 31, 55, 0, 200, 1},
    {"DropVolumeSlopeColors", 0, 4, 3, 32, kColourMask, 0, kColourMask, 1},
    {"DropVolumeSlope2Colors", 0, 4, 3, 36, 0, 0, kColourMask, 1},
    {"DropVolumeSlope3Colors", 0, 4, 3, 40, 0, 0, kColourMask, 1},
    {"BlackIDBitFillPercent", 2, 1, 0, 44, 100, 0, 200, 4},
    {"ColorIDBitFillPercent", 2, 1, 0, 48, 100, 0, 200, 4},
};

}  // namespace

std::span<const FieldDescription> QuoFieldTable() { return kQuoFields; }

// The last field starts at byte 48 and has four one-byte elements, so the table reaches exactly to
// the end of the 52 bytes.
QuoBlock::QuoBlock() { CResourceDescriptor::FillDefaults(QuoFieldTable(), Bytes()); }

CQuoDescriptor::CQuoDescriptor(const char* name, DatFileSet* datFiles) : CResourceDescriptor(name, datFiles) {
    // Whatever it is called, the block is read as the print mode's own.
    SetBaseName("sorvalen");
    const DatabaseProfile* db = Database();
    // A database that keys its resources by name is asked for the base name followed by _Quo, cut
    // to the name buffer if too long; otherwise the resource type and number 1 select the record.
    if (db != nullptr && db->resourcesByName) {
        char resource[kNameLength];
        std::snprintf(resource, sizeof resource, "%s_Quo", BaseName());
        block_ = Load(resource, 1);
    } else {
        block_ = Load(ResourceType::Quo, 1);
    }
    // A record shorter than the full block counts as none at all, so a partly filled block is
    // never handed out.
    if (!block_.Has(0, QuoBlock::kSize)) block_ = {};
    ZASSERT(!block_.Empty(), 0, "Couldn't load Selected Resource");
}

bool CQuoDescriptor::GetBlock(QuoBlock& out) const {
    ZASSERT(!block_.Empty(), 0, "Doh!");
    return !block_.Empty() && out.CopyFrom(block_, QuoBlock::kSize);
}
