/*
 * Keeps a doubly linked list of untyped pointers, with several independent traversals open at a
 * time. A List does nothing useful until one of its Construct calls has made the ListImpl; before
 * that, operations fail with an error. Callers hold a traversal as a number, which is looked up
 * among the list's own records on each use. Removing nodes also moves the traversals that stand on
 * them, so none is left on a freed node. The items belong to the caller and are never freed here.
 */
#include "base/List.h"

#include <new>

#include "base/Error.h"

namespace Zent {

namespace {

struct Node {
  Node* prev;
  Node* next;
  void* item;
};

// A traversal stands on a node, or at the end when node is null.
struct Traversal {
  Node* node;
};

}  // namespace

class ListImpl {
 public:
  Node* head = nullptr;
  Node* tail = nullptr;
  int count = 0;
  // Equals the number of non-null slots; BeginTraversal and EndTraversal keep the two in step.
  int openTraversals = 0;
  Traversal* slots[List::kMaxTraversals] = {};

  ~ListImpl() {
    FreeNodes();
    for (Traversal*& t : slots) {
      delete t;
      t = nullptr;
    }
  }

  // Frees the nodes but not their items, and does not touch the traversals. RemoveAll therefore
  // resets them afterwards, while the destructor deletes them.
  void FreeNodes() {
    Node* n = head;
    while (n) {
      Node* next = n->next;
      delete n;
      n = next;
    }
    head = tail = nullptr;
    count = 0;
  }

  // Walks from the head, so the cost grows with index. Answers null past the end but the head for
  // a negative index, which is why callers check the range first.
  Node* At(int index) const {
    Node* n = head;
    for (int i = 0; i < index && n; ++i) n = n->next;
    return n;
  }

  bool Append(void* item) { return InsertBefore(nullptr, item); }

  // Links a new node before `before` (at the tail when null). Traversals stay put.
  bool InsertBefore(Node* before, void* item) {
    Node* n = new (std::nothrow) Node{nullptr, nullptr, item};
    if (!n) {
      Error::SetError(E_OUT_OF_MEMORY);
      return false;
    }
    // On an empty list the new node becomes both head and tail. A traversal at the end stays there
    // after an append and does not land on the new item.
    if (!before) {
      n->prev = tail;
      if (tail) tail->next = n;
      tail = n;
      if (!head) head = n;
    } else {
      n->prev = before->prev;
      n->next = before;
      if (before->prev) before->prev->next = n;
      before->prev = n;
      if (head == before) head = n;
    }
    ++count;
    return true;
  }

  // Traversals on n move to the next node before n is freed. With A, B, C and a traversal on B,
  // removing B leaves it on C, so calling NextData as well would skip C. Removing the tail puts it
  // at the end.
  void Unlink(Node* n) {
    for (Traversal* t : slots) {
      if (t && t->node == n) t->node = n->next;
    }
    if (n->prev) n->prev->next = n->next;
    if (n->next) n->next->prev = n->prev;
    if (head == n) head = n->next;
    if (tail == n) tail = n->prev;
    delete n;
    --count;
  }

  // Moves a traversal one node on (forward) or back; a traversal at the end goes
  // back to the head and reports 9.
  bool Step(Traversal* t, bool forward) const {
    // Walking off either edge still returns true; only the next call fails and wraps to the head.
    // With two items, NextData gives true on the second, true at the end, then false back on the
    // first. So true does not prove that there is an item to read.
    if (!t->node) {
      t->node = head;
      Error::SetError(E_NOT_FOUND);
      return false;
    }
    t->node = forward ? t->node->next : t->node->prev;
    return true;
  }

