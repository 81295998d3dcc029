/*
 * Gives a general pointer List a typed interface for ObjectBase objects. An ObjectList is made in
 * two steps: the constructor leaves list_ null, and one Construct call must succeed before the
 * other methods can work. Those methods check list_ first and then forward to it, with the guard's
 * argument as the result for an unconstructed list. Nothing here deletes the objects themselves;
 * the destructor frees only the List.
 */
#include "content/ObjectList.h"

#include <new>

#include "base/Error.h"
#include "base/List.h"

#define LOG_TAG "Model_ObjectList"
#define CONSTRUCTED_IMPL list_
#include "ContentLog.h"

namespace Zent {

namespace {

// List takes its items as non-const pointers, so the const of the typed interface is cast away
// here in one place.
void* Item(const ObjectBase* object) { return const_cast<ObjectBase*>(object); }

// The Fill functions share one signature so that __ConstructWith can take any of them; each
// ignores the arguments it does not need.
bool FillNothing(List*, const void*, int) { return true; }

bool FillFromList(List* list, const void* source, int) {
  return list->Add(static_cast<const List*>(source));
}

// Stops at the first item that cannot be added; the caller then throws the partly filled list
// away.
bool FillFromArray(List* list, const void* source, int count) {
  ObjectBase* const* objects = static_cast<ObjectBase* const*>(source);
  for (int i = 0; i < count; ++i) {
    if (!list->Add(objects[i])) return false;
  }
  return true;
}

}  // namespace

ObjectList::ObjectList() : list_(nullptr) {}

ObjectList::~ObjectList() { delete list_; }

// list_ is set only after the new list is constructed and filled, so a failure leaves it null and
// Construct may be tried again.
bool ObjectList::__ConstructWith(bool (*fill)(List* list, const void* source, int count),
                                 const void* source, int count) {
  // The engine never lets an allocation failure throw.
  List* list = new (std::nothrow) List();
  if (list == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (!list->Construct() || !fill(list, source, count)) {
    delete list;
    return false;
  }
  list_ = list;
  return true;
}

bool ObjectList::Construct() {
  if (list_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  return __ConstructWith(FillNothing, nullptr, 0);
}

bool ObjectList::Construct(const ObjectList* other) {
  if (list_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  // The source must itself be constructed. Passing the list to itself fails here too, since its
  // own list_ is still null.
  if (other == nullptr || other->list_ == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  return __ConstructWith(FillFromList, other->list_, 0);
}

bool ObjectList::Construct(ObjectBase** objects, int count) {
  if (list_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  // Tested before the array pointer, so a count of 0 or less gives an empty list even when objects
  // is null.
  if (count < 1) return __ConstructWith(FillNothing, nullptr, 0);
  if (objects == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  return __ConstructWith(FillFromArray, objects, count);
}

bool ObjectList::Add(const ObjectBase* object) {
  REQUIRE_CONSTRUCTED(false);
  return list_->Add(Item(object));
}

bool ObjectList::Add(const ObjectList* other) {
  REQUIRE_CONSTRUCTED(false);
  if (other == nullptr || other->list_ == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  return list_->Add(other->list_);
}

bool ObjectList::Insert(const ObjectBase* object, int index) {
  REQUIRE_CONSTRUCTED(false);
  return list_->Insert(Item(object), index);
}

bool ObjectList::Remove(const ObjectBase* object) {
  REQUIRE_CONSTRUCTED(false);
  return list_->Remove(Item(object));
}

bool ObjectList::RemoveAll() {
  REQUIRE_CONSTRUCTED(false);
  return list_->RemoveAll();
}

ObjectBase* ObjectList::Get(int index) const {
  REQUIRE_CONSTRUCTED(nullptr);
  return static_cast<ObjectBase*>(list_->Get(index));
}

int ObjectList::GetCount() const {
  REQUIRE_CONSTRUCTED(0);
  return list_->GetCount();
}

int ObjectList::GetIndex(const ObjectBase* object) const {
  REQUIRE_CONSTRUCTED(-1);
  return list_->GetIndex(Item(object));
}

bool ObjectList::IsContained(const ObjectBase* object) const {
  REQUIRE_CONSTRUCTED(false);
  return list_->IsContained(Item(object));
}

bool ObjectList::IsContained(const ObjectList* other) const {
  REQUIRE_CONSTRUCTED(false);
  if (other == nullptr || other->list_ == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  return list_->IsContained(other->list_);
}

// The returned value names this traversal in the move and data calls below and is handed back
// through EndTraversal; -1 is the answer of an unconstructed list.
long ObjectList::BeginTraversal() const {
  REQUIRE_CONSTRUCTED(-1);
  return list_->BeginTraversal();
}

bool ObjectList::EndTraversal(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  return list_->EndTraversal(traversal);
}

bool ObjectList::MoveFirst(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  return list_->MoveFirst(traversal);
}

bool ObjectList::MoveLast(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  return list_->MoveLast(traversal);
}

bool ObjectList::Move(long traversal, int index) const {
  REQUIRE_CONSTRUCTED(false);
  return list_->Move(traversal, index);
}

ObjectBase* ObjectList::GetData(long traversal) const {
  REQUIRE_CONSTRUCTED(nullptr);
  // The cast to const List selects the const GetData, whose result then has its const removed to
  // fit the return type.
  return static_cast<ObjectBase*>(
      const_cast<void*>(static_cast<const List*>(list_)->GetData(traversal)));
}

bool ObjectList::NextData(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  return list_->NextData(traversal);
}

bool ObjectList::PrevData(long traversal) const {
  REQUIRE_CONSTRUCTED(false);
  return list_->PrevData(traversal);
}

}  // namespace Zent
