# The two commands: `make run` starts Kestrix on the bundled demo, `make test` runs the suite.
# Each installs what is missing on Debian 12, configures and builds first.
# `make fuzz-smoke` builds the fuzz targets and runs each briefly on a copy of its seeds;
# `make format` formats the sources in place, `make format-check` lists those that differ.
PRESET ?= default
BUILD_DIR := $(if $(filter asan,$(PRESET)),build-asan,$(if $(filter fuzz,$(PRESET)),build-fuzz,$(if $(filter bench,$(PRESET)),build-bench,build)))
JOBS ?= $(shell nproc)

DEBIAN_PACKAGES := g++ cmake make pkg-config qt6-base-dev libgl-dev mdbtools mdbtools-dev \
	libsqlite3-dev sqlite3 time desktop-file-utils appstream man-db shared-mime-info \
	qt6-svg-dev zlib1g-dev unzip gtk-update-icon-cache dpkg-dev lintian \
	bash-completion zsh python3-pandas
# Qt Charts only for the benchmark that measures it: `make bench` and the builds it starts.
ifneq ($(filter bench,$(MAKECMDGOALS))$(KESTRIX_CHARTS),)
export KESTRIX_CHARTS := 1
DEBIAN_PACKAGES += qt6-charts-dev
endif
ifeq ($(PRESET),fuzz)
DEBIAN_PACKAGES += clang libclang-rt-14-dev
endif

.PHONY: all deps configure build test run bench fuzz fuzz-smoke format format-check clean

all: build

deps:
	@missing=""; for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing packages. Install them with:"; \
	    echo "  sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi

# Configures again when the presets changed since, so a build folder takes their new settings.
configure: deps
	@test -f $(BUILD_DIR)/CMakeCache.txt && test $(BUILD_DIR)/CMakeCache.txt -nt CMakePresets.json \
	  || cmake --preset $(PRESET)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/kestrix $(BUILD_DIR)/examples/demo.mdb

# Every benchmark runs to its end, in a build of its own with KESTRIX_BENCH on; then the targets
# each one missed are listed and the exit status is 1 if there are any.
bench:
	$(MAKE) build PRESET=bench
	@log=$$(mktemp -d); failed=""; \
	for b in build-bench/bin/bench_*; do \
	  name=$${b##*/}; echo "== $$name"; \
	  { $$b; echo $$? >"$$log/$$name.rc"; } 2>&1 | tee "$$log/$$name.out"; \
	  if [ "$$(cat "$$log/$$name.rc")" != 0 ]; then failed="$$failed $$name"; fi; \
	done; \
	echo; echo "== summary"; \
	for b in build-bench/bin/bench_*; do \
	  name=$${b##*/}; \
	  grep 'MISSED' "$$log/$$name.out" | sed "s|^ *|$$name: |"; \
	  if [ "$$(cat "$$log/$$name.rc")" != 0 ] && ! grep -q 'MISSED' "$$log/$$name.out"; then \
	    echo "$$name: exit $$(cat "$$log/$$name.rc"), $$(tail -n 1 "$$log/$$name.out")"; \
	  fi; \
	done; \
	rm -rf "$$log"; \
	if [ -n "$$failed" ]; then echo "benchmarks that missed a target or failed:$$failed"; exit 1; fi; \
	echo "every target met"

fuzz:
	$(MAKE) build PRESET=fuzz

fuzz-smoke: fuzz
	fuzz/smoke build-fuzz

format:
	tools/format

format-check:
	tools/format --check

clean:
	rm -rf build build-asan build-fuzz build-bench
