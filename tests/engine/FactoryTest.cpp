// The state machine as the factory builds it: the five topologies (checked
// from their tables and by walking them), the step protocol, the pass
// counter, and print modes whose records cannot be built.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "EngineFixture.h"
#include "MachineHost.h"
#include "support/AssertRecorder.h"
#include "zemvi_encap/swath_mgr/swathcut/pmabs.h"

namespace {

// ---- Topology tables, checked against themselves

TEST(Topology, EveryPairLeadsBetweenItsTwoStatesAndEveryIdIsTriedOnce) {
    // Two passes per machine: the states' conditions are first gathered into maps by id, then the
    // transition list is held against those maps.
    for (int machine = 1; machine <= 5; ++machine) {
        SCOPED_TRACE(machine);
        const MachineTopology& t = *TopologyOf(machine);
        std::set<int> slots(t.slots.begin(), t.slots.end());
        std::map<int, std::pair<int, int>> forwardOf;  // id -> (from slot, target)
        std::map<int, std::pair<int, int>> backwardOf;
        for (const auto& s : t.states) {
            EXPECT_TRUE(slots.count(s.slot));
            for (const auto& c : s.conditions) {
                EXPECT_TRUE(slots.count(c.target)) << c.id;
                // Forward and backward ids are kept apart, and emplace refuses a key it already
                // has, so an id tried in two places with the same direction fails here.
                auto& seen = c.direction == Forward ? forwardOf : backwardOf;
                EXPECT_TRUE(seen.emplace(c.id, std::make_pair(s.slot, c.target)).second) << "id " << c.id << " twice";
            }
        }
        std::set<int> created;
        for (const auto& tr : t.transitions) {
            EXPECT_TRUE(forwardOf.count(tr.forward)) << tr.forward;
            created.insert(tr.forward);
            // A one-way transition has nothing to lead back, so only its forward id is checked.
            if (tr.backward == 0) continue;
            created.insert(tr.backward);
            // This has to stop the test, because the lookups below would otherwise insert an empty
            // pair for the absent id and compare zeros.
            ASSERT_TRUE(backwardOf.count(tr.backward)) << tr.backward;
            // The backward id fires in the forward target and leads back.
            EXPECT_EQ(backwardOf[tr.backward].first, forwardOf[tr.forward].second) << tr.forward;
            EXPECT_EQ(backwardOf[tr.backward].second, forwardOf[tr.forward].first) << tr.forward;
        }
        // The loop proved that each created id has a condition; equal sizes prove the reverse,
        // that no condition waits for an id that is never created. An id used in both directions
        // would count once on the left and twice on the right, and fail too.
        EXPECT_EQ(created.size(), forwardOf.size() + backwardOf.size());
    }
}

TEST(Topology, RecordCountsPerMachine) {
    // The counts are of ids, not of transitions: a forward and backward pair adds 2, a one-way
    // transition adds 1.
    const std::map<int, std::size_t> ids = {{1, 26}, {2, 9}, {3, 17}, {4, 50}, {5, 18}};
    for (const auto& [machine, count] : ids) EXPECT_EQ(WiredIds(machine).size(), count) << machine;
}

// ---- Walking each machine with marker transitions

struct Machine {
    // Builds the whole chain for one test. The number goes both into the pmspec text and to the
    // factory, and `extra` appends further sub-tables, such as shinglers. A refused build does not
    // throw: `built` is false and the test has to check it.
    Machine(int number, const std::string& transitions, const std::string& extra = "")
        : db(PmSpecText(number) + transitions + extra), store(db.Config()), factory(&db.Config()),
          abstraction(&db.Config()), host(*store, factory) {
        built = factory.BuildStateMachine(number, first, second, abstraction, 0);
        current = first;
    }

