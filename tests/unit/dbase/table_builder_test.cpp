/*
 * Exercises TableBuilder, which writes dBase tables: Create starts a new DBF (plus an MDX when the
 * definition has indexes) and Open takes an existing one, Add or Edit picks the record that the
 * typed setters then fill, and Finish commits everything. Results are checked byte for byte
 * against the fixed TwoRecordTable and by reading back through TableReader. A FaultEnv fails each
 * write step in turn, and each such failure must be reported by name and leave the old table or no
 * table. The order of calls is always Create or Open, then Add or Edit before any setter, with
 * Finish or Abandon last.
 */
#include "dbase/table_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "dbase/table_reader.h"
#include "text/ansi.h"
#include "unit/dbase/two_record_table.h"
#include "unit/testutil/fault_env.h"
#include "unit/testutil/temp_folder.h"

namespace pontevia::access {
namespace {

using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Every test except those that inject faults or fix the clock works on the real file system
// through the default Env.
Env* env() { return Env::Default(); }

// The do/while(0) makes the macro a single statement, so it is safe after an unbraced if. On
// failure it stops the test and prints the Status message.
#define ASSERT_OK(expr)                   \
  do {                                    \
    ::pontevia::Status _s = (expr);       \
    ASSERT_TRUE(_s.ok()) << _s.message(); \
  } while (0)

// Shared by the tests that need an MDX: a 10-byte COD that carries one index tag, and a HORAS
// float whose width of 0 takes the builder's default.
const TableDef kIndexedDef{
    {{"COD", FieldType::kCharacter, 10}, {"HORAS", FieldType::kFloat, 0}},
    {{"COD", "COD"}}};

// Builds the two records through the public setters and compares the file with TwoRecordTable,
// byte for byte except the date.
TEST(TableBuilder, WritesTheWorkedExampleOfTheFormatDoc) {
  TempFolder dir;
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(
      TableBuilder::Create(env(), dir.path(), "PRUEBA", ExampleDef(), &t));
  ASSERT_OK(t->Add());
  ASSERT_OK(t->SetText("COD", "MAT"));
  ASSERT_OK(t->SetInteger("DIA", 3));
  ASSERT_OK(t->SetBool("ACT", true));
  ASSERT_OK(t->Add());
  ASSERT_OK(t->SetText("cod", "FIS"));  // names compare without regard to case
  // DIA is an integer field, so this shows that SetFloat with a whole value is accepted there.
  ASSERT_OK(t->SetFloat("DIA", -12));
  ASSERT_OK(t->SetBool("ACT", false));
  // The count already includes the second record, although only Finish stores it.
  EXPECT_EQ(t->RecordCount(), 2);
  ASSERT_OK(t->Finish());

  std::string got = ReadBytes(dir.File("PRUEBA.DBF"));
  std::string want = TwoRecordTable();
  ASSERT_EQ(got.size(), want.size());
  // Bytes 1..3 hold today's date: plausible, then masked.
  EXPECT_GE(static_cast<unsigned char>(got[1]), 124);
  EXPECT_GE(got[2], 1);
  EXPECT_LE(got[2], 12);
  EXPECT_GE(got[3], 1);
  EXPECT_LE(got[3], 31);
  // Copies the expected date bytes over the written ones, so the comparison that follows checks
  // everything else exactly.
  got.replace(1, 3, want.substr(1, 3));
  EXPECT_EQ(got, want);
  EXPECT_FALSE(env()->FileExists(dir.File("PRUEBA.DBF.tmp")));
  // Without an index in the definition, Finish must create no MDX at all.
  EXPECT_FALSE(env()->FileExists(dir.File("PRUEBA.MDX"))) << "no index, no MDX";
}

// The last record is stored by Finish, without a separate step; the value
// read back while filling is the one the column keeps.
TEST(TableBuilder, FinishStoresEveryRecordTheLastIncluded) {
  TempFolder dir;
  std::unique_ptr<TableBuilder> b;
  ASSERT_OK(TableBuilder::Create(env(), dir.path(), "MATIB", kIndexedDef, &b));
  for (const char* cod : {"A", "B", "C"}) {
    ASSERT_OK(b->Add());
    ASSERT_OK(b->SetText(0, cod));
    ASSERT_OK(b->SetFloat("HORAS", 2.25));
    // Reads back from the record still being filled, before the next Add stores it.
    EXPECT_DOUBLE_EQ(*b->GetFloat(1), 2.25);
  }
  ASSERT_OK(b->Finish());
  std::unique_ptr<TableReader> t;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "MATIB", ShareMode::kShared, &t));
  EXPECT_EQ(t->RecordCount(), 3);
  for (const char* cod : {"A", "B", "C"}) {
    EXPECT_EQ(*t->GetText("COD"), cod);
    ASSERT_OK(t->Next());
  }
  // kIndexedDef has an index, so Finish also writes MATIB.MDX.
  EXPECT_TRUE(env()->FileExists(dir.File("MATIB.MDX")));
}

