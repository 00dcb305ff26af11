// Loads a GNOME Shell extension's extension.js as GNOME Shell 45 and later do, an ES module whose
// default export extends the shell's Extension (here a stand-in, from the resource file given
// second), then enables and disables it outside the shell, where it must do nothing: the entry
// parses, its imports exist and its enable() and disable() run.
const {Gio, GLib} = imports.gi;

const [path, standIn] = ARGV;
Gio.resources_register(Gio.Resource.load(standIn));
const loop = new GLib.MainLoop(null, false);
let status = 1;
import(Gio.File.new_for_commandline_arg(path).get_uri()).then(module => {
    const extension = new module.default({uuid: 'tirelo-widgets@tirelo'});
    extension.enable();
    extension.disable();
    status = 0;
}).catch(error => printerr(`${error.name}: ${error.message}\n${error.stack}`))
    .finally(() => loop.quit());
loop.run();
imports.system.exit(status);
