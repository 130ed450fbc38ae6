#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/arena.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/parallel.h"
#include "base/quote.h"
#include "base/utf8.h"

namespace quarvel::base {
namespace {

// Every index is worked on exactly once, on one thread or several.
TEST(ParallelFor, EachIndexOnce) {
  for (bool parallel : {false, true})
    for (std::size_t n : {0u, 1u, 2u, 1000u}) {
      std::vector<std::atomic<int>> calls(n);
      ParallelFor(n, parallel, [&](std::size_t i) { calls[i].fetch_add(1); });
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(calls[i].load(), 1) << n << " " << i;
    }
}

// A system that refuses threads (a process limit) after the first few: the
// work still gets done, each index once, by the caller and the threads that
// did start.
TEST(ParallelFor, ThreadsRefused) {
  for (int allowed : {0, 1, 3}) {
    const std::size_t n = 1000;
    std::vector<std::atomic<int>> calls(n);
    int started = 0;
    ParallelFor(n, true, [&](std::size_t i) { calls[i].fetch_add(1); },
                [&](auto& run) {
                  if (started == allowed)
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                  ++started;
                  return std::jthread(run);
                });
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(calls[i].load(), 1) << allowed << " " << i;
  }
}

TEST(Quote, Cases) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"x\ty\nz\r", R"("x\ty\nz\r")"},
      {std::string_view("\x01\x7f", 2), R"("\x01\x7f")"},
      {"\xff" "a", R"("\xffa")"},
      {"\xc3", R"("\xc3")"},             // truncated sequence
      {"t\xc3\xadtulo", "\"t\xc3\xadtulo\""},  // printable non-ASCII as is
      {"\xd9\xa3", "\"\xd9\xa3\""},
      {"\xc2\xa0", R"("\u00a0")"},       // no-break space is not printable
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

// Controls are escaped as Quote escapes them; nothing else changes, and a
// line keeps its own final newline.
TEST(Shown, ControlsAsQuoteWritesThem) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"plain \"text\" \\ t\xc3\xadtulo", "plain \"text\" \\ t\xc3\xadtulo"},
      {"a\tb", "a\tb"},
      {"\x1b[2J", R"(\x1b[2J)"},
      {"\x1b]0;t\a", R"(\x1b]0;t\a)"},
      {"x\ny\rz", R"(x\ny\rz)"},
      {std::string_view("\0\x01\x1f\x7f", 4), R"(\x00\x01\x1f\x7f)"},
      {"\xc2\x80\xc2\x9b\xc2\x9f", R"(\u0080\u009b\u009f)"},
      {"\xc2\xa0\xe2\x80\x8b", "\xc2\xa0\xe2\x80\x8b"},  // not controls: as they are
      {"\xff\x9b\xc2", "\xff\x9b\xc2"},                      // invalid bytes as they are
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string got = "<";
    AppendShown(got, c.in);
    EXPECT_EQ(got, "<" + std::string(c.want)) << c.in;
    std::string line;
    AppendLine(line, std::string(c.in) + "\n");
    EXPECT_EQ(line, std::string(c.want) + "\n") << c.in;
    std::ostringstream out;
    WriteLine(out, std::string(c.in) + "\n");
    EXPECT_EQ(out.str(), line);
  }
}

// Long texts are scanned several bytes at a time: a control is found at any
// offset, after any run of plain bytes, and a tab or a non-control 0xC2
// sequence stops nothing.
TEST(Shown, ControlsFoundAtEveryOffsetOfALongText) {
  for (std::size_t at = 0; at < 20; ++at) {
    for (std::string_view c : {"\x01", "\x1f", "\x7f", "\n", "\xc2\x85"}) {
      const std::string in = std::string(at, 'a') + std::string(c) + std::string(9, 'b');
      EXPECT_EQ(Shown(in), std::string(at, 'a') + Shown(c) + std::string(9, 'b')) << at;
    }
    for (std::string_view c : {"\t", "\xc2\xa1", "\xc3\xa1"}) {
      const std::string in = std::string(at, 'a') + std::string(c) + std::string(9, 'b') + "\x01";
      EXPECT_EQ(Shown(in), std::string(at, 'a') + std::string(c) + std::string(9, 'b') + "\\x01") << at;
    }
  }
}

// Every entry of a folder, links not followed, hidden ones included.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Files read into an arena: regular ones of every size straight into it,
// packed one after the other; others read whole; failures as ReadFile's.
TEST(ReadFileAt, IntoAnArena) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "quarvel-read-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const std::vector<std::string> bodies{"", "a", "two\n", std::string(5000, 'x'), std::string(700 * 1024, 'y'),
                                        "after the large one"};
  for (bool huge : {false, true}) {
    Arena arena = huge ? Arena::Huge() : Arena(1024);
    std::vector<std::string_view> read;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const std::string path = (dir / std::to_string(i)).string();
      ASSERT_TRUE(WriteFile(path, bodies[i], 0644));
      auto r = ReadFileAt(AT_FDCWD, path.c_str(), path, arena);
      ASSERT_TRUE(r) << r.error();
      read.push_back(*r);
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(read[i], bodies[i]) << i;
    EXPECT_EQ(read[2].data(), read[1].data() + 1);  // no space left between small files
    auto null = ReadFileAt(AT_FDCWD, "/dev/null", "/dev/null", arena);
    ASSERT_TRUE(null);
    EXPECT_EQ(*null, "");
    // A file longer than fstat says (as the system's own files are) is read whole.
    auto status = ReadFileAt(AT_FDCWD, "/proc/self/status", "status", arena);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->starts_with("Name:")) << *status;
    EXPECT_TRUE(status->ends_with("\n")) << *status;
    const std::string missing = (dir / "missing").string();
    EXPECT_EQ(ReadFileAt(AT_FDCWD, missing.c_str(), missing, arena).error(),
              "open " + missing + ": no such file or directory");
    EXPECT_EQ(ReadFileAt(AT_FDCWD, tmpl.c_str(), "d", arena).error(), "read d: is a directory");
    for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(read[i], bodies[i]) << i;
  }
  fs::remove_all(dir);
}

