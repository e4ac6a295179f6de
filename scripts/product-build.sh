# The one product build, sourced by scripts/run and scripts/test (and so CI):
# the system's C++ compiler, the Release build type (-O3), every source
# compiled on its own, as a plain `cmake -S . -B build -G Ninja` makes it. The
# test programs link the very libraries the player runs; their own files
# compile without optimisation and in batches, which changes nothing a person
# runs. With CI=true warnings are errors.
#
# Sets: root, build (BUILD_DIR, default build/), jobs (VR_JOBS, default every
# core). vr_configure configures the folder when it is new or was configured
# with other settings; otherwise Ninja runs CMake again by itself when a
# CMakeLists.txt changes.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${VR_JOBS:-$(nproc)}"

vr_product_settings() {
  local werror=OFF
  if [ "${CI:-}" = "true" ]; then werror=ON; fi
  printf '%s\n' -G Ninja -DCMAKE_BUILD_TYPE=Release -DVR_WERROR="$werror" -DVR_BUILD_BENCH=ON -DVR_BENCH_OPTIMIZE=OFF
}

vr_configure() {
  local settings
  mapfile -t settings < <(vr_product_settings)
  local stamp="$build/.product-settings"
  if [ -f "$build/build.ninja" ] && [ "$(cat "$stamp" 2>/dev/null)" = "${settings[*]}" ]; then
    return
  fi
  cmake -S "$root" -B "$build" "${settings[@]}"
  printf '%s' "${settings[*]}" >"$stamp"
}
