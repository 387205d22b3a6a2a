/*
 * Decides how video pages draw on this display. probeGlRenderer makes a short-lived GL context and
 * reads its renderer name, and videoDrawingFor turns that name, or its absence, into a choice.
 */
#include "ui/toolkit/video_drawing.hpp"

#include <epoxy/gl.h>
#include <gdk/gdk.h>

#include <array>

namespace lumarex::ui {

bool isSoftwareRasteriser(std::string_view glRenderer) {
  static constexpr std::array<std::string_view, 3> kSoftware{"llvmpipe", "softpipe", "swrast"};
  for (std::string_view name : kSoftware) {
    // A substring match that heeds case: the name may stand anywhere in the renderer string, with
    // other details around it.
    if (glRenderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

VideoDrawing videoDrawingFor(const std::optional<std::string>& glRenderer) {
  if (!glRenderer || isSoftwareRasteriser(*glRenderer)) return VideoDrawing::softwareOnly;
  return VideoDrawing::openGlWhenPossible;
}

std::optional<std::string> probeGlRenderer() {
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return std::nullopt;
  // A context needs a window; a small unmapped one is enough.
  GdkWindowAttr attributes{};
  attributes.width = 1;
  attributes.height = 1;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.window_type = GDK_WINDOW_TOPLEVEL;
  GdkWindow* window = gdk_window_new(gdk_screen_get_root_window(screen), &attributes, 0);
  if (window == nullptr) return std::nullopt;
  std::optional<std::string> renderer;
  GError* error = nullptr;
  GdkGLContext* context = gdk_window_create_gl_context(window, &error);
  if (context != nullptr && gdk_gl_context_realize(context, &error)) {
    gdk_gl_context_make_current(context);
    // Copied while the context is current, because the string belongs to GL.
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = std::string(name);
    // Released before the unref below, so the thread does not keep a discarded context current.
    gdk_gl_context_clear_current();
  }
  // Creating or realizing the context may have set the error; both paths free it here.
  if (error != nullptr) g_error_free(error);
  if (context != nullptr) g_object_unref(context);
  gdk_window_destroy(window);
  return renderer;
}

}  // namespace lumarex::ui
