/*
 * Answers the calls a render module makes back into its host: property lookups, stream writes and
 * raster reads. For each band the host fills rows through BandRow and then states with SelectBand
 * how many count; until then the groups have no rows. The module reads the same buffer through the
 * addresses LineAddress gives, without a copy, so refilling the buffer changes what those
 * addresses show.
 */
#include "tools/zemvi-render/RenderHost.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/foreign_exceptions.h"

namespace {
// An absent id gives 0 and leaves *value as it was; a bool comes out as 0 or 1.
template <typename Map, typename T>
std::uint8_t Lookup(const Map& map, std::uint32_t id, T* value) {
    auto found = map.find(id);
    if (found == map.end()) return 0;
    *value = static_cast<T>(found->second);
    return 1;
}
}  // namespace

std::uint8_t HostProperties::GetBoolProperty(std::uint32_t id, std::uint8_t* value, std::uint32_t, std::uint32_t) {
    return Lookup(bools, id, value);
}
std::uint8_t HostProperties::GetIntProperty(std::uint32_t id, std::int32_t* value, std::uint32_t, std::uint32_t) {
    return Lookup(ints, id, value);
}
std::uint8_t HostProperties::GetFloatProperty(std::uint32_t id, float* value, std::uint32_t, std::uint32_t) {
    return Lookup(floats, id, value);
}
std::uint8_t HostProperties::GetEnumProperty(std::uint32_t id, std::int32_t* value, std::uint32_t, std::uint32_t) {
    return Lookup(enums, id, value);
}

// Called by the module: what it throws reaches the module in the module's model.
std::uint32_t FileOutputStream::Write(std::uint32_t length, const std::uint8_t* bytes) {
    return win::PassToForeign([&] {
        // A short write counts as a failure. The text is kept before the throw, so the host can
        // still read the cause if the module reports the failure in its own way.
        if (std::fwrite(bytes, 1, length, file_) != length) {
            error_ = std::string("cannot write the output: ") + std::strerror(errno);
            throw std::runtime_error(error_);
        }
        return length;
    });
}

PageRasterSource::PageRasterSource(int blackPlanes, int colourPlanes, int rowBytes, int height, Resolution dpi,
                                   int bandRows, int colourRowStep)
    : planes_(blackPlanes + colourPlanes),
      rowBytes_(rowBytes),
      height_(height),
      dpi_(dpi),
      bandCapacity_(std::min(bandRows, height)),
      band_(std::size_t(planes_) * std::size_t(bandCapacity_) * std::size_t(rowBytes)),
      colour_(*this, blackPlanes, colourPlanes, colourRowStep),
      black_(*this, 0, blackPlanes, 1) {
    // With a step of 2, an odd band height would split a pair of rows between bands, so it is
    // accepted only when one band holds the whole page. An even vertical resolution halves
    // exactly, as 600 to 300.
    if ((colourRowStep != 1 && colourRowStep != 2) || (bandRows % colourRowStep != 0 && bandRows < height) ||
        dpi.vertical % colourRowStep != 0) {
        throw std::invalid_argument("colour rows are every row or every other row of whole bands");
    }
    if ((blackPlanes != 0 && blackPlanes != 1) || (colourPlanes != 0 && colourPlanes != 3 && colourPlanes != 6) ||
        planes_ == 0) {
        throw std::invalid_argument("a page has a black plane, three or six colour planes, or both");
    }
}

std::uint8_t* PageRasterSource::BandRow(int plane, int row) {
    // Planes are spaced by the band's capacity, not its selected rows, so a short last band keeps
    // the layout: at capacity 64, plane 2 row 5 is buffer row 133.
    return band_.data() + (std::size_t(plane) * std::size_t(bandCapacity_) + std::size_t(row)) * std::size_t(rowBytes_);
}

void PageRasterSource::SelectBand(int rows) { bandRows_ = std::clamp(rows, 0, bandCapacity_); }

std::int32_t PageRasterSource::IsGroupPresent(std::int32_t group) {
    return (group == 0 && colour_.Count() != 0) || (group == 1 && black_.Count() != 0);
}

std::int32_t PageRasterSource::GroupHasData(std::int32_t group) {
    if (!IsGroupPresent(group)) return 0;
    return (group == 0 ? colour_ : black_).HasData();
}

CRasterGroupBand* PageRasterSource::GetGroupBand(std::int32_t group) {
    if (!IsGroupPresent(group)) return nullptr;
    return group == 0 ? &colour_ : &black_;
}

const std::uint8_t* PageRasterSource::GroupBand::LineAddress(std::int32_t row, std::int32_t plane, std::int32_t line) {
    if (row < 0 || row >= RowCount() || plane < 0 || plane >= planes_ || line != 0) return nullptr;
    return page_.BandRow(first_ + plane, row * rowStep_);
}

bool PageRasterSource::GroupBand::HasData() const {
    for (int plane = 0; plane < planes_; ++plane) {
        const std::uint8_t* begin = page_.BandRow(first_ + plane, 0);
        // A plane's rows lie end to end, so one scan covers the selected band; an empty band has
        // no data.
        const std::uint8_t* end = begin + std::size_t(page_.bandRows_) * std::size_t(page_.rowBytes_);
        if (std::any_of(begin, end, [](std::uint8_t b) { return b != 0; })) return true;
    }
    return false;
}
