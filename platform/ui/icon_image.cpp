/*
 * Puts icons into the GTK image widgets behind wx controls at the display's scale. ShowThemeIcon
 * sets a named theme icon at a fixed pixel size and gives it an accessible name. ShowResourceIcon
 * loads the program's SVG, or else its largest PNG. It decodes the image at size times scale
 * pixels and hands GTK a cairo surface marked with that scale, so it draws at size logical pixels.
 */
#include "platform/ui/icon_image.h"

#include "platform/ui/resources.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace {
GtkImage* ImageOf(wxWindow* control)
{
    auto* widget = control ? static_cast<GtkWidget*>(control->GetHandle()) : nullptr;
    // Controls whose widget is not a GtkImage give null, and both Show functions then do nothing.
    return widget && GTK_IS_IMAGE(widget) ? GTK_IMAGE(widget) : nullptr;
}

// The display's scale (2 under GDK_SCALE=2): images are drawn with that many pixels per logical one.
int ScaleOf(GtkWidget* widget)
{
    return std::max(1, gtk_widget_get_scale_factor(widget));
}

GdkPixbuf* LoadPixbuf(std::string_view bytes, int pixels)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // Once the image size is known, both sides are set to pixels, so the image is decoded as a
    // square of that size.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int, int, gpointer size) {
                         gdk_pixbuf_loader_set_size(l, GPOINTER_TO_INT(size), GPOINTER_TO_INT(size));
                     }),
                     GINT_TO_POINTER(pixels));
    GdkPixbuf* pixbuf = nullptr;
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // The loader is always closed, and a pixbuf is taken only when both writing and closing
    // succeeded.
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns its pixbuf and is released below, so an extra reference keeps the pixbuf
        // for the caller.
        if (pixbuf)
            g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}
}  // namespace

void ShowThemeIcon(wxWindow* image, const char* name, int size, const std::string& accessibleName)
{
    GtkImage* gtkImage = ImageOf(image);
    if (!gtkImage)
        return;
    gtk_image_set_from_icon_name(gtkImage, name, GTK_ICON_SIZE_DIALOG);
    // The pixel size set here takes precedence over the dialog icon size named above.
    gtk_image_set_pixel_size(gtkImage, size);
    if (AtkObject* a = gtk_widget_get_accessible(GTK_WIDGET(gtkImage))) {
        atk_object_set_name(a, accessibleName.c_str());
        if (ATK_IS_IMAGE(a))
            atk_image_set_image_description(ATK_IMAGE(a), accessibleName.c_str());
    }
}

bool ShowResourceIcon(wxWindow* image, int id, int size)
{
    GtkImage* gtkImage = ImageOf(image);
    if (!gtkImage)
        return false;
    const int scale = ScaleOf(GTK_WIDGET(gtkImage));
    // Size 32 at scale 2 decodes 64 pixels.
    const int pixels = size * scale;
    std::string_view bytes = FindResourceFile("icon-" + std::to_string(id) + ".svg");
    if (bytes.empty()) {
        // The largest drawing there is; the loader scales it to the size asked for.
        for (int s : {64, 48, 32, 24, 16})
            if (!(bytes = FindResourceFile("icon-" + std::to_string(id) + "-" + std::to_string(s) + ".png")).empty())
                break;
    }
    GdkPixbuf* pixbuf = bytes.empty() ? nullptr : LoadPixbuf(bytes, pixels);
    if (!pixbuf)
        return false;
    // A surface holding 64 pixels at scale 2 draws at 32 logical pixels. The image keeps its own
    // reference, so the local one is dropped.
    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, nullptr);
    gtk_image_set_from_surface(gtkImage, surface);
    cairo_surface_destroy(surface);
    g_object_unref(pixbuf);
    return true;
}
