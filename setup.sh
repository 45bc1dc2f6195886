#!/usr/bin/env bash
# Installs what Talmira needs on Debian 12, when missing. Sourced by
# talmira.sh (talma_setup run: building and running the program) and by
# test.sh (talma_setup test: that and the tests, benches and fuzzing).
talma_run_packages=(
  build-essential cmake pkg-config python3  # python3: the build captures the label fonts
  zlib1g-dev libmotif-dev libx11-dev libxt-dev libxext-dev libxxf86vm-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  xfonts-base xfonts-75dpi fonts-urw-base35
  povray povray-includes fonts-povray  # rendering the exported scenes
)
talma_test_packages=(
  libgtest-dev ninja-build
  clang libclang-rt-14-dev lld  # the sanitizer build and its libFuzzer targets
  xvfb xauth x11-utils imagemagick xdotool locales
  python3-gemmi python3-biopython python3-numpy python3-skimage
  dssp freesasa gromacs-data theseus-examples apbs-data apbs gromacs
  tm-align  # tests/analysis: the structural alignment beside TMalign
  python-biopython-doc  # data/make_loop_data.py --check: the structures of the loop libraries
  pymol  # bench/view_redraw_bench only: the redraw speed it is compared with
)
# talma_setup run|test: installs the packages of that set that are missing.
talma_setup() {
  local wanted=("${talma_run_packages[@]}")
  [ "${1:-run}" = test ] && wanted+=("${talma_test_packages[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
# talma_build DIR [cmake options...]: configures and builds with all cores.
# A new build folder uses Ninja when it is there: it compiles the sources of
# a library while the libraries below it still compile, which Make does not.
talma_build() {
  local dir=$1; shift
  local generator=()
  [ ! -f "$TALMA_ROOT/$dir/CMakeCache.txt" ] && command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$TALMA_ROOT" -B "$TALMA_ROOT/$dir" "${generator[@]}" "$@" >/dev/null
  cmake --build "$TALMA_ROOT/$dir" -j"$(nproc)"
}
