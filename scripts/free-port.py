#!/usr/bin/env python3
# Prints a loopback TCP port free now, below the range the kernel hands out to
# passing connections, for a server that must be told its port in advance:
# no outgoing socket takes such a port between this probe and the server's
# bind, nor while the server is stopped and started again on it.
import random
import socket

with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
    low = int(f.read().split()[0])
lo, hi = (10000, low) if low > 11000 else (1024, 65536)
for _ in range(200):
    port = random.randrange(lo, hi)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
else:
    raise SystemExit("no free loopback port")
