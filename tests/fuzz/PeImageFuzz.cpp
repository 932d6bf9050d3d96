// zeltui-dump's reader of a resource library, given any file: the image is
// refused with a reason or every resource it lists lies inside the file and
// is found again by its number; the dialogs, bitmaps and icon groups in it
// are read or refused, pixels are read only inside their bits, and the
// listing is made whatever the resources hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "tools/zeltui-dump/DialogTemplate.h"
#include "tools/zeltui-dump/ImageResources.h"
#include "tools/zeltui-dump/PeImage.h"
#include "tools/zeltui-dump/ResourceListing.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "PE fuzz: %s\n", what);
    std::abort();
}

void ReadResource(const PeResource& resource) {
    std::string error;
    if (!resource.type.isNumber) return;
    switch (resource.type.number) {
    case kRtDialog:
        if (!ParseDialogTemplate(resource.data, error)) Require(!error.empty(), "a dialog refused without a reason");
        break;
    case kRtBitmap:
    case kRtIcon:
        if (const auto dib = ParseDib(resource.data, error)) {
            Require(dib->bitsOffset <= resource.data.size(), "bits past the resource");
            // Corners and one step outside them: each read stays inside the bits or gives nothing.
            const int w = dib->width, h = dib->height < 0 ? -dib->height : dib->height;
            for (int y : {-1, 0, h / 2, h - 1, h})
                for (int x : {-1, 0, w / 2, w - 1, w}) (void)dib->Pixel(resource.data, x, y);
            for (std::uint32_t index : {0u, 1u, 255u, 256u, 0xFFFFFFFFu}) (void)dib->PaletteColour(resource.data, index);
        } else {
            Require(!error.empty(), "an image refused without a reason");
        }
        break;
    case kRtGroupIcon:
        if (!ParseIconGroup(resource.data, error)) Require(!error.empty(), "an icon group refused without a reason");
        break;
    default:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    std::string error;
    const std::optional<PeImage> image = PeImage::Parse(file, error);
    if (!image) {
        Require(!error.empty(), "an image refused without a reason");
        return 0;
    }
    for (const PeResource& resource : image->Resources()) {
        Require(resource.data.empty() ||
                    (resource.data.data() >= data && resource.data.data() + resource.data.size() <= data + size),
                "a resource outside the file");
        if (resource.type.isNumber && resource.name.isNumber)
            Require(image->Find(resource.type.number, resource.name.number, resource.language) != nullptr,
                    "a listed resource is not found by its number");
        ReadResource(resource);
    }
    (void)ListResources(*image);
    (void)DescribeImage(*image);
    return 0;
}
