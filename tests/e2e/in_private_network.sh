#!/bin/sh
# Runs a command with a network of its own: a loopback that no other run shares (fixed ports never
# clash) and one documentation-range address, without which name look-ups that ask with
# AI_ADDRCONFIG fail. Nothing leaves the namespace.
exec unshare -n sh -c 'ip link set lo up && ip addr add 192.0.2.1/32 dev lo && exec "$@"' sh "$@"
