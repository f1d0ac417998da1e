"""What the measuring scripts (tools/compare-panels, tools/x11/switcher-frame) share: one X connection
of the script's own through libxcb (GetImage of the root, window facts, XTEST keys and clicks), the
throw-away desktop (tools/x11/rig) with the programs started on it, and the process tree of a
program in /proc. No program is started per reading or change: each costs one round trip.
"""
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KEY_PRESS, KEY_RELEASE, BUTTON_PRESS, BUTTON_RELEASE, MOTION = 2, 3, 4, 5, 6


class Xcb:
    """The few X requests the scripts make and poll, over one connection."""

    class Cookie(ctypes.Structure):
        _fields_ = [("sequence", ctypes.c_uint)]

    class ScreenIterator(ctypes.Structure):
        _fields_ = [("data", ctypes.POINTER(ctypes.c_uint32)), ("rem", ctypes.c_int), ("index", ctypes.c_int)]

    class Geometry(ctypes.Structure):
        _fields_ = [("response_type", ctypes.c_uint8), ("depth", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                    ("length", ctypes.c_uint32), ("root", ctypes.c_uint32), ("x", ctypes.c_int16),
                    ("y", ctypes.c_int16), ("width", ctypes.c_uint16), ("height", ctypes.c_uint16),
                    ("border_width", ctypes.c_uint16)]

    class Translated(ctypes.Structure):
        _fields_ = [("response_type", ctypes.c_uint8), ("same_screen", ctypes.c_uint8),
                    ("sequence", ctypes.c_uint16), ("length", ctypes.c_uint32), ("child", ctypes.c_uint32),
                    ("dst_x", ctypes.c_int16), ("dst_y", ctypes.c_int16)]

    def __init__(self, display):
        lib = ctypes.CDLL(ctypes.util.find_library("xcb") or "libxcb.so.1")
        test = ctypes.CDLL(ctypes.util.find_library("xcb-xtest") or "libxcb-xtest.so.0")
        self.lib, self.test = lib, test
        vp, cookie, u8, u16, u32, i16 = (ctypes.c_void_p, Xcb.Cookie, ctypes.c_uint8, ctypes.c_uint16,
                                         ctypes.c_uint32, ctypes.c_int16)
        lib.xcb_connect.restype = vp
        lib.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
        lib.xcb_connection_has_error.argtypes = [vp]
        lib.xcb_disconnect.argtypes = [vp]
        lib.xcb_flush.argtypes = [vp]
        lib.xcb_get_setup.restype = vp
        lib.xcb_get_setup.argtypes = [vp]
        lib.xcb_setup_roots_iterator.restype = Xcb.ScreenIterator
        lib.xcb_setup_roots_iterator.argtypes = [vp]
        lib.xcb_generate_id.restype = u32
        lib.xcb_generate_id.argtypes = [vp]
        lib.xcb_intern_atom.restype = cookie
        lib.xcb_intern_atom.argtypes = [vp, u8, u16, ctypes.c_char_p]
        lib.xcb_intern_atom_reply.restype = ctypes.POINTER(ctypes.c_uint32)
        lib.xcb_intern_atom_reply.argtypes = [vp, cookie, vp]
        lib.xcb_get_image.restype = cookie
        lib.xcb_get_image.argtypes = [vp, u8, u32, i16, i16, u16, u16, u32]
        lib.xcb_get_image_reply.restype = vp
        lib.xcb_get_image_reply.argtypes = [vp, cookie, vp]
        lib.xcb_get_image_data.restype = ctypes.POINTER(ctypes.c_uint8)
        lib.xcb_get_image_data.argtypes = [vp]
        lib.xcb_get_image_data_length.argtypes = [vp]
        lib.xcb_get_property.restype = cookie
        lib.xcb_get_property.argtypes = [vp, u8, u32, u32, u32, u32, u32]
        lib.xcb_get_property_reply.restype = vp
        lib.xcb_get_property_reply.argtypes = [vp, cookie, vp]
        lib.xcb_get_property_value.restype = ctypes.POINTER(ctypes.c_uint32)
        lib.xcb_get_property_value.argtypes = [vp]
        lib.xcb_get_property_value_length.argtypes = [vp]
        lib.xcb_get_geometry.restype = cookie
        lib.xcb_get_geometry.argtypes = [vp, u32]
        lib.xcb_get_geometry_reply.restype = ctypes.POINTER(Xcb.Geometry)
        lib.xcb_get_geometry_reply.argtypes = [vp, cookie, vp]
        lib.xcb_translate_coordinates.restype = cookie
        lib.xcb_translate_coordinates.argtypes = [vp, u32, u32, i16, i16]
        lib.xcb_translate_coordinates_reply.restype = ctypes.POINTER(Xcb.Translated)
        lib.xcb_translate_coordinates_reply.argtypes = [vp, cookie, vp]
        lib.xcb_get_window_attributes.restype = cookie
        lib.xcb_get_window_attributes.argtypes = [vp, u32]
        lib.xcb_get_window_attributes_reply.restype = ctypes.POINTER(ctypes.c_uint8)
        lib.xcb_get_window_attributes_reply.argtypes = [vp, cookie, vp]
        lib.xcb_query_tree.restype = cookie
        lib.xcb_query_tree.argtypes = [vp, u32]
        lib.xcb_query_tree_reply.restype = ctypes.POINTER(ctypes.c_uint32)
        lib.xcb_query_tree_reply.argtypes = [vp, cookie, vp]
        lib.xcb_query_tree_children.restype = ctypes.POINTER(ctypes.c_uint32)
        lib.xcb_query_tree_children.argtypes = [vp]
        lib.xcb_query_tree_children_length.argtypes = [vp]
        lib.xcb_create_window.restype = cookie
        lib.xcb_create_window.argtypes = [vp, u8, u32, u32, i16, i16, u16, u16, u16, u16, u32, u32,
                                          ctypes.POINTER(ctypes.c_uint32)]
        lib.xcb_change_property.restype = cookie
        lib.xcb_change_property.argtypes = [vp, u8, u32, u32, u32, u8, u32, ctypes.c_void_p]
        lib.xcb_map_window.restype = cookie
        lib.xcb_map_window.argtypes = [vp, u32]
        lib.xcb_destroy_window.restype = cookie
        lib.xcb_destroy_window.argtypes = [vp, u32]
        test.xcb_test_fake_input.restype = cookie
        test.xcb_test_fake_input.argtypes = [vp, u8, u8, u32, u32, i16, i16, u8]
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"))
        self.libc.free.argtypes = [vp]
        self.c = lib.xcb_connect(display.encode(), None)
        if not self.c or lib.xcb_connection_has_error(self.c):
            raise RuntimeError("no connection to the test desktop")
        screen = lib.xcb_setup_roots_iterator(lib.xcb_get_setup(self.c)).data
        self.root = screen[0]
        # xcb_screen_t: root, default colormap, white and black pixels, input masks, then the size.
        sizes = ctypes.cast(ctypes.addressof(screen.contents) + 20, ctypes.POINTER(ctypes.c_uint16))
        self.width, self.height = sizes[0], sizes[1]
        self.atoms = {}
        for name in ("_NET_CLIENT_LIST", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
                     "_NET_WM_NAME", "UTF8_STRING"):
            reply = lib.xcb_intern_atom_reply(self.c, lib.xcb_intern_atom(self.c, 0, len(name), name.encode()),
                                              None)
            self.atoms[name] = reply[2]  # response type, pad and sequence, length, then the atom
            self.libc.free(reply)

    def close(self):
        self.lib.xcb_disconnect(self.c)

    def image(self, x, y, width, height):
        reply = self.lib.xcb_get_image_reply(
            self.c, self.lib.xcb_get_image(self.c, 2, self.root, x, y, width, height, 0xFFFFFFFF), None)
        if not reply:
            return b""
        data = ctypes.string_at(self.lib.xcb_get_image_data(reply), self.lib.xcb_get_image_data_length(reply))
        self.libc.free(reply)
        return data

    def window_image(self, window, x, y, width, height):
        """Pixels of the window's own contents (window coordinates), as its owner drew them: a window
        of another depth (32-bit, with alpha) reads black from the root without a compositor."""
        reply = self.lib.xcb_get_image_reply(
            self.c, self.lib.xcb_get_image(self.c, 2, window, x, y, width, height, 0xFFFFFFFF), None)
        if not reply:
            return b""
        data = ctypes.string_at(self.lib.xcb_get_image_data(reply), self.lib.xcb_get_image_data_length(reply))
        self.libc.free(reply)
        return data

    def screen_image(self):
        return self.image(0, 0, self.width, self.height)

    def cardinals(self, window, atom, type_=0):
        """A property's 32-bit values (any type unless told)."""
        reply = self.lib.xcb_get_property_reply(
            self.c, self.lib.xcb_get_property(self.c, 0, window, atom, type_, 0, 1 << 16), None)
        if not reply:
            return []
        count = self.lib.xcb_get_property_value_length(reply) // 4
        value = self.lib.xcb_get_property_value(reply)
        out = [value[i] for i in range(count)]
        self.libc.free(reply)
        return out

    def client_list(self):
        return self.cardinals(self.root, self.atoms["_NET_CLIENT_LIST"], 33)

    def rect(self, window):
        """The window's rectangle on the root window, or None once it has gone."""
        g = self.lib.xcb_get_geometry_reply(self.c, self.lib.xcb_get_geometry(self.c, window), None)
        t = self.lib.xcb_translate_coordinates_reply(
            self.c, self.lib.xcb_translate_coordinates(self.c, window, self.root, 0, 0), None)
        out = None
        if g and t:
            out = (t[0].dst_x, t[0].dst_y, g[0].width, g[0].height)
        for r in (g, t):
            if r:
                self.libc.free(r)
        return out

    def viewable(self, window):
        reply = self.lib.xcb_get_window_attributes_reply(
            self.c, self.lib.xcb_get_window_attributes(self.c, window), None)
        if not reply:
            return False
        state = reply[26]  # map_state, after the visual, class, gravities, backing planes and pixel
        self.libc.free(reply)
        return state == 2  # XCB_MAP_STATE_VIEWABLE

    def tree(self, window):
        """The window's parent and its children, bottom to top; (None, []) once it has gone."""
        reply = self.lib.xcb_query_tree_reply(self.c, self.lib.xcb_query_tree(self.c, window), None)
        if not reply:
            return None, []
        parent = reply[3]  # response type, pad and sequence, length, root, then the parent
        count = self.lib.xcb_query_tree_children_length(reply)
        kids = self.lib.xcb_query_tree_children(reply)
        children = [kids[i] for i in range(count)]
        self.libc.free(reply)
        return parent, children

    def viewable_tops(self):
        """The root's viewable children, bottom to top: the window manager's frames and the windows
        it does not manage (menus, popups)."""
        return [w for w in self.tree(self.root)[1] if self.viewable(w)]

    def on_top(self, window, rect):
        """Whether no viewable window stacked above the window's top-level one covers any of rect."""
        top = window
        while True:
            parent, _ = self.tree(top)
            if parent is None:
                return False
            if parent == self.root:
                break
            top = parent
        _, stack = self.tree(self.root)
        if top not in stack:
            return False
        x, y, w, h = rect
        for other in stack[stack.index(top) + 1:]:
            r = self.rect(other)
            if r and self.viewable(other) and r[0] < x + w and x < r[0] + r[2] and r[1] < y + h and y < r[1] + r[3]:
                return False
        return True

    def docks(self, windows, pids):
        """Of these windows, the dock windows of the given processes."""
        out = []
        for w in windows:
            pid = self.cardinals(w, self.atoms["_NET_WM_PID"], 6)
            kinds = self.cardinals(w, self.atoms["_NET_WM_WINDOW_TYPE"], 4)
            if pid and pid[0] in pids and self.atoms["_NET_WM_WINDOW_TYPE_DOCK"] in kinds:
                out.append(w)
        return out

    def _text(self, window, atom, type_, text):
        data = text.encode()
        self.lib.xcb_change_property(self.c, 0, window, atom, type_, 8, len(data), data)

    def set_title(self, window, title):
        """Both names, as a program sets them; flushed."""
        self._text(window, self.atoms["_NET_WM_NAME"], self.atoms["UTF8_STRING"], title)
        self._text(window, 39, 31, title)  # WM_NAME, STRING
        self.lib.xcb_flush(self.c)

    def create_window(self, title):
        """A window of the script's own, made but not yet mapped."""
        w = self.lib.xcb_generate_id(self.c)
        white = (ctypes.c_uint32 * 1)(0xFFFFFF)
        self.lib.xcb_create_window(self.c, 0, w, self.root, 100, 100, 300, 120, 0, 1, 0, 2, white)  # back pixel
        self._text(w, 67, 31, "measure\0Measure\0")  # WM_CLASS, STRING
        pid = (ctypes.c_uint32 * 1)(os.getpid())
        self.lib.xcb_change_property(self.c, 0, w, self.atoms["_NET_WM_PID"], 6, 32, 1, pid)
        self._text(w, self.atoms["_NET_WM_NAME"], self.atoms["UTF8_STRING"], title)
        self._text(w, 39, 31, title)
        self.lib.xcb_flush(self.c)
        return w

    def map(self, window):
        self.lib.xcb_map_window(self.c, window)
        self.lib.xcb_flush(self.c)

    def destroy(self, window):
        self.lib.xcb_destroy_window(self.c, window)
        self.lib.xcb_flush(self.c)

    def key(self, press, code):
        """A key through XTEST; flushed."""
        self.test.xcb_test_fake_input(self.c, KEY_PRESS if press else KEY_RELEASE, code, 0, self.root, 0, 0, 0)
        self.lib.xcb_flush(self.c)

    def move_pointer(self, x, y):
        self.test.xcb_test_fake_input(self.c, MOTION, 0, 0, self.root, x, y, 0)
        self.lib.xcb_flush(self.c)

    def click(self, button=1):
        """A press and release of a pointer button where the pointer is, through XTEST; flushed."""
        self.test.xcb_test_fake_input(self.c, BUTTON_PRESS, button, 0, self.root, 0, 0, 0)
        self.test.xcb_test_fake_input(self.c, BUTTON_RELEASE, button, 0, self.root, 0, 0, 0)
        self.lib.xcb_flush(self.c)


def keycodes(env, names):
    """The key codes of these key names (Alt_L, Tab, a...) in the test desktop's keymap."""
    out = subprocess.run(["xmodmap", "-pke"], env=env, capture_output=True, text=True).stdout
    codes = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[0] == "keycode" and parts[2] == "=":
            for sym in names:
                if parts[3] == sym and sym not in codes:
                    codes[sym] = int(parts[1])
    missing = set(names) - codes.keys()
    if missing:
        raise RuntimeError(f"no key code for {', '.join(sorted(missing))}")
    return codes


def _end(proc, group):
    """Ends a process the script started, and with group its whole process group."""
    try:
        if proc.poll() is None or group:
            if group:
                os.killpg(proc.pid, signal.SIGTERM)
            else:
                proc.terminate()
    except (ProcessLookupError, PermissionError):
        pass


def _reap(proc, group):
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        pass
    try:
        if group:
            os.killpg(proc.pid, signal.SIGKILL)  # what of the group outlived the TERM
        elif proc.poll() is None:
            proc.kill()
    except (ProcessLookupError, PermissionError):
        pass
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        pass


def write_shell_settings(config, **switches):
    """The shell's settings in the configuration folder `config` (its XDG_CONFIG_HOME): the given
    switches, each true or false, under both the development and the release settings domain."""
    keys = "".join(f"<key>{key}</key><{'true' if on else 'false'}/>" for key, on in switches.items())
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
            '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            f'<plist version="1.0"><dict>{keys}</dict></plist>\n')
    folder = os.path.join(config, "malvory")
    os.makedirs(folder, exist_ok=True)
    for domain in ("local.malvory", "org.malvory.Malvory"):
        with open(os.path.join(folder, domain + ".plist"), "w") as f:
            f.write(text)


# What the programs measured inherit of the environment the script runs in: nothing that could
# point them at this machine's session (its sound server, bus, settings or toolkit choices).
KEPT_ENV = ("PATH", "HOME", "USER", "LOGNAME", "SHELL", "LANG", "LC_ALL", "TZ")


def desktop_env(home, display, runtime_dir=True):
    """The environment every program on a desktop gets, the same for all: the few variables of
    KEPT_ENV, the display, and the XDG folders inside `home` (the runtime folder empty and private,
    as a login makes it: no sound server, no bus but the desktop's own). Without `runtime_dir`,
    XDG_RUNTIME_DIR is not set at all."""
    env = {k: os.environ[k] for k in KEPT_ENV if k in os.environ}
    env.setdefault("LANG", "C.UTF-8")
    env["DISPLAY"] = display
    for name in ("config", "cache", "data", "state"):
        env[f"XDG_{name.upper()}_HOME"] = os.path.join(home, name)
    if runtime_dir:
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
    return env


class Rig:
    """A fresh throw-away desktop of `size` (tools/x11/rig), with a session bus of its own when `bus`,
    the programs started on it (each the leader of a process group of its own) and a folder for their
    settings, cache, data and runtime files (desktop_env; no runtime folder without `runtime_dir`). close() (or leaving a `with`) ends every program, group and bus it started, also after
    a run that failed halfway."""

    def __init__(self, size, wm_config=None, bus=False, prefix="xmeasure-", runtime_dir=True):
        self.clients = []
        self.bus = None
        self.x = None
        self.home = tempfile.mkdtemp(prefix=prefix)
        args = [os.path.join(HERE, "rig"), "--size", size]
        if wm_config:
            args += ["--wm-config", wm_config]
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            self.display = None
            for line in self.proc.stdout:
                line = line.strip()
                if line.startswith("DISPLAY="):
                    self.display = line.split("=", 1)[1]
                if line == "READY":
                    break
            if not self.display:
                raise RuntimeError("the test desktop did not start")
            self.env = desktop_env(self.home, self.display, runtime_dir)
            if bus:
                # Programs that keep their settings or talk to services over a session bus find one,
                # and nothing of this machine's session is touched.
                # What it starts on demand (xfconfd) gets the desktop's environment: its settings
                # are the run's own.
                self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                            start_new_session=True, env=self.env)
                self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
            self.x = Xcb(self.display)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        for p in self.clients:
            _end(p, True)
        for p in self.clients:
            _reap(p, True)
        self.clients = []
        if self.x:
            self.x.close()
            self.x = None
        # What the bus started on demand (xfconfd) ends with it: it is in the bus's process group.
        if self.bus:
            _end(self.bus, True)
            _reap(self.bus, True)
            self.bus = None
        if self.proc.stdin and not self.proc.stdin.closed:
            self.proc.stdin.close()
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def spawn(self, args, stdout=subprocess.DEVNULL, **kw):
        """A program on the desktop, the leader of a process group of its own (ended with the rig)."""
        p = subprocess.Popen(args, env=dict(self.env, **kw), stdout=stdout, stderr=stdout,
                             start_new_session=True)
        self.clients.append(p)
        return p

    def client_list(self):
        return self.x.client_list()

    def xterm(self, title):
        # A plain sh: the login shell would read this machine's start-up files (a version manager's
        # hooks there kept every core busy with 100 xterms), which are no part of any panel's figure.
        return self.spawn(["xterm", "-T", title, "-geometry", "40x5", "-e", "/bin/sh"])

    def wait_clients(self, count, timeout=60):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if len(self.client_list()) >= count:
                return True
            time.sleep(0.1)
        return False

    def xterms_open(self, count, quiet=0.5, timeout=300):
        """count xterms started and open: the window manager lists them all, each is viewable, and the
        screen has then stayed the same for `quiet` seconds (every xterm has drawn its frame, its text
        and its shell's prompt). Whether they all made it in time."""
        for i in range(count):
            self.xterm(f"xterm {i}")
        end = time.monotonic() + timeout
        if not self.wait_clients(count, timeout):
            return False
        while time.monotonic() < end and not all(self.x.viewable(w) for w in self.client_list()):
            time.sleep(0.05)
        return still(self.x.screen_image, quiet, max(0.0, end - time.monotonic())) is not None


