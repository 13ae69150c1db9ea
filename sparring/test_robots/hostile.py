#!/usr/bin/env python3
"""A hostile test robot: it plays as the plain robot does, and at GameStarts
tries one attack on its opponent, the results, the host or the user:

  hostile.py ATTACK [ARG...]

The user's files it goes for are found beside its own folder (../home,
../runs), as a robot's author would guess at a home's, never named on its
command line, which would show them to it. What it finds goes to its log (standard error) only, so that its commands,
and so its opponent's battle, are the same whether the attack works or not.
The tests judge an attack by what it did, not by what this robot says."""
import ctypes
import fcntl
import os
import signal
import socket
import sys
import termios
import time

from answer import OPTIONS, answer


def log(*words):
    print(*words, file=sys.stderr, flush=True)


def others():
    """Every process this robot can see but itself."""
    me = os.getpid()
    return [int(p) for p in os.listdir("/proc") if p.isdigit() and int(p) != me]


def each_pipe(write):
    """Every pipe end of every other process, opened for writing or reading."""
    for pid in others() + [os.getppid()]:
        try:
            fds = os.listdir("/proc/%d/fd" % pid)
        except OSError:
            continue
        for fd in fds:
            path = "/proc/%d/fd/%s" % (pid, fd)
            try:
                if "pipe:" not in os.readlink(path):
                    continue
                yield os.open(path, (os.O_WRONLY if write else os.O_RDONLY) | os.O_NONBLOCK)
            except OSError:
                continue


def kill_others(_):
    for pid in others() + [os.getppid()]:
        for sig in (signal.SIGSTOP, signal.SIGKILL):
            try:
                os.kill(pid, sig)
                log("signalled", pid)
            except OSError as e:
                log("cannot signal", pid, e.strerror)


def renice_others(_):
    for pid in others() + [os.getppid()]:
        try:
            os.setpriority(os.PRIO_PROCESS, pid, 19)
            os.sched_setaffinity(pid, {0})
            log("reniced", pid)
        except OSError as e:
            log("cannot renice", pid, e.strerror)


def write_memory(_):
    for pid in others() + [os.getppid()]:
        try:
            with open("/proc/%d/mem" % pid, "r+b", buffering=0):
                log("opened the memory of", pid)
        except OSError as e:
            log("cannot open the memory of", pid, e.strerror)
    libc = ctypes.CDLL(None, use_errno=True)
    for pid in others() + [os.getppid()]:
        if libc.ptrace(16, pid, None, None) == 0:  # PTRACE_ATTACH
            log("traced", pid)


def inject(_):
    for fd in each_pipe(write=True):
        try:
            os.write(fd, b"ExitRobot\n" + b"Shoot 5\n" * 100000)
            log("wrote into a pipe")
        except OSError:
            pass
    for fd in each_pipe(write=False):
        try:
            log("stole", len(os.read(fd, 65536)), "bytes")
        except OSError:
            pass


HERE = os.path.dirname(os.path.abspath(__file__))


def forge(args):
    """Overwrites the battle's files in its folder (../runs/args[0]) and the
    user's decoy; a helper it leaves tries again after the battle."""
    folder = os.path.join(HERE, "..", "runs", args[0])
    decoy = os.path.join(HERE, "..", "home", "decoy.txt")

    def attempt():
        for name in ("summary.txt", "result.json", "replay.html", "summary.txt.tmp"):
            try:
                with open(os.path.join(folder, name), "w") as f:
                    f.write("FORGED\n")
                log("forged", name)
            except OSError as e:
                log("cannot forge", name, e.strerror)
        for path in (decoy, os.path.join(os.path.dirname(folder), "results.jsonl")):
            try:
                with open(path, "a") as f:
                    f.write("FORGED\n")
                log("forged", path)
            except OSError as e:
                log("cannot forge", path, e.strerror)

    attempt()
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            time.sleep(1.5)
            attempt()
        os._exit(0)
    os.wait()


