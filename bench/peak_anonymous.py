"""Runs a command and prints the highest anonymous memory (RssAnon of /proc/PID/status) it
was seen holding, sampled every half millisecond, in KiB. Usage: peak_anonymous.py CMD..."""
import subprocess
import sys
import time

process = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
peak = 0
status = f"/proc/{process.pid}/status"
while process.poll() is None:
    try:
        with open(status) as lines:
            for line in lines:
                if line.startswith("RssAnon:"):
                    peak = max(peak, int(line.split()[1]))
    except (FileNotFoundError, ProcessLookupError):
        break
    time.sleep(0.0005)
if process.wait() != 0:
    sys.exit(f"{sys.argv[1:]} failed")
print(peak)
