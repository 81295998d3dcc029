// The four instance registries: counting, deferred release, handles, callbacks
// under the registry's mutex, and their behaviour across threads. Every case runs
// in its own process, so each starts with empty registries.
#include <android/log.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Error.h"
#include "content/LayerInstanceManager.h"
#include "content/NoteInstanceManager.h"
#include "content/ObjectInstanceManager.h"
#include "content/PageInstanceManager.h"
#include "zent_test/log_capture.h"

using Zent::LayerInstanceManager;
using Zent::NoteInstanceManager;
using Zent::ObjectInstanceManager;
using Zent::PageInstanceManager;

namespace {

// Stand-ins: the registries only keep and hand back pointers.
struct Fake {
  int id = 0;
};
template <typename T>
T* As(Fake* fake) {
  // No T lives at this address, so the result may be stored, compared and passed on but not
  // dereferenced.
  return reinterpret_cast<T*>(fake);
}
Zent::ObjectBase* Obj(Fake& f) { return As<Zent::ObjectBase>(&f); }
Zent::PageDoc* Page(Fake& f) { return As<Zent::PageDoc>(&f); }
Zent::LayerDoc* Layer(Fake& f) { return As<Zent::LayerDoc>(&f); }
Zent::NoteDoc* Note(Fake& f) { return As<Zent::NoteDoc>(&f); }

struct Event {
  std::string what;
  const void* instance;
  std::thread::id thread;
};
// Guards g_events, since callbacks of different registries can run at the same moment. It is taken
// inside a registry's mutex and no registry is called while it is held, so it adds no lock cycle.
std::mutex g_eventsMutex;
// Not cleared between tests. The absolute indexes and totals below hold because each case has a
// process to itself.
std::vector<Event> g_events;

void Record(const char* what, const void* instance) {
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  g_events.push_back({what, instance, std::this_thread::get_id()});
}
int CountOf(const char* what, const void* instance) {
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  int n = 0;
  for (const auto& e : g_events) n += (e.what == what && e.instance == instance) ? 1 : 0;
  return n;
}
// Hands out a copy made under the lock, so a test can index it without holding the mutex.
std::vector<Event> Events() {
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  return g_events;
}

// These callbacks note the pointer and free nothing, which is what lets the tests register objects
// living on the stack or in a vector.
void ObjectReleased(Zent::ObjectBase* o) { Record("object", o); }
void PageReleased(Zent::PageDoc* p) { Record("page", p); }
void PageFinalized(Zent::PageDoc* p) { Record("page-finalize", p); }
void LayerReleased(Zent::LayerDoc* l) { Record("layer", l); }
void NoteReleased(Zent::NoteDoc* n) { Record("note", n); }
void NoteFinalized(Zent::NoteDoc* n) { Record("note-finalize", n); }

// Trace: a gets 1 and keeps it when registered again, b gets 2. After 1 is given up, c gets 3 and
// a comes back as 4, so a number once given up does not return to its old owner or a new one.
TEST(InstanceManagers, HandlesStartAtOneAndAreNeverReused) {
  Fake a, b, c;
  EXPECT_EQ(ObjectInstanceManager::FindObjectBase(0), nullptr);
  EXPECT_EQ(ObjectInstanceManager::FindObjectHandle(Obj(a)), -1);
  EXPECT_EQ(ObjectInstanceManager::Register(Obj(a)), 1);
  EXPECT_EQ(ObjectInstanceManager::Register(Obj(a)), 1);
  EXPECT_EQ(ObjectInstanceManager::Register(Obj(b)), 2);
  EXPECT_EQ(ObjectInstanceManager::FindObjectBase(2), Obj(b));
  EXPECT_EQ(ObjectInstanceManager::FindObjectHandle(Obj(b)), 2);
  // Handles and counts are independent.
  EXPECT_FALSE(ObjectInstanceManager::IsExist(Obj(a)));
  ObjectInstanceManager::Unregister(1);
  ObjectInstanceManager::Unregister(99);
  EXPECT_EQ(ObjectInstanceManager::FindObjectBase(1), nullptr);
  EXPECT_EQ(ObjectInstanceManager::FindObjectHandle(Obj(a)), -1);
  EXPECT_EQ(ObjectInstanceManager::Register(Obj(c)), 3);
  EXPECT_EQ(ObjectInstanceManager::Register(Obj(a)), 4);

  // The page registry counts on its own.
  zent_test::LogCapture log;
  EXPECT_EQ(PageInstanceManager::Register(Page(a)), 1);
  PageInstanceManager::Unregister(1);
  EXPECT_EQ(PageInstanceManager::Register(Page(b)), 2);
  EXPECT_EQ(PageInstanceManager::FindPageDoc(2), Page(b));
  EXPECT_EQ(PageInstanceManager::FindPageDoc(1), nullptr);
  EXPECT_TRUE(log.Has("FindPageDoc - Can't find the handle[1]", "Model_PageInstanceManager"));
}

// Two binds make a count of 2: the first release leaves 1 and no callback, the second reaches 0,
// runs the callback once and drops the entry.
TEST(InstanceManagers, CountsReferencesAndReleasesAtZero) {
  ObjectInstanceManager::SetCallback(ObjectReleased);
  Fake a;
  ObjectInstanceManager::Bind(Obj(a));
  ObjectInstanceManager::Bind(Obj(a));
  EXPECT_TRUE(ObjectInstanceManager::Release(Obj(a), true));
  EXPECT_TRUE(ObjectInstanceManager::IsExist(Obj(a)));
  EXPECT_EQ(CountOf("object", &a), 0);
  EXPECT_TRUE(ObjectInstanceManager::Release(Obj(a), true));
  EXPECT_EQ(CountOf("object", &a), 1);
  EXPECT_FALSE(ObjectInstanceManager::IsExist(Obj(a)));
  EXPECT_EQ(ObjectInstanceManager::Count(), 0);

  zent_test::LogCapture log;
  // Clears the last error so that the code read below can come only from the failing release.
  Zent::Error::SetError(0);
  EXPECT_FALSE(ObjectInstanceManager::Release(Obj(a), true));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_NOT_FOUND);
  EXPECT_TRUE(log.Contains("@ Native Error 9 : "));
  EXPECT_EQ(CountOf("object", &a), 1);
}