    // Members are initialised in this order, and the later ones take the database's configuration,
    // the store or the factory, so the order must stay. Destruction runs the other way, which
    // keeps the database alive until last.
    EngineDb db;
    EngineStore store;
    CPrintModeFactory factory;
    CPrintModeAbstraction abstraction;
    MachineHost host;
    bool built = false;
    CMachineNode* first = nullptr;
    CMachineNode* second = nullptr;
    CMachineNode* current = nullptr;
};

// Each case turns on a set of ids and reads the path back from the values the marker records
// leave. In the second case 57 comes before 2 and returns to the same state, so 2 and 12 are never
// reached although both are on. In the fifth, 20 and 19 alternate for good because 12 is off.
TEST(Topology, WalksFollowTheConditionOrderAndTargets) {
    const struct {
        int machine;
        std::set<int> on;
        std::vector<std::int32_t> path;  // ids in firing order
        bool ends;
    } cases[] = {
        {1, {2, 14, 19, 12}, {2, 14, 19, 12}, true},
        {1, {57, 2, 12}, {57, 57, 57}, false},  // 57 is tried first, and loops
        {2, {10, 12}, {10, 12}, true},
        {2, {10, 20, 19}, {10, 20, 19, 20, 19}, false},
        {3, {3, 16, 19, 12}, {3, 16, 19, 12}, true},
        {4, {25, 42, 44, 18, 16, 19, 12}, {25, 42, 44, 18, 16, 19, 12}, true},
        {4, {26, 41, 40, 24, 12}, {26, 41, 40, 24, 12}, true},
        {5, {3, 49, 51, 53, 56}, {3, 49, 51, 53, 56}, true},
        {5, {10, 50, 52, 54, 55, 53}, {10, 50, 52, 54, 55, 55}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "machine " << c.machine << " path starting " << c.path.front());
        AssertRecorder checks;
        Machine m(c.machine, MarkerTransitions(c.machine, [&](int id) { return c.on.count(id) != 0; }));
        ASSERT_TRUE(m.built);
        // Marker records print nothing, so there is no sweep to hand out whether the walk ends or
        // loops; the current node tells the two apart below.
        EXPECT_EQ(m.host.NextSweep(m.current), nullptr);
        const auto& values = m.host.SweepValues();
        // Guards the iterator arithmetic in the next check, which would run past the end of a
        // shorter list.
        ASSERT_GE(values.size(), c.path.size());
        EXPECT_EQ(std::vector<std::int32_t>(values.begin(), values.begin() + static_cast<long>(c.path.size())), c.path);
        EXPECT_EQ(m.current == nullptr, c.ends);
        // A looping walk records more values than the case lists, so its path is only a prefix;
        // the full length is compared just for walks that end.
        if (c.ends) {
            EXPECT_EQ(values.size(), c.path.size());
        }
    }
}

TEST(Topology, StatesCarryTheirIndexAndSequenceIndex) {
    Machine m(4, MarkerTransitions(4, [](int) { return false; }));
    ASSERT_TRUE(m.built);
    // Each slot maps to its state index, then its sequence index. The two numbers part ways at
    // slots 5, 7 and 8: slot 5 has state index 5 but sequence index 7. Slots 3 and 4 have their
    // indices exchanged, so neither number can be taken from the slot.
    const std::map<int, std::pair<int, int>> want = {{0, {0, 0}}, {1, {1, 1}}, {2, {2, 2}}, {3, {4, 4}}, {4, {3, 3}},
                                                     {5, {5, 7}}, {7, {7, 5}}, {8, {8, 6}}};
    for (const auto& [slot, indices] : want) {
        const CState* state = m.factory.GetState(slot);
        ASSERT_NE(state, nullptr) << slot;
        EXPECT_EQ(state->GetIndex(), indices.first) << slot;
        ASSERT_NE(state->GetSequence(), nullptr);
        EXPECT_EQ(state->GetSequence()->GetSequenceIndex(), indices.second) << slot;
    }
    // Slot 6 is left out of the table because its state exists but has no sequence to ask.
    EXPECT_EQ(m.factory.GetState(6)->GetSequence(), nullptr);
    EXPECT_EQ(m.first, m.factory.GetState(0));
    EXPECT_EQ(m.second, m.factory.GetState(1));
}

// ---- Step protocol

TEST(StepProtocol, AllConditionsSkippingLeaveTheStateWaitingAtItsFirstCondition) {
    AssertRecorder checks;
    Machine m(2, MarkerTransitions(2, [](int) { return false; }));
    ASSERT_TRUE(m.built);
    EXPECT_EQ(m.host.NextSweep(m.current), nullptr);
    // The null result alone could also mean that the machine ended. Staying on the first state
    // shows it is waiting, and the cursor at 0 lets the next call try the conditions from the
    // start again.
    EXPECT_EQ(m.current, m.first);
    EXPECT_TRUE(checks.Fired("off end of list"));
    EXPECT_EQ(m.factory.GetState(0)->GetSequence()->GetCursor(), 0);
}

TEST(StepProtocol, ASequenceHandsOutItsSweepAndResumesBehindIt) {
    // Transition 10: a value, a black print that yields, a closing value.
    const std::string transitions = TransitionsText(2, [](int id) -> std::string {
        // Only 10 and 12 can fire: 10 leaves the first state, and 12 then ends the machine. The
        // values 100 and 101 stand on either side of the print, so the recorded list shows how far
        // the sequence has run.
        if (id == 10) {
            return "Constant 1\n    SetSweepValue continue 100\n"
                   "    PrintK yield 0 1 336 600 0 0 0 0 40 0 0 trailer 0 8 8 8 15 3\n"
                   "    SetSweepValue finished 101\n";
        }
        return std::string("Constant ") + (id == 12 ? "1" : "0") + "\n    Empty finished\n";
    });
    Machine m(2, transitions);
    ASSERT_TRUE(m.built);
    m.store.Rows(4, {0});
    auto sweep = m.host.NextSweep(m.current);
    ASSERT_NE(sweep, nullptr);
    // While a sequence is interrupted by its yield, the current node is the transition itself and
    // not a state, which is how the next call knows where to resume.
    EXPECT_EQ(m.current, m.factory.FindTransition(10));
    EXPECT_EQ(m.host.SweepValues(), (std::vector<std::int32_t>{100}));
    SweepInfo info;
    sweep->GetInfo(info);
    // Speed 15 and direction 3 are the last two numbers of the print record's trailer.
    EXPECT_EQ(info.carriageSpeed, 15u);
    EXPECT_EQ(info.direction, 3u);
    EXPECT_EQ(info.penCount, 1u);
    // The second call goes on behind the print, records 101 and does not print again.
    EXPECT_EQ(m.host.NextSweep(m.current), nullptr);
    EXPECT_EQ(m.host.SweepValues(), (std::vector<std::int32_t>{100, 101}));
    EXPECT_EQ(m.current, nullptr);  // 12 took the machine to its end
}

TEST(AttachShingles, EachPenGetsItsShinglersCurrentMaskAndThePassMovesOn) {
    // Transition 10 prints the first sweep; 20 and 7 both print and advance, so whichever follows
    // supplies the later ones.
    const std::string transitions = TransitionsText(2, [](int id) -> std::string {
        if (id == 10) return "Constant 1\n    PrintK yield 0 1 336 600 0 0 0 0 40 0 0 trailer 0 8 8 8 15 3\n    Empty finished\n";
        if (id == 20 || id == 7) {
            return "Constant 1\n    PrintK yield 0 1 336 600 0 0 0 0 40 0 0 trailer 0 8 8 8 15 3\n"
                   "    Advance finished 10 0 0\n";
        }
        return "Constant 0\n    Empty finished\n";
    });
    // Two passes, with pen 0's entry placed second. Only that entry carries values 12 and 16, so
    // taking the first entry instead of matching the pen would fail the checks below.
    const std::string shinglers = SubTableText(
        "shingler", "  shingler 0 passes 2 resolution 600 1200 h22 22\n"
                    "    entry pen 7 mask 4 8 full\n"
                    "    entry pen 0 kind 1 levels 1 2 3 type 2 subsweeps 1 a 8 rowshift 5 d 4 mask 4 8 columns values 12 16\n"
                    "  end\n");
    Machine m(2, transitions, shinglers);
    ASSERT_TRUE(m.built);
    m.store.Rows(600, {0});
    std::vector<const std::uint8_t*> masks;
    for (int sweep = 0; sweep < 3; ++sweep) {
        auto made = m.host.NextSweep(m.current);
        ASSERT_NE(made, nullptr) << sweep;
        SweepInfo info;
        made->GetInfo(info);
        ASSERT_EQ(info.penCount, 1u);
        const PenMaskRecord* r = info.pens[0]->maskRecord;
        ASSERT_NE(r, nullptr);
        masks.push_back(r->maskSet);
        // The record's fields are checked on the first sweep only; from the later two the test
        // needs just the mask pointer.
        if (sweep > 0) continue;
        EXPECT_EQ(r->maskRows, 4u);
        EXPECT_EQ(r->maskColumns, 8u);
        EXPECT_EQ(r->shinglerKind, 1u);
        EXPECT_EQ(r->dataHorizontalResolution, 600);
        EXPECT_EQ(r->dataVerticalResolution, 1200);
        EXPECT_EQ(r->subSweeps, 1);
        EXPECT_EQ(r->maskWordD, 8);        // entry value A
        EXPECT_EQ(r->firstNozzleRow, 5u);  // row shift
        EXPECT_EQ(r->bitsPerLevelA, 2);    // three levels
        EXPECT_EQ(r->bitsPerLevelB, 1);    // mask type 2
        EXPECT_EQ(r->bitsPerDot, 22);      // H22
        EXPECT_EQ(r->valuesPresent, 1);
        EXPECT_EQ(r->valueA, 12u);
        EXPECT_EQ(r->valueB, 16u);
        EXPECT_EQ(r->lastValue, 4);        // entry value D
    }
    // Passes 0, 1, then 0 again.
    EXPECT_NE(masks[0], masks[1]);
    // Masks are compared by address, so the third sweep must point at the very mask the first one
    // used, not at an equal copy.
    EXPECT_EQ(masks[0], masks[2]);
}

// ---- Pass counter

TEST(ModIndex, CountsModuloItsFirstConfiguration) {
    AssertRecorder checks;
    CModIndex m;
    // Advancing before a modulus is set reports the error and leaves the index at 0.
    m.Advance(3);
    EXPECT_TRUE(checks.Fired("Need to Configure!"));
    EXPECT_EQ(m.Get(), 0u);
    // A modulus of 0 leaves the counter unconfigured, which is why the 4 that follows is still
    // accepted as the first configuration.
    m.Configure(0);
    EXPECT_EQ(m.GetModulus(), 0u);
    m.Configure(4);
    // Repeating the same modulus is allowed; a different one, like the 2 below, is reported and
    // the 4 is kept.
    m.Configure(4);
    EXPECT_FALSE(checks.Fired("Invalid configuration!"));
    m.Configure(2);
    EXPECT_TRUE(checks.Fired("Invalid configuration!"));
    EXPECT_EQ(m.GetModulus(), 4u);
    m.SetIndex(2);
    // 2 + 3 = 5, which wraps to 1 modulo 4.
    m.Advance(3);
    EXPECT_EQ(m.Get(), 1u);
    // The modifier is signed and not reduced by the modulus; clearing it brings back 0 as well as
    // the unset state.
    m.SetModifier(-6);
    EXPECT_TRUE(m.IsModifierSet());
    m.ClearModifier();
    EXPECT_FALSE(m.IsModifierSet());
    EXPECT_EQ(m.GetModifier(), 0);
}

// ---- Records a machine cannot be built from

TEST(Refusals, MalformedTransitionRecordsRefuseThePrintMode) {
    // Puts the given body into one record and leaves the others harmless and well formed, so a
    // refusal can only come from the changed one.
    auto with = [](int changed, const std::string& body) {
        return TransitionsText(2, [&](int id) {
            return id == changed ? body : std::string("Constant 0\n    Empty finished\n");
        });
    };
    // Forty entries follow the count of 40, so count and list agree and the length itself is what
    // gets refused.
    std::string longList = "Constant 1\n    AdvanceMod finished 2 40";
    for (int i = 0; i < 40; ++i) longList += " 1";
    longList += "\n";
    std::string countPastBlock = "Constant 1\n    PrintKColor3 finished";
    for (int i = 0; i < 35; ++i) countPastBlock += " 0";
    countPastBlock += " 5 trailer 0 1 2 3 15 3\n";
    const struct {
        const char* what;
        std::string transitions;
    } cases[] = {
        {"stream without its finishing record", with(7, "Constant 1\n    Advance continue 2 0 0\n")},
        {"unknown element type", with(7, "Constant 1\n    type 30 finished\n")},
        {"status outside 0..2", with(7, "Constant 1\n    type 16 3 5\n")},
        {"unknown condition type", with(7, "type 11 1\n    Empty finished\n")},
        {"smart pass watching pens 3", with(7, "SmartPass 10 2 2 3 0 0 0 0 0\n    Empty finished\n")},
        {"list longer than the block", with(7, longList)},
        {"list count past the block", with(7, countPastBlock)},
        {"lists of two lengths", with(7, "Constant 1\n    AdvanceMod continue 2 2 1 1 0\n"
                                         "    AdvanceMod finished 2 3 1 1 1 0\n")},
        {"granularity 0", with(7, "Constant 1\n    AdvancePos finished 100 1 10 0\n")},
        {"row range divisor 0", with(7, "Constant 1\n    RowRangeOp finished 1 0 1 10 0 1 0 0\n")},
        {"advance rows per inch not dividing", with(7, "Constant 1\n    Advance finished 2 700 0\n")},
        // Values the page arithmetic cannot hold, at the ends of their range.
        {"margin at the lowest value", with(7, "DataBeyond -2147483648\n    Empty finished\n")},
        {"window nozzle at the lowest value", with(7, "DistanceAbs 0 1 -2147483648 200\n    Empty finished\n")},
        {"window nozzle at the highest value", with(7, "DistanceAbs 0 1 7 2147483647\n    Empty finished\n")},
        {"nozzle of a position window", with(7, "PositionInWindow 0 1 2 -2147483648\n    Empty finished\n")},
        {"advance rows past any page", with(7, "Constant 1\n    Advance finished 2147483647 0 0\n")},
        {"nozzle an advance keeps", with(7, "Constant 1\n    AdvanceUntil finished 1 2147483647 0 0 0 0 1\n")},
        {"overlap rows of a pen group", with(7, "Constant 1\n    PrintK finished 0 1 336 600 -2147483648 0 0 0 40 0 0 "
                                                "trailer 0 8 8 8 15 3\n")},
        {"last nozzle of a pen group", with(7, "Constant 1\n    PrintK finished 0 1 2147483647 600 0 0 0 0 40 0 0 "
                                               "trailer 0 8 8 8 15 3\n")},
        {"wired id without a record", [] {
             // Cuts the record of 12 out of a text that otherwise builds. The search for its end
             // starts at the record, and 6 is the length of "  end\n". The sub-table's own closing
             // "end" is not indented and stays.
             std::string t = MarkerTransitions(2, [](int) { return false; });
             const auto at = t.find("  transition 12 ");
             return t.substr(0, at) + t.substr(t.find("  end\n", at) + 6);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Held by pointer so that it outlives the try block. A SourceError means the text was
        // rejected while the database was being written, before the factory saw it, so that fails
        // the test instead of passing as a refusal.
        std::unique_ptr<Machine> m;
        try {
            m = std::make_unique<Machine>(2, c.transitions);
        } catch (const dbwrite::SourceError& e) {
            FAIL() << e.what();
        }
        EXPECT_FALSE(m->built);
        // A refusal must also leave the caller's node pointer untouched, so no partly built
        // machine can be entered.
        EXPECT_EQ(m->first, nullptr);
    }
}

TEST(Refusals, NoMachineForAnUnknownNumberOrAMissingPmSpec) {
    // With no pmspec in the text, the directory entry gets "none" in that slot. The mode is still
    // found, so the refusal comes from the factory and not from the fixture.
    EngineDb db(MarkerTransitions(2, [](int) { return false; }));
    CPrintModeFactory factory(&db.Config());
    CPrintModeAbstraction abstraction(&db.Config());
    CMachineNode* first = nullptr;
    CMachineNode* second = nullptr;
    EXPECT_FALSE(factory.BuildStateMachine(2, first, second, abstraction, 0));
    Machine m(2, MarkerTransitions(2, [](int) { return false; }));
    // Here the database is complete and has already built machine 2, which leaves the number 6,
    // one past the five topologies, as the reason for the refusal.
    EXPECT_FALSE(m.factory.BuildStateMachine(6, first, second, m.abstraction, 0));
}

}  // namespace
