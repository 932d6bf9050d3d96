/*
 * Compares what the engine's database readers return with an independent byte-level reading of the
 * same image. The image is judged twice, as an adopted override over a private copy and as a
 * compiled-in database over the caller's bytes, each pass running only if the engine's check
 * accepted it. A pass first walks the sub-table offsets, then lets the set's print-mode search
 * place a cursor, and judges the loads and descriptors against the entry under it. Records are
 * compared by address, so the byte reader and the set must look at the same buffer. The first
 * non-empty string ends the run.
 */
#include "database/DatabaseOracle.h"

#include <memory>
#include <optional>
#include <vector>

#include "zemvi_encap/swath_mgr/swathcut/config.h"
#include "zemvi_encap/swath_mgr/swathcut/dbcheck.h"
#include "zemvi_encap/swath_mgr/swathcut/medspeed.h"
#include "zemvi_encap/swath_mgr/swathcut/quo.h"

namespace dboracle {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The model reader: plain byte arithmetic over the image, every read checked.
class Model {
public:
    // The headed layout keeps a signed 16-bit entry count at byte 8 and its directory at byte 12;
    // the other keeps an unsigned count at byte 0 and its directory at byte 4. Entries are 28
    // bytes, so two of them put the tables region at 12 + 56 = 68 or at 4 + 56 = 60.
    Model(std::span<const std::uint8_t> image, DatLayout layout) : image_(image) {
        directory_ = layout == DatLayout::Headed ? 12 : 4;
        entries_ = layout == DatLayout::Headed ? static_cast<std::int16_t>(Le(8, 2)) : Le(0, 2);
        tables_ = directory_ + 28 * entries_;
    }

    std::size_t Entries() const { return entries_; }
    std::size_t EntryAt(std::size_t index) const { return directory_ + 28 * index; }
    std::uint16_t Key(std::size_t entry) const { return static_cast<std::uint16_t>(Le(entry, 2)); }
    // An entry is a 4-byte key word followed by 4-byte slots, so slot 2 sits at entry + 12. The
    // signed cast turns 0xFFFFFFFF into -1, which Find takes as no sub-table.
    std::int64_t Slot(std::size_t entry, int slot) const {
        return static_cast<std::int32_t>(Le(entry + 4 + 4 * static_cast<std::size_t>(slot), 4));
    }

    // The image offset of the record with `key` in the sub-table at
    // `slotOffset`; nothing when there is none.  Sets `fault` when the
    // sub-table or the record lies outside or off its boundary.
    std::optional<std::size_t> Find(std::int64_t slotOffset, std::uint32_t key, std::string& fault) const {
        // An absent sub-table is a normal answer and leaves `fault` alone, so callers must look at
        // `fault` to tell it from a broken file.
        if (slotOffset == -1) return std::nullopt;
        const std::size_t start = tables_ + static_cast<std::size_t>(slotOffset);
        if (slotOffset < 0 || start % 4 != 0 || start + 4 > image_.size()) {
            fault = "a slot offset names no sub-table inside the file";
            return std::nullopt;
        }
        const std::size_t count = Le(start, 4);
        // Dividing the space left avoids multiplying an arbitrary count, which could wrap. The
        // test above guarantees start + 4 <= size, so the subtraction cannot go below zero. With
        // 20 bytes left after the count, two pairs fit and a count of 3 is refused.
        if (count > (image_.size() - start - 4) / 8) {
            fault = "a sub-table's pairs run past the end of the file";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Record offsets count from the start of the sub-table, not from the tables region.
            // The bounds test comes before the key comparison, so pairs passed over on the way to
            // a match are checked too.
            const std::size_t record = start + Le(start + 8 + 8 * i, 4);
            if (record >= image_.size() || record % 4 != 0) {
                fault = "a record lies outside the file or off a 4-byte boundary";
                return std::nullopt;
            }
            // Only the searched key is cut to 16 bits; the stored one is compared whole. A search
            // for 0x10001 finds stored key 1, while a stored 0x10001 matches nothing. The first of
            // duplicate keys wins.
            if (Le(start + 4 + 8 * i, 4) == (key & 0xFFFF)) return record;
        }
        return std::nullopt;
    }

