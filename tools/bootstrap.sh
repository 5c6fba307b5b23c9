# Installs the Debian packages the build needs when they are missing, then configures and
# builds one tree from a preset in CMakePresets.json. Sourced by ./run and ./test.
set -euo pipefail

kiv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# kiv_install_packages [PACKAGE...]: the build's packages and any named. The desktop application
# needs Qt 6 (Widgets, PrintSupport, Svg) and a font for its offscreen tests.
kiv_install_packages() {
    local wanted=(cmake g++ make libgtest-dev libbenchmark-dev pkg-config clang-format
        qt6-base-dev qt6-svg-dev fonts-dejavu-core "$@")
    local missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >&2
}

# kiv_build PRESET [cmake options...]: configure the preset's tree on first use or when options
# are given, then build what changed. The build tool's report on targets that were already up to
# date is dropped, so a build with nothing to do prints nothing; progress of real work and every
# error still show, on stderr.
kiv_build() {
    local preset=$1
    shift
    # CMakePresets.json builds release in build/ and every other preset in build-PRESET/.
    local tree=build-$preset
    [ "$preset" = release ] && tree=build
    if [ ! -f "$kiv_root/$tree/CMakeCache.txt" ] || [ $# -gt 0 ]; then
        (cd "$kiv_root" && cmake --preset "$preset" "$@") >&2
    fi
    (cd "$kiv_root" && cmake --build --preset "$preset" -j "$(nproc)") 2>&1 |
        { grep --line-buffered -v -E \
            '^(\[ *[0-9]+%\] )?(Built target |Automatic MOC for target )|^Consolidate compiler generated dependencies|^ninja: no work to do' ||
            true; } >&2
}
