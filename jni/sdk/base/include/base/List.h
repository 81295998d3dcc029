// List: ordered list of untyped pointers. It never owns, copies or frees what the
// items point to; the same item may stand in several nodes and null items are
// allowed.
//
// Two-phase: every operation on a list that was never constructed fails with
// E_INVALID_STATE (8); a second Construct fails with 4. List never logs.
//
// Traversals: up to 10 at once per list. BeginTraversal hands out a handle (-1 is
// never valid and stands for "no traversal"). A traversal stands on a node or at the
// end. Removing a node moves every traversal standing on it to the following node
// (the end after the tail); insertion never moves a traversal. The usual walk:
//
//   long t = list.BeginTraversal();
//   for (void* p; (p = list.GetData(t)) != nullptr; list.NextData(t)) { ... }
//   list.EndTraversal(t);
//
// (a walk that must see null items tests NextData's result instead). Indexed access
// walks from the head each time. Not thread-safe: guard a shared list yourself.
#pragma once

namespace Zent {

class ListImpl;

class List {
 public:
  static constexpr int kMaxTraversals = 10;

  List();
  // Frees the nodes and the traversal table, never the items.
  virtual ~List();

  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Empty list. Constructed already: 4; memory: 2.
  bool Construct();
  // The n items in array order (n = 0: empty). Null array or negative n: 7; memory:
  // 2 (false at the first item that cannot be added).
  bool Construct(void** items, int n);
  // The other list's items in its order. Null: 7; memory: 2.
  bool Construct(const List* other);

  // Append one node. Memory: 2.
  bool Add(void* item);
  // Append every item of other in its order; stops and fails at the first item that
  // cannot be added (earlier ones stay). Null: 7; memory: 2.
  bool Add(const List* other);
  // Put a node before the node at index; index >= count appends. index < 0: 7.
  bool Insert(void* item, int index);

  // Remove the first node holding item; an absent item succeeds without change.
  // Empty list or null item: 7.
  bool Remove(void* item);
  // Remove the node at index. Outside [0, count): 3.
  bool Remove(int index);
  // Remove n nodes from index, one at a time (n = 0: no change). Index outside
  // [0, count), n < 0, n > count or index + n > count: 3, nothing removed.
  bool Remove(int index, int n);
  // Remove every node; open traversals then stand at the end.
  bool RemoveAll();

  // The item at index (walking from the head). Outside [0, count): null with 3.
  void* Get(int index) const;
  // Node count; -1 with 8 when unconstructed.
  int GetCount() const;
  // Index of the first node holding item, -1 when absent (no code); -1 with 8 when
  // the item is null.
  int GetIndex(void* item) const;
  // Whether some node holds item. Null item: false with 7.
  bool IsContained(void* item) const;
  // Whether every item of other is in this list (empty other: true). Null: 7.
  bool IsContained(const List* other) const;

  // Opens a traversal on the head (at the end for an empty list). -1 with 2 when 10
  // traversals are open already or memory runs out.
  long BeginTraversal() const;
  // Closes a traversal; -1 does nothing and succeeds. Handle 0: 7.
  bool EndTraversal(long traversal) const;
  // The item the traversal stands on; null at the end (no code). Handle 0: null
  // with 7.
  void* GetData(long traversal);
  const void* GetData(long traversal) const;
  // Step to the next (previous) node, the end after the tail (before the head);
  // true. At the end: the traversal goes to the head, false with 9 (E_NOT_FOUND).
  bool NextData(long traversal) const;
  bool PrevData(long traversal) const;
  // Put the traversal on the head or the tail (the end for an empty list).
  bool MoveFirst(long traversal) const;
  bool MoveLast(long traversal) const;
  // Put the traversal on the node at index. Outside [0, count): 3.
  bool Move(long traversal, int index) const;

 private:
  ListImpl* impl_;
};

}  // namespace Zent
