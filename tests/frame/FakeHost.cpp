/*
 * Supplies scripted input at one end of a render and records what comes out at the other.
 * GetGroupBand turns a FakeGroup description into a band whose lines are tagged with their plane
 * and page row. AddRasters reads those two bytes back from the lines it receives, so a test can
 * tell which host line ended up in which slot. Each recorded operation calls MaybeFail before it
 * touches the log, so an operation that fails leaves no entry.
 */
#include "frame/FakeHost.h"

#include <new>

#include "zemvi_encap/CRasterBandList.h"

FakeProperties FakeProperties::Basic() {
    FakeProperties p;
    p.ints[HostProperty::Media] = 0;
    p.enums[HostProperty::PrintQuality] = 1;
    return p;
}

FakeProperties FakeProperties::EmptyPage() {
    FakeProperties p = Basic();
    for (auto [id, value] : std::initializer_list<std::pair<std::uint32_t, std::int32_t>>{
             {1920, 300}, {1921, 300}, {1963, 2550}, {1964, 3300}, {1965, 75}, {1966, 30}, {1967, 60},
             {1968, 90}, {1985, 600}, {1986, 600}, {1989, 2}}) {
        p.ints[id] = value;
    }
    return p;
}

// An id may sit in any of the four maps, and erasing one that a map lacks does nothing, so the
// caller need not know its type.
void FakeProperties::Remove(std::uint32_t id) {
    bools.erase(id);
    ints.erase(id);
    floats.erase(id);
    enums.erase(id);
}

// Holds its own copy of the group, so later edits to the source's groups do not change a band
// already handed out. All lines lie in one zeroed block, ordered by row, then plane, then line.
class FakeRasterSource::Band final : public CRasterGroupBand {
public:
    explicit Band(const FakeGroup& group) : group_(group) {
        const std::size_t count = static_cast<std::size_t>(group.rows * group.planes * group.linesPerRow);
        bytes_.assign(count * static_cast<std::size_t>(group.rowBytes), 0);
        for (int row = 0; row < group.rows; ++row) {
            for (int plane = 0; plane < group.planes; ++plane) {
                for (int line = 0; line < group.linesPerRow; ++line) {
                    std::uint8_t* at = Line(row, plane, line);
                    // Plane 2 gives 0x21. The added 1 keeps plane 0 from looking like a blank
                    // line.
                    if (group.rowBytes > 0) at[0] = static_cast<std::uint8_t>(0x10 * plane + 1);
                    // With firstRow 4, the second row is tagged 5. The tag is one byte, so page
                    // row 256 reads as 0 again.
                    if (group.rowBytes > 1) at[1] = static_cast<std::uint8_t>(group.firstRow + row);
                }
            }
        }
    }
    std::int32_t RowCount() override { return group_.rows; }
    std::int32_t HorizontalResolution() override { return group_.horizontalResolution; }
    std::int32_t VerticalResolution() override { return group_.verticalResolution; }
    std::int32_t PlaneCount() override { return group_.planes; }
    std::int32_t Levels(std::int32_t) override { return group_.levels; }
    std::int32_t LinesPerRow(std::int32_t) override { return group_.linesPerRow; }
    std::int32_t BytesPerRow(std::int32_t) override { return group_.rowBytes; }
    const std::uint8_t* LineAddress(std::int32_t row, std::int32_t plane, std::int32_t line) override {
        // Line does no range check, so a caller that walks past the end is stopped here with null.
        if (row < 0 || row >= group_.rows || plane < 0 || plane >= group_.planes || line < 0 ||
            line >= group_.linesPerRow) {
            return nullptr;
        }
        return Line(row, plane, line);
    }

private:
    std::uint8_t* Line(int row, int plane, int line) {
        std::size_t index = static_cast<std::size_t>((row * group_.planes + plane) * group_.linesPerRow + line);
        return bytes_.data() + index * static_cast<std::size_t>(group_.rowBytes);
    }
    FakeGroup group_;
    std::vector<std::uint8_t> bytes_;
};

