// ObjectList: a typed face over List that keeps objects in order without owning
// them, with the engine's two-phase construction and error reporting.
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include "base/Error.h"
#include "content/ObjectList.h"

namespace {

using Zent::Error;
using Zent::ObjectBase;
using Zent::ObjectList;

// The list never looks behind its entries, so stand-in addresses serve as objects.
struct Objects {
  // Only the addresses matter: four ints give four distinct pointers, so valid indexes are 0 to 3.
  // The cast pointers may be stored and compared but must not be dereferenced.
  int storage[4] = {};
  ObjectBase* operator[](int i) { return reinterpret_cast<ObjectBase*>(&storage[i]); }
};

TEST(ObjectList, ConstructFormsKeepOrder) {
  Objects o;
  // The shuffled order matters: o[0] sits at index 1, so a list that sorted its entries or
  // reversed them would fail the checks below.
  ObjectBase* array[] = {o[2], o[0], o[1]};
  ObjectList fromArray;
  ASSERT_TRUE(fromArray.Construct(array, 3));
  ASSERT_EQ(fromArray.GetCount(), 3);
  EXPECT_EQ(fromArray.Get(0), o[2]);
  EXPECT_EQ(fromArray.Get(2), o[1]);

  ObjectList fromList;
  ASSERT_TRUE(fromList.Construct(&fromArray));
  ASSERT_EQ(fromList.GetCount(), 3);
  EXPECT_EQ(fromList.GetIndex(o[0]), 1);
  // The copy is its own list.
  EXPECT_TRUE(fromList.Remove(o[0]));
  EXPECT_EQ(fromArray.GetCount(), 3);

  ObjectList empty;
  // A null array is accepted when the count is zero. With a count of 2 it is refused, as
  // ConstructRefusesBadSourcesAndSecondCalls checks.
  ASSERT_TRUE(empty.Construct(nullptr, 0));
  EXPECT_EQ(empty.GetCount(), 0);
  ObjectList negative;
  // A negative count yields an empty constructed list, even though the array holds three entries.
  ASSERT_TRUE(negative.Construct(array, -2));
  EXPECT_EQ(negative.GetCount(), 0);
}

TEST(ObjectList, EditsAndQueriesPassToTheInnerList) {
  Objects o;
  ObjectList list;
  ASSERT_TRUE(list.Construct());
  EXPECT_TRUE(list.Add(o[0]));
  EXPECT_TRUE(list.Add(o[1]));
  // Inserting at 1 pushes o[1] back to index 2, so the order becomes o[0], o[2], o[1].
  EXPECT_TRUE(list.Insert(o[2], 1));
  EXPECT_EQ(list.GetIndex(o[2]), 1);
  EXPECT_EQ(list.GetIndex(o[3]), -1);  // absent: the inner list's answer
  EXPECT_TRUE(list.IsContained(o[1]));
  EXPECT_FALSE(list.IsContained(o[3]));

  ObjectList other;
  ASSERT_TRUE(other.Construct());
  EXPECT_TRUE(other.Add(o[3]));
  EXPECT_FALSE(list.IsContained(&other));
  EXPECT_TRUE(list.Add(&other));
  EXPECT_TRUE(list.IsContained(&other));
  // Adding a list appends its entries: three were there before, so o[3] lands at index 3.
  EXPECT_EQ(list.Get(3), o[3]);

  EXPECT_TRUE(list.Remove(o[2]));
  EXPECT_EQ(list.GetCount(), 3);
  // Three entries remain, so index 7 is out of range. Null alone would not say why, hence the
  // error check that follows.
  EXPECT_EQ(list.Get(7), nullptr);
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_RANGE);
  EXPECT_TRUE(list.RemoveAll());
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(ObjectList, TraversalWalksBothWays) {
  Objects o;
  ObjectBase* array[] = {o[0], o[1], o[2]};
  ObjectList list;
  ASSERT_TRUE(list.Construct(array, 3));
  long t = list.BeginTraversal();
  ASSERT_NE(t, -1);
  int seen = 0;
  // Null from GetData ends the loop, which works because no stored pointer is null. The result of
  // NextData is ignored: the step past the last entry shows up in the next GetData.
  for (ObjectBase* p; (p = list.GetData(t)) != nullptr; list.NextData(t)) {
    EXPECT_EQ(p, array[seen++]);
  }
  EXPECT_EQ(seen, 3);
  // The handle has run off the end here, yet it stays usable until EndTraversal and can be moved
  // back to an entry.
  EXPECT_TRUE(list.MoveLast(t));
  EXPECT_EQ(list.GetData(t), o[2]);
  EXPECT_TRUE(list.PrevData(t));
  EXPECT_EQ(list.GetData(t), o[1]);
  EXPECT_TRUE(list.Move(t, 0));
  EXPECT_EQ(list.GetData(t), o[0]);
  EXPECT_TRUE(list.MoveFirst(t));
  EXPECT_TRUE(list.EndTraversal(t));
}

TEST(ObjectList, UnconstructedListFailsWithStateError) {
  zent_test::LogCapture log;
  Objects o;
  ObjectList list;
  ObjectList other;
  // The second list is constructed so that the calls taking a list can fail only because of the
  // first one's state, not because of their argument.
  ASSERT_TRUE(other.Construct());
  struct Case {
    const char* name;
    // Each lambda folds its result into a bool where false means failure, so a null from Get and a
    // zero from GetCount fit the same table. The handle 1 never came from BeginTraversal.
    bool (*call)(ObjectList&, ObjectList&, ObjectBase*);
  } cases[] = {
      {"Add", [](ObjectList& l, ObjectList&, ObjectBase* x) { return l.Add(x); }},
      {"AddList", [](ObjectList& l, ObjectList& r, ObjectBase*) { return l.Add(&r); }},
      {"Insert", [](ObjectList& l, ObjectList&, ObjectBase* x) { return l.Insert(x, 0); }},
      {"Remove", [](ObjectList& l, ObjectList&, ObjectBase* x) { return l.Remove(x); }},
      {"RemoveAll", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.RemoveAll(); }},
      {"Get", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.Get(0) != nullptr; }},
      {"GetCount", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.GetCount() != 0; }},
      {"IsContained", [](ObjectList& l, ObjectList&, ObjectBase* x) { return l.IsContained(x); }},
      {"IsContainedList",
       [](ObjectList& l, ObjectList& r, ObjectBase*) { return l.IsContained(&r); }},
      {"EndTraversal", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.EndTraversal(1); }},
      {"MoveFirst", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.MoveFirst(1); }},
      {"MoveLast", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.MoveLast(1); }},
      {"Move", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.Move(1, 0); }},
      {"GetData", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.GetData(1) != nullptr; }},
      {"NextData", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.NextData(1); }},
      {"PrevData", [](ObjectList& l, ObjectList&, ObjectBase*) { return l.PrevData(1); }},
  };
  for (const Case& c : cases) {
    // Clearing the error first keeps the code left by one case from satisfying the check of the
    // next.
    Error::SetError(0);
    EXPECT_FALSE(c.call(list, other, o[0])) << c.name;
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE) << c.name;
  }
  Error::SetError(0);
  // GetIndex and BeginTraversal report failure as -1, which would count as true in a bool, so they
  // are checked outside the table.
  EXPECT_EQ(list.GetIndex(o[0]), -1);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  Error::SetError(0);
  EXPECT_EQ(list.BeginTraversal(), -1);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  EXPECT_TRUE(log.Contains("@ Native Error 8 : "));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.tag, "Model_ObjectList");
}

