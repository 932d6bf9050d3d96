/*
 * Builds the state machine and shinglers of one print mode, then serves them while sweeps are
 * printed. BuildStateMachine discards what it held, picks the fixed topology for the number and
 * has Build create states, then transitions, then the sequences that look both up. Shinglers come
 * either from LoadShinglers, one list per selector, or from the engine profile's own set, which
 * then answers in place of the lists. AttachShingles and SetPass both move the shinglers' passes,
 * so the order of their calls matters. The factory owns what it builds and hands out plain
 * pointers.
 */
#include "zemvi_encap/swath_mgr/swathcut/pmfctry.h"

#include "zemvi_encap/swath_mgr/swathcut/fwmsksvc.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/elemfact.h"
#include "zemvi_encap/swath_mgr/swathcut/engprof.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"
#include "zemvi_encap/swath_mgr/swathcut/sweep.h"
#include "zemvi_encap/swath_mgr/swathcut/trans2wy.h"

namespace {

constexpr int F = Forward;
constexpr int B = Backward;

// Read a pair such as {13, 14} together with the states: slot 2 tests 13 forward and leads to slot
// 3, and slot 3 tests 14 backward and leads to slot 2. An id stands under one state only, because
// a transition is given one target per direction. A condition may lead back to its own slot, as 57
// does in slot 0.
const MachineTopology kMachine1{
    {0, 1, 2, 3, 4, 5, 6},
    {{1, 0}, {2, 0}, {3, 0}, {10, 0}, {57, 0}, {4, 0}, {5, 0}, {6, 0}, {11, 0}, {58, 0}, {12, 0}, {7, 0}, {8, 0},
     {9, 0}, {13, 14}, {15, 16}, {17, 18}, {19, 20}, {21, 22}, {23, 24}},
    {{0, 0, {{57, F, 0}, {2, F, 3}, {3, F, 4}, {1, F, 2}, {10, F, 5}}},
     {1, 1, {{58, F, 1}, {5, F, 3}, {6, F, 4}, {4, F, 2}, {11, F, 5}}},
     {2, 2, {{15, F, 4}, {13, F, 3}, {7, F, 2}, {19, F, 5}}},
     {4, 3, {{17, F, 3}, {9, F, 4}, {16, B, 2}, {21, F, 5}}},
     {3, 4, {{8, F, 3}, {18, B, 4}, {14, B, 2}, {24, B, 5}}},
     {5, 7, {{23, F, 3}, {22, B, 4}, {20, B, 2}, {12, F, 6}}},
     {6, 0, {}}}};

// Slot 3 is left out. Slots 0 and 1 lead straight to slot 5, the only other slot from which 2 and
// 4 are entered.
const MachineTopology kMachine2{
    {0, 1, 2, 4, 5, 6},
    {{10, 0}, {11, 0}, {12, 0}, {7, 0}, {9, 0}, {19, 20}, {21, 22}},
    {{0, 0, {{10, F, 5}}},
     {1, 1, {{11, F, 5}}},
     {2, 2, {{7, F, 2}, {19, F, 5}}},
     {4, 3, {{9, F, 4}, {21, F, 5}}},
     {5, 7, {{22, B, 4}, {20, B, 2}, {12, F, 6}}},
     {6, 0, {}}}};

// Machine 1 without slot 3: the conditions leading there are gone and the rest keep their order.
const MachineTopology kMachine3{
    {0, 1, 2, 4, 5, 6},
    {{1, 0}, {3, 0}, {10, 0}, {57, 0}, {4, 0}, {6, 0}, {11, 0}, {58, 0}, {12, 0}, {7, 0}, {9, 0}, {15, 16}, {19, 20},
     {21, 22}},
    {{0, 0, {{57, F, 0}, {3, F, 4}, {1, F, 2}, {10, F, 5}}},
     {1, 1, {{58, F, 1}, {6, F, 4}, {4, F, 2}, {11, F, 5}}},
     {2, 2, {{15, F, 4}, {7, F, 2}, {19, F, 5}}},
     {4, 3, {{9, F, 4}, {16, B, 2}, {21, F, 5}}},
     {5, 7, {{22, B, 4}, {20, B, 2}, {12, F, 6}}},
     {6, 0, {}}}};

// Machine 1 with slots 7 and 8 added through ids 25 to 48. Machine 1's own conditions keep their
// order among themselves.
const MachineTopology kMachine4{
    {0, 1, 2, 3, 4, 5, 6, 7, 8},
    {{1, 0},   {2, 0},   {3, 0},   {10, 0},  {57, 0},  {4, 0},   {5, 0},   {6, 0},   {11, 0},  {58, 0},
     {12, 0},  {7, 0},   {8, 0},   {9, 0},   {13, 14}, {15, 16}, {17, 18}, {19, 20}, {21, 22}, {23, 24},
     {25, 0},  {26, 0},  {27, 0},  {28, 0},  {29, 0},  {30, 0},  {31, 32}, {33, 34}, {35, 36}, {37, 38},
     {39, 40}, {41, 42}, {43, 44}, {45, 46}, {47, 48}},
    {{0, 0, {{57, F, 0}, {26, F, 8}, {25, F, 7}, {2, F, 3}, {3, F, 4}, {1, F, 2}, {10, F, 5}}},
     {1, 1, {{58, F, 1}, {28, F, 8}, {27, F, 7}, {5, F, 3}, {6, F, 4}, {4, F, 2}, {11, F, 5}}},
     {2, 2, {{33, F, 8}, {31, F, 7}, {15, F, 4}, {13, F, 3}, {7, F, 2}, {19, F, 5}}},
     {4, 3, {{47, F, 8}, {45, F, 7}, {17, F, 3}, {9, F, 4}, {16, B, 2}, {21, F, 5}}},
     {3, 4, {{8, F, 3}, {43, F, 8}, {39, F, 7}, {18, B, 4}, {14, B, 2}, {24, B, 5}}},
     {7, 5, {{29, F, 7}, {42, B, 8}, {40, B, 3}, {46, B, 4}, {32, B, 2}, {36, B, 5}}},
     {8, 6, {{30, F, 8}, {41, F, 7}, {44, B, 3}, {48, B, 4}, {34, B, 2}, {38, B, 5}}},
     {5, 7, {{37, F, 8}, {35, F, 7}, {23, F, 3}, {22, B, 4}, {20, B, 2}, {12, F, 6}}},
     {6, 0, {}}}};

// Slots 4 and 5 lead into slot 11, and from there no condition leads back to them: 11, 9 and 10
// lead only among themselves and, by 56, to the end state in slot 6. Slot 5 can also end directly
// by 12.
const MachineTopology kMachine5{
    {0, 1, 4, 5, 11, 9, 10, 6},
    {{3, 0}, {10, 0}, {57, 0}, {6, 0}, {11, 0}, {58, 0}, {12, 0}, {9, 0}, {21, 22}, {56, 0}, {55, 0}, {53, 54},
     {49, 0}, {50, 0}, {51, 0}, {52, 0}},
    {{0, 0, {{57, F, 0}, {3, F, 4}, {10, F, 5}}},
     {1, 1, {{58, F, 1}, {6, F, 4}, {11, F, 5}}},
     {4, 3, {{49, F, 11}, {9, F, 4}, {21, F, 5}}},
     {5, 7, {{50, F, 11}, {22, B, 4}, {12, F, 6}}},
     {11, 10, {{51, F, 9}, {52, F, 10}}},
     {9, 8, {{55, F, 9}, {53, F, 10}}},
     {10, 9, {{54, B, 9}, {56, F, 6}}},
     {6, 0, {}}}};

// Slots 3 and 4 hold each other's state index.
int StateIndexOfSlot(int slot) { return slot == 3 ? 4 : slot == 4 ? 3 : slot; }

// GetShinglers returns a reference, so its empty answer has to outlive the call.
const ShinglerList kNoShinglers;

}  // namespace

