// The printer model refuses what a printer could not take, and says where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/DalmorPrinterModel.h"
#include "printer/PrinterModel.h"
#include "zemvi_encap/ZemviPackets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Stream {
    zemvi::ReferenceCounter reference;
    Bytes bytes;

    Stream& Add(const Bytes& header, const Bytes& data = {}) {
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Stream& Page() {
        zemvi::LoadPageFields page;
        page.page.pageWidth = page.page.pageHeight = 600;
        page.page.horizontalResolution = page.page.verticalResolution = 600;
        return Add(zemvi::LoadPage(reference.Next(), page));
    }
    // A sweep without pens that announces `raw` uncoded bytes.
    Stream& Sweep(std::uint32_t raw) {
        zemvi::LoadSweepFields sweep;
        sweep.rawBytes = raw;
        Add(zemvi::LoadSweep(reference.Next(), sweep));
        return Add(zemvi::SweepPens(reference.Next(), sweep));
    }
    Stream& Data(std::uint16_t n) { return Add(zemvi::SweepDataHeader(reference.Next(), n), Bytes(n, 0)); }
    Stream& Eject() { return Add(zemvi::EjectPage(reference.Next(), 1)); }
};

std::string ErrorOf(const Bytes& bytes) {
    printer::PrinterModel model(printer::Head{});
    return model.Run(bytes) ? "" : model.Error();
}

}  // namespace

TEST(PrinterModel, AcceptsDataSplitAndJoinedAcrossPackets) {
    // Two sweeps' data back to back: 3 and 5 bytes in packets of 2 and 6.
    Stream s;
    s.Page().Sweep(3).Sweep(5).Data(2).Data(6).Eject();
    printer::PrinterModel model(printer::Head{});
    ASSERT_TRUE(model.Run(s.bytes)) << model.Error();
    ASSERT_EQ(model.Pages().size(), 1u);
    EXPECT_EQ(model.Pages()[0].sweeps, 2);
    EXPECT_TRUE(model.Pages()[0].ejected);
}

