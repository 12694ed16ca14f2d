# Compiles every header of library/, platform/ and product/ on its own (a file holding only its #include), so that
# a header that builds only after what a unity batch happened to include before it fails here. Run through
# `make check-headers`; parallel with -j. A header passes once per change of it or of anything it includes: the
# stamps and the compiler's dependency lists under $(OUT) remember what passed.
OUT ?= build/headers
CXX ?= c++
HEADER_FLAGS := -std=c++20 -I. -Wall -Wextra -Werror -fsyntax-only
# The vector kernels' headers are read only by files built for their instruction sets (library/CMakeLists.txt).
AVX2_FLAGS := -mavx2 -mfma -mbmi2
AVX512_FLAGS := -mavx512f -mavx512bw -mavx512dq -mavx512vl $(AVX2_FLAGS)

HEADERS := $(shell git ls-files 'library/*.h' 'platform/*.h' 'product/*.h' 2>/dev/null || \
	find library platform product -name '*.h')
STAMPS := $(patsubst %.h,$(OUT)/%.ok,$(HEADERS))

.PHONY: all
all: $(STAMPS)
	@echo "headers: $(words $(HEADERS)) compile on their own"

$(OUT)/library/kernels/avx2/%.ok: EXTRA_FLAGS := $(AVX2_FLAGS)
$(OUT)/library/kernels/avx512/%.ok: EXTRA_FLAGS := $(AVX512_FLAGS)

$(OUT)/%.ok: %.h
	@mkdir -p $(@D)
	@echo '#include "$<"' | $(CXX) $(HEADER_FLAGS) $(EXTRA_FLAGS) -MMD -MP -MF $(OUT)/$*.d -MT $@ -x c++ - \
		|| { echo "header $< does not compile on its own" >&2; exit 1; }
	@touch $@

-include $(patsubst %.h,$(OUT)/%.d,$(HEADERS))
