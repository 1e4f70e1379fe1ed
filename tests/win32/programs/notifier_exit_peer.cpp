// Shows a toast through the process's notifier, then ends the process the
// way every orderly end of the program does (exit_process). Exit code 3 when
// the notification area took no icon.
#include <windows.h>

#include <cstdio>

#include "platform/notifier.hpp"
#include "platform/process.hpp"

int main() {
  auto shown = kavrin::platform::make_toast_notifier()->show(
      "app.kavrin.desktop",
      "<toast><visual><binding template=\"ToastGeneric\"><text id=\"1\">Paid</text>"
      "<text id=\"2\"></text><text id=\"3\">Invoice 12</text></binding></visual></toast>");
  if (!shown) {
    std::fprintf(stderr, "%s\n", shown.error().c_str());
    return 3;
  }
  kavrin::platform::exit_process(0);
}
