#!/bin/sh
# Runs a command with a network of its own: a loopback that no other run shares (fixed ports never
# clash) and one documentation-range address, without which name look-ups that ask with
# AI_ADDRCONFIG fail. Nothing leaves the namespace.
# X sockets get a folder of their own too: the sandboxed web process has no network, so it reaches
# the display through the socket file, and another run's X server may use the same display number
# (abstract sockets are per network) and replace the file.
# So does the X server's compiled-keymap folder: every run's server is display 0 and writes
# server-0.xkm there, and two servers starting at once read each other's half-written keymap.
exec unshare -n -m --propagation private sh -c 'mkdir -p /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix &&
  { [ ! -d /var/lib/xkb ] || mount -t tmpfs tmpfs /var/lib/xkb; } &&
  ip link set lo up && ip addr add 192.0.2.1/32 dev lo && exec "$@"' sh "$@"