// The date in a table's header and in its index comes from the Env's clock,
// both for a table written as it is created and for one written back whole
// after an edit.
TEST(TableBuilder, HeaderDatesComeFromTheEnvClock) {
  TempFolder dir;
  testing::FaultEnv clock;
  std::tm day{};
  day.tm_year = 131;  // 2031
  day.tm_mon = 1;     // February
  day.tm_mday = 3;
  clock.FixClock(day);
  // FECHA gets an index, so both its DBF and its MDX headers are checked. OTRA has none and is
  // used later for the edit.
  for (const char* name : {"FECHA", "OTRA"}) {
    TableDef def = ExampleDef();
    if (std::string(name) == "FECHA") def.indexes = {{"COD", "COD"}};
    std::unique_ptr<TableBuilder> t;
    ASSERT_OK(TableBuilder::Create(&clock, dir.path(), name, def, &t));
    ASSERT_OK(t->Add());
    ASSERT_OK(t->SetText("COD", "MAT"));
    ASSERT_OK(t->Finish());
  }
  // The expected bytes follow from the tm fields fixed above, and the same three bytes are
  // required in the MDX header.
  EXPECT_EQ(ReadBytes(dir.File("FECHA.DBF")).substr(1, 3),
            std::string("\x83\x02\x03", 3));
  EXPECT_EQ(ReadBytes(dir.File("FECHA.MDX")).substr(1, 3),
            std::string("\x83\x02\x03", 3));

  // Moving the clock forward one day makes the rewritten header of OTRA differ from its first
  // version in its last date byte only.
  day.tm_mday = 4;
  clock.FixClock(day);
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(TableBuilder::Open(&clock, dir.path(), "OTRA",
                               ShareMode::kExclusive, &t));
  ASSERT_OK(t->Edit(0));
  ASSERT_OK(t->SetText("COD", "FIS"));
  ASSERT_OK(t->Finish());
  EXPECT_EQ(ReadBytes(dir.File("OTRA.DBF")).substr(1, 3),
            std::string("\x83\x02\x04", 3));
}

TEST(TableBuilder, ValuesOfEveryKindSurviveARoundTrip) {
  TempFolder dir;
  const TableDef def{{{"NOMBRE", FieldType::kCharacter, 10},
                      {"ANCHO", FieldType::kCharacter, 254},
                      {"HORAS", FieldType::kFloat},
                      {"DNI", FieldType::kInteger},
                      {"ESTAREA", FieldType::kLogical}},
                     {}};
  const std::string long_text(300, 'x');
  const std::string accented = "Matem\xE0tiques i m\xFAsica";  // 1252 bytes
  std::unique_ptr<TableBuilder> b;
  ASSERT_OK(TableBuilder::Create(env(), dir.path(), "VALORES", def, &b));
  ASSERT_OK(b->Add());
  ASSERT_OK(b->SetText("NOMBRE", accented));  // cut to 10 bytes, no error
  ASSERT_OK(b->SetText("ANCHO", long_text));
  ASSERT_OK(b->SetFloat("HORAS", 2.5));
  // This is the smallest 32-bit integer, and the LL suffix is needed because 2147483648 does not
  // fit in an int.
  ASSERT_OK(b->SetInteger("DNI", -2147483648LL));
  ASSERT_OK(b->SetBool("ESTAREA", true));
  // The second record is started but never given a value, so its fields read back as blanks.
  ASSERT_OK(b->Add());  // stores the first; the second stays blank
  ASSERT_OK(b->SetText("NOMBRE", "  a  "));
  ASSERT_OK(b->Add());
  ASSERT_OK(
      b->SetText("HORAS", "1,25"));  // number given as text, comma decimal
  ASSERT_OK(b->SetText("DNI", "7"));
  ASSERT_OK(b->SetText("ESTAREA", "F"));
  ASSERT_OK(b->Finish());

  std::unique_ptr<TableReader> t;
  ASSERT_OK(TableReader::Open(env(), dir.path(), "VALORES",
                              ShareMode::kExclusive, &t));
  ASSERT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(t->fields()[2].type, FieldType::kFloat);
  // A float field defined without decimals gets four.
  EXPECT_EQ(t->fields()[2].decimals, 4);
  EXPECT_EQ(*t->GetText("NOMBRE"), accented.substr(0, 10));
  EXPECT_EQ(*t->GetText("ANCHO"), long_text.substr(0, 254));
  EXPECT_EQ(*t->GetFloat("HORAS"), 2.5);
  // As text, a float comes back with a comma and without trailing zeros.
  EXPECT_EQ(*t->GetText("HORAS"), "2,5");
  EXPECT_EQ(*t->GetInteger("DNI"), -2147483648LL);
  EXPECT_TRUE(*t->GetBool("ESTAREA"));
  ASSERT_OK(t->Next());
  EXPECT_EQ(*t->GetText("NOMBRE"), "  a") << "leading blanks stay, trailing go";
  EXPECT_EQ(*t->GetText("HORAS"), "") << "blank numeric reads as empty text";
  EXPECT_EQ(*t->GetFloat("HORAS"), 0);
  EXPECT_EQ(*t->GetInteger("DNI"), 0);
  EXPECT_FALSE(*t->GetBool("ESTAREA")) << "never set reads false";
  EXPECT_EQ(*t->GetText("ESTAREA"), "");
  ASSERT_OK(t->Next());
  EXPECT_EQ(*t->GetFloat("HORAS"), 1.25);
  EXPECT_EQ(*t->GetNumberText("DNI"), "7");
  EXPECT_FALSE(*t->GetBool("ESTAREA"));
  ASSERT_OK(t->Next());
  EXPECT_TRUE(t->Eof());
}

