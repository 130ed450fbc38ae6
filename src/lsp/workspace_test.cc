#include "lsp/workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace quarvel::lsp {
namespace {

namespace fs = std::filesystem;

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarvel-ws-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int i = 0; i < 3; ++i) write(i, "recipe \"r" + std::to_string(i) + "\"\n");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string name(int i) const { return (dir_ / ("f" + std::to_string(i) + ".qvl")).string(); }
  void write(int i, const std::string& text) const { std::ofstream(name(i), std::ios::binary) << text; }

  fs::path dir_;
};

TEST_F(WorkspaceTest, OneWalkForABatchOfChangesItDoesNotHold) {
  Workspace ws;
  EXPECT_TRUE(ws.SetFolders({dir_.string()}).empty());
  ASSERT_EQ(ws.Walks(), 1u);
  // Changes of held files are read again without a walk.
  write(1, "recipe \"changed\"\n");
  EXPECT_TRUE(ws.Apply({{name(0), true}, {name(1), true}}).empty());
  EXPECT_EQ(ws.Walks(), 1u);
  EXPECT_EQ(*ws.Text(name(1)), "recipe \"changed\"\n");
  // Two thousand changes of files it does not hold: one walk, which finds the new one.
  write(7, "recipe \"new\"\n");
  std::vector<Workspace::DiskChange> storm;
  for (int i = 0; i < 2000; ++i) storm.push_back({(dir_ / ("x" + std::to_string(i) + ".qvl")).string(), true});
  storm.push_back({name(7), true});
  EXPECT_TRUE(ws.Apply(storm).empty());
  EXPECT_EQ(ws.Walks(), 2u);
  ASSERT_NE(ws.Text(name(7)), nullptr);
  // Creations and deletions walk once too, as does a held file gone from disk.
  fs::remove(name(2));
  EXPECT_TRUE(ws.Apply({{name(2), true}, {name(8), false}, {name(9), false}}).empty());
  EXPECT_EQ(ws.Walks(), 3u);
  EXPECT_EQ(ws.Text(name(2)), nullptr);
  // Nothing to do: no walk.
  EXPECT_TRUE(ws.Apply({}).empty());
  EXPECT_EQ(ws.Walks(), 3u);
}

// A compile keeps what it made of a source while its stamp stays: the stamp
// changes with every text that may differ, and only then, and the bytes of a
// file that keeps its stamp stay where they were.
TEST_F(WorkspaceTest, AStampChangesWithTheTextAndOnlyThen) {
  Workspace ws;
  ws.SetFolders({dir_.string()});
  auto stamps = [&] {
    std::map<std::string, std::pair<std::uint64_t, const char*>> out;
    for (const compile::Versioned& v : ws.Inputs()) out[std::string(v.Src.Name)] = {v.Version, v.Src.Content.data()};
    return out;
  };
  const auto first = stamps();
  ASSERT_EQ(first.size(), 3u);
  // A walk that finds the same bytes keeps every stamp and every text in place.
  write(5, "recipe \"r5\"\n");
  ws.Rescan();
  auto now = stamps();
  EXPECT_EQ(now.size(), 4u);
  for (const auto& [n, s] : first) EXPECT_EQ(now[n], s) << n;
  // The file changed on disk gets a new stamp; the others keep theirs.
  write(1, "recipe \"other\"\n");
  ws.Rescan();
  now = stamps();
  EXPECT_NE(now[name(1)].first, first.at(name(1)).first);
  EXPECT_EQ(now[name(0)], first.at(name(0)));
  // Opening, editing and closing each give a new one.
  ws.Open(name(0), "file:///x", "recipe \"open\"\n");
  const std::uint64_t opened = stamps()[name(0)].first;
  EXPECT_NE(opened, first.at(name(0)).first);
  ws.Edit(name(0))->append("\n");
  const std::uint64_t edited = stamps()[name(0)].first;
  EXPECT_NE(edited, opened);
  ws.Close(name(0));
  now = stamps();
  EXPECT_NE(now[name(0)].first, edited);
  EXPECT_NE(now[name(0)].first, opened);
}

}  // namespace
}  // namespace quarvel::lsp
