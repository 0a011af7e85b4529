# Quick start: `make run` builds and starts Flashmere, `make test` builds and runs every test.
.PHONY: run test build clean

run:
	./scripts/run $(ARGS)

test:
	./scripts/test

build:
	./scripts/build

clean:
	rm -rf build
