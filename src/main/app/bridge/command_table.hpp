// A plug-in's commands as data: each word, the function that answers it, and
// the thread that function runs on. Looking a word up and handing a command to
// a worker are written here once, for the core families and the plug-ins.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "main/app/bridge/plugin.hpp"

namespace kavrin {

// A worker command runs as a task of its family's workers, so that slow work
// holds up neither the bridge nor the event loop.
enum class CommandThread { caller, worker };

// `Context` is what the family's commands work with; a worker command's task
// keeps a copy of its own.
template <class Context>
struct Command {
  std::string_view word;
  void (*run)(const Context& context, const Invocation& invocation);
  CommandThread thread = CommandThread::caller;
};

template <class Context>
using CommandTable = std::span<const Command<Context>>;

// Takes a task to run on a worker.
using TaskSpawner = std::function<void(std::function<void()> task)>;

// The entry of `word`, or null: the family does not have the word, and the
// bridge answers "Command <word> not found".
template <class Context>
const Command<Context>* find_command(CommandTable<Context> table, std::string_view word) {
  for (const Command<Context>& command : table)
    if (command.word == word) return &command;
  return nullptr;
}

// The words of `table` in its order. Each needs its allow- and deny-
// permission in the context's permission tables.
template <class Context>
std::vector<std::string_view> command_words(CommandTable<Context> table) {
  std::vector<std::string_view> words;
  for (const Command<Context>& command : table) words.push_back(command.word);
  return words;
}

// Runs `command` on its thread: here, or as a task handed to `spawn`.
template <class Context, class Spawn>
void run_command(const Command<Context>& command, const Context& context, Invocation invocation,
                 const Spawn& spawn) {
  if (command.thread == CommandThread::caller) return command.run(context, invocation);
  spawn([run = command.run, context, invocation = std::move(invocation)] {
    run(context, invocation);
  });
}

// Resolves with the value (null for none) or rejects with the error's text.
template <class T>
void answer_result(const Invocation& invocation, Result<T> result) {
  if (!result) return invocation.reject(result.error());
  if constexpr (std::is_void_v<T>)
    invocation.resolve(nlohmann::json(nullptr));
  else if constexpr (std::is_same_v<T, nlohmann::ordered_json>)
    invocation.resolve(*result);
  else
    invocation.resolve(nlohmann::json(std::move(result).value()));
}

// Answers `word` from `table`: false when the table does not have it. `spawn`
// is needed only when the table has worker commands.
template <class Context>
bool dispatch_command(CommandTable<Context> table, std::string_view word, const Context& context,
                      Invocation invocation, const TaskSpawner& spawn = {}) {
  const Command<Context>* command = find_command(table, word);
  if (!command) return false;
  run_command(*command, context, std::move(invocation), spawn);
  return true;
}

// The handler of a family whose context is fixed when the handler is made.
template <class Context>
CommandHandler table_command_handler(std::type_identity_t<CommandTable<Context>> table,
                                     Context context, TaskSpawner spawn = {}) {
  return [table, context = std::move(context), spawn = std::move(spawn)](std::string_view word,
                                                                         Invocation invocation) {
    return dispatch_command(table, word, context, std::move(invocation), spawn);
  };
}

}  // namespace kavrin