// PMSD refuses numbers above its lastStateMachine, 5 by default, so a new machine needs a case
// here and a higher limit there.
const MachineTopology* TopologyOf(int machine) {
    switch (machine) {
    case 1: return &kMachine1;
    case 2: return &kMachine2;
    case 3: return &kMachine3;
    case 4: return &kMachine4;
    case 5: return &kMachine5;
    default: return nullptr;
    }
}

// services_ points either at the caller's object, which must then outlive the factory, or at
// masker_ inside this one. A null config is accepted here and refused by BuildStateMachine.
CPrintModeFactory::CPrintModeFactory(CPrintModeConfig* config, const ShinglerServices* services)
    : config_(config),
      masker_(services == nullptr ? FirmwareMaskerServices() : ShinglerServices{}),
      services_(services != nullptr ? services : &masker_) {}

CPrintModeFactory::~CPrintModeFactory() = default;

// States go before the transitions their conditions were bound to, and the pass counter goes last
// because transitions and conditions were built with its pointer. Entry states handed out earlier
// are dead after this.
void CPrintModeFactory::Clear() {
    for (auto& state : states_) state.reset();
    transitions_.clear();
    shinglers_.clear();
    shinglerSet_.reset();
    modIndex_.reset();
}

// The old machine is cleared before the number is looked at, so a refused call also loses the
// previous print mode. Both entry pointers are null on every false return.
bool CPrintModeFactory::BuildStateMachine(int number, CMachineNode*& first, CMachineNode*& second,
                                          CPrintModeAbstraction& abstraction, std::uint32_t maskerMemory) {
    first = second = nullptr;
    Clear();
    const MachineTopology* topology = TopologyOf(number);
    if (topology == nullptr || config_ == nullptr || !abstraction.IsValid()) return false;
    const DatFileSet* files = config_->GetDatFileSet();
    const EngineProfile* profile = files != nullptr ? files->Profile() : nullptr;
    bool built = false;
    if (profile != nullptr && profile->makeShinglers != nullptr) {
        // The module's shinglers come once the machine is wired.
        built = Build(*topology, abstraction);
        if (built) {
            shinglerSet_ = profile->makeShinglers();
            built = shinglerSet_ != nullptr && shinglerSet_->Build(*config_);
        }
    } else {
        // The order matters: a refused shingler ends the build before any state exists. A
        // maskerMemory of 0 stands for the default of 179200.
        built = LoadShinglers(abstraction, abstraction.Rules().shingleSelectors,
                              maskerMemory != 0 ? maskerMemory : kDefaultMaskerMemory) &&
                Build(*topology, abstraction);
    }
    // Success and failure both pass here, so the record reader Build creates is dropped even when
    // a transition was refused. A later build then reads through a new one, whose cursors start at
    // the first element again.
    abstraction.DeletePMM();
    if (!built) {
        Clear();
        return false;
    }
    // Each topology lists slots 0 and 1, so neither pointer is null here. The factory keeps
    // ownership.
    first = states_[0].get();
    second = states_[1].get();
    return true;
}

