/*
 * Registers handlers for one hook kind, fires events through the static chain call and checks who
 * ran and what came back. A hook object joins the chain on construction, newest first, and leaves
 * it on UnHook or at the end of its scope. The chain is shared state, so declaration order and
 * scopes decide each result.
 */
#include "foundation/Utils.SysFct.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int32_t kMouseHook = 7;

}  // namespace

TEST(TWinHook, ContinuingHandlerPassesEveryEventDownTheChain) {
  std::string seen;
  TWinHook older(kMouseHook, [&](TWinHook&, int32_t code, intptr_t, intptr_t, THookAction&) -> intptr_t {
    seen += "older" + std::to_string(code) + " ";
    return 0;
  });
  TWinHook newer(kMouseHook, [&](TWinHook&, int32_t code, intptr_t, intptr_t, THookAction&) -> intptr_t {
    seen += "newer" + std::to_string(code) + " ";
    return 99;  // ignored: the action stays haContinue
  });
  // Newest of the three, yet its kind is 8, so events of kind 7 pass it by.
  TWinHook other_kind(kMouseHook + 1, [&](TWinHook&, int32_t, intptr_t, intptr_t, THookAction&) -> intptr_t {
    seen += "other ";
    return 0;
  });
  EXPECT_EQ(TWinHook::CallHookChain(kMouseHook, 1, 0, 0), 0);
  EXPECT_EQ(TWinHook::CallHookChain(kMouseHook, 2, 0, 0), 0);
  EXPECT_EQ(seen, "newer1 older1 newer2 older2 ");
}

TEST(TWinHook, StopAndFailure) {
  int older_calls = 0;
  TWinHook older(kMouseHook, [&](TWinHook&, int32_t, intptr_t, intptr_t, THookAction&) -> intptr_t {
    ++older_calls;
    return 5;
  });
  // Replaces the handler before any event; the result 5 counts because this one stops the chain.
  older.SetOnHook([&](TWinHook&, int32_t, intptr_t, intptr_t, THookAction& action) -> intptr_t {
    ++older_calls;
    action = haStopChain;
    return 5;
  });
  {
    TWinHook stopper(kMouseHook, [](TWinHook&, int32_t, intptr_t w, intptr_t l, THookAction& action) -> intptr_t {
      action = haStopChain;
      return w + l;
    });
    EXPECT_EQ(TWinHook::CallHookChain(kMouseHook, 0, 20, 22), 42);
    EXPECT_EQ(older_calls, 0);
    EXPECT_TRUE(stopper.UnHook());
    EXPECT_FALSE(stopper.IsHooked());
    EXPECT_EQ(TWinHook::CallHookChain(kMouseHook, 0, 20, 22), 5);
    EXPECT_TRUE(stopper.Hook());
  }
  // A raising handler counts as continue with result 0; the chain goes on.
  TWinHook thrower(kMouseHook, [](TWinHook&, int32_t, intptr_t, intptr_t, THookAction& action) -> intptr_t {
    action = haStopChain;
    throw std::runtime_error("handler failed");
  });
  // Second call of older: the scope's end removed stopper, although it was hooked again.
  EXPECT_EQ(TWinHook::CallHookChain(kMouseHook, 0, 0, 0), 5);
  EXPECT_EQ(older_calls, 2);
  EXPECT_EQ(thrower.ThreadID(), TWinHook::CurrentThreadID());
}
