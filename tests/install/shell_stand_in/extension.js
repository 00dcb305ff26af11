// GNOME Shell's Extension base class as an extension sees it, so that one can be loaded and
// enabled outside the shell.
export class Extension {
    constructor(metadata) {
        this.metadata = metadata;
    }
}