// Pushes one list per selector, so a list's position is its selector number. Failure ends the loop
// instead of returning, which lets the descriptor be deleted on both ways out.
bool CPrintModeFactory::LoadShinglers(CPrintModeAbstraction& abstraction, int selectors, std::uint32_t maskerMemory) {
    std::array<const DeadNozzleTable*, CPrintModeConfig::kMaxPenIds> tables{};
    ShinglerBuildInputs inputs;
    if (config_->GetNoDeadNozzleTables() == 0) {
        config_->GetDeadNozzleTables(tables);
        inputs.deadNozzleTables = tables;
    }
    inputs.replacementOff = config_->GetNozzleReplacementOff();
    inputs.maskerMemory = maskerMemory;
    inputs.services = services_;
    abstraction.CreateShingleSelectorDescriptor();
    bool ok = true;
    for (int s = 0; s < selectors && ok; ++s) {
        std::optional<ShinglerList> list = abstraction.BuildShinglers(s, inputs);
        // Only a missing list refuses the print mode; a selector whose list is empty passes.
        ok = list.has_value();
        shinglers_.push_back(ok ? std::move(*list) : ShinglerList{});
    }
    abstraction.DeleteShingleSelectorDescriptor();
    return ok;
}

// A false return leaves a half-built machine behind, which BuildStateMachine clears. CreatePMM has
// to come first, since the record tests and element reads below depend on it.
bool CPrintModeFactory::Build(const MachineTopology& topology, CPrintModeAbstraction& abstraction) {
    abstraction.CreatePMM();
    for (int slot : topology.slots) states_[static_cast<std::size_t>(slot)] = std::make_unique<CState>(StateIndexOfSlot(slot));
    modIndex_ = std::make_unique<CModIndex>();
    // A module whose ids end sooner creates no transition of a later id, and
    // its sequences start with the next condition.
    const int idSlots = abstraction.Rules().transitionSlots;
    for (const MachineTopology::Transition& t : topology.transitions) {
        // With 49 id slots, for example, ids 1 to 48 are kept and 57 and 58 are skipped, so slot 0
        // of machine 1 starts with condition 2. The sequence loop applies the same limit, or it
        // would look for transitions never created.
        if (t.forward >= idSlots) continue;
        // Every wired id needs its record: a missing one would leave the
        // machine without a way on.
        TransitionBuildParams params{&abstraction, modIndex_.get(), t.forward};
        if (!abstraction.HasTransitionRecord(t.forward)) return false;
        if (t.backward == 0) {
            auto one = std::make_unique<COneWayTransition>(t.forward, config_);
            if (!one->Build(params)) return false;
            transitions_.push_back(std::move(one));
            continue;
        }
        if (!abstraction.HasTransitionRecord(t.backward)) return false;
        auto two = std::make_unique<CTwoWayTransition>(t.forward, t.backward, config_);
        if (!two->Build(params)) return false;
        // The same parameters serve the way back with only the id changed, so the backward half is
        // read from its own record. For {13, 14} that is 13 first, then 14.
        params.id = t.backward;
        if (!two->BuildBackward(params)) return false;
        transitions_.push_back(std::move(two));
    }
    for (const MachineTopology::StateConditions& s : topology.states) {
        // The end state keeps no sequence at all.
        if (s.conditions.empty()) continue;
        auto sequence = std::make_unique<CStateSequence>(s.sequenceIndex);
        for (const MachineTopology::Condition& c : s.conditions) {
            if (c.id >= idSlots) continue;
            CStateTransition* transition = FindTransition(c.id);
            CState* target = GetState(c.target);
            // All transitions exist by now, so a null here means that the tables disagree: a
            // condition names an id without a transition, or a slot that was not created.
            if (transition == nullptr || target == nullptr) return false;
            ElementParams params;
            const int type = abstraction.GetStateSequenceElement(params, c.id);
            if (type == kReadFault) return false;
            auto condition = BuildCondition(type, params, ConditionBinding{transition, c.direction, s.sequenceIndex},
                                            abstraction, modIndex_.get());
            if (condition == nullptr || !sequence->Add(std::move(condition))) return false;
            // The state tables alone decide where a transition leads; the records only supply the
            // test. In machine 1, id 13 sets the forward target to slot 3 and id 14 sets the
            // backward target of the same object to slot 2.
            if (c.direction == Forward) {
                transition->SetForwardTarget(target);
            } else {
                transition->SetBackwardTarget(target);
            }
        }
        states_[static_cast<std::size_t>(s.slot)]->SetSequence(std::move(sequence));
    }
    return true;
}

