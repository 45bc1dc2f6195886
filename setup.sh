#!/usr/bin/env bash
# Installs what Talmira needs to build, test and run on Debian 12, when missing.
# Sourced by talmira.sh and test.sh.
talma_packages=(
  build-essential cmake pkg-config git
  zlib1g-dev libgtest-dev libbenchmark-dev
  libmotif-dev libx11-dev libxt-dev libxext-dev libxxf86vm-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth x11-utils imagemagick xdotool xfonts-base xfonts-75dpi fonts-urw-base35
  clang libclang-rt-14-dev
  python3 python3-gemmi python3-biopython python3-numpy python3-skimage
  dssp freesasa gromacs-data theseus-examples apbs-data apbs gromacs
  tm-align  # tests/analysis: the structural alignment beside TMalign
  python-biopython-doc  # data/make_loop_data.py --check: the structures of the loop libraries
  pymol  # bench/view_redraw_bench only: the redraw speed it is compared with
  povray povray-includes fonts-povray  # tests render the exported scenes
)
talma_setup() {
  local missing=()
  for p in "${talma_packages[@]}"; do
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
talma_build() {
  local dir=$1; shift
  cmake -S "$TALMA_ROOT" -B "$TALMA_ROOT/$dir" "$@" >/dev/null
  cmake --build "$TALMA_ROOT/$dir" -j"$(nproc)"
}
