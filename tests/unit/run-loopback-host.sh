#!/bin/sh
# Runs GetLocalIP's test on a machine whose host name resolves only to a loopback address, as
# Debian's /etc/hosts maps it: private network, UTS and mount namespaces with a hosts file
# that gives the name 127.0.1.1 and two interfaces of our own (a veth pair on documentation
# addresses, nothing routed anywhere). The label must show the first interface address in
# the system's order; with that interface down, the other one; with neither up, one blank.
set -eu
test_bin=$1
if ! unshare --net --uts --mount true 2>/dev/null || ! command -v ip >/dev/null; then
  echo "unshare or ip is not available here; skipping"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '127.0.0.1 localhost\n127.0.1.1 quorvex-loopback\n' >"$tmp/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$tmp/resolv.conf"
unshare --net --uts --mount sh -eu -c "
  mount --bind '$tmp/hosts' /etc/hosts
  mount --bind '$tmp/resolv.conf' /etc/resolv.conf
  hostname quorvex-loopback
  ip link set lo up
  ip link add qa type veth peer name qb
  ip addr add 192.0.2.10/24 dev qa
  ip addr add 198.51.100.7/24 dev qb
  ip link set qa up
  ip link set qb up
  first() { ip -4 -o addr show up | awk '\$2 != \"lo\" { sub(\"/.*\", \"\", \$4); print \$4; exit }'; }
  run() { QUORVEX_EXPECT_LOCAL_IP=\"\$1\" '$test_bin' --gtest_filter=GetLocalIP.LoopbackOnlyHostNameGivesTheInterfaceAddress; }
  run \"\$(first)\"
  ip link set \"\$(ip -4 -o addr show up | awk '\$2 != \"lo\" { print \$2; exit }')\" down
  run \"\$(first)\"
  ip link set qa down
  ip link set qb down
  run ' '
"
