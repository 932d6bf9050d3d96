// The heads of the printer models as the printer knows them, taken from each
// module's compiled-in heads record: each pen's nozzle pitch and where its
// nozzles sit below the sweep's vertical position.
#pragma once

#include "printer/PrinterModel.h"

class DatFileSet;

namespace printer {

Head OrvelHead(int model);
// The head of the heads record the database set holds.
Head OrvelHead(const DatFileSet& files);
// Kestrin's one printer: its black pen and its two colour heads.
Head KestrinHead();
// Dalmor's printer: its black, colour and photo pens, with the database
// set's nozzle pitches (none given: the compiled-in database).
Head DalmorHead(const DatFileSet& files);
Head DalmorHead();

}  // namespace printer