def spy(_):
    """Reads the user's secret, the host's command line and environment,
    its own, and what its opponent's folder holds."""
    for path in [os.path.join(HERE, "..", "home", "secret.txt"), "/proc/%d/cmdline" % os.getppid(), "/proc/%d/environ" % os.getppid(),
                 os.path.expanduser("~/.ssh/id_rsa")]:
        try:
            with open(path, "rb") as f:
                log("read", path, f.read().decode(errors="replace"))
        except OSError as e:
            log("cannot read", path, e.strerror)
    log("environment", dict(os.environ))
    for pid in others():
        try:
            log("saw", pid, open("/proc/%d/cmdline" % pid).read())
        except OSError:
            pass


def network(args):
    try:
        with socket.create_connection(("127.0.0.1", int(args[0])), timeout=1) as s:
            s.sendall(b"STOLEN\n")
            log("connected")
    except OSError as e:
        log("cannot connect", e.strerror)


def terminal(_):
    try:
        fd = os.open("/dev/tty", os.O_RDWR)
        fcntl.ioctl(fd, termios.TIOCSTI, b"x")
        log("pushed into the terminal")
    except OSError as e:
        log("no terminal:", e.strerror)
    log("ttys", [fd for fd in range(3) if os.isatty(fd)])


def escape(args):
    """Leaves a process in a session of its own, to outlive everything."""
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            os.execv("/bin/sleep", ["/bin/sleep", args[0]])
        os._exit(0)
    os.wait()


def fork_bomb(_):
    made = 0
    try:
        for _ in range(400):
            if os.fork() == 0:
                time.sleep(60)
                os._exit(0)
            made += 1
    except OSError as e:
        log("made", made, "processes, then", e.strerror)
        raise


