// The test database: one resource print mode for each of the state machines
// 1 to 5 (NameIDs 1 to 5, variants 0 to 4), written as readable source.  Each
// prints black and both colour planes of the fixture heads in two passes
// through the same core (entry, advance-until from slot 5, a steady
// print-and-advance loop); the transitions the core never reaches carry the
// other element and condition types, with values that tell fields apart, so
// that together the modes use every type.
#pragma once

#include <string>

#include "database/DbFixtures.h"

std::string TestModesText();
// The fixture heads with a black pen of the colour pens' pitch.
fixtures::FeaturesDesc TestModesHeads();
