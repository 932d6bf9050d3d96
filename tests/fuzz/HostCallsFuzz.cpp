// A host of the input's making drives a real render module (its own job
// writer, print modes and stream): the module, the page's properties, the
// plane groups' geometry and every band's shape come from the input, then a
// sequence of render-interface calls.  Whatever the host says, the module
// answers with results or CZeltException, never a crash, a hang, memory
// without bound or another exception.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dalmor/DalmorProfile.h"
#include "kestrin/KestrinProfile.h"
#include "orvel/OrvelProfile.h"
#include "tools/zemvi-render/RenderHost.h"
#include "zemvi_encap/CHostProperties.h"
#include "zemvi_encap/COutputStream.h"
#include "zemvi_encap/CRasterSource.h"
#include "zemvi_encap/CRenderModule.h"
#include "zemvi_encap/CZeltException.h"
#include "zemvi_encap/JobSettings.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int32_t Int() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return static_cast<std::int32_t>(v);
    }
    float Float() {
        const std::uint32_t bits = static_cast<std::uint32_t>(Int());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Mostly small values the module meets every day, now and then any.
    std::int32_t Value(std::int32_t usual) {
        const std::uint8_t kind = Byte();
        if (kind < 160) return usual;
        if (kind < 240) return kind - 200;
        return Int();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A line's bytes: every line of a group is the same buffer, as long as the
// group says a row is (bounded here; the module must never read past it).
constexpr std::int32_t kMostRowBytes = 1 << 16;

class Group final : public CRasterGroupBand {
public:
    bool present = false;
    bool hasData = true;
    std::int32_t rows = 0, xResolution = 600, yResolution = 600, planes = 1, levels = 2, linesPerRow = 1, rowBytes = 8;
    std::vector<std::uint8_t> line;

    void Fill(std::uint8_t pattern) {
        line.assign(static_cast<std::size_t>(std::clamp(rowBytes, 0, kMostRowBytes)), pattern);
    }
    std::int32_t RowCount() override { return rows; }
    std::int32_t HorizontalResolution() override { return xResolution; }
    std::int32_t VerticalResolution() override { return yResolution; }
    std::int32_t PlaneCount() override { return planes; }
    std::int32_t Levels(std::int32_t) override { return levels; }
    std::int32_t LinesPerRow(std::int32_t) override { return linesPerRow; }
    std::int32_t BytesPerRow(std::int32_t) override { return std::min(rowBytes, kMostRowBytes); }
    const std::uint8_t* LineAddress(std::int32_t row, std::int32_t plane, std::int32_t l) override {
        if (row < 0 || row >= rows || plane < 0 || plane >= planes || l < 0 || l >= linesPerRow || line.empty()) {
            return nullptr;
        }
        return line.data();
    }
};

class Source final : public CRasterSource {
public:
    std::array<Group, 2> groups;
    std::int32_t IsGroupPresent(std::int32_t g) override { return Valid(g) && groups[Index(g)].present ? 1 : 0; }
    std::int32_t GroupHasData(std::int32_t g) override { return Valid(g) && groups[Index(g)].hasData ? 1 : 0; }
    CRasterGroupBand* GetGroupBand(std::int32_t g) override { return Valid(g) ? &groups[Index(g)] : nullptr; }

private:
    static bool Valid(std::int32_t g) { return g == 0 || g == 1; }
    static std::size_t Index(std::int32_t g) { return static_cast<std::size_t>(g); }
};

class Discard final : public COutputStream {
public:
    std::uint32_t Write(std::uint32_t length, const std::uint8_t*) override { return length; }
};

void ReadGroup(Input& in, Group& g, int dpi) {
    g.present = (in.Byte() & 3) != 0;
    g.hasData = (in.Byte() & 7) != 0;
    g.xResolution = in.Value(dpi);
    g.yResolution = in.Value(dpi);
    g.planes = in.Value(g.planes);
    g.levels = in.Value(2);
    g.linesPerRow = in.Value(1);
    g.rowBytes = in.Value(g.rowBytes);
    g.Fill(in.Byte());
}

// A band: rows (now and then huge), and now and then new geometry.
void ReadBand(Input& in, Source& source, int dpi) {
    for (Group& g : source.groups) {
        const std::uint8_t kind = in.Byte();
        g.rows = kind < 200 ? kind % 64 : kind < 250 ? in.Int() % 30000 : in.Int();
        g.hasData = (kind & 1) == 0;
        if (kind % 16 == 15) ReadGroup(in, g, dpi);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const ModuleProfile* profiles[] = {&OrvelProfile(), &KestrinProfile(), &DalmorProfile()};
    const std::uint8_t which = in.Byte() % 3;
    const int dpi = which == 0 ? 1200 : 600;

    HostProperties properties;
    properties.ints[HostProperty::Media] = in.Value(0);
    properties.enums[HostProperty::PrintQuality] = in.Value(1);
    properties.enums[HostProperty::PlaneLayout] = in.Value(2);
    if (in.Byte() >= 128) properties.floats[HostProperty::PaperWidth] = in.Float();
    if (in.Byte() >= 128) properties.floats[HostProperty::PaperHeight] = in.Float();
    if (in.Byte() >= 200) {
        properties.bools[HostProperty::EdgeFlag] = true;
        for (const std::uint32_t id : {HostProperty::HorizontalExtent20, HostProperty::HorizontalExtent21,
                                       HostProperty::VerticalExtent22, HostProperty::VerticalExtent23}) {
            properties.floats[id] = in.Float();
        }
    }
    JobSettings settings;
    settings.firstSelector = in.Value(0);
    settings.secondSelector = in.Value(0);
    Source source;
    source.groups[1].present = true;
    source.groups[1].xResolution = source.groups[1].yResolution = dpi;
    source.groups[1].Fill(0x5A);
    if (in.Byte() >= 128) ReadGroup(in, source.groups[0], dpi);
    if (in.Byte() >= 128) ReadGroup(in, source.groups[1], dpi);

    Discard stream;
    CRenderModule module(*profiles[which]);
    // The usual start, then calls in the order the input gives.
    try {
        module.SetHost(&properties, &stream);
        module.Attach(&settings, &source);
        module.StartJob();
        module.StartPage();
    } catch (const CZeltException&) {
    }
    // Most calls are bands; a run is bounded by the input's length.
    for (int calls = 0; calls < 64 && !in.Empty(); ++calls) {
        try {
            switch (in.Byte() % 10) {
                case 0: module.SetHost(&properties, &stream); break;
                case 1: module.Attach(&settings, &source); break;
                case 2: module.StartJob(); break;
                case 3: module.StartPage(); break;
                case 4: module.EndPage(); break;
                case 5: module.EndJob(); break;
                case 6: module.RenderBand(true); break;
                default:
                    ReadBand(in, source, dpi);
                    module.RenderBand(false);
                    break;
            }
        } catch (const CZeltException&) {
            // The module's own way of refusing a call.
        }
    }
    return 0;
}
