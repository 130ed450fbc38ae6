#include <pthread.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "compile/compile.h"

namespace quarvel::doc {
namespace {

// Runs f on a thread whose stack is small, so that work which recursed once
// per nesting level would overflow it.
void OnSmallStack(const std::function<void()>& f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t t;
  auto body = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// Parts nest as deep as a module declares them; a document that follows a
// deep module is built, checked and freed without a call per level.
TEST(Build, DeepPartsUseNoRecursion) {
  constexpr int kDepth = 4000;
  std::string module = "module \"deep\"\n kind deep\n  field title text role title\n";
  std::string document = "deep \"d\"\n title \"Deep\"\n";
  for (int i = 1; i <= kDepth; ++i) {
    module += std::string(i + 1, ' ') + "part p" + std::to_string(i) + "\n";
    document += std::string(i, ' ') + "p" + std::to_string(i) + " x\n";
  }
  OnSmallStack([&] {
    compile::Result r = compile::Compile({{"deep-module.qvl", module}, {"deep.qvl", document}});
    EXPECT_TRUE(r.Diagnostics.empty());
    ASSERT_EQ(r.Set.Docs.size(), 1u);
    int levels = 0;
    for (const Entry* e = &r.Set.Docs[0].Root; !e->Children().empty(); e = &e->Children().back()) ++levels;
    EXPECT_EQ(levels, kDepth);
  });
}

}  // namespace
}  // namespace quarvel::doc
