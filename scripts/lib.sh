# Shared by scripts/run and scripts/test. Source it; do not run it.

ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs the missing packages of the lists in scripts/ that it is given (packages.txt when none). The package
# lists are fetched once per run.
ensure_packages() {
    local list wanted=() missing=()
    for list in "${@:-packages.txt}"; do
        mapfile -t -O "${#wanted[@]}" wanted < <(grep -vE '^\s*(#|$)' "$ORVANE_ROOT/scripts/$list" | tr -d ' ')
    done
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if [ -z "${ORVANE_PACKAGE_LISTS_FETCHED:-}" ]; then
        $sudo apt-get update -qq
        ORVANE_PACKAGE_LISTS_FETCHED=1
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs() {
    nproc 2>/dev/null || echo 2
}

# The compiler cache, where one is installed: a build folder made anew (CI's fresh clone, a second work tree)
# then compiles only what changed. Paths are taken relative to the checkout, so two checkouts share entries.
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ORVANE_ROOT}"
    export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
compiler_cache_options() {
    command -v ccache >/dev/null 2>&1 || return 0
    echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
}

# configure_and_build BUILD_DIR [cmake options...] [-- build options...]
configure_and_build() {
    local dir="$1" options=()
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    # shellcheck disable=SC2046 # no option or one
    cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja $(compiler_cache_options) "${options[@]}" >/dev/null
    cmake --build "$dir" --parallel "$(jobs)" "$@"
}
