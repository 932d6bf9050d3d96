// Prints a whole ZEMVI stream through the printer model of the module that
// wrote it, with that module's head: what zemvi-print and zemvi-dump --planes
// show.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "printer/PrinterModel.h"

namespace printer {

class StreamPrinter {
public:
    // `module` is orvel, kestrin or dalmor; `orvelModel` the orvel printer
    // model (0 to 5) whose head prints an orvel stream.
    StreamPrinter(std::string module, int orvelModel) : module_(std::move(module)), orvelModel_(orvelModel) {}

    static bool Known(const std::string& module) {
        return module == "orvel" || module == "kestrin" || module == "dalmor";
    }

    // False, with the reason in Error(), where the printer stops; the pages
    // and sweeps printed before stay.
    bool Run(std::span<const std::uint8_t> stream);

    const std::string& Error() const { return error_; }
    const std::vector<PrintedPage>& Pages() const { return pages_; }
    const std::vector<AnnouncedSweep>& Sweeps() const { return sweeps_; }

private:
    std::string module_;
    int orvelModel_;
    std::string error_;
    std::vector<PrintedPage> pages_;
    std::vector<AnnouncedSweep> sweeps_;
};

}  // namespace printer