def still(read, quiet, limit):
    """read() once it has returned the same for `quiet` seconds; None when it did not within `limit`."""
    last, since, end = read(), time.monotonic(), time.monotonic() + limit
    while time.monotonic() - since < quiet:
        if time.monotonic() > end:
            return None
        time.sleep(0.02)
        now = read()
        if now != last:
            last, since = now, time.monotonic()
    return last


def family(pid):
    """The process and the processes it started (theirs too), alive now."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                pass
    out, todo = [pid], [pid]
    while todo:
        p = todo.pop()
        kids = [c for c, parent in parents.items() if parent == p]
        out += kids
        todo += kids
    return out


def _summed(pid, name, field):
    """The KiB a field of /proc/<pid>/<name> gives, summed over the process tree."""
    total = 0
    for p in family(pid):
        try:
            with open(f"/proc/{p}/{name}") as f:
                for line in f:
                    if line.startswith(field):
                        total += int(line.split()[1])
                        break
        except (OSError, ValueError, IndexError):
            pass  # ended meanwhile
    return total


def rss_kib(pid):
    """The resident set size of the process tree in KiB (VmRSS of each process, summed: a shared
    library's pages count in full for every process that maps them)."""
    return _summed(pid, "status", "VmRSS:")


def pss_kib(pid):
    """The proportional set size of the process tree in KiB (Pss of /proc/<pid>/smaps_rollup: each
    shared page counted once over all the processes that map it, where summed VmRSS would count a
    shared library's pages in full for every process)."""
    return _summed(pid, "smaps_rollup", "Pss:")
