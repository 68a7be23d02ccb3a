#include "dbase/table_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "dbase/table_builder.h"
#include "unit/dbase/two_record_table.h"
#include "unit/testutil/temp_folder.h"

namespace pontevia::access {
namespace {

using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

Env* env() { return Env::Default(); }

#define ASSERT_OK(expr)                   \
  do {                                    \
    ::pontevia::Status _s = (expr);       \
    ASSERT_TRUE(_s.ok()) << _s.message(); \
  } while (0)

// Table `name` in `dir` with `count` records of N (0, 1, 2...) and a filler
// that makes each record 255 bytes, so that 9000 of them span a little over
// two read windows of 4112 records.
void WriteNumbered(const std::string& dir, const std::string& name, int count) {
  std::unique_ptr<TableBuilder> b;
  ASSERT_OK(TableBuilder::Create(
      env(), dir, name,
      TableDef{
          {{"N", FieldType::kInteger}, {"RELLENO", FieldType::kCharacter, 243}},
          {}},
      &b));
  for (int i = 0; i < count; ++i) {
    ASSERT_OK(b->Add());
    ASSERT_OK(b->SetInteger(0, i));
  }
  ASSERT_OK(b->Finish());
}

TEST(TableReader, ReadsTheWorkedExampleBack) {
  TempFolder dir;
  WriteBytes(dir.File("PRUEBA.DBF"), TwoRecordTable());
  std::unique_ptr<TableReader> t;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "PRUEBA", ShareMode::kShared, &t));
  EXPECT_EQ(t->RecordCount(), 2);
  ASSERT_EQ(t->fields().size(), 3u);
  EXPECT_EQ(t->fields()[1].type, FieldType::kInteger);
  EXPECT_EQ(t->fields()[2].type, FieldType::kLogical);
  std::vector<std::string> seen;
  for (Status s = t->First(); !t->Eof(); s = t->Next()) {
    ASSERT_OK(s);
    seen.push_back(*t->GetText("COD") + "|" + *t->GetNumberText("DIA") + "|" +
                   std::to_string(*t->GetInteger("DIA")) + "|" +
                   (*t->GetBool("ACT") ? "T" : "F"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"MAT|3|3|T", "FIS|-12|-12|F"}));
  ASSERT_OK(t->Close());
  EXPECT_EQ(ReadBytes(dir.File("PRUEBA.DBF")), TwoRecordTable())
      << "reading writes nothing";
}

TEST(TableReader, IntegerReadsRoundHalvesToEven) {
  const struct {
    double stored;
    int64_t want;
  } kCases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {-0.5, 0},
                {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}};
  TempFolder dir;
  std::unique_ptr<TableBuilder> b;
  ASSERT_OK(TableBuilder::Create(env(), dir.path(), "SOLUC",
                                 TableDef{{{"HORA", FieldType::kFloat}}, {}},
                                 &b));
  for (const auto& c : kCases) {
    ASSERT_OK(b->Add());
    ASSERT_OK(b->SetFloat("HORA", c.stored));
  }
  ASSERT_OK(b->Finish());
  std::unique_ptr<TableReader> t;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "SOLUC", ShareMode::kShared, &t));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(*t->GetInteger("HORA"), c.want);
    ASSERT_OK(t->Next());
  }
}

