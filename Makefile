# The front door: make run, make test, make bench, make fuzz, make deps.
JOBS ?= $(shell nproc)
GAME := build/game

PACKAGES := cmake g++ pkg-config ninja-build libsdl2-dev libopenal-dev libavformat-dev libavcodec-dev \
  libswscale-dev libswresample-dev libfreetype-dev fonts-dejavu-core libgtest-dev libgmock-dev \
  libbenchmark-dev libmp3lame-dev libx11-dev libxtst-dev xvfb xauth libgl1-mesa-dri libegl1 \
  clang-14 libclang-rt-14-dev

# Only the comparison benchmarks need these; make test and CI never install them.
BENCH_PACKAGES := libembree-dev libbullet-dev libcgal-dev libgmp-dev libmpfr-dev

.PHONY: deps bench-deps run test test-busy bench patch clean fuzz fuzz-replay

deps bench-deps:
	@missing=""; for p in $(if $(filter bench-deps,$@),$(BENCH_PACKAGES),$(PACKAGES)); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -q $$missing; \
	fi

build/release/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset release

build/debug/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset debug

run: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target zq2 zqkit
	build/release/zqkit build demo $(GAME)
	cp -f build/release/zq2 $(GAME)/zq2
	cd $(GAME) && ./zq2

test: deps build/debug/build.ninja
	cmake --build build/debug -j $(JOBS)
	xvfb-run -a ctest --test-dir build/debug --output-on-failure -j $(JOBS)

# make test on a machine as busy as a shared one gets: three busy loops per core run beside the
# suite, which must pass BUSY_RUNS times in a row. The loops are ended however the runs end.
BUSY_RUNS ?= 2
test-busy: deps build/debug/build.ninja
	cmake --build build/debug -j $(JOBS)
	@pids=""; trap 'kill $$pids 2>/dev/null' EXIT INT TERM; \
	for i in $$(seq $$((3 * $$(nproc)))); do sh -c 'while :; do :; done' & pids="$$pids $$!"; done; \
	echo "$$((3 * $$(nproc))) busy loops beside the suite"; \
	for run in $$(seq $(BUSY_RUNS)); do \
	  echo "busy run $$run of $(BUSY_RUNS)"; \
	  $(MAKE) --no-print-directory test || exit 1; \
	done

# build/zq2patch: the installer carrying this build of zq2 as version 1.0.1, with the demo's notes.
patch: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target zq2 zq2patch zqkit
	build/release/zqkit version-dat "01 00 01 ENG" build/version.dat
	cd build && release/zqkit patch release/zq2patch zq2patch zq2=release/zq2 version.dat=version.dat \
	  readme.txt=../demo/readme.txt

bench: deps bench-deps build/release/build.ninja
	cmake --preset release >/dev/null
	cmake --build build/release -j $(JOBS)
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done
	bench/idle_cpu.py --build build/release
	@if [ -x build/release/bench/anchors/rays_zq2 ]; then bench/anchors/run.sh; \
	else echo "bench/anchors not built: make bench-deps installs Embree, Bullet and CGAL"; fi

clean:
	rm -rf build

# Every file reader under libFuzzer (tests/fuzz): FUZZ_SECONDS each, up to the machine's cores
# at once; FUZZ_TARGETS picks some. Findings land in build/fuzz/findings/<target>/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

build/fuzz/build.ninja: CMakeLists.txt | deps
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DZQ2_SANITIZE=ON -DZQ2_FUZZ=ON

fuzz: build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target zq2_fuzz zq2_fuzz_replay
	tests/fuzz/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

# CI: the fuzz targets built with clang, as make fuzz builds them, and every target replayed
# over its seeds and regressions/ once; no fuzzing.
fuzz-replay: build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target zq2_fuzz zq2_fuzz_replay
	ctest --test-dir build/fuzz -R '^Fuzz\.' --output-on-failure -j $(JOBS)
