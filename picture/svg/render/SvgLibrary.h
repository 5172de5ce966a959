#pragma once
// librsvg and what an SVG's preview calls beside it (GObject's unref, GLib's
// error release, cairo's image surface), loaded the first time an SVG is
// decoded or its facts are read: a list, an export or a start of the window
// need not load them. librsvg links GLib and cairo itself, so opening them
// again gives the copies it already uses. The headers give the types and
// constants; the functions are called through Rsvg(), Glib(), Gobject() and
// Cairo().

// rsvg_handle_get_dimensions is deprecated; it is the one call that gives the
// size rsvg-convert takes when the document gives none of its own.
#define RSVG_DISABLE_DEPRECATION_WARNINGS
#include <librsvg/rsvg.h>

#include <cairo.h>

#include <string>

struct RsvgFunctions {
    decltype(&rsvg_handle_get_dimensions) handle_get_dimensions = nullptr;
    decltype(&rsvg_handle_get_intrinsic_dimensions) handle_get_intrinsic_dimensions = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels = nullptr;
    decltype(&rsvg_handle_new_from_data) handle_new_from_data = nullptr;
    decltype(&rsvg_handle_render_document) handle_render_document = nullptr;
    decltype(&rsvg_handle_set_dpi) handle_set_dpi = nullptr;
};

struct GlibFunctions {
    decltype(&g_error_free) error_free = nullptr;
};

struct GobjectFunctions {
    decltype(&g_object_unref) object_unref = nullptr;
};

struct CairoFunctions {
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    decltype(&cairo_format_stride_for_width) format_stride_for_width = nullptr;
    decltype(&cairo_image_surface_create_for_data) image_surface_create_for_data = nullptr;
    decltype(&cairo_status) status = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;
    decltype(&cairo_surface_flush) surface_flush = nullptr;
    decltype(&cairo_surface_status) surface_status = nullptr;
};

// Loads the four libraries once for the process; false, with *why naming the
// Debian package to install, when one of them cannot be loaded.
bool LoadSvgLibraries(std::string* why = nullptr);

// The loaded functions: only for code reached through a successful
// LoadSvgLibraries().
const RsvgFunctions& Rsvg();
const GlibFunctions& Glib();
const GobjectFunctions& Gobject();
const CairoFunctions& Cairo();
