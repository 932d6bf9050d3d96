// The state machine's pass counter: a cyclic index shared by the elements
// whose values change pass by pass, and a paper-advance modifier.
#pragma once

#include <cstdint>

class CModIndex {
public:
    // The first configuration sets the modulus; a later different one is
    // reported and changes nothing.
    void Configure(std::uint32_t n);
    std::uint32_t GetModulus() const { return modulus_; }
    // The index; reported when it is not below the modulus.
    std::uint32_t Get() const;
    void SetIndex(std::uint32_t i) { index_ = i; }
    // Not configured: reported, and the index stays.
    void Advance(std::uint32_t k);

    void SetModifier(std::int32_t value) {
        modifier_ = value;
        modifierSet_ = 1;
    }
    void ClearModifier() {
        modifier_ = 0;
        modifierSet_ = 0;
    }
    bool IsModifierSet() const { return modifierSet_ != 0; }
    std::int32_t GetModifier() const { return modifier_; }

private:
    std::uint32_t modulus_ = 0;
    std::uint32_t index_ = 0;
    std::int16_t modifierSet_ = 0;
    std::int32_t modifier_ = 0;
};
