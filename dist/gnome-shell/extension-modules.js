// The entry of GNOME Shell 45 and later, which load extensions as ES modules.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class TireloWidgetsExtension extends Extension {
    enable() {
        this._host = new WidgetsHost(launcher => Meta.WaylandClient.new(global.context, launcher));
        this._host.enable();
    }

    disable() {
        this._host.disable();
        this._host = null;
    }
}

