"""How the tests' own servers end: on SIGTERM or SIGINT, or when their standard input reaches its
end, so that none outlives the test that started it (the test holds the other end of the pipe)."""
import signal
import sys
import threading


def stop_requested(loop):
    """A future of the asyncio loop that is done once the server is asked to stop."""
    stop = loop.create_future()

    def request_stop():
        if not stop.done():
            stop.set_result(None)

    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, request_stop)

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except Exception:
            pass
        loop.call_soon_threadsafe(request_stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    return stop
