# make run   - install what is missing, build, start the program (preview mode by default)
# make test  - install what is missing, build with sanitizers, run every test
# make bench - install what is missing, build optimised, run the benchmarks
ARGS ?= --preview
JOBS ?= $(shell nproc)

.PHONY: run test bench deps build build-test build-bench clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOPLO_TESTS=OFF >/dev/null
	@cmake --build build -j$(JOBS)

run: build
	./build/tolvan-oplo $(ARGS)

build-test: deps
	@cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOPLO_SANITIZE=ON >/dev/null
	@cmake --build build-test -j$(JOBS)

test: build-test
	@scripts/run-tests build-test

build-bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOPLO_TESTS=OFF -DOPLO_BENCH=ON >/dev/null
	@cmake --build build-bench -j$(JOBS)

bench: build-bench
	@scripts/run-bench build-bench

clean:
	rm -rf build build-test build-bench
