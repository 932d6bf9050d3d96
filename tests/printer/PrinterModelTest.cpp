// The printer model refuses what a printer could not take, and says where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
