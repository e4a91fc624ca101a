#include "platform/gtk/app_instance.hpp"

#include <glib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/config.hpp"
#include "base/panic.hpp"

namespace pluv::platform {

namespace {

using app::instance::FolderLock;
using app::instance::PresentAnswer;
using app::instance::SecondStartStep;

// How long a second start keeps looking while the running app is on its
// way onto the bus or off it (see second_start_step), and how often.
constexpr gint64 kLookAgainForUs = 10 * G_TIME_SPAN_SECOND;
constexpr gulong kLookIntervalUs = 50000;

}  // namespace

Result<std::unique_ptr<AppInstance>, std::string> AppInstance::claim(const std::string& folder) {
  const gint64 deadline = g_get_monotonic_time() + kLookAgainForUs;
  // Made at the first ask only: a first start, the usual one, asks nobody.
  std::optional<Result<GRef<GDBusConnection>, std::string>> asking;
  for (;;) {
    auto attempt = FolderLock::try_take(folder);
    if (!attempt.ok()) return Err{std::move(attempt).error()};
    if (auto* lock = std::get_if<FolderLock>(&attempt.value())) {
      // Without a bus the app runs all the same; a later start then says
      // that it cannot bring this window forward.
      std::unique_ptr<BusPresence> presence;
      if (auto bus = connect_session_bus(); bus.ok()) {
        auto offered = BusPresence::offer(std::move(bus).value(),
                                          app::instance::bus_address(config::kIdentifier, lock->identity()));
        if (offered.ok()) {
          presence = std::move(offered).value();
        } else {
          // Another process has the name: a later start would get its
          // answer and end as if this window had come forward.
          std::fprintf(stderr,
                       "%s: cannot answer on the session bus for the data folder %s (%s); a later start "
                       "on it cannot bring this window forward\n",
                       std::string(config::kProductName).c_str(), folder.c_str(), offered.error().c_str());
        }
      }
      return std::make_unique<AppInstance>(std::move(*lock), std::move(presence));
    }

    const auto& held = std::get<FolderLock::Held>(attempt.value());
    if (!asking) asking.emplace(connect_session_bus());
    const PresentAnswer answer =
        asking->ok()
            ? ask_to_present(asking->value().get(), app::instance::bus_address(config::kIdentifier, held.identity))
            : PresentAnswer{PresentAnswer::Kind::NoBus, asking->error()};
    const SecondStartStep step =
        app::instance::second_start_step(answer, g_get_monotonic_time() < deadline, folder, held.holder_pid);
    if (step.kind == SecondStartStep::Kind::End) {
      if (!step.message.empty()) std::fprintf(stderr, "%s\n", step.message.c_str());
      end_process(step.exit_code);
    }
    g_usleep(kLookIntervalUs);
  }
}

void AppInstance::on_activate(std::function<void()> fn) {
  if (bus_) bus_->on_activate(std::move(fn));
}

}  // namespace pluv::platform