    // The first test keeps the subtraction in the second from wrapping.
    bool Fits(std::size_t record, std::size_t size) const { return record <= image_.size() && size <= image_.size() - record; }
    const std::uint8_t* At(std::size_t offset) const { return image_.data() + offset; }

private:
    // Little-endian read that stops at the end of the image, so bytes past the end count as zero.
    std::size_t Le(std::size_t at, std::size_t bytes) const {
        std::size_t value = 0;
        for (std::size_t i = 0; i < bytes && at + i < image_.size(); ++i) value |= std::size_t{image_[at + i]} << (8 * i);
        return value;
    }

    std::span<const std::uint8_t> image_;
    std::size_t directory_ = 0;
    std::size_t entries_ = 0;
    std::size_t tables_ = 0;
};

class Examiner {
public:
    Examiner(const EngineProfile& profile, std::span<const std::uint8_t> image, std::uint32_t seed)
        : profile_(profile), db_(*profile.database), image_(image), seed_(seed) {}

    std::string Run() {
        const auto table = OpenDatTable(image_, db_.layout);
        // The override gets its own copy, so its records have other addresses than those in
        // `image_`; the model of each pass is built over the matching buffer.
        const auto owned = std::make_shared<const Bytes>(image_.begin(), image_.end());
        DatFileSet overridden(profile_, std::nullopt);
        const bool adopted = overridden.SetOverride(owned);
        if (!table) return adopted ? "a file without a readable directory was adopted" : "";
        const DatabaseCheck asOverride = CheckDatabase(*table, db_, true);
        const DatabaseCheck asCompiled = CheckDatabase(*table, db_, false);
        const std::size_t region = table->Tables().Size();
        if (asOverride.subTableBytesRead > region || asCompiled.subTableBytesRead > region) {
            return "the check read more sub-table bytes than the tables region holds";
        }
        if (asOverride.ok && !asCompiled.ok) return "an override accepted as a file is refused as a compiled-in database";
        if (adopted != asOverride.ok) return "the override was adopted against the check's verdict";
        if (adopted != overridden.OverridePresent()) return "the set does not say whether it holds the override";
        const Model model(*owned, db_.layout);  // the bytes the set reads
        if (adopted) {
            if (auto fault = Promises(overridden, model, true); !fault.empty()) return "override: " + fault;
        }
        if (asCompiled.ok) {
            const Model compiledModel(image_, db_.layout);
            DatFileSet compiled(profile_, table);
            if (auto fault = Promises(compiled, compiledModel, false); !fault.empty()) return "compiled-in: " + fault;
        }
        return "";
    }

private:
    // The entry a directory search for `key` finds, as the model sees it.
    std::optional<std::size_t> EntryFor(const Model& model, std::uint16_t key, bool asOverride) const {
        // A compiled-in search wants the exact key. An override search is looser: key 0 takes the
        // first entry whatever its word, and another key takes the first entry with a non-zero
        // word. With words 0, 5, 7 a search for 1 gives the entry holding 5.
        for (std::size_t i = 0; i < model.Entries(); ++i) {
            const std::uint16_t word = model.Key(model.EntryAt(i));
            if (word == key || (asOverride && (key == 0 || word != 0))) return model.EntryAt(i);
        }
        return std::nullopt;
    }

