#!/usr/bin/env bash
# Proves the README's two commands on fresh minimal Debian systems: for each release named
# (bookworm = Debian 12, trixie = Debian 13; both when none is named) it builds a minimal
# system with debootstrap (--variant=minbase, plus git and ca-certificates, from this
# machine's own APT source), copies a clean clone of this repository's HEAD into it, and runs
# the README's demo command and then its test command there as root, showing their output as
# they run. It ends with one line per release giving each command's status and time, and
# exits non-zero when any command failed.
#
# Usage: scripts/fresh-machine.sh [--parallel] [bookworm|trixie]...
#   --parallel  runs the releases side by side, each in a network namespace of its own (its
#               own loopback, so the tests' fixed ports do not clash; the mirror is reached
#               through a private link to this machine). The output of each line is then
#               prefixed with its release.
#
# Runs as root (debootstrap, chroot, mounts). Each system is made anew on every run and
# removed at the end, whatever happens: the mounts live in a private mount namespace, so
# nothing stays mounted on this machine even when the run is killed. Downloaded .deb files
# are kept between runs in FRESH_MACHINE_CACHE (default /var/cache/quorvex-fresh-machine,
# one folder per release) and lent to each new system as its /var/cache/apt/archives: a
# fresh system still resolves, unpacks and configures every package itself.
# FRESH_MACHINE_DIR (default /var/tmp/quorvex-fresh-machine) holds the systems while they
# run; systems left there by an earlier run that was killed are removed at the start.
set -euo pipefail
# Read whole before it runs (a change to this file during a run does not reach the run).
{
repo=${FRESH_MACHINE_REPO:-$(cd "$(dirname "$0")/.." && pwd)}
export FRESH_MACHINE_REPO=$repo
self="$repo/scripts/fresh-machine.sh"
base=${FRESH_MACHINE_DIR:-/var/tmp/quorvex-fresh-machine}
cache_base=${FRESH_MACHINE_CACHE:-/var/cache/quorvex-fresh-machine}

die() { echo "fresh-machine: $*" >&2; exit 2; }
note() { echo "fresh-machine: $(date -u +%H:%M:%S): $*"; }

# The Debian mirror this machine's own APT uses (deb822 or one-line sources).
host_mirror() {
  local f uri
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk '
      /^[[:space:]]*#/ { next }
      /^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }
      /^deb[[:space:]]/ { for (i = 2; i <= NF; i++) if ($i ~ /^https?:\/\/.*\/debian\/?$/) { print $i; exit } }
    ' "$f")
    [ -n "$uri" ] && { echo "${uri%/}"; return; }
  done
  echo http://deb.debian.org/debian
}

# The README's demo and test commands: the first two commands in its ```sh blocks.
readme_commands() {
  awk '/^```sh/ { inside = 1; next } /^```/ { inside = 0; next } inside && NF { print; n++ } n == 2 { exit }' \
    "$1/README.md"
}