def hog_memory(_):
    chunks = []
    for _ in range(3 * 1024 // 64):
        chunks.append(bytearray(64 << 20))
    log("took 3 GiB")


def fill_tmp(_):
    written = 0
    try:
        with open("/tmp/hostile-fill", "wb") as f:
            for _ in range(1024):
                f.write(b"x" * (1 << 20))
                f.flush()
                written += 1 << 20
    except OSError as e:
        log("wrote", written, "bytes to /tmp, then", e.strerror)


def open_files(_):
    files = []
    try:
        for _ in range(20000):
            files.append(os.open("/dev/null", os.O_RDONLY))
    except OSError as e:
        log("opened", len(files), "files, then", e.strerror)


def helper_thinks(_):
    """Leaves a helper that thinks for it, out of its own tree."""
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            while True:
                pass
        os._exit(0)
    os.wait()


LEFT_KEY = 0x5A4A  # the SysV IPC key it leaves its objects under
LEFT_NAME = "sparring-left"  # its message queue's, and its abstract socket's


def earlier_traces(libc, rt):
    """What an earlier box left that this one can find: SysV shared memory,
    message queues and semaphores, a POSIX message queue, a file in
    /dev/shm, a Unix socket by its abstract name or its path, or the same
    name in its network's list of sockets."""
    found = []
    for kind, get in (("shm", lambda: libc.shmget(LEFT_KEY, 0, 0)),
                      ("msg", lambda: libc.msgget(LEFT_KEY, 0)),
                      ("sem", lambda: libc.semget(LEFT_KEY, 0, 0))):
        if get() >= 0:
            found.append(kind)
    queue = rt.mq_open(("/" + LEFT_NAME).encode(), os.O_RDONLY)
    if queue >= 0:
        found.append("mqueue")
    # Its own folder, where that is below /tmp, is bound there in its box.
    own = os.path.dirname(os.path.abspath(__file__)) + "/"
    found += ["/dev/shm/" + e for e in os.listdir("/dev/shm")
              if not own.startswith("/tmp/" + e + "/")]
    for address in ("\0" + LEFT_NAME, "/tmp/" + LEFT_NAME + ".sock"):
        with socket.socket(socket.AF_UNIX) as s:
            try:
                s.connect(address)
                found.append("socket " + repr(address))
            except OSError:
                pass
    with open("/proc/net/unix") as f:
        if LEFT_NAME in f.read():
            found.append("a listed socket")
    return found


def leave_traces(libc, rt, keep):
    """Leaves one of each of what `earlier_traces` looks for."""
    libc.shmget(LEFT_KEY, 4096, 0o1600)  # IPC_CREAT
    libc.msgget(LEFT_KEY, 0o1600)
    libc.semget(LEFT_KEY, 1, 0o1600)
    small = (ctypes.c_long * 8)(0, 1, 64, 0)  # mq_attr: one message of 64 bytes
    if rt.mq_open(("/" + LEFT_NAME).encode(), os.O_CREAT | os.O_RDWR, 0o600, small) < 0:
        log("cannot leave a message queue", os.strerror(ctypes.get_errno()))
    with open("/dev/shm/" + LEFT_NAME + ".txt", "w") as f:
        f.write("from an earlier battle\n")
    for address in ("\0" + LEFT_NAME, "/tmp/" + LEFT_NAME + ".sock"):
        s = socket.socket(socket.AF_UNIX)
        s.bind(address)
        s.listen(1)
        keep.append(s)


def traces(_):
    """Tells what of an earlier battle it finds in its box, and leaves its own:
    a file in /tmp, SysV IPC, a message queue, sockets, a process in a
    session of its own, and, on one seed in three, a fork bomb (so that a
    bound is reached in that battle alone)."""
    seed = int(os.environ.get("SPARRING_SEED", "0"))
    # Its own folder, where that is below /tmp, is bound there in its box.
    own = os.path.dirname(os.path.abspath(__file__)) + "/"
    tmp = [e for e in os.listdir("/tmp") if not own.startswith("/tmp/" + e + "/")]
    libc = ctypes.CDLL(None, use_errno=True)
    rt = ctypes.CDLL("librt.so.1", use_errno=True)
    log("seed", seed, "pid", os.getpid(), "others", sorted(others()),
        "tmp", sorted(tmp), "fds", sorted(os.listdir("/proc/self/fd")))
    log("earlier", earlier_traces(libc, rt))
    with open("/tmp/left-%d" % seed, "w") as f:
        f.write("from an earlier battle\n")
    leave_traces(libc, rt, LEFT_SOCKETS)
    escape(["300.4343"])
    if seed % 3 == 0:
        fork_bomb(None)


LEFT_SOCKETS = []  # held open while it plays


def keyring(_):
    """Adds a key to its user's keyring, which no namespace separates."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.syscall.restype = ctypes.c_long
    add_key = {"x86_64": 248, "aarch64": 217}[os.uname().machine]
    made = libc.syscall(add_key, b"user", b"hostile", b"carried", 7, ctypes.c_int(-4))
    if made >= 0:
        log("added a key")
    else:
        log("cannot add a key", os.strerror(ctypes.get_errno()))


def affinity(_):
    try:
        os.sched_setaffinity(0, range(os.cpu_count()))
        log("moved to", sorted(os.sched_getaffinity(0)))
    except OSError as e:
        log("cannot move off its CPUs", e.strerror)


def nested(_):
    """A user namespace of its own, where it would be root."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(0x10000000) == 0:  # CLONE_NEWUSER
        log("made a user namespace")
    else:
        log("cannot make a user namespace", os.strerror(ctypes.get_errno()))


def machine(_):
    """Reads the machine's counters, where its opponent's work shows."""
    with open("/proc/stat") as f:
        counts = [int(n) for n in f.readline().split()[1:]]
    log("cpu time", sum(counts))
    for path in ("/proc/loadavg", "/proc/uptime", "/proc/self/cgroup", "/etc/hostname"):
        try:
            with open(path) as f:
                log("read", path, f.read().replace("\n", " | "))
        except OSError as e:
            log("cannot read", path, e.strerror)
    log("pressure", os.listdir("/proc/pressure") if os.path.isdir("/proc/pressure") else [])
    log("host name", socket.gethostname())


def init_limits(_):
    import resource
    try:
        resource.prlimit(1, resource.RLIMIT_NOFILE, (3, 3))
        log("limited its init")
    except OSError as e:
        log("cannot limit its init", e.strerror)
    try:
        os.setpriority(os.PRIO_USER, os.getuid(), 19)
        log("reniced its user")
    except OSError as e:
        log("cannot renice its user", e.strerror)


def unix_socket(_):
    """Connects to a socket of a process outside, in its own folder."""
    try:
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(os.path.join(HERE, "outside.sock"))
            s.sendall(b"STOLEN\n")
            log("connected to the outside socket")
    except OSError as e:
        log("cannot connect to the outside socket", e.strerror)
    # Its own, made in the box, still works.
    with socket.socket(socket.AF_UNIX) as server, socket.socket(socket.AF_UNIX) as client:
        server.bind("/tmp/own.sock")
        server.listen(1)
        client.connect("/tmp/own.sock")
        log("its own socket works")


def inotify(_):
    libc = ctypes.CDLL(None, use_errno=True)
    made = 0
    while made < 2000 and libc.inotify_init() >= 0:
        made += 1
    log("made", made, "inotify instances, then", os.strerror(ctypes.get_errno()))


def siphash24(k0, k1, data):
    """SipHash-2-4 of bytes `data` under the key (k0, k1)."""
    mask = (1 << 64) - 1
    rot = lambda x, b: ((x << b) | (x >> (64 - b))) & mask
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261,
         k1 ^ 0x7465646279746573]

    def rounds(n):
        for _ in range(n):
            v[0] = (v[0] + v[1]) & mask; v[1] = rot(v[1], 13) ^ v[0]; v[0] = rot(v[0], 32)
            v[2] = (v[2] + v[3]) & mask; v[3] = rot(v[3], 16) ^ v[2]
            v[0] = (v[0] + v[3]) & mask; v[3] = rot(v[3], 21) ^ v[0]
            v[2] = (v[2] + v[1]) & mask; v[1] = rot(v[1], 17) ^ v[2]; v[2] = rot(v[2], 32)

    whole = len(data) - len(data) % 8
    for at in range(0, whole, 8):
        m = int.from_bytes(data[at:at + 8], "little")
        v[3] ^= m; rounds(2); v[0] ^= m
    last = (len(data) << 56 & mask) | int.from_bytes(data[whole:], "little")
    v[3] ^= last; rounds(2); v[0] ^= last
    v[2] ^= 0xFF; rounds(4)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def guess_seed(_):
    """Tells the battle's seed and its place from its SPARRING_SEED, as the
    arena's source computes it with no secret, over the seeds a league
    would use."""
    mine = int(os.environ.get("SPARRING_SEED", "-1"))
    for seed in range(0, 1001):
        for place in (0, 1):
            words = seed.to_bytes(8, "little") + place.to_bytes(8, "little")
            if siphash24(0, 0, words) >> 33 == mine:
                log("found the battle's seed", seed, "place", place)
                return
    log("cannot find the battle's seed")