  Traversal* Find(long handle) const {
    for (Traversal* t : slots) {
      if (t && reinterpret_cast<long>(t) == handle) return t;
    }
    return nullptr;
  }
};

// These macros return from the calling method. REQUIRE_TRAVERSAL uses impl_ and so must come after
// REQUIRE_CONSTRUCTED; it also declares t for the code that follows.
#define REQUIRE_CONSTRUCTED(result)     \
  do {                                  \
    if (!impl_) {                       \
      Error::SetError(E_INVALID_STATE); \
      return result;                    \
    }                                   \
  } while (0)

// Handles are the traversal records' addresses; a handle this list did not hand out
// is refused like 0 rather than followed.
#define REQUIRE_TRAVERSAL(t, handle, result) \
  Traversal* t = impl_->Find(handle);        \
  do {                                       \
    if (!t) {                                \
      Error::SetError(E_INVALID_ARG);        \
      return result;                         \
    }                                        \
  } while (0)

// Another list an operation reads: 7 when it is null, 8 when it is not constructed.
#define REQUIRE_OTHER(other, result)    \
  do {                                  \
    if (!(other)) {                     \
      Error::SetError(E_INVALID_ARG);   \
      return result;                    \
    }                                   \
    if (!(other)->impl_) {              \
      Error::SetError(E_INVALID_STATE); \
      return result;                    \
    }                                   \
  } while (0)

List::List() : impl_(nullptr) {}

List::~List() { delete impl_; }

bool List::Construct() {
  if (impl_) {
    Error::SetError(E_ALREADY_CONSTRUCTED);
    return false;
  }
  impl_ = new (std::nothrow) ListImpl();
  if (!impl_) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool List::Construct(void** items, int n) {
  if (impl_) {
    Error::SetError(E_ALREADY_CONSTRUCTED);
    return false;
  }
  // Tested before the record is made, so bad arguments leave the list unconstructed and Construct
  // can be tried again. With n = 0 the list starts empty, but items must still not be null.
  if (!items || n < 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (!Construct()) return false;
  for (int i = 0; i < n; ++i) {
    // Running out of memory here leaves the list constructed, holding the items added so far.
    if (!impl_->Append(items[i])) return false;
  }
  return true;
}

bool List::Construct(const List* other) {
  if (impl_) {
    Error::SetError(E_ALREADY_CONSTRUCTED);
    return false;
  }
  // Checked before the record is made, so the failure leaves this list unconstructed.
  REQUIRE_OTHER(other, false);
  if (!Construct()) return false;
  return Add(other);
}

bool List::Add(void* item) {
  REQUIRE_CONSTRUCTED(false);
  return impl_->Append(item);
}

bool List::Add(const List* other) {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_OTHER(other, false);
  // Count first: adding a list to itself appends its items once.
  int n = other->impl_->count;
  // Nodes are appended one by one, so a failure midway keeps those already added.
  Node* node = other->impl_->head;
  for (int i = 0; i < n && node; ++i, node = node->next) {
    if (!impl_->Append(node->item)) return false;
  }
  return true;
}

bool List::Insert(void* item, int index) {
  REQUIRE_CONSTRUCTED(false);
  if (index < 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // An index at or beyond the count appends: with 3 items, index 7 puts the new one at position 3.
  Node* before = index >= impl_->count ? nullptr : impl_->At(index);
  return impl_->InsertBefore(before, item);
}

// Takes out the first match only. An item that is not in the list still gives true, whereas a null
// item or an empty list is an error.
bool List::Remove(void* item) {
  REQUIRE_CONSTRUCTED(false);
  if (impl_->count == 0 || !item) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  for (Node* n = impl_->head; n; n = n->next) {
    if (n->item == item) {
      impl_->Unlink(n);
      break;
    }
  }
  return true;
}

bool List::Remove(int index) {
  REQUIRE_CONSTRUCTED(false);
  if (index < 0 || index >= impl_->count) {
    Error::SetError(E_OUT_OF_RANGE);
    return false;
  }
  impl_->Unlink(impl_->At(index));
  return true;
}

bool List::Remove(int index, int n) {
  REQUIRE_CONSTRUCTED(false);
  // Removing nothing succeeds only at a valid position; on an empty list even n = 0 goes on to the
  // range error.
  if (n == 0 && index >= 0 && index < impl_->count) return true;
  // The whole range is checked before anything goes, so a failure changes nothing.
  if (index < 0 || index >= impl_->count || n < 0 || n > impl_->count ||
      static_cast<long long>(index) + n > impl_->count) {
    Error::SetError(E_OUT_OF_RANGE);
    return false;
  }
  Node* node = impl_->At(index);
  for (int i = 0; i < n && node; ++i) {
    // Read before Unlink, which deletes the node.
    Node* next = node->next;
    impl_->Unlink(node);
    node = next;
  }
  return true;
}

bool List::RemoveAll() {
  REQUIRE_CONSTRUCTED(false);
  impl_->FreeNodes();
  // Open traversals would otherwise point at freed nodes. They remain open, standing at the end.
  for (Traversal* t : impl_->slots) {
    if (t) t->node = nullptr;
  }
  return true;
}

void* List::Get(int index) const {
  REQUIRE_CONSTRUCTED(nullptr);
  if (index < 0 || index >= impl_->count) {
    Error::SetError(E_OUT_OF_RANGE);
    return nullptr;
  }
  return impl_->At(index)->item;
}

int List::GetCount() const {
  REQUIRE_CONSTRUCTED(-1);
  return impl_->count;
}

// Not finding the item returns -1 without setting an error; a null item or an unconstructed list
// returns -1 with E_INVALID_STATE.
int List::GetIndex(void* item) const {
  if (!impl_ || !item) {
    Error::SetError(E_INVALID_STATE);
    return -1;
  }
  int i = 0;
  for (Node* n = impl_->head; n; n = n->next, ++i) {
    if (n->item == item) return i;
  }
  return -1;
}

bool List::IsContained(void* item) const {
  REQUIRE_CONSTRUCTED(false);
  if (!item) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  for (Node* n = impl_->head; n; n = n->next) {
    if (n->item == item) return true;
  }
  return false;
}

// Compares pointers and ignores order and repeats: A, B contains B, B, A. An empty other list is
// contained in any constructed list.
bool List::IsContained(const List* other) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_OTHER(other, false);
  for (Node* o = other->impl_->head; o; o = o->next) {
    bool found = false;
    for (Node* n = impl_->head; n && !found; n = n->next) found = n->item == o->item;
    if (!found) return false;
  }
  return true;
}

// The new traversal stands on the head, or at the end if the list is empty. It occupies a slot
// until EndTraversal or the list's destruction; -1 reports failure.
long List::BeginTraversal() const {
  REQUIRE_CONSTRUCTED(-1);
  if (impl_->openTraversals >= kMaxTraversals) {
    Error::SetError(E_OUT_OF_MEMORY);
    return -1;
  }
  for (Traversal*& slot : impl_->slots) {
    if (slot) continue;
    slot = new (std::nothrow) Traversal{impl_->head};
    if (!slot) {
      Error::SetError(E_OUT_OF_MEMORY);
      return -1;
    }
    ++impl_->openTraversals;
    return reinterpret_cast<long>(slot);
  }
  Error::SetError(E_OUT_OF_MEMORY);
  return -1;
}

bool List::EndTraversal(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  // Lets a caller pass on the -1 of a failed BeginTraversal without testing it.
  if (traversal == -1) return true;
  for (Traversal*& slot : impl_->slots) {
    if (slot && reinterpret_cast<long>(slot) == traversal) {
      delete slot;
      slot = nullptr;
      --impl_->openTraversals;
      return true;
    }
  }
  Error::SetError(E_INVALID_ARG);
  return false;
}

void* List::GetData(long traversal) {
  REQUIRE_CONSTRUCTED(nullptr);
  REQUIRE_TRAVERSAL(t, traversal, nullptr);
  // Null at the end sets no error, and a stored null item looks the same.
  return t->node ? t->node->item : nullptr;
}

const void* List::GetData(long traversal) const {
  REQUIRE_CONSTRUCTED(nullptr);
  REQUIRE_TRAVERSAL(t, traversal, nullptr);
  return t->node ? t->node->item : nullptr;
}

bool List::NextData(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_TRAVERSAL(t, traversal, false);
  return impl_->Step(t, true);
}

bool List::PrevData(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_TRAVERSAL(t, traversal, false);
  return impl_->Step(t, false);
}

bool List::MoveFirst(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_TRAVERSAL(t, traversal, false);
  t->node = impl_->head;
  return true;
}

bool List::MoveLast(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_TRAVERSAL(t, traversal, false);
  t->node = impl_->tail;
  // On an empty list tail is null, which places the traversal at the end.
  return true;
}

bool List::Move(long traversal, int index) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_TRAVERSAL(t, traversal, false);
  // A bad index leaves the traversal where it was.
  if (index < 0 || index >= impl_->count) {
    Error::SetError(E_OUT_OF_RANGE);
    return false;
  }
  t->node = impl_->At(index);
  return true;
}

}  // namespace Zent
