#pragma once
// Answers the web view's requests to the app's own scheme from the
// embedded assets, on the event-loop thread, while the web view waits.

#include <webkit2/webkit2.h>

#include <memory>

#include "assets/asset_server.hpp"

namespace pluv::platform {

class SchemeResponder {
 public:
  explicit SchemeResponder(std::shared_ptr<const assets::AssetServer> assets) : assets_(std::move(assets)) {}

  // Makes this responder answer every request to `scheme` in `context`. It
  // must outlive the context.
  void register_on(WebKitWebContext* context, const char* scheme);

  void answer(WebKitURISchemeRequest* request) const;

 private:
  std::shared_ptr<const assets::AssetServer> assets_;
};

}  // namespace pluv::platform
