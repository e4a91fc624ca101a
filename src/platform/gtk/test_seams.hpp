#pragma once
// What the test build of the shell reads from its environment, in one
// place. A release build reads nothing: there these answer what the shell
// does without them.
//
//   SHELL_TEST_START_PATH         a path of the app's origin to open instead of "/"
//   SHELL_TEST_LOG_SERVED         "1": a line on standard error per asset served
//                                 and per navigation refused
//   SHELL_TEST_LOG_EVENTS         "1": a line on standard error per event the
//                                 page's listeners have run
//   SHELL_TEST_IGNORE_TLS_ERRORS  "1": accept the loopback stand-in's certificate,
//                                 from the host of the server the UI is built for
//
// (SHELL_TEST_PORT_DIR, the serial ports present, is the serial layer's.)

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "assets/asset_server.hpp"

namespace pluv::platform::test_seams {

// The address the window opens: `start_url`, or the app's page named by
// SHELL_TEST_START_PATH.
std::string start_url(std::string_view start_url);

// Lets the web view accept the stand-in's self-signed certificate (the
// file the test build names), and only from the configured server's host:
// every other host's certificate is checked as in a release.
void trust_test_server(WebKitWebContext* context);

// With SHELL_TEST_LOG_SERVED=1, one line on standard error for each request
// the app's origin answered, which the end-to-end tests wait for.
void note_served(std::string_view uri, const assets::Response& response);

// With SHELL_TEST_LOG_SERVED=1, "[test] refused navigation to <uri>" for a
// navigation or new window the web view was not let to open: the page
// itself never learns of it, so a test waits for this line instead.
void note_refused(std::string_view uri);

// Whether SHELL_TEST_LOG_EVENTS=1 asks for a line per delivered event. When
// it does, the event's script is run with a completion callback that calls
// note_delivered.
bool log_delivered_events();

// "[test] delivered <event>" on standard error once the page has run the
// script that hands the event to its listeners (they have returned), or
// "[test] not delivered <event>: <why>" when the page has no listener of it
// or WebKit could not run the script. The end-to-end tests wait for it:
// that the shell read a byte does not tell that the page heard it.
void note_delivered(std::string_view event, const char* failure);

}  // namespace pluv::platform::test_seams