// Defined here and not in the header because destroying the unique_ptr members needs the complete
// Band type.
FakeRasterSource::FakeRasterSource() = default;
FakeRasterSource::~FakeRasterSource() = default;

// The group indexes a two-element array directly, so it must be 0 or 1.
std::int32_t FakeRasterSource::IsGroupPresent(std::int32_t group) { return groups[static_cast<std::size_t>(group)].present; }
std::int32_t FakeRasterSource::GroupHasData(std::int32_t group) {
    const FakeGroup& g = groups[static_cast<std::size_t>(group)];
    // hasData defaults to true, so presence has to be tested as well.
    return g.present && g.hasData;
}
CRasterGroupBand* FakeRasterSource::GetGroupBand(std::int32_t group) {
    const FakeGroup& g = groups[static_cast<std::size_t>(group)];
    if (!g.present) return nullptr;
    // The source keeps ownership. A new request for the same group destroys its previous band, and
    // pointers to that one become invalid.
    bands_[static_cast<std::size_t>(group)] = std::make_unique<Band>(g);
    return bands_[static_cast<std::size_t>(group)].get();
}

// The fault stays armed, so every later call of the named operation throws too.
void RecordingJobWriter::MaybeFail(const std::string& operation) const {
    if (!fault_ || fault_->operation != operation) return;
    if (fault_->hresult) throw *fault_->hresult;
    throw std::bad_alloc();
}

int RecordingJobWriter::StartJob(COutputStream*, std::uint32_t, CPenMap*, std::uint32_t level, std::uint32_t,
                                 const char* version, const JobDateTime* date, std::uint32_t,
                                 const JobOptions* options) {
    MaybeFail("StartJob");
    log_->calls.push_back("StartJob");
    log_->compressionLevel = level;
    // A null version is logged as nullopt, which keeps it distinct from an empty string.
    log_->version = version ? std::optional<std::string>(version) : std::nullopt;
    log_->dated = date != nullptr;
    log_->options = options ? *options : JobOptions{};
    return 1;
}

int RecordingJobWriter::StartPage(std::int32_t media, PageInfo* page, std::int32_t quality, RasterFormat format) {
    MaybeFail("StartPage");
    log_->calls.push_back("StartPage " + std::to_string(media) + " " + std::to_string(quality));
    log_->format = format;
    // Copied by value, so the log keeps the page as it was at this call. Each new page overwrites
    // the last.
    log_->page = *page;
    return 1;
}

int RecordingJobWriter::AddRasters(CRasterBandList* list) {
    MaybeFail("AddRasters");
    log_->calls.push_back("AddRasters " + std::to_string(list->Count()));
    for (std::size_t i = 0; i < list->Count(); ++i) {
        const CRasterBand* band = list->GetAt(i);
        std::vector<StoredLine> lines;
        for (int id = 0; id < band->Format().Slots(); ++id) {
            const CRasterLine* line = band->GetLine(id, 0, 0);
            if (line == nullptr) continue;
            // A line with data must hold at least two bytes, the plane and row tags. A line that
            // has a stored length but no data is logged with row -1, and one with neither is left
            // out.
            if (line->HasData()) lines.push_back({id, line->Data()[0], line->Data()[1], line->StoredLength()});
            else if (line->StoredLength() > 0) lines.push_back({id, 0, -1});
        }
        // Added even when no line was logged, so the entries stay in step with the bands received.
        log_->bands.push_back(lines);
    }
    return 1;
}

int RecordingJobWriter::BlankLines(std::uint32_t count) {
    MaybeFail("BlankLines");
    log_->calls.push_back("BlankLines " + std::to_string(count));
    return 1;
}

int RecordingJobWriter::EndPage() {
    MaybeFail("EndPage");
    log_->calls.push_back("EndPage");
    return 1;
}

int RecordingJobWriter::EndJob() {
    MaybeFail("EndJob");
    log_->calls.push_back("EndJob");
    return 1;
}