// A value of the wrong kind names the kind the field has and the one needed.
TEST(TableBuilder, WrongKindSaysWhatTheFieldIsAndWhatWasNeeded) {
  TempFolder dir;
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(TableBuilder::Create(
      env(), dir.path(), "SOLUC",
      TableDef{{{"DIA", FieldType::kLogical}, {"HORA", FieldType::kFloat}}, {}},
      &t));
  ASSERT_OK(t->Add());
  // The Set calls run while the array is built, in order and against the record started by the Add
  // above, and their statuses are kept for checking.
  const struct {
    Status status;
    const char* has;
    const char* needs;
  } kCases[] = {
      {t->SetFloat("DIA", 1), "es lógico (L)", "y no numérico"},
      {t->SetBool("HORA", true), "es numérico (N)", "y no lógico"},
  };
  for (const auto& c : kCases) {
    EXPECT_THAT(c.status.message(), HasSubstr(c.has));
    EXPECT_THAT(c.status.message(), HasSubstr(c.needs));
  }
}

TEST(TableBuilder, NumbersThatDoNotFitAreRefusedNotMangled) {
  TempFolder dir;
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(TableBuilder::Create(
      env(), dir.path(), "ASIGT",
      TableDef{{{"HORAS", FieldType::kFloat}, {"DNI", FieldType::kInteger}},
               {}},
      &t));
  // Setters refuse to work before Add or Edit has chosen a record.
  EXPECT_EQ(t->SetInteger("DNI", 1).code(), StatusCode::kInvalidArgument)
      << "no record started";
  ASSERT_OK(t->Add());
  // 1e20 and NaN are refused, not written as garbage or truncated digits.
  EXPECT_EQ(t->SetFloat("HORAS", 1e20).code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(
      t->SetFloat("HORAS", std::numeric_limits<double>::quiet_NaN()).code(),
      StatusCode::kInvalidArgument);
  EXPECT_EQ(t->SetInteger("DNI", 100000000000LL).code(),
            StatusCode::kInvalidArgument);
  EXPECT_EQ(t->SetText("DNI", "doce").code(), StatusCode::kInvalidArgument);
  EXPECT_TRUE(t->SetFloat("HORAS", 999999999999999.0).ok())
      << "15 integer digits fit";
  EXPECT_TRUE(t->SetInteger("DNI", 9999999999LL).ok());
  EXPECT_EQ(*t->GetText(1), "9999999999");
  ASSERT_OK(t->SetFloat("HORAS", -0.00001));
  // At four decimals, -0.00001 rounds to zero, and its text carries no minus sign.
  EXPECT_EQ(*t->GetText(0), "0") << "no negative zero";
}

TEST(TableBuilder, FieldLookupTellsApartNamesThatShareMostBytes) {
  // The names differ in one byte at the end, the start or the middle, so a lookup that compares
  // only part of a name would confuse them.
  const std::vector<std::string> names = {
      "A",        "AB",         "ABC",        "ABCD",       "ABCE",
      "ABCDEFGH", "ABCDEFGHIJ", "ABCDEFGHIK", "XBCDEFGHIJ", "ABCDXFGHIJ"};
  TableDef def;
  for (const std::string& n : names)
    def.fields.push_back({n, FieldType::kLogical});
  TempFolder dir;
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(TableBuilder::Create(env(), dir.path(), "NOMBRES", def, &t));
  // The second round checks that a name still resolves correctly after every other name has been
  // looked up.
  for (int round = 0; round < 2;
       ++round) {  // asked again after every other name
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(*t->FieldIndex(names[i]), static_cast<int>(i));
      // FoldCaseCopy changes the case, so each name must also match case-insensitively.
      EXPECT_EQ(*t->FieldIndex(text::FoldCaseCopy(names[i])),
                static_cast<int>(i));
    }
  }
  // A name longer than any field name, and an empty name, both fail rather than matching a prefix.
  EXPECT_FALSE(t->FieldIndex("ABCDEFGHIJKLMNOPQ").ok());
  EXPECT_FALSE(t->FieldIndex("").ok());

  // As many fields as a table can hold, asked from the last.
  def.fields.clear();
  for (int i = 0; i < 255; ++i)
    def.fields.push_back({"F" + std::to_string(i), FieldType::kLogical});
  // Reusing t destroys the NOMBRES builder without Finish before this table is created.
  ASSERT_OK(TableBuilder::Create(env(), dir.path(), "MUCHOS", def, &t));
  // Lookups run from the last field down, so the search cost for the 255th name is reached at
  // once.
  for (int i = 254; i >= 0; --i) {
    EXPECT_EQ(*t->FieldIndex("F" + std::to_string(i)), i);
    EXPECT_EQ(*t->FieldIndex("f" + std::to_string(i)), i);
  }
  // F255 would be the 256th field, which does not exist.
  EXPECT_FALSE(t->FieldIndex("F255").ok());
}

