#!/usr/bin/python3
"""A wide-area link on loopback: a TCP proxy that holds every chunk it reads for half a round trip
before it passes it on, both ways, and counts the client's flights.

Usage: delay_proxy.py [--rtt-ms MS] [--log FILE] [--target-host HOST] LISTEN=TARGET...

For each LISTEN=TARGET it listens on localhost port LISTEN (127.0.0.1, and ::1 on the same port
where there is IPv6; 0 picks a free port) and connects every connection it takes to TARGET on
--target-host (default 127.0.0.1). The bytes pass unchanged (TLS goes through as it is), each
chunk read from one side written to the other RTT/2 after it was read (default RTT 50 ms), in
order; an end of stream is passed on the same way. It prints "ready PORT..." (the listening ports
in the order given) once it listens, and ends when its standard input ends, on SIGTERM or SIGINT.

A flight is what the client writes between two waits for the server: a client chunk read after
server bytes were handed to the client (or the connection's first) opens a new flight, and client
chunks read before any server bytes reach the client belong to the same flight however many
writes they took. When a connection ends, one line is appended to the --log FILE:

    port LISTEN flights N sizes B1,B2,... answered M

with the bytes of each flight and M, how many of the flights the server answered (server bytes
reached the client after them): the round trips the client waited for. A flight nothing answers
is one the client sent last, such as TLS's closing alert after the reply to QUIT. Python code
imports read_log(path) for the lines.
"""
import asyncio
import socket
import sys

from stop_request import stop_requested

READ_SIZE = 65536


class Link:
    """One client connection and its server connection, with the flight count of the client side."""

    def __init__(self, listen_port, log):
        self.listen_port, self.log = listen_port, log
        self.flight_sizes = []
        self.answered = 0
        self.server_spoke = True  # so that the first client chunk opens a flight
        self.client_spoke = False

    def client_chunk(self, size):
        if self.server_spoke:
            self.flight_sizes.append(0)
            self.server_spoke = False
        self.flight_sizes[-1] += size
        self.client_spoke = True

    def server_chunk_delivered(self):
        if self.client_spoke:
            self.answered += 1
            self.client_spoke = False
        self.server_spoke = True

    def record(self):
        if self.log:
            with open(self.log, "a") as f:
                f.write("port %d flights %d sizes %s answered %d\n" % (
                    self.listen_port, len(self.flight_sizes), ",".join(map(str, self.flight_sizes)) or "-",
                    self.answered))


async def pump(reader, writer, hold, on_read, on_written):
    """Reads chunks from reader and writes each to writer hold seconds after it was read."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def write_out():
        while True:
            due, data = await queue.get()
            delay = due - loop.time()
            if delay > 0:
                await asyncio.sleep(delay)
            if data is None:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            on_written()  # before the client can answer: nothing is read until this task waits
            await writer.drain()

    sender = asyncio.ensure_future(write_out())
    try:
        while True:
            data = await reader.read(READ_SIZE)
            queue.put_nowait((loop.time() + hold, data or None))
            if not data:
                break
            on_read(len(data))
        await sender
    finally:
        if not sender.done():
            sender.cancel()
        elif not sender.cancelled():
            sender.exception()  # a closed connection is no news: taken here, not reported as lost


def no_delay(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None and sock.family in (socket.AF_INET, socket.AF_INET6):
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


def serve(listen_port, target_host, target_port, hold, log):
    async def handle(client_reader, client_writer):
        link = Link(listen_port, log)
        server_writer = None
        try:
            server_reader, server_writer = await asyncio.open_connection(target_host, target_port)
            no_delay(client_writer)
            no_delay(server_writer)
            ways = [asyncio.ensure_future(pump(client_reader, server_writer, hold, link.client_chunk, lambda: None)),
                    asyncio.ensure_future(pump(server_reader, client_writer, hold, lambda _: None,
                                               link.server_chunk_delivered))]
            _, pending = await asyncio.wait(ways, return_when=asyncio.FIRST_EXCEPTION)
            for way in pending:  # one way broke: the other ends with it
                way.cancel()
            await asyncio.gather(*ways, return_exceptions=True)
        except (ConnectionError, OSError):
            pass
        finally:
            for writer in (client_writer, server_writer):
                if writer is not None:
                    writer.close()
            link.record()
    return handle


async def listen(pairs, target_host, hold, log):
    servers, ports = [], []
    for listen_port, target_port in pairs:
        ipv4 = socket.create_server(("127.0.0.1", listen_port))
        port = ipv4.getsockname()[1]
        handle = serve(port, target_host, target_port, hold, log)
        servers.append(await asyncio.start_server(handle, sock=ipv4))
        try:
            ipv6 = socket.create_server(("::1", port), family=socket.AF_INET6)
            servers.append(await asyncio.start_server(handle, sock=ipv6))
        except OSError:
            pass  # no IPv6 here
        ports.append(port)
    return servers, ports


def read_log(path):
    """The connections a log holds, in the order they ended: dicts of port, flights, sizes, answered."""
    links = []
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return links
    for line in lines:
        words = line.split()
        fields = dict(zip(words[::2], words[1::2]))
        links.append({"port": int(fields["port"]), "flights": int(fields["flights"]),
                      "sizes": [] if fields["sizes"] == "-" else [int(s) for s in fields["sizes"].split(",")],
                      "answered": int(fields["answered"])})
    return links


def main():
    args = sys.argv[1:]
    rtt_ms, log, target_host, pairs = 50.0, None, "127.0.0.1", []
    while args:
        arg = args.pop(0)
        if arg == "--rtt-ms" and args:
            rtt_ms = float(args.pop(0))
        elif arg == "--log" and args:
            log = args.pop(0)
        elif arg == "--target-host" and args:
            target_host = args.pop(0)
        elif "=" in arg:
            listen_port, target_port = arg.split("=", 1)
            pairs.append((int(listen_port), int(target_port)))
        else:
            pairs = []
            break
    if not pairs:
        sys.stderr.write(__doc__)
        return 2

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    servers, ports = loop.run_until_complete(listen(pairs, target_host, rtt_ms / 2000.0, log))
    stop = stop_requested(loop)
    print("ready", *ports, flush=True)
    loop.run_until_complete(stop)
    for server in servers:
        server.close()
    loop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
