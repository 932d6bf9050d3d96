// Turns one print mode into a running state machine: the states, transitions
// and sequences of the machine its number names (the topology is fixed here;
// the records fill what each condition tests and each sequence does), the
// shared pass counter, and the shinglers of every shingle selector.  While
// printing it attaches each sweep pen's shingle mask and moves the passes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/modindex.h"
#include "zemvi_encap/swath_mgr/swathcut/shingled.h"
#include "zemvi_encap/swath_mgr/swathcut/shngset.h"
#include "zemvi_encap/swath_mgr/swathcut/state.h"
#include "zemvi_encap/swath_mgr/swathcut/transitn.h"

class CPrintModeAbstraction;
class CPrintModeConfig;
class CSweep;

// A machine's topology: its states by slot, its transitions in creation
// order, and per state the conditions in the order they are tried.
struct MachineTopology {
    struct Transition {
        int forward;
        int backward;  // 0: one way
    };
    struct Condition {
        int id;
        int direction;  // Forward or Backward
        int target;     // slot
    };
    struct StateConditions {
        int slot;
        int sequenceIndex;
        std::vector<Condition> conditions;  // empty: the end state
    };
    std::vector<int> slots;  // creation order
    std::vector<Transition> transitions;
    std::vector<StateConditions> states;
};

// The topology of machine 1..5; null for other numbers.
const MachineTopology* TopologyOf(int machine);

class CPrintModeFactory {
public:
    static constexpr int kStateSlots = 12;
    static constexpr std::uint32_t kDefaultMaskerMemory = 179200;

    // Without services of its own choosing the factory uses the firmware
    // masker's (byte packer).
    explicit CPrintModeFactory(CPrintModeConfig* config, const ShinglerServices* services = nullptr);
    ~CPrintModeFactory();
    CPrintModeFactory(const CPrintModeFactory&) = delete;
    CPrintModeFactory& operator=(const CPrintModeFactory&) = delete;

    // Builds machine `number`; the entry states of slots 0 and 1 come back.
    // False, with nothing built, when a record the machine needs is missing
    // or refused: the print mode cannot be printed.
    bool BuildStateMachine(int number, CMachineNode*& first, CMachineNode*& second,
                           CPrintModeAbstraction& abstraction, std::uint32_t maskerMemory);

    void AttachShingles(CSweep& sweep);
    void SetPass(std::uint32_t selector, std::uint32_t pass);
    // The sweeps each row takes under the selector's first shingler; 0 without one (1
    // with the module's own shinglers, which never leave a caller 0).
    int GetPlaneShingleField(std::uint32_t selector) const;
    CModIndex* GetModIndex() const { return modIndex_.get(); }

    const ShinglerList& GetShinglers(int selector) const;
    // The module's own shinglers, when it has them in place of the lists.
    const CShinglerSet* GetShinglerSet() const { return shinglerSet_.get(); }
    CState* GetState(int slot) const;
    CStateTransition* FindTransition(int id) const;

private:
    bool LoadShinglers(CPrintModeAbstraction& abstraction, int selectors, std::uint32_t maskerMemory);
    bool Build(const MachineTopology& topology, CPrintModeAbstraction& abstraction);
    void Clear();

    CPrintModeConfig* config_;
    ShinglerServices masker_;
    const ShinglerServices* services_;
    std::array<std::unique_ptr<CState>, kStateSlots> states_;
    std::vector<std::unique_ptr<CStateTransition>> transitions_;
    std::vector<ShinglerList> shinglers_;
    // A module's own shinglers, in place of the lists.
    std::unique_ptr<CShinglerSet> shinglerSet_;
    std::unique_ptr<CModIndex> modIndex_;
};
