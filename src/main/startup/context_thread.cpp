/*
 * Runs a `ContextBuilder` on its own pthread, sized by `context_thread_stack_size`, and waits for
 * it to finish. The `Work` block lives on the caller's stack and is shared with that thread. The
 * join ends the thread before `result` is read, so the block is never touched after the call
 * returns. An exception thrown by the builder is printed to stderr and leaves the result empty.
 * Only a failure to set up or start the thread gives an error.
 */
#include "main/startup/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace kavrin {
namespace {

struct Work {
  const ContextBuilder* build;
  AssetTable assets;
  std::optional<AppContext> result;
};

void* run(void* data) {
  auto* work = static_cast<Work*>(data);
  // Linux keeps 15 bytes of a thread's name; the rest is cut off there.
  std::string name(context_thread_name.substr(0, 15));
  pthread_setname_np(pthread_self(), name.c_str());
  try {
    // Any exception leaves `result` empty, which the caller receives as a successful nullopt.
    work->result = (*work->build)(std::move(work->assets));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", std::string(context_thread_name).c_str(),
                 error.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' failed\n", std::string(context_thread_name).c_str());
  }
  return nullptr;
}

std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

Result<std::optional<AppContext>> build_context_on_thread(const ContextBuilder& build,
                                                          AssetTable assets) {
  Work work{&build, std::move(assets), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // A reservation: the pages are mapped as the stack grows, not at once.
  int code = pthread_attr_setstacksize(&attributes, context_thread_stack_size);
  pthread_t thread{};
  // If the stack size is refused, the thread is never started and that error code is returned.
  if (code == 0) code = pthread_create(&thread, &attributes, run, &work);
  pthread_attr_destroy(&attributes);
  if (code != 0) return fail(os_error(code));
  // Joining is what lets `work` on this stack outlive the thread's use of it.
  pthread_join(thread, nullptr);
  return std::move(work.result);
}

}  // namespace kavrin
