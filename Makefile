# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
# Everything else here is a step of those two.
#
# Each build step is a file target that is redone only when one of its
# inputs changed: the UI builds when a file under ui/ or a VITE_* setting
# did, the CMake configurations when their arguments did; Ninja takes it
# from there. Settings are recorded in stamp files under build-stamps/,
# rewritten only when their content changes, so their times say when.

SHELL := /bin/bash
.DEFAULT_GOAL := run
# A failed UI build must not leave an index.html that looks up to date.
.DELETE_ON_ERROR:

# The stand-in back-end listens here for `make run` and for the whole-system
# tests; the UI embedded in the test build of the shell is built against it.
STANDIN_PORT ?= 8443
STANDIN_HTTP := https://127.0.0.1:$(STANDIN_PORT)
STANDIN_WS := wss://127.0.0.1:$(STANDIN_PORT)/socket

STAMPS := build-stamps
shq = '$(subst ','\'',$(1))'
# $(call stamp,<file>,<words>): records the words, one a line, in the file
# when they differ from what it holds. Done while the Makefile is read, so
# that `make -n` sees the same times a real build would.
stamp = $(shell scripts/stamp.sh $(1) $(foreach w,$(2),$(call shq,$(w))))

# Everything the UI build reads, but for installed packages and editor
# leftovers. The list itself is an input too: a file added with an old time,
# or one removed, changes it.
UI_INPUTS := $(shell find ui -path ui/node_modules -prune -o -type f \
  ! -name '*~' ! -name '.*.sw?' ! -name '.\#*' -print | LC_ALL=C sort)
$(call stamp,$(STAMPS)/ui-inputs.list,$(UI_INPUTS))

# Vite reads every VITE_* variable of its environment; these are the ones
# this make passes on (from its own environment or its command line).
VITE_SETTINGS := $(foreach v,$(sort $(filter VITE_%,$(.VARIABLES))),\
  $(if $(filter environment% command line,$(origin $(v))),$(v)=$($(v))))
STANDIN_VITE := VITE_API_BASE_URL=$(STANDIN_HTTP) VITE_SOCKET_URL=$(STANDIN_WS)
$(call stamp,$(STAMPS)/dist.env,$(VITE_SETTINGS))
$(call stamp,$(STAMPS)/dist-standin.env,\
  $(filter-out VITE_API_BASE_URL=% VITE_SOCKET_URL=%,$(VITE_SETTINGS)) $(STANDIN_VITE))

# Release shell: build/pluv-sass, embeds dist/, reads no environment.
RELEASE_CMAKE := -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHELL_TEST_SEAMS=OFF -DSHELL_BUILD_TESTS=OFF
# Test shell: build-test/pluv-sass, embeds dist-standin/, has the test seams;
# the web view lets the stand-in's calls through without CORS preflights.
TEST_CMAKE := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSHELL_TEST_SEAMS=ON -DSHELL_ASSET_DIR=$(CURDIR)/dist-standin -DSHELL_API_BASE_URL=$(STANDIN_HTTP)
$(call stamp,$(STAMPS)/build.cmake,$(RELEASE_CMAKE))
$(call stamp,$(STAMPS)/build-test.cmake,$(TEST_CMAKE))

SETTINGS_STAMPS := $(addprefix $(STAMPS)/,ui-inputs.list dist.env dist-standin.env build.cmake build-test.cmake)
# They are written above; this only lets them be missing after `make clean`
# in the same run.
$(SETTINGS_STAMPS): ;

.PHONY: deps ui ui-standin native native-test shell-test build test run bench clean

# Runs every time: it checks quickly and installs only what is missing.
deps:
	scripts/install-deps.sh

# One type check serves both UI builds, which differ only in settings.
$(STAMPS)/typecheck: $(UI_INPUTS) $(STAMPS)/ui-inputs.list | deps
	npm --prefix ui run typecheck
	@mkdir -p $(@D) && touch $@

UI_BUILD_INPUTS := $(UI_INPUTS) $(STAMPS)/ui-inputs.list $(STAMPS)/typecheck

# UI with the default settings (server = the page's own origin) -> dist/
dist/index.html: $(UI_BUILD_INPUTS) $(STAMPS)/dist.env | deps
	npm --prefix ui run build:fast

# UI that talks to the loopback stand-in -> dist-standin/
dist-standin/index.html: $(UI_BUILD_INPUTS) $(STAMPS)/dist-standin.env | deps
	$(STANDIN_VITE) npm --prefix ui run build:fast -- --outDir ../dist-standin

ui: dist/index.html
ui-standin: dist-standin/index.html

# Configured again only when the arguments change; CMakeLists edits and
# added or removed assets are Ninja's to notice. The asset folder must be
# there first: its files are listed when configuring.
build/build.ninja: $(STAMPS)/build.cmake | dist/index.html
	cmake -S . -B build $(RELEASE_CMAKE)
	@touch $@

build-test/build.ninja: $(STAMPS)/build-test.cmake | dist-standin/index.html
	cmake -S . -B build-test $(TEST_CMAKE)
	@touch $@

native: build/build.ninja dist/index.html
	cmake --build build

# Everything of the test build: both shells, the native tests, the fuzzer
# and the benchmarks.
native-test: build-test/build.ninja dist-standin/index.html
	cmake --build build-test

# Only what `make run` starts.
shell-test: build-test/build.ninja dist-standin/index.html
	cmake --build build-test --target pluv-sass

build: native native-test

test: build
	STANDIN_PORT=$(STANDIN_PORT) scripts/run-tests.sh

run: shell-test
	STANDIN_PORT=$(STANDIN_PORT) scripts/run-app.sh

# The start-up bench runs the release shell, the others the test shell.
bench: native native-test
	STANDIN_PORT=$(STANDIN_PORT) scripts/run-bench.sh

clean:
	rm -rf build build-test dist dist-standin out $(STAMPS)
