#!/bin/bash
# Runs a link-play pair in two network namespaces joined by a veth pair, with
# delay and loss on both ends where the kernel offers netem. Needs only
# unprivileged user namespaces.
#   link-netns.sh DIR PLAYER CARTRIDGE PORT FRAMES
# Exit 77: namespaces cannot be made here. Otherwise writes DIR/server.log and
# DIR/client.log and exits with the server's code.
set -u
dir=$1 player=$2 cartridge=$3 port=$4 frames=$5

command -v ip >/dev/null || exit 77
unshare -Urn true 2>/dev/null || exit 77

export dir player cartridge port frames
exec unshare -Urn bash -c '
set -e
impair() { tc qdisc add dev "$1" root netem delay 15ms 5ms loss 2% 2>/dev/null && echo "netem on $1" || true; }
ip link add va type veth peer name vb || exit 77
ip link set lo up
ip addr add 10.231.0.1/24 dev va
ip link set va up
# The client: a second network namespace; it waits for its end of the pair.
unshare -n bash -c "
    set -e
    touch \"$dir/client-ns-ready\"
    for i in \$(seq 1 200); do ip link show vb >/dev/null 2>&1 && break; sleep 0.05; done
    ip link set lo up
    ip addr add 10.231.0.2/24 dev vb
    ip link set vb up
    $(declare -f impair)
    impair vb
    exec \"$player\" \"$cartridge\" --frames $frames --period 0 --hash --pads \"$dir/client-pads.txt\" \
        --link-client 10.231.0.1:$port
" > "$dir/client.log" 2>&1 &
client=$!
for i in $(seq 1 200); do [ -e "$dir/client-ns-ready" ] && break; sleep 0.05; done
ip link set vb netns $client
impair va
set +e
"$player" "$cartridge" --frames $frames --period 0 --hash --pads "$dir/server-pads.txt" \
    --link-server 10.231.0.1:$port > "$dir/server.log" 2>&1
code=$?
wait $client
echo "client exit $?" >> "$dir/client.log"
exit $code
'