# Ends every process whose root is inside $1 (left over from a command run there).
kill_inside() {
  local root=$1 pid r round
  for round in TERM TERM KILL; do
    local found=0
    for pid in /proc/[0-9]*; do
      pid=${pid#/proc/}
      r=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
      case "$r" in "$root" | "$root"/*) found=1; kill -s "$round" "$pid" 2>/dev/null || true ;; esac
    done
    [ $found -eq 1 ] || return 0
    sleep 1
  done
}

# Unmounts everything below $1, deepest first.
unmount_below() {
  local root=$1 m
  awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r |
    while read -r m; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
}

# Removes a system folder, but only once nothing is mounted below it.
remove_system() {
  local root=$1
  [ -d "$root" ] || return 0
  kill_inside "$root"
  unmount_below "$root"
  if awk -v r="$root" '$5 == r || index($5, r "/") == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    echo "fresh-machine: $root still has mounts; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}

# ---- One release, inside a private mount namespace (and network namespace with --parallel).
run_release() {
  local release=$1 root=$2 results=$3 mirror=$4
  local cache="$cache_base/$release" demo_cmd test_cmd t0 status line=""
  echo $$ >"$results/$release.pid"
  trap "remove_system '$root' || true; rm -f '$results/$release.pid'" EXIT
  trap 'exit 143' TERM INT
  mkdir -p "$cache/partial" "$root"

  # An infrastructure failure (the system cannot be made) is reported as such.
  t0=$(date +%s)
  note "$release: debootstrap --variant=minbase from $mirror"
  # In a network namespace of its own the mirror is reached through the private link's proxy.
  local proxy=${FRESH_MACHINE_PROXY:-}
  if ! http_proxy=$proxy debootstrap --variant=minbase --include=git,ca-certificates --cache-dir="$cache" \
    "$release" "$root" "$mirror"; then
    echo "$release: debootstrap FAILED ($(($(date +%s) - t0)) s)" >"$results/$release"
    return 1
  fi
  line="debootstrap ok $(($(date +%s) - t0)) s"

  # The sources a fresh installation of the release has: the release, its updates and its
  # security archive.
  local security=${mirror%/debian}/debian-security
  cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
  [ -z "$proxy" ] || echo "Acquire::http::Proxy \"$proxy\";" >"$root/etc/apt/apt.conf.d/01proxy"
  # As in any chroot: package scripts do not start services (there is no init system here).
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"

  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  mount -t tmpfs -o mode=755,nosuid,nodev run "$root/run"
  mkdir -p "$root/run/lock" && chmod 1777 "$root/run/lock"
  mount --bind "$cache" "$root/var/cache/apt/archives"

  # A clean clone of HEAD: what is committed, nothing of the working tree.
  local head
  head=$(git -C "$repo" rev-parse HEAD)
  git clone --quiet --no-checkout "$repo" "$root/root/quorvex"
  git -C "$root/root/quorvex" checkout --quiet -B fresh-machine "$head"
  note "$release: clone of $head in /root/quorvex"
  mapfile -t cmds < <(readme_commands "$root/root/quorvex")
  [ ${#cmds[@]} -eq 2 ] || { echo "$release: README names no demo and test command" >"$results/$release"; return 1; }
  demo_cmd=${cmds[0]} test_cmd=${cmds[1]}

  local failed=0 name cmd
  [ -n "$proxy" ] && line+="; own network namespace"

  for name in demo test; do
    [ "$name" = demo ] && cmd=$demo_cmd || cmd=$test_cmd
    note "$release: $name: $cmd"
    t0=$(date +%s)
    status=0
    # A login shell's environment of a fresh machine; no display, so the demo runs on Xvfb.
    chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
      TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/bash -c "cd /root/quorvex && $cmd" </dev/null &
    # Waited for in the background, so that a TERM ends the run at once.
    wait $! || status=$?
    kill_inside "$root"
    note "$release: $name: exit $status after $(($(date +%s) - t0)) s"
    if [ $status -eq 0 ]; then
      line+="; $name ($cmd) ok $(($(date +%s) - t0)) s"
    else
      line+="; $name ($cmd) FAILED (exit $status) $(($(date +%s) - t0)) s"
      failed=1
    fi
  done
  echo "$release: $line" >"$results/$release"
  return $failed
}

# ---- A private link from a network namespace to this machine, for the mirror only.
# The namespace has its own loopback (the tests' ports) and reaches the mirror through an
# HTTP proxy that listens on this machine's end of a veth pair.
netns_setup() {
  local ns=$1 n=$2
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip link add "qv$$.$n" type veth peer name eth0 netns "$ns"
  ip addr add "10.213.$n.1/30" dev "qv$$.$n"
  ip link set "qv$$.$n" up
  ip -n "$ns" addr add "10.213.$n.2/30" dev eth0
  ip -n "$ns" link set eth0 up
}

if [ "${1:-}" = __release ]; then
  shift
  run_release "$@"
  exit $?
fi

parallel=0
releases=()
for a in "$@"; do
  case "$a" in
    --parallel) parallel=1 ;;
    bookworm | trixie) releases+=("$a") ;;
    *) die "unknown argument '$a' (bookworm, trixie, --parallel)" ;;
  esac
done
[ ${#releases[@]} -gt 0 ] || releases=(bookworm trixie)
[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, chroot, mounts)"

# What this needs of the machine itself.
need=()
command -v debootstrap >/dev/null || need+=(debootstrap)
command -v python3 >/dev/null || need+=(python3)
[ $parallel -eq 0 ] || command -v ip >/dev/null || need+=(iproute2)
if [ ${#need[@]} -gt 0 ]; then
  echo "fresh-machine: installing ${need[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# Systems left behind by a run that was killed: their owner is gone.
mkdir -p "$base"
for old in "$base"/*; do
  [ -d "$old" ] || continue
  owner=${old##*.}
  if [ -n "$owner" ] && [ "$owner" != "$old" ] && kill -0 "$owner" 2>/dev/null; then continue; fi
  echo "fresh-machine: removing the stale system $old"
  remove_system "$old" || true
done
for ns in $(ip netns list 2>/dev/null | awk '$1 ~ /^quorvex-fresh-/ { print $1 }'); do
  kill -0 "${ns##*.}" 2>/dev/null && continue
  echo "fresh-machine: removing the stale network namespace $ns"
  ip netns delete "$ns" || true
done

mirror=$(host_mirror)
results=$(mktemp -d)
# Each release runs from a copy of this script, for the same reason.
cp "$self" "$results/fresh-machine.sh"
self="$results/fresh-machine.sh"
pids=()
netns=()
relays=()
cleanup() {
  local p ns r
  # The per-release runs (each ends its own system on the way out), then the relays.
  for r in "${releases[@]}"; do
    [ -f "$results/$r.pid" ] && kill "$(cat "$results/$r.pid")" 2>/dev/null || true
  done
  for r in "${releases[@]}"; do kill_inside "$base/$r.$$"; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  for p in "${relays[@]}"; do kill "$p" 2>/dev/null || true; done
  for r in "${releases[@]}"; do remove_system "$base/$r.$$" || true; done
  for ns in "${netns[@]}"; do ip netns delete "$ns" 2>/dev/null || true; done
  rm -rf "$results"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

status=0
if [ $parallel -eq 0 ]; then
  for r in "${releases[@]}"; do
    unshare --mount --propagation private -- "$self" __release "$r" "$base/$r.$$" "$results" "$mirror" &
    pids+=($!)
    wait $! || status=1
  done
else
  n=0
  for r in "${releases[@]}"; do
    # A private subnet no other run holds.
    n=$((n + 1))
    while ip -o addr show | grep -q "inet 10\.213\.$n\.1/"; do n=$((n + 1)); done
    [ $n -lt 255 ] || die "no free private subnet for $r"
    ns=quorvex-fresh-$r.$$
    netns_setup "$ns" "$n"
    netns+=("$ns")
    python3 "$repo/scripts/http-relay.py" "10.213.$n.1" 3142 $$ &
    relays+=($!)
    for i in $(seq 50); do
      (exec 3<>"/dev/tcp/10.213.$n.1/3142") 2>/dev/null && break
      kill -0 "${relays[-1]}" 2>/dev/null || die "the relay for $r did not start"
      sleep 0.1
    done
    (
      ip netns exec "$ns" unshare --mount --propagation private -- \
        env FRESH_MACHINE_PROXY="http://10.213.$n.1:3142" "$self" __release "$r" "$base/$r.$$" \
        "$results" "$mirror" 2>&1 | awk -v p="[$r] " '{ print p $0; fflush() }'
      exit "${PIPESTATUS[0]}"
    ) &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
fi

echo "fresh-machine: summary"
for r in "${releases[@]}"; do
  if [ -f "$results/$r" ]; then cat "$results/$r"; else echo "$r: did not finish"; status=1; fi
done
exit $status
}