// Edit(n) counts the records in use, as a walk meets them: a deleted record
// is neither counted nor changed, and the table is written back with it.
TEST(TableBuilder, EditsCountRecordsInUseAndKeepDeletedOnes) {
  TempFolder dir;
  std::string bytes = TwoRecordTable();
  // The header is 32 bytes plus three 32-byte field descriptors plus a terminator, 129 bytes in
  // all, so byte 129 is the first record's deletion flag.
  bytes[129] = '*';  // first record deleted
  WriteBytes(dir.File("PRUEBA.DBF"), bytes);
  {
    std::unique_ptr<TableReader> r;
    ASSERT_OK(
        TableReader::Open(env(), dir.path(), "PRUEBA", ShareMode::kShared, &r));
    EXPECT_EQ(r->RecordCount(), 1);
    EXPECT_EQ(*r->GetText("COD"), "FIS")
        << "opening lands on the first live record";
  }
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(TableBuilder::Open(env(), dir.path(), "PRUEBA",
                               ShareMode::kExclusive, &t));
  EXPECT_EQ(t->RecordCount(), 1);
  // With the deleted record skipped, only index 0 is valid, and it names the FIS record.
  EXPECT_EQ(t->Edit(1).code(), StatusCode::kInvalidArgument)
      << "past the last record in use";
  ASSERT_OK(t->Edit(0));
  EXPECT_EQ(*t->GetText(0), "FIS");
  ASSERT_OK(t->SetText("COD", "QUI"));
  ASSERT_OK(t->Finish());
  std::string after = ReadBytes(dir.File("PRUEBA.DBF"));
  ASSERT_EQ(after.size(), bytes.size());
  // Records are 16 bytes (145 minus 129), and the deleted one must come back unchanged.
  EXPECT_EQ(after.substr(129, 16), bytes.substr(129, 16))
      << "deleted record kept as it was";
  // The second record starts at 145 with its blank in-use flag, followed by the new COD.
  EXPECT_EQ(after.substr(145, 4), " QUI");
}

// Part of the export relies on this: every edit is kept by Finish without a
// step of its own, the last one included, and a record can be edited again.
TEST(TableBuilder, EveryEditIsKeptByFinishTheLastIncluded) {
  TempFolder dir;
  WriteBytes(dir.File("ASIGNOMT.DBF"), TwoRecordTable());
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(TableBuilder::Open(env(), dir.path(), "ASIGNOMT",
                               ShareMode::kExclusive, &t));
  // Each pass edits the next record, and the earlier edits must already be kept.
  for (int64_t n = 0; n < t->RecordCount(); ++n) {
    ASSERT_OK(t->Edit(n));
    ASSERT_OK(
        t->SetText("COD", *t->GetText(0) + "X"));  // cut to 3: "MAT" stays
    // This flips ACT by reading its text: MAT's T becomes false and FIS's F becomes true.
    ASSERT_OK(t->SetBool("ACT", *t->GetText(2) != "T"));
  }
  // Going back to record 0 checks that a record edited earlier can be edited again, with its
  // earlier change to ACT kept.
  ASSERT_OK(t->Edit(0));
  ASSERT_OK(t->SetText("COD", "Z"));
  ASSERT_OK(t->Finish());

  std::unique_ptr<TableReader> r;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "ASIGNOMT", ShareMode::kShared, &r));
  EXPECT_EQ(*r->GetText("COD"), "Z");
  EXPECT_FALSE(*r->GetBool("ACT"));
  ASSERT_OK(r->Next());
  EXPECT_EQ(*r->GetText("COD"), "FIS");
  EXPECT_TRUE(*r->GetBool("ACT"));
}

