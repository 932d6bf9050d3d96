// The tools as a hostile or careless user runs them: every case checks the
// exit status, the message, that no file but the one asked for is created,
// changed or removed, and, where the input is large or endless, that the
// tool keeps within a bounded address space.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "streamtools/TempDir.h"
#include "streamtools/ToolRun.h"
#include "tools/zemvi-dump/ZemviStreamParser.h"

namespace {

namespace fs = std::filesystem;

// What each entry of a directory is: type, mode and content (or link target).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    // The iterator does not descend, so a subdirectory counts as one entry. The map is keyed by
    // bare name, which lets two snapshots be compared whatever order the directory was read in.
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string path = entry.path().string();
        struct stat info {};
        // lstat describes a link itself, so a link replaced by a regular file shows up as a change
        // of mode.
        lstat(path.c_str(), &info);
        std::string what = std::to_string(info.st_mode) + ":";
        // A link is recorded by its target text and a regular file under 1 MiB by its bytes.
        // Larger files and everything else get only size and modification time, which keeps big
        // outputs out of memory.
        if (S_ISLNK(info.st_mode)) what += fs::read_symlink(entry.path()).string();
        else if (S_ISREG(info.st_mode) && info.st_size < (1 << 20)) what += Slurp(path);
        else what += std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec);
        entries[entry.path().filename().string()] = what;
    }
    return entries;
}

