/*
 * Exercises a table that gives each distinct text an id, counts the holders of that id and
 * converts its texts to and from a binary record. Texts and counts live apart: clearing or reading
 * replaces the texts, while existing counts stay and the next new id never moves back. Construct
 * has to come before the other calls. Because the error code outlasts the call that set it, tests
 * reset it before checking what a particular call reports.
 */
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <string>
#include <vector>

#include "base/Error.h"
#include "base/String.h"
#include "content/StringIDManager.h"
#include "failing_alloc.h"

namespace Zent {
namespace {

// Holds a constructed String for as long as the test needs it, so its address can be handed to the
// table.
struct Text {
  explicit Text(const char* utf8) { value.Construct(utf8); }
  String value;
};

// The size from GetUTF8Size includes the closing zero, which the last resize cuts off: "Ab"
// reports 3 and gives a string of 2. A missing text becomes a visible marker, so a failed
// comparison prints instead of crashing.
std::string Utf8(const String* text) {
  if (!text) return "<null>";
  std::string out(static_cast<size_t>(text->GetUTF8Size()), '\0');
  text->GetUTF8(out.data(), text->GetUTF8Size());
  out.resize(out.size() - 1);
  return out;
}

// Little-endian record builder: u16 count, then (i32 id, u16 length, units).
struct Record {
  std::vector<char> bytes;
  void U16(unsigned value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  // The lowest byte comes first, and the cast to unsigned keeps the shifts well defined for
  // negative ids: -2 becomes FE FF FF FF.
  void I32(int value) {
    unsigned u = static_cast<unsigned>(value);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  // The length counts UTF-16 units, not bytes, so "Ab" takes 4 + 2 + 4 = 10 bytes.
  void Entry(int id, const std::u16string& text) {
    I32(id);
    U16(static_cast<unsigned>(text.size()));
    for (char16_t unit : text) U16(unit);
  }
};

class StringIDManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(table.Construct());
    Error::SetError(0);
  }
  StringIDManager table;
  Text a{"InkPen"};
  Text b{"Pencil"};
};

TEST_F(StringIDManagerTest, NewTextsTakeTheNextIdAndKnownTextsCount) {
  // A new text starts with a count of 1; binding it again two lines below returns the same id and
  // raises the count to 2.
  EXPECT_EQ(table.Bind(&a.value), 0);
  EXPECT_EQ(table.Bind(&b.value), 1);
  EXPECT_EQ(table.Bind(&a.value), 0);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(Utf8(table.GetString(0)), "InkPen");
  EXPECT_EQ(Utf8(table.GetString(1)), "Pencil");
  EXPECT_EQ(table.GetID(&b.value), 1);
  EXPECT_TRUE(table.IsExist(&a.value));

  // Count 2 for A: two releases keep it (2 -> 1 -> 0), the third removes it.
  EXPECT_TRUE(table.Release(0));
  EXPECT_TRUE(table.Release(0));
  EXPECT_NE(table.GetString(0), nullptr);
  EXPECT_TRUE(table.Release(0));
  EXPECT_EQ(table.GetString(0), nullptr);
  EXPECT_EQ(Error::GetError(), E_NOT_FOUND);
}

TEST_F(StringIDManagerTest, ComparisonIsCaseSensitiveAndTheCopyIsTheTables) {
  Text upper("INKPEN");
  EXPECT_EQ(table.Bind(&a.value), 0);
  EXPECT_EQ(table.Bind(&upper.value), 1);
  // Changing the caller's String after Bind must not reach the table, which keeps its own copy.
  a.value.Set("changed");
  EXPECT_EQ(Utf8(table.GetString(0)), "InkPen");
}

TEST_F(StringIDManagerTest, ReleaseByIdRemovesOnlyBelowZero) {
  ASSERT_EQ(table.Bind(&a.value), 0);
  EXPECT_TRUE(table.Release(0));  // 1 -> 0: kept
  EXPECT_EQ(Utf8(table.GetString(0)), "InkPen");
  EXPECT_TRUE(table.Bind(0));  // 0 -> 1
  EXPECT_TRUE(table.Release(0));
  EXPECT_TRUE(table.Release(0));  // 0 -> -1: removed
  Error::SetError(0);
  EXPECT_EQ(table.GetString(0), nullptr);
  EXPECT_EQ(Error::GetError(), E_NOT_FOUND);
  Error::SetError(0);
  EXPECT_FALSE(table.Release(0));
  EXPECT_EQ(Error::GetError(), E_NOT_FOUND);
  EXPECT_FALSE(table.Bind(0));
  // The id is not given out again.
  EXPECT_EQ(table.Bind(&b.value), 1);
}

// The text overload removes an entry as soon as its count reaches 0, whereas Release by id keeps
// it at 0 and removes it one release later.
TEST_F(StringIDManagerTest, ReleaseByTextRemovesAtZero) {
  ASSERT_EQ(table.Bind(&a.value), 0);
  ASSERT_EQ(table.Bind(&a.value), 0);
  EXPECT_TRUE(table.Release(&a.value));  // 2 -> 1
  EXPECT_TRUE(table.IsExist(&a.value));
  EXPECT_TRUE(table.Release(&a.value));  // 1 -> 0: removed
  EXPECT_FALSE(table.IsExist(&a.value));
  Error::SetError(0);
  EXPECT_FALSE(table.Release(&a.value));
  EXPECT_EQ(Error::GetError(), E_NOT_FOUND);
}

TEST_F(StringIDManagerTest, BindByIdAnswersWithoutErrorCodes) {
  ASSERT_EQ(table.Bind(&a.value), 0);
  struct Case {
    int id;
    // Negative and unknown ids are plain false answers here, unlike GetString and Release, which
    // set E_NOT_FOUND for an unknown id.
    bool result;
  } cases[] = {{-1, false}, {-7, false}, {0, true}, {1, false}, {99, false}};
  for (const Case& c : cases) {
    Error::SetError(0);
    EXPECT_EQ(table.Bind(c.id), c.result) << c.id;
    EXPECT_EQ(Error::GetError(), 0u) << c.id;
  }
}

TEST_F(StringIDManagerTest, LookupsOfUnknownTexts) {
  Error::SetError(0);
  EXPECT_EQ(table.GetID(&a.value), -1);
  EXPECT_EQ(Error::GetError(), E_NOT_FOUND);
  Error::SetError(0);
  EXPECT_FALSE(table.IsExist(&a.value));
  EXPECT_FALSE(table.IsExist(nullptr));
  EXPECT_EQ(Error::GetError(), 0u);
  // This id lies just above INT_MAX, so no entry can have it, and it is reported as not found.
  EXPECT_EQ(table.GetString(0x80000000u), nullptr);
  EXPECT_EQ(Error::GetError(), E_NOT_FOUND);
  Error::SetError(0);
  EXPECT_EQ(table.Bind(static_cast<const String*>(nullptr)), -1);
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
}

TEST_F(StringIDManagerTest, ClearDeletesTextsButKeepsCountsAndTheNextId) {
  ASSERT_EQ(table.Bind(&a.value), 0);
  ASSERT_EQ(table.Bind(&b.value), 1);
  EXPECT_TRUE(table.Clear());
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.GetString(0), nullptr);
  EXPECT_TRUE(table.Bind(1));  // its count is still there
  // The text was bound before, but Clear removed it, so it counts as new and takes id 2, not its
  // former 0.
  EXPECT_EQ(table.Bind(&a.value), 2);
  // Only entries with a text are written; counted ids without one are not.
  ASSERT_EQ(table.GetBinarySize(), 2 + 6 + 12);
  std::vector<char> bytes(static_cast<size_t>(table.GetBinarySize()));
  ASSERT_TRUE(table.GetBinary(bytes.data()));
  Record expected;
  expected.U16(1);
  expected.Entry(2, u"InkPen");
  EXPECT_EQ(bytes, expected.bytes);
}

TEST_F(StringIDManagerTest, RecordBytes) {
  // An empty table reports size 0, yet GetBinary still writes a two-byte zero count, so its buffer
  // needs room for 2 bytes even then.
  EXPECT_EQ(table.GetBinarySize(), 0);
  char empty[2] = {'x', 'x'};
  EXPECT_TRUE(table.GetBinary(empty));
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(empty[1], 0);

  Text pen("Ab");
  Text eraser("Eraser");
  ASSERT_EQ(table.Bind(&pen.value), 0);
  ASSERT_EQ(table.Bind(&eraser.value), 1);
  ASSERT_EQ(table.GetBinarySize(), 2 + (6 + 4) + (6 + 12));
  // The filler differs from zero so that a byte GetBinary skipped would show in the comparison.
  std::vector<char> bytes(static_cast<size_t>(table.GetBinarySize()), '\x7f');
  ASSERT_TRUE(table.GetBinary(bytes.data()));
  Record expected;
  expected.U16(2);
  expected.Entry(0, u"Ab");
  expected.Entry(1, u"Eraser");
  EXPECT_EQ(bytes, expected.bytes);
}

TEST_F(StringIDManagerTest, ApplyBinaryKeepsIdsAndSetsTheNextId) {
  Record record;
  record.U16(2);
  record.Entry(3, u"Brush");
  record.Entry(7, u"Marker");
  ASSERT_TRUE(table.ApplyBinary(record.bytes.data()));
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(Utf8(table.GetString(3)), "Brush");
  EXPECT_EQ(Utf8(table.GetString(7)), "Marker");
  // The largest id read is 7, so the next new text gets 8; the gap from 4 to 6 is not filled.
  EXPECT_EQ(table.Bind(&a.value), 8);

  // Read entries start at 0: one release takes them below 0 and removes them.
  EXPECT_TRUE(table.Release(3));
  EXPECT_EQ(table.GetString(3), nullptr);

  // Written back, the record is the same bytes for the same entries.
  StringIDManager again;
  ASSERT_TRUE(again.Construct());
  ASSERT_TRUE(again.ApplyBinary(record.bytes.data()));
  std::vector<char> bytes(static_cast<size_t>(again.GetBinarySize()));
  ASSERT_TRUE(again.GetBinary(bytes.data()));
  EXPECT_EQ(bytes, record.bytes);
}

TEST_F(StringIDManagerTest, ApplyBinaryDropsEmptyEntriesButCountsTheirIds) {
  Record record;
  record.U16(2);
  record.Entry(2, u"Pen");
  record.Entry(5, u"");
  ASSERT_TRUE(table.ApplyBinary(record.bytes.data()));
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(table.GetString(5), nullptr);
  EXPECT_FALSE(table.Bind(5));  // no count either
  // The dropped entry still moves the next id: 5 was the largest id named, so the new text gets 6.
  EXPECT_EQ(table.Bind(&a.value), 6);
}

TEST_F(StringIDManagerTest, ApplyBinaryOfNoEntriesEmptiesTheTableAndKeepsTheNextId) {
  ASSERT_EQ(table.Bind(&a.value), 0);
  ASSERT_EQ(table.Bind(&b.value), 1);
  Record record;
  record.U16(0);
  // A count of zero is a valid record, and it replaces the two texts with none.
  ASSERT_TRUE(table.ApplyBinary(record.bytes.data()));
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.GetBinarySize(), 0);
  EXPECT_EQ(table.Bind(&a.value), 2);
}

