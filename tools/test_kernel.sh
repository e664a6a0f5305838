# Sourced by ./test and tools/kernel-vm: Debian's kernel for the tests' virtual machine,
# unpacked into a cache outside the checkout instead of installed. Installing linux-image-amd64
# would put a kernel into the machine's own /boot, generate its initramfs and change the boot
# menu; the virtual machine only needs the kernel's image and its modules, read by QEMU.
# TEST_KERNEL_CACHE, by default ${XDG_CACHE_HOME:-~/.cache}/midi-data-toolkit/kernel, holds one
# folder a kernel package and version (boot/vmlinuz-RELEASE and lib/modules/RELEASE with its
# modules.dep), marked complete only once it is whole; a newer kernel is unpacked beside it.

TEST_KERNEL_CACHE=${TEST_KERNEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/midi-data-toolkit/kernel}

# test_kernel_candidate: "PACKAGE VERSION" of the kernel that linux-image-amd64 stands for now,
# from apt's lists (read again once when they do not know it).
test_kernel_candidate() {
  local package version
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
  if [ -z "$package" ]; then
    apt-get update -qq >&2 || return 1
    package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
  fi
  [ -n "$package" ] || return 1
  version=$(apt-cache policy "$package" | awk '/Candidate:/ { print $2; exit }')
  [ -n "$version" ] && [ "$version" != "(none)" ] || return 1
  echo "$package $version"
}

# newest_cached_test_kernel: the newest complete folder of the cache, for a machine whose apt
# cannot name one now (no lists, no network).
newest_cached_test_kernel() {
  local marker
  marker=$(ls -1 "$TEST_KERNEL_CACHE"/*/.complete 2>/dev/null | sort -V | tail -n 1)
  [ -n "$marker" ] && dirname "$marker"
}

# ensure_test_kernel: prints the folder of the test kernel, fetching and unpacking it first
# when the cache does not hold it. The folder's name ends in the kernel's release:
# FOLDER/boot/vmlinuz-RELEASE and FOLDER/lib/modules/RELEASE.
ensure_test_kernel() {
  local candidate package version folder work deb
  if ! candidate=$(test_kernel_candidate); then
    newest_cached_test_kernel && return 0
    echo "no kernel package for the test machine: apt knows no linux-image-amd64" >&2
    return 1
  fi
  read -r package version <<<"$candidate"
  folder=$TEST_KERNEL_CACHE/${package}_${version}
  [ -f "$folder/.complete" ] && { echo "$folder"; return 0; }
  echo "Unpacking $package $version for the test machine into $folder" >&2
  mkdir -p "$TEST_KERNEL_CACHE" || return 1
  work=$(mktemp -d "$TEST_KERNEL_CACHE/.partial.XXXXXX") || return 1
  (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root "$package=$version" >&2) || { rm -rf "$work"; return 1; }
  deb=$(ls "$work"/*.deb)
  mkdir -p "$work/root"
  # modules.dep is made by the package's own postinst script, which is not run here.
  dpkg-deb -x "$deb" "$work/root" && depmod -b "$work/root" "${package#linux-image-}" ||
    { rm -rf "$work"; return 1; }
  rm -rf "$folder"
  mv "$work/root" "$folder" && touch "$folder/.complete"
  rm -rf "$work"
  echo "$folder"
}
