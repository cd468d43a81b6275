# make:      the targets, with what each does.
# make run:  build kvxseq alone and run it on a bundled sample in a scratch folder.
# make test: build and run the unit, browser, python and blender tests (ctest labels; tests/CMakeLists.txt).
# make test-all: every test: the stress and package tests too, and the Windows tests under wine.
# make windows: build-windows/kvxseq.exe and kvx.exe, cross-built with mingw-w64.
# make windows-test: the whole test suite on the Windows build, under wine.
# make web: build-web/kvx.html, the page that opens, sequences and saves
#           models in a browser, and build-web/kvxseq.js for node (emscripten).
# make deb: the .debs of the Linux build alone (kvxseq, kvxseq-dbgsym, libkvx-dev, libkvx1,
#          python3-kvx with the Blender add-on).
# make package: the .debs, with the page, the .zips of the Windows build and the
#               Blender add-on's zip (io_scene_kvx-VERSION.zip) beside them.
# make install PREFIX=...: install the programs, documents and core library.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
WEB_BUILD ?= build-web
JOBS ?= $(shell nproc)
SAMPLE ?= HOUSE.KVX
PREFIX ?= /usr/local
# The labels make test runs: the quick ones; make test-all runs every label.
QUICK_TESTS = ^(unit|browser|python|blender)$$
PACKAGES = cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcairo2-dev pkg-config libxml2-dev python3-jsonschema python3-pytest lintian file zsh fish strace dosfstools fusefat
# The Windows build's compiler, GoogleTest's sources to build the tests with,
# wine to run them, kvx's header-only libraries, unzip for the .zip's test;
# what cross-builds cairo from Debian's sources, the pictures' font, and the
# readers that check the Windows pictures (xmllint, pdfinfo, python3); groff
# for the .zip's manual pages as text; tmux to type at kvxseq.exe in a console.
WINDOWS_PACKAGES = cmake make g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest wine wine64 nlohmann-json3-dev unzip \
  meson ninja-build pkg-config dpkg-dev xz-utils fontconfig fonts-dejavu-core libxml2-utils poppler-utils python3 \
  groff-base tmux
# cairo and its libraries, cross-built for Windows from Debian's sources once and kept here.
WINDOWS_DEPS_CACHE ?= $(HOME)/.cache/kvxseq-windows-deps
# Debian's emscripten, and node to run its optimizer and kvxseq.js.
WEB_PACKAGES = cmake make emscripten nodejs nlohmann-json3-dev
# Debian's emscripten finds its acorn here, also when the node on the PATH
# is another one.
WEB_ENV = NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}

# The builds' own makes would print "Entering directory" for every folder.
MAKEFLAGS += --no-print-directory
.DEFAULT_GOAL := help

.PHONY: help deps configure build run test test-all clean windows-deps windows-configure windows windows-test web-deps web deb package install

help:
	@echo "make run            build kvxseq and run it on samples/$(SAMPLE) (SAMPLE=NAME.KVX for another)"
	@echo "make build          build everything: kvxseq, kvx, the tests and the benchmarks, in $(BUILD)/"
	@echo "make test           build everything and run the unit and browser tests (well under a minute)"
	@echo "make test-all       every test: also the stress and package tests, and make windows-test"
	@echo "make install        install kvxseq, kvx, their documents and completions, and the core library (PREFIX=$(PREFIX))"
	@echo "make windows        build kvxseq.exe and kvx.exe with mingw-w64, in $(WINDOWS_BUILD)/"
	@echo "make windows-test   run the tests on the Windows build under wine"
	@echo "make web            build $(WEB_BUILD)/kvx.html (open it in a browser) and kvxseq.js, with emscripten"
	@echo "make deb            the .debs of the Linux build alone, in $(BUILD)/"
	@echo "make package        the .debs, the Windows .zips (programs, their debug information) with kvx.html, and the Blender add-on's zip"
	@echo "make clean          remove the build folders"

deps:
	@bash tools/install_deps.sh $(PACKAGES)

configure: deps
	@echo "Configuring $(BUILD) (release)"
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKVX_WEB_BUILD="$(CURDIR)/$(WEB_BUILD)" >/dev/null

