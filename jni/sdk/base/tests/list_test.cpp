/*
 * Exercises the pointer list through its public calls: two-phase construction, edits, queries and
 * traversals. A test builds a list with Fill, acts on it, then compares the return value, the code
 * held in Error and a snapshot taken by Items. That code is shared between calls, so a test that
 * expects 0 resets it first. Items are addresses of file-level ints, so results are compared by
 * pointer identity.
 */
#include "base/List.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/Error.h"

using Zent::Error;
using Zent::List;

namespace {

// The values are not read. Four distinct objects give four distinguishable addresses to store.
int a = 1, b = 2, c = 3, d = 4;

// Null items are kept. An unconstructed list has count -1, so the loop does not run and the
// snapshot looks like that of an empty list.
std::vector<void*> Items(const List& l) {
  std::vector<void*> out;
  for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.Get(i));
  return out;
}

// ASSERT_TRUE returns from this helper only, so after a failed Construct the calling test still
// goes on.
void Fill(List& l, std::vector<void*> items) {
  ASSERT_TRUE(l.Construct(items.data(), static_cast<int>(items.size())));
}

}  // namespace

TEST(ListConstruct, TwoPhase) {
  List l;
  struct Case {
    const char* name;
    bool result;
  };
  Error::SetError(0);
  EXPECT_FALSE(l.Add(&a));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  // An unconstructed list answers -1 where a number is expected and null where an item is.
  EXPECT_EQ(l.GetCount(), -1);
  EXPECT_EQ(l.Get(0), nullptr);
  EXPECT_EQ(l.BeginTraversal(), -1);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  ASSERT_TRUE(l.Construct());
  // A second Construct is refused with its own code, not taken as a reset.
  EXPECT_FALSE(l.Construct());
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  List m;
  EXPECT_FALSE(m.Construct(nullptr, 1));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  // A null entry is a legal item and must survive both the array form and the copy below.
  void* arr[] = {&a, nullptr, &b};
  EXPECT_FALSE(m.Construct(arr, -1));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  ASSERT_TRUE(m.Construct(arr, 3));
  EXPECT_EQ(Items(m), (std::vector<void*>{&a, nullptr, &b}));
  List n;
  ASSERT_TRUE(n.Construct(&m));
  EXPECT_EQ(Items(n), Items(m));
  // Copying a list that was never constructed fails and leaves this one unconstructed.
  List never;
  List copy;
  EXPECT_FALSE(copy.Construct(&never));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  EXPECT_EQ(copy.GetCount(), -1);
  // The failed copy above must not have marked the list as constructed, or this retry would be
  // refused.
  EXPECT_TRUE(copy.Construct(&m));
}

