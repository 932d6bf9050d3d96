// The render modules' exception: a Win32 error code and three host-facing
// texts that the modules only ever preset to "NULL".
#pragma once

#include <cstddef>
#include <cstdint>

class CZeltException {
public:
    static constexpr std::size_t kTextSize = 260;

    explicit CZeltException(std::uint32_t code) noexcept;
    CZeltException(const CZeltException& other) noexcept;
    CZeltException& operator=(const CZeltException&) = delete;
    ~CZeltException();

    std::uint32_t GetErrorCode() const { return errorCode_; }
    const char* GetFirstText() const { return firstText_; }
    const char* GetSecondText() const { return secondText_; }
    std::uint32_t GetDetailValue() const { return detailValue_; }
    const char* GetThirdText() const { return thirdText_; }

private:
    std::uint32_t errorCode_ = 0;
    char* firstText_ = nullptr;
    char* secondText_ = nullptr;
    std::uint32_t detailValue_ = 0;
    char* thirdText_ = nullptr;
};
