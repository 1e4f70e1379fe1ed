// Grants a command to local pages in the window "main", for test plug-ins
// whose commands the compiled-in access table does not know.
#pragma once

#include <memory>
#include <string>

#include "base/window_pattern.hpp"
#include "context/app_context.hpp"
#include "context/grant_table.hpp"

namespace kavrin::testing {

inline void grant_to_local_main(AppContext& context, std::string command) {
  GrantList grant{std::make_shared<Grant>(
      Grant{std::nullopt, {*compile_window_pattern("main")}, {}, LocalContext{}})};
  (void)insert_grant(context.grant_table, std::move(command), std::move(grant));
}

}  // namespace kavrin::testing
