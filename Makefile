# Quick start: `make run` builds and starts Flashmere, `make test` builds and runs every test,
# `make package` builds the Debian package; `make package-windows` the Windows
# installer and zip, `make test-windows` tests the Windows build under Wine.
.PHONY: run test build package build-windows package-windows test-windows clean

run:
	./scripts/run $(ARGS)

test:
	./scripts/test

build:
	./scripts/build

package: build
	cd build && cpack -G DEB

build-windows:
	./scripts/build-windows

package-windows: build-windows
	cd build-windows && cpack -G "NSIS;ZIP"

test-windows:
	./scripts/test-windows

clean:
	rm -rf build build-windows
