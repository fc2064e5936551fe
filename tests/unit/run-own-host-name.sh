#!/bin/sh
# Runs GetLocalIP's test in private network, UTS and mount namespaces, on a machine of our
# own: a host name set here, a hosts file and a resolver (on the loopback address, where
# nothing listens, so no query leaves the machine) that each case rewrites, and two
# interfaces of our own (a veth pair on documentation addresses, routed nowhere). The own
# name is absent from the hosts file and DNS, present as a loopback address (as Debian maps
# it), or present with a real address; the label must show the resolver's real address, else
# the first interface address in the system's order, and one blank when no interface is up.
set -eu
test_bin=$1
if ! unshare --net --uts --mount true 2>/dev/null || ! command -v ip >/dev/null; then
  echo "unshare or ip is not available here; skipping"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$tmp/resolv.conf"
unshare --net --uts --mount sh -eu -c "
  mount --bind '$tmp/hosts' /etc/hosts
  mount --bind '$tmp/resolv.conf' /etc/resolv.conf
  hostname quorvex-desk
  ip link set lo up
  ip link add qa type veth peer name qb
  ip addr add 192.0.2.10/24 dev qa
  ip addr add 198.51.100.7/24 dev qb
  # hosts LINE: the hosts file (written in place: it is bind-mounted) with localhost and LINE.
  hosts() { printf '127.0.0.1 localhost\n%s\n' \"\$1\" >'$tmp/hosts'; }
  first() {
    a=\$(ip -4 -o addr show up | awk '\$2 != \"lo\" { sub(\"/.*\", \"\", \$4); print \$4; exit }')
    echo \"\${a:- }\"
  }
  # run RESOLVED EXPECTED: the resolver's own answer for the name and the label's.
  run() {
    echo \"case: \$(sed -n 2p '$tmp/hosts'); up: \$(ip -4 -o addr show up | awk '\$2 != \"lo\" { printf \"%s \", \$2 }')\"
    QUORVEX_EXPECT_RESOLVED=\"\$1\" QUORVEX_EXPECT_LOCAL_IP=\"\$2\" \
      '$test_bin' --gtest_filter=GetLocalIP.OwnHostNameInPrivateNetwork
  }
  cases() {
    hosts '# the own name is nowhere'
    run ' ' \"\$(first)\"
    hosts '127.0.1.1 quorvex-desk'
    run 127.0.1.1 \"\$(first)\"
    hosts '203.0.113.9 quorvex-desk'
    run 203.0.113.9 203.0.113.9
  }
  ip link set qa up
  ip link set qb up
  cases
  ip link set qa down
  cases
  ip link set qb down
  cases
"