TEST_F(StringIDManagerTest, ApplyBinaryKeepsExistingCounts) {
  ASSERT_EQ(table.Bind(&a.value), 0);
  ASSERT_EQ(table.Bind(&a.value), 0);  // count 2
  Record record;
  record.U16(1);
  record.Entry(0, u"InkPen");
  ASSERT_TRUE(table.ApplyBinary(record.bytes.data()));
  EXPECT_TRUE(table.Release(0));  // 2 -> 1
  EXPECT_TRUE(table.Release(0));  // 1 -> 0
  // The record carries no counts. Had the read reset this one to 0, the first release would
  // already have removed the text.
  EXPECT_NE(table.GetString(0), nullptr);
}

TEST_F(StringIDManagerTest, ARecordWithIdsOutOfOrderSetsTheNextIdPastTheLargest) {
  Record record;
  record.U16(3);
  record.Entry(4, u"Late");
  record.Entry(9, u"");  // dropped, but its id was handed out once
  record.Entry(1, u"Early");
  ASSERT_TRUE(table.ApplyBinary(record.bytes.data()));
  // The next id follows the largest id, 9, and not the last one read, which would give 2 and later
  // run into id 4.
  EXPECT_EQ(table.Bind(&a.value), 10);
  EXPECT_EQ(table.Bind(&b.value), 11);
  EXPECT_EQ(Utf8(table.GetString(4)), "Late");
  EXPECT_EQ(Utf8(table.GetString(1)), "Early");
}

