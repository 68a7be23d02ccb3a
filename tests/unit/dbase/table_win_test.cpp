// Windows share modes as the BDE uses them: what another program sees while
// a table is held, and what creating a table does while another holds it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbase/table_builder.h"
#include "dbase/table_reader.h"
#include "unit/dbase/two_record_table.h"
#include "unit/testutil/temp_folder.h"

namespace pontevia::access {
namespace {

using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

TEST(TableWin, AnExclusiveTableCannotBeReadByAnyoneElse) {
  TempFolder dir;
  WriteBytes(dir.File("PROFT.DBF"), TwoRecordTable());
  std::unique_ptr<TableReader> t;
  ASSERT_TRUE(TableReader::Open(Env::Default(), dir.path(), "PROFT",
                                ShareMode::kExclusive, &t)
                  .ok());
  std::string bytes;
  // The reader in t still holds the table in exclusive mode here, so a plain read of the same file
  // through Env must fail with kLocked, and the message must name the file.
  Status s = Env::Default()->ReadFile(dir.File("PROFT.DBF"), &bytes);
  EXPECT_EQ(s.code(), StatusCode::kLocked);
  EXPECT_THAT(s.message(), HasSubstr("PROFT.DBF"));
}

TEST(TableWin, CreatingATableHeldByAnotherProgramFailsAndKeepsIt) {
  TempFolder dir;
  WriteBytes(dir.File("AULAT.DBF"), TwoRecordTable());
  // horalia plays another program that holds the table file with a shared lock for the Create call
  // below.
  std::unique_ptr<FileLock> horalia;
  ASSERT_TRUE(
      Env::Default()
          ->LockFile(dir.File("AULAT.DBF"), ShareMode::kShared, &horalia)
          .ok());
  std::unique_ptr<TableBuilder> t;
  TableDef def{{{"ABREV", FieldType::kCharacter, 10}}, {}};
  // Create is made to replace AULAT while that lock is held, so it must fail with kLocked.
  Status s = TableBuilder::Create(Env::Default(), dir.path(), "AULAT", def, &t);
  EXPECT_EQ(s.code(), StatusCode::kLocked);
  EXPECT_THAT(s.message(), HasSubstr("AULAT"));
  // The lock is dropped before the bytes are read back. Matching the original table shows the
  // failed create left it as it was.
  horalia.reset();
  EXPECT_EQ(ReadBytes(dir.File("AULAT.DBF")), TwoRecordTable());
}

}  // namespace
}  // namespace pontevia::access