// Text put into a field of a new record takes a short cut while the field is
// still blank; writing the field again, in any way, must leave nothing of the
// earlier value behind, in a new record and in an edited one.
TEST(TableBuilder, RewritingAFieldLeavesNothingOfTheOldValue) {
  const struct {
    const char* why;
    std::function<Status(TableBuilder*, int)>
        write;  // gets the position of TEXTO
    const char* want;
  } kCases[] = {
      {"shorter text",
       [](TableBuilder* t, int f) { return t->SetText(f, "AB"); }, "AB"},
      {"empty text", [](TableBuilder* t, int f) { return t->SetText(f, ""); },
       ""},
      {"text over the width",
       [](TableBuilder* t, int f) {
         // Forty bytes into a 25-byte field must come back cut to exactly 25.
         return t->SetText(f, std::string(40, 'y'));
       },
       "yyyyyyyyyyyyyyyyyyyyyyyyy"},
      {"a number", [](TableBuilder* t, int f) { return t->SetFloat(f, 2.5); },
       "2,5"},
      {"a logical", [](TableBuilder* t, int f) { return t->SetBool(f, true); },
       "T"},
      {"by name",
       [](TableBuilder* t, int) { return t->SetText("texto", "xy"); }, "xy"},
      {"its own bytes",
       [](TableBuilder* t, int f) { return t->SetText(f, t->TextView(f)); },
       "ABCDEFGHIJKLMNOPQRSTUVW"},
  };
  const TableDef def{{{"TEXTO", FieldType::kCharacter, 25},
                      {"OTRO", FieldType::kCharacter, 3}},
                     {}};
  // The same cases run on a new record, where the blank-field short cut applies, and on an edited
  // record that already holds data.
  for (bool adding : {true, false}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.why) +
                   (adding ? ", new record" : ", edited record"));
      TempFolder dir;
      std::unique_ptr<TableBuilder> t;
      ASSERT_OK(TableBuilder::Create(env(), dir.path(), "PRUEBA", def, &t));
      const int f = *t->FieldIndex("TEXTO");
      ASSERT_OK(t->Add());
      // OTRO sits right after TEXTO, so any write that spills past the 25-byte width would show up
      // in it.
      ASSERT_OK(t->SetText(1, "ZZZ"));
      if (!adding) {
        // The stored record has a non-blank TEXTO, so after the reopen and Edit the field is not
        // blank.
        ASSERT_OK(t->SetText(f, "?"));
        ASSERT_OK(t->Finish());
        ASSERT_OK(TableBuilder::Open(env(), dir.path(), "PRUEBA",
                                     ShareMode::kExclusive, &t));
        ASSERT_OK(t->Edit(0));
      }
      // Twenty-three letters, two short of the width, so every case overwrites a value that is
      // nearly full.
      ASSERT_OK(t->SetText(f, "ABCDEFGHIJKLMNOPQRSTUVW"));
      ASSERT_OK(c.write(t.get(), f));
      ASSERT_OK(t->Finish());
      std::unique_ptr<TableReader> r;
      ASSERT_OK(TableReader::Open(env(), dir.path(), "PRUEBA",
                                  ShareMode::kShared, &r));
      EXPECT_EQ(*r->GetText("TEXTO"), c.want);
      EXPECT_EQ(*r->GetText("OTRO"), "ZZZ");
    }
  }
}

// A new table keeps its records in a write batch of about half a MiB;
// records on both sides of a batch's edge must read back, and an edit of
// such a big table must keep every other record.
TEST(TableBuilder, ATablePastItsWriteBatchReadsBackEveryRecord) {
  TempFolder dir;
  const int kRecords =
      9000;  // 9000 x 255 bytes: four full batches and part of a fifth
  const TableDef def{
      {{"N", FieldType::kInteger}, {"TEXTO", FieldType::kCharacter, 243}}, {}};
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(TableBuilder::Create(env(), dir.path(), "SOLUC", def, &t));
  for (int i = 0; i < kRecords; ++i) {
    ASSERT_OK(t->Add());
    ASSERT_OK(t->SetInteger(0, i));
    ASSERT_OK(t->SetText(1, "T" + std::to_string(i)));
    // An integer field also reads back through GetFloat, from the record still being filled.
    ASSERT_EQ(*t->GetFloat(0), i) << "the record being filled reads back";
  }
  ASSERT_OK(t->Finish());
  ASSERT_OK(TableBuilder::Open(env(), dir.path(), "SOLUC",
                               ShareMode::kExclusive, &t));
  EXPECT_EQ(t->RecordCount(), kRecords);
  // Record 4500 lies in the middle, away from the first and last batches.
  ASSERT_OK(t->Edit(4500));
  ASSERT_OK(t->SetText(1, "EDITADO"));
  ASSERT_OK(t->Finish());

  std::unique_ptr<TableReader> r;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "SOLUC", ShareMode::kShared, &r));
  EXPECT_EQ(r->RecordCount(), kRecords);
  int expected = 0;
  for (Status s = r->First(); !r->Eof(); s = r->Next(), ++expected) {
    ASSERT_OK(s);
    ASSERT_EQ(*r->GetInteger("N"), expected);
    ASSERT_EQ(r->TextView(1),
              expected == 4500 ? "EDITADO" : "T" + std::to_string(expected));
  }
  EXPECT_EQ(expected, kRecords);
}

