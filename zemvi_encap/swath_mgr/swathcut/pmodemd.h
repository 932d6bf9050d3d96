// A print mode's Transition records: per transition id a condition (type and
// up to nine parameters) and a stream of element records, read one record at
// a time through a cursor per id that is never rewound.  Every read is checked
// against the record's own bytes; a read that would leave them, or a record
// that breaks a limit, answers kReadFault and the build is refused.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/descrptr.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pengroup.h"

// One record's parameters: word 0 the count, words 1.. the parameters; the
// words past the count are 0.
struct ElementParams {
    static constexpr int kMaxWords = 37;

    std::array<std::int32_t, kMaxWords> words{};
    int wordsUsed = kMaxWords;  // the module's block size

    std::int32_t Count() const { return words[0]; }
    // Parameter k (1-based); 0 outside the block.
    std::int32_t P(int k) const { return k >= 1 && k < wordsUsed ? words[static_cast<std::size_t>(k)] : 0; }
    void Clear() { words.fill(0); }
};

// The seven words of a pen group from parameter k on (first and last
// nozzle, firing resolution, overlap rows, mask value, shingler pass,
// partitions), printing with shingle selector `selector`.
PenGroupSpec ReadPenGroup(const ElementParams& p, int k, std::int32_t selector);

// E0..E3 shingle selectors of the black and colour pen groups, E4 carriage
// speed, E5 carriage direction.
using ElementTrailer = std::array<std::int32_t, 6>;

struct TransitionHeaderLayout {
    static constexpr std::size_t kSize = 48;
    static constexpr std::size_t kConditionType = 4;
    static constexpr std::size_t kConditionCount = 8;
    static constexpr std::size_t kConditionParams = 12;
    static constexpr int kMaxConditionParams = 9;
};

inline constexpr int kReadFault = -1;

enum ElementStatus : int { ElementContinue = 0, ElementYield = 1, Finished = 2 };

class PMM : public CResourceDescriptor {
public:
    // Modules that read by name take the records of "sorvalen_Transition".
    PMM(const char* name, DatFileSet* datFiles, const MachineRules& rules);

    bool HasRecord(int id) const { return !Record(id).Empty(); }
    int IdSlots() const { return rules_.transitionSlots; }

    // The condition type, params = {n, C1..C9}; kReadFault when the id has no
    // record or the header does not fit.  A count above nine still copies
    // nine parameters, as stored databases may rely on.
    int GetStateSequenceElement(ElementParams& params, int id);

    // The next element record of the id's stream: its type, with its status
    // and trailer (the defaults for types without one); kReadFault when the
    // record would run past the Transition record or has more parameters than
    // the block holds.
    int GetNextTransitionElement(ElementParams& params, int& status, ElementTrailer& trailer, int id);

private:
    DbView Record(int id) const;

    MachineRules rules_;
    std::vector<DbView> records_;
    std::vector<std::size_t> cursors_;
};
