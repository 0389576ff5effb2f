// Lends the package the shell's window list: the shell offers programs no
// list of its windows, so this extension, run inside it, exports one on the
// session bus, to processes of the same user.
//
// Written as an ES module, the form GNOME 45 and later load; the build makes
// the older form (GNOME 43 and 44) from this file by rewriting the import
// lines and the export: keep every import on one line of its own, of the
// kinds below, and export only the extension's class.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import GObject from 'gi://GObject';
import Meta from 'gi://Meta';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const BUS_NAME = 'org.tlfunc.SwitchList';
const OBJECT_PATH = '/org/tlfunc/SwitchList';
const INTERFACE = `<node>
  <interface name="org.tlfunc.SwitchList">
    <!-- The windows in the shell's order (oldest first), each as handle,
         title, pid (0 when unknown), skipped in the task bar, minimised;
         none when known is the current change count. -->
    <method name="GetWindows">
      <arg type="u" name="known" direction="in"/>
      <arg type="u" name="changes" direction="out"/>
      <arg type="a(usubb)" name="windows" direction="out"/>
    </method>
    <!-- Restores, raises and focuses the window, on its workspace; false
         when the handle names no window. -->
    <method name="Activate">
      <arg type="u" name="handle" direction="in"/>
      <arg type="b" name="found" direction="out"/>
    </method>
    <!-- False when the handle names no window or the window manager keeps
         the state to itself. -->
    <method name="SetSkipTaskbar">
      <arg type="u" name="handle" direction="in"/>
      <arg type="b" name="skip" direction="in"/>
      <arg type="b" name="done" direction="out"/>
    </method>
    <!-- The list changed: its new change count. Told once for the
         changes of one turn of the shell's main loop. -->
    <signal name="Changed">
      <arg type="u" name="changes"/>
    </signal>
  </interface>
</node>`;

// What a change of these shows in the list.
const WATCHED = ['notify::title', 'notify::minimized', 'notify::skip-taskbar'];

// Counted for the life of the shell, across disable and enable, so that a
// handle never names two windows (below 2^31, as the package's handles
// are) and a change count never names two lists.
let lastHandle = 0;
let lastChange = 0;

function newHandle() {
    lastHandle = lastHandle >= 0x7fffffff ? 1 : lastHandle + 1;
    return lastHandle;
}

// Whether the window manager lets an extension change a window's
// skip-taskbar state (GNOME 43's keeps it to itself).
function canSetSkipTaskbar() {
    const property = GObject.Object.find_property.call(Meta.Window, 'skip-taskbar');
    return property !== null && (property.flags & GObject.ParamFlags.WRITABLE) !== 0;
}

// The shell's windows by handle, and the other way round, kept up to date
// by the window manager's signals; the packed list is made once for each
// change count.
class WindowList {
    // `changed` is called, with the new change count, once for the changes
    // of one turn of the main loop.
    constructor(changed) {
        this._tell = changed;
        this._telling = 0;
        this._handles = new Map();  // window -> handle
        this._windows = new Map();  // handle -> window
        this._signals = new Map();  // window -> its signal ids
        this._changes = ++lastChange;
        this._packed = null;
        this._created = global.display.connect('window-created', (_, window) => this._add(window));
        const present = global.display.list_all_windows();
        present.sort((a, b) => a.get_stable_sequence() - b.get_stable_sequence());
        present.forEach(window => this._add(window));
    }

    destroy() {
        if (this._telling)
            GLib.source_remove(this._telling);
        global.display.disconnect(this._created);
        for (const [window, ids] of this._signals)
            ids.forEach(id => window.disconnect(id));
        this._signals.clear();
        this._handles.clear();
        this._windows.clear();
    }

    window(handle) {
        return this._windows.get(handle) ?? null;
    }

    listed(window) {
        return this._handles.has(window);
    }

    // The reply of GetWindows.
    reply(known) {
        if (known === this._changes)
            return new GLib.Variant('(ua(usubb))', [this._changes, []]);
        if (this._packed === null)
            this._packed = new GLib.Variant('(ua(usubb))', [this._changes, this._rows()]);
        return this._packed;
    }

