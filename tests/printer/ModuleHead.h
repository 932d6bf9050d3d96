// The heads of the printer models as the printer knows them, taken from each
// module's compiled-in heads record: each pen's nozzle pitch and where its
// nozzles sit below the sweep's vertical position.
#pragma once

#include "printer/PrinterModel.h"

namespace printer {

Head OrvelHead(int model);
// Kestrin's one printer: its black pen and its two colour heads.
Head KestrinHead();

}  // namespace printer