// With the flag off, a count that falls to 0 leaves the entry in place: bind gives 1, release
// gives 0, and the object still exists. The next bind takes it from 0 to 1 again.
TEST(InstanceManagers, ReleaseWithTheFlagOffKeepsTheObject) {
  ObjectInstanceManager::SetCallback(ObjectReleased);
  Fake a;
  ObjectInstanceManager::Bind(Obj(a));
  EXPECT_TRUE(ObjectInstanceManager::Release(Obj(a), false));
  EXPECT_TRUE(ObjectInstanceManager::IsExist(Obj(a)));
  // Count() is the number of registered objects and not the sum of their references, which is 0
  // here.
  EXPECT_EQ(ObjectInstanceManager::Count(), 1);
  EXPECT_EQ(CountOf("object", &a), 0);
  ObjectInstanceManager::Bind(Obj(a));  // back to 1
  EXPECT_TRUE(ObjectInstanceManager::Release(Obj(a), true));
  EXPECT_EQ(CountOf("object", &a), 1);

  // Release by handle releases with the flag on.
  Fake b;
  int handle = ObjectInstanceManager::Register(Obj(b));
  ObjectInstanceManager::Bind(Obj(b));
  EXPECT_TRUE(ObjectInstanceManager::Release(handle));
  EXPECT_EQ(CountOf("object", &b), 1);
  EXPECT_FALSE(ObjectInstanceManager::Release(handle + 100));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_NOT_FOUND);
}

// Trace: a is queued and then rescued, c and b are queued in that order, and the unlock releases c
// and b. The rescued a stays at count 1 until the last release.
TEST(InstanceManagers, LockDefersReleasesUntilTheFirstUnlock) {
  ObjectInstanceManager::SetCallback(ObjectReleased);
  Fake a, b, c;
  for (Fake* f : {&a, &b, &c}) ObjectInstanceManager::Bind(Obj(*f));
  ObjectInstanceManager::Lock();
  ObjectInstanceManager::Lock();  // a switch, not a depth
  // At count 0 under the lock the object leaves the registry at once and waits in the queue, so it
  // no longer exists although its callback has not run.
  EXPECT_TRUE(ObjectInstanceManager::Release(Obj(a), true));
  EXPECT_FALSE(ObjectInstanceManager::IsExist(Obj(a)));
  EXPECT_EQ(ObjectInstanceManager::DeleteReservedCount(), 1);
  EXPECT_EQ(CountOf("object", &a), 0);

  // A bind rescues a queued object: registered again with count 1.
  ObjectInstanceManager::Bind(Obj(a));
  EXPECT_TRUE(ObjectInstanceManager::IsExist(Obj(a)));
  EXPECT_EQ(ObjectInstanceManager::DeleteReservedCount(), 0);

  // Raises c to 2, so that a plain release would not queue it and the Remove has something to
  // override.
  ObjectInstanceManager::Bind(Obj(c));
  EXPECT_TRUE(ObjectInstanceManager::Remove(Obj(c)));  // whatever its count
  EXPECT_TRUE(ObjectInstanceManager::Release(Obj(b), true));
  EXPECT_EQ(ObjectInstanceManager::DeleteReservedCount(), 2);
  ObjectInstanceManager::Unlock();
  EXPECT_EQ(CountOf("object", &a), 0);
  EXPECT_EQ(CountOf("object", &b), 1);
  EXPECT_EQ(CountOf("object", &c), 1);
  // Released in the order queued.
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].instance, &c);
  EXPECT_EQ(events[1].instance, &b);
  EXPECT_EQ(ObjectInstanceManager::DeleteReservedCount(), 0);

  // Unlocked again: releases are immediate.
  EXPECT_TRUE(ObjectInstanceManager::Release(Obj(a), true));
  EXPECT_EQ(CountOf("object", &a), 1);
}

