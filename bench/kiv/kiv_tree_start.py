#!/usr/bin/env python3
"""The interactive start as scripts/run makes it, timed from the exec of kiv to the DEBUG line of
the painted tree: automatic login ("--login", with the launch ini's default database and user
named, since the automatic login does not take the dialog's defaults) through the embedded agent
on the demo database, under a virtual X server, beside its twin, the same start on Qt's offscreen
platform. Cold: every run with new, empty per-user folders (home, configuration, cache, state);
warm: the same folders again after a first start. Prints the medians and the stage times of the
warm runs from the program's log (session, kva start, login, kernel, tree).
  kiv_tree_start.py BUILD_FOLDER [RUNS]"""
import configparser
import datetime
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STAMP = re.compile(r"^(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d):(\d{3}) \[\s*(\d+),")
# The log lines that close each stage; a stage runs from the line before it.
STAGES = [
    ("process", "Запуск "),  # exec to the log's first line: the program's load and Qt's start
    ("session", "запуск встроенного агента"),  # up to the network library's session asking for kva
    ("kva start", "встроенный агент запущен"),
    ("login", "LoginOK"),
    ("kernel", "mainStage:120"),
    ("tree", "DEBUG tree painted: "),
]


# A wait to connect above this is the library's I/O thread sleeping through its wake-up.
STALL_MS = 500


def stamp(line):
    m = STAMP.match(line)
    if not m:
        return None, None
    y, mo, d, h, mi, s, ms, pid = (int(v) for v in m.groups())
    return datetime.datetime(y, mo, d, h, mi, s, ms * 1000).timestamp(), pid


def own_lines(log, pid, start):
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            f.seek(start)
            text = f.read()
    except FileNotFoundError:
        return []
    lines, mine = [], False
    for line in text.splitlines():
        if line.startswith("Запуск "):  # the banner has no stamp: its pid is in brackets
            mine = re.search(r"\[\s*%d\]" % pid, line) is not None
            if mine:
                lines.append((None, line))
            continue
        t, p = stamp(line)
        if p == pid:
            lines.append((t, line))
    return lines


def run_once(kiv, ini, env, log, timeout=60.0):
    start = os.path.getsize(log) if os.path.exists(log) else 0
    defaults = configparser.ConfigParser(interpolation=None)
    defaults.read(ini)
    args = [kiv, "--ini", ini, "--login", "--db", defaults["database"]["default_name"], "--user",
            defaults["database"]["default_user"], "--verbose"]
    t0 = time.time()
    proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lines = []
    try:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = own_lines(log, proc.pid, start)
            if any("DEBUG tree painted: " in l for _, l in lines) or proc.poll() is not None:
                break
            time.sleep(0.005)
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    lines = own_lines(log, proc.pid, start)
    # The banner is written at once after the stamped line before it: its time is the next line's.
    times, last = {}, t0
    for i, (t, line) in enumerate(lines):
        if t is None:
            t = next((u for u, _ in lines[i + 1:] if u is not None), None)
        for name, marker in STAGES:
            if marker in line and name not in times and t is not None:
                times[name] = t
    if "tree" not in times:
        raise SystemExit("kiv_tree_start: no painted tree in the log of pid %d" % proc.pid)
    stages, last = {}, t0
    for name, _ in STAGES:
        if name in times:
            stages[name] = (times[name] - last) * 1000
            last = times[name]
    # Of the login: the time before the library's sending thread starts to connect to kva.
    connecting = next((t for t, l in lines if t is not None and "ConnectToServer: Connecting to" in l), None)
    if connecting is not None and "kva start" in times:
        stages["login: wait to connect"] = (connecting - times["kva start"]) * 1000
    return (times["tree"] - t0) * 1000, stages


def user_env(base, folder, platform, display):
    env = dict(base)
    for sub in ("home", "config", "cache", "state", "runtime"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    os.chmod(os.path.join(folder, "runtime"), 0o700)
    env.update(HOME=folder + "/home", XDG_CONFIG_HOME=folder + "/config", XDG_CACHE_HOME=folder + "/cache",
               XDG_STATE_HOME=folder + "/state", XDG_RUNTIME_DIR=folder + "/runtime")
    env.pop("WAYLAND_DISPLAY", None)
    if platform == "offscreen":
        env["QT_QPA_PLATFORM"] = "offscreen"
        env.pop("DISPLAY", None)
    else:
        env.pop("QT_QPA_PLATFORM", None)
        env["DISPLAY"] = display
    return env


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    kiv, log = os.path.join(build, "bin", "kiv"), os.path.join(build, "bin", "log", "kiv.log")
    # Short folder names: the single-instance socket's path under each runtime folder must fit
    # in a Unix socket address.
    tmp = tempfile.mkdtemp(prefix="kts-", dir="/tmp")
    r, w = os.pipe()
    # -noreset: an X server resets itself when its last client leaves, and a start that connects
    # during the reset waits for it (150 to 200 ms here); a desktop's server has other clients and
    # never does, so neither does this one.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                             "-noreset"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    try:
        display = ":" + os.read(r, 16).decode().strip()
        base = dict(os.environ, XDG_DATA_HOME=tmp + "/data")
        # The demo database and the launch ini, made once as scripts/run makes them.
        prep = subprocess.run([ROOT + "/scripts/run", "--prepare-only"], env=dict(base, KIV_BUILD_DIR=build,
                              DISPLAY=display), check=True, capture_output=True, text=True)
        ini = prep.stdout.strip().splitlines()[-1]
        print("%-22s %10s %10s   %s" % ("start", "cold", "warm", "warm stages (median ms)"))
        results, steady = {}, {}
        for platform in ("xcb", "offscreen"):
            cold, warm, stages = [], [], {}
            for i in range(max(3, runs // 2)):
                folder = os.path.join(tmp, "%sc%d" % (platform[0], i))
                cold.append(run_once(kiv, ini, user_env(base, folder, platform, display), log)[0])
                shutil.rmtree(folder, ignore_errors=True)
            folder = os.path.join(tmp, platform[0] + "w")
            env = user_env(base, folder, platform, display)
            run_once(kiv, ini, env, log)  # makes the folders warm
            stalled = []
            for _ in range(runs):
                total, parts = run_once(kiv, ini, env, log)
                warm.append(total)
                if parts.get("login: wait to connect", 0) > STALL_MS:
                    stalled.append(total)
                for name, ms in parts.items():
                    stages.setdefault(name, []).append(ms)
            results[platform] = statistics.median(warm)
            names = [n for n, _ in STAGES] + ["login: wait to connect"]
            text = ", ".join("%s %.0f" % (n, statistics.median(stages[n])) for n in names if n in stages)
            print("%-22s %8.0f ms %8.0f ms   %s" % ("Start/tree/" + platform, statistics.median(cold),
                                                  statistics.median(warm), text))
            print("%-22s cold runs %s; warm runs %s" % ("", " ".join("%.0f" % v for v in sorted(cold)),
                                                        " ".join("%.0f" % v for v in sorted(warm))))
            clean = [v for v in warm if v not in stalled]
            steady[platform] = statistics.median(clean) if clean else float("nan")
            print("%-22s %d of %d warm runs waited over %d ms to connect; the others' median %.0f ms" %
                  ("", len(stalled), len(warm), STALL_MS, steady[platform]))
        print("ratio xcb / offscreen (warm medians): %.2f, without the connect waits %.2f; goal: warm median under "
              "Xvfb at most 500 ms: %s" % (results["xcb"] / results["offscreen"], steady["xcb"] / steady["offscreen"],
                                           "met" if results["xcb"] <= 500 else "missed"))
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
