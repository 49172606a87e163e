# make run   installs what is missing, builds and starts Cuadrix on the example templates
# make test  installs what is missing, builds and runs every test through CTest
# make deb   builds the Debian package build/cuadrix_<version>_<arch>.deb
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all run test deps build clean deb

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

deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