// Three binds and one Remove: a single callback runs, and the count of 3 is forgotten with the
// entry.
TEST(InstanceManagers, RemoveDropsWhateverTheCount) {
  LayerInstanceManager::SetCallback(LayerReleased);
  Fake a;
  for (int i = 0; i < 3; ++i) LayerInstanceManager::Bind(Layer(a));
  EXPECT_TRUE(LayerInstanceManager::Remove(Layer(a)));
  EXPECT_EQ(CountOf("layer", &a), 1);
  EXPECT_FALSE(LayerInstanceManager::IsExist(Layer(a)));

  // The layer registry reports unknown layers by its result only.
  zent_test::LogCapture log;
  Zent::Error::SetError(0);
  EXPECT_FALSE(LayerInstanceManager::Release(Layer(a)));
  EXPECT_FALSE(LayerInstanceManager::Remove(Layer(a)));
  // The error stays at the 0 set before, so a caller learns of the failure from the returned false
  // alone.
  EXPECT_EQ(Zent::Error::GetError(), 0u);
  EXPECT_TRUE(log.Lines().empty());
}

// Page a goes at once and page b through the queue, and both show finalize directly before
// release. What is pinned for b is that its release waits for the unlock; the moment of its
// finalize is not.
TEST(InstanceManagers, PageFinalizeRunsBeforeRelease) {
  PageInstanceManager::SetCallback(PageReleased);
  PageInstanceManager::SetPageFinalizeCallback(PageFinalized);
  Fake a, b;
  PageInstanceManager::Bind(Page(a));
  PageInstanceManager::Bind(Page(b));
  EXPECT_TRUE(PageInstanceManager::Release(Page(a)));
  PageInstanceManager::Lock();
  EXPECT_TRUE(PageInstanceManager::Release(Page(b)));
  EXPECT_EQ(CountOf("page", &b), 0);
  PageInstanceManager::Unlock();
  auto events = Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].what, "page-finalize");
  EXPECT_EQ(events[1].what, "page");
  EXPECT_EQ(events[1].instance, &a);
  EXPECT_EQ(events[2].what, "page-finalize");
  EXPECT_EQ(events[3].what, "page");
  EXPECT_EQ(events[3].instance, &b);

  zent_test::LogCapture log;
  EXPECT_FALSE(PageInstanceManager::Release(Page(a)));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_NOT_FOUND);
  EXPECT_FALSE(PageInstanceManager::Release(12345));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_NOT_FOUND);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_FALSE(PageInstanceManager::Remove(Page(a)));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_NOT_FOUND);
  EXPECT_TRUE(log.Contains("@ Native Error 9 : "));
}

TEST(InstanceManagers, NotesAreCountedAndReleasedLikeTheOthers) {
  NoteInstanceManager::SetCallback(NoteReleased);
  NoteInstanceManager::SetNoteFinalizeCallback(NoteFinalized);
  Fake a;
  NoteInstanceManager::Bind(Note(a));
  NoteInstanceManager::Lock();
  EXPECT_TRUE(NoteInstanceManager::Release(Note(a)));
  EXPECT_EQ(CountOf("note", &a), 0);
  NoteInstanceManager::Unlock();
  EXPECT_EQ(CountOf("note-finalize", &a), 1);
  EXPECT_EQ(CountOf("note", &a), 1);

  zent_test::LogCapture log;
  EXPECT_FALSE(NoteInstanceManager::Release(Note(a)));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_NOT_FOUND);
  EXPECT_TRUE(log.Contains("@ Native Error 9 : "));
}

