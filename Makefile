# The front door: make run, make test, make bench, make deps.
JOBS ?= $(shell nproc)
GAME := build/game

PACKAGES := cmake g++ pkg-config ninja-build libsdl2-dev libopenal-dev libavformat-dev libavcodec-dev \
  libswscale-dev libswresample-dev libfreetype-dev fonts-dejavu-core libgtest-dev libgmock-dev \
  libbenchmark-dev libmp3lame-dev xvfb xauth libgl1-mesa-dri libegl1

# Only the comparison benchmarks need these; make test and CI never install them.
BENCH_PACKAGES := libembree-dev libbullet-dev libcgal-dev libgmp-dev libmpfr-dev

.PHONY: deps bench-deps run test bench clean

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

bench: deps bench-deps build/release/build.ninja
	cmake --preset release >/dev/null
	cmake --build build/release -j $(JOBS)
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done
	@if [ -x build/release/bench/anchors/rays_zq2 ]; then bench/anchors/run.sh; \
	else echo "bench/anchors not built: make bench-deps installs Embree, Bullet and CGAL"; fi

clean:
	rm -rf build
