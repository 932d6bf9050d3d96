// The base mask: for every base level and pattern pixel, which pass prints
// it.  A weighted error diffusion over the passes; the random index sequence
// and the serpentine column order are part of the result (the two sub-sweep
// runs of one mask must make the same choices), so neither may be reordered.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <memory>
#include <type_traits>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskalloc.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskercheck.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/maskertables.h"

namespace {

constexpr std::int8_t kUnassigned = -2;
constexpr std::int32_t kStartChoice = INT32_MIN + 8;
constexpr std::int32_t kDeadChoice = INT32_MIN + 9;
// Slots of a phase row kept in the frame while it is visited.
constexpr int kLocalSlots = 16;

// Error arithmetic runs wide and is kept to 32 bits when stored.
std::int32_t Saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// x += d, kept to 32 bits.
void AddSaturated(std::int32_t& x, std::int32_t d) {
    std::int32_t sum;
    if (__builtin_add_overflow(x, d, &sum)) sum = d > 0 ? INT32_MAX : INT32_MIN;
    x = sum;
}

int Wrap(int column, int width) { return column < 0 ? column + width : (column >= width ? column - width : column); }

// What a slot weighs at one boundary shift in one phase row: its pass weight
// and weight byte (both 0 outside the band), the diffusion shares and the
// choice curves of its diffusion byte.
struct SlotTerm {
    std::int32_t weight;
    std::int32_t share1, share2, share3;
    std::int32_t gain;     // curve A + 256
    std::int32_t divisor;  // the gain's divisor above byte 85; 0 below, where it is a shift by 8
    std::int32_t ageGain;  // curve B + 256
    std::uint8_t weightByte;
    std::uint8_t damping;        // curve D
    std::uint8_t gainThreshold;  // curve C
    std::uint8_t ageLimit;       // curve E
};

// Per phase row, what each slot reads and writes, one array per field, so a
// visit reaches any slot's field by its index alone: its mask row, the two
// rows the neighbour rule looks up at and the row edge coupling looks down
// at, its dither row, error rows and ages; and the density counts of its
// row, which no other slot of the phase row touches, so they live in the
// slot while it is visited.  N slots in the frame, or (N == 0) as many as
// the phase rows hold, on the heap.
template <int N>
struct SlotFields {
    template <typename T>
    using Field = std::conditional_t<N == 0, std::unique_ptr<T[]>, std::array<T, static_cast<std::size_t>(N)>>;
    Field<std::int8_t*> row;
    Field<const std::int8_t*> up1, up2, below;
    Field<const std::uint8_t*> dither;
    Field<std::int32_t*> errNow, errNext;
    Field<std::uint16_t*> lastChosen;
    Field<int> used;                 // positions of the current block already assigned
    Field<std::uint32_t> weightSum;  // weight bytes of the row's visits, kept to 65000
    Field<std::uint32_t> dots;       // drops chosen in the row, kept to 255
    Field<std::int32_t> candidate;   // the error at the column visited now, with the slot's weight
    Field<bool> dead;                // a dead nozzle prints the row

    // The fields a visit starts from, of the first `slots` slots.
    template <int M>
    void CopyFrom(const SlotFields<M>& from, int slots) {
        const auto n = static_cast<std::size_t>(slots);
        std::copy_n(&from.row[0], n, &row[0]);
        std::copy_n(&from.up1[0], n, &up1[0]);
        std::copy_n(&from.up2[0], n, &up2[0]);
        std::copy_n(&from.below[0], n, &below[0]);
        std::copy_n(&from.dither[0], n, &dither[0]);
        std::copy_n(&from.errNow[0], n, &errNow[0]);
        std::copy_n(&from.errNext[0], n, &errNext[0]);
        std::copy_n(&from.lastChosen[0], n, &lastChosen[0]);
        std::copy_n(&from.used[0], n, &used[0]);
        std::copy_n(&from.weightSum[0], n, &weightSum[0]);
        std::copy_n(&from.dots[0], n, &dots[0]);
        std::copy_n(&from.dead[0], n, &dead[0]);
    }