// No id lies past INT_MAX: a record naming it leaves no new id to hand out.
TEST_F(StringIDManagerTest, ARecordNamingTheLargestIdLeavesNoNewId) {
  Record record;
  record.U16(2);
  record.Entry(2147483646, u"Almost");
  record.Entry(2147483647, u"Last");
  ASSERT_TRUE(table.ApplyBinary(record.bytes.data(), record.bytes.size()));
  Error::SetError(0);
  EXPECT_EQ(table.Bind(&a.value), -1);
  EXPECT_EQ(Error::GetError(), 3u);
  // The refused text was not stored under a wrapped-around id either.
  EXPECT_EQ(table.GetString(0), nullptr);
  EXPECT_EQ(Utf8(table.GetString(2147483647)), "Last");
  Text last("Last");
  EXPECT_EQ(table.Bind(&last.value), 2147483647);  // a stored text still counts
}

TEST_F(StringIDManagerTest, ANewTextNeverTakesAnIdThatIsStillHeld) {
  ASSERT_EQ(table.Bind(&a.value), 0);
  ASSERT_EQ(table.Bind(&b.value), 1);
  // Reloading the page's field: the texts go, the strokes' counts stay.
  Record record;
  record.U16(1);
  record.Entry(0, u"InkPen");
  ASSERT_TRUE(table.Clear());
  ASSERT_TRUE(table.ApplyBinary(record.bytes.data()));
  Text third("Third");
  // The record's largest id is 0, which alone would make 1 the next id.
  EXPECT_EQ(table.Bind(&third.value), 2);  // not 1, which a stroke still holds
  EXPECT_TRUE(table.Bind(1));
}