TEST(ReplaceFile, ReplacesALinkNeverItsTarget) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "quarvel-fs-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  ASSERT_TRUE(WriteFile((dir / "keep").string(), "keep", 0644));
  fs::create_symlink("keep", dir / "page");
  fs::create_symlink("../outside", dir / "dangling");
  for (const char* name : {"page", "dangling", "new"}) {
    auto r = ReplaceFile((dir / name).string(), std::string("<") + name + ">", 0666);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(fs::symlink_status(dir / name).type(), fs::file_type::regular) << name;
    EXPECT_EQ(ReadFile((dir / name).string()).value(), std::string("<") + name + ">");
  }
  EXPECT_EQ(ReadFile((dir / "keep").string()).value(), "keep");
  EXPECT_FALSE(fs::exists(dir.parent_path() / "outside"));
  // A name taken by a folder: the failure names the path, the folder stays,
  // and no temporary file is left.
  fs::create_directory(dir / "folder");
  auto r = ReplaceFile((dir / "folder").string(), "x", 0666);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "rename " + (dir / "folder").string() + ": is a directory");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"dangling", "folder", "keep", "new", "page"}));
  // CreateFile makes only what is not there, not even through a link.
  EXPECT_EQ(CreateFile((dir / "keep").string(), "x", 0644).error(), "open " + (dir / "keep").string() + ": file exists");
  fs::create_symlink("nowhere", dir / "link");
  EXPECT_EQ(CreateFile((dir / "link").string(), "x", 0644).error(), "open " + (dir / "link").string() + ": file exists");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  fs::remove_all(dir);
}

TEST(Utf8, InvalidBytesCountAsOneCharacter) {
  EXPECT_EQ(CountChars("t\xc3\xadtulo"), 6u);
  EXPECT_EQ(CountChars("\xff\xfe"), 2u);
  EXPECT_EQ(CountChars("\xe2\x82"), 2u);              // truncated
  EXPECT_EQ(CountChars("\xed\xa0\x80"), 3u);          // surrogate
  EXPECT_EQ(CountChars("\xc0\xaf"), 2u);              // overlong
  EXPECT_EQ(CountChars("\xf0\x9f\x98\x80"), 1u);
}

TEST(Utf8, UpperFirst) {
  EXPECT_EQ(UpperFirst("fee amount"), "Fee amount");
  EXPECT_EQ(UpperFirst("\xc3\xa1rbol"), "\xc3\x81rbol");  // á → Á
  EXPECT_EQ(UpperFirst(""), "");
}

TEST(Utf8, TrimSpaceAndValidity) {
  EXPECT_EQ(TrimSpace(" \t\r\n\v\f x y \t"), "x y");
  EXPECT_EQ(TrimSpace("\xC2\xA0\xE3\x80\x80x\xE2\x80\x83\xC2\x85"), "x");
  EXPECT_EQ(TrimSpace("\xFF "), "\xFF");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace("\xE2\x82\xAC"), "\xE2\x82\xAC");
  EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9"));
  EXPECT_FALSE(IsValidUtf8("a\xFF" "b"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
  EXPECT_EQ(ToValidUtf8("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(CleanPath, Cases) {
  struct Case {
    std::string_view in, want;
  } cases[] = {{"./a/../b.qvl", "b.qvl"}, {"a//b/", "a/b"}, {"../x", "../x"}, {"a/../..", ".."},
               {"/../a", "/a"},           {".", "."},        {"", "."},       {"a/./b/./c.qvl", "a/b/c.qvl"}};
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
}

TEST(Json, IndentedAndCompactForms) {
  Json j = Json::object();
  j["b"] = "<a&b>";
  j["a"] = "caf\xc3\xa9 \xe2\x80\xa8";
  j["bad"] = "\xff";
  j["list"] = Json::array();
  j["none"] = nullptr;
  EXPECT_EQ(JsonIndented(j),
            "{\n  \"b\": \"<a&b>\",\n  \"a\": \"caf\xc3\xa9 \xe2\x80\xa8\",\n  \"bad\": \"\xef\xbf\xbd\",\n"
            "  \"list\": [],\n  \"none\": null\n}\n");
  EXPECT_EQ(JsonCompact(j),
            "{\"b\":\"\\u003ca\\u0026b\\u003e\",\"a\":\"caf\xc3\xa9 \\u2028\",\"bad\":\"\xef\xbf\xbd\","
            "\"list\":[],\"none\":null}");
}

// A rewritten file keeps its permission bits, also those the umask would
// take away; a link stays a link, and a failure leaves no file behind.
TEST(RewriteFile, KeepsModeAndLinks) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quarvel-replace-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "a.qvl").string(), link = (dir / "l.qvl").string();
  ASSERT_TRUE(WriteFile(file, "old", 0640).has_value());
  fs::permissions(file, static_cast<fs::perms>(0666));
  fs::create_symlink("a.qvl", link);
  ASSERT_TRUE(RewriteFile(link, "new").has_value());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(file).value(), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, static_cast<fs::perms>(0666));
  auto missing = RewriteFile((dir / "no" / "b.qvl").string(), "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().rfind("stat ", 0), 0u) << missing.error();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarvel::base
