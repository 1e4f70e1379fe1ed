/*
 * Runs a piece of work to its end on a new thread whose stack reservation the caller chooses,
 * blocking the caller meanwhile. The thread is named where the system has SetThreadDescription. An
 * exception thrown by the work is caught on that thread and rethrown on the caller's.
 */
#include "platform/reserved_stack_thread.hpp"

#include <windows.h>

#include <exception>

#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace kavrin::platform {
namespace {

// Lives on the caller's stack frame, which outlasts the thread because run_on_reserved_stack waits
// for it to end.
struct ThreadWork {
  const std::function<void()>* work;
  std::wstring name;
  std::exception_ptr failure;
};

using SetThreadDescriptionFunction = HRESULT WINAPI(HANDLE thread, PCWSTR description);

// Windows 10 1607 and later; older systems keep the thread unnamed.
void name_current_thread(const std::wstring& name) {
  // Looked up once per process; null where the function is missing.
  static auto* const function =
      win32::system_function<SetThreadDescriptionFunction>(L"kernel32.dll", "SetThreadDescription");
  if (function) function(GetCurrentThread(), name.c_str());
}

DWORD WINAPI run(void* data) {
  auto* work = static_cast<ThreadWork*>(data);
  name_current_thread(work->name);
  // An exception must not unwind through the system's thread start.
  try {
    (*work->work)();
  } catch (...) {
    work->failure = std::current_exception();
  }
  return 0;
}

}  // namespace

Result<void> run_on_reserved_stack(std::string_view name, std::size_t stack_reservation,
                                   const std::function<void()>& work) {
  ThreadWork thread_work{&work, win32::widen(name), nullptr};
  // The size reserves address space only; zero takes the executable's default reservation.
  HANDLE thread = CreateThread(nullptr, stack_reservation, run, &thread_work,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return fail(win32::system_error_text(GetLastError()));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  // Rethrown only after the thread has ended and its handle is closed.
  if (thread_work.failure) std::rethrow_exception(thread_work.failure);
  return {};
}

}  // namespace kavrin::platform
