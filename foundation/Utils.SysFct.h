// An object-oriented hook: a handler placed at the head of a chain of hooks of one kind on one
// thread. Events of that kind are fed into the chain with TWinHook::CallHookChain; each hook's
// handler sees them first and either stops the chain or passes them on to the hooks installed
// before it. No machine code is generated: the chain is ours. Nothing in the program installs a
// hook or feeds a chain: its windows take their events from Qt.
#pragma once

#include <cstdint>
#include <functional>

enum THookAction : uint8_t { haContinue, haStopChain };

class TWinHook;
// Returns the hook's result; sets `Action` to haStopChain to keep the event from older hooks.
using THookEvent =
    std::function<intptr_t(TWinHook& Sender, int32_t nCode, intptr_t wPar, intptr_t lPar, THookAction& Action)>;

class TWinHook {
 public:
  // Stores the values (the calling thread when neither module nor thread is given) and hooks.
  TWinHook(int32_t iIDHook, THookEvent Event, uint32_t hModule = 0, uint32_t dwThreadId = 0);
  TWinHook(const TWinHook&) = delete;
  TWinHook& operator=(const TWinHook&) = delete;
  ~TWinHook();  // clears the handler and unhooks

  // Installs the hook at the head of its chain when not hooked yet; returns IsHooked().
  bool Hook();
  // Removes it; true when it is no longer hooked.
  bool UnHook();

  [[nodiscard]] int32_t IDHook() const { return FIDHook; }
  [[nodiscard]] bool IsHooked() const { return FHooked; }
  [[nodiscard]] uint32_t Module() const { return FModule; }
  [[nodiscard]] uint32_t ThreadID() const { return FThreadID; }
  [[nodiscard]] const THookEvent& OnHook() const { return FOnHook; }
  void SetOnHook(THookEvent event) { FOnHook = std::move(event); }

  // Runs the chain of `id_hook` on the calling thread, newest hook first. A hook whose handler
  // raises counts as haContinue with result 0. Returns the result of the hook that stopped the
  // chain, or 0 when every hook passed the event on.
  static intptr_t CallHookChain(int32_t id_hook, int32_t nCode, intptr_t wPar, intptr_t lPar);
  // The id of the calling thread as hooks store it.
  [[nodiscard]] static uint32_t CurrentThreadID();

 private:
  // Calls this hook's handler, then the next older hook unless stopped.
  intptr_t HookProc(int32_t nCode, intptr_t wPar, intptr_t lPar);

  const int32_t FIDHook;
  THookEvent FOnHook;
  bool FHooked = false;
  const uint32_t FThreadID;
  const uint32_t FModule;
};
