# shellcheck shell=bash
# Sourced by the other scripts: installs the Debian packages that are missing.
# Usage: sekvor_install_deps PACKAGE...

sekvor_install_deps() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and running needs; tests need more (see scripts/test).
# shellcheck disable=SC2034 # used by the scripts that source this one
SEKVOR_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libgtest-dev libgmock-dev
                       libbenchmark-dev fonts-liberation2 qt6-translations-l10n)
# shellcheck disable=SC2034
SEKVOR_TEST_PACKAGES=(xvfb xauth poppler-utils locales clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 clazy shellcheck)
# The Windows build, its packages and its tests under Wine (scripts/*-windows).
# shellcheck disable=SC2034
SEKVOR_WINDOWS_PACKAGES=(build-essential cmake ninja-build dpkg-dev xz-utils qt6-base-dev qt6-base-dev-tools
                         g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libgtest-dev nsis zip
                         wine64 xvfb xauth xdotool locales icoutils qt6-translations-l10n poppler-utils)
# The driver tests: Debian's kernel in QEMU with busybox as its userland
# (scripts/test-drivers; the kernel package is downloaded, not installed).
# shellcheck disable=SC2034
SEKVOR_DRIVERS_PACKAGES=(qemu-system-x86 busybox-static xz-utils)
