#!/bin/bash
# One host of a test network, run in a network namespace of its own:
#   unshare -n host.sh FOLDER NAME ADDRESS DELAY
# Its wire is a tap interface on a virtual switch of its own, joined to the
# network's switch FOLDER/hub through a wire filter that holds each packet
# DELAY (wirefilter's "MS" or "MS+JITTER", both ways; 0 for none).
# Everything here stays in the caller's process group, which ends the host.
set -eu
folder=$1 name=$2 address=$3 delay=$4
switch="$folder/$name.switch"

ip link set lo up
# Both programs end when their standard input does: keep it open.
tail -f /dev/null | vde_switch -s "$switch" -t wire0 > "$folder/$name.switch.log" 2>&1 &
for _ in $(seq 1 500); do
  ip link show wire0 > /dev/null 2>&1 && [ -S "$switch/ctl" ] && break
  sleep 0.01
done
ip addr add "$address/24" dev wire0
ip link set wire0 up

filter=(-v "$switch:$folder/hub")
[ "$delay" != 0 ] && filter+=(-d "$delay")
tail -f /dev/null | wirefilter "${filter[@]}" > "$folder/$name.filter.log" 2>&1 &
echo "host $name ready"
wait
