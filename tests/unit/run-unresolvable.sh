#!/bin/sh
# Runs GetLocalIP's test on a machine whose name does not resolve: private UTS and mount
# namespaces with a host name found nowhere, a hosts file without it, and a resolver on
# the loopback address where nothing listens (so no query leaves the machine).
set -eu
test_bin=$1
if ! unshare --uts --mount true 2>/dev/null; then
  echo "unshare is not permitted here; skipping"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '127.0.0.1 localhost\n' >"$tmp/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$tmp/resolv.conf"
QUORVEX_UNRESOLVABLE_HOST=1 unshare --uts --mount sh -c "
  mount --bind '$tmp/hosts' /etc/hosts &&
  mount --bind '$tmp/resolv.conf' /etc/resolv.conf &&
  hostname quorvex-unresolvable &&
  exec '$test_bin' --gtest_filter=GetLocalIP.UnresolvableNameGivesOneBlank"
