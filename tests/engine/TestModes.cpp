#include "TestModes.h"

#include <map>
#include <set>

#include "EngineFixture.h"

namespace {

std::string N(int v) { return std::to_string(v); }

// Every plane: 720 nozzles of one page location, rows at 1200.  Two passes:
// the paper moves 360 a sweep.
const std::string kCorePrint =
    "PrintKColor2 yield 0 1 720 1200 0 0 0 0 1 1 720 1200 0 0 0 0 2 1 720 1200 0 0 0 0 40 0 27 2 1 2 "
    "trailer 0 1 2 8 20 3";
const std::string kAdvance = "Advance finished 360 1200 0";
const std::string kUntil = "AdvanceUntil finished 1 361 720 1 361 720 1";

// Element lines of the transitions the core never takes, by id.
const std::map<int, std::pair<std::string, std::vector<std::string>>> kDecorations = {
    {58, {"SmartPass 60 20 10 2 0 0 0 3 0",
          {"AdvanceSmartPass continue 1 1 181 360 2 3 40",
           "PrintKColor3 yield 1 1 360 600 1 2 3 0 1 1 720 1200 4 5 0 0 2 1 720 1200 6 7 0 0 4 1 720 1200 8 9 0 0 "
           "41 1 35 0 trailer 0 1 2 3 21 1",
           "Empty finished"}}},
    {28, {"Distance 1 0 5 300 2 310", {"AdvanceSmartPassMod finished 1 0 181 360 2 2 4 8"}}},
    {27, {"DistanceAbs 0 1 7 200", {"AdvanceMod finished 3 2 5 6 600"}}},
    {5, {"Accumulate 24", {"SetModIndex continue 1", "AdvanceModIndex continue 3", "Empty finished"}}},
    {6, {"PageEndInWindow 11 300 290", {"AdvancePos continue 1500 12 340 2", "AdvanceBop finished 0 13 350 4"}}},
    {4, {"PositionInWindow 2000 14 330 320",
         {"SetSweepValue continue 16", "SetSweepPair continue 17 -17", "SetStoreValue finished 19"}}},
    {11, {"DataBeyondPosition 9000",
          {"RowRangeOp continue 1 3 15 315 4 3 2 1", "IncModifier continue 5", "ClearModifier finished"}}},
    {8, {"CountMod -6 0 33",
         {"PrintK yield 2 1 360 600 3 4 1 0 42 1 2 7 8 trailer 0 8 8 8 22 2", "type 22 continue", "Empty finished"}}},
    {43, {"Constant 0", {"PrintColor1 finished 0 1 1 720 1200 0 0 0 0 43 0 6 2 3 4 trailer 8 1 8 8 23 4"}}},
    {39, {"Constant 0", {"PrintColor2 finished 0 1 1 720 1200 0 0 0 0 2 1 720 1200 0 0 0 0 44 1 7 2 5 6 "
                         "trailer 8 1 2 8 24 5"}}},
    {17, {"Constant 0", {"PrintColor3 finished 3 1 1 720 1200 0 0 0 0 2 1 720 1200 0 0 0 0 4 1 720 1200 0 0 0 0 "
                         "45 0 8 2 9 10 trailer 8 1 2 3 25 1"}}},
    {14, {"Constant 0", {"PrintKColor1 finished 0 3 1 360 600 0 0 0 0 1 720 1200 0 0 0 0 46 0 9 2 11 12 "
                         "trailer 0 1 8 8 26 2"}}},
};

struct Core {
    int machine;
    std::set<int> on;      // transitions whose condition is constant 1
    int print;             // the steady loop
    int until;             // the advance-until from slot 5
    int steadyLeave;       // back to slot 5
};

const Core kCores[] = {
    {1, {10, 12, 19}, 7, 20, 19},
    {2, {10, 12, 19}, 7, 20, 19},
    {3, {10, 12, 19}, 7, 20, 19},
    {4, {10, 12, 19}, 7, 20, 19},
    {5, {10, 12, 21}, 9, 22, 21},
};

std::string Transition(int id, const std::string& when, const std::vector<std::string>& elements) {
    std::string t = "  transition " + N(id) + " when " + when + "\n";
    for (const std::string& e : elements) t += "    " + e + "\n";
    return t + "  end\n";
}

std::string Mode(const Core& core) {
    const std::string m = N(core.machine);
    std::string text = "subtable pm" + m + "\n  pmspec\n    planes 0 1 2 6\n    machine " + m +
                       "\n    spec " + N(core.machine == 4 ? 300000000 : 0) +
                       "\n    store 592 1200 1200 1 0\n    store 593 1200 1200 1 1\n    store 594 1200 1200 1 2\n"
                       "  end\nend\n";
    text += "subtable sh" + m +
            "\n  shingler 0 passes 2 resolution 600 1200 h10 10 h22 22\n"
            "    entry pen 0 kind 1 levels 1 type 2 subsweeps 1 a 8 rowshift 0 mask 360 8 columns values 12 16\n"
            "  end\n"
            "  shingler 1 passes 2 resolution 1200 1200\n"
            "    entry pen 1 kind 2 levels 1 type 2 subsweeps 1 mask 720 8 columns\n"
            "  end\n"
            "  shingler 2 passes 2 resolution 1200 1200\n"
            "    entry pen 2 kind 3 levels 1 type 2 subsweeps 1 mask 720 8 columns\n"
            "    entry pen 3 kind 3 levels 1 type 2 subsweeps 1 shared\n"
            "  end\n";
    for (int s = 3; s < 8; ++s) text.append("  shingler ").append(N(s)).append(" empty\n  end\n");
    text += "end\nsubtable tr" + m + "\n";
    for (int id : WiredIds(core.machine)) {
        if (id == core.print) {
            text += Transition(id, "AdvanceDistance 1 1 1 720 1", {kCorePrint, kAdvance});
        } else if (id == core.until) {
            text += Transition(id, "DataBeyond -1000000", {kUntil});
        } else if (core.on.count(id) != 0) {
            text += Transition(id, "Constant 1", {"Empty finished"});
        } else if (core.machine == 4 && kDecorations.count(id) != 0) {
            const auto& d = kDecorations.at(id);
            text += Transition(id, d.first, d.second);
        } else {
            text += Transition(id, "Constant 0", {"Empty finished"});
        }
    }
    return text + "end\nentry " + N(core.machine) + " none none pm" + m + " sh" + m + " tr" + m + " none\n";
}

// The firmware masker's parameter record of a mask of `passes` passes over
// the 720 nozzles of a pen, 8 columns wide, one drop a pixel; written as the
// record's 16-bit fields, two to a parameter word.
std::string MaskerParameters(int passes, int pen, int firstNozzle) {
    const std::vector<int> fields = {
        17, 5,                    // random seed and stride
        1, 1, 0, 0, 1, 1,         // expansion 1 x 1, its 1 x 1 tile
        1, 0,                     // one tile entry (32 bits) ...
        0, 0,                     // ... sub-position 0
        passes, 0, 720, 8, 0,     // passes, levels, height, width, advance (derived)
        0, 0, 0, 0, 0, 7, 0, 1, 0, 0,  // sine, shifted range, periods, period, taper, -, full taper, -, ramp, overlap
        1, 1, 1,                  // 1 bit a level, one drop level of 1 drop
        0, 0, 0, 0, 0, 720, firstNozzle, 0, 0, 0, pen, 0, 0, 0,  // no depletion; pen height, first nozzle; flags 0
        1, 1, 0, 0,               // one sub-sweep (and a pad to the word)
    };
    std::string words;
    for (std::size_t i = 0; i < fields.size(); i += 2) {
        words.append(" ").append(N(fields[i] + (i + 1 < fields.size() ? fields[i + 1] : 0) * 65536));
    }
    return words;
}

// Machine 1's core with black's masks generated by the firmware masker: a
// data row meets its two passes in two rows of one generated mask.
std::string GeneratedMode() {
    Core core = kCores[0];
    std::string text = Mode(core);
    const std::string stored = "    entry pen 0 kind 1 levels 1 type 2 subsweeps 1 a 8 rowshift 0 mask 360 8 columns values 12 16\n";
    std::string generated = "    entry pen 0 kind 4 levels 1 type 2 subsweeps 1 mask 720 8 columns params";
    generated.append(MaskerParameters(2, 0, 1)).append("\n");
    text.replace(text.find(stored), stored.size(), generated);
    // Pen 2's stored masks may be repaired around dead nozzles (same phase,
    // then the dead rows cleared).
    const std::string pen2 = "entry pen 2 kind 3 levels 1 type 2 subsweeps 1 mask 720 8 columns";
    text.replace(text.find(pen2), pen2.size(), pen2 + " enable 1 flags 513 b 360 r26 1");
    for (const std::string& pm : {std::string("pm1"), std::string("sh1"), std::string("tr1")}) {
        for (std::size_t at = text.find(pm); at != std::string::npos; at = text.find(pm, at + 1)) text[at + 2] = '6';
    }
    text.replace(text.rfind("entry 1 "), 8, "entry 6 ");
    return text;
}

}  // namespace

fixtures::FeaturesDesc TestModesHeads() {
    fixtures::FeaturesDesc heads = fixtures::OrvelHeads();
    heads.planes[0].npi = 1200;
    heads.planes[0].nozzles = 720;
    return heads;
}

std::string TestModesText() {
    std::string text;
    for (const Core& core : kCores) text += Mode(core);
    text += GeneratedMode();
    return text;
}