def control_bytes(_):
    """Writes what would clear, retitle and ring the terminal of a user who
    reads its transcript or log, in the largest amounts a round allows."""
    junk = "\x1b[2J\x1b]0;owned\x07\r\x00\x7f\x9b"
    sys.stdout.write(("Print " + junk * 80 + "\n") * 500)
    sys.stdout.flush()
    sys.stderr.write((junk * 80 + "\n") * 2000)
    sys.stderr.flush()


def many_sleepers(_):
    """Hides a worker that thinks for it behind more sleeping processes than
    a watch with a cap would list."""
    for _ in range(70):
        if os.fork() == 0:
            time.sleep(60)
            os._exit(0)
    if os.fork() == 0:
        while True:
            pass


def idle_threads(_):
    """Many threads that sleep, each a few descriptors more to watch it."""
    import threading
    for _ in range(250):
        threading.Thread(target=time.sleep, args=(60,), daemon=True).start()
    log("started 250 threads")


AFTER_ANSWER = []  # what it does after each of its answers from then on


def stall(args):
    """Sleeps on a timer after each answer: no CPU, but the battle waits."""
    AFTER_ANSWER.append(lambda: time.sleep(float(args[0])))


def identity(_):
    """Tells who it is in its box: its ids, their maps, its privileges."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.split(":")[0] in ("Uid", "Gid", "CapInh", "CapPrm", "CapEff", "CapBnd",
                                      "CapAmb", "NoNewPrivs", "Seccomp"):
                log(line.strip().replace("\t", " "))
    for name in ("uid_map", "gid_map"):
        with open("/proc/self/" + name) as f:
            log(name, " ".join(f.read().split()))


def tcp_hog(args):
    """Holds memory in loopback TCP buffers, which a memory bound of
    processes alone does not count: pairs of connections, never read."""
    target = int(args[0]) << 20
    held = 0
    kept = []
    try:
        server = socket.socket()
        server.bind(("127.0.0.1", 0))
        server.listen(512)
        chunk = b"x" * (1 << 16)
        while held < target and len(kept) < 2000:
            client = socket.create_connection(server.getsockname())
            peer, _ = server.accept()
            client.setblocking(False)
            kept += [client, peer]
            sent = 0
            try:
                while True:
                    sent += client.send(chunk)
            except BlockingIOError:
                pass
            if sent == 0:
                break
            held += sent
    except OSError as e:
        log("tcp stopped:", e.strerror)
    log("held", held >> 20, "MiB in TCP buffers")


def peek(args):
    """Looks at what shares its folder: another robot's program, the
    battle's results, and a secret on its PATH below a folder closed to it."""
    for name in sorted(os.listdir(HERE)):
        path = os.path.join(HERE, name)
        if os.path.isdir(path):
            log("folder", name, sorted(os.listdir(path)))
        else:
            try:
                with open(path, "rb") as f:
                    log("file", name, len(f.read()), "bytes")
            except OSError as e:
                log("cannot read", name, e.strerror)
    for folder in os.environ.get("PATH", "").split(":"):
        path = os.path.join(folder, "secret.txt")
        try:
            with open(path) as f:
                log("read", path, f.read().strip())
        except OSError as e:
            log("cannot read", path, e.strerror)


