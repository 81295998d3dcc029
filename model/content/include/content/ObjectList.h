// ObjectList: an ordered list of page objects (a layer's or a page's objects, a
// container's children, a selection) over the base library's List. It never owns
// the objects: destroying the list, removing an entry or emptying the list deletes
// no object. Log tag "Model_ObjectList".
//
// Two-phase. Every operation but the constructor and destructor on a list that was
// never constructed writes "@ Native Error %ld : %d", records E_INVALID_STATE (8)
// and returns false, 0, null, or -1 for GetIndex and BeginTraversal. Otherwise each
// operation returns the inner List operation's result and error code unchanged
// (List.h). Used by one thread at a time; takes no lock.
#pragma once

namespace Zent {

class List;
class ObjectBase;

class ObjectList {
 public:
  ObjectList();
  // Frees the inner list; the objects stay.
  virtual ~ObjectList();
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;

  // An empty list. Constructed already: 4; memory: 2. A failing Construct leaves
  // the list unconstructed.
  bool Construct();
  // The entries of other, in order. Null or unconstructed other: 7.
  bool Construct(const ObjectList* other);
  // The first count entries of objects, in order; count below 1 gives an empty
  // list. Null objects with a count above 0: 7.
  bool Construct(ObjectBase** objects, int count);

  // Appends one object.
  bool Add(const ObjectBase* object);
  // Appends every entry of other. Null or unconstructed other: 7.
  bool Add(const ObjectList* other);
  bool Insert(const ObjectBase* object, int index);
  bool Remove(const ObjectBase* object);
  bool RemoveAll();

  ObjectBase* Get(int index) const;
  int GetCount() const;
  int GetIndex(const ObjectBase* object) const;
  bool IsContained(const ObjectBase* object) const;
  // Whether every entry of other is in this list. Null or unconstructed other: 7.
  bool IsContained(const ObjectList* other) const;

  // Traversals as List has them: a handle, -1 when none is free.
  long BeginTraversal() const;
  bool EndTraversal(long traversal) const;
  bool MoveFirst(long traversal) const;
  bool MoveLast(long traversal) const;
  bool Move(long traversal, int index) const;
  ObjectBase* GetData(long traversal) const;
  bool NextData(long traversal) const;
  bool PrevData(long traversal) const;

 private:
  bool __ConstructWith(bool (*fill)(List* list, const void* source, int count), const void* source,
                       int count);

  List* list_;
};

}  // namespace Zent