TEST(PrinterModel, RefusesWhatAPrinterCouldNotTake) {
    struct Case {
        std::string name;
        Bytes stream;
        std::string error;
    };
    std::vector<Case> cases;
    {
        Stream s;
        s.Page().Data(4);
        cases.push_back({"data no sweep is owed", s.bytes, "sweep data that no sweep is owed"});
    }
    {
        Stream s;
        s.Page().Sweep(8).Data(4);
        cases.push_back({"data that never finishes", s.bytes, "data never came"});
    }
    {
        Stream s;
        s.Page().Sweep(8).Eject();
        cases.push_back({"eject before the data", s.bytes, "eject while sweep data is still due"});
    }
    {
        Stream s;
        s.Sweep(0);
        cases.push_back({"sweep outside a page", s.bytes, "load sweep outside a page"});
    }
    {
        Stream s;
        s.Page();
        s.reference.Next();
        s.Eject();
        cases.push_back({"a reference skipped", s.bytes, "reference 2 where 1 was due"});
    }
    {
        Stream s;
        s.Page();
        s.bytes.pop_back();
        cases.push_back({"a packet cut short", s.bytes, "packet runs past the stream"});
    }
    for (const Case& c : cases) {
        const std::string error = ErrorOf(c.stream);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

namespace {

// A head whose slot 0 has 600 nozzles an inch, and a sweep of one group of
// that slot's 32 rows, 600 dots an inch each way.
printer::Head OnePenHead() {
    printer::Head head;
    head.slots[0].nozzlesPerInch = 600;
    return head;
}

zemvi::LoadSweepFields OnePenSweep() {
    zemvi::LoadSweepFields sweep;
    zemvi::SweepPen pen;
    pen.dataEndColumn = 31;
    pen.dataVerticalResolution = pen.dataHorizontalResolution = pen.penHorizontalResolution = 600;
    pen.effectiveNozzlePitch = 600;
    pen.firstNozzle = 1;
    pen.lastNozzle = 32;
    sweep.pens.push_back(pen);
    sweep.rawBytes = 32 * 4;
    return sweep;
}

void SetBE32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

// What the stream states sizes nothing before it is checked: a header size
// and a coded length whose 32-bit sum wraps, and a page of 2^31 units each way.
TEST(PrinterModel, StatedSizesNeitherOverrunNorExhaustIt) {
    {
        Stream s;
        s.Page();
        zemvi::LoadSweepFields sweep = OnePenSweep();
        sweep.coded = true;
        sweep.dataHeaderSize = 0xFFFFFFF0u;
        sweep.codedBytes = 0x20;  // the sum wraps to 16
        s.Add(zemvi::LoadSweep(s.reference.Next(), sweep)).Add(zemvi::SweepPens(s.reference.Next(), sweep));
        s.Data(16);
        printer::PrinterModel model(OnePenHead());
        EXPECT_FALSE(model.Run(s.bytes));
        EXPECT_NE(model.Error().find("data never came"), std::string::npos) << model.Error();
    }
    {
        Stream s;
        s.Page();
        SetBE32(s.bytes, 15, 0x7FFFFFFF);  // page width and height, 1/2400 inch
        SetBE32(s.bytes, 19, 0x7FFFFFFF);
        const zemvi::LoadSweepFields sweep = OnePenSweep();
        s.Add(zemvi::LoadSweep(s.reference.Next(), sweep)).Add(zemvi::SweepPens(s.reference.Next(), sweep));
        s.Add(zemvi::SweepDataHeader(s.reference.Next(), 128), Bytes(128, 0x81)).Eject();
        printer::PrinterModel model(OnePenHead());
        EXPECT_FALSE(model.Run(s.bytes));
        EXPECT_NE(model.Error().find("larger than the printer takes"), std::string::npos) << model.Error();
        // The same sweep on the page as sent prints.
        Stream fits;
        fits.Page();
        fits.Add(zemvi::LoadSweep(fits.reference.Next(), sweep)).Add(zemvi::SweepPens(fits.reference.Next(), sweep));
        fits.Add(zemvi::SweepDataHeader(fits.reference.Next(), 128), Bytes(128, 0x81)).Eject();
        printer::PrinterModel printed(OnePenHead());
        EXPECT_TRUE(printed.Run(fits.bytes)) << printed.Error();
    }
}

// A fired row lands on the page's rows or the model stops: half a row down
// (1/1200 inch at 600 rows an inch) is not absorbed.
TEST(PrinterModel, RefusesARowBetweenThePagesRows) {
    for (const std::int32_t down : {0, 2}) {  // 1/2400 inch
        Stream s;
        s.Page();
        zemvi::LoadSweepFields sweep = OnePenSweep();
        sweep.verticalPosition = 16 + down;
        s.Add(zemvi::LoadSweep(s.reference.Next(), sweep)).Add(zemvi::SweepPens(s.reference.Next(), sweep));
        s.Add(zemvi::SweepDataHeader(s.reference.Next(), 128), Bytes(128, 0x81)).Eject();
        printer::PrinterModel model(OnePenHead());
        const bool ran = model.Run(s.bytes);
        EXPECT_EQ(ran, down == 0) << model.Error();
        if (!ran) {
            EXPECT_NE(model.Error().find("between the page's rows"), std::string::npos) << model.Error();
        }
    }
}

// The three-pen printer's 1/2400 inch load sweep is doubled to 1/4800: a
// position that does not fit 32 bits then is refused, not wrapped.
TEST(DalmorPrinterModel, RefusesASweepPositionBeyondItsReach) {
    std::uint16_t reference = 0;
    const auto packet = [&](std::uint8_t command, const Bytes& body) {
        const auto length = static_cast<std::uint16_t>(10 + body.size() + 1);
        const std::uint8_t head[] = {'$', static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                                     0, 0, command, static_cast<std::uint8_t>(reference >> 8),
                                     static_cast<std::uint8_t>(reference), 0, 0};
        ++reference;
        // Byte by byte: g++ 12's optimiser misreads both a growing insert
        // (-m32) and a bulk copy into a sized vector as overruns.
        Bytes p;
        p.reserve(sizeof head + body.size() + 1);
        for (const std::uint8_t b : head) p.push_back(b);
        for (const std::uint8_t b : body) p.push_back(b);
        p.push_back('$');
        return p;
    };
    // Load page: media, 4 bytes, width and height, 7, 4 bytes, no planes.
    Bytes page(23, 0);
    page[8] = page[12] = 0x10;
    page[16] = 7;
    for (const std::uint32_t position : {0x00000100u, 0x7FFFFFFFu}) {
        reference = 0;
        // Load sweep, 1/2400 form without pens: raw bytes, vertical and
        // horizontal position, two bytes, 0x3F, speed, five bytes, plane bits.
        Bytes sweep(26, 0);
        SetBE32(sweep, 4, position);
        sweep[17] = 0x3F;
        Bytes stream = packet(1, page);
        const Bytes more = packet(3, sweep);
        stream.insert(stream.end(), more.begin(), more.end());
        printer::DalmorPrinterModel model(printer::Head{});
        const bool ran = model.Run(stream);
        EXPECT_EQ(ran, position == 0x100) << model.Error();
        if (!ran) {
            EXPECT_NE(model.Error().find("beyond what the printer reaches"), std::string::npos) << model.Error();
        }
    }
}
