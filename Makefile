# make run   - install what is missing, build, start the program (preview mode by default)
# make test  - install what is missing, build with sanitizers, run every test
# make bench - install what is missing, build optimised, run the benchmarks
ARGS ?= --preview
JOBS ?= $(shell nproc)
# A configured tree is configured once: Ninja runs CMake again by itself when a CMakeLists.txt
# or a globbed folder changes.
configure = test -f $(1)/build.ninja || cmake -S . -B $(1) -G Ninja $(2) >/dev/null

.PHONY: run test bench deps build build-test build-bench clean

deps:
	@scripts/install-deps

build: deps
	@$(call configure,build,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOPLO_TESTS=OFF)
	@cmake --build build -j$(JOBS)

run: build
	./build/tolvan-oplo $(ARGS)

build-test: deps
	@$(call configure,build-test,-DCMAKE_BUILD_TYPE=Debug -DOPLO_SANITIZE=ON)
	@cmake --build build-test -j$(JOBS)

test: build-test
	@scripts/run-tests build-test

build-bench: deps
	@$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DOPLO_TESTS=OFF -DOPLO_BENCH=ON)
	@cmake --build build-bench -j$(JOBS)

bench: build-bench
	@scripts/run-bench build-bench

clean:
	rm -rf build build-test build-bench
