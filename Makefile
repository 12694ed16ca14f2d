# Entry points; CMake does the real work. `make test` is what CI runs (.ci/run): the source checks, then
# the tests in three builds (ASan+UBSan Debug, optimised Release with -Werror, ThreadSanitizer).
JOBS ?= $(shell nproc)
BUILD_DIR ?= build/asan
RELEASE_DIR ?= build/release
TSAN_DIR ?= build/tsan
BENCH_DIR ?= build/bench
# Seconds one CTest test (a shard of a test program) may run before it counts as failed.
TEST_TIMEOUT ?= 300
# -O3: the default state renders about 9% cheaper than at -O2 (bench/adapters/HostRenderBench, blocks of 64 and
# 512). Link-time optimisation on top of it was within the noise of that benchmark (0-3%).
# GCC's profile feedback (tools/pgo_try.sh builds and trains it) cut 2% of the instructions at 64-frame blocks
# (4% with link-time optimisation), the CPU time within the noise: not used.
RELEASE_FLAGS ?= -O3 -DNDEBUG
# The sanitizer builds keep line tables only (-g1): their reports still name file and line, and the compiles
# skip the variable and type descriptions. SANITIZE_DEBUG_FLAGS=-g brings them back for a debugger.
SANITIZE_DEBUG_FLAGS ?= -g1

# The test programs precompile GoogleTest; ccache caches such compiles only with these allowances.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
# Looked up when a recipe runs, so a ccache that setup has just installed is used.
LAUNCHER = $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CONFIGURE = cmake -S . -G Ninja $(LAUNCHER)
CONFIGURE_RELEASE = $(CONFIGURE) -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DAUROVANE_WERROR=ON \
	"-DCMAKE_CXX_FLAGS_RELEASE=$(RELEASE_FLAGS)" "-DCMAKE_C_FLAGS_RELEASE=$(RELEASE_FLAGS)"
# The artwork generator (tools/artwork), built in the optimised build.
ARTWORK = $(RELEASE_DIR)/tools/artwork/aurovane-artwork
# Tests labelled fuzz are long runs with their own target and budget; the regular runs leave them out.
CTEST = ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS) -LE fuzz
# CTest in a build folder (arguments: more CTest options), then once the tests it skipped with their reasons, read
# from the shards' XML results (CTest counts a shard that skipped tests as passed); fails when CTest failed.
RUN_CTEST = rm -rf test-results && { $(CTEST) $(1); status=$$?; python3 $(CURDIR)/tools/test_skips.py test-results; \
	exit $$status; }

.PHONY: all setup build test check check-layers check-names check-format check-tables check-headers check-artwork \
	artwork style-sheet test-asan test-release test-tsan sound fuzz bench clean plugin install demo

# The jobs share the machine's cores; they run one after another.
.NOTPARALLEL:

all: build

# The build's packages; each target that runs more than the build installs what it uses beside them
# (scripts/setup GROUP: check, test, demo, fuzz, bench, sound).
setup:
	./scripts/setup build

test: setup check test-asan test-release test-tsan
	@echo "make test: all jobs passed"

# ---- Source checks ----
check: check-layers check-names check-format check-tables check-headers check-artwork

check-layers:
	./scripts/setup check
	python3 tools/check_layers.py

# Two headers defining one class name: a file including both fails, and linked together they break the ODR.
check-names:
	./scripts/setup check
	python3 tools/check_class_names.py

check-format:
	./scripts/setup check
	tools/check_format.sh

# Every header compiles on its own; only headers changed since the last run (or including a changed file) again.
check-headers: setup
	$(MAKE) --no-print-directory -f tools/check_headers.mk -j $(JOBS)

# Regenerates the committed tables; a difference means a table or its generator was edited alone.
check-tables:
	./scripts/setup check
	tools/check_tables.sh

# Draws the product's images and the contact sheet again; a difference means a drawing or its images were edited
# alone.
check-artwork: setup
	./scripts/setup check
	$(CONFIGURE_RELEASE)
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target aurovane-artwork
	tools/check_artwork.sh $(ARTWORK)