// What a table holds beyond what it can be trusted for is left out of the
// walk and told: records past the header's count (read as the header says,
// as dBase reads them), and records whose flag is neither blank nor '*'
// (damage, as a run of 0x00 bytes is), counted once however often the table
// is walked. A table of nothing but damage is refused.
TEST(TableReader, RecordsPastTheCountOrDamagedAreLeftOutAndTold) {
  TempFolder dir;
  const int kRecords = 9000;  // a little over two read windows of 4112 records
  const size_t header = 32 + 2 * 32 + 1, length = 255;
  WriteNumbered(dir.path(), "SOLUC", kRecords);
  std::unique_ptr<TableReader> t;
  const std::string written = ReadBytes(dir.File("SOLUC.DBF"));
  auto with_count = [&](uint32_t n) {
    std::string b = written;
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(n >> (8 * i));
    return b;
  };
  auto damaged_at = [&](std::set<int> records, bool whole) {
    std::string b = written;
    for (int r : records) {
      if (whole)
        b.replace(header + r * length, length, length, '\0');
      else
        b[header + r * length] = 'X';
    }
    return b;
  };
  const struct {
    const char* why;
    std::string bytes;
    std::set<int> left_out;
    int in_use;
    std::vector<std::string> told;  // one warning holding every piece
  } kCases[] = {
      {"header counts 100 fewer",
       with_count(kRecords - 100),
       {},
       kRecords - 100,
       {"La cabecera de la tabla SOLUC", "cuenta 8900 registros",
        "los 100 registros que siguen"}},
      {"records of 0x00 across the windows",
       damaged_at({0, 4111, 4112, 8999}, true),
       {0, 4111, 4112, 8999},
       kRecords - 4,
       {"La tabla SOLUC", "4 registros dañados (los 1, 4112, 4113 y 9000)"}},
      {"flags of another byte",
       damaged_at({5, 6, 7, 8, 9, 10, 11}, false),
       {5, 6, 7, 8, 9, 10, 11},
       kRecords - 7,
       {"7 registros dañados (los 6, 7, 8, 9, 10…)", "ni un espacio ni «*»"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    WriteBytes(dir.File("SOLUC.DBF"), c.bytes);
    ASSERT_OK(
        TableReader::Open(env(), dir.path(), "SOLUC", ShareMode::kShared, &t));
    EXPECT_EQ(t->RecordCount(), c.in_use);
    for (int pass = 0; pass < 2; ++pass) {
      int expected = 0, walked = 0;
      for (Status s = t->First(); !t->Eof(); s = t->Next()) {
        ASSERT_OK(s);
        while (c.left_out.count(expected)) ++expected;
        ASSERT_EQ(*t->GetInteger("N"), expected);
        ++expected;
        ++walked;
      }
      EXPECT_EQ(walked, c.in_use);
    }
    const std::vector<std::string> warnings = t->Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    for (const std::string& piece : c.told)
      EXPECT_THAT(warnings[0], HasSubstr(piece));
    t.reset();
  }

  // Nothing but damage, or damage and deleted records: refused as damaged,
  // and at once for a sparse file of millions of 0x00 records.
  std::string deleted_and_damaged = damaged_at({0, 1, 2}, true);
  for (int r = 3; r < kRecords; ++r)
    deleted_and_damaged[header + r * length] = '*';
  WriteBytes(dir.File("SOLUC.DBF"), deleted_and_damaged);
  Status s =
      TableReader::Open(env(), dir.path(), "SOLUC", ShareMode::kShared, &t);
  EXPECT_EQ(s.code(), StatusCode::kCorrupt) << s.message();
  EXPECT_THAT(s.message(), HasSubstr("está dañada"));

  const uint32_t kSparse = 1u << 20;  // 255 MB of holes
  {
    std::string head = with_count(kSparse).substr(0, header);
    WriteBytes(dir.File("SOLUC.DBF"), head);
    std::filesystem::resize_file(dir.File("SOLUC.DBF"),
                                 header + uint64_t{kSparse} * length + 1);
  }
  s = TableReader::Open(env(), dir.path(), "SOLUC", ShareMode::kShared, &t);
  EXPECT_EQ(s.code(), StatusCode::kCorrupt) << s.message();
  EXPECT_THAT(s.message(),
              HasSubstr("entre sus 1048576 registros no hay ninguno válido"));
}

// Tables bigger than the read window, with deleted records on both sides of
// the window's edges, walk in order and count right.
TEST(TableReader, BigTablesWalkThroughTheReadWindow) {
  TempFolder dir;
  const int kRecords = 9000;  // 9000 x 255 bytes: a little over two windows
  WriteNumbered(dir.path(), "SOLUC", kRecords);
  std::string bytes = ReadBytes(dir.File("SOLUC.DBF"));
  const size_t header = 32 + 2 * 32 + 1, length = 255;
  ASSERT_EQ(bytes.size(), header + kRecords * length + 1);
  std::set<int> deleted = {
      0,    4111, 4112,        4113,
      8223, 8224, kRecords - 1};  // window holds 4112 records
  for (int d : deleted) bytes[header + d * length] = '*';
  WriteBytes(dir.File("SOLUC.DBF"), bytes);

  std::unique_ptr<TableReader> t;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "SOLUC", ShareMode::kShared, &t));
  EXPECT_EQ(t->RecordCount(), kRecords - static_cast<int64_t>(deleted.size()));
  int expected = 0, walked = 0;
  for (Status s = t->First(); !t->Eof(); s = t->Next()) {
    ASSERT_OK(s);
    while (deleted.count(expected)) ++expected;
    ASSERT_EQ(*t->GetInteger("N"), expected);
    ++expected;
    ++walked;
  }
  EXPECT_EQ(walked, kRecords - static_cast<int>(deleted.size()));
}

TEST(TableReader, ErrorsNameTheTableFieldAndRecord) {
  TempFolder dir;
  std::string bytes = TwoRecordTable();
  bytes.replace(145 + 4, 11, "      12a  ");  // DIA of record 2 is not a number
  WriteBytes(dir.File("SOLUC.DBF"), bytes);
  std::unique_ptr<TableReader> t;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "SOLUC", ShareMode::kShared, &t));

  Result<std::string> missing = t->GetText("TAREA");
  EXPECT_EQ(missing.status().code(), StatusCode::kInvalidArgument);
  EXPECT_THAT(missing.status().message(), HasSubstr("SOLUC"));
  EXPECT_THAT(missing.status().message(), HasSubstr("TAREA"));
  EXPECT_EQ(t->FieldIndex("NADA").status().code(),
            StatusCode::kInvalidArgument);
  EXPECT_EQ(*t->FieldIndex("act"), 2);

  ASSERT_OK(t->Next());
  for (const Status& s :
       {t->GetFloat("DIA").status(), t->GetInteger("DIA").status(),
        t->GetNumberText("DIA").status(), t->GetText("DIA").status()}) {
    EXPECT_EQ(s.code(), StatusCode::kCorrupt);
    EXPECT_THAT(s.message(), HasSubstr("SOLUC"));
    EXPECT_THAT(s.message(), HasSubstr("DIA"));
    EXPECT_THAT(s.message(), HasSubstr("registro 2"));
  }
}