    bool Allocate(std::size_t slots) {
        row = TryAllocate<std::int8_t*>(slots);
        up1 = TryAllocate<const std::int8_t*>(slots);
        up2 = TryAllocate<const std::int8_t*>(slots);
        below = TryAllocate<const std::int8_t*>(slots);
        dither = TryAllocate<const std::uint8_t*>(slots);
        errNow = TryAllocate<std::int32_t*>(slots);
        errNext = TryAllocate<std::int32_t*>(slots);
        lastChosen = TryAllocate<std::uint16_t*>(slots);
        used = TryAllocate<int>(slots);
        weightSum = TryAllocate<std::uint32_t>(slots);
        dots = TryAllocate<std::uint32_t>(slots);
        candidate = TryAllocate<std::int32_t>(slots);
        dead = TryAllocate<bool>(slots);
        return row && up1 && up2 && below && dither && errNow && errNext && lastChosen && used &&
               weightSum && dots && candidate && dead;
    }
};

// What every visit of one phase row reads besides its slots.
struct PhaseRow {
    SlotFields<0>* state;  // the slots' fields, worked on where they are by phase rows too many for the frame
    int slots, width, blockColumns, first, dir;
    std::int8_t level;
    const std::uint8_t* shifts;
    const std::uint8_t* bandFirst;
    const std::uint8_t* bandEnd;
    const SlotTerm* terms;  // per boundary shift, `slots` apart
    const std::int64_t* bandWeight;
    std::uint16_t* commits;
};

// Phase-row shapes a visit is compiled for: more than three passes, blocks of
// several columns, dead slots, edge coupling; or all of them read at run time.
namespace shape {
constexpr int kNeighbours = 1;
constexpr int kBlocks = 2;
constexpr int kDead = 4;
constexpr int kCouple = 8;
constexpr int kAny = 16;
}  // namespace shape

// The visits of one phase row.  Up to kCapacity slots, their state is
// copied into the frame, where the mask's byte stores cannot alias it, so the
// compiler need not reload it after each one; more are worked on where they
// are.
template <int kCapacity, int kShape>
void VisitPhaseRow(const PhaseRow& p, int runShape, MaskerRandom& random) {
    const int visitShape = (kShape & shape::kAny) != 0 ? runShape : kShape;
    const bool neighbours = (visitShape & shape::kNeighbours) != 0;
    const bool blocks = (visitShape & shape::kBlocks) != 0;
    const bool anyDead = (visitShape & shape::kDead) != 0;
    const bool coupleBelow = (visitShape & shape::kCouple) != 0;
    SlotFields<kCapacity> frame;
    auto& f = [&]() -> SlotFields<kCapacity>& {
        if constexpr (kCapacity == 0) {
            return *p.state;
        } else {
            return frame;
        }
    }();
    const int slots = p.slots;
    if constexpr (kCapacity > 0) frame.CopyFrom(*p.state, slots);
    const int W = p.width, V = p.blockColumns, dir = p.dir;
    const std::int8_t level = p.level;
    const std::uint8_t* const shifts = p.shifts;
    const std::uint8_t* const bandFirst = p.bandFirst;
    const std::uint8_t* const bandEnd = p.bandEnd;
    const SlotTerm* const terms = p.terms;
    const std::int64_t* const bandWeight = p.bandWeight;
    std::uint16_t* const commits = p.commits;
    MaskerRandom draws = random;
    // A slot's density sum and candidate at column c: its error there with
    // its weight.  A dead slot diffuses no error.
    auto weighIn = [&](int k, const SlotTerm& term, std::int32_t carried) {
        const std::uint32_t weightSum = f.weightSum[k] + term.weightByte;
        f.weightSum[k] = std::min(weightSum, 65000u);
        AddSaturated(carried, term.weight);
        f.candidate[k] = anyDead && f.dead[k] ? 0 : carried;
    };
    // Where blocks of several columns are, the column's place in its block.
    int blockPlace = V > 1 ? p.first % V : 0;

    // c1 and c2 are the columns visited before c; nx the one after, whose
    // error no visit has touched yet when `freshNext`.
    auto visit = [&](auto lastVisit, auto freshNext, int c, int c1, int c2, int nx) {
        if (blocks) {
            if (blockPlace == (dir > 0 ? 0 : V - 1)) {
                const int lo = c - blockPlace;
                for (int k = 0; k < slots; ++k) {
                    const std::int8_t* r = f.row[k] + lo;
                    f.used[k] = static_cast<int>(std::count_if(r, r + V, [](std::int8_t v) { return v >= 0; }));
                }
            }
            blockPlace = dir > 0 ? (blockPlace + 1 == V ? 0 : blockPlace + 1) : (blockPlace == 0 ? V - 1 : blockPlace - 1);
        }
        // With one-column blocks a slot is used exactly when its position is
        // assigned, which the choice tests anyway.
        const int sh = shifts[c];
        const int firstSlot = bandFirst[sh], bandStop = bandEnd[sh], lastSlot = bandStop - 1;
        const SlotTerm* const term = terms + static_cast<std::size_t>(sh) * static_cast<std::size_t>(slots);
        const int commitsHere = commits[c];
        // Slots outside the band carry their error with no weight.  A slot's
        // positive candidate is weighed by its row's density and its
        // neighbours; the draws it makes are part of the result, and are made
        // whether or not its position is still free.  A dead slot is chosen
        // only where no live one can be.
        int chosen = -1;
        std::int32_t best = kStartChoice;
        for (int k = firstSlot; k < bandStop; ++k) {
            const SlotTerm& t = term[k];
            const std::int8_t* here = f.row[k];
            const bool free = here[c] < 0 && (!blocks || f.used[k] == 0);
            std::int32_t candidate = anyDead && f.dead[k] ? kDeadChoice : f.candidate[k];
            if (candidate > 0) {
                std::int64_t e = candidate;
                const std::uint32_t weight = f.weightSum[k];
                // density = (dots x 2^18 + weight / 2) div weight, compared
                // without the division: above 2048, or below 512.
                const std::uint32_t scaled = f.dots[k] * (1u << 18) + weight / 2;
                if (scaled >= 2049 * weight) {
                    e = std::min<std::int64_t>(e, (draws.Next() & 7) + 56);
                } else if (scaled < 512 * weight) {
                    e = 4 * e;
                }
                const int theta = f.dither[k][static_cast<std::size_t>((c + 4 * k) & 31)];
                const bool left1 = here[c1] >= 0, left2 = here[c2] >= 0;
                const bool up1 = f.up1[k][c] >= 0, up2 = f.up2[k][c] >= 0;
                // The neighbour count is 0, 1 or 2, or 3 and more where the
                // row below or the row's first column is taken.
                const bool near = theta < t.damping ? (left1 && left2) || (up1 && up2) : left1 || up1;
                bool far = coupleBelow && f.below[k][c] >= 0;
                if (lastVisit) far = far || here[nx] >= 0;
                if (near || far) {
                    const int draw = draws.Next() & 7;
                    e = std::min<std::int64_t>(e, far ? draw : draw + 64 + ((t.damping * e) >> 8));
                } else if (free) {
                    if (neighbours) {
                        const int j1 = k == firstSlot ? lastSlot : k - 1;
                        const int j2 = k == lastSlot ? firstSlot : k + 1;
                        e += std::int64_t{std::min(f.candidate[j1], 0)} + std::min(f.candidate[j2], 0);
                        e = std::max<std::int64_t>(e, 0);
                    }
                    std::int64_t gained = (t.gain * e) >> 8;
                    if (t.divisor != 0) gained = t.gain * e / t.divisor;
                    e = Select(theta < t.gainThreshold, gained, e);
                    const int over = std::min(commitsHere - f.lastChosen[k][c], 255) - t.ageLimit;
                    e = Select(over > 0, (t.ageGain * std::int64_t{over} * e) >> 8, e);
                }
                candidate = static_cast<std::int32_t>(std::min<std::int64_t>(e, INT32_MAX));
            }
            const bool better = free && candidate > best;
            best = Select(better, candidate, best);
            chosen = Select(better, k, chosen);
        }
        // No eligible pass: the pixel keeps no drop at this level.
        if (Check(chosen >= 0, "doh - never found a valid choice")) {
            f.row[chosen][c] = level;
            f.dots[chosen] = std::min(f.dots[chosen] + 1, 255u);
            f.candidate[chosen] = Saturate(std::int64_t{f.candidate[chosen]} - bandWeight[sh]);
            f.lastChosen[chosen][c] = static_cast<std::uint16_t>(commitsHere + 1);
            commits[c] = static_cast<std::uint16_t>(commitsHere + 1);
            if (blocks) {
                Check(f.used[chosen] == 0, "doh - already used that VPC block");
                ++f.used[chosen];
            }
        }
        const SlotTerm* const nextTerm = terms + static_cast<std::size_t>(shifts[nx]) * static_cast<std::size_t>(slots);
        for (int k = 0; k < slots; ++k) {
            // Each share has the sign of e and the four add up to e, so each
            // fits 32 bits.  The shares are rounded toward zero: a negative
            // product is rounded up, by one bias for all.
            const SlotTerm& t = term[k];
            const std::int64_t e = f.candidate[k];
            const std::int64_t towardZero = e < 0 ? 255 : 0;
            const auto e1 = static_cast<std::int32_t>((t.share1 * e + towardZero) >> 8);
            const auto e2 = static_cast<std::int32_t>((t.share2 * e + towardZero) >> 8);
            const auto e3 = static_cast<std::int32_t>((t.share3 * e + towardZero) >> 8);
            const auto e0 = static_cast<std::int32_t>(e - e1 - e2 - e3);
            // The error carried to the next column stays in the slot: no
            // later visit of this phase row reads it back from the row.
            std::int32_t* later = f.errNext[k];
            std::int32_t carried = f.errNow[k][nx];
            AddSaturated(carried, e0);
            if (freshNext) {
                later[nx] = e1;
            } else {
                AddSaturated(later[nx], e1);
            }
            AddSaturated(later[c], e2);
            AddSaturated(later[c1], e3);
            if (!lastVisit) weighIn(k, nextTerm[k], carried);
        }
    };

    int c = p.first, c1 = Wrap(c - dir, W), c2 = c1;
    {
        const SlotTerm* const term = terms + static_cast<std::size_t>(shifts[c]) * static_cast<std::size_t>(slots);
        for (int k = 0; k < slots; ++k) weighIn(k, term[k], f.errNow[k][c]);
    }
    // The first visit touches the last column's error; the last one the
    // first's.
    for (int v = 0; v + 1 < W; ++v) {
        const int nx = Wrap(c + dir, W);
        if (v + 2 < W) {
            visit(std::false_type{}, std::true_type{}, c, c1, c2, nx);
        } else {
            visit(std::false_type{}, std::false_type{}, c, c1, c2, nx);
        }
        c2 = c1;
        c1 = c;
        c = nx;
    }
    visit(std::true_type{}, std::false_type{}, c, c1, c2, Wrap(c + dir, W));
    random = draws;
    if constexpr (kCapacity > 0) {
        std::copy_n(f.weightSum.begin(), slots, &p.state->weightSum[0]);
        std::copy_n(f.dots.begin(), slots, &p.state->dots[0]);
    }
}

// Picks the visit compiled for the phase row's shape.
template <int kShape = 0>
void VisitShaped(const PhaseRow& p, int wanted, MaskerRandom& random) {
    if constexpr (kShape < shape::kAny) {
        if (kShape != wanted) return VisitShaped<kShape + 1>(p, wanted, random);
        VisitPhaseRow<kLocalSlots, kShape>(p, kShape, random);
    }
}

}  // namespace