// Each row runs one edit on a fresh {a, b, c}. The failing rows expect the contents unchanged, so
// a refused edit must not be half applied.
TEST(ListEdit, Table) {
  struct Case {
    const char* name;
    std::function<bool(List&)> op;
    bool ok;
    unsigned long error;
    std::vector<void*> after;
  };
  // Insert clamps a position past the end, so 1000 appends, but removal does not: Remove(2, 2)
  // would need indexes 2 and 3 and is refused. The range form takes a start and a count, so
  // Remove(1, 2) deletes b and c. Add(&l) appends the items of the list and not its address, so on
  // itself it must stop after the three items present at the start.
  const Case cases[] = {
      {"insert at count appends",
       [](List& l) { return l.Insert(&d, 3); },
       true,
       0,
       {&a, &b, &c, &d}},
      {"insert at 1000 appends",
       [](List& l) { return l.Insert(&d, 1000); },
       true,
       0,
       {&a, &b, &c, &d}},
      {"insert at 0", [](List& l) { return l.Insert(&d, 0); }, true, 0, {&d, &a, &b, &c}},
      {"insert at -1", [](List& l) { return l.Insert(&d, -1); }, false, 7, {&a, &b, &c}},
      {"remove absent item",
       [](List& l) { return l.Remove(static_cast<void*>(&d)); },
       true,
       0,
       {&a, &b, &c}},
      {"remove null item",
       [](List& l) { return l.Remove(static_cast<void*>(nullptr)); },
       false,
       7,
       {&a, &b, &c}},
      {"remove item", [](List& l) { return l.Remove(static_cast<void*>(&b)); }, true, 0, {&a, &c}},
      {"remove index", [](List& l) { return l.Remove(0); }, true, 0, {&b, &c}},
      {"remove index out", [](List& l) { return l.Remove(3); }, false, 3, {&a, &b, &c}},
      {"remove range", [](List& l) { return l.Remove(1, 2); }, true, 0, {&a}},
      {"remove range 0", [](List& l) { return l.Remove(1, 0); }, true, 0, {&a, &b, &c}},
      {"remove range past end", [](List& l) { return l.Remove(2, 2); }, false, 3, {&a, &b, &c}},
      {"remove range negative", [](List& l) { return l.Remove(0, -1); }, false, 3, {&a, &b, &c}},
      {"remove all", [](List& l) { return l.RemoveAll(); }, true, 0, {}},
      {"add null item",
       [](List& l) { return l.Add(static_cast<void*>(nullptr)); },
       true,
       0,
       {&a, &b, &c, nullptr}},
      {"add self", [](List& l) { return l.Add(&l); }, true, 0, {&a, &b, &c, &a, &b, &c}},
  };
  for (const auto& cs : cases) {
    List l;
    Fill(l, {&a, &b, &c});
    // Cleared after Fill, so that the code compared below comes from the edit alone.
    Error::SetError(0);
    EXPECT_EQ(cs.op(l), cs.ok) << cs.name;
    EXPECT_EQ(Error::GetError(), cs.error) << cs.name;
    EXPECT_EQ(Items(l), cs.after) << cs.name;
  }
  // Removing an absent item succeeds on {a, b, c} above, but on a list with no items it is an
  // error.
  List empty;
  ASSERT_TRUE(empty.Construct());
  EXPECT_FALSE(empty.Remove(static_cast<void*>(&a)));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(ListQuery, Table) {
  List l;
  // The duplicate a and the stored null at index 1 are what the queries below turn on.
  Fill(l, {&a, nullptr, &b, &a});
  Error::SetError(0);
  // Of the matches at 0 and 3, the lower index is returned.
  EXPECT_EQ(l.GetIndex(&a), 0);
  EXPECT_EQ(l.GetIndex(&b), 2);
  EXPECT_EQ(l.GetIndex(&c), -1);
  // A plain miss gives -1 without recording an error.
  EXPECT_EQ(Error::GetError(), 0u);
  // Null cannot be searched for, even though index 1 holds one.
  EXPECT_EQ(l.GetIndex(nullptr), -1);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  EXPECT_FALSE(l.IsContained(static_cast<void*>(nullptr)));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(l.IsContained(static_cast<void*>(&b)));
  EXPECT_FALSE(l.IsContained(static_cast<void*>(&c)));
  // Get(1) returns the stored null and Get(4) returns null for a bad index. Only the error code
  // tells them apart, so it is cleared first.
  Error::SetError(0);
  EXPECT_EQ(l.Get(1), nullptr);
  EXPECT_EQ(Error::GetError(), 0u);
  EXPECT_EQ(l.Get(4), nullptr);
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_RANGE);
  List sub;
  Fill(sub, {&b, &a});
  EXPECT_TRUE(l.IsContained(&sub));
  List other;
  Fill(other, {&c});
  EXPECT_FALSE(l.IsContained(&other));
  // An empty list has no item that could be missing, so it counts as contained.
  List none;
  ASSERT_TRUE(none.Construct());
  EXPECT_TRUE(l.IsContained(&none));
}

TEST(ListTraversal, SlotCapAndReuse) {
  List l;
  Fill(l, {&a});
  std::vector<long> open;
  // Ten traversals may be open at once; the eleventh is refused until one is ended.
  for (int i = 0; i < 10; ++i) {
    long t = l.BeginTraversal();
    ASSERT_NE(t, -1);
    open.push_back(t);
  }
  Error::SetError(0);
  EXPECT_EQ(l.BeginTraversal(), -1);
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_MEMORY);
  // Ending any one handle, here the fourth, frees a slot, and the traversal that takes it starts
  // at the first item.
  EXPECT_TRUE(l.EndTraversal(open[3]));
  long again = l.BeginTraversal();
  EXPECT_NE(again, -1);
  EXPECT_EQ(l.GetData(again), &a);
  // BeginTraversal returns -1 on failure, and ending -1 succeeds, so a caller may end a traversal
  // without checking that it began. Handle 0 is refused.
  EXPECT_TRUE(l.EndTraversal(-1));
  EXPECT_FALSE(l.EndTraversal(0));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_EQ(l.GetData(0), nullptr);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(ListTraversal, WalksForwardAndBackward) {
  List l;
  Fill(l, {&a, &b, &c});
  long t = l.BeginTraversal();
  std::vector<void*> seen;
  // Stepping past the last item makes GetData return null, which ends the loop. A stored null
  // would end it too, so this pattern suits only lists without null items.
  for (void* p; (p = l.GetData(t)) != nullptr; l.NextData(t)) seen.push_back(p);
  EXPECT_EQ(seen, (std::vector<void*>{&a, &b, &c}));
  seen.clear();
  // A traversal that has run off the end stays open and can be placed on an item again.
  ASSERT_TRUE(l.MoveLast(t));
  for (void* p; (p = l.GetData(t)) != nullptr; l.PrevData(t)) seen.push_back(p);
  EXPECT_EQ(seen, (std::vector<void*>{&c, &b, &a}));
  ASSERT_TRUE(l.Move(t, 1));
  EXPECT_EQ(l.GetData(t), &b);
  EXPECT_FALSE(l.Move(t, 3));
  EXPECT_EQ(Error::GetError(), Zent::E_OUT_OF_RANGE);
  ASSERT_TRUE(l.MoveFirst(t));
  EXPECT_EQ(l.GetData(t), &a);
  l.EndTraversal(t);
}

