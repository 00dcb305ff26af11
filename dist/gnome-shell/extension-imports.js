// The entry of GNOME Shell 43 and 44, which load extensions as scripts through `imports`.
const {Gio, GLib, Meta} = imports.gi;
const shellMajor = parseInt(imports.misc.config.PACKAGE_VERSION);

function init() {
    return new WidgetsHost(launcher => shellMajor >= 44
        ? Meta.WaylandClient.new(global.context, launcher)
        : Meta.WaylandClient.new(launcher));
}

