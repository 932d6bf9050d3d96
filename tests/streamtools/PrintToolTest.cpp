// zemvi-print as a careless or hostile user runs it: a folder for a stream,
// links and old files in the output folder, files that cannot be written
// whole, a listing that cannot be written, an empty stream; and zemvi-dump
// --planes over a pipe and a FIFO, which it reads once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "streamtools/TempDir.h"
#include "streamtools/ToolRun.h"

namespace {

namespace fs = std::filesystem;

// A small colour page of each module's stream.
class PrintTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::string image = "P3\n16 12\n255\n";
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) image += std::to_string(x * 16) + " " + std::to_string(y * 20) + " 40\n";
        }
        const ToolRun render = RunTool({.args = {ZEMVI_RENDER_TOOL, "--module", "kestrin", dir_.Write("page.ppm", image),
                                                 "-o", dir_.Path("page.zemvi")}});
        ASSERT_EQ(render.status, 0) << render.err;
        stream_ = dir_.Path("page.zemvi");
        fs::create_directory(dir_.Path("out"));
    }

    ToolRun Print(std::vector<std::string> more, ToolCall call = {}) {
        call.args = {ZEMVI_PRINT_TOOL, "--module", "kestrin"};
        call.args.insert(call.args.end(), more.begin(), more.end());
        return RunTool(call);
    }

    // Names in the output folder other than the pages: temporary files left.
    std::vector<std::string> Strays() const {
        std::vector<std::string> strays;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path("out"))) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("page-", 0) != 0) strays.push_back(name);
        }
        return strays;
    }

    TempDir dir_;
    std::string stream_;
};

TEST_F(PrintTool, PrintsEveryPenAndAColourPicture) {
    const ToolRun run = Print({stream_, "-o", dir_.Path("out")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("colour picture"), std::string::npos) << run.out;
    EXPECT_EQ(Slurp(dir_.Path("out/page-1-pen-1.pbm")).substr(0, 2), "P4");
    EXPECT_EQ(Slurp(dir_.Path("out/page-1.png")).substr(1, 3), "PNG");
    // The same stream from standard input.
    ToolCall fromInput;
    fromInput.input = stream_;
    EXPECT_EQ(Print({"-", "-o", dir_.Path("out")}, fromInput).status, 0);
    EXPECT_TRUE(Strays().empty());
}

TEST_F(PrintTool, AFolderOrAnEmptyStreamFailsWithAMessage) {
    for (const std::string& input : {dir_.Path("out"), dir_.Write("empty.zemvi", std::string())}) {
        SCOPED_TRACE(input);
        const ToolRun run = Print({input, "-o", dir_.Path("out")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("zemvi-print: "), std::string::npos) << run.err;
    }
    EXPECT_TRUE(fs::is_empty(dir_.Path("out")));
}

TEST_F(PrintTool, ReplacesALinkInTheFolderNotTheFileItNames) {
    const std::string precious = dir_.Write("precious", std::string("keep me"));
    fs::create_symlink(precious, dir_.Path("out/page-1-pen-1.pbm"));
    fs::create_symlink(precious, dir_.Path("out/page-1.png"));
    ASSERT_EQ(Print({stream_, "-o", dir_.Path("out")}).status, 0);
    EXPECT_EQ(Slurp(precious), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir_.Path("out/page-1-pen-1.pbm")));
    EXPECT_EQ(Slurp(dir_.Path("out/page-1-pen-1.pbm")).substr(0, 2), "P4");
}

TEST_F(PrintTool, AFileThatCannotBeWrittenWholeLeavesTheOldOneAndFails) {
    dir_.Write("out/page-1-pen-1.pbm", std::string("old page"));
    ToolCall call;
    call.fileSizeLimit = 4096;  // far less than a Letter page's plane
    const ToolRun run = Print({stream_, "-o", dir_.Path("out")}, call);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(dir_.Path("out/page-1-pen-1.pbm")), "old page");
    EXPECT_TRUE(Strays().empty());
}

TEST_F(PrintTool, AListingThatCannotBeWrittenFails) {
    ToolCall call;
    call.output = "/dev/full";
    const ToolRun run = Print({stream_, "-o", dir_.Path("out")}, call);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("listing"), std::string::npos) << run.err;
}

// --planes reads its input once: through a pipe it sums the sweeps up, and a
// FIFO does not leave it waiting for a second writer.
TEST_F(PrintTool, DumpPlanesReadsItsInputOnce) {
    ToolCall fromInput;
    fromInput.args = {ZEMVI_DUMP_TOOL, "--planes", "--module", "kestrin", "-"};
    fromInput.input = stream_;
    const ToolRun piped = RunTool(fromInput);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("\nsweep 1: "), std::string::npos);

    const std::string fifo = dir_.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer waits at most a minute for the tool to open the FIFO.
    std::thread writer([&] {
        const std::string bytes = Slurp(stream_);
        for (int tries = 0; tries < 6000; ++tries) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                usleep(10000);
                continue;
            }
            fcntl(fd, F_SETFL, 0);
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
                if (put <= 0) break;
                at += static_cast<std::size_t>(put);
            }
            close(fd);
            return;
        }
    });
    ToolCall named;
    named.args = {"/usr/bin/timeout", "60", ZEMVI_DUMP_TOOL, "--planes", "--module", "kestrin", fifo};
    const ToolRun run = RunTool(named);
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nsweep 1: "), std::string::npos);
}

}  // namespace
