# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: run test bench deps build clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORVALIS_TESTS=OFF
	cmake --build build -j $(JOBS)

# Said before the build, not after it: a build without a desktop to show the program is `make build`.
run:
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "Orvalis needs a desktop session: no display is set (DISPLAY and WAYLAND_DISPLAY are empty)."; \
	  echo "Run 'make run' from a terminal of the desktop; 'make build' builds without starting it."; \
	  exit 1; \
	fi
	@$(MAKE) --no-print-directory build
	cd build/bin && ./Orvalis

test: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DORVALIS_SANITIZE=ON -DORVALIS_SETUP=OFF -DORVALIS_SHARED=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORVALIS_BENCH=ON -DORVALIS_TESTS=OFF -DORVALIS_SETUP=OFF
	cmake --build build-bench -j $(JOBS) --target benchmarks
	@missed=""; \
	for b in build-bench/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  QT_QPA_PLATFORM=offscreen "$$b" || missed="$$missed $${b##*/}"; \
	done; \
	if [ -n "$$missed" ]; then echo; echo "Benchmarks over their budget or failed:$$missed"; exit 1; fi; \
	echo; echo "Every benchmark within its budget."

clean:
	rm -rf build build-test build-bench
