/*
 * Turns a list of words into a masker description and a description into the bytes of its record.
 * Parsing walks the words with one shared index: a keyword picks the fields, helper lambdas
 * consume and range-check its values, and a bad word ends in a SourceError. Writing appends the
 * fields in a fixed order, and that order is the record's layout. The range checks sit in the
 * parser, while Write stores a description as it finds it.
 */
#include "tools/zemvi-dbwrite/KestrinMaskerRecord.h"

#include <cctype>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace dbwrite {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw SourceError("masker: " + message); }

// Values the record stores but the masker recomputes or never reads.
constexpr std::uint16_t kNotRead = 0;

}  // namespace

// No offsets are stored, so whatever follows a variable-length array moves with its length.
// Adding, dropping or reordering a field shifts everything behind it.
std::vector<std::uint8_t> KestrinMaskerDesc::Write() const {
    std::vector<std::uint8_t> b;
    // Low byte first: 0x1234 becomes 34 12, and bits above the lower 16 are dropped.
    auto u16 = [&](std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    std::vector<std::uint8_t> bands = screen;
    if (bands.empty()) {
        // An empty screen is generated as count layers of rows by columns. With 4 passes and no
        // shifted overlap, layer 0 starts 0 1 2 3 and its second row 1 2 3 0; layer 1 starts 1 2 3
        // 0. Each position thus gets every value 0..3 once across the layers. A shifted overlap of
        // 1 leaves 3 layers with values 0..2.
        const int count = passes - (shiftedOverlap == 1 ? 1 : 0);
        for (int k = 0; k < count; ++k) {
            for (int i = 0; i < screenRows; ++i) {
                for (int j = 0; j < screenColumns; ++j) bands.push_back(static_cast<std::uint8_t>((k + i + j) % count));
            }
        }
    }
    for (std::uint32_t v : {std::uint32_t{passes}, std::uint32_t{kNotRead}, std::uint32_t{kNotRead},
                            std::uint32_t{screenRows}, std::uint32_t{screenColumns}}) {
        u16(v);
    }
    // The size excludes the padding: 9 bytes are announced as 9 but take 10, which keeps the
    // following 16-bit fields at even offsets.
    u32(static_cast<std::uint32_t>(bands.size()));
    b.insert(b.end(), bands.begin(), bands.end());
    if (bands.size() % 2 != 0) b.push_back(0);
    for (std::uint16_t v : {mexp, nexp, kNotRead, kNotRead, kNotRead, kNotRead, expansionRows, expansionColumns}) u16(v);
    // Counts elements, not bytes.
    u32(static_cast<std::uint32_t>(expansionMask.size()));
    for (std::uint32_t v : expansionMask) u32(v);
    const std::uint16_t overlapDither = kNotRead, sinePeriod = kNotRead, spacing = kNotRead,
                        overlapHeight = kNotRead, overlapPresent = kNotRead;
    for (std::uint16_t v : {passes, passes, height, width, spacing, shiftedRange, amplitude, sineDivisor, sinePeriod,
                            overlapHeight, overlapDither, shiftedOverlap, overlapPresent, plainDither, overlapRows,
                            splittingPeriod, bits}) {
        u16(v);
    }
    u16(static_cast<std::uint16_t>(drops.size()));
    for (std::uint16_t v : drops) u16(v);
    // Decides both the count in the next block and the list behind it, so the two cannot disagree.
    const bool listed = replacement == 1 && !deadNozzles.empty();
    // A penHeight of 0 stands for the full height. Two more values separate the nozzle count from
    // its list.
    for (std::uint16_t v : {kNotRead, clamp, fortification, kNotRead, kNotRead,
                            penHeight != 0 ? penHeight : height, firstNozzle, replacement, tableIndex,
                            static_cast<std::uint16_t>(listed ? deadNozzles.size() : 0), firingDivisions, kNotRead}) {
        u16(v);
    }
    if (listed) {
        for (std::uint16_t v : deadNozzles) u16(v);
    }
    for (std::uint16_t v : {subSweeps, subSweepNumber, subSweepStep, splitPeriod}) u16(v);
    return b;
}

KestrinMaskerDesc ParseKestrinMasker(std::span<const std::string> words,
                                     const std::function<std::int64_t(const std::string&)>& number) {
    KestrinMaskerDesc d;
    std::size_t i = 0;
    // Leaves the index on the word it returns, so the loop's own increment lands on the next
    // keyword.
    auto next = [&](const std::string& key) -> const std::string& {
        if (i + 1 >= words.size()) Fail("'" + key + "' needs a value");
        return words[++i];
    };
    // Checking before the callers narrow the result means 65536 is rejected for a 16-bit field
    // instead of wrapping to 0.
    auto value = [&](const std::string& key, std::int64_t most) {
        const std::int64_t v = number(next(key));
        if (v < 0 || v > most) Fail(key + " must lie in 0.." + std::to_string(most));
        return v;
    };
    auto u16 = [&](const std::string& key) { return static_cast<std::uint16_t>(value(key, 65535)); };
    // Peeks without consuming. A list ends at the first word that does not start with a digit, so
    // -1 ends it and then fails as an unknown word.
    auto more = [&] {
        return i + 1 < words.size() && !words[i + 1].empty() && std::isdigit(static_cast<unsigned char>(words[i + 1][0])) != 0;
    };
    for (; i < words.size(); ++i) {
        const std::string& key = words[i];
        if (key == "passes") {
            d.passes = u16(key);
        } else if (key == "screen") {
            // With no values after the two dimensions the screen stays empty and Write generates
            // it.
            d.screenRows = u16(key);
            d.screenColumns = u16(key);
            while (more()) d.screen.push_back(static_cast<std::uint8_t>(value(key, 255)));
        } else if (key == "height") {
            d.height = u16(key);
        } else if (key == "width") {
            d.width = u16(key);
        } else if (key == "pen") {
            d.penHeight = u16(key);
        } else if (key == "first") {
            d.firstNozzle = u16(key);
        } else if (key == "drops") {
            d.drops.clear();
            while (more()) d.drops.push_back(u16(key));
            if (d.drops.empty()) Fail("'drops' needs its values");
        } else if (key == "bits") {
            d.bits = u16(key);
        } else if (key == "expansion") {
            d.mexp = u16(key);
            d.nexp = u16(key);
            // The mask is optional, but once a number follows, both dimensions must be given.
            if (more()) {
                d.expansionRows = u16(key);
                d.expansionColumns = u16(key);
                d.expansionMask.clear();
                while (more()) d.expansionMask.push_back(static_cast<std::uint32_t>(value(key, UINT32_MAX)));
            }
        } else if (key == "boundary") {
            d.shiftedRange = u16(key);
            d.amplitude = u16(key);
            d.sineDivisor = u16(key);
        } else if (key == "overlap") {
            d.overlapRows = u16(key);
            d.plainDither = u16(key);
        } else if (key == "shiftedoverlap") {
            d.shiftedOverlap = 1;
        } else if (key == "splitting") {
            d.splittingPeriod = u16(key);
        } else if (key == "fortify") {
            d.fortification = u16(key);
            d.clamp = u16(key);
        } else if (key == "replace") {
            // Without nozzles after the two values, Write stores a count of 0 and no list.
            d.replacement = 1;
            d.tableIndex = u16(key);
            d.firingDivisions = u16(key);
            while (more()) d.deadNozzles.push_back(u16(key));
        } else if (key == "subsweeps") {
            d.subSweeps = u16(key);
            d.subSweepNumber = u16(key);
            d.subSweepStep = u16(key);
            d.splitPeriod = u16(key);
        } else {
            Fail("unknown word '" + key + "'");
        }
    }
    // Zero counts as missing, so an explicit 'height 0' fails too.
    if (d.height == 0 || d.width == 0) Fail("a masker record needs its 'height' and 'width'");
    return d;
}

}  // namespace dbwrite
