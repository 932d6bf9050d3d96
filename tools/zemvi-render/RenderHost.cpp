#include "tools/zemvi-render/RenderHost.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {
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

std::uint32_t FileOutputStream::Write(std::uint32_t length, const std::uint8_t* bytes) {
    if (std::fwrite(bytes, 1, length, file_) != length) {
        error_ = std::string("cannot write the output: ") + std::strerror(errno);
        throw std::runtime_error(error_);
    }
    return length;
}

PageRasterSource::PageRasterSource(std::vector<HalftonePlane> planes, int height, int dpi)
    : planes_(std::move(planes)),
      height_(height),
      dpi_(dpi),
      colour_(*this, 0, planes_.size() == 3 ? 3 : 0),
      black_(*this, 0, planes_.size() == 1 ? 1 : 0) {}

void PageRasterSource::SelectBand(int firstRow, int rows) {
    bandFirstRow_ = firstRow;
    bandRows_ = rows;
}

// Grey pages are a black group alone, colour pages a colour group alone.
int PageRasterSource::GroupOf(int group) const {
    if (group == 0) return planes_.size() == 3 ? 0 : -1;
    if (group == 1) return planes_.size() == 1 ? 1 : -1;
    return -1;
}

std::int32_t PageRasterSource::IsGroupPresent(std::int32_t group) { return GroupOf(group) >= 0; }

std::int32_t PageRasterSource::GroupHasData(std::int32_t group) {
    if (GroupOf(group) < 0) return 0;
    return (group == 0 ? colour_ : black_).HasData();
}

CRasterGroupBand* PageRasterSource::GetGroupBand(std::int32_t group) {
    if (GroupOf(group) < 0) return nullptr;
    return group == 0 ? &colour_ : &black_;
}

std::int32_t PageRasterSource::GroupBand::BytesPerRow(std::int32_t) {
    return page_.planes_.empty() ? 0 : page_.planes_.front().rowBytes;
}

const std::uint8_t* PageRasterSource::GroupBand::LineAddress(std::int32_t row, std::int32_t plane, std::int32_t line) {
    if (row < 0 || row >= page_.bandRows_ || plane < 0 || plane >= planes_ || line != 0) return nullptr;
    const HalftonePlane& p = page_.planes_[static_cast<std::size_t>(firstPlane_ + plane)];
    return p.bits.data() + static_cast<std::size_t>(page_.bandFirstRow_ + row) * static_cast<std::size_t>(p.rowBytes);
}

bool PageRasterSource::GroupBand::HasData() const {
    for (int plane = 0; plane < planes_; ++plane) {
        const HalftonePlane& p = page_.planes_[static_cast<std::size_t>(firstPlane_ + plane)];
        auto begin = p.bits.begin() + static_cast<std::ptrdiff_t>(page_.bandFirstRow_) * p.rowBytes;
        auto end = begin + static_cast<std::ptrdiff_t>(page_.bandRows_) * p.rowBytes;
        if (std::any_of(begin, end, [](std::uint8_t b) { return b != 0; })) return true;
    }
    return false;
}