# Regenerates the product's images (product/images) and their contact sheet (docs/artwork-contact-sheet.png), the
# built-in style's pictures and those of the style file "Neon", the standard icons and the cursor pictures with
# their contact sheet (docs/icon-contact-sheet.png) after a drawing in tools/artwork changed.
artwork: setup
	./scripts/setup check
	$(CONFIGURE_RELEASE)
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target aurovane-artwork
	$(ARTWORK) . --images product/images --sheet docs/artwork-contact-sheet.png --style library/gui/styles/zstyle \
		--neon library/gui/styles/neon --icons library/gui/styles/ZStdIcons.inc \
		--cursors library/gui/window/ZBuiltInCursors.inc --icon-sheet docs/icon-contact-sheet.png

# Repaints the built-in style's contact sheet (docs/style-contact-sheet.png) and its golden pictures
# (tests/gui/styles/golden) after the style's definition, pictures or painting changed. Look at them.
style-sheet: build
	./scripts/setup test
	cd $(BUILD_DIR) && AUROVANE_UPDATE_GOLDEN=1 ./tests/gui_styles_tests --gtest_brief=1 --gtest_filter='StyleGoldenTest.*'

# ---- Builds and their tests ----
build: setup
	$(CONFIGURE) -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DAUROVANE_SANITIZE=ON -DAUROVANE_WERROR=ON \
		"-DCMAKE_CXX_FLAGS_DEBUG=$(SANITIZE_DEBUG_FLAGS)" "-DCMAKE_C_FLAGS_DEBUG=$(SANITIZE_DEBUG_FLAGS)"
	cmake --build $(BUILD_DIR) -j $(JOBS)

test-asan: build
	./scripts/setup test
	cd $(BUILD_DIR) && $(call RUN_CTEST)

test-release: setup
	./scripts/setup test
	$(CONFIGURE_RELEASE)
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	cd $(RELEASE_DIR) && $(call RUN_CTEST)

# The concurrency suites only (CTest label tsan; tests/CMakeLists.txt names them). With -Werror like the others:
# the code uses no construct ThreadSanitizer cannot model (GCC warns of stand-alone fences).
test-tsan: setup
	./scripts/setup test
	$(CONFIGURE) -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DAUROVANE_TSAN=ON -DAUROVANE_WERROR=ON \
		"-DCMAKE_CXX_FLAGS_DEBUG=$(SANITIZE_DEBUG_FLAGS)" "-DCMAKE_C_FLAGS_DEBUG=$(SANITIZE_DEBUG_FLAGS)"
	cmake --build $(TSAN_DIR) -j $(JOBS) --target aurovane_tsan_tests
	cd $(TSAN_DIR) && $(call RUN_CTEST,-L tsan)

# The long property runs over fixed budgets of seeded mutations: every document the loader accepts round-trips
# in all forms (the regular tests run 2000 of them); the product and each of its modules load a mutated state
# whole or not at all (the regular tests run 10 per test). The two state runs go side by side, about a minute
# and a half each (a module round loads into every module, so it gets fewer). Then the modules, one at a time,
# and the product render seconds of audio under hostile automation (the regular tests run a short check), side
# by side, about two minutes (a product round runs every engine, so it gets fewer).
FUZZ_ROUNDS ?= 100000
STATE_FUZZ_ROUNDS ?= 400
MODULE_FUZZ_ROUNDS ?= 150
SOAK_ROUNDS ?= 8
# Mutated texts of the graph editors' expression language (the regular tests run 3000): about a minute.
EXPRESSION_FUZZ_ROUNDS ?= 200000
# Mutated image files through every reader (the regular tests run 1000), about half a minute.
IMAGE_FUZZ_ROUNDS ?= 100000
# Mutated layout elements of the skinned menu, needle, value setter, text and item switch (the regular tests run
# 150): about forty seconds under ASan.
SKIN_MENU_FUZZ_ROUNDS ?= 2500
PRODUCT_SOAK_ROUNDS ?= 2
# Mutated rich-text help pages (the regular tests run 300): about 40 s under ASan.
RICHTEXT_FUZZ_ROUNDS ?= 40000
# Damaged style definitions loaded and painted, damaged settings and Neon files loaded (the regular tests run 30
# and 20): about two minutes under ASan.
STYLE_FUZZ_ROUNDS ?= 600
# Damaged, truncated and foreign preset documents and preset folder files through the preset manager and the presets
# window's operations (the regular tests run 200).
PRESET_FUZZ_ROUNDS ?= 20000
# Mutated GUI descriptions built into controls, layouts and values (the regular tests run 300): about 20 s under ASan.
DESCRIPTION_FUZZ_ROUNDS ?= 100000
# Mutated layout elements through the skinned controls (the regular tests run 300): about 20 s under ASan.
SKIN_FUZZ_ROUNDS ?= 50000
# Two product_tests runs side by side (rounds and filter of each); fails when either does.
PRODUCT_PAIR = cd $(BUILD_DIR) && \
	{ AUROVANE_FUZZ_ROUNDS=$(1) ./tests/product_tests --gtest_brief=1 --gtest_filter='$(2)' & \
	  AUROVANE_FUZZ_ROUNDS=$(3) ./tests/product_tests --gtest_brief=1 --gtest_filter='$(4)' || fail=1; \
	  wait $$! || fail=1; exit $${fail:-0}; }