    std::string Promises(DatFileSet& set, const Model& model, bool asOverride) {
        std::string fault;
        // Every sub-table and record of the file lies inside.
        for (std::size_t i = 0; i < model.Entries() && fault.empty(); ++i) {
            for (int slot = 0; slot < kDirectorySlots && fault.empty(); ++slot) {
                // The key is compared as 0xFFFF, so unless a pair stores that value the walk
                // reaches the end of the sub-table and checks each record offset. The answer is
                // dropped; only `fault` matters here.
                model.Find(model.Slot(model.EntryAt(i), slot), 0x1FFFF, fault);
            }
        }
        if (!fault.empty()) return fault;

        CPrintModeConfig config("sorvalen.cfg", &set);
        if (auto bad = FeaturesPromises(config); !bad.empty()) return bad;

        // The print mode a search finds is the model's, and every load of it
        // answers the model's record.
        const NameIdRule& rule = db_.nameId;
        // Draws from 0 to `most` inclusive, hence the + 1: a limit of 2 gives 0, 1 or 2. A
        // negative limit gives 0 without using up a number.
        auto pick = [this](int most) { return most < 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint32_t>(most + 1)); };
        const int found = config.FindDatResource(pick(rule.maxInput[0]), pick(rule.maxInput[1]), pick(rule.maxInput[2]),
                                                 pick(rule.maxInput[3]), pick(rule.maxInput[4]));
        const auto& cursor = set.CurrentCursor();
        if (asOverride && found != 1) return "an override's print mode is not found";
        if (found == 1 && (!cursor || !cursor->Found())) return "a print mode was found but the cursor holds none";
        std::optional<std::size_t> mode;
        if (found == 1) {
            // The cursor points into the set's buffer, so subtracting the model's base gives an
            // offset that can be compared with the model's own.
            mode = static_cast<std::size_t>(cursor->entry.Data() - model.At(0));
            // An override search gives the same entry for any non-zero key, so 1 serves for
            // whatever key the inputs produced.
            if (asOverride && mode != EntryFor(model, 1, true)) return "the override's search found another entry";
            if (!asOverride && EntryFor(model, model.Key(*mode), false) != mode) return "a search found an entry not first of its key";
        }

        CResourceDescriptor reader("", &set);
        const bool byName = db_.resourcesByName;
        struct Load {
            ResourceType type;
            const char* name;
            int slot;  // -1: the common sub-table
        };
        // Slot 1 is asked for under another name when the database has no Quo. The last row uses a
        // type unlike the named ones, for which the reader is expected to search the common
        // sub-table.
        const Load loads[] = {{ResourceType::Features, "sorvalen_Features", 0}, {ResourceType::MediaSpeed, "sorvalen_MediaSpeed", 0},
                              {ResourceType::Quo, db_.hasQuo ? "sorvalen_Quo" : "_PenTemp", 1}, {ResourceType::PMSpec, "_PMSpec", 2},
                              {ResourceType::Shingler, "belmaz_Shingler", 3}, {ResourceType::Transition, "_Transition", 4},
                              {ResourceType::Dotmap, "sorvalen_Dotmap", 5}, {ResourceType{7}, "unknown", -1}};
        const auto common = EntryFor(model, 0, asOverride);
        // Key 0x10001 must give the same record as key 1, because searches use 16 bits. The last
        // key is drawn at random.
        for (std::uint32_t key : {0u, 1u, 2u, 3u, 0x10001u, Next() & 0xFFFFu}) {
            for (const Load& load : loads) {
                const DbView got = byName ? reader.Load(load.name, key) : reader.Load(load.type, key);
                // Features come from the entry for key 0 even when no print mode was found; the
                // other types need the mode's entry and must load as empty without it.
                const std::optional<std::size_t> entry = load.type == ResourceType::Features ? common : mode;
                std::optional<std::size_t> want;
                if (entry) want = model.Find(load.slot < 0 ? 0 : model.Slot(*entry, load.slot), key, fault);
                if (!fault.empty()) return fault;
                if (got.Empty() != !want || (want && got.Data() != model.At(*want))) {
                    return "a load of type " + std::to_string(static_cast<int>(load.type)) + " key " + std::to_string(key) +
                           " answered another record than the file holds there";
                }
            }
        }
        // Only the compiled-in pass can get here without a mode, since an override without one has
        // already failed.
        if (!mode) return "";
        // Records of known size are whole, so the descriptors can copy them.
        const auto speed = model.Find(model.Slot(*mode, 0), 1, fault);
        const auto dry = model.Find(model.Slot(*mode, 0), 2, fault);
        if ((speed && !model.Fits(*speed, db_.mediaSpeedSize)) || (dry && !model.Fits(*dry, db_.mediaDryTimeSize))) {
            return "a MediaSpeed or MediaDryTime record of an accepted file is cut short";
        }
        const CMediaSpeedDescriptor speeds("", &set);
        if (speeds.HasMediaSpeedRecord() != speed.has_value() || speeds.HasMediaDryTimeRecord() != dry.has_value()) {
            return "the media-speed descriptor disagrees with the file";
        }
        // Offset 0 is where the common sub-table starts. An absent slot reads -1 and passes.
        if (model.Slot(*mode, 0) == 0 || model.Slot(*mode, 1) == 0) return "a print mode reads the common sub-table as its own";
        if (db_.hasQuo) {
            const auto quo = model.Find(model.Slot(*mode, 1), 1, fault);
            if (quo && !model.Fits(*quo, QuoBlock::kSize)) return "a Quo block of an accepted file is cut short";
            if (CQuoDescriptor("", &set).HasBlock() != quo.has_value()) return "the Quo descriptor disagrees with the file";
        }
        // Hands on a fault set by the last searches above.
        return fault;
    }