TEST(TableReader, OpenFailuresNameTheTable) {
  TempFolder dir;
  std::unique_ptr<TableReader> t;
  Status s =
      TableReader::Open(env(), dir.path(), "SOLUC", ShareMode::kShared, &t);
  EXPECT_EQ(s.code(), StatusCode::kNotFound);
  EXPECT_THAT(s.message(), HasSubstr("SOLUC"));

  std::string bytes = TwoRecordTable();
  bytes[4] = 9;  // nine records claimed, two present
  WriteBytes(dir.File("GRUPOST.DBF"), bytes);
  s = TableReader::Open(env(), dir.path(), "GRUPOST", ShareMode::kShared, &t);
  EXPECT_EQ(s.code(), StatusCode::kCorrupt);
  EXPECT_THAT(s.message(), HasSubstr(dir.File("GRUPOST.DBF")));
}

// A second exclusive open of a table fails while the first holds it, on
// Windows (share mode) and elsewhere (flock), to read or to change it, and
// succeeds once it is closed.
TEST(TableReader, ExclusiveOpenFailsWhileAnotherHolderHasTheTable) {
  TempFolder dir;
  WriteBytes(dir.File("PROFT.DBF"), TwoRecordTable());
  std::unique_ptr<TableReader> first, second;
  std::unique_ptr<TableBuilder> editor;
  ASSERT_OK(TableReader::Open(env(), dir.path(), "PROFT", ShareMode::kExclusive,
                              &first));
  Status s = TableReader::Open(env(), dir.path(), "PROFT",
                               ShareMode::kExclusive, &second);
  EXPECT_EQ(s.code(), StatusCode::kLocked);
  EXPECT_THAT(s.message(), HasSubstr("PROFT"));
  EXPECT_EQ(
      TableReader::Open(env(), dir.path(), "PROFT", ShareMode::kShared, &second)
          .code(),
      StatusCode::kLocked);
  EXPECT_EQ(TableBuilder::Open(env(), dir.path(), "PROFT", ShareMode::kShared,
                               &editor)
                .code(),
            StatusCode::kLocked);
  ASSERT_OK(first->Close());
  ASSERT_OK(TableBuilder::Open(env(), dir.path(), "PROFT",
                               ShareMode::kExclusive, &editor));
  ASSERT_OK(editor->Edit(0));
  ASSERT_OK(editor->SetText("COD", "ABC"));
  ASSERT_OK(editor->Finish());
  ASSERT_OK(TableReader::Open(env(), dir.path(), "PROFT", ShareMode::kExclusive,
                              &second));
  EXPECT_EQ(*second->GetText("COD"), "ABC");
}

#ifndef _WIN32
// Horalia under Wine may save a table in lower case; a table is found
// whatever the case of its file name, and Create leaves no stale variant.
TEST(TableReader, FileNamesMatchWithoutRegardToCase) {
  TempFolder dir;
  WriteBytes(dir.File("soluc.dbf"), TwoRecordTable());
  std::unique_ptr<TableReader> t;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "SOLUC", ShareMode::kShared, &t));
  EXPECT_EQ(t->RecordCount(), 2);
  t.reset();
  std::unique_ptr<TableBuilder> b;
  ASSERT_OK(TableBuilder::Create(env(), dir.path(), "SOLUC", ExampleDef(), &b));
  EXPECT_FALSE(env()->FileExists(dir.File("soluc.dbf")));
}
#endif

#ifndef _WIN32
// Another program may cut a table that is held shared while it is walked:
// the walk reports it by name instead of reading past the end.
TEST(TableReader, ATableCutShortWhileWalkedIsReported) {
  TempFolder dir;
  {
    std::unique_ptr<TableBuilder> b;
    ASSERT_OK(TableBuilder::Create(
        env(), dir.path(), "GRUPOST",
        TableDef{{{"RELLENO", FieldType::kCharacter, 250}}, {}}, &b));
    for (int i = 0; i < 9000; ++i) ASSERT_OK(b->Add());
    ASSERT_OK(b->Finish());
  }
  std::unique_ptr<TableReader> t;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "GRUPOST", ShareMode::kShared, &t));
  std::filesystem::resize_file(dir.File("GRUPOST.DBF"), 100000);
  Status s;
  while (s.ok() && !t->Eof()) s = t->Next();
  EXPECT_EQ(s.code(), StatusCode::kCorrupt);
  EXPECT_THAT(s.message(), HasSubstr("GRUPOST"));
}
#endif

}  // namespace
}  // namespace pontevia::access
