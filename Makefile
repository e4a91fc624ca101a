# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
# Everything else here is a step of those two.

SHELL := /bin/bash
.DEFAULT_GOAL := run

# The stand-in back-end listens here for `make run` and for the whole-system
# tests; the UI embedded in the test build of the shell is built against it.
STANDIN_PORT ?= 8443
STANDIN_HTTP := https://127.0.0.1:$(STANDIN_PORT)
STANDIN_WS := wss://127.0.0.1:$(STANDIN_PORT)/socket

.PHONY: deps ui ui-standin native native-test build test run bench clean

deps:
	scripts/install-deps.sh

# UI with the default settings (server = the page's own origin) -> dist/
ui: deps
	npm --prefix ui run build

# UI that talks to the loopback stand-in -> dist-standin/
ui-standin: deps
	VITE_API_BASE_URL=$(STANDIN_HTTP) VITE_SOCKET_URL=$(STANDIN_WS) \
	  npm --prefix ui run build -- --outDir ../dist-standin

# Release shell: build/pluv-sass, embeds dist/, reads no environment.
native: ui
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHELL_TEST_SEAMS=OFF -DSHELL_BUILD_TESTS=OFF
	cmake --build build

# Test shell: build-test/pluv-sass, embeds dist-standin/, has the test seams.
native-test: ui-standin
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSHELL_TEST_SEAMS=ON -DSHELL_ASSET_DIR=$(CURDIR)/dist-standin -DSHELL_API_BASE_URL=$(STANDIN_HTTP)
	cmake --build build-test

build: native native-test

test: build
	STANDIN_PORT=$(STANDIN_PORT) scripts/run-tests.sh

run: native-test
	STANDIN_PORT=$(STANDIN_PORT) scripts/run-app.sh

# The start-up bench runs the release shell, the others the test shell.
bench: native native-test
	STANDIN_PORT=$(STANDIN_PORT) scripts/run-bench.sh

clean:
	rm -rf build build-test dist dist-standin out
