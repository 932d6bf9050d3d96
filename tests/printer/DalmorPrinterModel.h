// A model of the three-pen printer: reads a whole ZEMVI stream as that
// printer does (frames, its load page, its load-sweep command, sweep data one
// sweep late and possibly coded with the 16-bit word coding, eject) and fires
// each sweep's masked 16-bit words onto a bitmap per pen slot.  A sweep's data
// is column by column in the order the head crosses, each column holding the
// rows of the announced slots in slot order; a word is 16 dots at the slot's
// data resolution, its first byte the left one, bit 7 the leftmost dot.
// Where each pen's nozzles sit and their pitch come from the head
// description (the wire's nozzle pitch is the effective one, halved when one
// of two nozzle partitions prints).  Each data row lands where its nozzle is;
// the printed bitmaps have `rowsPerInch` rows per inch.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "printer/PrinterModel.h"

namespace printer {

// The 16-bit word run-length coding undone; false when the coded bytes are
// malformed or do not give exactly `rawLength` bytes.
bool DecodeWordRuns(std::span<const std::uint8_t> coded, std::size_t rawLength, std::vector<std::uint8_t>& out);

class DalmorPrinterModel {
public:
    explicit DalmorPrinterModel(const Head& head, std::uint16_t rowsPerInch = 600, const Limits& limits = {})
        : head_(head), rowsPerInch_(rowsPerInch), limits_(limits) {}

    bool Run(std::span<const std::uint8_t> stream);

    const std::string& Error() const { return error_; }
    const std::vector<PrintedPage>& Pages() const { return pages_; }
    const std::vector<AnnouncedSweep>& Sweeps() const { return printed_; }
    // Data packets that came coded, and all data packets.
    int CodedPackets() const { return codedPackets_; }
    int DataPackets() const { return dataPackets_; }

private:
    bool Packet(std::uint8_t type, std::uint8_t command, std::span<const std::uint8_t> body,
                std::span<const std::uint8_t> data);
    bool LoadPage(std::span<const std::uint8_t> body);
    bool LoadSweep(std::span<const std::uint8_t> body);
    bool SweepData(std::span<const std::uint8_t> body, std::span<const std::uint8_t> data);
    bool PrintReady();
    bool Print(AnnouncedSweep& sweep);
    bool Fail(std::string error);

    Head head_;
    std::uint16_t rowsPerInch_;
    Limits limits_;
    std::string error_;
    std::vector<PrintedPage> pages_;
    bool pageOpen_ = false;
    std::deque<AnnouncedSweep> waiting_;
    std::vector<AnnouncedSweep> printed_;
    int codedPackets_ = 0;
    int dataPackets_ = 0;
};

}  // namespace printer
