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
# The stand-in UI names the API's address alone, as a release built for a
# server does: its push channel goes to the same server by itself. The
# socket setting is named empty so that one from the environment cannot
# stand in for that.
STANDIN_VITE := VITE_API_BASE_URL=$(STANDIN_HTTP) VITE_SOCKET_URL=
$(call stamp,$(STAMPS)/dist.env,$(VITE_SETTINGS))
$(call stamp,$(STAMPS)/dist-standin.env,\
  $(filter-out VITE_API_BASE_URL=% VITE_SOCKET_URL=%,$(VITE_SETTINGS)) $(STANDIN_VITE))

# Release shell: build/pluv-sass, embeds dist/, reads no environment. It
# needs no word of the server dist/ is built for: the page's calls there are
# CORS-checked as any page's are. The address is named empty, so that an
# earlier configuration's does not stay in CMake's cache.
RELEASE_CMAKE := -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHELL_TEST_SEAMS=OFF -DSHELL_BUILD_TESTS=OFF \
  -DSHELL_API_BASE_URL=
# Test shell: build-test/pluv-sass, embeds dist-standin/, has the test seams;
# it trusts the stand-in's certificate from the host of its address.
TEST_CMAKE := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSHELL_TEST_SEAMS=ON -DSHELL_ASSET_DIR=$(CURDIR)/dist-standin -DSHELL_API_BASE_URL=$(STANDIN_HTTP)
# Checking builds of the native tests, each in its own folder: the shell's
# and the serial link's unit and pty tests, once with AddressSanitizer and
# UndefinedBehaviorSanitizer, once with ThreadSanitizer (the bridge, the task
# pool, the context thread and the serial threads all cross threads). They
# build only those test executables, never
# the shell, so they need no UI: the probe page stands in as the asset
# folder that configuring lists.
SANITIZER_CMAKE := -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSHELL_TEST_SEAMS=ON -DSHELL_FUZZ=OFF \
  -DSHELL_ASSET_DIR=$(CURDIR)/tests/e2e/shell/probe
ASAN_CMAKE := $(SANITIZER_CMAKE) -DSHELL_SANITIZE=address,undefined
TSAN_CMAKE := $(SANITIZER_CMAKE) -DSHELL_SANITIZE=thread
# Only configured, for clang-tidy's compile database; nothing is built.
LINT_CMAKE := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHELL_TEST_SEAMS=ON -DSHELL_BUILD_TESTS=OFF \
  -DSHELL_ASSET_DIR=$(CURDIR)/tests/e2e/shell/probe
$(call stamp,$(STAMPS)/build.cmake,$(RELEASE_CMAKE))
$(call stamp,$(STAMPS)/build-test.cmake,$(TEST_CMAKE))
$(call stamp,$(STAMPS)/build-asan.cmake,$(ASAN_CMAKE))
$(call stamp,$(STAMPS)/build-tsan.cmake,$(TSAN_CMAKE))
$(call stamp,$(STAMPS)/build-lint.cmake,$(LINT_CMAKE))

SETTINGS_STAMPS := $(addprefix $(STAMPS)/,ui-inputs.list dist.env dist-standin.env build.cmake build-test.cmake \
  build-asan.cmake build-tsan.cmake build-lint.cmake)
# They are written above; this only lets them be missing after `make clean`
# in the same run.
$(SETTINGS_STAMPS): ;

.PHONY: deps ui ui-standin native native-test native-asan native-tsan shell-test build lint \
  format test run bench clean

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

build-asan/build.ninja: $(STAMPS)/build-asan.cmake | deps
	cmake -S . -B build-asan $(ASAN_CMAKE)
	@touch $@

build-tsan/build.ninja: $(STAMPS)/build-tsan.cmake | deps
	cmake -S . -B build-tsan $(TSAN_CMAKE)
	@touch $@

build-lint/build.ninja: $(STAMPS)/build-lint.cmake | deps
	cmake -S . -B build-lint $(LINT_CMAKE)
	@touch $@

native-asan: build-asan/build.ninja
	cmake --build build-asan --target shell_tests serial_tests

native-tsan: build-tsan/build.ninja
	cmake --build build-tsan --target shell_tests serial_tests

build: native native-test native-asan native-tsan

# The linters and the format checks; `make test` runs this as one suite.
# Ninja first brings the compile database up to date with edited CMake files
# (new sources, new definitions); it builds nothing else.
lint: build-lint/build.ninja | deps
	ninja -C build-lint build.ninja
	scripts/lint.sh build-lint

# Rewrites every file the format checks cover.
format: | deps
	npm run --silent format
	find src tests/native bench scripts/clang-tidy \( -name '*.cpp' -o -name '*.hpp' \) -print0 | xargs -0 clang-format-14 -i

test: build
	STANDIN_PORT=$(STANDIN_PORT) scripts/run-tests.sh

run: shell-test
	STANDIN_PORT=$(STANDIN_PORT) scripts/run-app.sh

# The start-up bench runs the release shell, the others the test shell.
bench: native native-test
	STANDIN_PORT=$(STANDIN_PORT) scripts/run-bench.sh

clean:
	rm -rf build build-test build-asan build-tsan build-lint dist dist-standin out $(STAMPS)
