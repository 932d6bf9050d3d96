/*
 * Keeps a cyclic index whose modulus is fixed by the first non-zero Configure, which must come
 * before Advance.
 */
#include "zemvi_encap/swath_mgr/swathcut/modindex.h"

#include "zemvi_encap/swath_mgr/swathcut/assertstub.h"

void CModIndex::Configure(std::uint32_t n) {
    if (modulus_ == 0) {
        modulus_ = n;
        return;
    }
    ZASSERT(n == modulus_, 0, "Invalid configuration!");
}

std::uint32_t CModIndex::Get() const {
    ZASSERT(index_ < modulus_, 0, "Doh!");
    return index_;
}

void CModIndex::Advance(std::uint32_t k) {
    ZASSERT(modulus_ != 0, 0, "Need to Configure!");
    if (modulus_ == 0) return;
    // The 64-bit sum cannot wrap before the modulo; with modulus 4, index 3 advanced by 2 becomes
    // 1.
    index_ = static_cast<std::uint32_t>((std::uint64_t{index_} + k) % modulus_);
}
