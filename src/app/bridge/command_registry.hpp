#pragma once
// The application's commands by name, as the program registers them. The
// bridge offers each call that is not one of its own to `dispatch`.

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "app/bridge/invocation.hpp"
#include "base/result.hpp"

namespace pluv::app {

// A command's work: runs on a worker of the app's task runtime (it may
// block there for seconds) and answers the value the page's call resolves
// with, or the text it rejects with.
using CommandBody = std::function<Result<nlohmann::json, std::string>(const Invocation&)>;

class CommandRegistry {
 public:
  // Names are matched exactly: no trimming, no case folding. A name that is
  // already registered keeps its first body.
  void add(std::string name, CommandBody body);

  // Takes a registered command by moving the call into a task on the app's
  // runtime, which answers the page once the body has finished, failed or
  // thrown; the event-loop thread never waits for it. Any other name is left
  // alone and answered false.
  bool dispatch(Invocation& call) const;

 private:
  std::map<std::string, CommandBody, std::less<>> bodies_;
};

}  // namespace pluv::app