    _rows() {
        const rows = [];
        // A Map keeps the order of insertion, and windows are added as the
        // window manager makes them.
        for (const [handle, window] of this._windows) {
            const pid = window.get_pid();
            rows.push([handle, window.get_title() ?? '', pid > 0 ? pid : 0,
                window.is_skip_taskbar(), window.minimized]);
        }
        return rows;
    }

    _changed() {
        lastChange = lastChange >= 0xffffffff ? 1 : lastChange + 1;
        this._changes = lastChange;
        this._packed = null;
        if (!this._telling) {
            this._telling = GLib.idle_add(GLib.PRIORITY_HIGH_IDLE, () => {
                this._telling = 0;
                this._tell(this._changes);
                return GLib.SOURCE_REMOVE;
            });
        }
    }

    // Override-redirect windows (menus, tooltips) are no one's to switch to.
    _add(window) {
        if (this._handles.has(window) || window.is_override_redirect())
            return;
        const handle = newHandle();
        this._handles.set(window, handle);
        this._windows.set(handle, window);
        const ids = WATCHED.map(signal => window.connect(signal, () => this._changed()));
        ids.push(window.connect('unmanaged', () => this._remove(window)));
        this._signals.set(window, ids);
        this._changed();
    }

    _remove(window) {
        const handle = this._handles.get(window);
        if (handle === undefined)
            return;
        this._signals.get(window).forEach(id => window.disconnect(id));
        this._signals.delete(window);
        this._handles.delete(window);
        this._windows.delete(handle);
        this._changed();
    }
}

// Activation as a task bar does it. While the overview shows (as it does
// after login) it ends its grab only after it says it is hidden, and the
// focus then goes back to the newest window: the newest request is carried
// out once more when the shell is idle after that.
class Activator {
    constructor() {
        this._pending = null;
        this._hidden = 0;
        this._idle = 0;
    }

    destroy() {
        if (this._hidden)
            Main.overview.disconnect(this._hidden);
        if (this._idle)
            GLib.source_remove(this._idle);
        this._pending = null;
    }

    activate(window, list) {
        if (Main.overview.visible)
            this._again(window, list);
        this._now(window);
    }

    _now(window) {
        if (window.minimized)
            window.unminimize();
        Main.activateWindow(window, global.display.get_current_time_roundtrip());
    }

    _again(window, list) {
        this._pending = window;
        if (this._hidden)
            return;
        this._hidden = Main.overview.connect('hidden', () => {
            Main.overview.disconnect(this._hidden);
            this._hidden = 0;
            this._idle = GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, () => {
                this._idle = 0;
                const pending = this._pending;
                this._pending = null;
                if (pending && list.listed(pending))
                    this._now(pending);
                return GLib.SOURCE_REMOVE;
            });
        });
    }
}

// The bus object: what the interface's methods do.
class SwitchListService {
    constructor() {
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._list = new WindowList(changes =>
            this._object.emit_signal('Changed', new GLib.Variant('(u)', [changes])));
        this._activator = new Activator();
        this._settable = canSetSkipTaskbar();
        this._object.export(Gio.DBus.session, OBJECT_PATH);
        // Named only once the object is there to answer.
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    destroy() {
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._activator.destroy();
        this._list.destroy();
    }

    GetWindowsAsync([known], invocation) {
        invocation.return_value(this._list.reply(known));
    }

    Activate(handle) {
        const window = this._list.window(handle);
        if (window === null)
            return false;
        this._activator.activate(window, this._list);
        return true;
    }

    SetSkipTaskbar(handle, skip) {
        const window = this._list.window(handle);
        if (window === null || !this._settable)
            return false;
        window.skip_taskbar = skip;
        return true;
    }
}

export default class SwitchListExtension extends Extension {
    enable() {
        this._service = new SwitchListService();
    }

    disable() {
        this._service.destroy();
        this._service = null;
    }
}