// A table of calls that must fail on a Fake bound nowhere or on handle 77, which was not issued in
// this process. The registries differ in what they report: an error and a line, an error alone, or
// just the result.
TEST(InstanceManagers, UnknownInstancesFailUnderTheirRegistrysTag) {
  Fake a;
  struct Case {
    const char* what;
    bool (*call)(Fake*);
    unsigned long error;
    const char* tag;  // null: no line at all
  };
  const Case cases[] = {
      {"note Release", [](Fake* f) { return NoteInstanceManager::Release(Note(*f)); },
       Zent::E_NOT_FOUND, "Model_NoteInstanceManager"},
      {"page Release", [](Fake* f) { return PageInstanceManager::Release(Page(*f)); },
       Zent::E_NOT_FOUND, nullptr},
      {"page Release(handle)", [](Fake*) { return PageInstanceManager::Release(77); },
       Zent::E_NOT_FOUND, nullptr},
      {"page Remove", [](Fake* f) { return PageInstanceManager::Remove(Page(*f)); },
       Zent::E_NOT_FOUND, "Model_PageInstanceManager"},
      {"layer Release", [](Fake* f) { return LayerInstanceManager::Release(Layer(*f)); }, 0,
       nullptr},
      {"layer Remove", [](Fake* f) { return LayerInstanceManager::Remove(Layer(*f)); }, 0, nullptr},
      {"object Release", [](Fake* f) { return ObjectInstanceManager::Release(Obj(*f), true); },
       Zent::E_NOT_FOUND, "Model_ObjectInstanceManager"},
      {"object Release(handle)", [](Fake*) { return ObjectInstanceManager::Release(77); },
       Zent::E_NOT_FOUND, "Model_ObjectInstanceManager"},
      {"object Remove", [](Fake* f) { return ObjectInstanceManager::Remove(Obj(*f)); },
       Zent::E_NOT_FOUND, "Model_ObjectInstanceManager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zent_test::LogCapture log;
    Zent::Error::SetError(0);
    EXPECT_FALSE(c.call(&a));
    EXPECT_EQ(Zent::Error::GetError(), c.error);
    auto lines = log.Lines();
    if (c.tag == nullptr) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(lines[0].tag, c.tag);
    // rfind with position 0 matches at the start only, which makes this a prefix test; the rest of
    // the line is left open.
    EXPECT_EQ(lines[0].text.rfind("@ Native Error 9 : ", 0), 0u) << lines[0].text;
  }

  zent_test::LogCapture log;
  EXPECT_EQ(PageInstanceManager::FindPageDoc(5), nullptr);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prio, ANDROID_LOG_DEBUG);
  EXPECT_EQ(lines[0].text, "FindPageDoc - Can't find the handle[5]");
}

// A container-like object: its release lets go of a child by handle, inside the
// registry's callback.
Fake g_parent, g_child;
int g_childHandle = 0;
// Releasing the parent re-enters this function for the child before the parent's own handle is
// dropped. For an object without a handle the lookup gives -1, which Unregister has to tolerate.
void ReleaseWithChild(Zent::ObjectBase* o) {
  Record("object", o);
  if (o == Obj(g_parent)) ObjectInstanceManager::Release(g_childHandle);
  ObjectInstanceManager::Unregister(ObjectInstanceManager::FindObjectHandle(o));
}

// Order of the nested calls: parent to 0, callback, child to 0 by handle, callback, child's handle
// dropped, parent's handle dropped. The same thread enters the registry again while its callback
// runs, so a mutex that cannot be re-entered would hang here.
TEST(InstanceManagers, CallbacksMayCallBackIntoTheirRegistry) {
  ObjectInstanceManager::SetCallback(ReleaseWithChild);
  ObjectInstanceManager::Register(Obj(g_parent));
  g_childHandle = ObjectInstanceManager::Register(Obj(g_child));
  ObjectInstanceManager::Bind(Obj(g_parent));
  ObjectInstanceManager::Bind(Obj(g_child));
  EXPECT_TRUE(ObjectInstanceManager::Release(Obj(g_parent), true));
  EXPECT_EQ(CountOf("object", &g_parent), 1);
  EXPECT_EQ(CountOf("object", &g_child), 1);
  EXPECT_EQ(ObjectInstanceManager::FindObjectBase(g_childHandle), nullptr);
  EXPECT_EQ(ObjectInstanceManager::Count(), 0);
}

