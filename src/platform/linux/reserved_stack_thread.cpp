#include "platform/reserved_stack_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <string>

namespace kavrin::platform {
namespace {

struct ThreadWork {
  const std::function<void()>* work;
  std::string name;
  std::exception_ptr failure;
};

void* run(void* data) {
  auto* thread_work = static_cast<ThreadWork*>(data);
  pthread_setname_np(pthread_self(), thread_work->name.c_str());
  // An exception must not leave the thread's start routine: it ends the process.
  try {
    (*thread_work->work)();
  } catch (...) {
    thread_work->failure = std::current_exception();
  }
  return nullptr;
}

std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

Result<void> run_on_reserved_stack(std::string_view name, std::size_t stack_reservation,
                                   const std::function<void()>& work) {
  // Linux keeps 15 bytes of a thread's name; a longer one is refused there.
  ThreadWork thread_work{&work, std::string(name.substr(0, 15)), nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // A reservation: the pages are mapped as the stack grows, not at once.
  int code = pthread_attr_setstacksize(&attributes, stack_reservation);
  pthread_t thread{};
  if (code == 0) code = pthread_create(&thread, &attributes, run, &thread_work);
  pthread_attr_destroy(&attributes);
  if (code != 0) return fail(os_error(code));
  pthread_join(thread, nullptr);
  if (thread_work.failure) std::rethrow_exception(thread_work.failure);
  return {};
}

}  // namespace kavrin::platform
