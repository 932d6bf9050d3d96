/*
 * Connects the shingler's service hooks to the firmware masker. FirmwareMaskerServices fills in
 * three functions: one generates a mask and packs it, one gives a packed mask's size, and one runs
 * the nozzle replacer over a pen's stored passes. All three describe the packing through the same
 * Format helper, so sizes and packed bytes agree for equal mask type, sub-sweeps and packing unit.
 */
#include "zemvi_encap/swath_mgr/swathcut/fwmsksvc.h"

#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/normrepl.h"

namespace {

// Narrows the callers' int values to the 16-bit fields of PackFormat; values must fit, as nothing
// is checked here.
PackFormat Format(int maskType, int subSweeps, int packingUnit) {
    return PackFormat{static_cast<std::uint16_t>(maskType), static_cast<std::uint16_t>(subSweeps),
                      static_cast<std::uint16_t>(packingUnit)};
}

// Rebuilds the masker's parameters from the record, generates the mask, checks its size and packs
// it. Any step that fails gives nullopt, so a caller never receives a partly filled mask.
std::optional<GeneratedMask> Generate(const GeneratedMaskRequest& request, MaskPacker pack) {
    FWGeneratedMaskDesc masker;
    const std::span<const std::uint8_t> record(request.parameterRecord.Data(), request.parameterRecord.Size());
    if (!masker.ReconstructParms(record, request.deadNozzleTables, static_cast<std::int16_t>(request.rowShift),
                                 request.maskerMemory)) {
        return std::nullopt;
    }
    const std::unique_ptr<CPrintMask> mask = masker.FWGenerateMask();
    if (mask == nullptr) return std::nullopt;
    // The pen mask record reads the packed mask with the level record's
    // geometry: a mask of another size would be read wrongly.
    if (mask->rows != request.rows || mask->allocatedColumns != request.columns) {
        AssertStub(false, 0, "generated mask does not match its level record", 0, "uber");
        return std::nullopt;
    }
    const MaskShape shape{mask->rows, mask->allocatedColumns};
    const PackFormat format = Format(request.maskType, request.subSweeps, request.packingUnit);
    std::unique_ptr<std::uint8_t[]> buffer;
    const std::size_t size = AllocPackedMask(shape, format, buffer);
    // Quantized codes are 0 and up: the bytes read the same unsigned.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(mask->Data()),
                                             std::size_t{shape.rows} * shape.columns);
    // The size is tested first, so the packer never runs on an empty buffer; a packer result of 0
    // also counts as failure.
    if (size == 0 || pack(data, shape, format, {buffer.get(), size}) == 0) return std::nullopt;
    GeneratedMask generated;
    generated.packed.assign(buffer.get(), buffer.get() + size);
    // The level count is capped at the size of pDropsPerPixel, so the copy cannot run past its
    // end.
    generated.levels.assign(masker.pDropsPerPixel.begin(),
                            masker.pDropsPerPixel.begin() +
                                std::min<std::ptrdiff_t>(masker.NumDropLevels,
                                                         static_cast<std::ptrdiff_t>(masker.pDropsPerPixel.size())));
    return generated;
}

std::uint32_t PackedSize(const MaskDescriptor& mask, int maskType, int subSweeps, int packingUnit) {
    return static_cast<std::uint32_t>(
        GetPackedMaskSize(MaskShape{mask.rows, mask.columns}, Format(maskType, subSweeps, packingUnit)));
}

// Works in three steps: describe every pass to the replacer, run it over all of them together,
// then store the masks it changed back in the request. Entry i of masks stands for pass i
// throughout, so a pass without a mask still gets its place, with size 0.
void ReplaceNozzles(NozzleReplacementRequest& request) {
    const PackFormat format = Format(request.maskType, request.subSweeps, request.packingUnit);
    std::vector<ReplacerMask> masks;
    masks.reserve(request.passes.size());
    for (const MaskDescriptor& pass : request.passes) {
        const std::size_t size = pass.packedMask != nullptr
                                     ? GetPackedMaskSize(MaskShape{pass.rows, pass.columns}, format)
                                     : 0;
        ReplacerMask& mask = masks.emplace_back();
        mask.rows = pass.rows;
        mask.columns = pass.columns;
        mask.packed = {pass.packedMask, size};
    }
    ReplacerParams params;
    params.phasePeriod = static_cast<std::uint16_t>(request.valueB);
    params.maskCount = static_cast<std::uint16_t>(request.passes.size());
    params.rowOffset = static_cast<std::uint16_t>(request.r24);
    params.period = static_cast<std::uint16_t>(request.r26);
    params.format = format;
    params.rowShift = static_cast<std::int16_t>(request.rowShift);
    params.maskerMemory = request.maskerMemory;
    // The replacer reads the entry's flags in place of the pen's, and the
    // pen's own flags word after them.
    DeadNozzleTable copy = *request.penTable;
    copy.secondFlags = request.penTable->flags;
    copy.flags = request.entryFlags;
    CNozzleReplacer().Run(masks, params, &copy);
    for (std::size_t i = 0; i < masks.size(); ++i) {
        // Passes with no repacked mask keep the packedMask pointer they came with.
        if (masks[i].repacked == nullptr) continue;
        MaskDescriptor& pass = request.passes[i];
        // The replacer's buffer dies with masks at the end of this function, so the bytes are
        // copied into the descriptor first; data() is taken after assign, which may move the
        // storage.
        pass.ownedMask.assign(masks[i].repacked.get(), masks[i].repacked.get() + masks[i].repackedSize);
        pass.packedMask = pass.ownedMask.data();
    }
}

}  // namespace

ShinglerServices FirmwareMaskerServices(MaskPacker packer) {
    ShinglerServices services;
    // The packer is captured by value, since the stored function outlives this call.
    services.generate = [packer](const GeneratedMaskRequest& request) { return Generate(request, packer); };
    services.packedSize = PackedSize;
    services.replaceNozzles = ReplaceNozzles;
    return services;
}