TEST_F(StringIDManagerTest, BoundedReadRefusesDamagedRecordsAndKeepsTheTable) {
  ASSERT_EQ(table.Bind(&a.value), 0);
  Record whole;
  whole.U16(2);
  whole.Entry(3, u"Brush");
  whole.Entry(7, u"Marker");
  // The whole record has 2 + 16 + 18 = 36 bytes, and every shorter length is refused. That
  // includes 18, where the data ends cleanly after the first entry but the count still promises
  // two.
  for (size_t size = 0; size < whole.bytes.size(); ++size) {
    Error::SetError(0);
    EXPECT_FALSE(table.ApplyBinary(whole.bytes.data(), size)) << size;
    EXPECT_EQ(Error::GetError(), E_INVALID_DATA) << size;
  }
  Record negative;
  negative.U16(1);
  // An id below zero is refused although the record's length is right.
  negative.Entry(-2, u"Odd");
  EXPECT_FALSE(table.ApplyBinary(negative.bytes.data(), negative.bytes.size()));
  EXPECT_EQ(Error::GetError(), E_INVALID_DATA);
  // Nothing of the damaged records was taken.
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(Utf8(table.GetString(0)), "InkPen");
  // The next id is still 1: ids 3 and 7 from the refused copies did not move it to 8.
  EXPECT_EQ(table.Bind(&b.value), 1);

  ASSERT_TRUE(table.ApplyBinary(whole.bytes.data(), whole.bytes.size()));
  EXPECT_EQ(table.Count(), 2);
  // A good record replaces the former texts instead of adding to them.
  EXPECT_EQ(table.GetString(0), nullptr);
  EXPECT_EQ(Utf8(table.GetString(7)), "Marker");
}

