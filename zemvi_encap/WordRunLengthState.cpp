/*
 * Points the coder's record at a new chunk, which is not copied.
 */
#include "zemvi_encap/WordRunLengthState.h"

int WordRunLengthState::Init(const std::uint8_t* data, std::uint16_t length) {
    input = data;
    literalStart = 0;
    inputLength = length;
    repeatThreshold = kRepeatThreshold;
    coded = false;
    return 1;
}
