# make run   builds and starts Orvantide (under Xvfb when there is no display)
# make test  builds and runs every test
# Both install what they need first (scripts/bootstrap).

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s '-screen 0 1280x800x24'

.PHONY: all bootstrap configure build run test clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release; \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ]; then \
		"$(BUILD_DIR)/dist/Orvantide"; \
	else \
		$(XVFB) "$(BUILD_DIR)/dist/Orvantide"; \
	fi

test: build
	cd $(BUILD_DIR) && $(XVFB) ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 600

clean:
	rm -rf $(BUILD_DIR)