TEST_F(StringIDManagerTest, NoMemoryForANewTextAnswersMinusOneWithErrorTwo) {
  ASSERT_EQ(table.Bind(&a.value), 0);
  int id = 0;
  {
    zent_test::FailingAllocations noMemory;
    Error::SetError(0);
    id = table.Bind(&b.value);
  }
  EXPECT_EQ(id, -1);
  EXPECT_EQ(Error::GetError(), E_OUT_OF_MEMORY);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_FALSE(table.IsExist(&b.value));
  // The failed Bind used up no id, so the same text now gets 1.
  EXPECT_EQ(table.Bind(&b.value), 1);
  // A copy that fails after its first allocation is refused the same way.
  Text third("Third");
  {
    zent_test::FailingAllocations afterOne(1);
    Error::SetError(0);
    id = table.Bind(&third.value);
  }
  EXPECT_EQ(id, -1);
  EXPECT_EQ(Error::GetError(), E_OUT_OF_MEMORY);
  // Only the two earlier texts are counted, so no half-made entry was left behind.
  EXPECT_EQ(table.Count(), 2);
  // Known texts need no memory.
  {
    zent_test::FailingAllocations noMemory;
    id = table.Bind(&a.value);
  }
  EXPECT_EQ(id, 0);
}

TEST(StringIDManagerStateTest, UnconstructedTableAnswersWithErrorEight) {
  StringIDManager table;
  Text text("x");
  char buffer[8] = {};
  struct Case {
    const char* name;
    bool failed;
  };
  std::vector<Case> cases;
  // The argument is evaluated before the body runs, so the error code read here was set by the
  // call being checked. Resetting it afterwards keeps one call's error from passing for the next
  // one's.
  auto check = [&](const char* name, bool failed) {
    cases.push_back({name, failed && Error::GetError() == E_INVALID_STATE});
    Error::SetError(0);
  };
  Error::SetError(0);
  check("Bind(text)", table.Bind(&text.value) == -1);
  check("Bind(id)", !table.Bind(0));
  check("GetString", table.GetString(0) == nullptr);
  check("GetID", table.GetID(&text.value) == -1);
  check("IsExist", !table.IsExist(&text.value));
  check("Count", table.Count() == 0);
  check("Release(id)", !table.Release(0));
  check("Release(text)", !table.Release(&text.value));
  check("Clear", !table.Clear());
  // The -1 sets an unconstructed table apart from an empty one, whose size is 0.
  check("GetBinarySize", table.GetBinarySize() == -1);
  check("GetBinary", !table.GetBinary(buffer));
  check("ApplyBinary", !table.ApplyBinary(buffer));
  for (const Case& c : cases) EXPECT_TRUE(c.failed) << c.name;

  // The failed calls before this do not stop the table from being constructed; only a second
  // Construct is refused.
  ASSERT_TRUE(table.Construct());
  EXPECT_FALSE(table.Construct());
  EXPECT_EQ(Error::GetError(), E_ALREADY_CONSTRUCTED);
}

TEST(StringIDManagerLogTest, TheTableWritesNoLogLines) {
  // The capture starts first so that it also covers the calls expected to fail: a Bind before
  // Construct, lookups of unknown ids and texts, and a repeated Construct.
  zent_test::LogCapture capture;
  StringIDManager table;
  Text text("x");
  table.Bind(&text.value);
  ASSERT_TRUE(table.Construct());
  table.Release(4);
  table.GetString(9);
  table.GetID(&text.value);
  table.Construct();
  EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
}  // namespace Zent
