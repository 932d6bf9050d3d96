// zeltui-art OUTDIR: draws the bitmaps (bitmapNNN.bmp) and the icon
// (icon127.ico) of zeltui into OUTDIR for the resource compiler.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "DibEncoder.h"
#include "Pictures.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) std::fprintf(stderr, "zeltui-art: cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zeltui-art OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const PictureSpec& spec : Bitmaps()) {
        // 32-bit pictures keep a transparent surround; the others sit on white.
        Canvas canvas(spec.width, spec.height, spec.bitsPerPixel == 32 ? kClear : Rgba{255, 255, 255, 255});
        spec.draw(canvas);
        if (!WriteFile(dir + "/bitmap" + std::to_string(spec.id) + ".bmp", EncodeBitmapFile(canvas, spec.bitsPerPixel)))
            return 1;
    }
    if (!WriteFile(dir + "/icon" + std::to_string(kIconGroupId) + ".ico", EncodeIconFile(DrawWarningIcon()))) return 1;
    return 0;
}
