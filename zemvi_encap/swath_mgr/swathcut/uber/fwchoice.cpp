// The base mask: for every base level and pattern pixel, which pass prints
// it.  A weighted error diffusion over the passes; the random index sequence
// and the serpentine column order are part of the result (the two sub-sweep
// runs of one mask must make the same choices), so neither may be reordered.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"
#include "zemvi_encap/swath_mgr/swathcut/uber/fwmskr.h"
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

// Per phase row, what a slot reads and writes: its mask row, the two rows the
// neighbour rule looks up at and the row edge coupling looks down at, its
// dither row, error rows and ages; and the density counts of its row, which
// no other slot of the phase row touches, so they live in the slot while it
// is visited.
struct Slot {
    std::int8_t* row;
    const std::int8_t* up1;
    const std::int8_t* up2;
    const std::int8_t* below;
    const std::uint8_t* dither;
    std::int32_t* errNow;
    std::int32_t* errNext;
    std::uint16_t* lastChosen;
    int r;             // the mask row
    int ditherColumn;  // the dither column offset
    std::uint32_t weightSum;  // weight bytes of the row's visits, kept to 65000
    std::uint32_t dots;       // drops chosen in the row, kept to 255
    int used;                 // positions of the current block already assigned
    std::int32_t carried;     // the error at the column visited now
};

// What every visit of one phase row reads besides its slots.
struct PhaseRow {
    Slot* slot;
    std::int32_t* candidates;  // `slots` entries, used where the slots are too many to copy
    int slots, width, blockColumns, passes, first, dir;
    std::int8_t level;
    bool coupleBelow, anyDead;
    const std::uint8_t* shifts;
    const std::uint8_t* bandFirst;
    const std::uint8_t* bandEnd;
    // Per boundary shift, `slots` apart: the slot's pass weight, weight byte
    // and diffusion byte; and the weight of the live slots in the band.
    const std::int32_t* slotWeights;
    const std::uint8_t* slotWeightBytes;
    const std::uint8_t* slotBytes;
    const std::int64_t* bandWeight;
    const std::uint8_t* slotDead;
    const DiffusionTable* table;
    std::uint16_t* commits;
};