std::unique_ptr<std::uint16_t[]> FWGeneratedMaskDesc::FillPassWeights() const {
    const int H = MaskHeight, A = Advance, P = Passes;
    const int kind = FullTaper != 0 ? 2 : (TaperRamp != 0 ? 1 : 0);
    auto weights = TryAllocate<std::uint16_t>(static_cast<std::size_t>(H));
    auto old = TryAllocate<int>(static_cast<std::size_t>(H));
    auto w = TryAllocate<int>(static_cast<std::size_t>(H));
    if (weights == nullptr || old == nullptr || w == nullptr) {
        Check(false, "doh failed a new ");
        return nullptr;
    }
    const int divisor = kind == 2 ? P - 1 : P;
    if (divisor <= 0) {
        Check(false, "doh - divide by zero is bad");
        return nullptr;
    }
    const int base = std::min((P / 2 + 32767) / divisor, 32767);
    int ramp = TaperLength + (kind == 2 ? SineAmplitude : 0);
    const int offset = kind == 2 ? A * (P - 1) : A * P;
    Check(ramp <= H, "doh - that'd be bad");
    std::fill_n(w.get(), H, base);
    if (ramp > 0) {
        std::fill_n(w.get(), H, 4095);
        int half = 0;
        if (Overlap > 0 && kind == 2 && (MaskerFlags & maskerflag::kSCurveTaper) == 0) {
            ramp -= Overlap;
            half = (Overlap + 1) / 2;
        }
        for (int i = 0; i < ramp; ++i) {
            int rise = 16384;
            if (kind != 0) {
                const int j = i < ramp / 2 ? i : i - 1;
                rise = (ramp / 2 + j * 32767) / ramp;
            }
            int fall = 32767 - rise;
            if (rise < 4097) rise = 4096;
            if (fall < 4097) fall = 4096;
            const bool inside = half + i < H && half + offset + i < H;
            Check(inside, "doh - that'd be bad");
            if (half + i < H) w[half + i] = rise;
            if (half + offset + i < H) w[half + offset + i] = fall;
        }
        for (int r = half; r < H - half; ++r) {
            if (w[r] < 4096) w[r] = 32767;
        }
        if (half > 0) {
            std::copy_n(w.get(), H, old.get());
            for (int i = 0; i < H; ++i) {
                int sum = 0;
                for (int r = i - half; r < i - half + Overlap; ++r) {
                    if (r >= 0 && r < H) sum += old[r];
                }
                w[i] = (sum + half) / (2 * half + 1);
            }
            ramp += Overlap;
        }
        if ((MaskerFlags & maskerflag::kSCurveTaper) != 0) {
            for (int i = 0; i < ramp; ++i) {
                for (int r : {i, offset + i}) {
                    if (r < H) w[r] = TaperSCurve[static_cast<std::size_t>(std::min(w[r] >> 9, 127))];
                }
            }
        }
        const int floor = 32767 / MaskWidth;
        for (int r = 0; r < H; ++r) w[r] = std::max((w[r] * base + 16383) / 32767, floor);
    }
    for (int r = 0; r < H; ++r) weights[r] = static_cast<std::uint16_t>(std::min(w[r] * 2, 0xFFFF));
    return weights;
}

