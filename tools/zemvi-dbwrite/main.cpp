// zemvi-dbwrite: writes a print-mode database from its source description,
// as the container bytes (--bin) and/or a C++ file holding them (--cpp).
// Nothing is left behind when the description is refused.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/zemvi-dbwrite/DatabaseWriter.h"

namespace {

const char* const kUsage =
    "usage: zemvi-dbwrite [--bin FILE] [--cpp FILE --symbol NAME] SOURCE...\n"
    "  Writes the print-mode database that the SOURCE files describe (read in order, as one).\n";

struct Output {
    std::filesystem::path path;
    std::filesystem::path temporary;
    std::string content;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// All outputs go to temporary files first and are renamed only when every one
// was written, so a failure never leaves a partial or stale-looking result.
void WriteAll(std::vector<Output>& outputs) {
    try {
        for (Output& output : outputs) {
            output.temporary = output.path;
            output.temporary += ".partial";
            std::ofstream out(output.temporary, std::ios::binary | std::ios::trunc);
            out.write(output.content.data(), static_cast<std::streamsize>(output.content.size()));
            out.close();
            if (!out) throw std::runtime_error("cannot write " + output.path.string());
        }
        for (Output& output : outputs) std::filesystem::rename(output.temporary, output.path);
    } catch (...) {
        std::error_code ignored;
        for (Output& output : outputs) {
            if (!output.temporary.empty()) std::filesystem::remove(output.temporary, ignored);
        }
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string binPath, cppPath, symbol;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--bin") ok = value(binPath);
        else if (arg == "--cpp") ok = value(cppPath);
        else if (arg == "--symbol") ok = value(symbol);
        else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (!arg.empty() && arg[0] == '-') ok = false;
        else sources.push_back(arg);
        if (!ok) {
            std::cerr << "zemvi-dbwrite: bad argument '" << arg << "'\n" << kUsage;
            return 2;
        }
    }
    if (sources.empty() || (binPath.empty() && cppPath.empty()) || cppPath.empty() != symbol.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    try {
        std::vector<dbwrite::SourceText> texts;
        for (const std::string& path : sources) texts.push_back({path, ReadFile(path)});
        const dbwrite::BuiltDatabase built = dbwrite::BuildDatabase(dbwrite::ParseDatabaseSource(texts));

        std::vector<Output> outputs;
        if (!binPath.empty()) outputs.push_back({binPath, {}, std::string(built.bytes.begin(), built.bytes.end())});
        if (!cppPath.empty()) {
            std::string origin;
            for (const std::string& path : sources) origin += (origin.empty() ? "" : ", ") + std::filesystem::path(path).filename().string();
            outputs.push_back({cppPath, {}, dbwrite::GenerateCppSource(built.bytes, symbol, origin)});
        }
        WriteAll(outputs);
    } catch (const std::exception& error) {
        std::cerr << "zemvi-dbwrite: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
