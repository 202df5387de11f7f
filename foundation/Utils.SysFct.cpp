/*
 * Keeps one process-wide list of hook objects and passes events along it. A hook enters the list
 * when constructed and leaves it when destroyed, and FHooked mirrors whether it is in there. An
 * event starts at the newest hook of its kind for the calling thread, and each HookProc looks up
 * the next older one itself after its handler has run.
 */
#include "foundation/Utils.SysFct.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/ErrorLog.h"

namespace {

// All installed hooks, oldest first. Guarded by the mutex; handlers run without it held, so a
// handler may hook or unhook.
struct HookRegistry {
  std::mutex mutex;
  std::vector<TWinHook*> hooks;
};

HookRegistry& Registry() {
  static HookRegistry registry;
  return registry;
}

// The hook installed before `hook` in the same chain, or nullptr.
TWinHook* NextOlder(const TWinHook* hook, int32_t id_hook, uint32_t thread) {
  HookRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  auto it = hook ? std::find(registry.hooks.rbegin(), registry.hooks.rend(), hook) : registry.hooks.rbegin();
  if (hook) {
    // A hook that unhooked itself in its own handler is no longer found here, so the event ends
    // with it and older hooks do not see it.
    if (it == registry.hooks.rend()) return nullptr;
    ++it;
  }
  for (; it != registry.hooks.rend(); ++it) {
    if ((*it)->IDHook() == id_hook && (*it)->ThreadID() == thread) return *it;
  }
  return nullptr;
}

}  // namespace

uint32_t TWinHook::CurrentThreadID() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

// Thread 0 becomes the calling thread only when the module is 0 too; with a module given, the
// number is stored as it is.
TWinHook::TWinHook(int32_t iIDHook, THookEvent Event, uint32_t hModule, uint32_t dwThreadId)
    : FIDHook(iIDHook),
      FOnHook(std::move(Event)),
      FThreadID(hModule == 0 && dwThreadId == 0 ? CurrentThreadID() : dwThreadId),
      FModule(hModule) {
  Hook();
}

TWinHook::~TWinHook() {
  FOnHook = nullptr;
  UnHook();
}

bool TWinHook::Hook() {
  if (!FHooked) {
    HookRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // NextOlder searches from the back, so the last element is the head of its chain; hooking
    // again after UnHook makes a hook the newest.
    registry.hooks.push_back(this);
    FHooked = true;
  }
  return FHooked;
}

bool TWinHook::UnHook() {
  if (FHooked) {
    HookRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    std::erase(registry.hooks, this);
    FHooked = false;
  }
  return !FHooked;
}

intptr_t TWinHook::HookProc(int32_t nCode, intptr_t wPar, intptr_t lPar) {
  if (FOnHook) {
    THookAction action = haContinue;
    intptr_t result = 0;
    try {
      result = FOnHook(*this, nCode, wPar, lPar, action);
    } catch (...) {
      // A failing handler must not break the chain or the event loop.
      LogDroppedException("TWinHook::HookProc");
      // The handler may have set haStopChain before it raised, so the action is put back.
      action = haContinue;
      result = 0;
    }
    if (action == haStopChain) return result;
  }
  TWinHook* next = NextOlder(this, FIDHook, FThreadID);
  return next ? next->HookProc(nCode, wPar, lPar) : 0;
}

intptr_t TWinHook::CallHookChain(int32_t id_hook, int32_t nCode, intptr_t wPar, intptr_t lPar) {
  TWinHook* newest = NextOlder(nullptr, id_hook, CurrentThreadID());
  return newest ? newest->HookProc(nCode, wPar, lPar) : 0;
}