std::unique_ptr<std::uint8_t[]> FWGeneratedMaskDesc::BuildShiftVector() const {
    auto shift = TryAllocate<std::uint8_t>(MaskWidth);
    if (shift == nullptr) {
        Check(false, "doh failed a new ");
        return nullptr;
    }
    const int jitter = SineAmplitude - ShiftedRange + 1;
    for (int c = 0; c < MaskWidth; ++c) {
        const std::size_t phase = static_cast<std::size_t>((c % SinePeriod) * 128 / SinePeriod);
        const int wave = (ShiftCosine[phase] * ShiftedRange) >> 8;
        shift[static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>(wave + MaskerRandomTable[static_cast<std::size_t>(c) & 0xFF] % jitter);
    }
    return shift;
}

bool FWGeneratedMaskDesc::DoChoiceFill(CPrintMask& mask) {
    const int H = MaskHeight, W = MaskWidth, A = Advance, P = Passes, L = MaskLevels, E = expVert;
    const int K = P + (SineAmplitude != 0 || Overlap != 0 ? 1 : 0) + (SineAmplitude + Overlap > A ? 1 : 0);
    const int T = P > 1 ? A : Overlap + SineAmplitude;
    const int kind = FullTaper != 0 ? 2 : (TaperRamp != 0 ? 1 : 0);
    const int V = std::max(VPC / (expHor * NumSubSweeps), 1);
    const auto& table = DiffusionWeights[V == 1 ? 0 : (V < 4 ? 1 : 2)];
    const bool edgeCoupling = !((kind == 2 && P < 3) || (kind == 1 && P < 2));
    const std::size_t KW = static_cast<std::size_t>(K) * static_cast<std::size_t>(W);

    if (!Check(H <= mask.allocatedRows && W <= mask.allocatedColumns, "doh-must not know what i am doing") ||
        !Check(W % V == 0, "doh-mask must be a integer number of VPC's wide")) {
        return false;
    }
    auto deadRow = TryAllocateZeroed<std::uint8_t>(static_cast<std::size_t>(H));
    auto err = TryAllocate<std::int32_t>(KW);
    auto next = TryAllocate<std::int32_t>(KW);
    auto saved = TryAllocateZeroed<std::int32_t>(KW);
    // A slot's age at a column (commits there since it was last chosen) is
    // kept as the column's commit count when the slot was last chosen.
    auto chosenAt = TryAllocate<std::uint16_t>(KW);
    auto commitCount = TryAllocate<std::uint16_t>(static_cast<std::size_t>(W));
    auto dots = TryAllocate<std::uint8_t>(static_cast<std::size_t>(H));
    auto accumulated = TryAllocate<std::uint16_t>(static_cast<std::size_t>(H));
    auto byteOfWeight = TryAllocate<std::uint8_t>(static_cast<std::size_t>(H));
    if (!byteOfWeight || !deadRow || !err || !next || !saved || !chosenAt || !commitCount || !dots ||
        !accumulated) {
        Check(false, "doh failed a new ");
        return false;
    }
    bool anyDead = false;
    if (ReplacementActive != 0 && (MaskerFlags & maskerflag::kChoiceAvoidsDead) != 0) {
        const int shift = std::countr_zero(static_cast<unsigned>(E));
        for (std::uint16_t n : DeadNozzles()) {
            for (int s = 1; s <= NumSubSweeps; ++s) {
                const int x = (s - SubSweepNumber) * SubSweepOffset + n - FirstNozzle - RowShift;
                const int row = x <= 0 ? 0 : x >> shift;
                if (row < H) deadRow[static_cast<std::size_t>(row)] = anyDead = true;
            }
        }
    }
    std::fill_n(mask.Data(), mask.AllocatedBytes(), kUnassigned);
    const auto passWeights = FillPassWeights();
    const auto shift = BuildShiftVector();
    if (passWeights == nullptr || shift == nullptr) return false;

    std::int8_t* const cells = mask.Data();
    const std::size_t stride = mask.allocatedColumns;
    std::int32_t* errNow = err.get();
    std::int32_t* errNext = next.get();
    std::int32_t* const errSaved = saved.get();
    std::uint16_t* const lastChosen = chosenAt.get();
    std::uint16_t* const commits = commitCount.get();
    std::uint8_t* const dotCount = dots.get();
    std::uint16_t* const weightSum = accumulated.get();
    const std::uint16_t* const weights = passWeights.get();
    // The weight byte of each pass-weight row: (w + 128) >> 8, kept to 1..255.
    std::uint8_t* const weightByteOf = byteOfWeight.get();
    for (int i = 0; i < H; ++i) weightByteOf[i] = static_cast<std::uint8_t>(std::clamp((weights[i] + 128) >> 8, 1, 255));
    const std::uint8_t* const shifts = shift.get();
    const int maxShift = *std::max_element(shifts, shifts + W);
    const std::size_t shiftSlots = static_cast<std::size_t>(maxShift + 1) * static_cast<std::size_t>(K);
    auto termOf = TryAllocate<SlotTerm>(shiftSlots);
    auto bandWeightOf = TryAllocate<std::int64_t>(static_cast<std::size_t>(maxShift + 1));
    if (!termOf || !bandWeightOf) {
        Check(false, "doh failed a new ");
        return false;
    }
    SlotTerm* const terms = termOf.get();
    // The shares and curves of each diffusion byte.
    std::array<SlotTerm, 128> termOfByte{};
    for (std::size_t byte = 0; byte < termOfByte.size(); ++byte) {
        const int wb = static_cast<int>(byte);
        SlotTerm& term = termOfByte[byte];
        term.share1 = table[byte][1];
        term.share2 = table[byte][2];
        term.share3 = table[byte][3];
        term.gain = ChoiceCurves.A[byte] + 256;
        // Never below 69 for bytes up to 127.
        term.divisor = wb <= 85 ? 0 : 256 + (85 - wb) * 192 / 43;
        term.ageGain = ChoiceCurves.B[byte] + 256;
        term.damping = ChoiceCurves.D[byte];
        term.gainThreshold = ChoiceCurves.C[byte];
        term.ageLimit = ChoiceCurves.E[byte];
    }
    std::int64_t* const bandWeight = bandWeightOf.get();
    std::array<std::uint8_t, 256> bandFirst{}, bandEnd{};
    const int lowestBandRow = H - SineAmplitude - 1;
    // The normalisation keeps the band inside the mask.
    if (!Check(lowestBandRow >= 0, "doh - shifted boundary below the mask")) return false;
    auto row = [cells, stride](int r) { return cells + static_cast<std::size_t>(r) * stride; };
    SlotFields<0> slot;
    if (!slot.Allocate(static_cast<std::size_t>(K))) {
        Check(false, "doh failed a new ");
        return false;
    }
    PhaseRow phase{.state = &slot, .slots = 0, .width = W, .blockColumns = V, .first = 0, .dir = 1, .level = 0,
                   .shifts = shifts, .bandFirst = bandFirst.data(), .bandEnd = bandEnd.data(),
                   .terms = terms, .bandWeight = bandWeight, .commits = commits};
    const int visitShape = (P > 3 ? shape::kNeighbours : 0) | (V > 1 ? shape::kBlocks : 0) | (anyDead ? shape::kDead : 0);

    MaskerRandom random(RandomSeed);
    // A pixel of the last level with one free pass in its band takes it
    // whatever the errors say, and nothing after that level reads an error
    // or a draw: where no pixel has two, the level needs neither.  Phase
    // rows must not share mask rows, or a choice would free or take another's.
    const auto insideBand = [&](int r, int c) { return r >= shifts[c] && r <= lowestBandRow + shifts[c]; };
    const auto freePasses = [&](int t, int c, int& freeRow) {
        int n = 0;
        for (int r = t; r < H; r += A) {
            if (insideBand(r, c) && row(r)[c] < 0) {
                ++n;
                freeRow = r;
            }
        }
        return n;
    };
    const auto lastLevelForced = [&] {
        if (V > 1 || T > A) return false;
        for (int t = 0; t < T; ++t) {
            for (int c = 0; c < W; ++c) {
                int freeRow = 0;
                if (freePasses(t, c, freeRow) > 1) return false;
            }
        }
        return true;
    };

    for (int a = 0; a < L; ++a) {
        if (a == L - 1 && lastLevelForced()) {
            for (int t = 0; t < T; ++t) {
                for (int c = 0; c < W; ++c) {
                    int freeRow = 0;
                    if (Check(freePasses(t, c, freeRow) == 1, "doh - never found a valid choice")) {
                        row(freeRow)[c] = static_cast<std::int8_t>(a);
                    }
                }
            }
            break;
        }
        std::fill_n(dotCount, H, std::uint8_t{0});
        std::fill_n(weightSum, H, std::uint16_t{0});
        std::fill_n(lastChosen, KW, std::uint16_t{0});
        std::fill_n(commits, W, std::uint16_t{0});
        for (int k = 0; k < K; ++k) {
            for (int c = 0; c < W; ++c) errNow[k * W + c] = (random.Next() * 10) >> 8;
            random.Skip(RandomStride);
        }
        if (kind != 0) {
            const int f = (K / 2 + 256) / K + 10;
            for (int c = 0; c < W; ++c) {
                errNow[c] = (random.Next() * f) >> 8;
                if (Overlap > 0) errNow[(K - 1) * W + c] = (random.Next() * f) >> 8;
            }
        }
        for (int t = 0; t < T; ++t) {
            const int s0 = ((random.Next() & 15) + t) % W;
            if (t == A - 1) {
                for (std::size_t i = 0; i + W < KW; ++i) errNow[i] = Saturate(std::int64_t{errNow[i]} + errSaved[i + W]);
            }
            const bool ascending = (t & 1) != 0;
            const int dir = ascending ? 1 : -1;
            const int blockStart = s0 - s0 % V;
            std::fill_n(errNext, KW, 0);
            // Slot k of the phase row works on mask row t + k A.
            const auto rowOf = [t, A](int k) { return t + k * A; };
            int slots = 0;
            for (; rowOf(slots) < H; ++slots) {
                const int k = slots, r = rowOf(k);
                slot.row[k] = row(r);
                slot.up1[k] = row(t < 2 ? r - t : r - 1);
                slot.up2[k] = row(t < 2 ? r - t : r - 2);
                slot.below[k] = row(r + 1 == H ? 0 : r + 1);
                slot.dither[k] = DitherMatrix32[static_cast<std::size_t>((r + 4 * k) & 31)].data();
                slot.errNow[k] = errNow + k * W;
                slot.errNext[k] = errNext + k * W;
                slot.lastChosen[k] = lastChosen + k * W;
                slot.weightSum[k] = weightSum[r];
                slot.dots[k] = dotCount[r];
                // A descending row starts inside its first block, so that
                // block's positions earlier levels took count from the start:
                // one data dot carries one drop, never two passes of a block.
                const std::int8_t* const block = slot.row[k] + blockStart;
                slot.used[k] =
                    V > 1 ? static_cast<int>(std::count_if(block, block + V, [](std::int8_t v) { return v >= 0; })) : 0;
                slot.dead[k] = false;
                for (int s = 1; anyDead && s <= NumSubSweeps; ++s) {
                    const int deadAt = (s - SubSweepNumber) * SubSweepOffset + r;
                    if (deadAt >= 0 && deadAt < H && deadRow[static_cast<std::size_t>(deadAt)] != 0) {
                        slot.dead[k] = true;
                    }
                }
            }
            // The slots inside the band (sh <= r <= lowestBandRow + sh) for
            // each boundary shift: a run [bandFirst, bandEnd), empty at slots.
            // Per shift and slot, what the slot weighs this phase row: its
            // pass weight and weight byte, and the shares and curves of its
            // diffusion byte, all of byte 0 outside the band; and per shift,
            // the weight of the live slots in the band.
            for (int sh = 0; sh <= maxShift; ++sh) {
                int k = 0;
                while (k < slots && rowOf(k) < sh) ++k;
                bandFirst[sh] = static_cast<std::uint8_t>(k);
                while (k < slots && rowOf(k) <= lowestBandRow + sh) ++k;
                bandEnd[sh] = static_cast<std::uint8_t>(k);
                if (bandFirst[sh] == k) bandFirst[sh] = bandEnd[sh] = static_cast<std::uint8_t>(slots);
                // A full taper weighs the rows where they are; otherwise by
                // their place in the shifted band.
                const int sourceShift = kind == 2 ? 0 : sh;
                SlotTerm* const term = terms + static_cast<std::size_t>(sh) * static_cast<std::size_t>(slots);
                bandWeight[sh] = 0;
                for (k = 0; k < slots; ++k) {
                    const bool inBand = k >= bandFirst[sh] && k < bandEnd[sh];
                    const int source = rowOf(k) - sourceShift;
                    const int weightByte = inBand ? weightByteOf[source] : 0;
                    term[k] = termOfByte[static_cast<std::size_t>(std::min(weightByte, 127))];
                    term[k].weight = inBand ? weights[source] : 0;
                    term[k].weightByte = static_cast<std::uint8_t>(weightByte);
                    if (inBand && !slot.dead[k]) bandWeight[sh] += term[k].weight;
                }
            }
            phase.slots = slots;
            phase.first = ascending ? blockStart : Wrap(blockStart + V - 2, W);
            phase.dir = dir;
            phase.level = static_cast<std::int8_t>(a);
            const int rowShape = visitShape | (edgeCoupling && t == A - 1 ? shape::kCouple : 0);
            if (slots <= kLocalSlots) {
                VisitShaped(phase, rowShape, random);
            } else {
                VisitPhaseRow<0, shape::kAny>(phase, rowShape, random);
            }
            for (int k = 0; k < slots; ++k) {
                weightSum[rowOf(k)] = static_cast<std::uint16_t>(slot.weightSum[k]);
                dotCount[rowOf(k)] = static_cast<std::uint8_t>(slot.dots[k]);
            }
            std::swap(errNow, errNext);
            if (t == 0) std::copy_n(errNow, KW, errSaved);
        }
    }
    for (int r = T; r < A; ++r) std::fill_n(mask.Row(static_cast<std::size_t>(r)), mask.allocatedColumns, std::int8_t{0});
    return true;
}
