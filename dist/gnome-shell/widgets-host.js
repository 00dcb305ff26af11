// Shows the widgets on GNOME Shell on Wayland, where a client cannot keep its own windows on the
// desktop: starts `tirelo-widgets desktop` as a Wayland client of the shell, keeps its widget
// windows below the others, on every workspace, out of the window list, Alt+Tab and the
// overview, at the places the program asks for, and tells it where a dragged widget was dropped.
// Every decision (default places, the work area's margins, the places kept) stays in the
// program. Shared by both entry files (shell 43-44 and 45+): no import or export here.

const widgetsBusPath = '/org/tirelo/Widgets';
const widgetsBusInterface = `<node>
  <interface name="org.tirelo.Widgets.Shell">
    <method name="Place">
      <arg name="title" type="s" direction="in"/>
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Monitors">
      <arg name="monitors" type="a(iiiiiiiid)" direction="out"/>
    </method>
    <signal name="Dropped">
      <arg name="title" type="s"/>
      <arg name="x" type="i"/>
      <arg name="y" type="i"/>
    </signal>
    <signal name="MonitorsChanged"/>
  </interface>
</node>`;

// A program that ends by itself with status 0 was quit by its user and is not started again; one
// that dies is, after 1 s, then 2, 4... up to a minute while it keeps dying within a minute.
const longestRestartDelay = 60;

var WidgetsHost = class {
    // `newClient(launcher)` makes a Meta.WaylandClient (its constructor changed in shell 44).
    constructor(newClient) {
        this._newClient = newClient;
    }

    enable() {
        // On X11 the program keeps its own windows on the desktop.
        if (!Meta.is_wayland_compositor()) {
            return;
        }
        this._places = new Map(); // window title -> [x, y]
        this._windows = new Map(); // the program's widget windows -> their signal ids
        this._quickFailures = 0;
        this._bus = Gio.DBusExportedObject.wrapJSObject(widgetsBusInterface, this);
        this._bus.export(Gio.DBus.session, widgetsBusPath);
        this._displaySignals = [
            global.display.connect('window-created', (_, window) => this._adopt(window)),
            global.display.connect('grab-op-end', (_, window) => this._dropped(window)),
            global.display.connect('workareas-changed',
                () => this._bus.emit_signal('MonitorsChanged', null)),
        ];
        this._start();
    }

    disable() {
        if (!this._bus) {
            return;
        }
        if (this._restartId) {
            GLib.source_remove(this._restartId);
        }
        this._displaySignals.forEach(id => global.display.disconnect(id));
        for (const [window, ids] of this._windows) {
            ids.forEach(id => window.disconnect(id));
        }
        this._bus.unexport();
        const process = this._process;
        this._process = this._client = this._bus = this._restartId = null;
        process?.send_signal(15); // SIGTERM: the program ends at once, with status 0
    }

    // D-Bus: the widget window titled `title` goes to (x, y), the top-left corner of its frame,
    // in the shell's pixels.
    Place(title, x, y) {
        this._places.set(title, [x, y]);
        for (const window of this._windows.keys()) {
            if (window.get_title() === title) {
                this._keep(window);
            }
        }
    }

    // D-Bus: each monitor's area and work area (the part the top bar and docks leave free) in
    // the shell's pixels, and how many of them make a point: its scale, unless the monitors are
    // laid out in points already (fractional scaling on).
    Monitors() {
        const workspace = global.workspace_manager.get_active_workspace();
        const inPoints = new Gio.Settings({schema_id: 'org.gnome.mutter'})
            .get_strv('experimental-features').includes('scale-monitor-framebuffer');
        const monitors = [];
        for (let i = 0; i < global.display.get_n_monitors(); i++) {
            const area = global.display.get_monitor_geometry(i);
            const work = workspace.get_work_area_for_monitor(i);
            monitors.push([area.x, area.y, area.width, area.height,
                work.x, work.y, work.width, work.height,
                inPoints ? 1 : global.display.get_monitor_scale(i)]);
        }
        return monitors;
    }

    _start() {
        this._restartId = null;
        const launcher = new Gio.SubprocessLauncher({flags: Gio.SubprocessFlags.NONE});
        launcher.setenv('TIRELO_WIDGETS_SHELL_EXTENSION', '1', true);
        // The shell's own Wayland connection, whatever backend the user chose for other programs.
        launcher.unsetenv('GDK_BACKEND');
        const client = this._newClient(launcher);
        const startedAt = GLib.get_monotonic_time();
        let process;
        try {
            process = client.spawnv(global.display, ['tirelo-widgets', 'desktop']);
        } catch (error) {
            logError(error, 'tirelo-widgets');
            this._restartLater(startedAt);
            return;
        }
        this._client = client;
        this._process = process;
        process.wait_async(null, () => {
            if (this._process !== process) {
                return; // stopped by disable()
            }
            this._process = this._client = null;
            if (!process.get_if_exited() || process.get_exit_status() !== 0) {
                this._restartLater(startedAt);
            }
        });
    }

    _restartLater(startedAt) {
        const ranFor = (GLib.get_monotonic_time() - startedAt) / 1e6;
        this._quickFailures = ranFor > longestRestartDelay ? 0 : this._quickFailures + 1;
        const delay = Math.min(2 ** (this._quickFailures - 1), longestRestartDelay);
        this._restartId = GLib.timeout_add_seconds(GLib.PRIORITY_DEFAULT, delay, () => {
            this._start();
            return GLib.SOURCE_REMOVE;
        });
    }

    // The program's windows are followed from their creation: their title, set a moment later,
    // says which widget each is; those the program does not place (its gallery) stay normal.
    _adopt(window) {
        if (!this._client?.owns_window(window)) {
            return;
        }
        this._windows.set(window, [
            window.connect('notify::title', () => this._keep(window)),
            window.connect('shown', () => this._keep(window)),
            window.connect_after('raised', () => {
                if (this._places.has(window.get_title()))
                    window.lower();
            }),
            window.connect('unmanaged', () => this._windows.delete(window)),
        ]);
        this._keep(window);
    }

    _keep(window) {
        const place = this._places.get(window.get_title());
        if (!place || !this._client) {
            return;
        }
        // Each of these does nothing when it is already so. Shell 43 has no "keep below" for
        // extensions: the window goes below the others and back there whenever it is raised.
        this._client.hide_from_window_list(window);
        window.stick();
        window.lower();
        window.move_frame(false, place[0], place[1]);
    }

    _dropped(window) {
        const place = this._places.get(window?.get_title());
        if (!this._windows.has(window) || !place) {
            return;
        }
        const frame = window.get_frame_rect();
        if (frame.x !== place[0] || frame.y !== place[1]) {
            this._bus.emit_signal('Dropped',
                new GLib.Variant('(sii)', [window.get_title(), frame.x, frame.y]));
        }
    }
};
