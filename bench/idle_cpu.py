#!/usr/bin/env python3
"""The idle cost of the running zq2, measured from outside under Xvfb.

Builds the demo game folder with the kit, starts zq2 in it on a private Xvfb with the frame
probe preloaded (tools/frame_probe: the time of every buffer swap), and reports:
  - on the legal screen (the quiet stretch with no swaps after the logo movies) and
  - in the main-menu state, ROUNDS rounds of SECONDS each,
the CPU share of the game's main thread and of all its threads (percent of one core), and for
the main menu the frame intervals: how many lie within 0.5 ms of the frame floor, and their median.
The main thread's share comes from /proc/PID/task/PID/schedstat (nanoseconds on a core), all
threads' from /proc/PID/stat (utime + stime, which keeps the time of threads already ended).

  bench/idle_cpu.py [--build build/release] [--rounds 5] [--seconds 4]
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FLOOR_MS = 1000.0 / 120.0   # the game's default minimum frame time
NEAR_MS = 0.5


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    text = b''
    deadline = time.monotonic() + 30
    while not text.endswith(b'\n') and time.monotonic() < deadline:
        chunk = os.read(r, 16)
        if not chunk:
            break
        text += chunk
    os.close(r)
    if not text.strip():
        xvfb.kill()
        sys.exit('Xvfb did not start')
    return xvfb, ':' + text.decode().strip()


class game_process:
    def __init__(self, pid):
        self.pid = pid
        self.tick_ns = 1e9 / os.sysconf('SC_CLK_TCK')

    def main_thread_ns(self):
        with open(f'/proc/{self.pid}/task/{self.pid}/schedstat') as f:
            return int(f.read().split()[0])

    def all_threads_ns(self):
        with open(f'/proc/{self.pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * self.tick_ns

    def sample(self):
        return time.monotonic_ns(), self.main_thread_ns(), self.all_threads_ns()


def read_swaps(path):
    try:
        with open(path) as f:
            return [int(line) for line in f if line.strip().isdigit()]
    except FileNotFoundError:
        return []


def share(a, b):
    """Main thread and all threads as percent of one core between two samples."""
    wall = b[0] - a[0]
    return 100.0 * (b[1] - a[1]) / wall, 100.0 * (b[2] - a[2]) / wall


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default='build/release')
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--seconds', type=float, default=4.0)
    parser.add_argument('--timeout', type=float, default=180.0, help='longest wait for a phase')
    args = parser.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.join(root, args.build)
    probe = os.path.join(build, 'libzq2_frame_probe.so')
    for needed in ('zq2', 'zqkit', 'libzq2_frame_probe.so'):
        if not os.path.exists(os.path.join(build, needed)):
            sys.exit(f'{needed} not built in {build}')
    game_dir = os.path.join(build, 'idle_game')
    shutil.rmtree(game_dir, ignore_errors=True)
    subprocess.run([os.path.join(build, 'zqkit'), 'build', os.path.join(root, 'demo'), game_dir], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(build, 'zq2'), os.path.join(game_dir, 'zq2'))
    swaps_path = os.path.join(game_dir, 'frame_probe.txt')

    xvfb, display = start_xvfb()
    # A runtime folder of its own: the game's single-instance lock lives there, and another copy
    # of zq2 running on the machine would otherwise make this one leave at once.
    runtime = tempfile.mkdtemp(prefix='zq2_idle_')
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER='x11', ALSOFT_DRIVERS='null', LD_PRELOAD=probe,
               ZQ2_FRAME_PROBE_OUT=swaps_path, XDG_RUNTIME_DIR=runtime)
    game = subprocess.Popen(['./zq2'], cwd=game_dir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    proc = game_process(game.pid)
    failed = None
    try:
        deadline = time.monotonic() + args.timeout

        def alive():
            if game.poll() is not None:
                raise RuntimeError(f'zq2 ended with status {game.returncode}')
            if time.monotonic() > deadline:
                raise RuntimeError('timed out')

        # The logo movies swap; the legal screen is drawn once and then held without swaps
        # until the main loop starts.
        while not read_swaps(swaps_path):
            alive()
            time.sleep(0.05)
        samples = []
        while True:
            alive()
            time.sleep(0.1)
            samples.append(proc.sample())
            swaps = read_swaps(swaps_path)
            quiet_ns = samples[-1][0] - swaps[-1]
            if len(samples) > 2 and quiet_ns < 100_000_000 and len(legal_samples(samples, swaps)) >= 5:
                break
        legal = legal_samples(samples, swaps)
        legal_main, legal_all = share(legal[0], legal[-1])
        legal_secs = (legal[-1][0] - legal[0][0]) / 1e9

        time.sleep(2.0)   # the menu's first frames load and fade in
        rounds = []
        for _ in range(args.rounds):
            alive()
            a = proc.sample()
            time.sleep(args.seconds)
            b = proc.sample()
            main_share, all_share = share(a, b)
            times = [t for t in read_swaps(swaps_path) if a[0] <= t <= b[0]]
            intervals = [(y - x) / 1e6 for x, y in zip(times, times[1:])]
            near = sum(1 for ms in intervals if abs(ms - FLOOR_MS) <= NEAR_MS)
            rounds.append((main_share, all_share, len(intervals), near, statistics.median(intervals) if intervals else 0))
    except RuntimeError as e:
        failed = str(e)
    finally:
        if game.poll() is None:
            game.send_signal(signal.SIGTERM)
            try:
                game.wait(60)
            except subprocess.TimeoutExpired:
                game.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(runtime, ignore_errors=True)
    if failed:
        sys.exit(f'idle_cpu: {failed}')

    print(f'zq2 idle cost (load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores)')
    print(f'legal screen ({legal_secs:.1f} s): main thread {legal_main:.1f} % of a core, all threads {legal_all:.1f} %')
    print(f'main menu, {args.rounds} rounds of {args.seconds:g} s (floor {FLOOR_MS:.3f} ms):')
    for i, (m, a, n, near, med) in enumerate(rounds, 1):
        pct = 100.0 * near / n if n else 0.0
        print(f'  round {i}: main thread {m:.1f} %, all threads {a:.1f} %, {n} frames, '
              f'{pct:.1f} % within {NEAR_MS} ms of the floor, median interval {med:.3f} ms')
    print(f'main menu worst round: main thread {max(r[0] for r in rounds):.1f} %, '
          f'within the floor {min(100.0 * r[3] / r[2] if r[2] else 0.0 for r in rounds):.1f} %')


def legal_samples(samples, swaps):
    """The samples in the quiet stretch after the last swap before the main loop: from 0.3 s
    after that swap (the legal screen is drawn and the loading behind it done) to the swap that
    ends it."""
    if len(swaps) < 2:
        return []
    # The main loop's first swap is the first after a gap of at least a second.
    for i in range(1, len(swaps)):
        if swaps[i] - swaps[i - 1] >= 1_000_000_000:
            start, end = swaps[i - 1] + 300_000_000, swaps[i]
            return [s for s in samples if start <= s[0] <= end]
    return []


if __name__ == '__main__':
    main()