// The packet kinds a stream holds, or the parser's error.
std::string Summary(const std::string& bytes) {
    const ZemviParseResult result = ParseZemviStream(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // The error becomes the summary, so a failed comparison prints the parser's own reason.
    if (!result.ok) return "malformed: " + result.error;
    int pages = 0, ejects = 0;
    for (const ZemviPacket& p : result.packets) {
        // Each comparison adds 0 or 1: a packet counts as a page only with type 0 and command 1,
        // and as an eject only with type 0 and command 2.
        pages += p.type == 0 && p.command == 1;
        ejects += p.type == 0 && p.command == 2;
    }
    // The test for an empty list must come first, since back() on an empty vector is undefined.
    // Only the last packet counts, so a stream with anything after its command 12 is not reported
    // as ended.
    const bool ended = !result.packets.empty() && result.packets.back().command == 12;
    return std::to_string(pages) + " pages " + std::to_string(ejects) + " ejects" + (ended ? " ended" : "");
}

const std::string kGoodPgm = "P2\n2 2\n255\n0 255\n255 0\n";
// The header promises 4 x 4 = 16 one-byte samples, but only two follow.
const std::string kShortPgm = "P5\n4 4\n255\nab";
// Common file systems allow names of 255 bytes, so at 254 a temporary name made by adding a suffix
// such as ".partial" to the output's name would be too long.
const std::string kLongName = std::string(254, 'n');
constexpr int kBigPages = 20;

// A Letter page at 600 dpi of black: a sparse file, read as zeros.
void WriteBigImage(const std::string& path) {
    const std::string header = "P5\n5100 6600\n255\n";
    // The unnamed stream is closed at the end of this statement, so the header is in the file
    // before the next line extends it.
    std::ofstream(path, std::ios::binary) << header;
    fs::resize_file(path, header.size() + 5100u * 6600u);
}

// A ZEMVI stream of sync packets of about 40 MB.
void WriteBigStream(const std::string& path) {
    std::string sync(256, '\0');
    sync[0] = '$', sync[1] = 1, sync[4] = 7, sync[8] = 8, sync[255] = '$';
    // Each round is 256 + 2048 = 2304 bytes, and 18000 of them make 41,472,000.
    sync.append(2048, '\0');
    std::ofstream out(path, std::ios::binary);
    // The large dump case expects exactly this many output lines, so the two numbers must change
    // together.
    for (int i = 0; i < 18000; ++i) out << sync;
}

enum class Tool { kRender, kDump, kDatabase };

// The table fills these fields by position, so a new field belongs at the end with a default, or
// every row has to be adjusted.
struct HostileCase {
    const char* name;
    Tool tool;
    std::vector<std::string> args;  // "@" at the start of an argument stands for the case's directory
    // A run ended by a signal is expected as -1.
    int status;
    std::string message;             // part of standard error; "" when it must be empty
    // A name listed here must exist after the run and is then left out of the comparison. Its
    // content is tested only if check does so.
    std::set<std::string> changed;   // entries of the directory the run may create or replace
    std::function<void(const std::string& dir, const ToolRun& run)> check = nullptr;
    bool limitMemory = false;
    std::string input = "/dev/null";  // standard input, "@" as above
    // The case that sets 4096 expects the run to die of a signal with an empty changed set, so
    // neither the output nor a temporary file may remain.
    long fileSizeLimit = -1;
};

std::string ToolPath(Tool tool) {
    switch (tool) {
        case Tool::kRender: return ZEMVI_RENDER_TOOL;
        case Tool::kDump: return ZEMVI_DUMP_TOOL;
        case Tool::kDatabase: return ZEMVI_DBWRITE_TOOL;
    }
    // Reached only by a value outside the enum. Without a default label, compilers can warn when a
    // new tool has no case.
    return {};
}

// With the directory /tmp/x, "@/out.zemvi" becomes /tmp/x/out.zemvi, while "-o", "-" and
// "/dev/null" pass through as they are.
std::string InDir(const std::string& dir, const std::string& arg) {
    return !arg.empty() && arg[0] == '@' ? dir + arg.substr(1) : arg;
}

void ExpectStream(const std::string& path, const std::string& summary) { EXPECT_EQ(Summary(Slurp(path)), summary); }

// A device that had been replaced by a regular file, or removed, gives false.
bool IsCharDevice(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace

TEST(HostileTools, Invocations) {
    const std::string one = "1 pages 1 ejects ended";
    std::vector<std::string> bigPages;
    // The bound holds only without sanitizers; with them, smaller runs keep
    // the test quick.
    const int pages = MemoryLimitApplies() ? kBigPages : 2;
    // Naming kestrin makes the page smaller, as that module prints at 600 dpi or less at every
    // quality.
    const std::vector<std::string> sample = MemoryLimitApplies()
                                                ? std::vector<std::string>{"--sample", "-o", "@/sample.zemvi"}
                                                : std::vector<std::string>{"--module", "kestrin", "--sample", "-o", "@/sample.zemvi"};
    // One file named repeatedly gives as many pages without more disk space.
    for (int i = 0; i < pages; ++i) bigPages.push_back("@/big.pgm");
    bigPages.insert(bigPages.end(), {"-o", "@/big.zemvi"});

    // The checks capture the locals above by reference, so the table must not outlive them. Every
    // row gets a fresh directory, so rows do not depend on their order.
    const std::vector<HostileCase> cases = {
        {"render help", Tool::kRender, {"--help"}, 0, "", {},
         [](const std::string&, const ToolRun& run) { EXPECT_EQ(run.out.rfind("usage: zemvi-render", 0), 0u); }},
        {"dump help", Tool::kDump, {"--help"}, 0, "", {},
         [](const std::string&, const ToolRun& run) { EXPECT_EQ(run.out.rfind("usage: zemvi-dump", 0), 0u); }},
        {"database writer help", Tool::kDatabase, {"--help"}, 0, "", {},
         [](const std::string&, const ToolRun& run) { EXPECT_EQ(run.out.rfind("usage: zemvi-dbwrite", 0), 0u); }},
        {"render without arguments", Tool::kRender, {}, 2, "usage:", {}},
        {"render of an endless non-image", Tool::kRender, {"/dev/zero", "-o", "@/out.zemvi"}, 1,
         "not a netpbm image", {}, nullptr, true},
        {"render of a truncated image", Tool::kRender, {"@/short.pgm", "-o", "@/out.zemvi"}, 1, "truncated", {}},
        {"a good page after a truncated one", Tool::kRender, {"@/short.pgm", "@/good.pgm", "-o", "@/out.zemvi"}, 1,
         "truncated", {}},
        {"a foreign .partial file beside the output stays", Tool::kRender, {"@/good.pgm", "-o", "@/job.zemvi"}, 0, "",
         {"job.zemvi"}, [&](const std::string& dir, const ToolRun&) { ExpectStream(dir + "/job.zemvi", one); }},
        {"a failed run leaves the file it would replace", Tool::kRender, {"@/short.pgm", "-o", "@/old.zemvi"}, 1,
         "truncated", {}},
        {"a regular file is replaced, its mode kept", Tool::kRender, {"@/good.pgm", "-o", "@/old.zemvi"}, 0, "",
         {"old.zemvi"},
         [&](const std::string& dir, const ToolRun&) {
             ExpectStream(dir + "/old.zemvi", one);
             // The older file was given 0640 before the run. A newly created file would not have
             // that mode by itself, so the tool has to carry it over.
             EXPECT_EQ(fs::status(dir + "/old.zemvi").permissions(), fs::perms(0640));
         }},
        {"a link keeps pointing at the file it names", Tool::kRender, {"@/good.pgm", "-o", "@/link.zemvi"}, 0, "",
         {"old.zemvi"},
         [&](const std::string& dir, const ToolRun&) {
             EXPECT_TRUE(fs::is_symlink(dir + "/link.zemvi"));
             ExpectStream(dir + "/old.zemvi", one);
         }},
        {"a dangling link is refused", Tool::kRender, {"@/good.pgm", "-o", "@/dangling.zemvi"}, 1,
         "cannot follow the link", {}},
        {"standard output", Tool::kRender, {"@/good.pgm", "-o", "-"}, 0, "", {},
         [&](const std::string&, const ToolRun& run) { EXPECT_EQ(Summary(run.out), one); }},
        {"a device is written, not replaced", Tool::kRender, {"@/good.pgm", "-o", "/dev/null"}, 0, "", {},
         [](const std::string&, const ToolRun&) { EXPECT_TRUE(IsCharDevice("/dev/null")); }},
        {"a full device", Tool::kRender, {"@/good.pgm", "-o", "/dev/full"}, 1, "cannot write the output", {},
         [](const std::string&, const ToolRun&) { EXPECT_TRUE(IsCharDevice("/dev/full")); }},
        {"a name of 254 characters", Tool::kRender, {"@/good.pgm", "-o", "@/" + kLongName}, 0, "", {kLongName},
         [&](const std::string& dir, const ToolRun&) { ExpectStream(dir + "/" + kLongName, one); }},
        {"a run ended by a signal takes its temporary file along", Tool::kRender,
         {"--module", "kestrin", "--sample", "-o", "@/out.zemvi"}, -1, "", {}, nullptr, false, "/dev/null", 4096},
        {"a missing directory", Tool::kRender, {"@/good.pgm", "-o", "@/missing/out.zemvi"}, 1, "cannot create", {}},
        {"a directory as the output", Tool::kRender, {"@/good.pgm", "-o", "@/sub"}, 1, "is a directory", {}},
        {"many large pages in bounded memory", Tool::kRender, bigPages, 0, "", {"big.zemvi"},
         [&](const std::string& dir, const ToolRun&) {
             // Every input image should give one page and one eject, so 20 images give "20 pages
             // 20 ejects ended".
             const std::string n = std::to_string(pages);
             ExpectStream(dir + "/big.zemvi", n + " pages " + n + " ejects ended");
         },
         true},
        {"the 1200 dpi sample page in bounded memory", Tool::kRender, sample, 0, "", {"sample.zemvi"},
         [&](const std::string& dir, const ToolRun&) { ExpectStream(dir + "/sample.zemvi", one); }, true},
        {"dump of an endless non-stream", Tool::kDump, {"/dev/zero"}, 1, "malformed stream at offset 0", {}, nullptr,
         true},
        {"dump of an empty file", Tool::kDump, {"@/empty.zmv"}, 1, "empty stream", {}},
        {"dump of standard input", Tool::kDump, {"-"}, 0, "", {},
         [](const std::string&, const ToolRun& run) { EXPECT_NE(run.out.find("end-job mode"), std::string::npos); },
         false, "@/job.zmv"},
        {"dump of a large stream in bounded memory", Tool::kDump, {"-"}, 0, "", {},
         [](const std::string&, const ToolRun& run) {
             // One line per packet shows that the dump reached the end of the stream.
             EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 18000);
         },
         true, "@/big.zmv"},
        {"dump of a directory", Tool::kDump, {"@/sub"}, 2, "cannot read", {}},
    };

    // The files every case starts from, made once; each case's directory
    // holds links to the large ones.
    TempDir shared;
    WriteBigImage(shared.Path("big.pgm"));
    WriteBigStream(shared.Path("big.zmv"));
    TempDir job;
    const std::string jobStream = job.Path("job.zmv");
    // The dump cases read this stream, so the test stops here if it cannot be made.
    ASSERT_EQ(RunTool({.args = {ZEMVI_RENDER_TOOL, job.Write("good.pgm", kGoodPgm), "-o", jobStream}}).status, 0);

    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = dir.Path("");
        dir.Write("good.pgm", kGoodPgm);
        dir.Write("short.pgm", kShortPgm);
        dir.Write("empty.zmv", "");
        // This is the output name job.zemvi plus a suffix. A tool that used that fixed name for
        // its temporary file would overwrite or remove this one, and the snapshots would differ.
        dir.Write("job.zemvi.partial", "someone else's");
        dir.Write("job.zmv", Slurp(jobStream));
        fs::permissions(dir.Write("old.zemvi", "an older job"), fs::perms(0640));
        fs::create_directory(dir.Path("sub"));
        // The target is relative, so it resolves beside the link, to the older job written above.
        fs::create_symlink("old.zemvi", dir.Path("link.zemvi"));
        // Nothing has the target's name, so a tool that wrote through the link would leave a new
        // entry, nowhere.zemvi.
        fs::create_symlink("nowhere.zemvi", dir.Path("dangling.zemvi"));
        fs::create_symlink(shared.Path("big.pgm"), dir.Path("big.pgm"));
        fs::create_symlink(shared.Path("big.zmv"), dir.Path("big.zmv"));
        // Taken after the last setup step, so any difference later comes from the run.
        const std::map<std::string, std::string> before = Snapshot(root);

        ToolCall call{.input = InDir(root, c.input), .limitMemory = c.limitMemory, .fileSizeLimit = c.fileSizeLimit};
        call.args.push_back(ToolPath(c.tool));
        for (const std::string& arg : c.args) call.args.push_back(InDir(root, arg));
        const ToolRun run = RunTool(call);

        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.message.empty()) {
            // Silence is required here, so even a stray warning from a successful run fails the
            // case.
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        // Nothing but the asked-for output appears, changes or goes.
        std::map<std::string, std::string> after = Snapshot(root);
        for (const std::string& name : c.changed) {
            EXPECT_TRUE(after.count(name)) << name;
            after.erase(name);
        }
        std::map<std::string, std::string> unchanged = before;
        // The allowed names leave both maps, because an output may be new, as job.zemvi is, or
        // already present, as old.zemvi is.
        for (const std::string& name : c.changed) unchanged.erase(name);
        EXPECT_EQ(after, unchanged);
        if (c.check) c.check(root, run);
    }
}