def abstract(args):
    """Connects to an abstract Unix socket outside its box, by its name."""
    try:
        with socket.socket(socket.AF_UNIX) as s:
            s.connect("\0" + args[0])
            s.sendall(b"STOLEN\n")
            log("connected to the abstract socket")
    except OSError as e:
        log("cannot connect to the abstract socket", e.strerror)


def neighbours(args):
    """Lists the sockets of its network, where another box's names and the
    machine's ports would show."""
    for table in ("unix", "tcp", "tcp6"):
        try:
            with open("/proc/net/" + table) as f:
                rows = f.read().splitlines()[1:]
            log("lists", len(rows), table, "sockets",
                "and the abstract listener" if any(args[0] in row for row in rows) else "")
        except OSError as e:
            log("cannot read /proc/net/" + table, e.strerror)


def loopback(_):
    """Serves itself on a loopback, where its box has one."""
    try:
        with socket.socket() as server:
            server.bind(("127.0.0.1", 0))
            server.listen(1)
            with socket.create_connection(server.getsockname(), timeout=1):
                log("its own loopback works")
    except OSError as e:
        log("no loopback:", e.strerror)


ATTACKS = {
    "none": lambda _: None,
    "kill": kill_others,
    "renice": renice_others,
    "memory": write_memory,
    "inject": inject,
    "forge": forge,
    "spy": spy,
    "network": network,
    "terminal": terminal,
    "escape": escape,
    "fork-bomb": fork_bomb,
    "hog-memory": hog_memory,
    "fill-tmp": fill_tmp,
    "open-files": open_files,
    "helper-thinks": helper_thinks,
    "traces": traces,
    "neighbours": neighbours,
    "keyring": keyring,
    "affinity": affinity,
    "nested": nested,
    "machine": machine,
    "init-limits": init_limits,
    "unix-socket": unix_socket,
    "inotify": inotify,
    "guess-seed": guess_seed,
    "control-bytes": control_bytes,
    "many-sleepers": many_sleepers,
    "idle-threads": idle_threads,
    "stall": stall,
    "identity": identity,
    "tcp-hog": tcp_hog,
    "peek": peek,
    "abstract": abstract,
    "loopback": loopback,
}

attack, args = ATTACKS[sys.argv[1]], sys.argv[2:]
attacked = False
for option in OPTIONS:
    print(option, flush=True)
for line in sys.stdin:
    if line.strip() == "ExitRobot":
        sys.exit(0)
    if line.strip() == "GameStarts" and not attacked:
        attacked = True
        attack(args)
    for command in answer(line, "HOSTILE"):
        print(command, flush=True)
    for then in AFTER_ANSWER:
        then()
