// The head of an orvel printer model as the printer knows it, taken from the
// model's compiled-in heads record: each pen's nozzle pitch and where its
// nozzles sit below the sweep's vertical position.
#pragma once

#include "printer/PrinterModel.h"

class DatFileSet;

namespace printer {

Head OrvelHead(int model);
// The head of the heads record the database set holds.
Head OrvelHead(const DatFileSet& files);

}  // namespace printer
