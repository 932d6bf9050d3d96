/*
 * Loads a print mode's Transition records once, in the constructor, and decodes them on demand.
 * GetStateSequenceElement reads the fixed header and can be repeated, while
 * GetNextTransitionElement moves that id's cursor through the elements behind the header. Each id
 * has its own cursor, so reads of different ids may be mixed freely.
 */
#include "zemvi_encap/swath_mgr/swathcut/pmodemd.h"

#include <algorithm>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

PenGroupSpec ReadPenGroup(const ElementParams& p, int k, std::int32_t selector) {
    PenGroupSpec g;
    g.shingleType = selector;
    g.firstNozzle = p.P(k);
    g.lastNozzle = p.P(k + 1);
    g.firingResolution = p.P(k + 2);
    g.overlapRows = p.P(k + 3);
    g.maskValue = p.P(k + 4);
    g.shinglerPass = p.P(k + 5);
    g.partitions = p.P(k + 6);
    return g;
}

// There is at least one slot, and slot 0 stays empty because ids start at 1. If the resource name
// does not fit, all records stay empty and every read answers kReadFault.
PMM::PMM(const char* name, DatFileSet* datFiles, const MachineRules& rules)
    : CResourceDescriptor(name, datFiles),
      rules_(rules),
      records_(static_cast<std::size_t>(std::max(rules.transitionSlots, 1))),
      cursors_(records_.size(), 0) {
    const DatabaseProfile* db = Database();
    char resourceName[kNameLength] = {};
    if (db != nullptr && db->resourcesByName &&
        !ResourceNameFits(FormatResourceName(resourceName, "%s_Transition", "sorvalen"))) {
        return;
    }
    for (std::size_t id = 1; id < records_.size(); ++id) {
        const auto key = static_cast<std::uint32_t>(id);
        records_[id] = resourceName[0] != '\0' ? LoadRecord(resourceName, key) : LoadRecord(ResourceType::Transition, key);
    }
}

DbView PMM::Record(int id) const {
    if (id <= 0 || id >= static_cast<int>(records_.size())) return {};
    return records_[static_cast<std::size_t>(id)];
}

int PMM::GetStateSequenceElement(ElementParams& params, int id) {
    ZASSERT(id >= 0 && id < static_cast<int>(records_.size()), 0, "Invalid Transition");
    const DbView record = Record(id);
    ZASSERT(!record.Empty(), 0, "Missing transition resource");
    params.Clear();
    params.wordsUsed = std::min(rules_.elementParamWords, ElementParams::kMaxWords);
    if (!record.Has(0, TransitionHeaderLayout::kSize)) return kReadFault;
    const std::uint32_t n = record.U32(TransitionHeaderLayout::kConditionCount);
    ZASSERT(n <= TransitionHeaderLayout::kMaxConditionParams, 0, "Too many paramters for State Sequence Element");
    params.words[0] = static_cast<std::int32_t>(n);
    for (int k = 1; k <= TransitionHeaderLayout::kMaxConditionParams; ++k) {
        params.words[static_cast<std::size_t>(k)] =
            record.I32(TransitionHeaderLayout::kConditionParams + 4 * static_cast<std::size_t>(k - 1));
    }
    const std::uint32_t type = record.U32(TransitionHeaderLayout::kConditionType);
    // A larger value would turn negative as an int and could pass for kReadFault.
    return type > 0x7FFFFFFFu ? kReadFault : static_cast<int>(type);
}

int PMM::GetNextTransitionElement(ElementParams& params, int& status, ElementTrailer& trailer, int id) {
    ZASSERT(id >= 0 && id < static_cast<int>(records_.size()), 0, "Invalid Transition");
    const DbView record = Record(id);
    ZASSERT(!record.Empty(), 0, "Missing transition resource");
    params.Clear();
    params.wordsUsed = std::min(rules_.elementParamWords, ElementParams::kMaxWords);
    // Record answers empty for an id out of range, so this return also guards the cursor index
    // below.
    if (record.Empty()) return kReadFault;
    std::size_t& cursor = cursors_[static_cast<std::size_t>(id)];
    const DbView stream = record.From(TransitionHeaderLayout::kSize);
    if (!stream.Has(cursor, 12)) return kReadFault;
    const std::uint32_t type = stream.U32(cursor);
    const std::uint32_t statusWord = stream.U32(cursor + 4);
    const std::uint32_t n = stream.U32(cursor + 8);
    // Word 0 holds the count, so a block of 37 words has room for 36 parameters. This limit also
    // keeps the length computed below small.
    if (n >= static_cast<std::uint32_t>(params.wordsUsed) || type > 0x7FFFFFFFu || statusWord > 0x7FFFFFFFu) {
        return kReadFault;
    }
    const bool hasTrailer = static_cast<std::int64_t>(type) >= rules_.firstTrailerType &&
                            static_cast<std::int64_t>(type) <= rules_.lastTrailerType;
    const std::size_t trailerWords = hasTrailer ? static_cast<std::size_t>(rules_.trailerWords) : 0;
    // Type, status and count take 12 bytes. With two parameters and a six-word trailer the length
    // is 12 + 4 * 8 = 44: parameters at 12 and 16, trailer from 20.
    const std::size_t length = 12 + 4 * (static_cast<std::size_t>(n) + trailerWords);
    if (!stream.Has(cursor, length)) return kReadFault;
    status = static_cast<int>(statusWord);
    params.words[0] = static_cast<std::int32_t>(n);
    for (std::size_t k = 1; k <= n; ++k) params.words[k] = stream.I32(cursor + 8 + 4 * k);
    // These defaults stay for types without a trailer and for the entries a shorter trailer does
    // not reach. Words beyond the sixth are not stored but still count in the length.
    trailer = {rules_.selectorNone, rules_.selectorNone, rules_.selectorNone, rules_.selectorNone, 0, 3};
    for (std::size_t e = 0; e < trailerWords && e < trailer.size(); ++e) {
        trailer[e] = stream.I32(cursor + 12 + 4 * (static_cast<std::size_t>(n) + e));
    }
    // Moves only after a complete read, so a refused record is met again by the next call.
    cursor += length;
    return static_cast<int>(type);
}
