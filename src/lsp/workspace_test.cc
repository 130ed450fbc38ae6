#include "lsp/workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace quarvel::lsp
