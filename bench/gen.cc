// bench/gen: writes the synthetic project of corpus.h into a folder, or a
// stream of MCP requests that check the starter kit's files.
//
//   gen <documents> <seed> <folder>     the project; prints files, documents, bytes
//   gen --in-progress <documents> <seed> <folder>
//                                       the same as a catalogue in progress (InProgress)
//   gen --mcp <calls> <file>            initialize, then <calls> quarvel_check calls

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "base/json.h"
#include "corpus.h"
#include "starter/starter.h"

namespace {

namespace fs = std::filesystem;

bool ParseInt(const char* s, long long& out) {
  const char* end = s + std::strlen(s);
  auto [p, ec] = std::from_chars(s, end, out);
  return ec == std::errc() && p == end;
}

int Usage() {
  std::cerr << "usage: gen [--in-progress] <documents> <seed> <folder>\n"
               "       gen --mcp <calls> <file>\n";
  return 2;
}

int WriteMcp(long long calls, const char* path) {
  quarvel::base::Json files = quarvel::base::Json::array();
  for (const quarvel::starter::File& f : quarvel::starter::Files()) {
    if (!f.Path.ends_with(".qvl")) continue;
    quarvel::base::Json o = quarvel::base::Json::object();
    o["name"] = std::string(f.Path);
    o["content"] = std::string(f.Content);
    files.push_back(std::move(o));
  }
  quarvel::base::Json args = quarvel::base::Json::object();
  args["files"] = std::move(files);
  const std::string arguments = args.dump();
  std::ofstream out(path, std::ios::binary);
  out << R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" << '\n';
  for (long long i = 1; i <= calls; ++i)
    out << R"({"jsonrpc":"2.0","id":)" << i << R"(,"method":"tools/call","params":{"name":"quarvel_check","arguments":)"
        << arguments << "}}\n";
  out.close();
  if (!out) {
    std::cerr << "gen: cannot write " << path << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool progress = argc == 5 && std::string_view(argv[1]) == "--in-progress";
  if (progress) {
    --argc;
    ++argv;
  }
  if (argc != 4) return Usage();
  long long n = 0;
  if (!progress && std::string_view(argv[1]) == "--mcp") {
    if (!ParseInt(argv[2], n) || n < 0) return Usage();
    return WriteMcp(n, argv[3]);
  }
  long long seed = 0;
  if (!ParseInt(argv[1], n) || n < 1 || n > 10'000'000 || !ParseInt(argv[2], seed)) return Usage();
  const fs::path root(argv[3]);
  quarvel::bench::Corpus c = quarvel::bench::Generate(static_cast<int>(n), static_cast<std::uint64_t>(seed));
  if (progress) c = quarvel::bench::InProgress(std::move(c), static_cast<std::uint64_t>(seed));
  fs::path made;  // the last folder created, to skip most create_directories calls
  for (const quarvel::bench::CorpusFile& f : c.Files) {
    fs::path p = root / f.Path;
    if (p.parent_path() != made) {
      std::error_code ec;
      fs::create_directories(p.parent_path(), ec);
      if (ec) {
        std::cerr << "gen: cannot create " << p.parent_path().string() << ": " << ec.message() << '\n';
        return 1;
      }
      made = p.parent_path();
    }
    std::FILE* out = std::fopen(p.c_str(), "wb");
    if (!out || std::fwrite(f.Content.data(), 1, f.Content.size(), out) != f.Content.size() ||
        std::fclose(out) != 0) {
      std::cerr << "gen: cannot write " << p.string() << ": " << std::strerror(errno) << '\n';
      return 1;
    }
  }
  std::cout << c.Files.size() << " files · " << c.Documents << " documents · " << c.Bytes << " bytes\n";
  return 0;
}
