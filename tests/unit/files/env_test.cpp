#include "files/env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "unit/testutil/temp_folder.h"

namespace pontevia::access {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadBytes;
using ::testing::StartsWith;
using testing::TempFolder;
using testing::WriteBytes;

Env* env() { return Env::Default(); }

TEST(Env, WritesLargeAndSmallPiecesInOrder) {
  TempFolder dir;
  const std::string path = dir.File("datos.bin");
  std::string big(3 << 20, '\0');  // larger than the write buffer
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::unique_ptr<WritableFile> file;
  ASSERT_TRUE(env()->NewWritableFile(path, &file).ok());
  ASSERT_TRUE(file->Append("abc").ok());
  ASSERT_TRUE(file->Append(big).ok());
  ASSERT_TRUE(file->Append("\r\n\x1A").ok());  // binary: no CRLF translation
  ASSERT_TRUE(file->Close().ok());
  EXPECT_EQ(ReadBytes(path), "abc" + big + "\r\n\x1A");
}

// Blocks handed over whole go to the file on a thread of its own; whatever
// is written after them, by any call, still lands after them, and a rewrite
// of the start waits for them.
TEST(Env, HandedBlocksKeepTheirPlaceAmongOtherWrites) {
  TempFolder dir;
  const std::string path = dir.File("SolucioHorari.xml");
  std::unique_ptr<WritableFile> file;
  ASSERT_TRUE(env()->NewWritableFile(path, &file).ok());
  std::string want;
  auto hand = [&](size_t size, char first) {
    constexpr size_t kCapacity = (1 << 20) + 100;
    std::unique_ptr<char[]> block(new char[kCapacity]);
    for (size_t i = 0; i < size; ++i)
      block[i] = static_cast<char>(first + i % 13);
    want.append(block.get(), size);
    Status s = file->AppendBuffer(&block, kCapacity, size);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_NE(block, nullptr);
    std::memset(block.get(), '#',
                kCapacity);  // the block given back is the caller's to fill
  };
  auto append = [&](const std::string& piece) {
    want += piece;
    ASSERT_TRUE(file->Append(piece).ok());
  };
  append("cabecera");
  for (int i = 0; i < 20; ++i)
    hand(1 << 20, static_cast<char>('a' + i));  // past a flush step
  append("poco");
  hand(100, 'A');  // small: written at once
  hand((1 << 20) + 100, 'B');
  append(std::string(200 << 10, 'g'));  // a large piece written directly
  hand(70 << 10, 'C');
  ASSERT_TRUE(file->WriteAt(0, "CABECERA").ok());
  want.replace(0, 8, "CABECERA");
  hand(1 << 20, 'D');
  ASSERT_TRUE(file->Close().ok());
  EXPECT_TRUE(ReadBytes(path) == want) << "the bytes differ";
}

// Whatever the size of the file replaced: a large one is freed after the
// rename returns, not during it.
TEST(Env, RenameReplacesAnExistingFile) {
  for (const std::string& old :
       {std::string("viejo y más largo"), std::string(3 << 20, 'v')}) {
    SCOPED_TRACE(old.size());
    TempFolder dir;
    WriteBytes(dir.File("nuevo.tmp"), "nuevo");
    WriteBytes(dir.File("TABLA.DBF"), old);
    Status s = env()->RenameFile(dir.File("nuevo.tmp"), dir.File("TABLA.DBF"));
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(ReadBytes(dir.File("TABLA.DBF")), "nuevo");
    EXPECT_FALSE(env()->FileExists(dir.File("nuevo.tmp")));
  }
}

TEST(Env, FailuresNameTheFile) {
  TempFolder dir;
  const std::string missing = dir.File("no_existe.dbf");
  const std::string in_missing_folder =
      access::JoinPath(dir.File("no_hay_carpeta"), "x.dbf");
  std::string contents;
  std::unique_ptr<WritableFile> file;
  std::unique_ptr<FileLock> lock;
  std::vector<std::string> names;
  const struct {
    const char* why;
    Status status;
    StatusCode code;
    std::string names;
  } kCases[] = {
      {"read missing", env()->ReadFile(missing, &contents),
       StatusCode::kNotFound, missing},
      {"lock missing", env()->LockFile(missing, ShareMode::kShared, &lock),
       StatusCode::kNotFound, missing},
      {"create in missing folder",
       env()->NewWritableFile(in_missing_folder, &file), StatusCode::kIoError,
       in_missing_folder},
      {"rename missing", env()->RenameFile(missing, dir.File("b")),
       StatusCode::kIoError, missing},
      {"copy missing", env()->CopyFile(missing, dir.File("b")),
       StatusCode::kNotFound, missing},
      {"list missing folder", env()->ListDirectory(dir.File("nada"), &names),
       StatusCode::kNotFound, dir.File("nada")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.status.code(), c.code) << c.status.message();
    EXPECT_THAT(c.status.message(), HasSubstr(c.names));
  }
}

// A file written under a temporary name is still named by its own name when
// the writing or the renaming fails: the temporary one means nothing to staff.
TEST(Env, ReplacingFailuresNameOnlyTheRealFile) {
  TempFolder dir;
  const std::string target = dir.File("SolucioHorari.xml");
  ASSERT_TRUE(env()
                  ->CreateDirectories(target)
                  .ok());  // a folder in the way: the rename fails
  const struct {
    const char* why;
    Status status;
    const char* opening;
  } kCases[] = {
      {"filling fails",
       access::ReplaceFileContents(
           env(), dir.File("informe.html"),
           [](WritableFile*) { return Status::IoError("disco lleno"); }),
       nullptr},
      {"rename fails",
       access::ReplaceFileContents(
           env(), target, [](WritableFile* f) { return f->Append("<x/>"); }),
       "No se puede guardar «"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(c.status.ok());
    EXPECT_THAT(c.status.message(), Not(HasSubstr(".tmp")));
    if (c.opening != nullptr) {
      EXPECT_THAT(c.status.message(),
                  StartsWith(std::string(c.opening) + target + "»"));
    }
  }
  std::vector<std::string> names;
  ASSERT_TRUE(env()->ListDirectory(dir.path(), &names).ok());
  EXPECT_EQ(names, std::vector<std::string>{"SolucioHorari.xml"})
      << "no temporary file is left";
}

TEST(Env, RemovingWhatIsNotThereIsNotAnError) {
  TempFolder dir;
  EXPECT_TRUE(env()->RemoveFile(dir.File("nada.mdx")).ok());
  EXPECT_TRUE(env()->RemoveDirectoryTree(dir.File("nada")).ok());
}

TEST(Env, FoldersAreCreatedListedAndRemovedWithTheirContents) {
  TempFolder dir;
  const std::string deep = JoinPath(JoinPath(dir.File("a"), "b"), "c");
  ASSERT_TRUE(env()->CreateDirectories(deep).ok());
  ASSERT_TRUE(env()->CreateDirectories(deep).ok())
      << "existing is not an error";
  EXPECT_TRUE(env()->DirectoryExists(deep));
  WriteBytes(JoinPath(deep, "uno.dbf"), "1");
  WriteBytes(JoinPath(dir.File("a"), "Dos ñ.DBF"), "2");
  std::vector<std::string> names;
  ASSERT_TRUE(env()->ListDirectory(dir.File("a"), &names).ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Dos ñ.DBF", "b"}));
  ASSERT_TRUE(
      env()->CopyFile(JoinPath(deep, "uno.dbf"), dir.File("copia")).ok());
  EXPECT_EQ(ReadBytes(dir.File("copia")), "1");
  ASSERT_TRUE(env()->RemoveDirectoryTree(dir.File("a")).ok());
  EXPECT_FALSE(env()->DirectoryExists(dir.File("a")));
}

TEST(Env, ReplaceFileContentsKeepsTheOldFileWhenWritingFails) {
  TempFolder dir;
  const std::string path = dir.File("SolucioHorari.xml");
  WriteBytes(path, "antiguo");
  Status s = ReplaceFileContents(env(), path, [](WritableFile* f) {
    PONTEVIA_RETURN_IF_ERROR(f->Append("a medias"));
    return Status::IoError("disco lleno");
  });
  EXPECT_EQ(s.code(), StatusCode::kIoError);
  EXPECT_EQ(ReadBytes(path), "antiguo");
  EXPECT_FALSE(env()->FileExists(path + ".tmp"));

  s = ReplaceFileContents(env(), path,
                          [](WritableFile* f) { return f->Append("nuevo"); });
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(ReadBytes(path), "nuevo");
  EXPECT_FALSE(env()->FileExists(path + ".tmp"));
}

// What the BDE means by exclusive: while one holder has the file exclusively
// no other open of it succeeds, and an exclusive open fails while another
// holder has it, shared or not. Holds on Windows (share modes) and elsewhere
// (flock between separate opens, even within one process).
TEST(Env, ExclusiveLockKeepsOtherHoldersOut) {
  TempFolder dir;
  const std::string path = dir.File("PROFT.DBF");
  WriteBytes(path, "tabla");
  std::unique_ptr<FileLock> first, second;
  ASSERT_TRUE(env()->LockFile(path, ShareMode::kExclusive, &first).ok());
  for (ShareMode mode : {ShareMode::kExclusive, ShareMode::kShared}) {
    Status s = env()->LockFile(path, mode, &second);
    EXPECT_EQ(s.code(), StatusCode::kLocked) << s.message();
    EXPECT_THAT(s.message(), HasSubstr(path));
  }
  std::string contents;
  ASSERT_TRUE(first->ReadAll(&contents).ok());
  EXPECT_EQ(contents, "tabla");
  first.reset();
  EXPECT_TRUE(env()->LockFile(path, ShareMode::kExclusive, &second).ok())
      << "released on destruction";
}

TEST(Env, SharedHoldersCoexistButKeepExclusiveOut) {
  TempFolder dir;
  const std::string path = dir.File("CURSOST.DBF");
  WriteBytes(path, "x");
  std::unique_ptr<FileLock> a, b, c;
  ASSERT_TRUE(env()->LockFile(path, ShareMode::kShared, &a).ok());
  ASSERT_TRUE(env()->LockFile(path, ShareMode::kShared, &b).ok());
  EXPECT_EQ(env()->LockFile(path, ShareMode::kExclusive, &c).code(),
            StatusCode::kLocked);
}

// Names that only one run can obtain: a second creation of the same name is
// refused, whoever makes it, and temporary names are never reused.
TEST(Env, ExclusiveCreationRefusesATakenName) {
  TempFolder dir;
  std::unique_ptr<WritableFile> file;
  ASSERT_TRUE(env()->NewExclusiveFile(dir.File("a.tmp"), &file).ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_EQ(env()->NewExclusiveFile(dir.File("a.tmp"), &file).code(),
            StatusCode::kAlreadyExists);
  ASSERT_TRUE(env()->CreateFolder(dir.File("Pontevia-1.tmp")).ok());
  EXPECT_EQ(env()->CreateFolder(dir.File("Pontevia-1.tmp")).code(),
            StatusCode::kAlreadyExists);

  std::string first, second;
  ASSERT_TRUE(NewTemporaryFile(env(), dir.File("X.xml"), &first, &file).ok());
  ASSERT_TRUE(file->Close().ok());
  ASSERT_TRUE(NewTemporaryFile(env(), dir.File("X.xml"), &second, &file).ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_NE(first, second);
  EXPECT_TRUE(IsTemporaryName(first.substr(FolderOf(first).size())));
  for (const char* name :
       {"X.xml", "X.xml.tmp", "ASIGNOMT.DBF", "Pontevia.lock"}) {
    EXPECT_FALSE(IsTemporaryName(name)) << name;
  }
}

TEST(Env, JoinPathAndFolderOf) {
#ifdef _WIN32
  EXPECT_EQ(JoinPath("C:\\HTEMP", "ASIGT.DBF"), "C:\\HTEMP\\ASIGT.DBF");
  EXPECT_EQ(JoinPath("C:\\HTEMP\\", "ASIGT.DBF"), "C:\\HTEMP\\ASIGT.DBF");
  EXPECT_EQ(JoinPath("C:/HTEMP/", "ASIGT.DBF"), "C:/HTEMP/ASIGT.DBF");
  EXPECT_EQ(FolderOf("C:\\x\\a.xml"), "C:\\x\\");
  EXPECT_EQ(FolderOf("C:/x/a.xml"), "C:/x/");
#else
  EXPECT_EQ(JoinPath("/tmp/htemp", "ASIGT.DBF"), "/tmp/htemp/ASIGT.DBF");
  EXPECT_EQ(JoinPath("/tmp/htemp/", "ASIGT.DBF"), "/tmp/htemp/ASIGT.DBF");
  EXPECT_EQ(FolderOf("/home/x/a.xml"), "/home/x/");
#endif
  EXPECT_EQ(JoinPath("", "ASIGT.DBF"), "ASIGT.DBF");
  EXPECT_EQ(FolderOf("a.xml"), "");
}

}  // namespace
}  // namespace pontevia::access