TEST(ListTraversal, WrapAtTheEndRecordsNotFound) {
  struct Case {
    const char* name;
    bool forward;
  };
  for (const Case& cs : {Case{"next", true}, Case{"prev", false}}) {
    List l;
    Fill(l, {&a, &b});
    long t = l.BeginTraversal();
    ASSERT_TRUE(l.MoveLast(t));
    // Both cases reach the end position: next steps off b, prev goes to a and steps off backwards.
    // That step still returns true.
    ASSERT_TRUE(cs.forward ? l.NextData(t) : (l.MoveFirst(t) && l.PrevData(t)));
    EXPECT_EQ(l.GetData(t), nullptr) << cs.name;
    Error::SetError(0);
    // One more step in either direction lands on a, the first item, but returns false. A loop that
    // ignores the result would walk the list again.
    EXPECT_FALSE(cs.forward ? l.NextData(t) : l.PrevData(t)) << cs.name;
    EXPECT_EQ(Error::GetError(), Zent::E_NOT_FOUND) << cs.name;
    EXPECT_EQ(l.GetData(t), &a) << cs.name;
  }
}

TEST(ListTraversal, MovedOnRemoval) {
  struct Case {
    const char* name;
    std::function<bool(List&)> remove;
    void* first;  // where the two traversals on b end up
    void* other;  // the traversal on a stays
  };
  // The traversals on b move to the next item that survives. Removing b alone leaves them on c;
  // removing b and c leaves nothing after them, so they reach the end and give null.
  const Case cases[] = {
      {"by item", [](List& l) { return l.Remove(static_cast<void*>(&b)); }, &c, &a},
      {"by index", [](List& l) { return l.Remove(1); }, &c, &a},
      {"by range", [](List& l) { return l.Remove(1, 2); }, nullptr, &a},
      {"all", [](List& l) { return l.RemoveAll(); }, nullptr, nullptr},
  };
  for (const auto& cs : cases) {
    List l;
    Fill(l, {&a, &b, &c});
    long t1 = l.BeginTraversal();
    // Two traversals share b, so adjusting only the first match would not be enough.
    long t2 = l.BeginTraversal();
    long t3 = l.BeginTraversal();
    ASSERT_TRUE(l.Move(t1, 1));
    ASSERT_TRUE(l.Move(t2, 1));
    ASSERT_TRUE(cs.remove(l)) << cs.name;
    EXPECT_EQ(l.GetData(t1), cs.first) << cs.name;
    EXPECT_EQ(l.GetData(t2), cs.first) << cs.name;
    EXPECT_EQ(l.GetData(t3), cs.other) << cs.name;
  }
  // Removing the tail puts the traversals on it at the end.
  List l;
  Fill(l, {&a, &b, &c});
  long t1 = l.BeginTraversal();
  long t2 = l.BeginTraversal();
  ASSERT_TRUE(l.MoveLast(t1));
  ASSERT_TRUE(l.MoveLast(t2));
  ASSERT_TRUE(l.Remove(static_cast<void*>(&c)));
  EXPECT_EQ(l.GetData(t1), nullptr);
  EXPECT_EQ(l.GetData(t2), nullptr);
  EXPECT_EQ(l.GetCount(), 2);
}

TEST(ListTraversal, InsertionDoesNotMoveTraversals) {
  List l;
  Fill(l, {&a, &b});
  long t = l.BeginTraversal();
  ASSERT_TRUE(l.Move(t, 1));
  // The traversal follows its item and not its index: b moves from 1 to 2 and t stays on it.
  ASSERT_TRUE(l.Insert(&c, 1));
  EXPECT_EQ(l.GetData(t), &b);
  EXPECT_EQ(Items(l), (std::vector<void*>{&a, &c, &b}));
  // Removing the current item while walking goes on with the next.
  ASSERT_TRUE(l.MoveFirst(t));
  std::vector<void*> seen;
  while (void* p = l.GetData(t)) {
    seen.push_back(p);
    // Remove has already moved t from c to b, so calling NextData here as well would skip b.
    if (p == &c) {
      ASSERT_TRUE(l.Remove(static_cast<void*>(p)));
    } else {
      l.NextData(t);
    }
  }
  EXPECT_EQ(seen, (std::vector<void*>{&a, &c, &b}));
  EXPECT_EQ(Items(l), (std::vector<void*>{&a, &b}));
}
