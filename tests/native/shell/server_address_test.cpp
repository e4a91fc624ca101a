#include <gtest/gtest.h>

#include <string>

#include "app/web/server_address.hpp"

namespace {

struct AddressCase {
  const char* base_url;
  const char* server;  // "scheme://host path", or "" when the address names no server
};

std::string reading(std::string_view base_url) {
  auto server = pluv::app::parse_server_address(base_url);
  if (!server) return "";
  return server.value().scheme + "://" + server.value().host + " " + server.value().path;
}

class ServerAddressReading : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressReading, NamesOneHostPlainlyOrNone) {
  EXPECT_EQ(reading(GetParam().base_url), GetParam().server) << GetParam().base_url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServerAddressReading,
    ::testing::Values(AddressCase{"https://127.0.0.1:8443", "https://127.0.0.1 "},
                      AddressCase{"https://api.example.com/base/path/", "https://api.example.com /base/path"},
                      AddressCase{"https://api.example.com//", "https://api.example.com "},
                      AddressCase{"HTTP://Api.Example.COM/Base", "http://api.example.com /Base"},
                      AddressCase{"https://[::1]:8443/", "https://[::1] "},
                      // The page's own origin, or no http(s) server.
                      AddressCase{"", ""}, AddressCase{"/api", ""}, AddressCase{"127.0.0.1:8443", ""},
                      AddressCase{"wss://127.0.0.1/socket", ""}, AddressCase{"file:///etc", ""},
                      AddressCase{"https://", ""}, AddressCase{"https://:8443", ""}, AddressCase{"https://[::1", ""},
                      // A user name in front hides the host that is named.
                      AddressCase{"https://127.0.0.1@evil.example/", ""},
                      AddressCase{"https://127.0.0.1:8443@evil.example/", ""},
                      // One host only, named plainly.
                      AddressCase{"https://*", ""}, AddressCase{"https://*.example.com", ""},
                      AddressCase{"https://[*]", ""}, AddressCase{"https://api.example.com%2F", ""},
                      // A path the UI's calls would not go below as written.
                      AddressCase{"https://api.example.com/base?x=1", ""},
                      AddressCase{"https://api.example.com/#top", ""},
                      AddressCase{"https://api.example.com/a/../b", ""}, AddressCase{"https://api.example.com/./b", ""},
                      AddressCase{"https://api.example.com/a*", ""}, AddressCase{"https://api.example.com/%61pi", ""}));

}  // namespace