// An opened table takes edits and new records together; a new table is
// filled front to back and refuses an edit.
TEST(TableBuilder, AnOpenedTableTakesEditsAndNewRecords) {
  TempFolder dir;
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(
      TableBuilder::Create(env(), dir.path(), "CURSOST", ExampleDef(), &t));
  for (const char* cod : {"C1", "C2", "C3"}) {
    ASSERT_OK(t->Add());
    ASSERT_OK(t->SetText("COD", cod));
  }
  // A table made by Create cannot be edited until it has been finished and opened again.
  EXPECT_EQ(t->Edit(0).code(), StatusCode::kInvalidArgument);
  ASSERT_OK(t->Finish());
  // After Finish the builder takes no more records.
  EXPECT_EQ(t->Add().code(), StatusCode::kInvalidArgument) << "finished";

  ASSERT_OK(TableBuilder::Open(env(), dir.path(), "CURSOST",
                               ShareMode::kExclusive, &t));
  EXPECT_EQ(t->RecordCount(), 3);
  ASSERT_OK(t->Edit(0));
  ASSERT_OK(t->SetInteger("DIA", 5));
  ASSERT_OK(t->Add());
  ASSERT_OK(t->SetText("COD", "C4"));
  EXPECT_EQ(t->RecordCount(), 4);
  // Index 3 is the record added just above, which is editable before Finish stores it.
  ASSERT_OK(t->Edit(3));
  ASSERT_OK(t->SetInteger("DIA", 6));
  ASSERT_OK(t->Finish());

  std::unique_ptr<TableReader> r;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "CURSOST", ShareMode::kShared, &r));
  EXPECT_EQ(r->RecordCount(), 4);
  std::vector<std::string> seen;
  for (Status s = r->First(); !r->Eof(); s = r->Next()) {
    ASSERT_OK(s);
    seen.push_back(*r->GetText("COD") + "|" + *r->GetText("DIA"));
  }
  // DIA was never set on C2 and C3, so those records read as empty text.
  EXPECT_EQ(seen, (std::vector<std::string>{"C1|5", "C2|", "C3|", "C4|6"}));
  EXPECT_FALSE(env()->FileExists(dir.File("CURSOST.DBF.tmp")));
}

// A builder given up, on purpose or by leaving scope, leaves the table as
// it was: no new table, index or temporary file; an opened table unchanged.
TEST(TableBuilder, WithoutFinishNothingChanges) {
  for (bool abandon : {true, false}) {
    SCOPED_TRACE(abandon ? "Abandon" : "destroyed");
    TempFolder dir;
    WriteBytes(dir.File("PROFT.DBF"), TwoRecordTable());
    std::unique_ptr<TableBuilder> b;
    ASSERT_OK(TableBuilder::Open(env(), dir.path(), "PROFT",
                                 ShareMode::kExclusive, &b));
    ASSERT_OK(b->Edit(0));
    ASSERT_OK(b->SetText("COD", "NEW"));
    ASSERT_OK(b->Add());
    if (abandon) b->Abandon();
    // Destroying the builder must discard the edit and the added record as completely as Abandon
    // does.
    b.reset();
    EXPECT_EQ(ReadBytes(dir.File("PROFT.DBF")), TwoRecordTable());

    ASSERT_OK(
        TableBuilder::Create(env(), dir.path(), "MATIB", kIndexedDef, &b));
    ASSERT_OK(b->Add());
    ASSERT_OK(b->SetText(0, "A"));
    ASSERT_OK(b->Add());
    // Records added to a new table do not reach the final file name before Finish.
    EXPECT_FALSE(env()->FileExists(dir.File("MATIB.DBF")));
    if (abandon) b->Abandon();
    b.reset();
    for (const char* name : {"MATIB.DBF", "MATIB.MDX", "MATIB.DBF.tmp"}) {
      EXPECT_FALSE(env()->FileExists(dir.File(name))) << name;
    }
  }
}

