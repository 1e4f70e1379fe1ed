// The application's window factory over the platform's native windows: creates
// the windows of the context with their web views and serves the window and
// web-view command families.
#pragma once

#include <memory>

#include "main/app/window_factory.hpp"
#include "platform/window_platform.hpp"

namespace kavrin {

// `platform` null: the backend of this build.
std::shared_ptr<WindowFactory> make_native_window_factory(
    std::unique_ptr<platform::WindowPlatform> platform = nullptr);

}  // namespace kavrin
