# make run:  build in release mode and run kvxseq on a bundled sample in a scratch folder.
# make test: build and run every test with ctest.
BUILD ?= build
JOBS ?= $(shell nproc)
SAMPLE ?= HOUSE.KVX
PACKAGES = cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev libcairo2-dev pkg-config libxml2-dev

.PHONY: deps configure build run test clean

deps:
	@bash tools/install_deps.sh $(PACKAGES)

configure: deps
	@echo "Configuring $(BUILD) (release)"
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@echo "Building"
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scratch=$$(mktemp -d) && cp samples/$(SAMPLE) "$$scratch/" && \
	  echo "Running kvxseq in $$scratch and typing $(SAMPLE) at its prompt:" && echo && \
	  (cd "$$scratch" && printf '%s\n' "$(SAMPLE)" | "$(CURDIR)/$(BUILD)/kvxseq") && echo && \
	  ls -l "$$scratch"

test: build
	@echo "Running the tests"
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
