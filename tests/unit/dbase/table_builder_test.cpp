#include "dbase/table_builder.h"

#include <gtest/gtest.h>

#include <memory>

#include "dbase/dbf_table.h"
#include "unit/testutil/temp_folder.h"

namespace pontevia::access {
namespace {

using testing::TempFolder;

const TableDef kDef{{{"COD", FieldType::kCharacter, 10}, {"HORAS", FieldType::kFloat, 0}},
                    {{"COD", "COD"}}};

// The last record is stored by Finish, without a separate post; the value
// read back while filling is the one the column keeps.
TEST(TableBuilder, FinishStoresEveryRecordTheLastIncluded) {
  TempFolder dir;
  std::unique_ptr<TableBuilder> b;
  ASSERT_TRUE(TableBuilder::Create(Env::Default(), dir.path(), "MATIB", kDef, &b).ok());
  for (const char* cod : {"A", "B", "C"}) {
    ASSERT_TRUE(b->Add().ok());
    ASSERT_TRUE(b->SetText(0, cod).ok());
    ASSERT_TRUE(b->SetFloat("HORAS", 2.25).ok());
    EXPECT_DOUBLE_EQ(*b->GetFloat(1), 2.25);
  }
  ASSERT_TRUE(b->Finish().ok());
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::Open(Env::Default(), dir.path(), "MATIB", ShareMode::kShared, &t).ok());
  EXPECT_EQ(t->RecordCount(), 3);
  ASSERT_TRUE(t->First().ok());
  for (const char* cod : {"A", "B", "C"}) {
    EXPECT_EQ(*t->GetText("COD"), cod);
    ASSERT_TRUE(t->Next().ok());
  }
  EXPECT_TRUE(Env::Default()->FileExists(dir.File("MATIB.MDX")));
}

// A builder given up, on purpose or by leaving scope, leaves no table, no
// index and no temporary file behind.
TEST(TableBuilder, WithoutFinishNothingIsLeft) {
  for (bool abandon : {true, false}) {
    SCOPED_TRACE(abandon ? "Abandon" : "destroyed");
    TempFolder dir;
    std::unique_ptr<TableBuilder> b;
    ASSERT_TRUE(TableBuilder::Create(Env::Default(), dir.path(), "MATIB", kDef, &b).ok());
    ASSERT_TRUE(b->Add().ok());
    ASSERT_TRUE(b->SetText(0, "A").ok());
    ASSERT_TRUE(b->Add().ok());
    if (abandon) b->Abandon();
    b.reset();
    for (const char* name : {"MATIB.DBF", "MATIB.MDX", "MATIB.DBF.tmp"}) {
      EXPECT_FALSE(Env::Default()->FileExists(dir.File(name))) << name;
    }
  }
}

}  // namespace
}  // namespace pontevia::access
