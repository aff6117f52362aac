# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
# The test build and the package check compile two jobs more than the cores, as ninja would of itself:
# one waiting on the disk or on the linker's input leaves its core to another. The tests run four to a
# core: each spends a fifth of its time or more waiting on the programs it starts, its server and the
# disk's syncs, and on a machine where other work competes for the cores, one that waits gives its
# turn away (on two cores, each with a busy loop beside, the tests took 1,673 s so against 1,821 s
# with three to a core, run side by side; three had taken 2,088 s of the whole against 2,290 s with
# two). A test takes up to half a gigabyte with what it starts under the sanitizers: no more run at
# once than the free memory holds.
BUILD_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
TEST_JOBS ?= $(shell jobs=$$(( $(JOBS) * 4 )); held=$$(awk '/^MemAvailable:/ { print int($$2 / 524288) }' /proc/meminfo); \
  [ "$${held:-0}" -ge 1 ] && [ "$$held" -lt "$$jobs" ] && jobs=$$held; echo $$jobs)

.PHONY: run test bench deps build clean package package-check package-build

# A build folder configured by another generator than ninja, or another compiler than the one named,
# loses its cache and CMake's own files; its objects are rebuilt by the new configuration.
fresh_folder = if [ -f $(1)/CMakeCache.txt ] && ! { grep -qs '^CMAKE_GENERATOR:INTERNAL=Ninja$$' $(1)/CMakeCache.txt \
  && grep -qs '^CMAKE_CXX_COMPILER:.*$(2)$$' $(1)/CMakeCache.txt; }; then rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles; fi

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

# The libraries are compiled in batches of sixteen files (CMAKE_UNITY_BUILD): most of a file's
# compile is the Qt headers, read once a batch this way, which takes the libraries' CPU time to less than
# half on a machine of two cores. `make build` and the benchmarks still compile file by file.
# The debug information is line tables only (-g1): what a sanitizer's report needs to name file and line,
# at a sixth less compile time than full information; a build to step through in a debugger is a
# developer's own. The programs are linked by lld, which links these objects in about half the time.
# They are compiled by clang: on two cores the build takes a tenth less CPU time than gcc's (1600 against
# 1760 s) and the tests a quarter less (880 against 1200 s). ninja runs the build: it starts a program's
# files while the libraries it links still build, and spends less of its own time than make (on two cores
# 1039 against 1173 s). A folder configured for gcc or make before starts afresh: CMake keeps one
# generator a folder, and a change of compiler alone would clear its cache, settings and all, for a run.
test: deps
	@$(call fresh_folder,build-test,clang++)
	cmake -G Ninja -S . -B build-test -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DORVALIS_SANITIZE=ON -DORVALIS_SETUP=OFF -DORVALIS_SHARED=ON \
	  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DORVALIS_PCH=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
	  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
	@# The package builds beside the test build and the tests, in what time they leave the cores while
	@# they wait on the linker, the disk or a test's server, and is checked as soon as it is built: the
	@# last tests, the longest ones, no longer run alone before the check (on two cores, each with a busy
	@# loop beside, the check took 80 s after them). The check's output is shown after the tests', the
	@# build's only when it fails.
	@rm -f build-test/package-build.log build-test/package-check.log; \
	  { $(MAKE) --no-print-directory package-build BUILD_JOBS=$(JOBS) > build-test/package-build.log 2>&1 \
	    && $(package_check) > build-test/package-check.log 2>&1; } & packaged=$$!; \
	  cmake --build build-test -j $(BUILD_JOBS) && \
	  (cd build-test && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16 ctest --output-on-failure -j $(TEST_JOBS)); \
	  tested=$$?; status=0; wait $$packaged || status=$$?; \
	  if [ -f build-test/package-check.log ]; then cat build-test/package-check.log; \
	  else cat build-test/package-build.log; echo "make test: the package did not build" >&2; fi; \
	  [ $$tested -eq 0 ] && [ $$status -eq 0 ]

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORVALIS_BENCH=ON -DORVALIS_TESTS=OFF -DORVALIS_SETUP=OFF
	cmake --build build-bench -j $(JOBS) --target benchmarks
	@bash bench/run-benchmarks.sh build-bench/bench

# The Debian package, built apart from the others: optimised, without debug information, with Debian's
# hardening flags, and only the programs it holds and the tool that draws its icons.
PACKAGE_FLAGS = -O2 -DNDEBUG -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security
package: deps
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DORVALIS_TESTS=OFF -DORVALIS_SETUP=OFF -DORVALIS_PACKAGE=ON \
	  -DCMAKE_CXX_FLAGS_RELEASE="$(PACKAGE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now"
	rm -f build-package/orvalis_*.deb
	cmake --build build-package -j $(JOBS) --target package

# The same package built as cheaply as the compiler allows and checked with Debian's tools, on a display
# of its own (xvfb-run), so it runs where no desktop is; `make test` ends with it. It is checked, never
# given to anyone: no optimisation, no debug information, nothing but the programs and the icon tool,
# and each library's files compiled in batches of sixteen, which reads the Qt headers once a batch
# instead of once a file (about a third of the CPU time of a file-by-file build). The test build's
# objects are not used again: they carry the sanitizers and are shared libraries, which a package must not.
# ninja runs this build too; its compiler stays the one `make package` uses. As root (in CI) the build
# also makes the next release from the same folder, which compiles one file again, and the check
# installs it over this one with apt. Each release's package is named for it: those of earlier
# releases go first.
# Its display is numbered from 150 up: beside the tests, xvfb-run's own search from 99 would race the
# test that takes the first free number the same way.
package_check = xvfb-run -a -n 150 -s "-screen 0 1366x768x24" bash tests/package/check-package.sh build-package-check
package-check: deps package-build
	$(package_check)

package-build:
	@$(call fresh_folder,build-package-check,c++)
	cmake -G Ninja -S . -B build-package-check -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O0 -g0" \
	  -DORVALIS_TESTS=OFF -DORVALIS_BENCH=OFF -DORVALIS_SETUP=OFF -DORVALIS_PACKAGE=ON \
	  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DORVALIS_PCH=ON \
	  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now"
	rm -f build-package-check/orvalis_*.deb
	cmake --build build-package-check -j $(BUILD_JOBS) --target package
	bash tests/package/build-next-release.sh build-package-check

clean:
	rm -rf build build-test build-bench build-package build-package-check