TEST(TableBuilder, CreateDeletesTheOldTableAndALeftoverIndex) {
  TempFolder dir;
  WriteBytes(dir.File("DIASHORAST.DBF"), TwoRecordTable());
  WriteBytes(dir.File("DIASHORAST.MDX"), "viejo");
  WriteBytes(dir.File("MATIB.MDX"), "huerfano");  // an index without its table
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(
      TableBuilder::Create(env(), dir.path(), "DIASHORAST", ExampleDef(), &t));
  // Create removes the old index at once, before any record is written.
  EXPECT_FALSE(env()->FileExists(dir.File("DIASHORAST.MDX")));
  ASSERT_OK(t->Finish());
  std::unique_ptr<TableReader> empty;
  ASSERT_OK(TableReader::Open(env(), dir.path(), "DIASHORAST",
                              ShareMode::kShared, &empty));
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_TRUE(empty->Eof());
  // With no records, the reader is at its end from the start and fields read as empty.
  EXPECT_EQ(*empty->GetText("COD"), "") << "at the end fields read blank";

  // Passing the name with an extension still creates MATIB, and the orphan MATIB.MDX written above
  // is removed.
  ASSERT_OK(
      TableBuilder::Create(env(), dir.path(), "MATIB.DBF", ExampleDef(), &t));
  EXPECT_FALSE(env()->FileExists(dir.File("MATIB.MDX")));
  EXPECT_EQ(t->name(), "MATIB");
}

TEST(TableBuilder, IndexTagSetsTheProductionIndexFlags) {
  TempFolder dir;
  TableDef def{{{"ABREV", FieldType::kCharacter, 10},
                {"NOMBRE", FieldType::kCharacter, 80}},
               {{"ABREV", "ABREV"}}};
  std::unique_ptr<TableBuilder> t;
  ASSERT_OK(TableBuilder::Create(env(), dir.path(), "MATIB", def, &t));
  ASSERT_OK(t->Add());
  ASSERT_OK(t->SetText("ABREV", "MAT"));
  ASSERT_OK(t->Finish());
  const std::string bytes = ReadBytes(dir.File("MATIB.DBF"));
  ASSERT_GT(bytes.size(), 96u);
  // Byte 28 of a dBase header is the production index flag, and byte 31 of each 32-byte field
  // descriptor marks the field as carrying a tag.
  EXPECT_EQ(bytes[28], 1) << "production index flag";
  EXPECT_EQ(bytes[32 + 31], 1) << "ABREV has a tag";
  EXPECT_EQ(bytes[64 + 31], 0) << "NOMBRE has none";

  std::unique_ptr<TableReader> r;
  ASSERT_OK(
      TableReader::Open(env(), dir.path(), "MATIB", ShareMode::kShared, &r));
  EXPECT_EQ(*r->GetText("ABREV"), "MAT") << "readable";
  r.reset();
  // A table that was written with an index is refused by TableBuilder::Open with an argument error
  // that names it, and nothing of it is rewritten.
  Status s =
      TableBuilder::Open(env(), dir.path(), "MATIB", ShareMode::kExclusive, &t);
  EXPECT_EQ(s.code(), StatusCode::kInvalidArgument)
      << "an index we did not define is never left stale";
  EXPECT_THAT(s.message(), HasSubstr("MATIB"));
}