TEST(ObjectList, ConstructRefusesBadSourcesAndSecondCalls) {
  zent_test::LogCapture log;
  Objects o;
  ObjectList unconstructed;
  ObjectList list;
  Error::SetError(0);
  EXPECT_FALSE(list.Construct(&unconstructed));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  // The cast gives the null a type and so picks the overload that takes a list.
  EXPECT_FALSE(list.Construct(static_cast<const ObjectList*>(nullptr)));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_FALSE(list.Construct(nullptr, 2));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Contains("@ Native Error 7 : "));
  // The failed forms left the list unconstructed.
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  ASSERT_TRUE(list.Construct());
  EXPECT_TRUE(list.Add(o[0]));

  ObjectBase* array[] = {o[1]};
  for (bool again : {list.Construct(), list.Construct(&list), list.Construct(array, 1)}) {
    EXPECT_FALSE(again);
    EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  }
  // Still one entry: the refused calls neither replaced nor extended what the list held.
  EXPECT_EQ(list.GetCount(), 1);

  // The receiver is constructed and the argument is not, so the error is E_INVALID_ARG rather than
  // E_INVALID_STATE.
  EXPECT_FALSE(list.Add(&unconstructed));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_FALSE(list.IsContained(static_cast<const ObjectList*>(nullptr)));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