fuzz: build
	./scripts/setup fuzz
	cd $(BUILD_DIR) && AUROVANE_FUZZ_ROUNDS=$(FUZZ_ROUNDS) ./tests/io_tests --gtest_brief=1 --gtest_filter='ZXMLRoundTrip.*'
	cd $(BUILD_DIR) && AUROVANE_FUZZ_ROUNDS=$(EXPRESSION_FUZZ_ROUNDS) ./tests/multiparams_tests --gtest_brief=1 \
		--gtest_filter='ZExpressionFuzz.*'
	cd $(BUILD_DIR) && AUROVANE_FUZZ_ROUNDS=$(IMAGE_FUZZ_ROUNDS) ./tests/gui_images_tests --gtest_brief=1 --gtest_filter='ZImageFuzz.*'
	cd $(BUILD_DIR) && AUROVANE_FUZZ_ROUNDS=$(SKIN_MENU_FUZZ_ROUNDS) ./tests/gui_controls_tests --gtest_brief=1 \
		--gtest_filter='SkinMenuNeedleTextFuzz.*'
	cd $(BUILD_DIR) && AUROVANE_FUZZ_ROUNDS=$(RICHTEXT_FUZZ_ROUNDS) ./tests/gui_text_tests --gtest_brief=1 \
		--gtest_filter='ZRichTextLayoutTest.MutatedMarkupNeverCrashes'
	cd $(BUILD_DIR) && AUROVANE_FUZZ_ROUNDS=$(STYLE_FUZZ_ROUNDS) ./tests/gui_styles_tests --gtest_brief=1 \
		--gtest_filter='StyleFuzzTest.Damaged*'
	cd $(BUILD_DIR) && AUROVANE_FUZZ_ROUNDS=$(DESCRIPTION_FUZZ_ROUNDS) ./tests/gui_description_tests --gtest_brief=1 \
		--gtest_filter='ZGUIDescriptionFuzz.Mutated*'
	cd $(BUILD_DIR) && AUROVANE_FUZZ_ROUNDS=$(SKIN_FUZZ_ROUNDS) ./tests/gui_controls_tests --gtest_brief=1 \
		--gtest_filter='ZSkinFuzz.*'
	cd $(BUILD_DIR) && AUROVANE_FUZZ_ROUNDS=$(PRESET_FUZZ_ROUNDS) ./tests/params_tests --gtest_brief=1 \
		--gtest_filter='ZPresetFuzz.*'
	$(call PRODUCT_PAIR,$(STATE_FUZZ_ROUNDS),CustomPluginStateFuzz.MutatedProduct*,$(MODULE_FUZZ_ROUNDS),CustomPluginStateFuzz.MutatedModule*)
	$(call PRODUCT_PAIR,$(PRODUCT_SOAK_ROUNDS),ZModuleAutomationSoak.Product*,$(SOAK_ROUNDS),ZModuleAutomationSoak.EveryModule*)

