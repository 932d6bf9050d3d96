// One page printed through kestrin's job writer from the compiled-in
// databases, and read back by the printer model with kestrin's head.
#pragma once

#include <cstdint>

#include "printer/PagePrint.h"
#include "printer/PrinterModel.h"

namespace kestrinprint {

// The page of `planes` (raster plane id and its image, all of one size) at
// `dpi` columns and 600 rows an inch, in raster format `code`, on `media`
// at the host's `qualityCode`; job mode 16 chooses the alternate database.
printer::PrinterModel PrintPage(std::uint32_t jobMode, int media, int qualityCode, int code, std::uint16_t dpi,
                                const pageprint::Planes& planes);

}  // namespace kestrinprint
