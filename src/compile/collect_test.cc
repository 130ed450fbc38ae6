/*
 * Runs Collect and List over small file trees built on disk and compares the source names,
 * contents, paths and error texts they give. Each test gets an empty folder that is also the
 * working directory, so arguments, expected names and messages are short relative paths. Write
 * fills the tree, and Names flattens a result or its error into one string to compare.
 */
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "compile/compile.h"
#include "compile/source.h"

namespace quarvel::compile {
namespace {

namespace fs = std::filesystem;

class CollectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("quarvel-collect-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::current_path(root_);
  }
  void TearDown() override {
    // Step out first, so the process is not left in a removed working directory.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root_);
  }
  static void Write(const fs::path& p, std::string_view body = "") {
    // A bare name such as "a.qvl" has an empty parent path, so "." stands in.
    fs::create_directories(p.parent_path().empty() ? "." : p.parent_path());
    std::ofstream(p) << body;
  }
  static std::string Names(const std::vector<std::string>& args) {
    auto r = Collect(args);
    if (!r) return "error: " + r.error();
    std::string s;
    for (const Source& src : *r) (s += src.Name) += " ";
    return s;
  }
  fs::path root_;
};

TEST_F(CollectTest, OrderAndDeduplication) {
  Write("x/b.qvl");
  Write("x/a/z.qvl");
  Write("x/a-b.qvl");
  Write("x/.hidden/h.qvl");
  Write("x/A.QVL");
  Write("x/notes.txt");
  Write("x/.qvl");
  Write("y/c.qvl", "bytes\r\n");
  Write("notes.txt");
  // Whole paths are compared by byte: '-' sorts before '/', so x/a-b.qvl precedes x/a/z.qvl. The
  // ending is matched by case, leaving out x/A.QVL.
  EXPECT_EQ(Names({"x"}), "x/.hidden/h.qvl x/.qvl x/a-b.qvl x/a/z.qvl x/b.qvl ");
  // Arguments keep their order and the first mention wins: x/b.qvl stays ahead of the rest of x. A
  // named file needs no .qvl ending.
  EXPECT_EQ(Names({"y", "x/b.qvl", "./x/../x/b.qvl", "x", "notes.txt"}),
            "y/c.qvl x/b.qvl x/.hidden/h.qvl x/.qvl x/a-b.qvl x/a/z.qvl notes.txt ");
  EXPECT_EQ(Names({"y//", "./y/c.qvl"}), "y/c.qvl ");
  EXPECT_EQ(Collect({"y"})->at(0).Content, "bytes\r\n");
}

TEST_F(CollectTest, LinksAreNotFollowedIntoFolders) {
  Write("d/a.qvl");
  // Following this link would lead back to d without end.
  fs::create_directory_symlink("..", "d/loop");
  fs::create_symlink("a.qvl", "d/link.qvl");
  EXPECT_EQ(Names({"d"}), "d/a.qvl d/link.qvl ");
}

TEST_F(CollectTest, SpecialFilesAreLeftOutOfWalks) {
  Write("d/a.qvl");
  ASSERT_EQ(::mkfifo("d/fifo.qvl", 0644), 0);
  fs::create_symlink("fifo.qvl", "d/to-fifo.qvl");
  fs::create_symlink("/dev/null", "d/null.qvl");
  fs::create_symlink("nowhere", "d/zz.qvl");  // a dangling link is still taken, and fails
  EXPECT_EQ(Names({"d/null.qvl"}), "d/null.qvl ");  // named by the user: read
  EXPECT_EQ(Names({"d"}), "error: open d/zz.qvl: no such file or directory");
  fs::remove("d/zz.qvl");
  EXPECT_EQ(Names({"d"}), "d/a.qvl ");
}

TEST_F(CollectTest, EachSourceKeepsThePathItWasReadThrough) {
  Write("proj/sub/.keep");
  Write("proj/a.qvl", "compiled");
  Write("a.qvl", "other");
  fs::create_directory_symlink("proj/sub", "link");
  // On disk, ".." after the link leads to proj, while cleaning the text alone gives "a.qvl".
  auto r = Collect({"link/../a.qvl", "./a.qvl"});
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 1u);  // one cleaned name: the first path decides
  EXPECT_EQ(r->at(0).Name, "a.qvl");
  EXPECT_EQ(r->at(0).Path, "link/../a.qvl");
  EXPECT_EQ(r->at(0).Content, "compiled");
}

TEST_F(CollectTest, ListSaysWhichFolderAFileWasFoundIn) {
  Write("d/a.qvl");
  Write("e/b.qvl");
  auto r = List({"e/b.qvl", "d", "e"});
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(r->at(0).Walked, Found::kNamed);  // named before its folder: named
  // The position of "d" among the arguments.
  EXPECT_EQ(r->at(1).Walked, 1u);
}

TEST_F(CollectTest, FailuresNameTheOperationAndPath) {
  EXPECT_EQ(Names({"missing.qvl"}), "error: stat missing.qvl: no such file or directory");
  Write("ok.qvl");
  EXPECT_EQ(Names({"ok.qvl", "gone/x"}), "error: stat gone/x: no such file or directory");
  fs::create_directory("dir.qvl");
  fs::create_directory("holder");
  // The .qvl ending gets this link taken as a file, unlike d/loop above, so reading it fails.
  fs::create_directory_symlink("../dir.qvl", "holder/d.qvl");
  EXPECT_EQ(Names({"holder"}), "error: read holder/d.qvl: is a directory");
}

TEST(Compile, NoSourcesGivesAnEmptyResult) {
  Result r = Compile({});
  EXPECT_EQ(r.Files, 0);
  EXPECT_TRUE(r.Diagnostics.empty());
}

}  // namespace
}  // namespace quarvel::compile