bench: setup
	./scripts/setup bench
	$(CONFIGURE) -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DAUROVANE_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@echo "Benchmarks are in $(BENCH_DIR)/bench/"

clean:
	rm -rf build

# ---- The plug-in module: install it, hear it ----
# The product's plug-in module (VST 2 entry; the VST 3 bundle is built beside it).
PLUGIN_TARGET ?= aurovane_vst
PLUGIN_SO ?= $(RELEASE_DIR)/product/Aurovane.so
HOST = $(RELEASE_DIR)/tools/host/aurovane-host
# ~/.vst by default; SYSTEM=1 installs for every user (/usr/local/lib/vst, searched by Ardour, MusE and Zrythm);
# VST_DIR names any other folder.
ifeq ($(SYSTEM),1)
VST_DIR ?= /usr/local/lib/vst
else
VST_DIR ?= $(HOME)/.vst
endif

plugin: setup
	$(CONFIGURE_RELEASE)
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target $(PLUGIN_TARGET) aurovane-host aurovane_factory_presets

# The VST 3 bundle built beside the module: NAME.vst3/Contents/<machine>-linux/NAME.so. ~/.vst3 by default; the
# style file "Neon" goes beside the module in both places (the style falls back on it without the built-in one).
# SYSTEM=1 installs in /usr/local/lib/vst3 (both searched by Linux VST 3 hosts); VST3_DIR names any other folder.
PLUGIN_VST3 ?= $(basename $(PLUGIN_SO)).vst3
ifeq ($(SYSTEM),1)
VST3_DIR ?= /usr/local/lib/vst3
else
VST3_DIR ?= $(HOME)/.vst3
endif

# The factory presets, the all-users preset document the editors read while a user has none of their own, go to
# /usr/local/share/Tallowby (PRESETS_DIR names any other folder); a user without the right to write there is told
# how to install them.
PRESETS_DOC ?= $(RELEASE_DIR)/tools/presets/Aurovane.presets
PRESETS_DIR ?= /usr/local/share/Tallowby

install: plugin
	install -d "$(DESTDIR)$(VST_DIR)"
	install -m 644 "$(PLUGIN_SO)" library/gui/styles/Neon.zstyle "$(DESTDIR)$(VST_DIR)/"
	@echo "installed $(notdir $(PLUGIN_SO)) in $(DESTDIR)$(VST_DIR)"
	rm -rf "$(DESTDIR)$(VST3_DIR)/$(notdir $(PLUGIN_VST3))"
	install -d "$(DESTDIR)$(VST3_DIR)/$(notdir $(PLUGIN_VST3))/Contents/$$(uname -m)-linux"
	install -m 644 "$(PLUGIN_VST3)/Contents/$$(uname -m)-linux/$(notdir $(PLUGIN_SO))" library/gui/styles/Neon.zstyle \
		"$(DESTDIR)$(VST3_DIR)/$(notdir $(PLUGIN_VST3))/Contents/$$(uname -m)-linux/"
	@echo "installed $(notdir $(PLUGIN_VST3)) in $(DESTDIR)$(VST3_DIR)"
	@if install -d "$(DESTDIR)$(PRESETS_DIR)" 2>/dev/null && install -m 644 "$(PRESETS_DOC)" "$(DESTDIR)$(PRESETS_DIR)/"; \
	then echo "installed the factory presets in $(DESTDIR)$(PRESETS_DIR)"; \
	else echo "the factory presets need the right to write $(DESTDIR)$(PRESETS_DIR): sudo make install SYSTEM=1"; fi

demo: plugin
	./scripts/setup demo
	scripts/demo "$(PLUGIN_SO)" "$(HOST)" build/demo

# The figures listeners compare reverbs by (decay and its start, clarity, echo density, tail colour, stereo, wet level,
# DC), for the default state through both formats and, where it is installed, for Debian's Dragonfly Hall.
PEER_HALL ?= /usr/lib/lxvst/DragonflyHallReverb-vst.so
sound: plugin
	./scripts/setup sound
	python3 tools/sound_figures.py "$(HOST)" "$(PLUGIN_SO)" "$(PEER_HALL)"
