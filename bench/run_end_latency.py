#!/usr/bin/env python3
"""Time from the end of rclone to the end of its run ("Finish" in the record),
and the age of the progress record behind rclone's newest block.

Runs the real programs of a build in a private root: a task made through
sfy-cgi, started with "sfy-admin run", against a stand-in rclone that prints
one statistics block, notes the moment it ends and exits.  The record is
read every millisecond until it shows "Finish".  Then a run whose stand-in
prints a block each second (elapsed 1s, 2s, ...) and notes when: the age is
the time from a block's print to the progress record that shows it.

    bench/run_end_latency.py [BUILD_BIN_DIR] [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
BLOCK = ("Transferred:   \t    1 KiB / 1 KiB, 100%, 1 KiB/s, ETA 0s\n"
         "Transferred:            1 / 1, 100%\n"
         "Elapsed time:         0.1s")


def cgi(root, token, params):
    body = urllib.parse.urlencode(params)
    env = dict(os.environ, SFY_ROOT=root, REQUEST_METHOD="POST", QUERY_STRING="",
               CONTENT_TYPE="application/x-www-form-urlencoded", CONTENT_LENGTH=str(len(body)),
               HTTP_COOKIE="sfy_session=" + token)
    out = subprocess.run([BIN + "/sfy-cgi"], input=body.encode(), env=env, capture_output=True).stdout
    return out.decode()


def main():
    root = tempfile.mkdtemp(prefix="sfy-run-end-")
    env = dict(os.environ, SFY_ROOT=root)
    os.makedirs(root + "/volume1/Src", exist_ok=True)
    with open(root + "/volume1/Src/a.txt", "w") as f:
        f.write("a")
    mark = root + "/rclone-ended"
    rclone = root + "/usr/local/Modbay/skyFerry/bin/rclone"
    os.makedirs(os.path.dirname(rclone), exist_ok=True)
    with open(rclone, "w") as f:
        f.write("#!/bin/sh\n[ \"$1\" = config ] && exit 0\nprintf '%s' '" + BLOCK + "'\n"
                "date +%s%N > '" + mark + "'\nexit 0\n")
    os.chmod(rclone, 0o755)
    token = subprocess.run([BIN + "/sfy-admin", "session-new", "admin", "3600"], env=env,
                           capture_output=True, text=True).stdout.strip()
    answer = cgi(root, token, [
        ("act", "add"), ("task_name", "latency"), ("folder_sync_enable", "true"),
        ("backup_mode", "NAStoCloud"), ("cloud_server_type", "BackBlaze"), ("access_key", "AK"),
        ("secret_key", "SK"), ("encrypted_connection_enable", "true"), ("source_folder_path", "/Src"),
        ("destination_path", "bucket/backup"), ("backup_scheduling_enable", "false"),
        ("waiting_other_task_enable", "false"), ("bandwidth_limite_enable", "false"),
        ("bandwidth_qouta", "0"), ("simultaneous_transfer_quantity", "4"),
        ("mission_mode_enable", "false"), ("mission_time_limite_enable", "false"),
        ("file_included_enable", "false"), ("file_excluded_enable", "false"),
        ("maximum_size_filter_enable", "false"), ("minimum_size_filter_enable", "false")])
    task_id = answer.split('"task_id": "')[1].split('"')[0]
    record = root + "/usr/local/Modbay/skyFerry/database/SFY_task_configure/" + task_id
    samples = []
    for _ in range(RUNS):
        if os.path.exists(mark):
            os.unlink(mark)
        subprocess.run([BIN + "/sfy-admin", "run", task_id], env=env, check=True)
        while True:
            with open(record) as f:
                text = f.read()
            if "task_status = Finish" in text and os.path.exists(mark):
                finished = time.time_ns()
                break
            time.sleep(0.001)
        with open(mark) as f:
            ended = int(f.read().strip())
        samples.append((finished - ended) / 1e6)
        time.sleep(0.2)  # the monitor's last steps after the record changed
    print("rclone exit to Finish, ms: median %.1f  min %.1f  max %.1f  (%d runs, %s)" %
          (statistics.median(samples), min(samples), max(samples), len(samples), BIN))

    # Progress age: blocks printed once a second, each noted with its moment.
    printed = root + "/printed"
    script = "#!/bin/sh\n[ \"$1\" = config ] && exit 0\n: > '" + printed + "'\n"
    for n in range(1, 9):
        block = BLOCK.replace("Elapsed time:         0.1s", "Elapsed time:         %d.0s" % n)
        block = block.replace("1 KiB / 1 KiB, 100%", "%d KiB / 9 KiB, %d%%" % (n, n * 11))
        script += "printf '%s' '" + block + "'\necho " + str(n) + " $(date +%s%N) >> '" + printed + "'\nsleep 1\n"
    script += "exit 0\n"
    with open(rclone, "w") as f:
        f.write(script)
    progress = root + "/usr/local/Modbay/skyFerry/database/SFY_task_progress/progress_" + task_id
    subprocess.run([BIN + "/sfy-admin", "run", task_id], env=env, check=True)
    seen = {}
    while True:
        with open(record) as f:
            if "task_status = Executing" not in f.read():
                break
        try:
            with open(progress) as f:
                text = f.read()
            marker = '"elapsed_time_total_second":'
            if marker in text:
                n = int(text.split(marker)[1].split(",")[0].split("}")[0])
                seen.setdefault(n, time.time_ns())
        except (OSError, ValueError):
            pass
        time.sleep(0.005)
    ages = []
    with open(printed) as f:
        for line in f:
            n, at = line.split()
            if int(n) in seen:
                ages.append((seen[int(n)] - int(at)) / 1e6)
    if ages:
        print("progress record age behind rclone's block, ms: median %.0f  max %.0f  (%d of 8 blocks shown)" %
              (statistics.median(ages), max(ages), len(ages)))


if __name__ == "__main__":
    main()
