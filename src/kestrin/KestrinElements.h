// Kestrin's element records where they differ from the shared table: its
// print elements (types 5 to 11) read their groups and the return-speed cap
// and nothing after it (no modifier flag, fourth sweep value or speed table),
// and its advance (type 1) has no modifier flag.  The module's engine profile
// hands it to the shared element table.
#pragma once

#include <array>
#include <cstdint>

struct ElementBuild;
struct ElementParams;
struct TransitionBuildParams;

// False leaves the type to the shared element table.
bool BuildKestrinElement(int type, const ElementParams& params, const std::array<std::int32_t, 6>& trailer,
                         const TransitionBuildParams& build, ElementBuild& out);