// The visits of one phase row.  Up to kCapacity slots, their state is
// copied into the frame, where the mask's byte stores cannot alias it, so the
// compiler need not reload it after each one; more are worked on where they
// are.
template <int kCapacity>
void VisitPhaseRow(const PhaseRow& p, MaskerRandom& random) {
    std::array<Slot, kCapacity> localSlots;
    std::array<std::int32_t, kCapacity> localCandidates;
    Slot* slot = p.slot;
    std::int32_t* candidateB = p.candidates;
    const int slots = p.slots;
    if constexpr (kCapacity > 0) {
        std::copy_n(p.slot, slots, localSlots.begin());
        slot = localSlots.data();
        candidateB = localCandidates.data();
    }
    const int W = p.width, V = p.blockColumns, P = p.passes, dir = p.dir;
    const bool ascending = dir > 0, coupleBelow = p.coupleBelow, anyDead = p.anyDead;
    const std::int8_t level = p.level;
    const std::uint8_t* const shifts = p.shifts;
    const std::uint8_t* const bandFirst = p.bandFirst;
    const std::uint8_t* const bandEnd = p.bandEnd;
    const std::int32_t* const slotWeights = p.slotWeights;
    const std::uint8_t* const slotWeightBytes = p.slotWeightBytes;
    const std::uint8_t* const slotBytes = p.slotBytes;
    const std::int64_t* const bandWeight = p.bandWeight;
    const std::uint8_t* const slotDead = p.slotDead;
    const DiffusionTable& table = *p.table;
    std::uint16_t* const commits = p.commits;
    const auto& curves = ChoiceCurves;
    MaskerRandom draws = random;

    // c1 and c2 are the columns visited before c; nx the one after.
    auto visit = [&](auto lastVisit, int c, int c1, int c2, int nx) {
        if (V > 1 && (ascending ? c % V == 0 : c % V == V - 1)) {
            const int lo = ascending ? c : c - V + 1;
            for (int k = 0; k < slots; ++k) {
                const std::int8_t* r = slot[k].row + lo;
                slot[k].used = static_cast<int>(std::count_if(r, r + V, [](std::int8_t v) { return v >= 0; }));
            }
        }
        // With one-column blocks a slot is used exactly when its position is
        // assigned, which the choice tests anyway.
        const int sh = shifts[c];
        const int firstSlot = bandFirst[sh], bandStop = bandEnd[sh], lastSlot = bandStop - 1;
        const std::size_t at = static_cast<std::size_t>(sh) * static_cast<std::size_t>(slots);
        const std::int32_t* const slotWeight = slotWeights + at;
        const std::uint8_t* const slotWeightByte = slotWeightBytes + at;
        const std::uint8_t* const slotByte = slotBytes + at;
        const std::int64_t rowSum = bandWeight[sh];
        // Slots outside the band carry their error with no weight.
        for (int k = 0; k < slots; ++k) {
            Slot& s = slot[k];
            s.weightSum = std::min(s.weightSum + slotWeightByte[k], 65000u);
            std::int32_t candidate = s.carried;
            AddSaturated(candidate, slotWeight[k]);
            candidateB[k] = candidate;
        }
        // A slot's positive candidate weighed by its row's density and its
        // neighbours; the draws it makes are part of the result.
        auto weigh = [&](int k, std::int64_t e) -> std::int32_t {
            const Slot& s = slot[k];
            const int wb = slotByte[k];
            const std::uint32_t weight = s.weightSum;
            // density = (dots x 2^18 + weight / 2) div weight, compared
            // without the division: above 2048, or below 512.
            const std::uint32_t scaled = s.dots * (1u << 18) + weight / 2;
            if (scaled >= 2049 * weight) {
                e = std::min<std::int64_t>(e, (draws.Next() & 7) + 56);
            } else if (scaled < 512 * weight) {
                e = 4 * e;
            }
            const int theta = s.dither[static_cast<std::size_t>((c + s.ditherColumn) & 31)];
            const std::int8_t* here = s.row;
            const bool left1 = here[c1] >= 0, left2 = here[c2] >= 0;
            const bool up1 = s.up1[c] >= 0, up2 = s.up2[c] >= 0;
            const auto byte = static_cast<std::size_t>(wb);
            int n = theta < curves.D[byte] ? (left1 && left2) + (up1 && up2) : left1 + up1;
            if (coupleBelow && s.below[c] >= 0) n += 3;
            if (lastVisit && here[nx] >= 0) n += 3;
            if (n == 0) {
                if (P > 3) {
                    const int j1 = k == firstSlot ? lastSlot : k - 1;
                    const int j2 = k == lastSlot ? firstSlot : k + 1;
                    if (candidateB[j1] < 0) e += candidateB[j1];
                    if (candidateB[j2] < 0) e += candidateB[j2];
                    e = std::max<std::int64_t>(e, 0);
                }
                if (theta < curves.C[byte]) {
                    const std::int64_t g = curves.A[byte] + 256;
                    if (wb <= 85) {
                        e = (g * e) >> 8;
                    } else {
                        const int divisor = 256 + (85 - wb) * 192 / 43;
                        if (Check(divisor > 0, "doh - no divide by zeros")) e = g * e / divisor;
                    }
                }
                const int slotAge = std::min(commits[c] - s.lastChosen[c], 255);
                if (slotAge > curves.E[byte]) {
                    e = ((curves.B[byte] + 256) * std::int64_t{slotAge - curves.E[byte]} * e) >> 8;
                }
            } else if (n <= 2) {
                e = std::min<std::int64_t>(e, (draws.Next() & 7) + 64 + ((curves.D[byte] * e) >> 8));
            } else {
                e = std::min<std::int64_t>(e, draws.Next() & 7);
            }
            return Saturate(e);
        };
        // A dead slot is chosen only where no live one can be, and diffuses
        // no error.
        for (int k = 0; anyDead && k < slots; ++k) {
            if (slotDead[k] != 0) candidateB[k] = 0;
        }
        int chosen = -1;
        std::int32_t best = kStartChoice;
        for (int k = 0; k < slots; ++k) {
            if (k < firstSlot || k >= bandStop) continue;
            std::int32_t candidate = anyDead && slotDead[k] != 0 ? kDeadChoice : candidateB[k];
            if (candidate > 0) candidate = weigh(k, candidate);
            if (slot[k].row[c] < 0 && (V == 1 || slot[k].used == 0) && candidate > best) {
                best = candidate;
                chosen = k;
            }
        }
        // No eligible pass: the pixel keeps no drop at this level.
        if (Check(chosen >= 0, "doh - never found a valid choice")) {
            Slot& s = slot[chosen];
            s.row[c] = level;
            s.dots = std::min(s.dots + 1, 255u);
            candidateB[chosen] = Saturate(std::int64_t{candidateB[chosen]} - rowSum);
            s.lastChosen[c] = ++commits[c];
            if (V > 1) {
                Check(s.used == 0, "doh - already used that VPC block");
                ++s.used;
            }
        }
        for (int k = 0; k < slots; ++k) {
            // Each share has the sign of e and the four add up to e, so each
            // fits 32 bits.  The shares are rounded toward zero: a negative
            // product is rounded up, by one bias for all.
            const std::int64_t e = candidateB[k];
            const std::int64_t towardZero = e < 0 ? 255 : 0;
            const auto& share = table[slotByte[k]];
            const auto e1 = static_cast<std::int32_t>((share[1] * e + towardZero) >> 8);
            const auto e2 = static_cast<std::int32_t>((share[2] * e + towardZero) >> 8);
            const auto e3 = static_cast<std::int32_t>((share[3] * e + towardZero) >> 8);
            const auto e0 = static_cast<std::int32_t>(e - e1 - e2 - e3);
            // The error carried to the next column stays in the slot: no
            // later visit of this phase row reads it back from the row.
            std::int32_t* later = slot[k].errNext;
            slot[k].carried = slot[k].errNow[nx];
            AddSaturated(slot[k].carried, e0);
            AddSaturated(later[nx], e1);
            AddSaturated(later[c], e2);
            AddSaturated(later[c1], e3);
        }
    };

    int c = p.first, c1 = Wrap(c - dir, W), c2 = c1;
    for (int k = 0; k < slots; ++k) slot[k].carried = slot[k].errNow[c];
    for (int v = 0; v + 1 < W; ++v) {
        const int nx = Wrap(c + dir, W);
        visit(std::false_type{}, c, c1, c2, nx);
        c2 = c1;
        c1 = c;
        c = nx;
    }
    visit(std::true_type{}, c, c1, c2, Wrap(c + dir, W));
    random = draws;
    if constexpr (kCapacity > 0) std::copy_n(slot, slots, p.slot);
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
    auto deadSlot = TryAllocate<std::uint8_t>(static_cast<std::size_t>(K));
    auto candidates = TryAllocate<std::int32_t>(static_cast<std::size_t>(K));
    auto slotOf = TryAllocate<Slot>(static_cast<std::size_t>(K));
    auto byteOfWeight = TryAllocate<std::uint8_t>(static_cast<std::size_t>(H));
    if (!slotOf || !byteOfWeight || !deadRow || !err || !next || !saved || !chosenAt || !commitCount || !dots ||
        !accumulated || !deadSlot || !candidates) {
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
    std::uint8_t* const slotDead = deadSlot.get();
    const std::uint16_t* const weights = passWeights.get();
    Slot* const slot = slotOf.get();
    // The weight byte of each pass-weight row: (w + 128) >> 8, kept to 1..255.
    std::uint8_t* const weightByteOf = byteOfWeight.get();
    for (int i = 0; i < H; ++i) weightByteOf[i] = static_cast<std::uint8_t>(std::clamp((weights[i] + 128) >> 8, 1, 255));
    const std::uint8_t* const shifts = shift.get();
    const int maxShift = *std::max_element(shifts, shifts + W);
    const std::size_t shiftSlots = static_cast<std::size_t>(maxShift + 1) * static_cast<std::size_t>(K);
    auto weightOfSlot = TryAllocate<std::int32_t>(shiftSlots);
    auto weightByteOfSlot = TryAllocate<std::uint8_t>(shiftSlots);
    auto byteOfSlot = TryAllocate<std::uint8_t>(shiftSlots);
    auto bandWeightOf = TryAllocate<std::int64_t>(static_cast<std::size_t>(maxShift + 1));
    if (!weightOfSlot || !weightByteOfSlot || !byteOfSlot || !bandWeightOf) {
        Check(false, "doh failed a new ");
        return false;
    }
    std::int32_t* const slotWeights = weightOfSlot.get();
    std::uint8_t* const slotWeightBytes = weightByteOfSlot.get();
    std::uint8_t* const slotBytes = byteOfSlot.get();
    std::int64_t* const bandWeight = bandWeightOf.get();
    std::array<std::uint8_t, 256> bandFirst{}, bandEnd{};
    const int lowestBandRow = H - SineAmplitude - 1;
    // The normalisation keeps the band inside the mask.
    if (!Check(lowestBandRow >= 0, "doh - shifted boundary below the mask")) return false;
    auto row = [cells, stride](int r) { return cells + static_cast<std::size_t>(r) * stride; };
    PhaseRow phase{.slot = slot, .candidates = candidates.get(), .slots = 0, .width = W, .blockColumns = V,
                   .passes = P, .first = 0, .dir = 1, .level = 0, .coupleBelow = false, .anyDead = anyDead,
                   .shifts = shifts, .bandFirst = bandFirst.data(), .bandEnd = bandEnd.data(),
                   .slotWeights = slotWeights, .slotWeightBytes = slotWeightBytes, .slotBytes = slotBytes,
                   .bandWeight = bandWeight, .slotDead = slotDead, .table = &table, .commits = commits};

    MaskerRandom random(RandomSeed);
    for (int a = 0; a < L; ++a) {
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
            int slots = 0;
            for (; t + slots * A < H; ++slots) {
                const int r = t + slots * A;
                Slot& s = slot[slots];
                s.row = row(r);
                s.up1 = row(t < 2 ? r - t : r - 1);
                s.up2 = row(t < 2 ? r - t : r - 2);
                s.below = row(r + 1 == H ? 0 : r + 1);
                s.dither = DitherMatrix32[static_cast<std::size_t>((r + 4 * slots) & 31)].data();
                s.errNow = errNow + slots * W;
                s.errNext = errNext + slots * W;
                s.lastChosen = lastChosen + slots * W;
                s.r = r;
                s.ditherColumn = 4 * slots;
                s.weightSum = weightSum[r];
                s.dots = dotCount[r];
                // A descending row starts inside its first block, so that
                // block's positions earlier levels took count from the start:
                // one data dot carries one drop, never two passes of a block.
                s.used = V > 1 ? static_cast<int>(std::count_if(s.row + blockStart, s.row + blockStart + V,
                                                                [](std::int8_t v) { return v >= 0; }))
                               : 0;
            }
            for (int k = 0; k < K; ++k) {
                slotDead[k] = 0;
                for (int s = 1; anyDead && s <= NumSubSweeps; ++s) {
                    const int r = (s - SubSweepNumber) * SubSweepOffset + t + k * A;
                    if (r >= 0 && r < H && deadRow[static_cast<std::size_t>(r)] != 0) slotDead[k] = 1;
                }
            }
            // The slots inside the band (sh <= r <= lowestBandRow + sh) for
            // each boundary shift: a run [bandFirst, bandEnd), empty at slots.
            // Per shift and slot, what the slot weighs this phase row: its
            // pass weight, weight byte and diffusion byte, all 0 outside the
            // band; and per shift, the weight of the live slots in the band.
            for (int sh = 0; sh <= maxShift; ++sh) {
                int k = 0;
                while (k < slots && slot[k].r < sh) ++k;
                bandFirst[sh] = static_cast<std::uint8_t>(k);
                while (k < slots && slot[k].r <= lowestBandRow + sh) ++k;
                bandEnd[sh] = static_cast<std::uint8_t>(k);
                if (bandFirst[sh] == k) bandFirst[sh] = bandEnd[sh] = static_cast<std::uint8_t>(slots);
                // A full taper weighs the rows where they are; otherwise by
                // their place in the shifted band.
                const int sourceShift = kind == 2 ? 0 : sh;
                const std::size_t at = static_cast<std::size_t>(sh) * static_cast<std::size_t>(slots);
                std::int32_t* const w = slotWeights + at;
                std::uint8_t* const wb = slotWeightBytes + at;
                std::uint8_t* const byte = slotBytes + at;
                bandWeight[sh] = 0;
                for (k = 0; k < slots; ++k) {
                    w[k] = wb[k] = byte[k] = 0;
                    if (k < bandFirst[sh] || k >= bandEnd[sh]) continue;
                    const int source = slot[k].r - sourceShift;
                    w[k] = weights[source];
                    wb[k] = weightByteOf[source];
                    byte[k] = static_cast<std::uint8_t>(std::min<int>(wb[k], 127));
                    if (slotDead[k] == 0) bandWeight[sh] += w[k];
                }
            }
            phase.slots = slots;
            phase.first = ascending ? blockStart : Wrap(blockStart + V - 2, W);
            phase.dir = dir;
            phase.level = static_cast<std::int8_t>(a);
            phase.coupleBelow = edgeCoupling && t == A - 1;
            if (slots <= kLocalSlots) {
                VisitPhaseRow<kLocalSlots>(phase, random);
            } else {
                VisitPhaseRow<0>(phase, random);
            }
            for (int k = 0; k < slots; ++k) {
                weightSum[slot[k].r] = static_cast<std::uint16_t>(slot[k].weightSum);
                dotCount[slot[k].r] = static_cast<std::uint8_t>(slot[k].dots);
            }
            std::swap(errNow, errNext);
            if (t == 0) std::copy_n(errNow, KW, errSaved);
        }
    }
    for (int r = T; r < A; ++r) std::fill_n(mask.Row(static_cast<std::size_t>(r)), mask.allocatedColumns, std::int8_t{0});
    return true;
}