CState* CPrintModeFactory::GetState(int slot) const {
    return slot >= 0 && slot < kStateSlots ? states_[static_cast<std::size_t>(slot)].get() : nullptr;
}

// Either id of a two-way transition finds the same object. The kNoTransition test keeps a search
// for that value from matching a transition by its lack of a way back.
CStateTransition* CPrintModeFactory::FindTransition(int id) const {
    for (const auto& t : transitions_) {
        if (t->GetForwardId() == id || (t->GetBackwardId() == id && id != COneWayTransition::kNoTransition)) {
            return t.get();
        }
    }
    return nullptr;
}

// The lower bound matters too: callers cast unsigned selectors to int, so a very large one arrives
// negative and gets the empty list.
const ShinglerList& CPrintModeFactory::GetShinglers(int selector) const {
    return selector >= 0 && selector < static_cast<int>(shinglers_.size())
               ? shinglers_[static_cast<std::size_t>(selector)]
               : kNoShinglers;
}

// Each pen takes its mask from the first shingler of its selector that has its pen id; a pen
// without a match is left as it was.
void CPrintModeFactory::AttachShingles(CSweep& sweep) {
    if (shinglerSet_ != nullptr) return shinglerSet_->AttachShingles(sweep);
    for (int i = 0; i < sweep.GetPenCount(); ++i) {
        const auto selector = static_cast<int>(sweep.GetPenShingleSelector(i));
        const std::uint32_t penId = sweep.GetPenId(i);
        for (const auto& shingler : GetShinglers(selector)) {
            // Only the low byte of the sweep's pen id is compared.
            if (shingler->GetPenId() != static_cast<std::uint8_t>(penId)) continue;
            std::unique_ptr<PenMaskRecord> record = shingler->MakeCurrentPenMask();
            // Without a mask the pass does not move on. Otherwise the mask is made before
            // NextPass, so it belongs to the pass being printed.
            if (record == nullptr) break;
            sweep.AttachPenMask(i, std::move(record));
            shingler->NextPass();
            break;
        }
    }
}

// Moves every shingler of the selector, whichever pen it serves, so that they stay on one pass.
void CPrintModeFactory::SetPass(std::uint32_t selector, std::uint32_t pass) {
    if (shinglerSet_ != nullptr) return shinglerSet_->SetPass(selector, pass);
    const ShinglerList& list = GetShinglers(static_cast<int>(selector));
    ZASSERT(!list.empty(), 0, "Doh!");
    for (const auto& shingler : list) shingler->SetPass(pass);
}

int CPrintModeFactory::GetPlaneShingleField(std::uint32_t selector) const {
    if (shinglerSet_ != nullptr) return shinglerSet_->GetPlaneShingleField(selector);
    const ShinglerList& list = GetShinglers(static_cast<int>(selector));
    ZASSERT(!list.empty() && list.front() != nullptr, 0, "doh");
    // Repeats the assert's condition, so that 0 comes back if the run goes on past it.
    return list.empty() || list.front() == nullptr ? 0 : list.front()->GetRowPasses();
}
