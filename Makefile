# make run   installs what is missing, builds and starts Cuadrix on the example templates
# make test  installs what is missing, builds and runs every test through CTest,
#            then the sanitizer build's tests and fuzz driver (make test-san)
# make deb   builds the Debian package build/cuadrix_<version>_<arch>.deb
# make windows      cross-builds the Windows program into build-win/ (mingw-w64),
#                   building the libraries it needs once into a cache outside the
#                   clone (docs/windows.md), and its zip
# make test-windows runs the Windows build's tests under wine
BUILD ?= build
WIN ?= build-win
WIN_TIPO ?= Release
JOBS ?= $(shell nproc)

.PHONY: all run test test-san test-windows deps build clean deb windows zip-windows

all: build

deps:
	@sh scripts/dependencias.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/cuadrix

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-windows
	@$(MAKE) --no-print-directory test-san

# The Windows build: the cache's path (the script's last line) goes to the
# toolchain; a new cache (other versions) starts the configuration afresh, so
# that nothing found in the old one stays.
windows: deps
	@prefijo=$$(sh scripts/dependencias_windows.sh) && \
	  if [ -f $(WIN)/CMakeCache.txt ] && ! grep -qxF "CX_PREFIJO_WINDOWS:PATH=$$prefijo" $(WIN)/CMakeCache.txt; then \
	    rm -f $(WIN)/CMakeCache.txt; fi && \
	  cmake -S . -B $(WIN) --toolchain cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=$(WIN_TIPO) \
	    -DCX_PREFIJO_WINDOWS="$$prefijo" >/dev/null
	@cmake --build $(WIN) -j $(JOBS)
	@cmake --build $(WIN) --target zip_windows instalador_windows

zip-windows: windows

test-windows: windows
	cd $(WIN) && ctest --output-on-failure -j $(JOBS)

# Sanitizer build: the program, the unit, service and bridge tests and the
# fuzz driver built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of their own, run with every report fatal. Leaks are checked, except
# those of the desktop libraries (GLib, GTK, WebKit, curl), which keep their
# one-time allocations to the end on purpose.
SAN ?= build-san
SAN_ENV = ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/tests/hostil/lsan.supp:print_suppressions=0 \
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

test-san: deps
	@cmake -S . -B $(SAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCUADRIX_SANEAR=ON >/dev/null
	@$(SAN_ENV) cmake --build $(SAN) -j $(JOBS)
	cd $(SAN) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAN) $(WIN)
