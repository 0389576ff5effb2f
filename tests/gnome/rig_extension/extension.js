// For the tests alone: puts the shell in its unsafe mode, in which it
// answers org.gnome.Shell.Eval, so that a test can ask the shell itself
// which window has the focus, and minimise or move windows as a user would.
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class TestRigExtension extends Extension {
    enable() {
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = false;
    }
}
