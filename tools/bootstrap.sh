# Installs the Debian packages the build needs when they are missing, then configures and
# builds one tree. Sourced by ./run and ./test.
set -euo pipefail

kiv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

kiv_install_packages() {
    local wanted=(cmake g++ make libgtest-dev libbenchmark-dev pkg-config)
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

# kiv_build DIR [cmake options...]: configure on first use, then build what changed. The build
# tool's report on targets that were already up to date is dropped, so a build with nothing to do
# prints nothing; progress of real work and every error still show, on stderr.
kiv_build() {
    local dir=$1
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$kiv_root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >&2
    fi
    cmake --build "$dir" -j "$(nproc)" 2>&1 |
        { grep --line-buffered -v -E \
            '^(\[ *[0-9]+%\] )?Built target |^Consolidate compiler generated dependencies|^ninja: no work to do' ||
            true; } >&2
}
