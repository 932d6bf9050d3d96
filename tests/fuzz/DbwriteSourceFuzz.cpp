// The database writer's source text, as a person writes it: any text either
// builds a database or is refused with a SourceError that names its place;
// nothing else escapes.  A text that builds gives the same bytes when built
// again, and every record and sub-table it placed lies inside them.  The
// first byte picks heads of a real printer to read the text after, so that
// print modes reach the checks that need heads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "dbwrite fuzz: %s\n", what);
    std::abort();
}

std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::vector<dbwrite::SourceText>& Heads(std::uint8_t pick) {
    static const std::vector<dbwrite::SourceText> kNone;
    static const std::vector<dbwrite::SourceText> kOrvel{
        {"heads-model-2.db", ReadText(ZEMVI_SOURCE_DIR "/src/orvel/db/heads-model-2.db")}};
    static const std::vector<dbwrite::SourceText> kKestrin{
        {"heads.db", ReadText(ZEMVI_SOURCE_DIR "/src/kestrin/db/heads.db")}};
    switch (pick % 3) {
    case 1:
        return kOrvel;
    case 2:
        return kKestrin;
    default:
        return kNone;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<dbwrite::SourceText> texts = Heads(data[0]);
    texts.push_back({"fuzz.db", std::string(reinterpret_cast<const char*>(data) + 1, size - 1)});
    dbwrite::BuiltDatabase built;
    try {
        built = dbwrite::BuildDatabase(dbwrite::ParseDatabaseSource(texts));
    } catch (const dbwrite::SourceError& e) {
        Require(e.what()[0] != '\0', "a refusal without a reason");
        return 0;
    }
    const dbwrite::BuiltDatabase again = dbwrite::BuildDatabase(dbwrite::ParseDatabaseSource(texts));
    Require(again.bytes == built.bytes, "the same source built two databases");
    Require(built.tablesStart <= built.bytes.size(), "the directory runs past the database");
    for (const dbwrite::PlacedRecord& record : built.records)
        Require(record.offset <= built.bytes.size() && record.size <= built.bytes.size() - record.offset,
                "a record placed outside the database");
    for (const dbwrite::PlacedSubTable& table : built.subTables)
        Require(table.offset <= built.bytes.size() - built.tablesStart, "a sub-table placed outside the database");
    return 0;
}
