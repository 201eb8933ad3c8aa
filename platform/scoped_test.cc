#include "platform/scoped.h"

#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace {

// The handles freed so far, in order.
std::vector<int*> freed;

void Free_Recorded(int* handle) { freed.push_back(handle); }

using ScopedInt = ScopedHandle<int, Free_Recorded>;

}  // namespace

// A holder frees each handle it holds exactly once, when it is replaced or
// goes out of scope, and never a handle it has given up.
TEST(ScopedHandle, FreesEachHeldHandleOnceAndNoReleasedOne) {
  int a = 1, b = 2, c = 3;
  struct Case {
    const char* name;
    void (*steps)(int* a, int* b, int* c);
    std::vector<int> freed;  // the values of the freed handles, in order
  } cases[] = {
      {"scope end", [](int* a, int*, int*) { ScopedInt h(a); }, {1}},
      {"empty", [](int*, int*, int*) { ScopedInt h; }, {}},
      {"reset",
       [](int* a, int* b, int*) {
         ScopedInt h(a);
         h.reset(b);
         EXPECT_EQ(h.get(), b);
       },
       {1, 2}},
      {"release",
       [](int* a, int*, int*) {
         ScopedInt h(a);
         EXPECT_EQ(h.release(), a);
         EXPECT_FALSE(h);
       },
       {}},
      {"out frees first",
       [](int* a, int* b, int*) {
         ScopedInt h(a);
         *h.out() = b;
       },
       {1, 2}},
      {"move",
       [](int* a, int* b, int*) {
         ScopedInt from(a);
         ScopedInt to(b);
         to = std::move(from);
         EXPECT_EQ(from.get(), nullptr);
         ScopedInt last(std::move(to));
         EXPECT_EQ(last.get(), a);
       },
       {2, 1}},
      {"reset to empty",
       [](int* a, int*, int* c) {
         ScopedInt h(a);
         h.reset();
         h.reset(c);
       },
       {1, 3}},
  };
  for (const auto& k : cases) {
    freed.clear();
    k.steps(&a, &b, &c);
    std::vector<int> values;
    for (int* p : freed) values.push_back(*p);
    EXPECT_EQ(values, k.freed) << k.name;
  }
}
