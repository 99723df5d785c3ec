#!/bin/sh
# Fetches the Debian packages whose files the port diagnosis reads (brltty,
# modemmanager, udev) with apt-get download and unpacks each below DEST, so
# the tests run the diagnosis against what Debian really ships. The .debs
# stay in DEST/debs and the unpacked trees beside them: a second run does
# nothing (remove DEST to fetch newer ones). When they cannot be
# had, the tests that need them skip and say why; this setup still passes.
set -u
dest=$1
packages="brltty modemmanager udev"
[ -f "$dest/.complete" ] && exit 0 # unpacked by an earlier run
mkdir -p "$dest/debs" || exit 1
cd "$dest/debs" || exit 1
for p in $packages; do
    if [ -z "$(find . -maxdepth 1 -name "${p}_*.deb")" ] && ! apt-get download "$p"; then
        echo "Debian's package $p could not be downloaded (apt-get download $p): the tests that read it will skip." >&2
        exit 0
    fi
done
for p in $packages; do
    deb=$(find . -maxdepth 1 -name "${p}_*.deb" | sort -V | tail -n 1)
    rm -rf "${dest:?}/$p"
    if ! dpkg-deb -x "$deb" "$dest/$p"; then
        echo "dpkg-deb could not unpack $deb: the tests that read it will skip." >&2
        exit 0
    fi
    echo "$p: $deb"
done
touch "$dest/.complete"
