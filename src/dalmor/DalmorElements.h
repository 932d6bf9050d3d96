// The three-pen module's element types: its photo-pen print elements (5 to
// 12), its pass-counter elements (13, 14), its unrecognised type (15) and
// the advances whose rows are the black pen's.  The module profile hands it
// to the shared element table.
#pragma once

#include <array>
#include <cstdint>

struct ElementBuild;
struct ElementParams;
struct TransitionBuildParams;

// False leaves the type to the shared element table.
bool BuildDalmorElement(int type, const ElementParams& params, const std::array<std::int32_t, 6>& trailer,
                        const TransitionBuildParams& build, ElementBuild& out);
