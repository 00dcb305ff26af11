// A window for the desktop tests to put over (or under) the widgets: `tirelo-test-window TITLE
// TYPE X Y WIDTH HEIGHT RRGGBB`, where TYPE is "normal" (an application's window) or
// "desktop" (another desktop program's window, mapped after the widgets). It paints one
// opaque colour, so that a screenshot tells it from the widgets.

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 8) {
        g_printerr("usage: tirelo-test-window TITLE normal|desktop X Y WIDTH HEIGHT RRGGBB\n");
        return 2;
    }
    const std::string type = argv[2];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), type == "desktop" ? GDK_WINDOW_TYPE_HINT_DESKTOP
                                                                   : GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[5]), std::atoi(argv[6]));
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[3]), std::atoi(argv[4]));
    GdkRGBA colour{};
    gdk_rgba_parse(&colour, (std::string("#") + argv[7]).c_str());
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) {
                         gdk_cairo_set_source_rgba(cr, static_cast<GdkRGBA*>(data));
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     &colour);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show(window);
    gtk_main();
    return 0;
}
