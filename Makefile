# Quick start: `make run` builds and starts Flashmere, `make test` builds and runs every test,
# `make package` builds the Debian package.
.PHONY: run test build package clean

run:
	./scripts/run $(ARGS)

test:
	./scripts/test

build:
	./scripts/build

package: build
	cd build && cpack -G DEB

clean:
	rm -rf build