TEST(TableBuilder, RefusesBadDefinitionsWithoutTouchingTheOldTable) {
  TempFolder dir;
  WriteBytes(dir.File("T.DBF"), TwoRecordTable());
  const struct {
    const char* why;
    TableDef def;
  } kCases[] = {
      {"no fields", TableDef{}},
      {"width 0", TableDef{{{"A", FieldType::kCharacter, 0}}, {}}},
      {"width 255", TableDef{{{"A", FieldType::kCharacter, 255}}, {}}},
      {"name too long",
       TableDef{{{"ABCDEFGHIJK", FieldType::kCharacter, 1}}, {}}},
      {"name with a blank", TableDef{{{"A B", FieldType::kCharacter, 1}}, {}}},
      {"repeated name",
       TableDef{{{"A", FieldType::kLogical}, {"a", FieldType::kLogical}}, {}}},
      {"index on a missing field",
       TableDef{{{"A", FieldType::kCharacter, 1}}, {{"B", "B"}}}},
      {"index on a number",
       TableDef{{{"A", FieldType::kInteger}}, {{"A", "A"}}}},
      {"index key longer than dBase allows",
       TableDef{{{"A", FieldType::kCharacter, 101}}, {{"A", "A"}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<TableBuilder> t;
    Status s = TableBuilder::Create(env(), dir.path(), "T", c.def, &t);
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
    EXPECT_THAT(s.message(), HasSubstr("T"));
  }
  // No refused definition may delete or change the existing table.
  EXPECT_EQ(ReadBytes(dir.File("T.DBF")), TwoRecordTable());
}

// Fail every write step of creating a table in turn: each failure is
// reported, and neither the table nor its temporary file is left behind.
TEST(TableBuilder, EveryFailedStepOfCreatingLeavesNoTable) {
  TempFolder dir;
  TableDef def = ExampleDef();
  def.indexes = {{"COD", "COD"}};
  // The loop stops on the first k at which FaultEnv injected no failure, meaning every write step
  // got through.
  for (int k = 0;; ++k) {
    SCOPED_TRACE(k);
    testing::FaultEnv faults;
    faults.FailAt(k);
    std::unique_ptr<TableBuilder> t;
    Status s = TableBuilder::Create(&faults, dir.path(), "MATIB", def, &t);
    // Stops at the first failed step and keeps its status for the checks below.
    for (int i = 0; s.ok() && i < 3; ++i) {
      s = t->Add();
      if (s.ok()) s = t->SetText("COD", "M" + std::to_string(i));
    }
    if (s.ok()) s = t->Finish();
    // The builder is destroyed before the files are checked, so cleanup on destruction is covered
    // as well.
    t.reset();
    if (!faults.failed()) {
      ASSERT_OK(s);
      // A loop that injected nothing would prove nothing.
      EXPECT_GE(k, 8) << "the table and its index were each created, written, "
                         "closed and renamed";
      EXPECT_TRUE(env()->FileExists(dir.File("MATIB.DBF")));
      EXPECT_TRUE(env()->FileExists(dir.File("MATIB.MDX")));
      break;
    }
    EXPECT_FALSE(s.ok());
    EXPECT_THAT(s.message(), HasSubstr("MATIB"));
    EXPECT_FALSE(env()->FileExists(dir.File("MATIB.DBF")));
    EXPECT_FALSE(env()->FileExists(dir.File("MATIB.MDX")));
    EXPECT_FALSE(env()->FileExists(dir.File("MATIB.DBF.tmp")));
  }
}

// A builder that goes on after a failed write must not end with a table that
// silently lacks the records of that write: Finish reports the failure and
// leaves no table. Enough records for several writes of the batch.
TEST(TableBuilder, AFailedWriteIsReportedByFinishEvenIfIgnored) {
  TempFolder dir;
  const TableDef def{{{"TEXTO", FieldType::kCharacter, 254}}, {}};
  for (int k = 0;; ++k) {
    SCOPED_TRACE(k);
    testing::FaultEnv faults;
    faults.FailAt(k);
    std::unique_ptr<TableBuilder> t;
    Status s = TableBuilder::Create(&faults, dir.path(), "GRUPOST", def, &t);
    if (s.ok()) {
      for (int i = 0; i < 10000; ++i) {  // every error ignored
        // Calling ok() and discarding the result deliberately ignores each failure, so that only
        // Finish can report it.
        t->Add().ok();
        t->SetText(0, "G" + std::to_string(i)).ok();
      }
      s = t->Finish();
    }
    t.reset();
    if (!faults.failed()) {
      ASSERT_OK(s);
      // The 10000 records of 255 bytes take several batch writes, on top of creating, closing and
      // renaming.
      EXPECT_GE(k, 5) << "created, the batches written, closed, renamed";
      EXPECT_FALSE(env()->FileExists(dir.File("GRUPOST.DBF.tmp")));
      std::unique_ptr<TableReader> r;
      ASSERT_OK(TableReader::Open(env(), dir.path(), "GRUPOST",
                                  ShareMode::kShared, &r));
      EXPECT_EQ(r->RecordCount(), 10000);
      break;
    }
    EXPECT_FALSE(s.ok());
    EXPECT_THAT(s.message(), HasSubstr("GRUPOST"));
    EXPECT_FALSE(env()->FileExists(dir.File("GRUPOST.DBF")));
    EXPECT_FALSE(env()->FileExists(dir.File("GRUPOST.DBF.tmp")));
  }
}

// Fail every write step of Finish on an opened table in turn: each failure
// is reported and the table on disk stays exactly as it was, with no
// temporary file left over.
TEST(TableBuilder, EveryFailedWriteStepLeavesTheOldTable) {
  TempFolder dir;
  const std::string original = TwoRecordTable();
  for (int k = 0;; ++k) {
    SCOPED_TRACE(k);
    // Restoring the original bytes before each round makes every round start from the same file.
    WriteBytes(dir.File("CURSOST.DBF"), original);
    testing::FaultEnv faults;
    std::unique_ptr<TableBuilder> t;
    ASSERT_OK(TableBuilder::Open(&faults, dir.path(), "CURSOST",
                                 ShareMode::kExclusive, &t));
    ASSERT_OK(t->Add());
    ASSERT_OK(t->SetText("COD", "NEW"));
    // The fault is armed only after Open, so k counts the write steps of Finish alone.
    faults.FailAt(k);
    Status s = t->Finish();
    if (!faults.failed()) {
      ASSERT_OK(s);
      // Success must come only after the create, append, close and rename of the temporary file
      // have each been failed once.
      EXPECT_GT(k, 2) << "create, append, close and rename were all tried";
      break;
    }
    EXPECT_FALSE(s.ok());
    EXPECT_THAT(s.message(), HasSubstr("CURSOST"));
    EXPECT_EQ(ReadBytes(dir.File("CURSOST.DBF")), original);
    EXPECT_FALSE(env()->FileExists(dir.File("CURSOST.DBF.tmp")));
  }
}

}  // namespace
}  // namespace pontevia::access