    static std::string FeaturesPromises(const CPrintModeConfig& config) {
        if (!config.HasFeatures()) return "no Features";
        const auto& f = config.Features();
        const std::uint32_t native = f.nativeVerticalResolution;
        auto nativeOk = [](std::uint32_t r) { return r == 1200 || r == 2400; };
        if (!nativeOk(native) || !nativeOk(f.nativeHorizontalResolution)) return "native resolutions not 1200 or 2400";
        // A native 1200 accepts 600 but not 4800, as 1200 % 4800 leaves 1200. The zero test comes
        // first because a modulo by zero is undefined.
        auto pitchOk = [native](std::uint32_t npi) { return npi != 0 && native % npi == 0; };
        for (int p = 0; p < f.planeCount; ++p) {
            const FeaturesPlane& plane = f.planes[static_cast<std::size_t>(p)];
            if (plane.penCount > 6) return "more than six pens on a plane";
            // A plane without pens is absent, so its other fields are not judged.
            if (plane.penCount == 0) continue;
            if (!pitchOk(plane.npi) || plane.penPartitions == 0 || plane.planeId >= f.planeCount) return "an unusable plane";
            for (std::size_t i = 0; i < plane.penCount; ++i) {
                if (plane.penIds[i] >= 28) return "a pen id of 28 or more";
            }
        }
        // Without planes, the three pen groups must be usable instead.
        if (f.planeCount == 0) {
            for (std::size_t g = 0; g < 3; ++g) {
                if (!pitchOk(f.groupNpi[g]) || f.groupPenPartitions[g] == 0) return "an unusable pen group";
            }
        }
        return "";
    }

    std::uint32_t Next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        // The shift drops the low eight bits, which repeat with short periods in a generator
        // modulo 2^32. The sequence depends on the seed alone, so a failing seed can be replayed.
        return seed_ >> 8;
    }

    const EngineProfile& profile_;
    const DatabaseProfile& db_;
    // A view, not a copy: the caller's bytes, like the profile, must outlive the examiner.
    std::span<const std::uint8_t> image_;
    // Each draw advances it, so the compiled-in pass goes on from where the override pass stopped.
    std::uint32_t seed_;
};

}  // namespace

std::string Examine(const EngineProfile& profile, std::span<const std::uint8_t> image, std::uint32_t seed) {
    return Examiner(profile, image, seed).Run();
}

}  // namespace dboracle