build: configure
	@echo "Building"
	@cmake --build $(BUILD) -j $(JOBS)

# Only kvxseq is built: the first run should not wait for the tests.
run: configure
	@[ -f samples/$(SAMPLE) ] || { echo "There is no samples/$(SAMPLE); the samples are:" $$(ls samples); exit 1; }
	@echo "Building kvxseq"
	@cmake --build $(BUILD) -j $(JOBS) --target kvxseq
	@scratch=$$(mktemp -d "$${TMPDIR:-/tmp}/kvxseq-run.XXXXXX") && cp samples/$(SAMPLE) "$$scratch/" && \
	  echo "Running kvxseq in $$scratch and typing $(SAMPLE) at its prompt:" && echo && \
	  (cd "$$scratch" && printf '%s\n' "$(SAMPLE)" | "$(abspath $(BUILD))/kvxseq") | \
	    sed 's/^Enter KVX file: /&$(SAMPLE)\n/' && echo && \
	  echo "The line of numbers is the search: \"N.\" tries a splitting element at depth N, \"+\" is a" && \
	  echo "part of the tree finished, \"-\" a part where no element could split, so the search backs up." && \
	  echo && ls -l "$$scratch" && echo && \
	  if [ -f "$$scratch/OUTPUT.KVX" ]; then \
	    echo "The sequenced model is $$scratch/OUTPUT.KVX; remove the folder with: rm -r $$scratch"; \
	  else \
	    rm -r "$$scratch" && echo "kvxseq wrote no OUTPUT.KVX (its last line says why); the folder is removed."; \
	  fi

test: build
	@bash tools/install_browser_test_deps.sh
	@echo "Running the unit, browser, python and blender tests (make test-all runs every test)"
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L '$(QUICK_TESTS)'

# The Windows build holds the tests labelled windows.
test-all: build
	@bash tools/install_browser_test_deps.sh
	@echo "Running every test of $(BUILD)"
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) windows-test

windows-deps:
	@bash tools/install_deps.sh $(WINDOWS_PACKAGES)

# kvx.exe draws its pictures with a cairo of its own, built here (the first
# time only); without it the build stops.
windows-configure: windows-deps
	@deps=$$(JOBS=$(JOBS) bash tools/build_windows_cairo.sh "$(WINDOWS_DEPS_CACHE)") && \
	  echo "Configuring $(WINDOWS_BUILD) (Windows x64, release)" && \
	  cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	  -DKVX_WEB_BUILD="$(CURDIR)/$(WEB_BUILD)" \
	  -DKVX_WINDOWS_DEPS="$$deps" -DCMAKE_BUILD_TYPE=Release >/dev/null

windows: windows-configure
	@echo "Building the Windows programs"
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target kvxseq kvx
	@ls -l $(WINDOWS_BUILD)/kvxseq.exe $(WINDOWS_BUILD)/kvx.exe

# The Windows tests build the Linux programs they compare with themselves,
# in $(WINDOWS_BUILD)/linux/ (deps: what those need).
windows-test: windows-configure deps
	@echo "Building the Windows tests, and the Linux programs to compare with"
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@echo "Running the Windows tests under wine"
	@cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

web-deps:
	@bash tools/install_deps.sh $(WEB_PACKAGES)

# No other build is touched: kvx view reads the module as it runs, the
# packages take the page and the module as they are made.
web: web-deps
	@echo "Configuring $(WEB_BUILD) (WebAssembly, release)"
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@echo "Building the page and kvxseq for node"
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) --target kvx_page kvxseq
	@ls -l $(WEB_BUILD)/kvx.html $(WEB_BUILD)/kvxseq.js

# The .debs of what build/ holds (with the page only when make web made it).
deb: build
	@cd $(BUILD) && cpack -G DEB
	@ls -l $(BUILD)/*.deb

package: web build windows
	@cd $(BUILD) && cpack -G DEB
	@cd $(WINDOWS_BUILD) && cpack -G ZIP
	@cmake --build $(WINDOWS_BUILD) --target kvx_blender_zip
	@ls -l $(BUILD)/*.deb $(WINDOWS_BUILD)/*.zip

install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(WEB_BUILD)
