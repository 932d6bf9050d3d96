// Checks of a program run under Wine, whose exit status alone proves nothing:
// the last line it prints says whether every check held.
#pragma once

#include <string>

class Checks {
public:
    explicit Checks(std::string program) : program_(std::move(program)) {}
    // Prints the failure at once; returns whether the check held.
    bool Expect(bool held, const std::string& what);
    // The closing line; the exit status to return.
    int Finish() const;

private:
    std::string program_;
    int run_ = 0;
    int failed_ = 0;
};
