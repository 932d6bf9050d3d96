#include "zemvi_encap/CZeltException.h"

#include <cstring>
#include <new>

namespace {

// A text the host can always read: a copy of source cut to fit, or "NULL".
// A failed allocation leaves the text null rather than failing the throw.
char* MakeText(const char* source) noexcept {
    char* text = new (std::nothrow) char[CZeltException::kTextSize];
    if (text == nullptr) return nullptr;
    const char* from = source != nullptr ? source : "NULL";
    std::size_t length = std::strlen(from);
    if (length >= CZeltException::kTextSize) length = CZeltException::kTextSize - 1;
    std::memcpy(text, from, length);
    text[length] = '\0';
    return text;
}

}  // namespace

CZeltException::CZeltException(std::uint32_t code) noexcept
    : errorCode_(code),
      firstText_(MakeText(nullptr)),
      secondText_(MakeText(nullptr)),
      thirdText_(MakeText(nullptr)) {}

CZeltException::CZeltException(const CZeltException& other) noexcept
    : errorCode_(other.errorCode_),
      firstText_(MakeText(other.firstText_)),
      secondText_(MakeText(other.secondText_)),
      detailValue_(other.detailValue_),
      thirdText_(MakeText(other.thirdText_)) {}

CZeltException::~CZeltException() {
    errorCode_ = 0;
    detailValue_ = 0;
    delete[] firstText_;
    delete[] secondText_;
    delete[] thirdText_;
    firstText_ = secondText_ = thirdText_ = nullptr;
}
