#!/bin/bash
# pgo_try.sh [DIR]: the plug-in module and render host built with GCC profile feedback, to weigh it against
# build/release: DIR/gen (instrumented), a training session through the render host, DIR/use (built from the
# profile). LTO=1 adds link-time optimisation to both. The trees follow build/release's layout, so the sound
# proofs and benchmarks run against DIR/use as they do against a release tree.
# Measured with GCC 12 on the default state: instructions -2% at 64-frame blocks (-4% with LTO), simulated I1
# misses -12% (-16%), CPU time within the noise; not adopted.
set -e
if [ "$1" = --cc ]; then
  # Compiler launcher: GCC 12 fails (internal error in expand) on the level detector's vector code when it
  # is instrumented or built from a profile, so that file is built without either.
  shift
  case " $* " in *ZLevelDetector.cpp*) set -- "$@" -fno-profile-generate -fno-profile-use;; esac
  if command -v ccache >/dev/null; then exec ccache "$@"; else exec "$@"; fi
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd); DIR=$(mkdir -p "${1:-$ROOT/build/pgo}" && cd "${1:-$ROOT/build/pgo}" && pwd)
JOBS=${JOBS:-4}; PROFILE=$DIR/profile; LTO_FLAGS=; LTO_TOOLS=
if [ "${LTO:-0}" = 1 ]; then LTO_FLAGS="-flto=$JOBS"; LTO_TOOLS="-DCMAKE_AR=$(command -v gcc-ar) -DCMAKE_RANLIB=$(command -v gcc-ranlib)"; fi
tree() { # tree NAME FLAGS: configure and build the module and the host
  local flags="-O3 -DNDEBUG $LTO_FLAGS $2 -fprofile-prefix-path=$DIR/$1"
  cmake -S "$ROOT" -G Ninja -B "$DIR/$1" -DCMAKE_BUILD_TYPE=Release -DAUROVANE_WERROR=ON $LTO_TOOLS \
    "-DCMAKE_CXX_FLAGS_RELEASE=$flags" "-DCMAKE_C_FLAGS_RELEASE=$flags" \
    "-DCMAKE_CXX_COMPILER_LAUNCHER=$ROOT/tools/pgo_try.sh;--cc" "-DCMAKE_C_COMPILER_LAUNCHER=$ROOT/tools/pgo_try.sh;--cc" >/dev/null
  # Ninja does not see the profile as an input: the use tree starts clean.
  [ "$1" = use ] && ninja -C "$DIR/$1" clean >/dev/null
  cmake --build "$DIR/$1" -j "$JOBS" --target aurovane_vst aurovane-host
}
tree gen "-fprofile-generate=$PROFILE -fprofile-update=prefer-atomic"
rm -rf "$PROFILE"
# A user's session: the default state at small, large and random blocks in both formats, automation of the
# main controls, a state saved and loaded, the other modes and a few controls set up front, a high rate.
H=$DIR/gen/tools/host/aurovane-host; T=$(mktemp -d); trap 'rm -rf "$T"' EXIT
for P in $DIR/gen/product/Aurovane.so $DIR/gen/product/Aurovane.vst3; do
  run() { "$H" "$P" "$@" --quiet >/dev/null; }
  run --noise 6 --tail 0 --block 64
  run --noise 4 --tail 0 --block 512
  run --noise 3 --tail 1 --block 1024 --random-blocks 16
  run --impulse --length 3
  run --noise 3 --tail 1 --block 700 --random-blocks 1 --automate 20000:Time=0.2 --automate 50000:Size=0.9 \
    --automate 70000:Wet=0.3 --automate 90000:Mode=0.0 --automate 110000:Mode=1.0 --save-state "$T/st.bin"
  run --noise 2 --tail 1 --block 256 --load-state "$T/st.bin"
  for m in 0.0 0.6667 1.0; do run --noise 2 --tail 1 --block 128 --set Mode=$m --set Filter=0.7 --set Shimmer=0.6; done
  run --noise 2 --tail 1 --block 256 --set Auto=1 --set Transient=0.6 --set Modulation=0.5 --set Pitch=0.8
  run --impulse --length 2 --rate 96000 --block 32 --random-blocks 1
done
tree use "-fprofile-use=$PROFILE -Wno-missing-profile"
echo "built from the profile: $DIR/use/product/Aurovane.so, $DIR/use/product/Aurovane.vst3"