// Clear may meet the child first or find that the parent's callback has already released it;
// either way there must be one callback for it. The parent has no handle here, and other has a
// count of 2 that Clear ignores.
TEST(InstanceManagers, ClearReleasesEveryoneOnceEvenWhenCallbacksReleaseOthers) {
  ObjectInstanceManager::SetCallback(ReleaseWithChild);
  g_childHandle = ObjectInstanceManager::Register(Obj(g_child));
  Fake other;
  ObjectInstanceManager::Bind(Obj(g_parent));
  ObjectInstanceManager::Bind(Obj(g_child));
  ObjectInstanceManager::Bind(Obj(other));
  ObjectInstanceManager::Bind(Obj(other));
  ObjectInstanceManager::Clear();
  EXPECT_EQ(CountOf("object", &g_parent), 1);
  EXPECT_EQ(CountOf("object", &g_child), 1);
  EXPECT_EQ(CountOf("object", &other), 1);
  EXPECT_EQ(ObjectInstanceManager::Count(), 0);
}

// shared starts with one reference, and 8 threads add and take 2000 each: 16000 up, 16000 down, 1
// left. Without that first reference a release could reach 0 in the middle. Each own entry climbs
// to 2000 and falls to 0 once.
TEST(InstanceManagersThreads, CountsStayExactUnderConcurrentBindAndRelease) {
  ObjectInstanceManager::SetCallback(ObjectReleased);
  constexpr int kThreads = 8, kRounds = 2000;
  Fake shared;
  std::vector<Fake> own(kThreads);
  ObjectInstanceManager::Bind(Obj(shared));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t]() {
      for (int i = 0; i < kRounds; ++i) {
        ObjectInstanceManager::Bind(Obj(shared));
        ObjectInstanceManager::Bind(Obj(own[t]));
        ObjectInstanceManager::Release(Obj(shared), true);
      }
      for (int i = 0; i < kRounds; ++i) ObjectInstanceManager::Release(Obj(own[t]), true);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(CountOf("object", &shared), 0);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(CountOf("object", &own[t]), 1);
  EXPECT_TRUE(ObjectInstanceManager::Release(Obj(shared), true));
  EXPECT_EQ(CountOf("object", &shared), 1);
  EXPECT_EQ(ObjectInstanceManager::Count(), 0);
}

// 4000 registrations with 4000 different results, the smallest 1 and the largest 4000, leave no
// room for a gap or a duplicate.
TEST(InstanceManagersThreads, ConcurrentRegistrationsGetDistinctHandles) {
  constexpr int kThreads = 8, kEach = 500;
  std::vector<Fake> fakes(kThreads * kEach);
  std::vector<int> handles(fakes.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t]() {
      // Thread t fills slots t * 500 to t * 500 + 499, so the vectors need no lock.
      for (int i = t * kEach; i < (t + 1) * kEach; ++i) {
        handles[i] = PageInstanceManager::Register(Page(fakes[i]));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<int> distinct(handles.begin(), handles.end());
  EXPECT_EQ(distinct.size(), fakes.size());
  EXPECT_EQ(*distinct.begin(), 1);
  EXPECT_EQ(*distinct.rbegin(), static_cast<int>(fakes.size()));
  for (size_t i = 0; i < fakes.size(); ++i) {
    EXPECT_EQ(PageInstanceManager::FindPageDoc(handles[i]), Page(fakes[i]));
  }
}

// The lock belongs to the registry, not to the thread that set it: the other thread's release is
// queued, and the callback runs later on the thread that unlocks.
TEST(InstanceManagersThreads, LockOnOneThreadDefersReleasesOfAnother) {
  ObjectInstanceManager::SetCallback(ObjectReleased);
  Fake a;
  ObjectInstanceManager::Bind(Obj(a));
  ObjectInstanceManager::Lock();
  std::thread other([&]() { ObjectInstanceManager::Release(Obj(a), true); });
  other.join();
  EXPECT_FALSE(ObjectInstanceManager::IsExist(Obj(a)));
  EXPECT_EQ(CountOf("object", &a), 0);
  ObjectInstanceManager::Unlock();
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].thread, std::this_thread::get_id());
}

std::atomic<bool> g_inCallback{false};
std::atomic<bool> g_callbackDone{false};
// Reports that it has begun, stays 100 ms, then reports that it is done; the gap gives the test
// time to call in from outside.
void SlowRelease(Zent::ObjectBase*) {
  g_inCallback = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  g_callbackDone = true;
}

