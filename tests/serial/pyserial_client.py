"""A client we did not write: pyserial's RFC 2217 port, driven line by line from stdin.

Commands: "open URL", "lines" (prints "lines CTS DSR CD RI" as 0/1), "wait CTS DSR CD RI"
(waits up to five seconds for those lines, then prints them), "write HEX", "read COUNT"
(prints "read HEX"), "close". Every command answers one line; errors print "error TEXT".
"""
import sys
import time

import serial

port = None


def lines():
    return "%d %d %d %d" % (port.cts, port.dsr, port.cd, port.ri)


def run(words):
    global port
    if words[0] == "open":
        port = serial.serial_for_url(words[1], baudrate=9600, timeout=2)
        return "opened"
    if words[0] == "lines":
        return "lines " + lines()
    if words[0] == "wait":
        want = " ".join(words[1:5])
        deadline = time.monotonic() + 5
        while lines() != want and time.monotonic() < deadline:
            time.sleep(0.01)
        return "lines " + lines()
    if words[0] == "write":
        port.write(bytes.fromhex(words[1]))
        return "written"
    if words[0] == "read":
        return "read " + port.read(int(words[1])).hex()
    if words[0] == "close":
        port.close()
        return "closed"
    return "error unknown command"


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    try:
        answer = run(words)
    except Exception as e:  # the test reads the text
        answer = "error " + str(e)
    print(answer, flush=True)