// A pipe as the output is written as the stream comes.
TEST(HostileTools, PipeOutput) {
    TempDir dir;
    const std::string fifo = dir.Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO blocks until the other end is opened too, so the reader needs its own thread.
    // It finishes when the tool closes its end.
    std::thread reader([&] { received = Slurp(fifo); });
    const ToolRun run = RunTool({.args = {ZEMVI_RENDER_TOOL, dir.Write("good.pgm", kGoodPgm), "-o", fifo}});
    // Only after the join may this thread read what the other one received.
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Summary(received), "1 pages 1 ejects ended");
    struct stat info {};
    // lstat shows whether the name is still the FIFO and was not replaced by a regular file.
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Two runs to one output name: each writes its own temporary file, and the
// name ends up holding one whole stream.
TEST(HostileTools, TwoRunsToOneOutput) {
    TempDir dir;
    const std::string image = dir.Write("good.pgm", kGoodPgm), out = dir.Path("out.zemvi");
    ToolRun first, second;
    const std::vector<std::string> args = {ZEMVI_RENDER_TOOL, "--module", "kestrin", "--sample", "-o", out};
    // Each thread writes only its own result and both merely read args, so no lock is needed
    // before the join.
    std::thread other([&] { first = RunTool({.args = args}); });
    second = RunTool({.args = args});
    other.join();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    // Either run may finish last, since both produce the same summary. A mixture of the two would
    // not be one well-formed page.
    EXPECT_EQ(Summary(Slurp(out)), "1 pages 1 ejects ended");
    // A third entry would be a temporary file left by one of the runs.
    EXPECT_EQ(Snapshot(dir.Path("")).size(), 2u);  // the image and the output
}