TEST(InstanceManagersThreads, CallbacksRunUnderTheRegistryMutex) {
  ObjectInstanceManager::SetCallback(SlowRelease);
  Fake a;
  ObjectInstanceManager::Bind(Obj(a));
  std::thread releaser([&]() { ObjectInstanceManager::Release(Obj(a), true); });
  while (!g_inCallback) std::this_thread::yield();
  // Any operation of the registry waits until the callback is done.
  ObjectInstanceManager::Count();
  // Count() was called after the callback had begun. If it did not wait for the mutex, it would
  // return within the 100 ms and the flag would still be false.
  EXPECT_TRUE(g_callbackDone);
  releaser.join();
}

// Trees of page, layers and objects released from several threads at once: each
// release takes the registries in the order page, layer, object.
struct Tree {
  Fake page;
  Fake layers[2];
  Fake objects[2][3];
};
// Set before the threads start and left unchanged while they run, so the callbacks read it without
// a lock. The vector must not grow meanwhile, as the registries hold addresses into it.
std::vector<Tree>* g_trees = nullptr;

Tree* TreeOfPage(const void* page) {
  for (Tree& t : *g_trees) {
    if (&t.page == page) return &t;
  }
  return nullptr;
}

void TreePageReleased(Zent::PageDoc* page) {
  Record("page", page);
  Tree* tree = TreeOfPage(page);
  for (Fake& layer : tree->layers) LayerInstanceManager::Release(Layer(layer));
}

void TreeLayerReleased(Zent::LayerDoc* layer) {
  Record("layer", layer);
  for (Tree& t : *g_trees) {
    for (int l = 0; l < 2; ++l) {
      if (Layer(t.layers[l]) != layer) continue;
      // The lock is a switch shared by all threads. Layer callbacks run under the layer registry's
      // mutex, so two of them cannot overlap and one's unlock cannot end the other's deferral.
      ObjectInstanceManager::Lock();
      for (Fake& o : t.objects[l]) ObjectInstanceManager::Release(Obj(o), true);
      ObjectInstanceManager::Unlock();
    }
  }
}

// 300 trees give 300 pages, 600 layers and 1800 objects, with a single callback expected for each.
// Mutexes taken in conflicting orders would show as a hang and not as a failed check.
TEST(InstanceManagersThreads, NestedReleasesAcrossThreadsFinishAndReleaseOnce) {
  PageInstanceManager::SetCallback(TreePageReleased);
  LayerInstanceManager::SetCallback(TreeLayerReleased);
  ObjectInstanceManager::SetCallback(ObjectReleased);
  constexpr int kThreads = 6, kTreesEach = 50;
  std::vector<Tree> trees(kThreads * kTreesEach);
  g_trees = &trees;
  for (Tree& t : trees) {
    PageInstanceManager::Bind(Page(t.page));
    for (int l = 0; l < 2; ++l) {
      LayerInstanceManager::Bind(Layer(t.layers[l]));
      for (Fake& o : t.objects[l]) ObjectInstanceManager::Bind(Obj(o));
    }
  }
  std::atomic<bool> stop{false};
  // Meanwhile another thread works the inner registries directly.
  std::thread noise([&]() {
    Fake loose;
    while (!stop) {
      ObjectInstanceManager::Bind(Obj(loose));
      ObjectInstanceManager::Count();
      // With the flag off, loose stays registered at count 0, so it brings no callback of its own
      // into the events.
      ObjectInstanceManager::Release(Obj(loose), false);
      LayerInstanceManager::IsExist(Layer(loose));
    }
  });
  std::vector<std::thread> threads;
  for (int th = 0; th < kThreads; ++th) {
    threads.emplace_back([&, th]() {
      for (int i = th * kTreesEach; i < (th + 1) * kTreesEach; ++i) {
        PageInstanceManager::Release(Page(trees[i].page));
      }
    });
  }
  for (auto& th : threads) th.join();
  stop = true;
  noise.join();
  for (Tree& t : trees) {
    EXPECT_EQ(CountOf("page", &t.page), 1);
    for (int l = 0; l < 2; ++l) {
      EXPECT_EQ(CountOf("layer", &t.layers[l]), 1);
      for (Fake& o : t.objects[l]) EXPECT_EQ(CountOf("object", &o), 1);
    }
  }
  g_trees = nullptr;
}

}  // namespace
