/*
 * Turns NativeMenu descriptions into GTK menu widgets. build_menu_shell moves the activation
 * callback onto the heap and ties its lifetime to the shell, then fill_menu_shell appends one
 * widget per item, and make_item recurses into submenus with the same callback pointer. Each item
 * that is not a submenu or separator keeps its token as object data and is connected to
 * on_activate, which hands that token to the callback. Accelerators are registered with an accel
 * group when one is given, otherwise only drawn on the label; every fill runs on the loop thread.
 */
#include <gtk/gtk.h>

#include <array>
#include <string_view>

#include "platform/linux/gtk_backend.hpp"
#include "platform/loop_thread.hpp"

namespace kavrin::platform::gtk {
namespace {

// Object-data keys: the token an item reports on activation, and the shell-owned callback that
// build_menu_shell attaches.
constexpr const char* token_key = "kavrin-menu-token";
constexpr const char* activated_key = "kavrin-menu-activated";

// Accelerator names that are not one character, with their GDK keyvals; searched in order, and
// names not found fall through to GDK's own key names.
constexpr std::array<std::pair<std::string_view, guint>, 18> named_keys = {{
    {"Space", GDK_KEY_space},
    {"Enter", GDK_KEY_Return},
    {"Tab", GDK_KEY_Tab},
    {"Backspace", GDK_KEY_BackSpace},
    {"Delete", GDK_KEY_Delete},
    {"Escape", GDK_KEY_Escape},
    {"Insert", GDK_KEY_Insert},
    {"Home", GDK_KEY_Home},
    {"End", GDK_KEY_End},
    {"PageUp", GDK_KEY_Page_Up},
    {"PageDown", GDK_KEY_Page_Down},
    {"Up", GDK_KEY_Up},
    {"Down", GDK_KEY_Down},
    {"Left", GDK_KEY_Left},
    {"Right", GDK_KEY_Right},
    {"Plus", GDK_KEY_plus},
    {"Minus", GDK_KEY_minus},
    {"Comma", GDK_KEY_comma},
}};

// A single character is lowercased before conversion, so "S" and "s" give the same keyval;
// "Period" and "Slash" come next, then the table, and anything else is looked up by GDK's key
// name, such as "F5". A name GDK does not know gives whatever gdk_keyval_from_name returns for it.
guint keyval(const std::string& key) {
  if (key.size() == 1) return gdk_unicode_to_keyval(g_ascii_tolower(key[0]));
  if (key == "Period") return GDK_KEY_period;
  if (key == "Slash") return GDK_KEY_slash;
  for (auto [name, value] : named_keys)
    if (name == key) return value;
  return gdk_keyval_from_name(key.c_str());  // F1..F24
}

// The accelerator's flags as one GDK mask; Alt is GDK's MOD1 modifier.
GdkModifierType modifiers(const MenuAccelerator& accelerator) {
  int mods = 0;
  if (accelerator.control) mods |= GDK_CONTROL_MASK;
  if (accelerator.shift) mods |= GDK_SHIFT_MASK;
  if (accelerator.alt) mods |= GDK_MOD1_MASK;
  if (accelerator.super) mods |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mods);
}

// The icon is packed 8-bit RGBA with a row stride of width times 4, so icon_rgba must hold
// width*height*4 bytes (32 by 32 needs 4096). Returns a new 16 by 16 pixbuf that the caller
// unrefs, or null without an icon.
GdkPixbuf* icon_pixbuf(const NativeMenuItem& item) {
  if (item.icon_rgba.empty()) return nullptr;
  GBytes* bytes = g_bytes_new(item.icon_rgba.data(), item.icon_rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
      bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(item.icon_width),
      static_cast<int>(item.icon_height), static_cast<int>(item.icon_width * 4));
  // The pixbuf keeps its own reference to the bytes, so this one can go.
  g_bytes_unref(bytes);
  // Menu icons are 16 application pixels.
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR);
  g_object_unref(pixbuf);
  return scaled;
}

// `data` is the callback owned by the top shell, shared by every item under it, submenus included.
void on_activate(GtkMenuItem* item, gpointer data) {
  // A copy: the action may close the window and with it this menu.
  MenuActivated activated = *static_cast<MenuActivated*>(data);
  if (activated) activated(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), token_key)));
}

GtkWidget* make_item(const NativeMenuItem& item, MenuActivated* activated,
                     GtkAccelGroup* accelerators) {
  using Kind = NativeMenuItem::Kind;
  // Separators get no label, token or handler.
  if (item.kind == Kind::separator) return gtk_separator_menu_item_new();
  GtkWidget* widget = nullptr;
  GtkWidget* label = gtk_accel_label_new(item.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (item.kind == Kind::check) {
    widget = gtk_check_menu_item_new();
    // Before the signal is connected: setting the state activates the item.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
  } else {
    widget = gtk_menu_item_new();
  }
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
  // With an icon, image and label sit side by side in a box; the image holds its own reference, so
  // the scaled pixbuf is released here.
  if (GdkPixbuf* pixbuf = icon_pixbuf(item)) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(widget), box);
    g_object_unref(pixbuf);
  } else {
    gtk_container_add(GTK_CONTAINER(widget), label);
  }
  gtk_widget_set_sensitive(widget, item.enabled);
  // With an accel group the key combination actually activates the item; without one it is only
  // shown beside the label.
  if (item.accelerator) {
    guint key = keyval(item.accelerator->key);
    GdkModifierType mods = modifiers(*item.accelerator);
    if (accelerators)
      gtk_widget_add_accelerator(widget, "activate", accelerators, key, mods, GTK_ACCEL_VISIBLE);
    else
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
  // A submenu item carries no token and no handler of its own; its children share `activated`.
  if (item.kind == Kind::submenu) {
    GtkWidget* submenu = gtk_menu_new();
    fill_menu_shell(GTK_MENU_SHELL(submenu), item.items, activated, accelerators);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
  } else {
    g_object_set_data(G_OBJECT(widget), token_key, GUINT_TO_POINTER(item.token));
    g_signal_connect(widget, "activate", G_CALLBACK(on_activate), activated);
  }
  return widget;
}

}  // namespace

// `activated` must outlive the shell's items, as they keep the pointer for their handlers;
// build_menu_shell arranges that.
void fill_menu_shell(GtkMenuShell* shell, const NativeMenu& menu, MenuActivated* activated,
                     GtkAccelGroup* accelerators) {
  expect_loop_thread();
  for (const NativeMenuItem& item : menu)
    gtk_menu_shell_append(shell, make_item(item, activated, accelerators));
}

// The callback is moved to the heap and owned by the shell: GObject deletes it through the destroy
// function when the shell is finalised or the key is set again.
void build_menu_shell(GtkMenuShell* shell, const NativeMenu& menu, MenuActivated activated,
                      GtkAccelGroup* accelerators) {
  auto* owned = new MenuActivated(std::move(activated));
  g_object_set_data_full(G_OBJECT(shell), activated_key, owned,
                         [](gpointer data) { delete static_cast<MenuActivated*>(data); });
  fill_menu_shell(shell, menu, owned, accelerators);
}

}  // namespace kavrin::platform::gtk
