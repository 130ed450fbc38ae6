/*
 * Exercises the starter kit end to end: listing the stored files, writing them to disk and packing
 * them as a ZIP. The disk tests each build a starting layout in a fresh temporary folder, call
 * Write, then inspect the result; those that expect a refusal compare tree snapshots taken before
 * and after, or the exact tree left behind. The ZIP tests capture the archive in memory and check
 * it twice, first by decoding raw header bytes and then through libzip. One list of expected kit
 * paths anchors both the listing and the archive order.
 */
#include "starter/starter.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

namespace quarvel::starter {
namespace {

namespace fs = std::filesystem;

// Order matters here: the listing is compared element by element, and the archive's directory is
// walked in step with it. Byte order puts uppercase before lowercase, so "Makefile" comes ahead of
// "cierres/". A file added to the kit needs its entry at its sorted place.
const std::vector<std::string> kPaths = {
    "CLAUDE.md",
    "LEEME.md",
    "Makefile",
    "cierres/dias-inhabiles.qvl",
    "guias/fuentes-oficiales.md",
    "guias/instrucciones-ia.md",
    "guias/lista-de-revision.md",
    "modulos/ejemplo-obligacion.qvl",
    "modulos/obligacion.qvl",
    "normas/plantilla-norma.qvl",
    "tramites/plantilla-tramite.qvl",
};

// A fresh folder under the system's temporary folder, removed afterwards.
class Scratch {
 public:
  // mkdtemp replaces the trailing X characters in place, so tmpl itself holds the created folder's
  // path afterwards and is what gets kept.
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "quarvel-starter-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path_ = tmpl;
  }
  // The error_code overload reports a failed removal through ec instead of throwing, which in a
  // destructor would end the test program.
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Binary mode keeps line ends as stored, so contents compare byte for byte. A file that cannot be
// opened reads as an empty string, not as an error.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates missing parents first, because opening an ofstream does not make folders; an existing
// file is truncated.
void Put(const std::string& path, std::string_view text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every entry under root (links not followed): relative path to its type and,
// for files, content.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    // The link test has to come first: is_directory follows links, so a link to a folder would
    // otherwise be recorded as "dir".
    if (e.is_symlink()) out[rel] = "link";
    else if (e.is_directory()) out[rel] = "dir";
    else out[rel] = "file:" + Read(e.path().string());
  }
  return out;
}

// The mask can only be read by setting it, so it is zeroed for a moment and put straight back. It
// is process-wide: a file created by another thread in between would get unmasked permissions.
mode_t Umask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// Besides names and order, checks that each file is non-empty, ends with a line feed and holds no
// carriage return.
TEST(Files, TheElevenKitFilesInByteOrder) {
  std::vector<File> files = Files();
  std::vector<std::string> paths;
  for (const File& f : files) paths.emplace_back(f.Path);
  EXPECT_EQ(paths, kPaths);
  for (const File& f : files) {
    EXPECT_FALSE(f.Content.empty()) << f.Path;
    EXPECT_TRUE(f.Content.ends_with('\n')) << f.Path;
    EXPECT_EQ(f.Content.find('\r'), std::string_view::npos) << f.Path;
  }
}

TEST(Files, MakefileRecipesAreIndentedWithTabs) {
  std::vector<File> files = Files();
  auto mk = std::find_if(files.begin(), files.end(), [](const File& f) { return f.Path == "Makefile"; });
  ASSERT_NE(mk, files.end());
  std::istringstream in{std::string(mk->Content)};
  int recipes = 0;
  for (std::string line; std::getline(in, line);) {
    // Make requires a tab before a recipe line, so a line indented with spaces would break the
    // kit's Makefile.
    EXPECT_FALSE(line.starts_with(' ')) << line;
    if (line.starts_with('\t')) {
      EXPECT_TRUE(line.starts_with("\tquarvel ")) << line;
      ++recipes;
    }
  }
  EXPECT_EQ(recipes, 3);
}

TEST(Write, CreatesEveryFileAndFolderWithTheirModes) {
  Scratch dir;
  const std::string project = dir / "a/b/p";  // missing parents are created too
  ASSERT_TRUE(Write(project).has_value());
  const mode_t mask = Umask();
  for (const File& f : Files()) {
    std::string path = project + "/" + std::string(f.Path);
    EXPECT_EQ(Read(path), f.Content) << f.Path;
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << f.Path;
    // Expected modes follow the caller's mask instead of assuming one: with 022 files are 0644 and
    // folders 0755, with 027 they are 0640 and 0750.
    EXPECT_EQ(st.st_mode & 07777, 0644 & ~mask) << f.Path;
  }
  // The empty entry stands for the project folder itself, which Write also has to create here.
  for (std::string_view folder : {"", "/cierres", "/guias", "/modulos", "/normas", "/tramites"}) {
    struct stat st{};
    std::string path = project + std::string(folder);
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
    EXPECT_EQ(st.st_mode & 07777, 0755 & ~mask) << path;
  }
  EXPECT_EQ(Snapshot(project).size(), 16u);  // 11 files and 5 folders, nothing else
}

TEST(Write, PutsTheKitBesideUnrelatedFiles) {
  Scratch dir;
  Put(dir / "p/otro.txt", "mío\n");
  Put(dir / "p/tramites/mio.qvl", "# mío\n");
  ASSERT_TRUE(Write(dir / "p").has_value());
  EXPECT_EQ(Read(dir / "p/otro.txt"), "mío\n");
  EXPECT_EQ(Read(dir / "p/tramites/mio.qvl"), "# mío\n");
  // The last kit file in order lives in tramites/, the folder that already held another file, so
  // this shows an existing kit folder is filled and not refused.
  EXPECT_EQ(Read(dir / "p/tramites/plantilla-tramite.qvl"), Files().back().Content);
}

// The "last" case matters most: the ten files before it are free, so an untouched tree proves that
// all targets are checked before the first write. In "first of several" the guias/ path is
// reported although normas/ is listed first, because the error follows kit order.
TEST(Write, AnyTakenNameStopsItBeforeAnythingIsWritten) {
  struct Case {
    std::string name;
    std::vector<std::string> files;    // existing files under p/
    std::vector<std::string> folders;  // existing folders under p/
    std::vector<std::string> links;    // dangling links under p/
    std::string want;                  // the kit path the error names
  } cases[] = {
      {"first", {"CLAUDE.md"}, {}, {}, "CLAUDE.md"},
      {"last", {"tramites/plantilla-tramite.qvl"}, {}, {}, "tramites/plantilla-tramite.qvl"},
      {"first of several", {"normas/plantilla-norma.qvl", "guias/instrucciones-ia.md"}, {}, {},
       "guias/instrucciones-ia.md"},
      {"a folder", {}, {"LEEME.md"}, {}, "LEEME.md"},
      {"a dangling link", {}, {}, {"Makefile"}, "Makefile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    fs::create_directories(dir / "p");
    for (const auto& f : c.files) Put(dir / ("p/" + f), "mine\n");
    for (const auto& f : c.folders) fs::create_directories(dir / ("p/" + f));
    for (const auto& f : c.links) fs::create_symlink(dir / "nowhere", dir / ("p/" + f));
    // Taken over the whole scratch folder, not just p/, so a write through the dangling link to
    // "nowhere" would show up as well.
    auto before = Snapshot(dir.path());
    auto r = Write(dir / "p");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "the folder already has files with the same names: " + c.want);
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

// Covers targets whose folder path is blocked. An empty want marks the one case where the folders
// are fine but the name is taken, which yields the kExists error instead of a mkdir one.
TEST(Write, ATargetThatCannotBeMadeStopsItBeforeAnythingIsWritten) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // path under the scratch folder, content
    std::vector<std::pair<std::string, std::string>> links;  // path, target (relative to the link)
    std::string folder;                                      // the folder given, under the scratch folder
    std::string want;                                        // the error, after the scratch folder's path
  } cases[] = {
      {"a file where a kit folder goes", {{"p/cierres", "no soy una carpeta\n"}}, {}, "p",
       "/p/cierres: not a directory"},
      {"the last kit folder a file", {{"p/tramites", "x\n"}}, {}, "p", "/p/tramites: not a directory"},
      {"a link to a folder at a kit folder", {{"fuera/otro.md", "x\n"}}, {{"p/guias", "../fuera"}}, "p",
       "/p/guias: not a directory"},
      {"a dangling link at a kit folder", {}, {{"p/normas", "../nada"}}, "p", "/p/normas: not a directory"},
      {"the folder a file", {{"p", "x\n"}}, {}, "p", "/p: not a directory"},
      {"a parent of the folder a file", {{"a", "x\n"}}, {}, "a/b/p", "/a: not a directory"},
      {"the folder a dangling link", {}, {{"p", "nada"}}, "p", "/p: not a directory"},
      {"a link to a file at a kit path", {{"keep.txt", "keep\n"}}, {{"p/CLAUDE.md", "../keep.txt"}}, "p", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    for (const auto& [path, text] : c.files) Put(dir / path, text);
    for (const auto& [path, target] : c.links) {
      // The link's parent must exist before the link can be made; for "p/guias" this creates p/
      // and leaves guias free for the link.
      fs::create_directories(fs::path(dir / path).parent_path());
      fs::create_symlink(target, dir / path);
    }
    auto before = Snapshot(dir.path());
    auto r = Write(dir / c.folder);
    ASSERT_FALSE(r.has_value());
    if (c.want.empty()) {
      EXPECT_EQ(r.error(), std::string(kExists) + ": CLAUDE.md");
    } else {
      EXPECT_EQ(r.error(), "mkdir " + dir.path() + c.want);
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

// Counterpart to the refused link at p/guias: links are accepted up to and including the folder
// the caller names, and refused only below it.
TEST(Write, TheFolderGivenMayBeALink) {
  Scratch dir;
  fs::create_directories(dir / "real");
  fs::create_symlink("real", dir / "p");
  auto r = Write(dir / "p");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(Read(dir / "real/tramites/plantilla-tramite.qvl"), std::string(Files().back().Content));
}

// The files ahead of guias/ in kit order could all be created, yet none may appear. As guias/
// exists, no mkdir is pending and the error names the open of the first file inside it.
TEST(Write, AFolderThatCannotBeWrittenStopsItBeforeAnythingIsWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Scratch dir;
  fs::create_directories(dir / "p/guias");
  ::chmod((dir / "p/guias").c_str(), 0555);
  auto r = Write(dir / "p");
  ::chmod((dir / "p/guias").c_str(), 0755);
  // The write permission is restored before this assertion, which can leave the test early.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "open " + (dir / "p/guias/fuentes-oficiales.md") + ": permission denied");
  EXPECT_EQ(Snapshot(dir / "p"), (std::map<std::string, std::string>{{"guias", "dir"}}));
}

// Reads a little-endian number by starting at its highest byte and shifting down: for the bytes 2C
// 01, v goes 0x01, then 0x012C, which is 300. At most four bytes fit the result; at() throws if a
// damaged offset points past the end.
std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
  return v;
}

// Appends instead of assigning, so a writer called more than once would be seen in the bytes.
// EXPECT is used because ASSERT macros cannot return from a function with a value.
std::string Packed(std::string_view root) {
  std::string bytes;
  auto r = Zip(
      [&](std::string_view b) -> std::expected<void, std::string> {
        bytes.append(b);
        return {};
      },
      root);
  EXPECT_TRUE(r.has_value()) << r.error();
  return bytes;
}

TEST(Zip, OneDeflatedEntryPerFileWithZeroDatesAndNoFolders) {
  const std::string zip = Packed("quarvel-kit");
  // The records as stored: end of central directory, then each central record
  // and the local header it points at.
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(end, std::string::npos);
  ASSERT_EQ(Le(zip, end + 10, 2), kPaths.size());
  // The end record gives the entry count at byte 10 and the central directory's offset at byte 16.
  std::size_t p = Le(zip, end + 16, 4);
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    ASSERT_EQ(Le(zip, p, 4), 0x02014b50u);
    const std::size_t nlen = Le(zip, p + 28, 2);
    EXPECT_EQ(zip.substr(p + 46, nlen), "quarvel-kit/" + path);
    EXPECT_EQ(Le(zip, p + 10, 2), 8u);  // deflate
    EXPECT_EQ(Le(zip, p + 12, 2), 0u);  // time
    EXPECT_EQ(Le(zip, p + 14, 2), 0u);  // date
    const std::size_t local = Le(zip, p + 42, 4);
    ASSERT_EQ(Le(zip, local, 4), 0x04034b50u);
    EXPECT_EQ(Le(zip, local + 8, 2), 8u);
    EXPECT_EQ(Le(zip, local + 10, 2), 0u);
    EXPECT_EQ(Le(zip, local + 12, 2), 0u);
    EXPECT_EQ(zip.substr(local + 30, Le(zip, local + 26, 2)), "quarvel-kit/" + path);
    // A central record is 46 fixed bytes followed by name, extra field and comment, all of
    // variable length. For "quarvel-kit/CLAUDE.md" the name takes 21 bytes, so with no extra field
    // or comment the next record starts 67 bytes on.
    p += 46 + nlen + Le(zip, p + 30, 2) + Le(zip, p + 32, 2);
  }

  // And the archive reads back, through the library, as the kit itself.
  zip_error_t ze;
  zip_error_init(&ze);
  // The source reads from zip in place and does not free it, so the string has to outlive the
  // archive.
  zip_source_t* src = zip_source_buffer_create(zip.data(), zip.size(), 0, &ze);
  ASSERT_NE(src, nullptr);
  // ZIP_CHECKCONS makes libzip apply stricter consistency checks on opening. Once this succeeds
  // the archive owns src, so discarding za releases both.
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  ASSERT_NE(za, nullptr) << zip_error_strerror(&ze);
  std::vector<File> files = Files();
  ASSERT_EQ(zip_get_num_entries(za, 0), static_cast<zip_int64_t>(files.size()));
  for (zip_uint64_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(std::string(files[i].Path));
    EXPECT_EQ(std::string(zip_get_name(za, i, 0)), "quarvel-kit/" + std::string(files[i].Path));
    zip_file_t* zf = zip_fopen_index(za, i, 0);
    ASSERT_NE(zf, nullptr);
    // One byte more than expected, so an entry that is too long is noticed: for 100 bytes of
    // content, 101 would be read and the comparison fail, where an exact buffer would hide the
    // excess.
    std::string got(files[i].Content.size() + 1, '\0');
    zip_int64_t n = zip_fread(zf, got.data(), got.size());
    zip_fclose(zf);
    // A read error becomes an empty string, which then differs from the content.
    got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    EXPECT_EQ(got, files[i].Content);
  }
  zip_discard(za);
  zip_error_fini(&ze);
}

// Entry names are stored uncompressed in the headers, so a plain text search finds them and would
// also reveal a root name that did not come from the argument.
TEST(Zip, SameBytesEveryTimeAndTheRootNamesEveryEntry) {
  EXPECT_EQ(Packed("quarvel-kit"), Packed("quarvel-kit"));
  const std::string other = Packed("otra");
  EXPECT_NE(other.find("otra/CLAUDE.md"), std::string::npos);
  EXPECT_EQ(other.find("quarvel-kit"), std::string::npos);
}

// The writer's text must come back exactly, with no prefix added.
TEST(Zip, ReturnsTheWritersFailure) {
  auto r = Zip([](std::string_view) -> std::expected<void, std::string> { return std::unexpected("disk full"); },
               "quarvel-kit");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "disk full");
}

}  // namespace
}  // namespace quarvel::starter
